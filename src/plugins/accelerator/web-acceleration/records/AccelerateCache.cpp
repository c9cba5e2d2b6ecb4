// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/records/AccelerateCache.h"

#include "common/base/serialization/MessagePackSerializer.h"

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {

Common::MessagePackOptions CacheOptions()
{
    auto options = Common::MessagePackOptions::Lz4BlockArrayDefault();
    // A cache is a few hundred kilobytes; nothing legitimate comes near this.
    options.MaximumDecompressedLength = 64 * 1024 * 1024;
    return options;
}

} // namespace

std::vector<std::byte>
AccelerateCacheSerializer::Serialize(const WebService::List<WebService::AccelerateProjectGroupDTO>& groups)
{
    return Common::MessagePackSerializer::Serialize(groups, CacheOptions());
}

WebService::List<WebService::AccelerateProjectGroupDTO>
AccelerateCacheSerializer::Deserialize(std::span<const std::byte> bytes)
{
    return Common::MessagePackSerializer::Deserialize<WebService::List<WebService::AccelerateProjectGroupDTO>>(
        bytes, CacheOptions());
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
