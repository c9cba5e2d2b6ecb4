// SPDX-License-Identifier: GPL-3.0-or-later
// Unix time in milliseconds or seconds, as the web services and Steam data use it.
#pragma once

#include "common/base/system/DateTime.h"

#include <cstdint>

namespace Veyra::Common {

enum class UnixTimestampType : int {
    Milliseconds = 0,
    Seconds = 1,
};

class UnixTimestamp
{
public:
    static constexpr std::int64_t EpochTicks = DateTime::UnixEpochTicks; // 621355968000000000

    // Milliseconds or seconds from the epoch to the date-time converted to UTC (Unspecified is
    // read as local time), rounded down (toward the past, so 1969-12-31 23:59:59.5 UTC is -1 s).
    // Computed exactly on ticks. An undefined type fails with
    // ArgumentOutOfRangeException("unixTimestampType").
    static std::int64_t ToUnixTimestamp(const DateTime& dateTime,
                                        UnixTimestampType type = UnixTimestampType::Milliseconds);

    // The UTC tick count of a Unix time. Milliseconds above 253402300799999 (the last one of
    // year 9999) are clamped to it; below -922337203685477 they fail with
    // ArgumentOutOfRangeException ("TimeSpan overflowed because the duration is too long.").
    // Seconds beyond ±922337203685 fail the same way and are not clamped: a value after year
    // 9999 gives a tick count that no DateTime accepts (wrapping as 64-bit arithmetic does).
    static std::int64_t GetTicks(std::int64_t timestamp, UnixTimestampType type = UnixTimestampType::Milliseconds);
};

} // namespace Veyra::Common
