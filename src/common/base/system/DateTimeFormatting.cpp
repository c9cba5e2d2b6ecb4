// SPDX-License-Identifier: GPL-3.0-or-later
// .NET date and time formatting with the invariant culture's names and patterns: standard
// formats (d D f F g G M o r s t T u U Y) and custom patterns (yyyy MM dd HH mm ss fff FFF tt
// zzz K, quotes, '%', '\'), plus TimeSpan's c/g/G and custom forms.
#include "common/base/system/FormatInternal.h"

#include "common/base/system/DateTime.h"
#include "common/base/system/DateTimeOffset.h"
#include "common/base/system/Exceptions.h"
#include "common/base/system/TimeSpan.h"

#include <fmt/format.h>

#include <optional>

namespace Veyra::Common::FormatDetail {

namespace {

constexpr const char* BadFormat = "Input string was not in a correct format.";

constexpr std::string_view DayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::string_view AbbreviatedDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view MonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                           "July",    "August",   "September", "October", "November", "December"};
constexpr std::string_view AbbreviatedMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

[[noreturn]] void ThrowBadFormat()
{
    throw FormatException(BadFormat);
}

void AppendPadded(std::string& out, std::int64_t value, int digits)
{
    out += fmt::format("{:0{}}", value, digits);
}

int RepeatCount(std::string_view format, std::size_t pos)
{
    const char ch = format[pos];
    std::size_t end = pos + 1;
    while (end < format.size() && format[end] == ch)
        ++end;
    return static_cast<int>(end - pos);
}

// Copies a quoted literal starting at the quote; returns the characters consumed.
std::size_t AppendQuoted(std::string& out, std::string_view format, std::size_t pos)
{
    const char quote = format[pos];
    std::size_t i = pos + 1;
    for (;;) {
        if (i >= format.size())
            throw FormatException(fmt::format("Cannot find a matching quote character for the character '{}'.", quote));
        const char c = format[i++];
        if (c == quote)
            break;
        if (c == '\\') {
            if (i >= format.size())
                ThrowBadFormat();
            out += format[i++];
        } else {
            out += c;
        }
    }
    return i - pos;
}

// The 'f' or 'F' specifier of `tokenLen` letters over a fraction of a second in ticks (seven
// digits): 'f' writes that many digits, 'F' drops trailing zeros and writes nothing for zero.
// Returns whether anything was written.
bool AppendFraction(std::string& out, std::int64_t fraction, int tokenLen, bool trimZeros)
{
    if (tokenLen > 7)
        ThrowBadFormat();
    for (int k = tokenLen; k < 7; ++k)
        fraction /= 10;
    int digits = tokenLen;
    if (trimZeros) {
        while (digits > 0 && fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
    }
    if (digits == 0)
        return false;
    AppendPadded(out, fraction, digits);
    return true;
}

void AppendOffset(std::string& out, std::int64_t offsetTicks, int tokenLen)
{
    if (offsetTicks < 0) {
        out += '-';
        offsetTicks = -offsetTicks;
    } else {
        out += '+';
    }
    const std::int64_t hours = offsetTicks / TimeSpan::TicksPerHour;
    const std::int64_t minutes = offsetTicks / TimeSpan::TicksPerMinute % 60;
    if (tokenLen <= 1)
        out += fmt::format("{}", hours);
    else if (tokenLen == 2)
        AppendPadded(out, hours, 2);
    else
        out += fmt::format("{:02}:{:02}", hours, minutes);
}

// What 'z' and 'K' need: a DateTimeOffset's offset, or a DateTime's kind.
struct ZoneSource {
    std::optional<std::int64_t> offsetTicks; // set for DateTimeOffset
    DateTime value;
};

std::int64_t ZoneOffsetTicks(const ZoneSource& zone)
{
    if (zone.offsetTicks)
        return *zone.offsetTicks;
    if (zone.value.Kind() == DateTimeKind::Utc)
        return 0;
    return DateTime::GetLocalUtcOffset(zone.value).Ticks();
}

void FormatCustom(std::string& out, const DateTime& clock, const ZoneSource& zone, std::string_view format,
                  int depth = 0)
{
    int year = 0, month = 0, day = 0;
    clock.GetDate(year, month, day);
    const std::int64_t fraction = clock.Ticks() % TimeSpan::TicksPerSecond;
    std::size_t i = 0;
    while (i < format.size()) {
        const char ch = format[i];
        int tokenLen = 1;
        switch (ch) {
        case 'g':
            tokenLen = RepeatCount(format, i);
            out += "A.D.";
            break;
        case 'h': {
            tokenLen = RepeatCount(format, i);
            const int hour12 = clock.Hour() % 12 == 0 ? 12 : clock.Hour() % 12;
            AppendPadded(out, hour12, tokenLen <= 2 ? tokenLen : 2);
            break;
        }
        case 'H':
            tokenLen = RepeatCount(format, i);
            AppendPadded(out, clock.Hour(), tokenLen <= 2 ? tokenLen : 2);
            break;
        case 'm':
            tokenLen = RepeatCount(format, i);
            AppendPadded(out, clock.Minute(), tokenLen <= 2 ? tokenLen : 2);
            break;
        case 's':
            tokenLen = RepeatCount(format, i);
            AppendPadded(out, clock.Second(), tokenLen <= 2 ? tokenLen : 2);
            break;
        case 'f':
        case 'F': {
            tokenLen = RepeatCount(format, i);
            // An 'F' that writes nothing takes a decimal point before it along.
            if (!AppendFraction(out, fraction, tokenLen, ch == 'F') && !out.empty() && out.back() == '.')
                out.pop_back();
            break;
        }
        case 't': {
            tokenLen = RepeatCount(format, i);
            const std::string_view designator = clock.Hour() < 12 ? "AM" : "PM";
            if (tokenLen == 1)
                out += designator.front();
            else
                out += designator;
            break;
        }
        case 'd':
            tokenLen = RepeatCount(format, i);
            if (tokenLen <= 2)
                AppendPadded(out, day, tokenLen);
            else if (tokenLen == 3)
                out += AbbreviatedDayNames[static_cast<int>(clock.DayOfWeek())];
            else
                out += DayNames[static_cast<int>(clock.DayOfWeek())];
            break;
        case 'M':
            tokenLen = RepeatCount(format, i);
            if (tokenLen <= 2)
                AppendPadded(out, month, tokenLen);
            else if (tokenLen == 3)
                out += AbbreviatedMonthNames[month - 1];
            else
                out += MonthNames[month - 1];
            break;
        case 'y':
            tokenLen = RepeatCount(format, i);
            if (tokenLen <= 2)
                AppendPadded(out, year % 100, tokenLen);
            else
                AppendPadded(out, year, tokenLen > MaxPrecision ? MaxPrecision : tokenLen);
            break;
        case 'z':
            tokenLen = RepeatCount(format, i);
            AppendOffset(out, ZoneOffsetTicks(zone), tokenLen);
            break;
        case 'K':
            if (zone.offsetTicks)
                AppendOffset(out, *zone.offsetTicks, 3);
            else if (zone.value.Kind() == DateTimeKind::Local)
                AppendOffset(out, ZoneOffsetTicks(zone), 3);
            else if (zone.value.Kind() == DateTimeKind::Utc)
                out += 'Z';
            break;
        case ':':
            out += ':';
            break;
        case '/':
            out += '/';
            break;
        case '\'':
        case '"':
            tokenLen = static_cast<int>(AppendQuoted(out, format, i));
            break;
        case '%':
            // "%d": one custom specifier on its own.
            if (i + 1 < format.size() && format[i + 1] != '%' && depth == 0) {
                FormatCustom(out, clock, zone, format.substr(i + 1, 1), depth + 1);
                tokenLen = 2;
            } else {
                ThrowBadFormat();
            }
            break;
        case '\\':
            if (i + 1 >= format.size())
                ThrowBadFormat();
            out += format[i + 1];
            tokenLen = 2;
            break;
        default:
            out += ch;
            break;
        }
        i += static_cast<std::size_t>(tokenLen);
    }
}

constexpr std::string_view RoundTripDatePattern = "yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'fffffff";

// The invariant pattern of a single-character standard format, or nullopt for 'o'/'O'/'U'
// (handled by the callers) and for unknown letters.
std::optional<std::string_view> StandardPattern(char format)
{
    switch (format) {
    case 'd':
        return "MM/dd/yyyy";
    case 'D':
        return "dddd, dd MMMM yyyy";
    case 'f':
        return "dddd, dd MMMM yyyy HH:mm";
    case 'F':
        return "dddd, dd MMMM yyyy HH:mm:ss";
    case 'g':
        return "MM/dd/yyyy HH:mm";
    case 'G':
        return "MM/dd/yyyy HH:mm:ss";
    case 'm':
    case 'M':
        return "MMMM dd";
    case 'r':
    case 'R':
        return "ddd, dd MMM yyyy HH':'mm':'ss 'GMT'";
    case 's':
        return "yyyy'-'MM'-'dd'T'HH':'mm':'ss";
    case 't':
        return "HH:mm";
    case 'T':
        return "HH:mm:ss";
    case 'u':
        return "yyyy'-'MM'-'dd HH':'mm':'ss'Z'";
    case 'y':
    case 'Y':
        return "yyyy MMMM";
    default:
        return std::nullopt;
    }
}

} // namespace

void AppendDateTime(std::string& out, const DateTime& value, std::string_view format, const NumberFormatInfo&)
{
    if (format.empty())
        format = "G";
    if (format.size() == 1) {
        const char f = format[0];
        if (f == 'o' || f == 'O') {
            FormatCustom(out, value, ZoneSource{std::nullopt, value}, RoundTripDatePattern);
            FormatCustom(out, value, ZoneSource{std::nullopt, value}, "K");
            return;
        }
        if (f == 'U') {
            const DateTime utc = value.ToUniversalTime();
            FormatCustom(out, utc, ZoneSource{std::nullopt, utc}, "dddd, dd MMMM yyyy HH:mm:ss");
            return;
        }
        const auto pattern = StandardPattern(f);
        if (!pattern)
            ThrowBadFormat();
        FormatCustom(out, value, ZoneSource{std::nullopt, value}, *pattern);
        return;
    }
    FormatCustom(out, value, ZoneSource{std::nullopt, value}, format);
}

void AppendDateTimeOffset(std::string& out, const DateTimeOffset& value, std::string_view format,
                          const NumberFormatInfo&)
{
    const DateTime clock = value.DateTime();
    const ZoneSource zone{value.Offset().Ticks(), clock};
    if (format.empty()) {
        FormatCustom(out, clock, zone, "MM/dd/yyyy HH:mm:ss zzz");
        return;
    }
    if (format.size() == 1) {
        const char f = format[0];
        if (f == 'o' || f == 'O') {
            FormatCustom(out, clock, zone, RoundTripDatePattern);
            FormatCustom(out, clock, zone, "zzz");
            return;
        }
        if (f == 'U')
            ThrowBadFormat();
        const auto pattern = StandardPattern(f);
        if (!pattern)
            ThrowBadFormat();
        if (f == 'r' || f == 'R' || f == 'u') {
            const DateTime utc = value.UtcDateTime();
            FormatCustom(out, utc, ZoneSource{std::int64_t{0}, utc}, *pattern);
            return;
        }
        FormatCustom(out, clock, zone, *pattern);
        return;
    }
    FormatCustom(out, clock, zone, format);
}

void AppendTimeSpan(std::string& out, const TimeSpan& value, std::string_view format, const NumberFormatInfo& info)
{
    const std::int64_t ticks = value.Ticks();
    const bool negative = ticks < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(ticks) : static_cast<std::uint64_t>(ticks);
    const std::uint64_t days = magnitude / TimeSpan::TicksPerDay;
    const std::uint64_t time = magnitude % TimeSpan::TicksPerDay;
    const std::uint64_t hours = time / TimeSpan::TicksPerHour;
    const std::uint64_t minutes = time / TimeSpan::TicksPerMinute % 60;
    const std::uint64_t seconds = time / TimeSpan::TicksPerSecond % 60;
    const std::uint64_t fraction = time % TimeSpan::TicksPerSecond;

    if (format.empty() || format == "c" || format == "t" || format == "T") {
        out += value.ToString();
        return;
    }
    if (format == "g") {
        if (negative)
            out += '-';
        if (days != 0)
            out += fmt::format("{}:", days);
        out += fmt::format("{}:{:02}:{:02}", hours, minutes, seconds);
        if (fraction != 0) {
            std::uint64_t trimmed = fraction;
            int digits = 7;
            while (trimmed % 10 == 0) {
                trimmed /= 10;
                --digits;
            }
            out += info.NumberDecimalSeparator;
            out += fmt::format("{:0{}}", trimmed, digits);
        }
        return;
    }
    if (format == "G") {
        if (negative)
            out += '-';
        out += fmt::format("{}:{:02}:{:02}:{:02}", days, hours, minutes, seconds);
        out += info.NumberDecimalSeparator;
        out += fmt::format("{:07}", fraction);
        return;
    }
    if (format.size() == 1 && format[0] != '%' && format[0] != '\\')
        ThrowBadFormat();

    // Custom: d h m s f F, quotes, '%' and '\'; any other character must be quoted or escaped.
    std::size_t i = 0;
    while (i < format.size()) {
        const char ch = format[i];
        int tokenLen = 1;
        switch (ch) {
        case 'd':
            tokenLen = RepeatCount(format, i);
            if (tokenLen > 8)
                ThrowBadFormat();
            out += fmt::format("{:0{}}", days, tokenLen);
            break;
        case 'h':
        case 'm':
        case 's': {
            tokenLen = RepeatCount(format, i);
            if (tokenLen > 2)
                ThrowBadFormat();
            const std::uint64_t part = ch == 'h' ? hours : ch == 'm' ? minutes : seconds;
            out += fmt::format("{:0{}}", part, tokenLen);
            break;
        }
        case 'f':
        case 'F': {
            tokenLen = RepeatCount(format, i);
            AppendFraction(out, static_cast<std::int64_t>(fraction), tokenLen, ch == 'F');
            break;
        }
        case '\'':
        case '"':
            tokenLen = static_cast<int>(AppendQuoted(out, format, i));
            break;
        case '%':
            // "%h": the next specifier on its own; it is read by the next round.
            if (i + 1 >= format.size() || format[i + 1] == '%')
                ThrowBadFormat();
            break;
        case '\\':
            if (i + 1 >= format.size())
                ThrowBadFormat();
            out += format[i + 1];
            tokenLen = 2;
            break;
        default:
            ThrowBadFormat();
        }
        i += static_cast<std::size_t>(tokenLen);
    }
}

} // namespace Veyra::Common::FormatDetail

namespace Veyra::Common {

std::string DateTime::ToString(std::string_view format) const
{
    std::string out;
    FormatDetail::AppendDateTime(out, *this, format, NumberFormatInfo::Invariant());
    return out;
}

std::string DateTimeOffset::ToString(std::string_view format) const
{
    std::string out;
    FormatDetail::AppendDateTimeOffset(out, *this, format, NumberFormatInfo::Invariant());
    return out;
}

std::string TimeSpan::ToString(std::string_view format) const
{
    std::string out;
    FormatDetail::AppendTimeSpan(out, *this, format, NumberFormatInfo::Invariant());
    return out;
}

} // namespace Veyra::Common
