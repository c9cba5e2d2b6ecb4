// SPDX-License-Identifier: GPL-3.0-or-later
// The form of the local project cache "LOCAL_ACCELERATE.json" (MessagePack despite its name):
// the list of catalogue groups, each group an array of 5 and each project an array of 14 (nil
// for a missing record or text), written with LZ4 block-array compression once the plain body
// reaches 64 bytes. Readers accept the plain body and either LZ4 framing, skip unknown indexes and
// keep defaults for missing ones. Where the file lives and when it is written is the caller's.
#pragma once

#include "web-service/models/CatalogueRecords.h"

#include <cstddef>
#include <span>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

struct AccelerateCacheSerializer {
    static constexpr const char* FileName = "LOCAL_ACCELERATE.json";

    static std::vector<std::byte> Serialize(const WebService::List<WebService::AccelerateProjectGroupDTO>& groups);
    // Fails with the MessagePack codec's failures (wrong type at a known index, truncation, a
    // broken or oversized compressed block): the caller treats that as an unusable cache.
    static WebService::List<WebService::AccelerateProjectGroupDTO> Deserialize(std::span<const std::byte> bytes);
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
