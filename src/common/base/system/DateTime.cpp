// SPDX-License-Identifier: GPL-3.0-or-later
// DateTime: calendar arithmetic on ticks, the local zone through the C library, binary forms.
#include "common/base/system/DateTime.h"

#include "common/base/system/Exceptions.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace Veyra::Common {

namespace {

constexpr std::int64_t DaysTo1970 = 719'162; // 0001-01-01 .. 1970-01-01
constexpr std::uint64_t KindShift = 62;
constexpr std::uint64_t TicksMask = 0x3FFF'FFFF'FFFF'FFFFULL;
constexpr std::uint64_t LocalMask = 0x8000'0000'0000'0000ULL;
constexpr std::int64_t TicksCeiling = 0x4000'0000'0000'0000LL;
constexpr const char* AddOutOfRange = "The added or subtracted value results in an un-representable DateTime.";

// Days from 0001-01-01 to the given proleptic Gregorian date (valid components assumed).
constexpr std::int64_t DaysFromCivil(int year, int month, int day) noexcept
{
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = y / 400; // y >= 0 here
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146'097 + doe - 719'468 + DaysTo1970;
}

static_assert(DaysFromCivil(1, 1, 1) == 0);
static_assert(DaysFromCivil(1970, 1, 1) == DaysTo1970);

constexpr void CivilFromDays(std::int64_t daysSince0001, int& year, int& month, int& day) noexcept
{
    const std::int64_t z = daysSince0001 - DaysTo1970 + 719'468;
    const std::int64_t era = z / 146'097;
    const std::int64_t doe = z - era * 146'097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

constexpr bool LeapYear(int year) noexcept
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr int MonthDays(int year, int month) noexcept
{
    constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && LeapYear(year) ? 29 : Days[month - 1];
}

void CheckKind(DateTimeKind kind)
{
    if (static_cast<unsigned>(kind) > 2)
        throw ArgumentException("Invalid DateTimeKind value.", "kind");
}

std::int64_t DateToTicks(int year, int month, int day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > MonthDays(year, month))
        throw ArgumentOutOfRangeException({}, "Year, Month, and Day parameters describe an un-representable DateTime.");
    return DaysFromCivil(year, month, day) * TimeSpan::TicksPerDay;
}

std::int64_t TimeToTicks(int hour, int minute, int second)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        throw ArgumentOutOfRangeException({},
                                          "Hour, Minute, and Second parameters describe an un-representable DateTime.");
    return hour * TimeSpan::TicksPerHour + minute * TimeSpan::TicksPerMinute + second * TimeSpan::TicksPerSecond;
}

// Floor division for the seconds of a tick count that may be negative.
std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) noexcept
{
    std::int64_t q = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0)))
        --q;
    return q;
}

// Local zone offset in ticks at a UTC instant given as ticks since 0001 (may be out of range).
std::int64_t OffsetAtUtcTicks(std::int64_t utcTicks) noexcept
{
    const std::int64_t seconds = FloorDiv(utcTicks - DateTime::UnixEpochTicks, TimeSpan::TicksPerSecond);
    const auto t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (localtime_r(&t, &parts) == nullptr)
        return 0;
    return static_cast<std::int64_t>(parts.tm_gmtoff) * TimeSpan::TicksPerSecond;
}

// Local zone offset in ticks for a wall-clock local time. Around a transition the offsets one
// day before and after are the two candidates: an ambiguous time takes the later (standard)
// one unless `preferEarlier`, a skipped time the earlier one.
std::int64_t OffsetAtLocalTicks(std::int64_t localTicks, bool preferEarlier = false) noexcept
{
    const std::int64_t before = OffsetAtUtcTicks(localTicks - TimeSpan::TicksPerDay);
    const std::int64_t after = OffsetAtUtcTicks(localTicks + TimeSpan::TicksPerDay);
    const bool beforeValid = OffsetAtUtcTicks(localTicks - before) == before;
    const bool afterValid = OffsetAtUtcTicks(localTicks - after) == after;
    if (preferEarlier && beforeValid)
        return before;
    if (afterValid)
        return after;
    if (beforeValid)
        return before;
    if (before != after)
        return before; // skipped wall-clock time
    return OffsetAtUtcTicks(localTicks - OffsetAtUtcTicks(localTicks));
}

} // namespace

