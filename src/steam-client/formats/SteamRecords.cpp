// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/formats/SteamRecords.h"

#include "common/base/serialization/MessagePackSerializer.h"
#include "common/base/serialization/RecordCodecDefinitions.h"

#include <nlohmann/json.hpp>

LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::SteamClient::DisableAuthorizedDevice);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::SteamClient::ModifiedApp);

namespace Veyra::SteamClient {

std::vector<std::byte> WriteLegacyAppInfoEditsFile(const std::vector<ModifiedApp>& records)
{
    return Common::MessagePackSerializer::Serialize(records);
}

} // namespace Veyra::SteamClient
