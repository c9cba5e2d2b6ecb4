// SPDX-License-Identifier: GPL-3.0-or-later
// The game window tool's one setting, its list of per-process window rules, stored as
// "Settings/GameWindowToolsSettings.json" under the game-tools plugin's data folder by the
// settings framework (file handling, backups, recovery of an unreadable file, change events and
// automatic saving). The file's root object holds one property "GameWindowToolsSettings" whose
// value is {"Rules": [...] | null}; each rule is written with all eight properties in the order of
// NativeWindowRule's field list, "BackgroundPriority" as its member name ("Unchanged",
// "BelowNormal", "Idle"). Reading also takes the priority as its number, gives a missing property
// its type's default and ignores unknown properties. This is the form the tool's own rules file
// had at the same place, so rules saved before the settings framework took it over read as they
// are.
#pragma once

#include "common/core/settings/SettingsDeclaration.h"
#include "common/core/settings/SettingsEnumTraits.h"

#include "common/core/window-tools/NativeWindowRecords.h"

#include <memory>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Client {

template <>
struct SettingsEnumTraits<Models::NativeWindowBackgroundPriority> {
    using E = Models::NativeWindowBackgroundPriority;
    static constexpr std::string_view TypeName = "NativeWindowBackgroundPriority";
    static constexpr std::array<SettingsEnumMember<E>, 3> Members{{
        {E::Unchanged, "Unchanged"},
        {E::BelowNormal, "BelowNormal"},
        {E::Idle, "Idle"},
    }};
};

using NativeWindowRuleList = std::shared_ptr<std::vector<Models::NativeWindowRule>>;

// clang-format off
#define VEYRA_GAME_WINDOW_TOOLS_SETTINGS(X)                                                                           \
    X(Rules, NativeWindowRuleList, nullptr)
// clang-format on

struct GameWindowToolsSettings_ {
    static constexpr std::string_view Name = "GameWindowToolsSettings";
    static constexpr std::string_view TypeName = "GameWindowToolsSettings_";

    VEYRA_SETTINGS_MODEL(GameWindowToolsSettings_, VEYRA_GAME_WINDOW_TOOLS_SETTINGS)
};

class GameWindowToolsSettings
{
public:
    GameWindowToolsSettings() = delete;

    template <typename T>
    using Property = SettingsPropertyOf<T, GameWindowToolsSettings_>;

    // The rules (none: no list was ever saved). Assigning a list whose rules are pairwise equal
    // to the stored ones writes nothing and announces nothing.
    VEYRA_SETTINGS_ACCESSORS(VEYRA_GAME_WINDOW_TOOLS_SETTINGS)

    // Tests only: drops the properties.
    static void ResetForTesting();
};

VEYRA_EXTERN_SETTINGS_STORE(GameWindowToolsSettings_)

} // namespace Veyra::Zentrix::Client

LUMORA_DECLARE_RECORD_CODEC(Veyra::Zentrix::Client::GameWindowToolsSettings_);
