// SPDX-License-Identifier: GPL-3.0-or-later
// The portable 16-byte form of a date-time with offset, chosen per field:
//   Field("ExpiresIn", &Token::ExpiresIn, As<PortableDateTimeOffsetFormatter>)
// Layout (LegacyDateTimeOffsetLayout): bytes 0..1 the offset in minutes (int16), bytes 2..7 zero
// and ignored on reading, bytes 8..15 the UTC ticks. Reading fails with
// ArgumentOutOfRangeException for ticks past 9999-12-31, an offset beyond ±14 hours or a clock
// time outside the date-time range; fewer than 16 bytes fail with the reader's end-of-input
// failure. MessagePack and JSON keep the ordinary date-time-with-offset forms.
#pragma once

#include "common/base/serialization/BinaryCodecs.h"

#include <cstddef>

namespace Veyra::Common {

using PortableDateTimeOffsetFormatter = PortableDateTimeOffsetCodec;

struct LegacyDateTimeOffsetLayout {
    static constexpr std::size_t Size = 16;
    static constexpr std::size_t OffsetMinutes = 0; // int16
    static constexpr std::size_t UtcTicks = 8; // int64
};

} // namespace Veyra::Common
