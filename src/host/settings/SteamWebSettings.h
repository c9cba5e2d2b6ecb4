// SPDX-License-Identifier: GPL-3.0-or-later
// Where the Steam web access talks to: Steam's sites, the card-price and artwork services, and
// the artwork service's API key (none is built in: artwork lookups stay off until the user sets
// one). Each address is the site's root, https by default; tests and special networks point them
// elsewhere. Stored as "Settings/SteamWebSettings.json".
#pragma once

#include "common/core/settings/SettingsDeclaration.h"

#include <QString>

#include <optional>
#include <string_view>
#include <tuple>

namespace Veyra::Zentrix::Client {

// clang-format off
#define VEYRA_STEAM_WEB_SETTINGS(X)                                                                                   \
    X(SteamWebApiUrl, std::optional<QString>, QStringLiteral("https://api.steampowered.com"))                        \
    X(SteamStoreUrl, std::optional<QString>, QStringLiteral("https://store.steampowered.com"))                       \
    X(SteamLoginUrl, std::optional<QString>, QStringLiteral("https://login.steampowered.com"))                       \
    X(SteamCommunityUrl, std::optional<QString>, QStringLiteral("https://steamcommunity.com"))                       \
    X(SteamChatUrl, std::optional<QString>, QStringLiteral("https://steam-chat.com"))                                \
    X(CardPriceServiceUrl, std::optional<QString>, QStringLiteral("https://api.augmentedsteam.com"))                 \
    X(SteamGridDBUrl, std::optional<QString>, QStringLiteral("https://www.steamgriddb.com"))                         \
    X(SteamGridDBApiKey, std::optional<QString>, std::nullopt)
// clang-format on

struct SteamWebSettings_ {
    static constexpr std::string_view Name = "SteamWebSettings";
    static constexpr std::string_view TypeName = "SteamWebSettings_";

    VEYRA_SETTINGS_MODEL(SteamWebSettings_, VEYRA_STEAM_WEB_SETTINGS)
};

class SteamWebSettings
{
public:
    SteamWebSettings() = delete;

    template <typename T>
    using Property = SettingsPropertyOf<T, SteamWebSettings_>;

    VEYRA_SETTINGS_ACCESSORS(VEYRA_STEAM_WEB_SETTINGS)

    // Tests only: drops the properties so that the next use creates them again.
    static void ResetForTesting();
};

VEYRA_EXTERN_SETTINGS_STORE(SteamWebSettings_)

} // namespace Veyra::Zentrix::Client

LUMORA_DECLARE_RECORD_CODEC(Veyra::Zentrix::Client::SteamWebSettings_);
