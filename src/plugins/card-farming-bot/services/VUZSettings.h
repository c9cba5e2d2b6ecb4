// SPDX-License-Identifier: GPL-3.0-or-later
// The card-farming bot plugin's settings, stored as "Settings/VUZSettings.json" in the plugin's
// data folder: where the bot's executable is, whether it starts with the console page and is
// checked before each start, the console's size, the port of the bot's local HTTP interface, and
// where the bots' Steam avatars come from (empty: Steam's avatar host), and the bot a download
// replaced until the new one has started once.
// The integers are stored as given; readers clamp what they need (the port).
#pragma once

#include "common/core/settings/SettingsDeclaration.h"

#include <cstdint>
#include <string_view>

namespace Veyra::Zentrix::Settings {

// clang-format off
#define VEYRA_VUZ_SETTINGS(X)                                                                                          \
    X(ArchiSteamFarmExePath, std::optional<QString>, std::optional<QString>{QString()})                                \
    X(AutoRunArchiSteamFarm, bool, false)                                                                              \
    X(CheckArchiSteamFarmExe, bool, false)                                                                             \
    X(ConsoleMaxLineDefault, std::int32_t, 200)                                                                        \
    X(MinRangeConsoleMaxLine, std::int32_t, 200)                                                                       \
    X(MaxRangeConsoleMaxLine, std::int32_t, 5000)                                                                      \
    X(ConsoleMaxLine, std::int32_t, 200)                                                                               \
    X(ConsoleFontSizeDefault, std::int32_t, 14)                                                                        \
    X(MinRangeConsoleFontSize, std::int32_t, 8)                                                                        \
    X(MaxRangeConsoleFontSize, std::int32_t, 24)                                                                       \
    X(ConsoleFontSize, std::int32_t, 14)                                                                               \
    X(IPCPortIdValue, std::int32_t, 6242)                                                                              \
    X(IPCPortId, std::int32_t, 6242)                                                                                   \
    X(IPCPortOccupiedRandom, bool, true)                                                                               \
    X(SteamAvatarUrl, std::optional<QString>, std::optional<QString>{QString()})                                       \
    X(PreviousArchiSteamFarmExePath, std::optional<QString>, std::optional<QString>{QString()})
// clang-format on

struct VUZSettings_ {
    static constexpr std::string_view Name = "VUZSettings";
    static constexpr std::string_view TypeName = "VUZSettings_";

    VEYRA_SETTINGS_MODEL(VUZSettings_, VEYRA_VUZ_SETTINGS)
};

class VUZSettings
{
public:
    VUZSettings() = delete;

    template <typename T>
    using Property = Veyra::Zentrix::Client::SettingsPropertyOf<T, VUZSettings_>;

    VEYRA_SETTINGS_ACCESSORS(VEYRA_VUZ_SETTINGS)

    // The executable path, or the empty text when it is unset or blank.
    static QString ExePath();
    // The address the avatar files are under, without a trailing "/".
    static QString AvatarBaseUrl();
    static constexpr const char* DefaultAvatarBaseUrl = "https://avatars.steamstatic.com";

    // Tests only: drops the properties.
    static void ResetForTesting();
};

} // namespace Veyra::Zentrix::Settings

namespace Veyra::Zentrix::Client {
VEYRA_EXTERN_SETTINGS_STORE(Veyra::Zentrix::Settings::VUZSettings_)
}

LUMORA_DECLARE_RECORD_CODEC(Veyra::Zentrix::Settings::VUZSettings_);