DateTime::DateTime(std::int64_t ticks, DateTimeKind kind)
{
    if (!IsValidTicks(ticks))
        throw ArgumentOutOfRangeException("ticks",
                                          "Ticks must be between DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks.");
    CheckKind(kind);
    ticks_ = ticks;
    kind_ = kind;
}

DateTime::DateTime(int year, int month, int day, DateTimeKind kind) : DateTime(DateToTicks(year, month, day), kind) {}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, DateTimeKind kind)
    : DateTime(DateToTicks(year, month, day) + TimeToTicks(hour, minute, second), kind)
{
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond, DateTimeKind kind)
    : DateTime(
          DateToTicks(year, month, day) + TimeToTicks(hour, minute, second) +
              [millisecond] {
                  if (millisecond < 0 || millisecond > 999)
                      throw ArgumentOutOfRangeException("millisecond",
                                                        "Valid values are between 0 and 999, inclusive.");
                  return millisecond * TimeSpan::TicksPerMillisecond;
              }(),
          kind)
{
}

DateTime DateTime::MaxValue() noexcept
{
    return DateTime(Unchecked{}, MaxTicks, DateTimeKind::Unspecified);
}

DateTime DateTime::UnixEpoch() noexcept
{
    return DateTime(Unchecked{}, UnixEpochTicks, DateTimeKind::Utc);
}

DateTime DateTime::UtcNow()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ticks =
        std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(since);
    return DateTime(UnixEpochTicks + ticks.count(), DateTimeKind::Utc);
}

DateTime DateTime::Now()
{
    return UtcNow().ToLocalTime();
}

DateTime DateTime::Today()
{
    return Now().Date();
}

bool DateTime::IsLeapYear(int year)
{
    if (year < 1 || year > 9999)
        throw ArgumentOutOfRangeException("year", "Year must be between 1 and 9999.");
    return LeapYear(year);
}

int DateTime::DaysInMonth(int year, int month)
{
    if (month < 1 || month > 12)
        throw ArgumentOutOfRangeException("month", "Month must be between one and twelve.");
    if (year < 1 || year > 9999)
        throw ArgumentOutOfRangeException("year", "Year must be between 1 and 9999.");
    return MonthDays(year, month);
}

DateTime DateTime::SpecifyKind(DateTime value, DateTimeKind kind)
{
    CheckKind(kind);
    return DateTime(Unchecked{}, value.ticks_, kind);
}

void DateTime::GetDate(int& year, int& month, int& day) const noexcept
{
    CivilFromDays(ticks_ / TimeSpan::TicksPerDay, year, month, day);
}

int DateTime::Year() const noexcept
{
    int y = 0, m = 0, d = 0;
    GetDate(y, m, d);
    return y;
}

int DateTime::Month() const noexcept
{
    int y = 0, m = 0, d = 0;
    GetDate(y, m, d);
    return m;
}

int DateTime::Day() const noexcept
{
    int y = 0, m = 0, d = 0;
    GetDate(y, m, d);
    return d;
}

Veyra::Common::DayOfWeek DateTime::DayOfWeek() const noexcept
{
    // 0001-01-01 was a Monday.
    return static_cast<Veyra::Common::DayOfWeek>((ticks_ / TimeSpan::TicksPerDay + 1) % 7);
}

int DateTime::DayOfYear() const noexcept
{
    return static_cast<int>(ticks_ / TimeSpan::TicksPerDay - DaysFromCivil(Year(), 1, 1)) + 1;
}

DateTime DateTime::Date() const noexcept
{
    return DateTime(Unchecked{}, ticks_ - ticks_ % TimeSpan::TicksPerDay, kind_);
}

DateTime DateTime::AddTicks(std::int64_t value) const
{
    std::int64_t result = 0;
    if (__builtin_add_overflow(ticks_, value, &result) || !IsValidTicks(result))
        throw ArgumentOutOfRangeException("value", AddOutOfRange);
    return DateTime(Unchecked{}, result, kind_, firstOfAmbiguous_);
}

