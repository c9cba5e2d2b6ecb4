// SPDX-License-Identifier: GPL-3.0-or-later
// .NET numeric formatting: standard formats (C, D, E, F, G, N, P, R, X, B with precision) and
// custom patterns ("0.00", "#,##0", "0.#;(0.#)", "0.00E+00", "%", "‰", quotes and escapes).
// Numbers go through a decimal digit buffer (digits, decimal exponent, sign) the way .NET's
// formatter works, so rounding and layout follow the same rules: floating-point digits are
// correctly rounded at the requested cutoff, custom patterns on doubles start from 15
// significant digits (7 for floats) and round half up from there.
#include "common/base/system/FormatInternal.h"

#include "common/base/system/Exceptions.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace Veyra::Common::FormatDetail {

namespace {

// Turns integers and doubles into text under a format string and appends it to the caller's
// buffer. AppendSigned and AppendUnsigned go through AppendInteger, which writes D, X, B and plain
// G directly and puts other formats through a NumberBuffer; AppendDouble fills such a buffer for
// finite values. ParseFormatSpecifier picks the path: a standard letter leads to NumberToString, a
// custom pattern to NumberToStringFormat. Both of these rescale and round the buffer in place
// before laying out its digits, so a buffer serves one formatting call.
constexpr const char* BadSpecifier = "Format specifier was invalid.";

// 123.45 is held as digits "12345" with scale 3, and 0.05 as "5" with scale -1. Since trailing
// zeros are dropped, 1200 is "12" with scale 4, and the layout code must fill in the missing zeros
// itself.
struct NumberBuffer {
    std::string digits; // significant digits, no leading or trailing zeros; empty for zero
    int scale = 0; // value = 0.d1d2d3... x 10^scale
    bool negative = false;
    // Set for doubles. It lets a negative value that is zero, or rounds to zero, keep its sign,
    // where an integer's sign is cleared.
    bool floating = false;

    // '\0' means the digits have run out; callers then write '0' or nothing, depending on the
    // layout.
    char DigitAt(std::size_t index) const noexcept { return index < digits.size() ? digits[index] : '\0'; }
};

[[noreturn]] void ThrowBadFormat()
{
    throw FormatException(BadSpecifier);
}

// Letter + optional digits is a standard format; anything else is custom ('\0').
char ParseFormatSpecifier(std::string_view format, int& digits)
{
    // -1 tells callers that no precision was given, so "F" leaves -1 and "F2" gives 2. It also
    // stays -1 for text such as "F2x", which has something after the digits and is therefore a
    // custom pattern.
    digits = -1;
    if (format.empty())
        return 'G';
    const char c = format[0];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (letter) {
        std::size_t i = 1;
        int n = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
            // Checked before the multiplication: n is at most 99,999,999 here, so the next value
            // is at most 999,999,999 and fits an int.
            if (n >= 100'000'000)
                ThrowBadFormat();
            n = n * 10 + (format[i] - '0');
            ++i;
        }
        if (i >= format.size() || format[i] == '\0') {
            if (i > 1) {
                if (n > MaxPrecision)
                    ThrowBadFormat();
                digits = n;
            }
            return c;
        }
    }
    return c == '\0' ? 'G' : '\0';
}

void StripZeros(NumberBuffer& number)
{
    // Removing a leading zero moves the first digit, so scale drops with it; removing a trailing
    // zero changes nothing in value. "0.00123" arrives as "000123" with scale 1 and leaves as
    // "123" with scale -2.
    std::size_t lead = 0;
    while (lead < number.digits.size() && number.digits[lead] == '0')
        ++lead;
    number.digits.erase(0, lead);
    number.scale -= static_cast<int>(lead);
    while (!number.digits.empty() && number.digits.back() == '0')
        number.digits.pop_back();
    if (number.digits.empty())
        number.scale = 0;
}

// Reads a decimal text such as "-123.45", "1.5e-07" or "12e+20" into a digit buffer.
void ParseDecimalText(std::string_view text, NumberBuffer& number)
{
    number.digits.clear();
    std::size_t i = 0;
    // The sign is skipped, not stored: DoubleToNumber passes a magnitude and sets negative itself.
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    int pointPos = -1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            number.digits += c;
        else if (c == '.')
            pointPos = static_cast<int>(number.digits.size());
        else
            break;
    }
    if (pointPos < 0)
        pointPos = static_cast<int>(number.digits.size());
    int exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            exponent = exponent * 10 + (text[i] - '0');
        if (negativeExponent)
            exponent = -exponent;
    }
    // pointPos is the count of digits read before the point. For "1.5e-07" the digits are "15",
    // pointPos is 1 and the exponent -7, giving scale -6, that is 0.15 x 10^-6.
    number.scale = pointPos + exponent;
    StripZeros(number);
}

