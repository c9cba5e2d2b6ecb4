// SPDX-License-Identifier: GPL-3.0-or-later
// The conversions behind ConvertibleHelper. Texts are read with std::from_chars and hand-written
// scanners only, never with the C library's or the C++ library's locale-aware readers, so that
// the process's locale cannot change a result.
#include "common/base/serialization/ConvertibleHelper.h"

#include "common/base/system/Ascii.h"
#include "common/base/system/Iso8601.h"
#include "common/base/system/StringExtensions.h"
#include "common/base/system/Utf16.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace Veyra::Common::Detail {

namespace {

[[noreturn]] void ThrowFormat()
{
    throw FormatException("Input string was not in a correct format.");
}

// .NET's overflow texts of Convert.
[[noreturn]] void ThrowOverflow(std::string_view typeName)
{
    std::string target = "a " + std::string(typeName);
    if (typeName == "Byte")
        target = "an unsigned byte";
    else if (typeName == "SByte")
        target = "a signed byte";
    else if (typeName == "Char")
        target = "a character";
    else if (typeName == "Int16" || typeName == "Int32" || typeName == "Int64")
        target = "an " + std::string(typeName);
    throw OverflowException("Value was either too large or too small for " + target + ".");
}

std::string_view StoredTypeName(const ConvertibleValue::Storage& value) noexcept
{
    switch (value.index()) {
    case 1:
        return "String";
    case 2:
        return "Boolean";
    case 3:
        return "Int64";
    case 4:
        return "UInt64";
    case 5:
        return "Double";
    case 6:
        return "Decimal";
    case 7:
        return "Char";
    case 8:
        return "DateTime";
    default:
        return "Empty";
    }
}

[[noreturn]] void ThrowInvalidCastFrom(const ConvertibleValue& value, std::string_view to)
{
    Convertible::ThrowInvalidCast(StoredTypeName(value.Get()), to);
}

// ---- white space ----

// The white space that number styles allow: U+0009..U+000D and U+0020.
constexpr bool IsNumberWhite(char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view TrimNumberWhite(std::string_view text) noexcept
{
    while (!text.empty() && IsNumberWhite(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsNumberWhite(text.back()))
        text.remove_suffix(1);
    return text;
}

// Unicode white space as .NET's char.IsWhiteSpace, plus U+0000 (Boolean texts allow trailing
// nulls).
constexpr bool IsUnicodeWhiteOrNull(char32_t c) noexcept
{
    return c == 0 || c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view TrimUnicodeWhite(std::string_view text) noexcept
{
    while (!text.empty()) {
        std::size_t position = 0;
        if (!IsUnicodeWhiteOrNull(Utf16::DecodeUtf8(text, position)))
            break;
        text.remove_prefix(position);
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0u) == 0x80u && text.size() - start < 4)
            --start;
        std::size_t position = start;
        const char32_t c = Utf16::DecodeUtf8(text, position);
        if (position != text.size() || !IsUnicodeWhiteOrNull(c))
            break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

// ---- integers ----

struct IntegerText {
    bool Negative = false;
    bool TooLarge = false; // beyond 64 bits
    std::uint64_t Magnitude = 0;
};

// [white][+|-]digits[white] in ASCII digits; FormatException otherwise (before any overflow).
IntegerText ReadIntegerText(std::string_view text)
{
    text = TrimNumberWhite(text);
    IntegerText result;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        result.Negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        ThrowFormat();
    for (const char c : text) {
        if (c < '0' || c > '9')
            ThrowFormat();
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (result.Magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            result.TooLarge = true;
        else
            result.Magnitude = result.Magnitude * 10 + digit;
    }
    return result;
}

std::int64_t SignedFromText(std::string_view text, std::int64_t min, std::int64_t max, std::string_view typeName)
{
    const IntegerText number = ReadIntegerText(text);
    if (number.TooLarge)
        ThrowOverflow(typeName);
    if (number.Negative) {
        // -min as an unsigned magnitude (2^63 for Int64).
        const std::uint64_t limit = static_cast<std::uint64_t>(-(min + 1)) + 1;
        if (number.Magnitude > limit)
            ThrowOverflow(typeName);
        return number.Magnitude == limit ? min : -static_cast<std::int64_t>(number.Magnitude);
    }
    if (number.Magnitude > static_cast<std::uint64_t>(max))
        ThrowOverflow(typeName);
    return static_cast<std::int64_t>(number.Magnitude);
}

std::uint64_t UnsignedFromText(std::string_view text, std::uint64_t max, std::string_view typeName)
{
    const IntegerText number = ReadIntegerText(text);
    if (number.TooLarge || number.Magnitude > max || (number.Negative && number.Magnitude != 0))
        ThrowOverflow(typeName);
    return number.Magnitude;
}

// ---- rounding of floating-point and decimal numbers ----

double RoundHalfToEven(double value) noexcept
{
    const double rounded = std::round(value); // halves away from zero
    if (std::fabs(rounded - value) == 0.5)
        return 2.0 * std::round(value / 2.0);
    return rounded;
}

// A whole double within [min, -min - 1], the range of a signed type whose minimum is min (NaN and
// infinities are not); false otherwise.
bool WholeDoubleToSigned(double whole, std::int64_t min, std::int64_t& result) noexcept
{
    // -min is a power of two and exact as a double.
    const double lower = static_cast<double>(min);
    if (!(whole >= lower && whole < -lower))
        return false;
    result = static_cast<std::int64_t>(whole);
    return true;
}

bool WholeDoubleToUnsigned(double whole, std::uint64_t max, std::uint64_t& result) noexcept
{
    // max + 1 is a power of two and exact as a double.
    const double upper = static_cast<double>(max / 2 + 1) * 2.0;
    if (!(whole >= 0.0 && whole < upper))
        return false;
    result = static_cast<std::uint64_t>(whole);
    return true;
}

// The magnitude of a decimal made whole (truncated, or rounded with halves to even).
unsigned __int128 WholeMagnitude(const Decimal& value, bool roundHalfToEven) noexcept
{
    const unsigned __int128 magnitude = (static_cast<unsigned __int128>(value.High()) << 64) | value.Low();
    unsigned __int128 divisor = 1;
    for (int i = 0; i < value.Scale(); ++i)
        divisor *= 10;
    unsigned __int128 quotient = magnitude / divisor;
    const unsigned __int128 remainder = magnitude % divisor;
    if (roundHalfToEven && (remainder * 2 > divisor || (remainder * 2 == divisor && (quotient & 1) != 0)))
        ++quotient;
    return quotient;
}

bool DecimalToSigned(const Decimal& value, bool roundHalfToEven, std::int64_t min, std::int64_t max,
                     std::int64_t& result) noexcept
{
    const unsigned __int128 whole = WholeMagnitude(value, roundHalfToEven);
    if (value.IsNegative() && whole != 0) {
        const auto limit = static_cast<unsigned __int128>(static_cast<std::uint64_t>(-(min + 1)) + 1);
        if (whole > limit)
            return false;
        result = whole == limit ? min : -static_cast<std::int64_t>(whole);
        return true;
    }
    if (whole > static_cast<unsigned __int128>(max))
        return false;
    result = static_cast<std::int64_t>(whole);
    return true;
}

bool DecimalToUnsigned(const Decimal& value, bool roundHalfToEven, std::uint64_t max, std::uint64_t& result) noexcept
{
    const unsigned __int128 whole = WholeMagnitude(value, roundHalfToEven);
    if (whole > max || (value.IsNegative() && whole != 0))
        return false;
    result = static_cast<std::uint64_t>(whole);
    return true;
}

// ---- floating point and decimal texts ----

// The text without surrounding white space and without the "," group separators of the integer
// digits (accepted after the first digit and before the decimal separator or exponent, as the
// invariant thousands style does). FormatException for a separator anywhere else.
std::string WithoutGroupSeparators(std::string_view text)
{
    text = TrimNumberWhite(text);
    std::string cleaned;
    cleaned.reserve(text.size());
    bool inIntegerPart = true;
    bool digitSeen = false;
    for (const char c : text) {
        if (c == ',') {
            if (!inIntegerPart || !digitSeen)
                ThrowFormat();
            continue;
        }
        if (c == '.' || c == 'e' || c == 'E')
            inIntegerPart = false;
        else if (c >= '0' && c <= '9')
            digitSeen = true;
        cleaned.push_back(c);
    }
    return cleaned;
}

// Whether a number that std::from_chars found out of range is too large (true) or too small:
// the sign of its decimal exponent, which is far from zero whenever the range is exceeded.
bool ExceedsAbove(std::string_view digits) noexcept
{
    long long exponent = 0;
    bool nonZeroSeen = false;
    bool fraction = false;
    std::size_t i = 0;
    for (; i < digits.size() && digits[i] != 'e' && digits[i] != 'E'; ++i) {
        const char c = digits[i];
        if (c == '.') {
            fraction = true;
        } else if (!nonZeroSeen) {
            if (c != '0') {
                nonZeroSeen = true;
                if (fraction)
                    --exponent;
            } else if (fraction) {
                --exponent;
            }
        } else if (!fraction) {
            ++exponent;
        }
    }
    if (i < digits.size()) {
        ++i;
        bool negative = false;
        if (i < digits.size() && (digits[i] == '+' || digits[i] == '-'))
            negative = digits[i++] == '-';
        long long explicitExponent = 0;
        for (; i < digits.size(); ++i) {
            if (explicitExponent < 1'000'000)
                explicitExponent = explicitExponent * 10 + (digits[i] - '0');
        }
        exponent += negative ? -explicitExponent : explicitExponent;
    }
    return exponent > 0;
}

template <class F>
F FloatingFromText(std::string_view text)
{
    const std::string_view trimmed = TrimNumberWhite(text);
    using Limits = std::numeric_limits<F>;
    if (Ascii::EqualsIgnoreCase(trimmed, "NaN") || Ascii::EqualsIgnoreCase(trimmed, "+NaN") ||
        Ascii::EqualsIgnoreCase(trimmed, "-NaN"))
        return Limits::quiet_NaN();
    if (Ascii::EqualsIgnoreCase(trimmed, "Infinity") || Ascii::EqualsIgnoreCase(trimmed, "+Infinity"))
        return Limits::infinity();
    if (Ascii::EqualsIgnoreCase(trimmed, "-Infinity"))
        return -Limits::infinity();

    const std::string cleaned = WithoutGroupSeparators(trimmed);
    std::string_view digits = cleaned;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // from_chars alone would also take "inf", "nan" and a second sign.
    if (digits.empty() || !((digits.front() >= '0' && digits.front() <= '9') || digits.front() == '.'))
        ThrowFormat();
    for (const char c : digits) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            ThrowFormat();
    }
    F value{};
    const char* last = digits.data() + digits.size();
    const auto result = std::from_chars(digits.data(), last, value, std::chars_format::general);
    if (result.ptr != last || (result.ec != std::errc() && result.ec != std::errc::result_out_of_range))
        ThrowFormat();
    if (result.ec == std::errc::result_out_of_range)
        value = ExceedsAbove(digits) ? Limits::infinity() : F(0);
    return negative ? -value : value;
}

Decimal DecimalFromText(std::string_view text)
{
    return Decimal::Parse(WithoutGroupSeparators(text));
}

// ---- other texts ----

bool BooleanFromText(const std::string& text)
{
    const std::string_view word = TrimUnicodeWhite(text);
    if (Ascii::EqualsIgnoreCase(word, "True"))
        return true;
    if (Ascii::EqualsIgnoreCase(word, "False"))
        return false;
    throw FormatException("String '" + text + "' was not recognized as a valid Boolean.");
}

char16_t CharFromText(const std::string& text)
{
    const std::u16string units = Utf16::FromUtf8(text);
    if (units.size() != 1)
        throw FormatException("String must be exactly one character long.");
    return units.front();
}

// An unsigned run of at most maxDigits digits at text[position...]; false when there is none.
bool ReadDigits(std::string_view text, std::size_t& position, int& value, std::size_t maxDigits) noexcept
{
    const std::size_t start = position;
    value = 0;
    while (position < text.size() && position - start < maxDigits && text[position] >= '0' && text[position] <= '9') {
        value = value * 10 + (text[position] - '0');
        ++position;
    }
    return position > start;
}

// "MM/dd/yyyy[ HH:mm[:ss]]" or "yyyy-MM-dd[THH:mm[:ss[.fffffff]]]", surrounded by white space.
DateTime DateTimeFromText(const std::string& original)
{
    const auto fail = [&]() -> void {
        throw FormatException("String '" + original + "' was not recognized as a valid DateTime.");
    };
    const std::string_view s = TrimUnicodeWhite(original);
    std::size_t pos = 0;
    const auto expect = [&](char c) {
        if (pos >= s.size() || s[pos] != c)
            fail();
        ++pos;
    };
    const auto digits = [&](int& value, std::size_t maxDigits) {
        if (!ReadDigits(s, pos, value, maxDigits))
            fail();
    };
    int month = 0;
    digits(month, 4);
    // A year: the rest is ISO 8601 without a zone, a fraction allowed after the minutes too.
    if (pos < s.size() && s[pos] == '-') {
        const std::optional<Iso8601::Parts> parts = Iso8601::Parse(s, Iso8601::ParseOptions::Conversion());
        if (!parts)
            fail();
        return DateTime(parts->ClockTicks);
    }
    int day = 0;
    int year = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    expect('/');
    digits(day, 2);
    expect('/');
    digits(year, 4);
    if (pos < s.size()) {
        expect(' ');
        while (pos < s.size() && s[pos] == ' ')
            ++pos;
        digits(hour, 2);
        expect(':');
        digits(minute, 2);
        if (pos < s.size() && s[pos] == ':') {
            ++pos;
            digits(second, 2);
        }
    }
    if (pos != s.size())
        fail();
    try {
        return DateTime(year, month, day, hour, minute, second);
    } catch (const ArgumentException&) {
        fail();
    }
    return {};
}

} // namespace

// ---- the value form ----

bool Convertible::ToBoolean(const ConvertibleValue& value)
{
    const auto& stored = value.Get();
    if (const auto* text = std::get_if<std::string>(&stored))
        return BooleanFromText(*text);
    if (const auto* b = std::get_if<bool>(&stored))
        return *b;
    if (const auto* i = std::get_if<std::int64_t>(&stored))
        return *i != 0;
    if (const auto* u = std::get_if<std::uint64_t>(&stored))
        return *u != 0;
    if (const auto* d = std::get_if<double>(&stored))
        return *d != 0.0; // NaN is true
    if (const auto* m = std::get_if<Decimal>(&stored))
        return !m->IsZero();
    ThrowInvalidCastFrom(value, "Boolean");
}

char16_t Convertible::ToChar(const ConvertibleValue& value)
{
    const auto& stored = value.Get();
    if (const auto* text = std::get_if<std::string>(&stored))
        return CharFromText(*text);
    if (const auto* c = std::get_if<char16_t>(&stored))
        return *c;
    if (const auto* i = std::get_if<std::int64_t>(&stored)) {
        if (*i < 0 || *i > 0xFFFF)
            ThrowOverflow("Char");
        return static_cast<char16_t>(*i);
    }
    if (const auto* u = std::get_if<std::uint64_t>(&stored)) {
        if (*u > 0xFFFF)
            ThrowOverflow("Char");
        return static_cast<char16_t>(*u);
    }
    ThrowInvalidCastFrom(value, "Char");
}

std::int64_t Convertible::ToSigned(const ConvertibleValue& value, std::int64_t min, std::int64_t max,
                                   std::string_view typeName)
{
    const auto& stored = value.Get();
    std::int64_t result = 0;
    bool inRange = true;
    if (const auto* text = std::get_if<std::string>(&stored)) {
        return SignedFromText(*text, min, max, typeName);
    } else if (const auto* b = std::get_if<bool>(&stored)) {
        return *b ? 1 : 0;
    } else if (const auto* i = std::get_if<std::int64_t>(&stored)) {
        inRange = *i >= min && *i <= max;
        result = *i;
    } else if (const auto* u = std::get_if<std::uint64_t>(&stored)) {
        inRange = *u <= static_cast<std::uint64_t>(max);
        result = static_cast<std::int64_t>(*u);
    } else if (const auto* d = std::get_if<double>(&stored)) {
        inRange = WholeDoubleToSigned(RoundHalfToEven(*d), min, result);
    } else if (const auto* m = std::get_if<Decimal>(&stored)) {
        inRange = DecimalToSigned(*m, true, min, max, result);
    } else if (const auto* c = std::get_if<char16_t>(&stored)) {
        inRange = *c <= max;
        result = *c;
    } else {
        ThrowInvalidCastFrom(value, typeName);
    }
    if (!inRange)
        ThrowOverflow(typeName);
    return result;
}

std::uint64_t Convertible::ToUnsigned(const ConvertibleValue& value, std::uint64_t max, std::string_view typeName)
{
    const auto& stored = value.Get();
    std::uint64_t result = 0;
    bool inRange = true;
    if (const auto* text = std::get_if<std::string>(&stored)) {
        return UnsignedFromText(*text, max, typeName);
    } else if (const auto* b = std::get_if<bool>(&stored)) {
        return *b ? 1 : 0;
    } else if (const auto* i = std::get_if<std::int64_t>(&stored)) {
        inRange = *i >= 0 && static_cast<std::uint64_t>(*i) <= max;
        result = static_cast<std::uint64_t>(*i);
    } else if (const auto* u = std::get_if<std::uint64_t>(&stored)) {
        inRange = *u <= max;
        result = *u;
    } else if (const auto* d = std::get_if<double>(&stored)) {
        inRange = WholeDoubleToUnsigned(RoundHalfToEven(*d), max, result);
    } else if (const auto* m = std::get_if<Decimal>(&stored)) {
        inRange = DecimalToUnsigned(*m, true, max, result);
    } else if (const auto* c = std::get_if<char16_t>(&stored)) {
        inRange = static_cast<std::uint64_t>(*c) <= max;
        result = *c;
    } else {
        ThrowInvalidCastFrom(value, typeName);
    }
    if (!inRange)
        ThrowOverflow(typeName);
    return result;
}

float Convertible::ToSingle(const ConvertibleValue& value)
{
    if (const auto* text = std::get_if<std::string>(&value.Get()))
        return FloatingFromText<float>(*text);
    return static_cast<float>(ToDouble(value));
}

double Convertible::ToDouble(const ConvertibleValue& value)
{
    const auto& stored = value.Get();
    if (const auto* text = std::get_if<std::string>(&stored))
        return FloatingFromText<double>(*text);
    if (const auto* b = std::get_if<bool>(&stored))
        return *b ? 1.0 : 0.0;
    if (const auto* i = std::get_if<std::int64_t>(&stored))
        return static_cast<double>(*i);
    if (const auto* u = std::get_if<std::uint64_t>(&stored))
        return static_cast<double>(*u);
    if (const auto* d = std::get_if<double>(&stored))
        return *d;
    if (const auto* m = std::get_if<Decimal>(&stored))
        return m->ToDouble();
    ThrowInvalidCastFrom(value, "Double");
}

Decimal Convertible::ToDecimal(const ConvertibleValue& value)
{
    const auto& stored = value.Get();
    if (const auto* text = std::get_if<std::string>(&stored))
        return DecimalFromText(*text);
    if (const auto* b = std::get_if<bool>(&stored))
        return Decimal(*b ? 1 : 0);
    if (const auto* i = std::get_if<std::int64_t>(&stored))
        return Decimal(*i);
    if (const auto* u = std::get_if<std::uint64_t>(&stored))
        return FromUnsigned(*u);
    if (const auto* d = std::get_if<double>(&stored))
        return Decimal::FromDouble(*d);
    if (const auto* m = std::get_if<Decimal>(&stored))
        return *m;
    ThrowInvalidCastFrom(value, "Decimal");
}

DateTime Convertible::ToDateTime(const ConvertibleValue& value)
{
    const auto& stored = value.Get();
    if (const auto* text = std::get_if<std::string>(&stored))
        return DateTimeFromText(*text);
    if (const auto* when = std::get_if<DateTime>(&stored))
        return *when;
    ThrowInvalidCastFrom(value, "DateTime");
}

std::string Convertible::ToText(const ConvertibleValue& value)
{
    const auto& stored = value.Get();
    const NumberFormatInfo& invariant = NumberFormatInfo::Invariant();
    if (const auto* text = std::get_if<std::string>(&stored))
        return *text;
    if (const auto* b = std::get_if<bool>(&stored))
        return *b ? "True" : "False";
    if (const auto* i = std::get_if<std::int64_t>(&stored))
        return std::to_string(*i);
    if (const auto* u = std::get_if<std::uint64_t>(&stored))
        return std::to_string(*u);
    if (const auto* d = std::get_if<double>(&stored))
        return FormatArg(*d).ToString({}, invariant);
    if (const auto* m = std::get_if<Decimal>(&stored))
        return m->ToString();
    if (const auto* c = std::get_if<char16_t>(&stored))
        return Utf16::ToUtf8(std::u16string_view(c, 1)); // a lone surrogate becomes U+FFFD
    if (const auto* when = std::get_if<DateTime>(&stored))
        return when->ToString();
    return {};
}

// ---- the checked casts ----

std::int64_t Convertible::CastToSigned(double value, std::int64_t min, std::int64_t)
{
    std::int64_t result = 0;
    if (!WholeDoubleToSigned(std::trunc(value), min, result))
        ThrowCastOverflow();
    return result;
}

std::uint64_t Convertible::CastToUnsigned(double value, std::uint64_t max)
{
    std::uint64_t result = 0;
    if (!WholeDoubleToUnsigned(std::trunc(value), max, result))
        ThrowCastOverflow();
    return result;
}

std::int64_t Convertible::CastToSigned(const Decimal& value, std::int64_t min, std::int64_t max)
{
    std::int64_t result = 0;
    if (!DecimalToSigned(value, false, min, max, result))
        ThrowCastOverflow();
    return result;
}

std::uint64_t Convertible::CastToUnsigned(const Decimal& value, std::uint64_t max)
{
    std::uint64_t result = 0;
    if (!DecimalToUnsigned(value, false, max, result))
        ThrowCastOverflow();
    return result;
}

Decimal Convertible::FromUnsigned(std::uint64_t value) noexcept
{
    return Decimal::FromBits(0, 0, value);
}

void Convertible::ThrowCastOverflow()
{
    throw OverflowException("Arithmetic operation resulted in an overflow.");
}

void Convertible::ThrowInvalidCast(std::string_view from, std::string_view to)
{
    throw InvalidCastException("Invalid cast from '" + std::string(from) + "' to '" + std::string(to) + "'.");
}

} // namespace Veyra::Common::Detail
