// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to Veyra.Common.System: the per-type formatters behind FormatArg, DateTime::ToString
// and friends. Each appends to `out` or throws FormatException for a format it does not accept.
#pragma once

#include "common/base/system/NumberFormatInfo.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Veyra::Common {
class DateTime;
class DateTimeOffset;
class TimeSpan;
} // namespace Veyra::Common

namespace Veyra::Common::FormatDetail {

// Largest precision or padding a format may ask for; more is refused as a bad format so that a
// format string cannot make the formatter allocate without bound.
inline constexpr int MaxPrecision = 100'000;

// `bits` is the width of the original type (8, 16, 32 or 64): hexadecimal and binary forms of
// negative values show its two's complement at that width, as .NET does.
void AppendSigned(std::string& out, std::int64_t value, int bits, std::string_view format,
                  const NumberFormatInfo& info);
void AppendUnsigned(std::string& out, std::uint64_t value, int bits, std::string_view format,
                    const NumberFormatInfo& info);
// `single`: the value came from a float (7-digit precision rules instead of 15).
void AppendDouble(std::string& out, double value, bool single, std::string_view format, const NumberFormatInfo& info);

void AppendDateTime(std::string& out, const DateTime& value, std::string_view format, const NumberFormatInfo& info);
void AppendDateTimeOffset(std::string& out, const DateTimeOffset& value, std::string_view format,
                          const NumberFormatInfo& info);
void AppendTimeSpan(std::string& out, const TimeSpan& value, std::string_view format, const NumberFormatInfo& info);

} // namespace Veyra::Common::FormatDetail