DateTime DateTime::Add(TimeSpan value) const
{
    return AddTicks(value.Ticks());
}

DateTime DateTime::AddUnits(double value, std::int64_t ticksPerUnit) const
{
    const double maxUnits = static_cast<double>(MaxTicks / ticksPerUnit);
    if (std::isnan(value) || std::fabs(value) > maxUnits)
        throw ArgumentOutOfRangeException("value", AddOutOfRange);
    const double integral = std::trunc(value);
    const double fraction = value - integral;
    const std::int64_t ticks = static_cast<std::int64_t>(integral) * ticksPerUnit +
                               static_cast<std::int64_t>(fraction * static_cast<double>(ticksPerUnit));
    return AddTicks(ticks);
}

DateTime DateTime::AddMilliseconds(double value) const
{
    return AddUnits(value, TimeSpan::TicksPerMillisecond);
}

DateTime DateTime::AddSeconds(double value) const
{
    return AddUnits(value, TimeSpan::TicksPerSecond);
}

DateTime DateTime::AddMinutes(double value) const
{
    return AddUnits(value, TimeSpan::TicksPerMinute);
}

DateTime DateTime::AddHours(double value) const
{
    return AddUnits(value, TimeSpan::TicksPerHour);
}

DateTime DateTime::AddDays(double value) const
{
    return AddUnits(value, TimeSpan::TicksPerDay);
}

DateTime DateTime::AddMonths(int months) const
{
    if (months < -120'000 || months > 120'000)
        throw ArgumentOutOfRangeException("months", "Months value must be between +/-120000.");
    int y = 0, m = 0, d = 0;
    GetDate(y, m, d);
    const int index = m - 1 + months;
    int year = y + index / 12;
    int month = index % 12;
    if (month < 0) {
        month += 12;
        --year;
    }
    ++month;
    if (year < 1 || year > 9999)
        throw ArgumentOutOfRangeException("months", AddOutOfRange);
    const int day = d > MonthDays(year, month) ? MonthDays(year, month) : d;
    return DateTime(Unchecked{},
                    DaysFromCivil(year, month, day) * TimeSpan::TicksPerDay + ticks_ % TimeSpan::TicksPerDay, kind_);
}

DateTime DateTime::AddYears(int years) const
{
    if (years < -10'000 || years > 10'000)
        throw ArgumentOutOfRangeException("years", "Years value must be between +/-10000.");
    try {
        return AddMonths(years * 12);
    } catch (const ArgumentOutOfRangeException&) {
        throw ArgumentOutOfRangeException("years", AddOutOfRange);
    }
}

DateTime DateTime::Subtract(TimeSpan value) const
{
    std::int64_t result = 0;
    if (__builtin_sub_overflow(ticks_, value.Ticks(), &result) || !IsValidTicks(result))
        throw ArgumentOutOfRangeException("value", AddOutOfRange);
    return DateTime(Unchecked{}, result, kind_, firstOfAmbiguous_);
}

TimeSpan DateTime::Subtract(DateTime other) const noexcept
{
    return TimeSpan(ticks_ - other.ticks_);
}

TimeSpan DateTime::GetLocalUtcOffset(DateTime value)
{
    if (value.kind_ == DateTimeKind::Utc)
        return TimeSpan(OffsetAtUtcTicks(value.ticks_));
    return TimeSpan(value.LocalOffsetTicks());
}

std::int64_t DateTime::LocalOffsetTicks() const noexcept
{
    return OffsetAtLocalTicks(ticks_, firstOfAmbiguous_);
}

DateTime DateTime::LocalFromUtc(std::int64_t utcTicks) noexcept
{
    const std::int64_t offset = OffsetAtUtcTicks(utcTicks);
    const std::int64_t local = utcTicks + offset;
    if (local < MinTicks)
        return DateTime(Unchecked{}, MinTicks, DateTimeKind::Local);
    if (local > MaxTicks)
        return DateTime(Unchecked{}, MaxTicks, DateTimeKind::Local);
    // The plain lookup of this wall-clock time gives another offset only when the time repeats
    // and this is its first occurrence.
    return DateTime(Unchecked{}, local, DateTimeKind::Local, OffsetAtLocalTicks(local) != offset);
}

