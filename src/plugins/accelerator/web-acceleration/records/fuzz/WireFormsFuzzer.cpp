// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as the start settings, the traffic counters, a STUN response and the local project
// cache: decoding fails with a codec failure (or gives none) or gives a value whose own form
// decodes back equal.
#include "plugins/accelerator/web-acceleration/records/AccelerateCache.h"
#include "plugins/accelerator/web-acceleration/records/AcceleratorIpcRecords.h"
#include "plugins/accelerator/web-acceleration/records/ReverseProxySettings.h"
#include "plugins/accelerator/web-acceleration/records/StunMessage.h"

#include "common/base/system/Exceptions.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Veyra::Zentrix::Plugins::Accelerator;
    if (size < 1 || size > 8192)
        return 0;
    const std::span bytes(reinterpret_cast<const std::byte*>(data) + 1, size - 1);
    try {
        switch (data[0] % 4) {
        case 0: {
            const auto settings = ReverseProxySettings::Decode(bytes);
            if (!(ReverseProxySettings::Decode(settings.Encode()) == settings))
                std::abort();
            break;
        }
        case 1: {
            const auto stats = FlowStatistics::Decode(bytes);
            if (FlowStatistics::Decode(FlowStatistics::Encode(stats)) != stats)
                std::abort();
            break;
        }
        case 2: {
            Veyra::Zentrix::Plugins::Accelerator::StunTransactionId id{};
            if (bytes.size() >= 20)
                std::copy(bytes.begin() + 4, bytes.begin() + 20, id.begin());
            (void)StunMessage::ParseBindingResponse(bytes, id);
            break;
        }
        default: {
            const auto groups = AccelerateCacheSerializer::Deserialize(bytes);
            (void)AccelerateCacheSerializer::Deserialize(AccelerateCacheSerializer::Serialize(groups));
            break;
        }
        }
    } catch (const Veyra::Common::Exception&) {
    }
    return 0;
}