// Exact, correctly rounded digits from the C library: `scientific` gives precision + 1
// significant digits ("%.*e"), otherwise `precision` digits after the point ("%.*f").
std::string PrintF(bool scientific, int precision, double value)
{
    // The first call measures the text without its terminator. The buffer gets one byte more for
    // the terminator that the second call writes, and the final resize cuts it off again.
    const int size = scientific ? std::snprintf(nullptr, 0, "%.*e", precision, value)
                                : std::snprintf(nullptr, 0, "%.*f", precision, value);
    if (size < 0)
        ThrowBadFormat();
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    if (scientific)
        std::snprintf(text.data(), text.size(), "%.*e", precision, value);
    else
        std::snprintf(text.data(), text.size(), "%.*f", precision, value);
    text.resize(static_cast<std::size_t>(size));
    return text;
}

// Digits of a finite double: shortest round-trip (precision < 0), `precision` significant
// digits, or `precision` digits after the decimal point.
NumberBuffer DoubleToNumber(double value, bool single, int precision, bool significant)
{
    NumberBuffer number;
    number.floating = true;
    number.negative = std::signbit(value);
    // Zero is an empty digit string, and negative is already set, so -0.0 keeps its sign.
    if (value == 0.0)
        return number;
    const double magnitude = std::fabs(value);
    if (precision < 0) {
        // A single is narrowed back to float first, so that 0.1f yields "0.1" and not the longer
        // digits of its widened double.
        const std::string text =
            single ? fmt::format("{}", static_cast<float>(magnitude)) : fmt::format("{}", magnitude);
        ParseDecimalText(text, number);
    } else if (significant) {
        // "%e" writes one digit ahead of the point, so asking for `precision` significant digits
        // means passing one less.
        ParseDecimalText(PrintF(true, precision > 0 ? precision - 1 : 0, magnitude), number);
    } else {
        ParseDecimalText(PrintF(false, precision, magnitude), number);
    }
    return number;
}

NumberBuffer UnsignedToNumber(std::uint64_t magnitude, bool negative)
{
    NumberBuffer number;
    number.negative = negative;
    if (magnitude != 0) {
        number.digits = fmt::format("{}", magnitude);
        // The scale is taken before trailing zeros are trimmed, so 1200 becomes "12" with scale 4.
        // The trimming loop needs no bounds check, as a non-zero number has a non-zero leading
        // digit.
        number.scale = static_cast<int>(number.digits.size());
        while (number.digits.back() == '0')
            number.digits.pop_back();
    }
    return number;
}

// Rounds half up at digit position `pos` (digits kept before it) and drops trailing zeros.
void RoundNumber(NumberBuffer& number, int pos, bool correctlyRounded)
{
    std::string& dig = number.digits;
    int i = 0;
    const int count = static_cast<int>(dig.size());
    while (i < pos && i < count)
        ++i;
    // With correctlyRounded the digits were already rounded at this cutoff, and rounding them
    // again could push the value up twice. Otherwise a carry runs back over nines: 1.996 cut at
    // position 3 goes from "1996" to "2".
    if (i == pos && i < count && !correctlyRounded && dig[static_cast<std::size_t>(i)] >= '5') {
        while (i > 0 && dig[static_cast<std::size_t>(i - 1)] == '9')
            --i;
        if (i > 0) {
            ++dig[static_cast<std::size_t>(i - 1)];
        } else {
            // The carry ran past the first digit, so the number gains a place: 9.96 to one decimal
            // turns from "996" with scale 1 into "1" with scale 2, which is 10.
            ++number.scale;
            dig[0] = '1';
            i = 1;
        }
    } else {
        // Cutting can leave zeros at the end, which the buffer must not hold: "1204" cut at 3
        // gives "120", then "12".
        while (i > 0 && dig[static_cast<std::size_t>(i - 1)] == '0')
            --i;
    }
    // Nothing is left, so the value is now zero. This also covers a negative pos, as when 0.0006
    // is rounded to two decimals: scale -3 plus 2 gives -1.
    if (i <= 0) {
        i = 0;
        if (!number.floating)
            number.negative = false;
        number.scale = 0;
    }
    dig.resize(static_cast<std::size_t>(i));
}

void AppendDecimal(std::string& out, std::uint64_t value, int minDigits)
{
    const std::string digits = fmt::format("{}", value);
    // A minDigits of -1, meaning no precision given, pads nothing.
    if (static_cast<int>(digits.size()) < minDigits)
        out.append(static_cast<std::size_t>(minDigits) - digits.size(), '0');
    out += digits;
}

void FormatExponent(std::string& out, const NumberFormatInfo& info, int value, char expChar, int minDigits,
                    bool positiveSign)
{
    out += expChar;
    if (value < 0) {
        out += info.NegativeSign;
        value = -value;
    } else if (positiveSign) {
        out += info.PositiveSign;
    }
    AppendDecimal(out, static_cast<std::uint64_t>(value), minDigits);
}

