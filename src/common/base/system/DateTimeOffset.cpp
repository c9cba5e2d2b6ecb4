// SPDX-License-Identifier: GPL-3.0-or-later
// DateTimeOffset: validation of offsets and instants, Unix time, conversions.
#include "common/base/system/DateTimeOffset.h"

#include "common/base/system/Exceptions.h"

#include <fmt/format.h>

namespace Veyra::Common {

namespace {

constexpr const char* UtcOutOfRange =
    "The UTC time represented when the offset is applied must be between year 0 and 10,000.";

std::int16_t ValidateOffset(TimeSpan offset)
{
    const std::int64_t ticks = offset.Ticks();
    if (ticks % TimeSpan::TicksPerMinute != 0)
        throw ArgumentException("Offset must be specified in whole minutes.", "offset");
    if (ticks < -DateTimeOffset::MaxOffsetMinutes * TimeSpan::TicksPerMinute ||
        ticks > DateTimeOffset::MaxOffsetMinutes * TimeSpan::TicksPerMinute)
        throw ArgumentOutOfRangeException("offset", "Offset must be within plus or minus 14 hours.");
    return static_cast<std::int16_t>(ticks / TimeSpan::TicksPerMinute);
}

// The local zone's offset truncated to whole minutes (zones with second offsets, such as
// historic local mean time, cannot be expressed in a DateTimeOffset).
std::int16_t LocalOffsetMinutes(DateTime value)
{
    const std::int64_t minutes = DateTime::GetLocalUtcOffset(value).Ticks() / TimeSpan::TicksPerMinute;
    if (minutes > DateTimeOffset::MaxOffsetMinutes)
        return DateTimeOffset::MaxOffsetMinutes;
    if (minutes < -DateTimeOffset::MaxOffsetMinutes)
        return -DateTimeOffset::MaxOffsetMinutes;
    return static_cast<std::int16_t>(minutes);
}

} // namespace

DateTimeOffset DateTimeOffset::FromClock(Veyra::Common::DateTime clock, std::int16_t offsetMinutes)
{
    const std::int64_t utc = clock.Ticks() - offsetMinutes * TimeSpan::TicksPerMinute;
    if (!Veyra::Common::DateTime::IsValidTicks(utc))
        throw ArgumentOutOfRangeException("offset", UtcOutOfRange);
    return DateTimeOffset(Unchecked{}, utc, offsetMinutes);
}

DateTimeOffset::DateTimeOffset(std::int64_t ticks, TimeSpan offset)
{
    const std::int16_t minutes = ValidateOffset(offset);
    *this = FromClock(Veyra::Common::DateTime(ticks), minutes);
}

DateTimeOffset::DateTimeOffset(Veyra::Common::DateTime dateTime)
{
    const std::int16_t minutes = dateTime.Kind() == DateTimeKind::Utc ? std::int16_t{0} : LocalOffsetMinutes(dateTime);
    *this = FromClock(dateTime, minutes);
}

DateTimeOffset::DateTimeOffset(Veyra::Common::DateTime dateTime, TimeSpan offset)
{
    if (dateTime.Kind() == DateTimeKind::Local) {
        if (offset.Ticks() != LocalOffsetMinutes(dateTime) * TimeSpan::TicksPerMinute)
            throw ArgumentException(
                "The UTC Offset of the local dateTime parameter does not match the offset argument.", "offset");
    } else if (dateTime.Kind() == DateTimeKind::Utc && offset.Ticks() != 0) {
        throw ArgumentException("The UTC Offset for Utc DateTime instances must be 0.", "offset");
    }
    *this = FromClock(dateTime, ValidateOffset(offset));
}

DateTimeOffset::DateTimeOffset(int year, int month, int day, int hour, int minute, int second, TimeSpan offset)
{
    const std::int16_t minutes = ValidateOffset(offset);
    *this = FromClock(Veyra::Common::DateTime(year, month, day, hour, minute, second), minutes);
}

DateTimeOffset::DateTimeOffset(int year, int month, int day, int hour, int minute, int second, int millisecond,
                               TimeSpan offset)
{
    const std::int16_t minutes = ValidateOffset(offset);
    *this = FromClock(Veyra::Common::DateTime(year, month, day, hour, minute, second, millisecond), minutes);
}

DateTimeOffset DateTimeOffset::FromUtcTicks(std::int64_t utcTicks, int offsetMinutes)
{
    if (offsetMinutes < -MaxOffsetMinutes || offsetMinutes > MaxOffsetMinutes)
        throw ArgumentOutOfRangeException("offset", "Offset must be within plus or minus 14 hours.");
    if (!Veyra::Common::DateTime::IsValidTicks(utcTicks))
        throw ArgumentOutOfRangeException("ticks",
                                          "Ticks must be between DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks.");
    if (!Veyra::Common::DateTime::IsValidTicks(utcTicks + offsetMinutes * TimeSpan::TicksPerMinute))
        throw ArgumentOutOfRangeException("offset", UtcOutOfRange);
    return DateTimeOffset(Unchecked{}, utcTicks, static_cast<std::int16_t>(offsetMinutes));
}

DateTimeOffset DateTimeOffset::MaxValue() noexcept
{
    return DateTimeOffset(Unchecked{}, Veyra::Common::DateTime::MaxTicks, 0);
}

DateTimeOffset DateTimeOffset::UnixEpoch() noexcept
{
    return DateTimeOffset(Unchecked{}, Veyra::Common::DateTime::UnixEpochTicks, 0);
}

DateTimeOffset DateTimeOffset::UtcNow()
{
    return DateTimeOffset(Unchecked{}, Veyra::Common::DateTime::UtcNow().Ticks(), 0);
}

DateTimeOffset DateTimeOffset::Now()
{
    return UtcNow().ToLocalTime();
}

DateTimeOffset DateTimeOffset::FromUnixTimeSeconds(std::int64_t seconds)
{
    if (seconds < MinUnixSeconds || seconds > MaxUnixSeconds)
        throw ArgumentOutOfRangeException(
            "seconds", fmt::format("Valid values are between {} and {}, inclusive.", MinUnixSeconds, MaxUnixSeconds));
    return DateTimeOffset(Unchecked{}, (seconds + UnixEpochSeconds) * TimeSpan::TicksPerSecond, 0);
}

DateTimeOffset DateTimeOffset::FromUnixTimeMilliseconds(std::int64_t milliseconds)
{
    constexpr std::int64_t MinMs = MinUnixSeconds * 1000;
    constexpr std::int64_t MaxMs = MaxUnixSeconds * 1000 + 999;
    if (milliseconds < MinMs || milliseconds > MaxMs)
        throw ArgumentOutOfRangeException("milliseconds",
                                          fmt::format("Valid values are between {} and {}, inclusive.", MinMs, MaxMs));
    return DateTimeOffset(Unchecked{}, (milliseconds + UnixEpochSeconds * 1000) * TimeSpan::TicksPerMillisecond, 0);
}

std::int64_t DateTimeOffset::ToUnixTimeSeconds() const noexcept
{
    return utcTicks_ / TimeSpan::TicksPerSecond - UnixEpochSeconds;
}

std::int64_t DateTimeOffset::ToUnixTimeMilliseconds() const noexcept
{
    return utcTicks_ / TimeSpan::TicksPerMillisecond - UnixEpochSeconds * 1000;
}

Veyra::Common::DateTime DateTimeOffset::DateTime() const noexcept
{
    // Both tick counts are valid by construction, so these cannot throw.
    return Veyra::Common::DateTime(Ticks(), DateTimeKind::Unspecified);
}

Veyra::Common::DateTime DateTimeOffset::UtcDateTime() const noexcept
{
    return Veyra::Common::DateTime(utcTicks_, DateTimeKind::Utc);
}

Veyra::Common::DateTime DateTimeOffset::LocalDateTime() const
{
    return UtcDateTime().ToLocalTime();
}

DateTimeOffset DateTimeOffset::ToOffset(TimeSpan offset) const
{
    const std::int16_t minutes = ValidateOffset(offset);
    if (!Veyra::Common::DateTime::IsValidTicks(utcTicks_ + minutes * TimeSpan::TicksPerMinute))
        throw ArgumentOutOfRangeException("offset", UtcOutOfRange);
    return DateTimeOffset(Unchecked{}, utcTicks_, minutes);
}

DateTimeOffset DateTimeOffset::ToUniversalTime() const
{
    return DateTimeOffset(Unchecked{}, utcTicks_, 0);
}

DateTimeOffset DateTimeOffset::ToLocalTime() const
{
    // The offset of the instant itself, so that a repeated local hour keeps its instant.
    return ToOffset(TimeSpan(LocalOffsetMinutes(UtcDateTime()) * TimeSpan::TicksPerMinute));
}

DateTimeOffset DateTimeOffset::Add(TimeSpan value) const
{
    return FromClock(DateTime().Add(value), offsetMinutes_);
}

DateTimeOffset DateTimeOffset::AddTicks(std::int64_t value) const
{
    return FromClock(DateTime().AddTicks(value), offsetMinutes_);
}

DateTimeOffset DateTimeOffset::AddMilliseconds(double value) const
{
    return FromClock(DateTime().AddMilliseconds(value), offsetMinutes_);
}

DateTimeOffset DateTimeOffset::AddSeconds(double value) const
{
    return FromClock(DateTime().AddSeconds(value), offsetMinutes_);
}

DateTimeOffset DateTimeOffset::AddMinutes(double value) const
{
    return FromClock(DateTime().AddMinutes(value), offsetMinutes_);
}

DateTimeOffset DateTimeOffset::AddHours(double value) const
{
    return FromClock(DateTime().AddHours(value), offsetMinutes_);
}

DateTimeOffset DateTimeOffset::AddDays(double value) const
{
    return FromClock(DateTime().AddDays(value), offsetMinutes_);
}

DateTimeOffset DateTimeOffset::AddMonths(int months) const
{
    return FromClock(DateTime().AddMonths(months), offsetMinutes_);
}

DateTimeOffset DateTimeOffset::AddYears(int years) const
{
    return FromClock(DateTime().AddYears(years), offsetMinutes_);
}

DateTimeOffset DateTimeOffset::Subtract(TimeSpan value) const
{
    return FromClock(DateTime().Subtract(value), offsetMinutes_);
}

TimeSpan DateTimeOffset::Subtract(DateTimeOffset other) const noexcept
{
    return TimeSpan(utcTicks_ - other.utcTicks_);
}

} // namespace Veyra::Common
