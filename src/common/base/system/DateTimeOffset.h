// SPDX-License-Identifier: GPL-3.0-or-later
// A point in time with its offset from UTC, as .NET's DateTimeOffset: the UTC instant in ticks
// plus an offset in whole minutes (at most ±14 hours). Codecs read and write UtcTicks() or
// Ticks() (the clock time) and OffsetMinutes() directly.
#pragma once

#include "common/base/system/DateTime.h"
#include "common/base/system/TimeSpan.h"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace Veyra::Common {

class DateTimeOffset
{
public:
    static constexpr int MaxOffsetMinutes = 14 * 60;
    static constexpr std::int64_t UnixEpochSeconds = Veyra::Common::DateTime::UnixEpochTicks / TimeSpan::TicksPerSecond;
    static constexpr std::int64_t MinUnixSeconds = -UnixEpochSeconds; // -62135596800
    static constexpr std::int64_t MaxUnixSeconds = 253'402'300'799;

    // 0001-01-01 00:00:00 +00:00.
    constexpr DateTimeOffset() noexcept = default;
    // Clock ticks (local wall-clock time of the offset) and the offset. Fails with
    // ArgumentException("offset") for an offset that is not whole minutes, with
    // ArgumentOutOfRangeException("offset") beyond ±14 hours or when the UTC instant leaves the
    // DateTime range, and with ArgumentOutOfRangeException("ticks") for bad clock ticks.
    DateTimeOffset(std::int64_t ticks, TimeSpan offset);
    // Utc kind: offset 0; Local and Unspecified: the local zone's offset at that time.
    explicit DateTimeOffset(Veyra::Common::DateTime dateTime);
    // A Utc dateTime needs offset 0 and a Local one the local offset (ArgumentException else).
    DateTimeOffset(Veyra::Common::DateTime dateTime, TimeSpan offset);
    DateTimeOffset(int year, int month, int day, int hour, int minute, int second, TimeSpan offset);
    DateTimeOffset(int year, int month, int day, int hour, int minute, int second, int millisecond, TimeSpan offset);

    // For decoders: the UTC instant and the offset in minutes, validated as above.
    static DateTimeOffset FromUtcTicks(std::int64_t utcTicks, int offsetMinutes);

    static constexpr DateTimeOffset MinValue() noexcept { return DateTimeOffset(); }
    static DateTimeOffset MaxValue() noexcept;
    static DateTimeOffset UnixEpoch() noexcept;
    static DateTimeOffset UtcNow();
    static DateTimeOffset Now();

    // ArgumentOutOfRangeException("seconds"/"milliseconds") outside years 1..9999.
    static DateTimeOffset FromUnixTimeSeconds(std::int64_t seconds);
    static DateTimeOffset FromUnixTimeMilliseconds(std::int64_t milliseconds);
    // Rounded down (toward the past), as .NET does.
    std::int64_t ToUnixTimeSeconds() const noexcept;
    std::int64_t ToUnixTimeMilliseconds() const noexcept;

    constexpr std::int64_t UtcTicks() const noexcept { return utcTicks_; }
    constexpr std::int64_t Ticks() const noexcept { return utcTicks_ + offsetMinutes_ * TimeSpan::TicksPerMinute; }
    constexpr std::int16_t OffsetMinutes() const noexcept { return offsetMinutes_; }
    constexpr TimeSpan Offset() const noexcept { return TimeSpan(offsetMinutes_ * TimeSpan::TicksPerMinute); }
    // The clock time with Unspecified kind.
    Veyra::Common::DateTime DateTime() const noexcept;
    // The instant with Utc kind.
    Veyra::Common::DateTime UtcDateTime() const noexcept;
    // The instant in the local zone, Local kind.
    Veyra::Common::DateTime LocalDateTime() const;

    int Year() const noexcept { return DateTime().Year(); }
    int Month() const noexcept { return DateTime().Month(); }
    int Day() const noexcept { return DateTime().Day(); }
    int Hour() const noexcept { return DateTime().Hour(); }
    int Minute() const noexcept { return DateTime().Minute(); }
    int Second() const noexcept { return DateTime().Second(); }
    int Millisecond() const noexcept { return DateTime().Millisecond(); }
    Veyra::Common::DayOfWeek DayOfWeek() const noexcept { return DateTime().DayOfWeek(); }

    // The same instant at another offset (validated as in the constructor).
    DateTimeOffset ToOffset(TimeSpan offset) const;
    DateTimeOffset ToUniversalTime() const;
    DateTimeOffset ToLocalTime() const;

    // Arithmetic on the clock time, keeping the offset; fails like DateTime's.
    DateTimeOffset Add(TimeSpan value) const;
    DateTimeOffset AddTicks(std::int64_t value) const;
    DateTimeOffset AddMilliseconds(double value) const;
    DateTimeOffset AddSeconds(double value) const;
    DateTimeOffset AddMinutes(double value) const;
    DateTimeOffset AddHours(double value) const;
    DateTimeOffset AddDays(double value) const;
    DateTimeOffset AddMonths(int months) const;
    DateTimeOffset AddYears(int years) const;
    DateTimeOffset Subtract(TimeSpan value) const;
    TimeSpan Subtract(DateTimeOffset other) const noexcept;

    // Same instant and same offset.
    bool EqualsExact(DateTimeOffset other) const noexcept
    {
        return utcTicks_ == other.utcTicks_ && offsetMinutes_ == other.offsetMinutes_;
    }

    // Invariant culture; empty format is "G" plus " zzz" ("MM/dd/yyyy HH:mm:ss +08:00").
    std::string ToString(std::string_view format = {}) const;

    // Equality and order compare the instant only, as .NET does.
    friend constexpr bool operator==(DateTimeOffset a, DateTimeOffset b) noexcept { return a.utcTicks_ == b.utcTicks_; }
    friend constexpr std::strong_ordering operator<=>(DateTimeOffset a, DateTimeOffset b) noexcept
    {
        return a.utcTicks_ <=> b.utcTicks_;
    }
    friend DateTimeOffset operator+(DateTimeOffset a, TimeSpan b) { return a.Add(b); }
    friend DateTimeOffset operator-(DateTimeOffset a, TimeSpan b) { return a.Subtract(b); }
    friend TimeSpan operator-(DateTimeOffset a, DateTimeOffset b) noexcept { return a.Subtract(b); }

private:
    struct Unchecked {
    };
    constexpr DateTimeOffset(Unchecked, std::int64_t utcTicks, std::int16_t offsetMinutes) noexcept
        : utcTicks_(utcTicks), offsetMinutes_(offsetMinutes)
    {
    }
    static DateTimeOffset FromClock(Veyra::Common::DateTime clock, std::int16_t offsetMinutes);

    std::int64_t utcTicks_ = 0;
    std::int16_t offsetMinutes_ = 0;
};

} // namespace Veyra::Common

template <>
struct std::hash<Veyra::Common::DateTimeOffset> {
    std::size_t operator()(const Veyra::Common::DateTimeOffset& value) const noexcept
    {
        return std::hash<std::int64_t>()(value.UtcTicks());
    }
};