void FormatFixed(std::string& out, const NumberBuffer& number, int nMaxDigits, const std::vector<int>* groupDigits,
                 const std::string& decimalSep, const std::string& groupSep)
{
    // Expects a number already rounded to nMaxDigits decimals and writes no sign; the caller adds
    // that. A null groupDigits, or a first group size of 0, gives an ungrouped integer part.
    int digPos = number.scale;
    std::size_t cur = 0;
    if (digPos > 0) {
        if (groupDigits != nullptr && !groupDigits->empty() && (*groupDigits)[0] > 0) {
            // Build the integer part backwards, inserting separators by the group sizes.
            std::string integral;
            std::size_t groupIndex = 0;
            int groupSize = (*groupDigits)[0];
            int digitCount = 0;
            for (int i = digPos - 1; i >= 0; --i) {
                integral += number.DigitAt(static_cast<std::size_t>(i)) != '\0'
                                ? number.digits[static_cast<std::size_t>(i)]
                                : '0';
                if (groupSize > 0) {
                    ++digitCount;
                    // The last group size repeats, so sizes {3, 2} turn 1234567 into 12,34,567.
                    // The test on i prevents a separator in front of the first digit. The
                    // separator's bytes go in reversed because the whole string is reversed when
                    // appended to out.
                    if (digitCount == groupSize && i != 0) {
                        integral.append(groupSep.rbegin(), groupSep.rend());
                        if (groupIndex + 1 < groupDigits->size()) {
                            ++groupIndex;
                            groupSize = (*groupDigits)[groupIndex];
                        }
                        digitCount = 0;
                    }
                }
            }
            out.append(integral.rbegin(), integral.rend());
            // The integer part may be longer than the stored digits, as with 1200 held as "12", so
            // the position for the decimals stops at the end of the digits.
            cur = std::min(static_cast<std::size_t>(digPos), number.digits.size());
        } else {
            do {
                const char d = number.DigitAt(cur);
                out += d != '\0' ? d : '0';
                if (d != '\0')
                    ++cur;
            } while (--digPos > 0);
        }
        digPos = number.scale;
    } else {
        out += '0';
    }
    if (nMaxDigits > 0) {
        out += decimalSep;
        // A negative scale stands for zeros between the point and the first digit, and they use up
        // decimals: 0.005 with three decimals has scale -2, so "00" is written and one place is
        // left for the 5.
        if (digPos < 0) {
            const int zeroes = std::min(-digPos, nMaxDigits);
            out.append(static_cast<std::size_t>(zeroes), '0');
            nMaxDigits -= zeroes;
        }
        while (nMaxDigits > 0) {
            const char d = number.DigitAt(cur);
            out += d != '\0' ? d : '0';
            if (d != '\0')
                ++cur;
            --nMaxDigits;
        }
    }
}

void FormatScientific(std::string& out, const NumberBuffer& number, int nMaxDigits, const NumberFormatInfo& info,
                      char expChar)
{
    // nMaxDigits counts significant digits including the one before the point, so 1 means no
    // separator and no decimals. 1234.5 under E2 comes here with 3, digits "123" and scale 4, and
    // prints 1.23E+003.
    std::size_t cur = 0;
    char d = number.DigitAt(cur);
    out += d != '\0' ? d : '0';
    if (d != '\0')
        ++cur;
    if (nMaxDigits != 1)
        out += info.NumberDecimalSeparator;
    while (--nMaxDigits > 0) {
        d = number.DigitAt(cur);
        out += d != '\0' ? d : '0';
        if (d != '\0')
            ++cur;
    }
    // Scale places the point before the first digit while this layout writes it after, hence the
    // minus one. Zero has scale 0 and would otherwise show an exponent of -1.
    const int e = number.digits.empty() ? 0 : number.scale - 1;
    FormatExponent(out, info, e, expChar, 3, true);
}

void FormatGeneral(std::string& out, const NumberBuffer& number, int nMaxDigits, const NumberFormatInfo& info,
                   char expChar)
{
    int digPos = number.scale;
    bool scientific = false;
    // The number goes scientific when its integer part needs more digits than allowed or when more
    // than three zeros follow the point. 0.0001 has scale -3 and stays as it is; 0.00001 has scale
    // -4 and becomes 1E-05.
    if (digPos > nMaxDigits || digPos < -3) {
        digPos = 1;
        scientific = true;
    }
    std::size_t cur = 0;
    if (digPos > 0) {
        do {
            const char d = number.DigitAt(cur);
            out += d != '\0' ? d : '0';
            if (d != '\0')
                ++cur;
        } while (--digPos > 0);
    } else {
        out += '0';
    }
    // The separator appears only if something follows it, so 5 prints without a trailing point.
    if (number.DigitAt(cur) != '\0' || digPos < 0) {
        out += info.NumberDecimalSeparator;
        while (digPos < 0) {
            out += '0';
            ++digPos;
        }
        out.append(number.digits, cur, std::string::npos);
    }
    if (scientific)
        FormatExponent(out, info, number.scale - 1, expChar, 2, true);
}

