// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-list/services/GameLibrarySettings.h"

#include "common/core/settings/SettingsPropertySet.h"
#include "common/core/settings/SettingsStoreDefinitions.h"

namespace Veyra::Zentrix::Client {

std::shared_ptr<GameLibrarySettingsDetail::AppTypeSet> GameLibrarySettingsDetail::DefaultTypeFilter()
{
    using SteamClient::SteamAppType;
    auto types = std::make_shared<AppTypeSet>();
    for (SteamAppType type : {SteamAppType::Game, SteamAppType::Application, SteamAppType::Demo, SteamAppType::Beta})
        types->Add(type);
    return types;
}

namespace {

struct Properties {
    VEYRA_SETTINGS_PROPERTIES(GameLibrarySettings_, VEYRA_GAME_LIBRARY_SETTINGS)
};

Properties& P()
{
    return SettingsPropertySet<Properties>::Get();
}

} // namespace

#define VEYRA_GAME_LIBRARY_SETTINGS_ACCESSOR(Name, Type, ...)                                                          \
    GameLibrarySettings::Property<Type>& GameLibrarySettings::Name()                                                   \
    {                                                                                                                  \
        return P().Name;                                                                                               \
    }
VEYRA_GAME_LIBRARY_SETTINGS(VEYRA_GAME_LIBRARY_SETTINGS_ACCESSOR)
#undef VEYRA_GAME_LIBRARY_SETTINGS_ACCESSOR

std::optional<std::vector<std::pair<std::uint32_t, QString>>> GameLibrarySettings::AutoIdleApps()
{
    if (!IsAutoAFKApps().Value())
        return std::nullopt;
    std::vector<std::pair<std::uint32_t, QString>> apps;
    if (const auto list = AFKAppList().Value()) {
        for (const auto& [id, name] : *list)
            apps.emplace_back(id, name);
    }
    return apps;
}

std::map<std::uint32_t, std::string> GameLibrarySettings::HiddenApps()
{
    std::map<std::uint32_t, std::string> hidden;
    if (const auto list = HideGameList().Value()) {
        for (const auto& [id, name] : *list)
            hidden.emplace(id, name.toStdString());
    }
    return hidden;
}

void GameLibrarySettings::ResetForTesting()
{
    SettingsPropertySet<Properties>::ResetForTesting();
}

VEYRA_INSTANTIATE_SETTINGS_STORE(GameLibrarySettings_)

} // namespace Veyra::Zentrix::Client

LUMORA_INSTANTIATE_RECORD_BINARY_CODEC(Veyra::Zentrix::Client::GameLibrarySettings_);
