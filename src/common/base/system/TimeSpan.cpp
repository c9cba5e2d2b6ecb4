// SPDX-License-Identifier: GPL-3.0-or-later
// TimeSpan: checked construction and arithmetic.
#include "common/base/system/TimeSpan.h"

#include "common/base/system/Exceptions.h"

#include <fmt/format.h>

#include <cmath>

namespace Veyra::Common {

namespace {

// Builds, combines and prints durations held as one signed 64-bit tick count, throwing where a
// result would not fit instead of wrapping. Floating-point factories go through FromUnits, and the
// component constructors through CheckedTotal. The error type depends on the route:
// OverflowException for floating-point input and arithmetic, ArgumentOutOfRangeException for
// integer input.
constexpr const char* TooLong = "TimeSpan overflowed because the duration is too long.";

TimeSpan FromUnits(double value, double ticksPerUnit)
{
    if (std::isnan(value))
        throw ArgumentException("TimeSpan does not accept floating point Not-a-Number values.");
    const double ticks = value * ticksPerUnit;
    constexpr double Limit = 9223372036854775808.0;
    // Must come before the cast below, because converting an out-of-range double to an integer is
    // undefined behaviour. Infinities are caught here too.
    if (std::isnan(ticks) || ticks > Limit || ticks < -Limit)
        throw OverflowException(TooLong);
    // Only the upper end needs this: 2^63 does not fit in 64 signed bits, while -2^63 does.
    if (ticks == Limit) // (double)Int64.MaxValue rounds up to 2^63
        return TimeSpan::MaxValue();
    // The cast drops the fraction toward zero, so 15.7 ticks become 15 and -15.7 become -15.
    return TimeSpan(static_cast<std::int64_t>(ticks));
}

// Components need not be in clock range or share a sign; they are simply summed. 1 day, 2 hours, 3
// minutes, 4 seconds and 5 ms give 93,784 seconds, hence 93,784,005 ms.
std::int64_t CheckedTotal(std::int64_t days, std::int64_t hours, std::int64_t minutes, std::int64_t seconds,
                          std::int64_t milliseconds)
{
    // In milliseconds every component product fits in 64 bits for int inputs.
    const std::int64_t totalMs = ((days * 3600 * 24 + hours * 3600 + minutes * 60 + seconds) * 1000) + milliseconds;
    // Dividing the limits beforehand means the final multiplication cannot overflow.
    constexpr std::int64_t MaxMs = INT64_MAX / TimeSpan::TicksPerMillisecond;
    constexpr std::int64_t MinMs = INT64_MIN / TimeSpan::TicksPerMillisecond;
    if (totalMs > MaxMs || totalMs < MinMs)
        throw ArgumentOutOfRangeException({}, TooLong);
    return totalMs * TimeSpan::TicksPerMillisecond;
}

} // namespace

TimeSpan::TimeSpan(int hours, int minutes, int seconds) : ticks_(CheckedTotal(0, hours, minutes, seconds, 0)) {}

TimeSpan::TimeSpan(int days, int hours, int minutes, int seconds, int milliseconds)
    : ticks_(CheckedTotal(days, hours, minutes, seconds, milliseconds))
{
}

TimeSpan TimeSpan::FromUnitsChecked(std::int64_t units, std::int64_t ticksPerUnit)
{
    // Tests by division, since the product itself might overflow. Division truncates toward zero,
    // so a count exactly at either bound still fits. ticksPerUnit has to be positive.
    if (units > INT64_MAX / ticksPerUnit || units < INT64_MIN / ticksPerUnit)
        ThrowTooLong();
    return TimeSpan(units * ticksPerUnit);
}

void TimeSpan::ThrowTooLong()
{
    throw ArgumentOutOfRangeException({}, TooLong);
}

TimeSpan TimeSpan::FromDays(double value)
{
    // 1.5 days become 1,296,000,000,000 ticks.
    return FromUnits(value, static_cast<double>(TicksPerDay));
}

TimeSpan TimeSpan::FromHours(double value)
{
    return FromUnits(value, static_cast<double>(TicksPerHour));
}

TimeSpan TimeSpan::FromMinutes(double value)
{
    return FromUnits(value, static_cast<double>(TicksPerMinute));
}

TimeSpan TimeSpan::FromSeconds(double value)
{
    return FromUnits(value, static_cast<double>(TicksPerSecond));
}

TimeSpan TimeSpan::FromMilliseconds(double value)
{
    return FromUnits(value, static_cast<double>(TicksPerMillisecond));
}

TimeSpan TimeSpan::FromMicroseconds(double value)
{
    return FromUnits(value, static_cast<double>(TicksPerMicrosecond));
}

TimeSpan TimeSpan::Add(TimeSpan other) const
{
    std::int64_t result = 0;
    // The builtin reports overflow as its return value, whereas a plain signed addition that
    // overflows is undefined.
    if (__builtin_add_overflow(ticks_, other.ticks_, &result))
        throw OverflowException(TooLong);
    return TimeSpan(result);
}

TimeSpan TimeSpan::Subtract(TimeSpan other) const
{
    std::int64_t result = 0;
    // Subtracts directly instead of adding the negated value, because MinValue has no negation: -1
    // tick minus MinValue is a valid MaxValue.
    if (__builtin_sub_overflow(ticks_, other.ticks_, &result))
        throw OverflowException(TooLong);
    return TimeSpan(result);
}

TimeSpan TimeSpan::Negate() const
{
    // -2^63 has no positive counterpart in 64 bits.
    if (ticks_ == INT64_MIN)
        throw OverflowException("Negating the minimum value of a twos complement number is invalid.");
    return TimeSpan(-ticks_);
}

TimeSpan TimeSpan::Duration() const
{
    // Tested here and not left to Negate, so that the message speaks of the duration.
    if (ticks_ == INT64_MIN)
        throw OverflowException("The duration cannot be returned for TimeSpan.MinValue because the "
                                "absolute value of TimeSpan.MinValue exceeds the value of "
                                "TimeSpan.MaxValue.");
    return TimeSpan(ticks_ < 0 ? -ticks_ : ticks_);
}

std::string TimeSpan::ToString() const
{
    // Work on the magnitude as unsigned so that MinValue is representable.
    const bool negative = ticks_ < 0;
    // Unsigned subtraction from zero wraps by definition, giving 2^63 for MinValue.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(ticks_) : static_cast<std::uint64_t>(ticks_);
    const std::uint64_t days = magnitude / TicksPerDay;
    const std::uint64_t rest = magnitude % TicksPerDay;
    std::string text = negative ? "-" : "";
    // The day part appears only when nonzero: minus 1.5 days prints as "-1.12:00:00", twelve hours
    // as "12:00:00".
    if (days != 0)
        text += fmt::format("{}.", days);
    // Hours need no remainder, since less than a day is left.
    text +=
        fmt::format("{:02}:{:02}:{:02}", rest / TicksPerHour, rest / TicksPerMinute % 60, rest / TicksPerSecond % 60);
    // Seven digits with leading zeros keep the ticks' place value: half a second prints as
    // ".5000000", one tick as ".0000001".
    if (const std::uint64_t fraction = rest % TicksPerSecond; fraction != 0)
        text += fmt::format(".{:07}", fraction);
    return text;
}

} // namespace Veyra::Common