// Expands a pattern: '#' is the number, '-' the negative sign, '$' / '%' the symbol.
void ApplyPattern(std::string& out, std::string_view pattern, const NumberFormatInfo& info, const std::string& symbol,
                  const auto& writeNumber)
{
    // writeNumber prints the magnitude alone, so the pattern is the sole source of the sign or
    // parentheses.
    for (const char c : pattern) {
        if (c == '#')
            writeNumber();
        else if (c == '-')
            out += info.NegativeSign;
        else if (c == '$' || c == '%')
            out += symbol;
        else
            out += c;
    }
}

template <std::size_t N>
std::string_view PickPattern(const std::string_view (&patterns)[N], int index)
{
    // An index outside the table falls back to pattern 0, so a bad value in the culture data
    // cannot read past the array.
    return patterns[index >= 0 && static_cast<std::size_t>(index) < N ? index : 0];
}

void NumberToString(std::string& out, NumberBuffer& number, char format, int nMaxDigits, const NumberFormatInfo& info,
                    bool correctlyRounded)
{
    switch (format) {
    case 'C':
    case 'c': {
        static constexpr std::string_view Positive[] = {"$#", "#$", "$ #", "# $"};
        static constexpr std::string_view Negative[] = {"($#)", "-$#",  "$-#",   "$#-",   "(#$)", "-#$",
                                                        "#-$",  "#$-",  "-# $",  "-$ #",  "# $-", "$ #-",
                                                        "$ -#", "#- $", "($ #)", "(# $)", "$- #"};
        if (nMaxDigits < 0)
            nMaxDigits = info.CurrencyDecimalDigits;
        // The cutoff counts from the first digit: scale places before the point plus the decimals
        // after it. 1234.5 with two decimals has scale 4 and is cut at 6.
        RoundNumber(number, number.scale + nMaxDigits, correctlyRounded);
        const std::string_view pattern = number.negative ? PickPattern(Negative, info.CurrencyNegativePattern)
                                                         : PickPattern(Positive, info.CurrencyPositivePattern);
        ApplyPattern(out, pattern, info, info.CurrencySymbol, [&] {
            FormatFixed(out, number, nMaxDigits, &info.NumberGroupSizes, info.NumberDecimalSeparator,
                        info.NumberGroupSeparator);
        });
        return;
    }
    case 'F':
    case 'f':
        if (nMaxDigits < 0)
            nMaxDigits = info.NumberDecimalDigits;
        RoundNumber(number, number.scale + nMaxDigits, correctlyRounded);
        if (number.negative)
            out += info.NegativeSign;
        FormatFixed(out, number, nMaxDigits, nullptr, info.NumberDecimalSeparator, {});
        return;
    case 'N':
    case 'n': {
        static constexpr std::string_view Negative[] = {"(#)", "-#", "- #", "#-", "# -"};
        if (nMaxDigits < 0)
            nMaxDigits = info.NumberDecimalDigits;
        RoundNumber(number, number.scale + nMaxDigits, correctlyRounded);
        const std::string_view pattern = number.negative ? PickPattern(Negative, info.NumberNegativePattern) : "#";
        ApplyPattern(out, pattern, info, {}, [&] {
            FormatFixed(out, number, nMaxDigits, &info.NumberGroupSizes, info.NumberDecimalSeparator,
                        info.NumberGroupSeparator);
        });
        return;
    }
    case 'E':
    case 'e':
        if (nMaxDigits < 0)
            nMaxDigits = 6;
        // The precision counts digits after the point, while the rounding and FormatScientific
        // count significant ones, so the leading digit is added.
        ++nMaxDigits;
        RoundNumber(number, nMaxDigits, correctlyRounded);
        if (number.negative)
            out += info.NegativeSign;
        FormatScientific(out, number, nMaxDigits, info, format);
        return;
    case 'G':
    case 'g':
        if (nMaxDigits < 1)
            nMaxDigits = static_cast<int>(number.digits.size());
        RoundNumber(number, nMaxDigits, correctlyRounded);
        if (number.negative)
            out += info.NegativeSign;
        FormatGeneral(out, number, nMaxDigits, info, format == 'G' ? 'E' : 'e');
        return;
    case 'P':
    case 'p': {
        static constexpr std::string_view Positive[] = {"# %", "#%", "%#", "% #"};
        static constexpr std::string_view Negative[] = {"-# %", "-#%",  "-%#",  "%-#",  "%#-",  "#-%",
                                                        "#%-",  "-% #", "# %-", "% #-", "% -#", "#- %"};
        if (nMaxDigits < 0)
            nMaxDigits = info.PercentDecimalDigits;
        // Multiplies by 100 by moving the point, and must come before the rounding so that the
        // decimals count on the percentage: 0.1234 becomes 12.34. Zero also gets scale 2 here, but
        // RoundNumber sets it back to 0, which keeps FormatFixed from printing "00".
        number.scale += 2;
        RoundNumber(number, number.scale + nMaxDigits, correctlyRounded);
        const std::string_view pattern = number.negative ? PickPattern(Negative, info.PercentNegativePattern)
                                                         : PickPattern(Positive, info.PercentPositivePattern);
        ApplyPattern(out, pattern, info, info.PercentSymbol, [&] {
            FormatFixed(out, number, nMaxDigits, &info.NumberGroupSizes, info.NumberDecimalSeparator,
                        info.NumberGroupSeparator);
        });
        return;
    }
    default:
        ThrowBadFormat();
    }
}

