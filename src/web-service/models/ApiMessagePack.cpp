// SPDX-License-Identifier: GPL-3.0-or-later
// The web service's MessagePack options.
#include "web-service/models/ApiMessagePack.h"

#include <limits>

namespace Veyra::Zentrix::WebService {

const Common::MessagePackOptions& ApiMessagePack::Options() noexcept
{
    static const Common::MessagePackOptions options = [] {
        Common::MessagePackOptions o = Common::MessagePackOptions::Lz4BlockArrayDefault();
        o.CompressionMinLength = 64;
        o.MaximumObjectGraphDepth = 500;
        o.MaximumDecompressedLength = std::numeric_limits<std::int32_t>::max();
        return o;
    }();
    return options;
}

} // namespace Veyra::Zentrix::WebService
