// SPDX-License-Identifier: GPL-3.0-or-later
// The non-template parts of the value codecs: JSON value checks, ISO 8601 dates (over
// system/Iso8601), the constant TimeSpan text, the MessagePack forms of GUIDs, decimals and
// timestamps, and the scratch buffer pool of the version-tolerant framing.
#include "common/base/serialization/ValueCodecs.h"

#include "common/base/system/Iso8601.h"
#include "common/base/system/Utf16.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

namespace Veyra::Common {

namespace Detail {

namespace {

// Converts single values between their C++ types and their JSON or MessagePack forms, and keeps a
// per-thread pool of scratch buffers. The JSON helpers check the kind and range of a value before
// returning it and throw JsonException on a mismatch. Date and time texts are parsed into parts
// first and then built into values, with range failures turned into the same format error. The
// codec members at the end rest on these helpers.
constexpr std::int64_t TicksPerSecond = TimeSpan::TicksPerSecond;
constexpr std::int64_t UnixEpochSeconds = DateTime::UnixEpochTicks / TicksPerSecond;

// Being noreturn lets the parsers below end a catch block with this call and no return value.
[[noreturn]] void ThrowDateFormat(std::string_view type)
{
    throw JsonException(fmt::format("The JSON value is not in a supported {} format.", type));
}

// yyyy-MM-dd[THH:mm[:ss[.fffffff...]]][Z|(+|-)HH:mm], "t" and "z" as well as "T" and "Z".
Iso8601::Parts ParseIso(std::string_view text, std::string_view type)
{
    const std::optional<Iso8601::Parts> parts = Iso8601::Parse(text, Iso8601::ParseOptions::Json());
    if (!parts)
        ThrowDateFormat(type);
    return *parts;
}

// A list rather than one slot, so several buffers can be rented at once and all go back. With the
// two limits below, a thread keeps at most 8 buffers of 64 KiB, 512 KiB in all.
thread_local std::vector<std::vector<std::byte>> scratchPool;
constexpr std::size_t ScratchPoolSize = 8;
constexpr std::size_t ScratchKeepCapacity = 64 * 1024;

} // namespace

void ThrowJsonMismatch(std::string_view expected)
{
    throw JsonException(fmt::format("The JSON value could not be converted to {}.", expected));
}

// The unsigned case comes first, because is_number_integer() is also true for unsigned values and
// reading one above the int64 range as signed would change it. That branch compares with max
// alone, so max must not be negative. Floating-point numbers are refused, even 1.0.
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

// Accepts both integer kinds, since a JsonValue built in code may hold a non-negative number as
// signed. Negative values are refused before the cast, which would otherwise turn -1 into the
// largest uint64.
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

// Integers are accepted too and may round once they exceed 53 bits.
double JsonToDouble(const JsonValue& j)
{
    if (!j.is_number())
        ThrowJsonMismatch("number");
    const auto value = j.get<double>();
    if (!std::isfinite(value))
        ThrowJsonMismatch("finite number");
    return value;
}

// The reference points into j, so it is valid only while j lives and is unchanged.
const std::string& JsonToString(const JsonValue& j)
{
    if (!j.is_string())
        ThrowJsonMismatch("string");
    return j.get_ref<const std::string&>();
}

// The suffix carries the kind: Z for Utc, the local offset for Local, nothing for Unspecified.
// ParseJsonDateTime reads the kind back from it.
std::string FormatJsonDateTime(DateTime value)
{
    std::string text = Iso8601::FormatClock(value);
    if (value.Kind() == DateTimeKind::Utc)
        text += 'Z';
    else if (value.Kind() == DateTimeKind::Local)
        text += Iso8601::FormatOffset(
            static_cast<int>(DateTime::GetLocalUtcOffset(value).Ticks() / TimeSpan::TicksPerMinute));
    return text;
}

DateTime ParseJsonDateTime(std::string_view text)
{
    const Iso8601::Parts iso = ParseIso(text, "DateTime");
    try {
        if (iso.Zone == Iso8601::Zone::Utc)
            return DateTime(iso.ClockTicks, DateTimeKind::Utc);
        // The offset is subtracted to reach UTC and the result is then shown in local time:
        // 12:00+02:00 becomes 10:00 UTC before the conversion.
        if (iso.Zone == Iso8601::Zone::Offset)
            return DateTime(iso.ClockTicks - iso.OffsetMinutes * TimeSpan::TicksPerMinute, DateTimeKind::Utc)
                .ToLocalTime();
        return DateTime(iso.ClockTicks, DateTimeKind::Unspecified);
    } catch (const Exception&) {
        ThrowDateFormat("DateTime");
    }
}

std::string FormatJsonDateTimeOffset(DateTimeOffset value)
{
    return Iso8601::Format(value);
}

DateTimeOffset ParseJsonDateTimeOffset(std::string_view text)
{
    const Iso8601::Parts iso = ParseIso(text, "DateTimeOffset");
    try {
        // The clock time is kept as written and the offset stored beside it; nothing is shifted
        // here.
        if (iso.Zone != Iso8601::Zone::None)
            return DateTimeOffset(iso.ClockTicks, TimeSpan(iso.OffsetMinutes * TimeSpan::TicksPerMinute));
        return DateTimeOffset(DateTime(iso.ClockTicks, DateTimeKind::Unspecified));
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
    // Reads between minimum and maximum digits at i and moves i past them. It stops at the
    // maximum, so a surplus digit is left for the next separator check to reject.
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
    // Whether the first group is days or hours is known only from the character after it, so it is
    // read wide enough for days and moved over if a dot follows.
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
        // Pads the fraction to seven digits, which makes it ticks: ".5" is multiplied by ten six
        // times and gives 5,000,000.
        for (auto n = i - start; n < 7; ++n)
            fraction *= 10;
    }
    if (i != text.size() || hours > 23 || minutes > 59 || seconds > 59 || days > 10'675'199)
        fail();
    // For "1.02:03:04.5" this adds 864,000,000,000 + 72,000,000,000 + 1,800,000,000 + 40,000,000 +
    // 5,000,000 = 937,845,000,000 ticks.
    const std::int64_t ticks = days * TimeSpan::TicksPerDay + hours * TimeSpan::TicksPerHour +
                               minutes * TimeSpan::TicksPerMinute + seconds * TicksPerSecond + fraction;
    if (ticks < 0)
        fail();
    return TimeSpan(negative ? -ticks : ticks);
}

// The length picks the one pattern tried: 36 characters for the hyphenated form, 32 for bare
// digits. Another length fails with its own text.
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
    // The parser stops at the first character it can't use, so "1.5x" yields 1.5 with 3 of 4
    // characters consumed and is refused here.
    if (parsed->second != text.size())
        throw MessagePackSerializationException("Unexpected length of string.");
    return parsed->first;
}

// Only Local values are converted; Unspecified ones are written as if they were UTC. A tick is 100
// nanoseconds, so a remainder of 5 ticks is written as 500.
void WriteMessagePackDateTime(MessagePackWriter& w, DateTime value)
{
    if (value.Kind() == DateTimeKind::Local)
        value = value.ToUniversalTime();
    const std::int64_t ticks = value.Ticks();
    w.WriteTimestamp(ticks / TicksPerSecond - UnixEpochSeconds,
                     static_cast<std::uint32_t>(ticks % TicksPerSecond) * 100);
}

DateTime ReadMessagePackDateTime(MessagePackReader& r)
{
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    r.ReadTimestamp(seconds, nanoseconds);
    // Checked before the multiplication below, which could overflow for seconds far outside the
    // calendar.
    if (seconds < DateTimeOffset::MinUnixSeconds || seconds > DateTimeOffset::MaxUnixSeconds)
        throw ArgumentOutOfRangeException("seconds");
    // Nanoseconds below a full tick are cut off, so 150 becomes 1 tick. The result has kind Utc
    // whatever kind was written.
    return DateTime((seconds + UnixEpochSeconds) * TicksPerSecond + nanoseconds / 100, DateTimeKind::Utc);
}

// Takes the most recently returned buffer. It comes back empty but with its capacity, which saves
// the next allocation.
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
    // push_back may allocate and throw, and an exception leaving this noexcept function would end
    // the process.
    try {
        scratchPool.push_back(std::move(buffer));
    } catch (...) {
        // A buffer that cannot be pooled is simply released.
    }
}

} // namespace Detail