// The section of a ';'-separated custom pattern: 0 positive, 1 negative, 2 zero. Returns the
// start offset, 0 when the section is absent.
std::size_t FindSection(std::string_view format, int section)
{
    if (section == 0)
        return 0;
    std::size_t src = 0;
    for (;;) {
        if (src >= format.size())
            return 0;
        const char ch = format[src++];
        switch (ch) {
        case '\'':
        case '"':
            // Quoted text is stepped over, including its closing quote, so a ';' inside it does
            // not end a section. An escaped character is skipped below for the same reason.
            while (src < format.size() && format[src] != '\0' && format[src++] != ch) {
            }
            break;
        case '\\':
            if (src < format.size() && format[src] != '\0')
                ++src;
            break;
        case ';':
            if (--section != 0)
                break;
            // An empty section counts as absent. In "0.0;;zero" the negative section is empty, so
            // negative numbers use the first one, while section 2 starts at offset 5.
            if (src < format.size() && format[src] != '\0' && format[src] != ';')
                return src;
            return 0;
        case '\0':
            return 0;
        default:
            break;
        }
    }
}

bool StartsWith(std::string_view text, std::size_t pos, std::string_view what)
{
    return text.substr(pos, what.size()) == what;
}

constexpr std::string_view PerMille = "\u2030"; // UTF-8 E2 80 B0

