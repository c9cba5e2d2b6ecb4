// SPDX-License-Identifier: GPL-3.0-or-later
// Small records of the Steam integration with their stored forms (compact binary object form,
// MessagePack array, JSON by member name), all driven by one field list each:
// - DisableAuthorizedDevice: a device the user took out of Steam's lent-library list, kept by
//   the account switcher's settings so that it can be put back;
// - ModifiedApp: one record of the legacy edits file "modifications.vdf" (app id, an unused byte
//   array, the changed app-info properties as an inline-key property table).
// Plain values; any thread. Decoders meet damaged bytes with the serializer's failures.
#pragma once

#include "common/base/serialization/BinaryCodecs.h"
#include "common/base/serialization/FieldText.h"
#include "common/base/serialization/Record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace Veyra::SteamClient {

// Compact form: member count 4, two 8-byte little-endian integers, two texts; 255 = none.
// MessagePack: an array of 4 (two integers, two strings or nil).
struct DisableAuthorizedDevice {
    std::int64_t SteamId3_Int = 0;
    std::int64_t Timeused = 0;
    std::optional<std::string> Description;
    std::optional<std::string> Tokenid;

    static constexpr auto Fields =
        std::make_tuple(Common::Field("SteamId3_Int", &DisableAuthorizedDevice::SteamId3_Int),
                        Common::Field("Timeused", &DisableAuthorizedDevice::Timeused),
                        Common::Field("Description", &DisableAuthorizedDevice::Description),
                        Common::Field("Tokenid", &DisableAuthorizedDevice::Tokenid));
    friend bool operator==(const DisableAuthorizedDevice&, const DisableAuthorizedDevice&) = default;
};

// Compact form: member count 3, the app id as 4 bytes little-endian, each byte array as a signed
// 32-bit length (-1 = none) and its bytes. MessagePack: an array of 3 (the id, two binaries or nil).
struct ModifiedApp {
    std::uint32_t AppId = 0;
    std::optional<std::vector<std::uint8_t>> OriginalData;
    // The changed properties: a property table with inline keys whose root holds "appinfo".
    std::optional<std::vector<std::uint8_t>> Changes;

    static constexpr auto Fields = std::make_tuple(Common::Field("AppId", &ModifiedApp::AppId),
                                                   Common::Field("OriginalData", &ModifiedApp::OriginalData),
                                                   Common::Field("Changes", &ModifiedApp::Changes));
    friend bool operator==(const ModifiedApp&, const ModifiedApp&) = default;
};

// The bytes of a legacy edits file: a MessagePack array of the records.
std::vector<std::byte> WriteLegacyAppInfoEditsFile(const std::vector<ModifiedApp>& records);

} // namespace Veyra::SteamClient

LUMORA_DECLARE_RECORD_CODEC(Veyra::SteamClient::DisableAuthorizedDevice);
LUMORA_DECLARE_RECORD_CODEC(Veyra::SteamClient::ModifiedApp);