void ValueCodec<Decimal>::WriteJson(JsonValue& j, const Decimal& v, const JsonOptions&)
{
    // Whole numbers that fit 64 bits are written as JSON integers and stay exact. A value with a
    // scale, even 5.0, or with high bits set goes through double and may lose digits.
    if (v.Scale() == 0 && v.High() == 0) {
        if (!v.IsNegative()) {
            j = v.Low();
            return;
        }
        // The bound is 2^63, the magnitude of the smallest int64. Negating in unsigned arithmetic
        // reaches that value too, where negating a signed number would overflow.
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
        // The largest decimal, 2^96 - 1, rounds to the double 2^96, which is out of range; one
        // step towards zero fits again.
        value = std::nextafter(value, 0.0);
    }
    j = value;
}

void ValueCodec<Decimal>::ReadJson(const JsonValue& j, Decimal& v, const JsonOptions&)
{
    if (j.is_number_unsigned()) {
        const auto value = j.get<std::uint64_t>();
        // The 64-bit value is split into the low and middle 32-bit words, with a zero high word
        // and scale, so no digit is lost.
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
    // Only the hyphenated form is read from JSON, while MessagePack also takes 32 bare digits.
    if (!Guid::TryParseExact(Detail::JsonToString(j), 'D', v))
        throw JsonException("The JSON value is not in a supported Guid format.");
}

void ValueCodec<std::string>::ReadMessagePack(MessagePackReader& r, std::string& v)
{
    // Nil becomes an empty string here, as a plain std::string can't represent null.
    if (r.TryReadNil()) {
        v.clear();
        return;
    }
    v = Utf16::ReplaceInvalidUtf8(r.ReadStringBytes());
}

} // namespace Veyra::Common
