// SPDX-License-Identifier: GPL-3.0-or-later
// The non-template parts of the value codecs: JSON value checks, ISO 8601 dates, the constant
// TimeSpan text, the MessagePack forms of GUIDs, decimals and timestamps, and the scratch buffer
// pool of the version-tolerant framing.
#include "serialization/ValueCodecs.h"

#include "system/Utf16.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

namespace Veyra::Common {

namespace Detail {

namespace {

constexpr std::int64_t TicksPerSecond = TimeSpan::TicksPerSecond;
constexpr std::int64_t UnixEpochSeconds = DateTime::UnixEpochTicks / TicksPerSecond;

// "yyyy-MM-ddTHH:mm:ss" plus the fraction of a second without trailing zeros.
std::string FormatClock(DateTime clock)
{
    int year = 0;
    int month = 0;
    int day = 0;
    clock.GetDate(year, month, day);
    std::string text = fmt::format(
        "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year, month, day, clock.Hour(), clock.Minute(), clock.Second());
    auto fraction = clock.Ticks() % TicksPerSecond;
    if (fraction != 0) {
        std::string digits = fmt::format("{:07}", fraction);
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
        text += '.';
        text += digits;
    }
    return text;
}

std::string FormatOffset(int minutes)
{
    const char sign = minutes < 0 ? '-' : '+';
    const int magnitude = minutes < 0 ? -minutes : minutes;
    return fmt::format("{}{:02}:{:02}", sign, magnitude / 60, magnitude % 60);
}

struct IsoDate {
    std::int64_t clockTicks = 0;
    bool utc = false; // "Z"
    bool hasOffset = false; // "+hh:mm" / "-hh:mm"
    int offsetMinutes = 0;
};

[[noreturn]] void ThrowDateFormat(std::string_view type)
{
    throw JsonException(fmt::format("The JSON value is not in a supported {} format.", type));
}

// yyyy-MM-dd[THH:mm[:ss[.fffffff...]]][Z|(+|-)HH:mm]
IsoDate ParseIso(std::string_view text, std::string_view type)
{
    std::size_t i = 0;
    const auto number = [&](std::size_t digits) {
        if (i + digits > text.size())
            ThrowDateFormat(type);
        int value = 0;
        for (std::size_t k = 0; k < digits; ++k) {
            const char c = text[i + k];
            if (c < '0' || c > '9')
                ThrowDateFormat(type);
            value = value * 10 + (c - '0');
        }
        i += digits;
        return value;
    };
    const auto expect = [&](char c) {
        if (i >= text.size() || text[i] != c)
            ThrowDateFormat(type);
        ++i;
    };
    const int year = number(4);
    expect('-');
    const int month = number(2);
    expect('-');
    const int day = number(2);
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::int64_t fraction = 0;
    if (i < text.size() && (text[i] == 'T' || text[i] == 't')) {
        ++i;
        hour = number(2);
        expect(':');
        minute = number(2);
        if (i < text.size() && text[i] == ':') {
            ++i;
            second = number(2);
            if (i < text.size() && text[i] == '.') {
                ++i;
                int digits = 0;
                while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                    if (digits < 7)
                        fraction = fraction * 10 + (text[i] - '0');
                    ++digits;
                    ++i;
                }
                if (digits == 0)
                    ThrowDateFormat(type);
                for (; digits < 7; ++digits)
                    fraction *= 10;
            }
        }
    }
    IsoDate result;
    if (i < text.size() && (text[i] == 'Z' || text[i] == 'z')) {
        ++i;
        result.utc = true;
    } else if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        const bool negative = text[i] == '-';
        ++i;
        const int hours = number(2);
        expect(':');
        const int minutes = number(2);
        if (minutes > 59)
            ThrowDateFormat(type);
        result.hasOffset = true;
        result.offsetMinutes = (negative ? -1 : 1) * (hours * 60 + minutes);
        if (result.offsetMinutes < -DateTimeOffset::MaxOffsetMinutes
            || result.offsetMinutes > DateTimeOffset::MaxOffsetMinutes)
            ThrowDateFormat(type);
    }
    if (i != text.size())
        ThrowDateFormat(type);
    try {
        result.clockTicks = DateTime(year, month, day, hour, minute, second).Ticks() + fraction;
    } catch (const Exception&) {
        ThrowDateFormat(type);
    }
    return result;
}

thread_local std::vector<std::vector<std::byte>> scratchPool;
constexpr std::size_t ScratchPoolSize = 8;
constexpr std::size_t ScratchKeepCapacity = 64 * 1024;

} // namespace

void ThrowJsonMismatch(std::string_view expected)
{
    throw JsonException(fmt::format("The JSON value could not be converted to {}.", expected));
}

std::int64_t JsonToInt64(const JsonValue& j, std::int64_t min, std::int64_t max, std::string_view type)
{
    if (j.is_number_unsigned()) {
        const auto value = j.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(max))
            ThrowJsonMismatch(type);
        return static_cast<std::int64_t>(value);
    }
    if (!j.is_number_integer())
        ThrowJsonMismatch(type);
    const auto value = j.get<std::int64_t>();
    if (value < min || value > max)
        ThrowJsonMismatch(type);
    return value;
}

