// SPDX-License-Identifier: GPL-3.0-or-later
// UnixTimestamp: exact tick arithmetic between DateTime and Unix time.
#include "common/base/system/UnixTimestamp.h"

#include "common/base/system/Exceptions.h"
#include "common/base/system/TimeSpan.h"

namespace Veyra::Common {

namespace {

// Clamping here also keeps the sum in GetTicks from wrapping: 253402300799999 × 10,000 is
// 2,534,023,007,999,990,000 ticks, and adding EpochTicks still stays well below the 64-bit limit.
constexpr std::int64_t MaxMilliseconds = 253'402'300'799'999;

[[noreturn]] void ThrowBadType()
{
    throw ArgumentOutOfRangeException("unixTimestampType");
}

// C++ division truncates toward zero, so a negative inexact quotient comes out one too high and is
// lowered here. For -5,000,000 ticks and 10,000,000 per second, the quotient 0 becomes -1. The
// divisor must be positive.
std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) noexcept
{
    std::int64_t q = value / divisor;
    if (value % divisor != 0 && value < 0)
        --q;
    return q;
}

} // namespace

std::int64_t UnixTimestamp::ToUnixTimestamp(const DateTime& dateTime, UnixTimestampType type)
{
    const std::int64_t difference = dateTime.ToUniversalTime().Ticks() - EpochTicks;
    switch (type) {
    case UnixTimestampType::Milliseconds:
        return FloorDiv(difference, TimeSpan::TicksPerMillisecond);
    case UnixTimestampType::Seconds:
        return FloorDiv(difference, TimeSpan::TicksPerSecond);
    }
    // Reached only when an undefined value was cast to the enum, since both cases return.
    ThrowBadType();
}

std::int64_t UnixTimestamp::GetTicks(std::int64_t timestamp, UnixTimestampType type)
{
    std::int64_t spanTicks = 0;
    switch (type) {
    case UnixTimestampType::Milliseconds:
        if (timestamp > MaxMilliseconds)
            timestamp = MaxMilliseconds;
        // The integer overload is chosen, so no precision is lost in a double; negative values are
        // not clamped and may throw.
        spanTicks = TimeSpan::FromMilliseconds(timestamp).Ticks();
        break;
    case UnixTimestampType::Seconds:
        spanTicks = TimeSpan::FromSeconds(timestamp).Ticks();
        break;
    default:
        ThrowBadType();
    }
    // Wraps like unchecked 64-bit arithmetic for seconds near the limit; such tick counts are
    // outside every DateTime either way.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(spanTicks) + static_cast<std::uint64_t>(EpochTicks));
}

} // namespace Veyra::Common
