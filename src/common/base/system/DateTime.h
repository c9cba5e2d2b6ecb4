// SPDX-License-Identifier: GPL-3.0-or-later
// A calendar date and time in .NET ticks (100 ns since 0001-01-01 00:00:00) with a DateTimeKind,
// so that the binary forms written by the codecs (ticks, kind, ToBinary) are bit-exact.
// Local time is the C library's local zone (TZ, as the C library last loaded it: tzset() picks up a
// change). Conversions are thread-safe (localtime_r).
#pragma once

#include "common/base/system/TimeSpan.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Veyra::Common {

enum class DateTimeKind : std::uint8_t {
    Unspecified = 0,
    Utc = 1,
    Local = 2,
};

enum class DayOfWeek : std::uint8_t {
    Sunday = 0,
    Monday = 1,
    Tuesday = 2,
    Wednesday = 3,
    Thursday = 4,
    Friday = 5,
    Saturday = 6,
};

class DateTime
{
public:
    static constexpr std::int64_t MinTicks = 0;
    static constexpr std::int64_t MaxTicks = 3'155'378'975'999'999'999;
    static constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000; // 1970-01-01
    static constexpr std::int64_t FileTimeEpochTicks = 504'911'232'000'000'000; // 1601-01-01

    // 0001-01-01 00:00:00, Unspecified.
    constexpr DateTime() noexcept = default;
    // Fails with ArgumentOutOfRangeException("ticks") outside MinTicks..MaxTicks and with
    // ArgumentException("kind") for a kind other than the three defined ones.
    explicit DateTime(std::int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified);
    // Components as .NET validates them (year 1..9999, month 1..12, a day of that month,
    // hour 0..23, minute and second 0..59, millisecond 0..999); ArgumentOutOfRangeException else.
    DateTime(int year, int month, int day, DateTimeKind kind = DateTimeKind::Unspecified);
    DateTime(int year, int month, int day, int hour, int minute, int second,
             DateTimeKind kind = DateTimeKind::Unspecified);
    DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
             DateTimeKind kind = DateTimeKind::Unspecified);

    static constexpr bool IsValidTicks(std::int64_t ticks) noexcept { return ticks >= MinTicks && ticks <= MaxTicks; }

    static constexpr DateTime MinValue() noexcept { return DateTime(); }
    static DateTime MaxValue() noexcept;
    static DateTime UnixEpoch() noexcept; // Utc
    static DateTime UtcNow();
    static DateTime Now();
    static DateTime Today();
    static bool IsLeapYear(int year); // ArgumentOutOfRangeException("year") outside 1..9999
    static int DaysInMonth(int year, int month);
    static DateTime SpecifyKind(DateTime value, DateTimeKind kind);

    constexpr std::int64_t Ticks() const noexcept { return ticks_; }
    constexpr DateTimeKind Kind() const noexcept { return kind_; }
    int Year() const noexcept;
    int Month() const noexcept;
    int Day() const noexcept;
    int Hour() const noexcept { return static_cast<int>(ticks_ / TimeSpan::TicksPerHour % 24); }
    int Minute() const noexcept { return static_cast<int>(ticks_ / TimeSpan::TicksPerMinute % 60); }
    int Second() const noexcept { return static_cast<int>(ticks_ / TimeSpan::TicksPerSecond % 60); }
    int Millisecond() const noexcept { return static_cast<int>(ticks_ / TimeSpan::TicksPerMillisecond % 1000); }
    Veyra::Common::DayOfWeek DayOfWeek() const noexcept;
    int DayOfYear() const noexcept;
    // Midnight of the same day, same kind.
    DateTime Date() const noexcept;
    TimeSpan TimeOfDay() const noexcept { return TimeSpan(ticks_ % TimeSpan::TicksPerDay); }
    // Year, month and day in one pass.
    void GetDate(int& year, int& month, int& day) const noexcept;

    // Arithmetic keeps the kind and fails with ArgumentOutOfRangeException when the result is
    // outside MinTicks..MaxTicks ("The added or subtracted value results in an un-representable
    // DateTime."). The double forms take whole units exactly and truncate the fraction to ticks.
    DateTime Add(TimeSpan value) const;
    DateTime AddTicks(std::int64_t value) const;
    DateTime AddMilliseconds(double value) const;
    DateTime AddSeconds(double value) const;
    DateTime AddMinutes(double value) const;
    DateTime AddHours(double value) const;
    DateTime AddDays(double value) const;
    DateTime AddMonths(int months) const;
    DateTime AddYears(int years) const;
    DateTime Subtract(TimeSpan value) const;
    TimeSpan Subtract(DateTime other) const noexcept;

    // Utc stays; Local and Unspecified are read as local time. Out-of-range results clamp to
    // MinValue/MaxValue, as .NET does.
    DateTime ToUniversalTime() const;
    // Local stays; Utc and Unspecified are read as UTC.
    DateTime ToLocalTime() const;

    // The .NET 64-bit binary form: Utc/Unspecified are ticks | kind << 62; Local is stored as
    // the UTC instant plus the local flag, and FromBinary reapplies the reader's local offset.
    // FromBinary fails with ArgumentException("dateData") for ticks out of range.
    std::int64_t ToBinary() const;
    static DateTime FromBinary(std::int64_t dateData);

    // Windows file time (100 ns since 1601-01-01 UTC). ArgumentOutOfRangeException when the
    // value is before 1601 ("Not a valid Win32 FileTime."). ToFileTimeUtc reads Unspecified as
    // UTC, ToFileTime reads it as local time (as .NET does).
    std::int64_t ToFileTimeUtc() const;
    std::int64_t ToFileTime() const;
    static DateTime FromFileTimeUtc(std::int64_t fileTime); // Utc
    static DateTime FromFileTime(std::int64_t fileTime); // Local

    // The local zone's offset from UTC at this instant (Utc kind) or at this local wall-clock
    // time (Local/Unspecified: an ambiguous time takes the standard offset, a skipped time the
    // offset before the change).
    static TimeSpan GetLocalUtcOffset(DateTime value);

    // Formatted with the invariant culture; format as in .NET (standard "d", "D", "f", "F",
    // "g", "G", "M", "o", "O", "r", "R", "s", "t", "T", "u", "U", "Y" or a custom pattern).
    // An empty format is "G" ("MM/dd/yyyy HH:mm:ss"). A bad format fails with FormatException.
    std::string ToString(std::string_view format = {}) const;

    friend constexpr bool operator==(DateTime a, DateTime b) noexcept { return a.ticks_ == b.ticks_; }
    friend constexpr std::strong_ordering operator<=>(DateTime a, DateTime b) noexcept { return a.ticks_ <=> b.ticks_; }
    friend DateTime operator+(DateTime a, TimeSpan b) { return a.Add(b); }
    friend DateTime operator-(DateTime a, TimeSpan b) { return a.Subtract(b); }
    friend TimeSpan operator-(DateTime a, DateTime b) noexcept { return a.Subtract(b); }
    DateTime& operator+=(TimeSpan value) { return *this = Add(value); }
    DateTime& operator-=(TimeSpan value) { return *this = Subtract(value); }

