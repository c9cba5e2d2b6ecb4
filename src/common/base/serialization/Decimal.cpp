// SPDX-License-Identifier: GPL-3.0-or-later
// Decimal text, parts and comparison over a 128-bit working magnitude.
#include "common/base/serialization/Decimal.h"

#include "common/base/system/Exceptions.h"

#include <fmt/format.h>

#include <cmath>

namespace Veyra::Common {

namespace {

__extension__ typedef unsigned __int128 U128;

constexpr U128 Max96 = (static_cast<U128>(1) << 96) - 1;

constexpr std::uint32_t ScaleMask = 0x00ff'0000u;
constexpr std::uint32_t SignMask = 0x8000'0000u;

[[noreturn]] void ThrowOverflow()
{
    throw OverflowException("Value was either too large or too small for a Decimal.");
}

U128 Magnitude(std::uint32_t hi, std::uint64_t lo)
{
    return (static_cast<U128>(hi) << 64) | lo;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

struct Parsed {
    U128 magnitude = 0;
    int scale = 0;
    bool negative = false;
    bool overflow = false;
    std::size_t consumed = 0;
};

// Parses the number at the start of `text`; consumed == 0 when there is none.
Parsed ParseNumber(std::string_view text)
{
    Parsed result;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        result.negative = text[i] == '-';
        ++i;
    }
    U128 mantissa = 0;
    int digitsKept = 0;
    bool anyDigit = false;
    bool roundUp = false; // first dropped digit >= 5 (half away from zero)
    bool droppedAny = false;
    std::int64_t exponent = 0; // value = mantissa * 10^exponent
    auto take = [&](char c, bool fractional) {
        anyDigit = true;
        const int d = c - '0';
        if (mantissa == 0 && d == 0) {
            if (fractional)
                --exponent;
            return;
        }
        if (digitsKept < 38) {
            mantissa = mantissa * 10 + static_cast<unsigned>(d);
            ++digitsKept;
            if (fractional)
                --exponent;
        } else {
            if (!droppedAny)
                roundUp = d >= 5;
            droppedAny = true;
            if (!fractional)
                ++exponent;
        }
    };
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        take(text[i++], false);
    if (i < text.size() && text[i] == '.') {
        std::size_t j = i + 1;
        bool fractionDigits = false;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            take(text[j++], true);
            fractionDigits = true;
        }
        if (anyDigit)
            i = j;
        (void)fractionDigits;
    }
    if (!anyDigit)
        return result;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            negativeExponent = text[j] == '-';
            ++j;
        }
        std::int64_t e = 0;
        bool expDigit = false;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            if (e < 100000)
                e = e * 10 + (text[j] - '0');
            ++j;
            expDigit = true;
        }
        if (expDigit) {
            exponent += negativeExponent ? -e : e;
            i = j;
        }
    }
    result.consumed = i;

    if (mantissa == 0) {
        result.scale = exponent < 0 ? static_cast<int>(std::min<std::int64_t>(-exponent, Decimal::MaxScale)) : 0;
        return result;
    }
    while (exponent > 0) {
        if (mantissa > Max96 / 10) {
            result.overflow = true;
            return result;
        }
        mantissa *= 10;
        --exponent;
    }
    std::int64_t scale = -exponent;
    bool divided = false;
    while (scale > Decimal::MaxScale || mantissa > Max96) {
        if (scale == 0) {
            result.overflow = true;
            return result;
        }
        const unsigned digit = static_cast<unsigned>(mantissa % 10);
        mantissa /= 10;
        roundUp = digit >= 5;
        divided = true;
        --scale;
        if (mantissa == 0 && !roundUp)
            break;
    }
    (void)divided;
    if (roundUp) {
        ++mantissa;
        if (mantissa > Max96) {
            if (scale == 0) {
                result.overflow = true;
                return result;
            }
            mantissa /= 10; // 2^96 is not a multiple of 10: the dropped digit is below 5 after +1
            --scale;
        }
    }
    if (scale > Decimal::MaxScale)
        scale = Decimal::MaxScale;
    result.magnitude = mantissa;
    result.scale = static_cast<int>(scale);
    return result;
}

Decimal Make(U128 magnitude, int scale, bool negative)
{
    const auto flags = (static_cast<std::uint32_t>(scale) << 16) | (negative ? SignMask : 0u);
    return Decimal::FromBits(flags, static_cast<std::uint32_t>(magnitude >> 64), static_cast<std::uint64_t>(magnitude));
}