std::uint64_t JsonToUInt64(const JsonValue& j, std::uint64_t max, std::string_view type)
{
    std::uint64_t value = 0;
    if (j.is_number_unsigned()) {
        value = j.get<std::uint64_t>();
    } else if (j.is_number_integer()) {
        const auto signedValue = j.get<std::int64_t>();
        if (signedValue < 0)
            ThrowJsonMismatch(type);
        value = static_cast<std::uint64_t>(signedValue);
    } else {
        ThrowJsonMismatch(type);
    }
    if (value > max)
        ThrowJsonMismatch(type);
    return value;
}

double JsonToDouble(const JsonValue& j)
{
    if (!j.is_number())
        ThrowJsonMismatch("number");
    const auto value = j.get<double>();
    if (!std::isfinite(value))
        ThrowJsonMismatch("finite number");
    return value;
}

const std::string& JsonToString(const JsonValue& j)
{
    if (!j.is_string())
        ThrowJsonMismatch("string");
    return j.get_ref<const std::string&>();
}

std::string FormatJsonDateTime(DateTime value)
{
    std::string text = FormatClock(value);
    if (value.Kind() == DateTimeKind::Utc)
        text += 'Z';
    else if (value.Kind() == DateTimeKind::Local)
        text += FormatOffset(static_cast<int>(DateTime::GetLocalUtcOffset(value).Ticks() / TimeSpan::TicksPerMinute));
    return text;
}

DateTime ParseJsonDateTime(std::string_view text)
{
    const IsoDate iso = ParseIso(text, "DateTime");
    try {
        if (iso.utc)
            return DateTime(iso.clockTicks, DateTimeKind::Utc);
        if (iso.hasOffset)
            return DateTime(iso.clockTicks - iso.offsetMinutes * TimeSpan::TicksPerMinute, DateTimeKind::Utc)
                .ToLocalTime();
        return DateTime(iso.clockTicks, DateTimeKind::Unspecified);
    } catch (const Exception&) {
        ThrowDateFormat("DateTime");
    }
}

std::string FormatJsonDateTimeOffset(DateTimeOffset value)
{
    return FormatClock(value.DateTime()) + FormatOffset(value.OffsetMinutes());
}

DateTimeOffset ParseJsonDateTimeOffset(std::string_view text)
{
    const IsoDate iso = ParseIso(text, "DateTimeOffset");
    try {
        if (iso.utc || iso.hasOffset)
            return DateTimeOffset(iso.clockTicks, TimeSpan(iso.offsetMinutes * TimeSpan::TicksPerMinute));
        return DateTimeOffset(DateTime(iso.clockTicks, DateTimeKind::Unspecified));
    } catch (const Exception&) {
        ThrowDateFormat("DateTimeOffset");
    }
}

// [-][d.]hh:mm:ss[.fffffff]
TimeSpan ParseJsonTimeSpan(std::string_view text)
{
    const auto fail = [] { ThrowDateFormat("TimeSpan"); };
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    const auto digits = [&](std::size_t minimum, std::size_t maximum) {
        std::int64_t value = 0;
        std::size_t count = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && count < maximum) {
            value = value * 10 + (text[i] - '0');
            ++i;
            ++count;
        }
        if (count < minimum)
            fail();
        return value;
    };
    std::int64_t days = 0;
    std::int64_t hours = digits(1, 8);
    if (i < text.size() && text[i] == '.') {
        ++i;
        days = hours;
        hours = digits(1, 2);
    }
    if (i >= text.size() || text[i] != ':')
        fail();
    ++i;
    const std::int64_t minutes = digits(2, 2);
    if (i >= text.size() || text[i] != ':')
        fail();
    ++i;
    const std::int64_t seconds = digits(2, 2);
    std::int64_t fraction = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const auto start = i;
        fraction = digits(1, 7);
        for (auto n = i - start; n < 7; ++n)
            fraction *= 10;
    }
    if (i != text.size() || hours > 23 || minutes > 59 || seconds > 59 || days > 10'675'199)
        fail();
    const std::int64_t ticks = days * TimeSpan::TicksPerDay + hours * TimeSpan::TicksPerHour
        + minutes * TimeSpan::TicksPerMinute + seconds * TicksPerSecond + fraction;
    if (ticks < 0)
        fail();
    return TimeSpan(negative ? -ticks : ticks);
}