private:
    struct Unchecked {
    };
    constexpr DateTime(Unchecked, std::int64_t ticks, DateTimeKind kind, bool firstOfAmbiguous = false) noexcept
        : ticks_(ticks), kind_(kind), firstOfAmbiguous_(firstOfAmbiguous)
    {
    }
    DateTime AddUnits(double value, std::int64_t ticksPerUnit) const;
    // A Local value made from a UTC instant (ToLocalTime, FromBinary) remembers whether it is the
    // first occurrence of a repeated wall-clock hour, so that converting back restores the same
    // instant (.NET keeps the same hidden flag). Arithmetic keeps the flag, like .NET.
    static DateTime LocalFromUtc(std::int64_t utcTicks) noexcept;
    std::int64_t LocalOffsetTicks() const noexcept;

    std::int64_t ticks_ = 0;
    DateTimeKind kind_ = DateTimeKind::Unspecified;
    bool firstOfAmbiguous_ = false;
};

} // namespace Veyra::Common

template <>
struct std::hash<Veyra::Common::DateTime> {
    std::size_t operator()(const Veyra::Common::DateTime& value) const noexcept
    {
        return std::hash<std::int64_t>()(value.Ticks());
    }
};

template <>
struct std::hash<Veyra::Common::TimeSpan> {
    std::size_t operator()(const Veyra::Common::TimeSpan& value) const noexcept
    {
        return std::hash<std::int64_t>()(value.Ticks());
    }
};