// The value with trailing fractional zeros removed, so that equal values compare equal.
void Canonical(const Decimal& d, U128& magnitude, int& scale, bool& negative)
{
    magnitude = Magnitude(d.High(), d.Low());
    scale = d.Scale();
    while (scale > 0 && magnitude % 10 == 0) {
        magnitude /= 10;
        --scale;
    }
    negative = d.IsNegative() && magnitude != 0;
    if (magnitude == 0)
        scale = 0;
}

} // namespace

Decimal::Decimal(std::int64_t value) noexcept
{
    if (value < 0) {
        flags_ = SignMask;
        lo_ = 0 - static_cast<std::uint64_t>(value);
    } else {
        lo_ = static_cast<std::uint64_t>(value);
    }
}

Decimal::Decimal(std::uint32_t lo, std::uint32_t mid, std::uint32_t hi, bool isNegative, int scale)
{
    if (scale < 0 || scale > MaxScale)
        throw ArgumentOutOfRangeException("scale", "Decimal's scale value must be between 0 and 28, inclusive.");
    flags_ = (static_cast<std::uint32_t>(scale) << 16) | (isNegative ? SignMask : 0u);
    hi_ = hi;
    lo_ = (static_cast<std::uint64_t>(mid) << 32) | lo;
}

Decimal Decimal::FromBits(std::uint32_t flags, std::uint32_t high, std::uint64_t low)
{
    if ((flags & ~(ScaleMask | SignMask)) != 0 || ((flags & ScaleMask) >> 16) > MaxScale)
        throw ArgumentException("Decimal constructor requires an array or span of four valid decimal bytes.");
    Decimal d;
    d.flags_ = flags;
    d.hi_ = high;
    d.lo_ = low;
    return d;
}

std::string Decimal::ToString() const
{
    U128 magnitude = Magnitude(hi_, lo_);
    char digits[40];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    const int scale = Scale();
    while (count <= scale)
        digits[count++] = '0';
    std::string text;
    text.reserve(static_cast<std::size_t>(count) + 2);
    if (IsNegative() && !IsZero())
        text.push_back('-');
    for (int i = count - 1; i >= 0; --i) {
        text.push_back(digits[i]);
        if (i == scale && i != 0)
            text.push_back('.');
    }
    return text;
}

Decimal Decimal::Parse(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
    const auto body = text.substr(begin, end - begin);
    const Parsed parsed = ParseNumber(body);
    if (parsed.consumed == 0 || parsed.consumed != body.size())
        throw FormatException("The input string '" + std::string(text) + "' was not in a correct format.");
    if (parsed.overflow)
        ThrowOverflow();
    return Make(parsed.magnitude, parsed.scale, parsed.negative);
}

std::optional<std::pair<Decimal, std::size_t>> Decimal::TryParsePrefix(std::string_view text) noexcept
{
    const Parsed parsed = ParseNumber(text);
    if (parsed.consumed == 0 || parsed.overflow)
        return std::nullopt;
    return std::make_pair(Make(parsed.magnitude, parsed.scale, parsed.negative), parsed.consumed);
}

double Decimal::ToDouble() const noexcept
{
    const auto magnitude = static_cast<long double>(Magnitude(hi_, lo_));
    const long double value = magnitude / std::pow(10.0L, Scale());
    return static_cast<double>(IsNegative() ? -value : value);
}

Decimal Decimal::FromDouble(double value)
{
    if (!std::isfinite(value))
        ThrowOverflow();
    return Parse(fmt::format("{}", value));
}

bool operator==(const Decimal& a, const Decimal& b) noexcept
{
    U128 ma;
    U128 mb;
    int sa;
    int sb;
    bool na;
    bool nb;
    Canonical(a, ma, sa, na);
    Canonical(b, mb, sb, nb);
    return ma == mb && sa == sb && na == nb;
}

std::size_t Decimal::Hash() const noexcept
{
    U128 m;
    int s;
    bool n;
    Canonical(*this, m, s, n);
    const auto h1 = std::hash<std::uint64_t>()(static_cast<std::uint64_t>(m));
    const auto h2 = std::hash<std::uint64_t>()(static_cast<std::uint64_t>(m >> 64) ^
                                               (static_cast<std::uint64_t>(s) << 40) ^ (n ? 1ull << 63 : 0));
    return h1 ^ (h2 + 0x9e3779b97f4a7c15ull + (h1 << 6) + (h1 >> 2));
}

} // namespace Veyra::Common
