// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/SteamRecords.h"

#include "serialization/MessagePackSerializer.h"
#include "serialization/RecordCodecDefinitions.h"

#include <nlohmann/json.hpp>

LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::SteamClient::DisableAuthorizedDevice);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::SteamClient::ModifiedApp);

namespace Veyra::SteamClient {

std::vector<std::byte> WriteLegacyAppInfoEditsFile(const std::vector<ModifiedApp>& records)
{
    return Common::MessagePackSerializer::Serialize(records);
}

} // namespace Veyra::SteamClient
