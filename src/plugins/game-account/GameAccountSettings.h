// SPDX-License-Identifier: GPL-3.0-or-later
// The account switcher's settings, stored by the settings framework as
// "Settings/GameAccountSettings.json" under the plugin's data folder (root property
// "GameAccountSettings"): the user's remarks on saved accounts (key: platform name + "-" + account
// id), the lent-library devices the user switched off, the table platforms shown as tabs, each
// table platform's launcher path (by FullName), and whether Steam cards show the sign-in name.
// A property the file leaves out keeps its default (empty collections, false).
#pragma once

#include "common/core/settings/SettingsCollections.h"
#include "common/core/settings/SettingsDeclaration.h"
#include "common/core/settings/SettingsFields.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Client {

// One table platform's own setting: the launcher path the user chose over the row's default.
struct GameAccountPlatformSettings {
    std::optional<QString> PlatformPath;

    static constexpr std::string_view TypeName = "PlatformSettings";
    static constexpr auto Fields = std::make_tuple(Field("PlatformPath", &GameAccountPlatformSettings::PlatformPath));
    friend bool operator==(const GameAccountPlatformSettings&, const GameAccountPlatformSettings&) = default;
};

// A lent-library device of Steam that the user switched off (kept so that it can be switched on
// again): the lender's 32-bit account id and the entry's values in Steam's config.vdf.
struct GameAccountDisabledDevice {
    std::int64_t SteamId3_Int = 0;
    std::int64_t Timeused = 0;
    std::optional<QString> Description;
    std::optional<QString> Tokenid;

    static constexpr std::string_view TypeName = "DisableAuthorizedDevice";
    static constexpr auto Fields = std::make_tuple(Field("SteamId3_Int", &GameAccountDisabledDevice::SteamId3_Int),
                                                   Field("Timeused", &GameAccountDisabledDevice::Timeused),
                                                   Field("Description", &GameAccountDisabledDevice::Description),
                                                   Field("Tokenid", &GameAccountDisabledDevice::Tokenid));
    friend bool operator==(const GameAccountDisabledDevice&, const GameAccountDisabledDevice&) = default;
};

namespace GameAccountSettingsTypes {
using RemarkMap = OrderedMap<QString, std::optional<QString>>;
using DeviceList = std::vector<GameAccountDisabledDevice>;
using PlatformSet = OrderedSet<QString>;
using PlatformSettingsMap = OrderedMap<QString, std::shared_ptr<GameAccountPlatformSettings>>;
} // namespace GameAccountSettingsTypes

// clang-format off
#define VEYRA_GAME_ACCOUNT_SETTINGS(X)                                                                                \
    X(AccountRemarks, std::shared_ptr<GameAccountSettingsTypes::RemarkMap>, std::make_shared<GameAccountSettingsTypes::RemarkMap>()) \
    X(DisableAuthorizedDevice, std::shared_ptr<GameAccountSettingsTypes::DeviceList>, std::make_shared<GameAccountSettingsTypes::DeviceList>()) \
    X(EnablePlatforms, std::shared_ptr<GameAccountSettingsTypes::PlatformSet>, std::make_shared<GameAccountSettingsTypes::PlatformSet>()) \
    X(PlatformSettings, std::shared_ptr<GameAccountSettingsTypes::PlatformSettingsMap>, std::make_shared<GameAccountSettingsTypes::PlatformSettingsMap>()) \
    X(IsShowAccountName, bool, false)
// clang-format on

struct GameAccountSettings_ {
    using RemarkMap = GameAccountSettingsTypes::RemarkMap;
    using DeviceList = GameAccountSettingsTypes::DeviceList;
    using PlatformSet = GameAccountSettingsTypes::PlatformSet;
    using PlatformSettingsMap = GameAccountSettingsTypes::PlatformSettingsMap;

    static constexpr std::string_view Name = "GameAccountSettings";
    static constexpr std::string_view TypeName = "GameAccountSettings_";

    VEYRA_SETTINGS_MODEL(GameAccountSettings_, VEYRA_GAME_ACCOUNT_SETTINGS)
};

class GameAccountSettings
{
public:
    GameAccountSettings() = delete;

    template <typename T>
    using Property = SettingsPropertyOf<T, GameAccountSettings_>;

    VEYRA_SETTINGS_ACCESSORS(VEYRA_GAME_ACCOUNT_SETTINGS)

    // The remark key of an account: "<platform name>-<account id>".
    static QString RemarkKey(const QString& platformName, const QString& accountId)
    {
        return platformName + QLatin1Char('-') + accountId;
    }

    // Tests only: drops the properties.
    static void ResetForTesting();
};

VEYRA_EXTERN_SETTINGS_STORE(GameAccountSettings_)

} // namespace Veyra::Zentrix::Client

LUMORA_DECLARE_RECORD_CODEC(Veyra::Zentrix::Client::GameAccountPlatformSettings);
LUMORA_DECLARE_RECORD_CODEC(Veyra::Zentrix::Client::GameAccountDisabledDevice);
LUMORA_DECLARE_RECORD_CODEC(Veyra::Zentrix::Client::GameAccountSettings_);