void NumberToStringFormat(std::string& out, NumberBuffer& number, std::string_view format, const NumberFormatInfo& info)
{
    // Works in two passes over the chosen section. The first counts placeholders and collects
    // scaling, grouping and exponent marks, after which the number is rounded to fit; the second
    // walks the same text again and writes the output. The two must agree on which characters are
    // quoted, escaped or placeholders, or digits land in the wrong places.
    int digitCount = 0, decimalPos = 0, firstDigit = 0, lastDigit = 0;
    bool scientific = false;
    int thousandPos = 0, thousandCount = 0, thousandSeps = 0, scaleAdjust = 0;
    std::size_t section = FindSection(format, number.digits.empty() ? 2 : number.negative ? 1 : 0);

    for (;;) {
        digitCount = 0;
        decimalPos = -1;
        // firstDigit is the index of the first '0' placeholder, with this large value meaning
        // none, and lastDigit is the count up to and including the last '0'. For "#,##0.00#" they
        // end as 3 and 6, with decimalPos 4 and digitCount 7.
        firstDigit = 0x7FFFFFFF;
        lastDigit = 0;
        scientific = false;
        thousandPos = -1;
        thousandCount = 0;
        thousandSeps = 0;
        scaleAdjust = 0;
        std::size_t src = section;
        while (src < format.size()) {
            const char ch = format[src++];
            if (ch == '\0' || ch == ';')
                break;
            switch (ch) {
            case '#':
                ++digitCount;
                break;
            case '0':
                if (firstDigit == 0x7FFFFFFF)
                    firstDigit = digitCount;
                ++digitCount;
                lastDigit = digitCount;
                break;
            case '.':
                if (decimalPos < 0)
                    decimalPos = digitCount;
                break;
            case ',':
                // A comma's meaning depends on where it ends up. Between integer placeholders it
                // asks for grouping; directly before the point or the end of the integer part,
                // each one divides by 1000. "0,," has a thousandCount of 2 and lowers the scale by
                // 6, while "#,##0," both groups and divides once.
                if (digitCount > 0 && decimalPos < 0) {
                    if (thousandPos >= 0) {
                        if (thousandPos == digitCount) {
                            ++thousandCount;
                            break;
                        }
                        thousandSeps = 1;
                    }
                    thousandPos = digitCount;
                    thousandCount = 1;
                }
                break;
            case '%':
                scaleAdjust += 2;
                break;
            case '\'':
            case '"':
                while (src < format.size() && format[src] != '\0' && format[src++] != ch) {
                }
                break;
            case '\\':
                if (src < format.size() && format[src] != '\0')
                    ++src;
                break;
            case 'E':
            case 'e':
                // An E is an exponent mark only with a '0' after it, optionally behind a sign. Its
                // zeros are skipped here so that they are not counted as digit placeholders.
                if ((src < format.size() && format[src] == '0') ||
                    (src + 1 < format.size() && (format[src] == '+' || format[src] == '-') && format[src + 1] == '0')) {
                    while (++src < format.size() && format[src] == '0') {
                    }
                    scientific = true;
                }
                break;
            default:
                if (StartsWith(format, src - 1, PerMille)) {
                    scaleAdjust += 3;
                    // The loop moves by bytes and has consumed the first one, so the remaining
                    // bytes of the sign are stepped over.
                    src += PerMille.size() - 1;
                }
                break;
            }
        }

        if (decimalPos < 0)
            decimalPos = digitCount;
        if (thousandPos >= 0) {
            if (thousandPos == decimalPos)
                scaleAdjust -= thousandCount * 3;
            else
                thousandSeps = 1;
        }

        if (!number.digits.empty()) {
            number.scale += scaleAdjust;
            // Scientific patterns keep as many significant digits as there are placeholders;
            // others keep the places after the point. 1234.567 under "0.00" gives 4 + 3 - 1 = 6,
            // leaving "123457".
            const int pos = scientific ? digitCount : number.scale + digitCount - decimalPos;
            RoundNumber(number, pos, false);
            if (number.digits.empty()) {
                // A value that rounds to zero must use the zero section if there is one: 0.01
                // under "0.0;neg;zero" switches to the third. The second scan finds no digits and
                // takes the other branch, so the loop runs at most twice.
                const std::size_t zeroSection = FindSection(format, 2);
                if (zeroSection != section) {
                    section = zeroSection;
                    continue;
                }
            }
        } else {
            if (!number.floating)
                number.negative = false;
            number.scale = 0;
        }
        break;
    }

    // Both marks are now measured from the decimal point. For "#,##0.00#" firstDigit becomes 1, at
    // least one integer digit, and lastDigit becomes -2, at least two decimals.
    firstDigit = firstDigit < decimalPos ? decimalPos - firstDigit : 0;
    lastDigit = lastDigit > decimalPos ? decimalPos - lastDigit : 0;
    int digPos = 0, adjust = 0;
    if (scientific) {
        digPos = decimalPos;
        adjust = 0;
    } else {
        // digPos is the count of integer positions to walk. adjust compares the number with the
        // pattern: 1234 under "0" gives 3, digits with no placeholder of their own; 5 under "000"
        // gives -2, placeholders with no digit.
        digPos = number.scale > decimalPos ? number.scale : decimalPos;
        adjust = number.scale - decimalPos;
    }
    // Runs before anything is appended, so a throw here leaves out unchanged.
    if (digPos > MaxPrecision || digPos < -MaxPrecision)
        ThrowBadFormat();
    std::size_t src = section;

    // Positions (counted from the decimal point leftwards) after which a separator goes.
    std::vector<int> thousandsSepPos;
    if (thousandSeps != 0 && !info.NumberGroupSeparator.empty()) {
        const std::vector<int>& groupDigits = info.NumberGroupSizes;
        std::size_t groupSizeIndex = 0;
        int groupTotalSizeCount = groupDigits.empty() ? 0 : groupDigits[0];
        int groupSize = groupTotalSizeCount;
        const int totalDigits = digPos + (adjust < 0 ? adjust : 0);
        // Zeros forced by the pattern need separators too: 5 under "0,000" has one real digit, but
        // firstDigit is 4, so a separator is set at 3 and the result is 0,005.
        const int numDigits = firstDigit > totalDigits ? firstDigit : totalDigits;
        while (numDigits > groupTotalSizeCount) {
            // A size of 0 ends the grouping. Without this test the total would stop growing and
            // the loop would not finish.
            if (groupSize <= 0)
                break;
            thousandsSepPos.push_back(groupTotalSizeCount);
            if (groupSizeIndex + 1 < groupDigits.size()) {
                ++groupSizeIndex;
                groupSize = groupDigits[groupSizeIndex];
            }
            groupTotalSizeCount += groupSize;
        }
    }
    // Positions were stored from the point outwards, 3 and 6 for 1234567, while digits are written
    // from the left, so they are used from the last one back.
    int thousandsSepCtr = static_cast<int>(thousandsSepPos.size()) - 1;

    const std::size_t start = out.size();
    // A separate negative section brings its own sign or parentheses, so the sign is added for the
    // first section alone. Scale 0 is left to the end, once it is known whether the pattern
    // printed anything.
    if (number.negative && section == 0 && number.scale != 0)
        out += info.NegativeSign;

    bool decimalWritten = false;
    std::size_t cur = 0;
    auto appendSeparatorIfDue = [&] {
        // Must be called after a digit is written and before digPos is lowered, as digPos still
        // names that digit's place: the fourth digit from the point is followed by the separator
        // stored at 3.
        if (thousandSeps != 0 && digPos > 1 && thousandsSepCtr >= 0 &&
            digPos == thousandsSepPos[static_cast<std::size_t>(thousandsSepCtr)] + 1) {
            out += info.NumberGroupSeparator;
            --thousandsSepCtr;
        }
    };

    while (src < format.size()) {
        char ch = format[src++];
        if (ch == '\0' || ch == ';')
            break;
        // Integer digits beyond the placeholders are written ahead of the first one, so 1234 under
        // "0" is not cut short. The point is included for patterns with no integer placeholder:
        // 12.5 under ".0" writes 12 before it.
        if (adjust > 0 && (ch == '#' || ch == '0' || ch == '.')) {
            while (adjust > 0) {
                const char d = number.DigitAt(cur);
                out += d != '\0' ? d : '0';
                if (d != '\0')
                    ++cur;
                appendSeparatorIfDue();
                --digPos;
                --adjust;
            }
        }
        switch (ch) {
        case '#':
        case '0': {
            if (adjust < 0) {
                ++adjust;
                // The number has no digit for this place. A zero is written from the first '0'
                // placeholder onwards; a '#' to its left prints nothing.
                ch = digPos <= firstDigit ? '0' : '\0';
            } else {
                const char d = number.DigitAt(cur);
                if (d != '\0') {
                    ch = d;
                    ++cur;
                } else {
                    // With the digits used up, zeros continue just as far as the last '0'
                    // placeholder: 1.5 under "0.0#" stays 1.5.
                    ch = digPos > lastDigit ? '0' : '\0';
                }
            }
            if (ch != '\0') {
                out += ch;
                appendSeparatorIfDue();
            }
            --digPos;
            break;
        }
        case '.':
            if (digPos != 0 || decimalWritten)
                break;
            // The point is written if a '0' placeholder follows it or digits remain, so 5 under
            // "0.##" prints as 5.
            if (lastDigit < 0 || (decimalPos < digitCount && number.DigitAt(cur) != '\0')) {
                out += info.NumberDecimalSeparator;
                decimalWritten = true;
            }
            break;
        case '%':
            out += info.PercentSymbol;
            break;
        case ',':
            break;
        case '\'':
        case '"':
            while (src < format.size() && format[src] != '\0' && format[src] != ch)
                out += format[src++];
            if (src < format.size() && format[src] != '\0')
                ++src;
            break;
        case '\\':
            if (src < format.size() && format[src] != '\0')
                out += format[src++];
            break;
        case 'E':
        case 'e': {
            bool positiveSign = false;
            int i = 0;
            if (scientific) {
                if (src < format.size() && format[src] == '0') {
                    ++i;
                } else if (src + 1 < format.size() && format[src] == '+' && format[src + 1] == '0') {
                    positiveSign = true;
                } else if (src + 1 < format.size() && format[src] == '-' && format[src + 1] == '0') {
                    // "E-0": sign only when negative.
                } else {
                    out += ch;
                    break;
                }
                while (++src < format.size() && format[src] == '0')
                    ++i;
                // i is the number of zeros after the E and sets the least number of exponent
                // digits, capped at 10. In "0.00E+00" it is 2, so 1234.5 with scale 4 and
                // decimalPos 1 prints 1.23E+03.
                if (i > 10)
                    i = 10;
                const int exp = number.digits.empty() ? 0 : number.scale - decimalPos;
                FormatExponent(out, info, exp, ch, i, positiveSign);
                // The exponent is written once; a later E in the same section is copied as plain
                // text together with its sign and zeros.
                scientific = false;
            } else {
                out += ch;
                if (src < format.size()) {
                    if (format[src] == '+' || format[src] == '-')
                        out += format[src++];
                    while (src < format.size() && format[src] == '0')
                        out += format[src++];
                }
            }
            break;
        }
        default:
            if (StartsWith(format, src - 1, PerMille)) {
                out += info.PerMilleSymbol;
                src += PerMille.size() - 1;
            } else {
                out += ch;
            }
            break;
        }
    }

    // Avoids a lone sign when the pattern prints nothing. The double -0.4 rounds to zero under
    // both "#" and "0": the first gives empty text, the second -0.
    if (number.negative && section == 0 && number.scale == 0 && out.size() > start)
        out.insert(start, info.NegativeSign);
}

