// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a DNS response: parsing either fails with the codec's failures or gives answers
// whose addresses are well-formed; validation never crashes.
#include "plugins/accelerator/web-acceleration/records/DnsMessage.h"

#include "common/base/system/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Veyra::Zentrix::Plugins::Accelerator;
    if (size > 4096)
        return 0;
    const std::span bytes(reinterpret_cast<const std::byte*>(data), size);
    try {
        const DnsQueryUdpResponse response(bytes);
        for (const auto& address : response.GetAddresses()) {
            if (address.empty() || address.size() > 45)
                std::abort();
        }
        try {
            ValidateDnsResponse(response, response.QueryId);
        } catch (const Veyra::Common::IOException&) {
        }
    } catch (const Veyra::Common::Exception&) {
    }
    return 0;
}
