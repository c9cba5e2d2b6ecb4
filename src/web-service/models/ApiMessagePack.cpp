// SPDX-License-Identifier: GPL-3.0-or-later
// The web service's MessagePack options.
#include "web-service/models/ApiMessagePack.h"

namespace Veyra::Zentrix::WebService {

const Common::MessagePackOptions& ApiMessagePack::Options() noexcept
{
    static const Common::MessagePackOptions options = [] {
        Common::MessagePackOptions o = Common::MessagePackOptions::Lz4BlockArrayDefault();
        o.CompressionMinLength = 64;
        o.MaximumObjectGraphDepth = 500;
        // What a body may unpack to: a fixed multiple of the largest body a client keeps (64 MiB),
        // so that one answer cannot grow into gigabytes of memory.
        o.MaximumDecompressedLength = ApiMessagePack::MaxUnpackedBodyFactor * ApiMessagePack::MaxBodyLength;
        return o;
    }();
    return options;
}

} // namespace Veyra::Zentrix::WebService
