// SPDX-License-Identifier: GPL-3.0-or-later
// The game library's choices, stored as "Settings/GameLibrarySettings.json" under the plugin's
// data folder by the settings framework (backups, recovery of an unreadable file, change events,
// automatic saving). The root object holds one property "GameLibrarySettings" whose value has,
// in this order: "GameInstalledFilter", "GameLibraryLayoutType" (a GridLayoutType member name;
// numbers are read too, so 2 reads as CompactGrid), "GameCloudArchiveFilter", "GameTypeFiltres"
// (SteamAppType member names), "HideGameList" and "AFKAppList" (objects from the app id in decimal
// to the app's name, null while unset) and "IsAutoAFKApps".
#pragma once

#include "plugins/game-list/rules/GameListDisplayHelper.h"

#include "common/core/settings/SettingsDeclaration.h"
#include "common/core/settings/SettingsEnumTraits.h"
#include "common/core/settings/SettingsJsonCodecs.h"
#include "steam-client/formats/SteamApp.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string_view>

namespace Veyra::Zentrix::Client {

template <>
struct SettingsEnumTraits<UI::ViewModels::GridLayoutType> {
    using E = UI::ViewModels::GridLayoutType;
    static constexpr std::string_view TypeName = "GridLayoutType";
    static constexpr std::array<SettingsEnumMember<E>, 3> Members{{
        {E::List, "List"},
        {E::Grid, "Grid"},
        {E::CompactGrid, "CompactGrid"},
    }};
};

template <>
struct SettingsEnumTraits<SteamClient::SteamAppType> {
    using E = SteamClient::SteamAppType;
    static constexpr std::string_view TypeName = "SteamAppType";
    static constexpr std::array<SettingsEnumMember<E>, 20> Members{{
        {E::Unknown, "Unknown"}, {E::Game, "Game"},         {E::Application, "Application"},
        {E::Tool, "Tool"},       {E::Demo, "Demo"},         {E::Media, "Media"},
        {E::DLC, "DLC"},         {E::Guide, "Guide"},       {E::Driver, "Driver"},
        {E::Config, "Config"},   {E::Hardware, "Hardware"}, {E::Franchise, "Franchise"},
        {E::Video, "Video"},     {E::Plugin, "Plugin"},     {E::Music, "Music"},
        {E::Series, "Series"},   {E::Shortcut, "Shortcut"}, {E::DepotOnly, "DepotOnly"},
        {E::Mod, "Mod"},         {E::Beta, "Beta"},
    }};
};

namespace GameLibrarySettingsDetail {
using AppNameMap = OrderedMap<std::uint32_t, QString>;
using AppTypeSet = OrderedSet<SteamClient::SteamAppType>;
std::shared_ptr<AppTypeSet> DefaultTypeFilter();
} // namespace GameLibrarySettingsDetail

// clang-format off
#define VEYRA_GAME_LIBRARY_SETTINGS(X)                                                                                \
    X(GameInstalledFilter, bool, false)                                                                               \
    X(GameLibraryLayoutType, UI::ViewModels::GridLayoutType, UI::ViewModels::GridLayoutType::Grid)                    \
    X(GameCloudArchiveFilter, bool, false)                                                                            \
    X(GameTypeFiltres, std::shared_ptr<GameLibrarySettingsDetail::AppTypeSet>,                                        \
      GameLibrarySettingsDetail::DefaultTypeFilter())                                                                 \
    X(HideGameList, std::shared_ptr<GameLibrarySettingsDetail::AppNameMap>, nullptr)                                  \
    X(AFKAppList, std::shared_ptr<GameLibrarySettingsDetail::AppNameMap>, nullptr)                                    \
    X(IsAutoAFKApps, bool, true)
// clang-format on

struct GameLibrarySettings_ {
    static constexpr std::string_view Name = "GameLibrarySettings";
    static constexpr std::string_view TypeName = "GameLibrarySettings_";

    VEYRA_SETTINGS_MODEL(GameLibrarySettings_, VEYRA_GAME_LIBRARY_SETTINGS)
};

class GameLibrarySettings
{
public:
    GameLibrarySettings() = delete;

    template <typename T>
    using Property = SettingsPropertyOf<T, GameLibrarySettings_>;

    VEYRA_SETTINGS_ACCESSORS(VEYRA_GAME_LIBRARY_SETTINGS)

    // The idle waitlist as (app id, name) pairs, for the connect service's automatic start; none
    // when automatic idling is off.
    static std::optional<std::vector<std::pair<std::uint32_t, QString>>> AutoIdleApps();
    // The hidden apps for the app-info reads (which leave them out).
    static std::map<std::uint32_t, std::string> HiddenApps();

    // Tests only: drops the properties.
    static void ResetForTesting();
};

VEYRA_EXTERN_SETTINGS_STORE(GameLibrarySettings_)

} // namespace Veyra::Zentrix::Client

LUMORA_DECLARE_RECORD_CODEC(Veyra::Zentrix::Client::GameLibrarySettings_);