void AppendRadix(std::string& out, std::uint64_t value, int digits, unsigned shift, bool upper)
{
    const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    const std::uint64_t mask = (std::uint64_t{1} << shift) - 1;
    // 64 characters cover the longest case, a 64-bit value in base 2. Digits come out lowest first
    // and are then written in reverse; a value of 0 still yields one digit.
    char buffer[64];
    int n = 0;
    do {
        buffer[n++] = alphabet[value & mask];
        value >>= shift;
    } while (value != 0);
    for (int i = n; i < digits; ++i)
        out += '0';
    while (n > 0)
        out += buffer[--n];
}

std::uint64_t MaskToWidth(std::uint64_t value, int bits)
{
    // Negative values arrive sign-extended to 64 bits, so -1 with bits 8 is cut to FF instead of
    // sixteen Fs. Width 64 is handled apart because shifting a 64-bit value by 64 is undefined.
    return bits >= 64 ? value : value & ((std::uint64_t{1} << bits) - 1);
}

void AppendInteger(std::string& out, std::uint64_t magnitude, bool negative, std::uint64_t rawBits, int bits,
                   std::string_view format, const NumberFormatInfo& info)
{
    int digits = -1;
    const char fmtChar = ParseFormatSpecifier(format, digits);
    // Clears the ASCII case bit, so one comparison covers both cases; '\0' for a custom pattern
    // stays '\0'.
    const char upper = static_cast<char>(fmtChar & 0xDF);
    // Plain G must not go through the buffer: 1200 is held there as "12", so NumberToString would
    // take 2 as its digit limit and print 1.2E+03.
    if (format.empty() || (upper == 'G' && digits < 1) || upper == 'D') {
        if (negative)
            out += info.NegativeSign;
        AppendDecimal(out, magnitude, digits);
        return;
    }
    if (upper == 'X') {
        AppendRadix(out, MaskToWidth(rawBits, bits), digits, 4, fmtChar == 'X');
        return;
    }
    if (upper == 'B') {
        AppendRadix(out, MaskToWidth(rawBits, bits), digits, 1, false);
        return;
    }
    NumberBuffer number = UnsignedToNumber(magnitude, negative);
    if (fmtChar != '\0') {
        if (upper == 'R')
            ThrowBadFormat();
        NumberToString(out, number, fmtChar, digits, info, false);
    } else {
        NumberToStringFormat(out, number, format, info);
    }
}

} // namespace

