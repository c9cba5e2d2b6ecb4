// SPDX-License-Identifier: GPL-3.0-or-later
// The MessagePack options of the web service: LZ4 block-array framing for values of 64 bytes or
// more (readers accept plain, block-array and single-block values), nesting limited to 500 levels,
// declared decompressed lengths accepted up to four times the largest body a client keeps
// (256 MiB for one message, nested framings included) and never beyond what the compressed bytes
// can expand to. Created once; safe to share between threads.
#pragma once

#include "common/base/serialization/MessagePackWriter.h"

#include <cstdint>

namespace Veyra::Zentrix::WebService {

class ApiMessagePack
{
public:
    ApiMessagePack() = delete;

    static const Common::MessagePackOptions& Options() noexcept;

    // The largest body an HTTP client of the service keeps, and how many times that a body may
    // unpack to.
    static constexpr std::int64_t MaxBodyLength = 64LL * 1024 * 1024;
    static constexpr std::int64_t MaxUnpackedBodyFactor = 4;
};

} // namespace Veyra::Zentrix::WebService