Guid ParseMessagePackGuid(std::string_view text)
{
    Guid value;
    if (text.size() == 36) {
        if (Guid::TryParseExact(text, 'D', value))
            return value;
    } else if (text.size() == 32) {
        if (Guid::TryParseExact(text, 'N', value))
            return value;
    } else {
        throw MessagePackSerializationException("Unexpected length of string.");
    }
    throw MessagePackSerializationException("Invalid Guid Pattern.");
}

Decimal ParseMessagePackDecimal(std::string_view text)
{
    const auto parsed = Decimal::TryParsePrefix(text);
    if (!parsed)
        throw MessagePackSerializationException("Can't parse to decimal, input string was not in a correct format.");
    if (parsed->second != text.size())
        throw MessagePackSerializationException("Unexpected length of string.");
    return parsed->first;
}

void WriteMessagePackDateTime(MessagePackWriter& w, DateTime value)
{
    if (value.Kind() == DateTimeKind::Local)
        value = value.ToUniversalTime();
    const std::int64_t ticks = value.Ticks();
    w.WriteTimestamp(
        ticks / TicksPerSecond - UnixEpochSeconds, static_cast<std::uint32_t>(ticks % TicksPerSecond) * 100);
}

DateTime ReadMessagePackDateTime(MessagePackReader& r)
{
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    r.ReadTimestamp(seconds, nanoseconds);
    if (seconds < DateTimeOffset::MinUnixSeconds || seconds > DateTimeOffset::MaxUnixSeconds)
        throw ArgumentOutOfRangeException("seconds");
    return DateTime((seconds + UnixEpochSeconds) * TicksPerSecond + nanoseconds / 100, DateTimeKind::Utc);
}

bool AsciiEqualsIgnoreCase(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::vector<std::byte> RentScratch()
{
    if (scratchPool.empty())
        return {};
    auto buffer = std::move(scratchPool.back());
    scratchPool.pop_back();
    buffer.clear();
    return buffer;
}

void ReturnScratch(std::vector<std::byte>&& buffer) noexcept
{
    if (buffer.capacity() > ScratchKeepCapacity || scratchPool.size() >= ScratchPoolSize)
        return;
    try {
        scratchPool.push_back(std::move(buffer));
    } catch (...) {
        // A buffer that cannot be pooled is simply released.
    }
}

} // namespace Detail

void ValueCodec<Decimal>::WriteJson(JsonValue& j, const Decimal& v, const JsonOptions&)
{
    if (v.Scale() == 0 && v.High() == 0) {
        if (!v.IsNegative()) {
            j = v.Low();
            return;
        }
        if (v.Low() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
            j = static_cast<std::int64_t>(0 - v.Low());
            return;
        }
    }
    // The nearest double may round beyond the decimal range; step back so that the text reads again.
    double value = v.ToDouble();
    try {
        (void)Decimal::FromDouble(value);
    } catch (const OverflowException&) {
        value = std::nextafter(value, 0.0);
    }
    j = value;
}

void ValueCodec<Decimal>::ReadJson(const JsonValue& j, Decimal& v, const JsonOptions&)
{
    if (j.is_number_unsigned()) {
        const auto value = j.get<std::uint64_t>();
        v = Decimal(static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32), 0, false, 0);
    } else if (j.is_number_integer()) {
        v = Decimal(j.get<std::int64_t>());
    } else if (j.is_number_float()) {
        try {
            v = Decimal::FromDouble(j.get<double>());
        } catch (const OverflowException&) {
            Detail::ThrowJsonMismatch("Decimal");
        }
    } else {
        Detail::ThrowJsonMismatch("Decimal");
    }
}

void ValueCodec<Guid>::ReadJson(const JsonValue& j, Guid& v, const JsonOptions&)
{
    if (!Guid::TryParseExact(Detail::JsonToString(j), 'D', v))
        throw JsonException("The JSON value is not in a supported Guid format.");
}

void ValueCodec<std::string>::ReadMessagePack(MessagePackReader& r, std::string& v)
{
    if (r.TryReadNil()) {
        v.clear();
        return;
    }
    v = Utf16::ReplaceInvalidUtf8(r.ReadStringBytes());
}

} // namespace Veyra::Common