void AppendSigned(std::string& out, std::int64_t value, int bits, std::string_view format, const NumberFormatInfo& info)
{
    const auto raw = static_cast<std::uint64_t>(value);
    // Negating in unsigned arithmetic is defined for the smallest value as well, where -value
    // would overflow: it gives 9223372036854775808.
    const std::uint64_t magnitude = value < 0 ? 0 - raw : raw;
    AppendInteger(out, magnitude, value < 0, raw, bits, format, info);
}

void AppendUnsigned(std::string& out, std::uint64_t value, int bits, std::string_view format,
                    const NumberFormatInfo& info)
{
    AppendInteger(out, value, false, value, bits, format, info);
}

void AppendDouble(std::string& out, double value, bool single, std::string_view format, const NumberFormatInfo& info)
{
    int precision = -1;
    const char fmtChar = ParseFormatSpecifier(format, precision);
    // The format is parsed before this test, so too large a precision throws for NaN and
    // infinities too. Otherwise they print just their symbol, whatever the letter or pattern.
    if (!std::isfinite(value)) {
        if (std::isnan(value))
            out += info.NaNSymbol;
        else
            out += std::signbit(value) ? info.NegativeInfinitySymbol : info.PositiveInfinitySymbol;
        return;
    }
    const int defaultPrecision = single ? 7 : 15;
    if (fmtChar == '\0') {
        // The cut to 15 digits changes results near a tie: 1.005 becomes "1005" and "0.00" rounds
        // it up to 1.01, while F2 works from the exact binary value, slightly below, and gives
        // 1.00.
        NumberBuffer number = DoubleToNumber(value, single, defaultPrecision, true);
        NumberToStringFormat(out, number, format, info);
        return;
    }
    // Keeps the requested precision for NumberToString, while precision itself turns into the
    // digit count for DoubleToNumber. The defaults chosen below must match those in
    // NumberToString, because digits are not rounded a second time there.
    const int maxDigits = precision;
    bool significant = true;
    switch (fmtChar) {
    case 'C':
    case 'c':
        if (precision == -1)
            precision = info.CurrencyDecimalDigits;
        significant = false;
        break;
    case 'E':
    case 'e':
        if (precision == -1)
            precision = 6;
        ++precision;
        break;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
        if (precision == -1)
            precision = info.NumberDecimalDigits;
        significant = false;
        break;
    case 'G':
    case 'g':
        if (precision == 0)
            precision = -1;
        break;
    case 'P':
    case 'p':
        if (precision == -1)
            precision = info.PercentDecimalDigits;
        // The later shift by 100 uses up two decimals, so two more are produced: 0.12345 under P1
        // is printed as 0.123 and shown as 12.3.
        precision += 2;
        significant = false;
        break;
    case 'R':
    case 'r':
        precision = -1;
        break;
    default:
        ThrowBadFormat();
    }
    NumberBuffer number = DoubleToNumber(value, single, precision, significant);
    int nMaxDigits = maxDigits;
    char effective = fmtChar;
    if (fmtChar == 'R' || fmtChar == 'r')
        effective = fmtChar == 'R' ? 'G' : 'g';
    if (precision == -1)
        nMaxDigits = std::max(static_cast<int>(number.digits.size()), defaultPrecision);
    NumberToString(out, number, effective, nMaxDigits, info, true);
}

} // namespace Veyra::Common::FormatDetail