DateTime DateTime::ToUniversalTime() const
{
    if (kind_ == DateTimeKind::Utc)
        return *this;
    const std::int64_t utc = ticks_ - LocalOffsetTicks();
    if (utc < MinTicks)
        return DateTime(Unchecked{}, MinTicks, DateTimeKind::Utc);
    if (utc > MaxTicks)
        return DateTime(Unchecked{}, MaxTicks, DateTimeKind::Utc);
    return DateTime(Unchecked{}, utc, DateTimeKind::Utc);
}

DateTime DateTime::ToLocalTime() const
{
    if (kind_ == DateTimeKind::Local)
        return *this;
    return LocalFromUtc(ticks_);
}

std::int64_t DateTime::ToBinary() const
{
    if (kind_ == DateTimeKind::Local) {
        // The UTC instant, folded into the 62-bit field when the offset takes it below zero.
        std::int64_t ticks = ticks_ - LocalOffsetTicks();
        if (ticks < 0)
            ticks += TicksCeiling;
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(ticks) | LocalMask);
    }
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(ticks_) |
                                     (static_cast<std::uint64_t>(kind_) << KindShift));
}

DateTime DateTime::FromBinary(std::int64_t dateData)
{
    const auto data = static_cast<std::uint64_t>(dateData);
    constexpr const char* BadData = "The binary data must result in a DateTime with ticks between "
                                    "DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks.";
    if ((data & LocalMask) != 0) {
        std::int64_t ticks = static_cast<std::int64_t>(data & TicksMask);
        if (ticks > TicksCeiling - TimeSpan::TicksPerDay)
            ticks -= TicksCeiling;
        // A UTC instant just outside the range (a local value near either end) takes the offset
        // at that end, and a result just below zero moves up one day, as .NET does.
        const bool inRange = IsValidTicks(ticks);
        std::int64_t local = ticks + OffsetAtUtcTicks(inRange ? ticks : (ticks < 0 ? MinTicks : MaxTicks));
        if (local < 0)
            local += TimeSpan::TicksPerDay;
        if (!IsValidTicks(local))
            throw ArgumentException(BadData, "dateData");
        if (inRange && local == ticks + OffsetAtUtcTicks(ticks))
            return LocalFromUtc(ticks);
        return DateTime(Unchecked{}, local, DateTimeKind::Local);
    }
    const auto ticks = static_cast<std::int64_t>(data & TicksMask);
    if (!IsValidTicks(ticks))
        throw ArgumentException(BadData, "dateData");
    // Kind bits 01 = Utc, 00 = Unspecified (the local flag was handled above).
    const auto kind = static_cast<DateTimeKind>(data >> KindShift);
    return DateTime(Unchecked{}, ticks, kind);
}

std::int64_t DateTime::ToFileTimeUtc() const
{
    const std::int64_t ticks = (kind_ == DateTimeKind::Local ? ToUniversalTime() : *this).ticks_ - FileTimeEpochTicks;
    if (ticks < 0)
        throw ArgumentOutOfRangeException({}, "Not a valid Win32 FileTime.");
    return ticks;
}

std::int64_t DateTime::ToFileTime() const
{
    return ToUniversalTime().ToFileTimeUtc();
}

DateTime DateTime::FromFileTimeUtc(std::int64_t fileTime)
{
    if (fileTime < 0 || fileTime > MaxTicks - FileTimeEpochTicks)
        throw ArgumentOutOfRangeException("fileTime", "Not a valid Win32 FileTime.");
    return DateTime(Unchecked{}, fileTime + FileTimeEpochTicks, DateTimeKind::Utc);
}

DateTime DateTime::FromFileTime(std::int64_t fileTime)
{
    return FromFileTimeUtc(fileTime).ToLocalTime();
}

} // namespace Veyra::Common
