// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-tools/GameWindowToolsSettings.h"

#include "common/core/settings/SettingsPropertySet.h"
#include "common/core/settings/SettingsStoreDefinitions.h"

namespace Veyra::Zentrix::Client {

namespace {

// Declares one shared set of property objects from the field list in the header and builds the
// accessors from that same list. Each accessor returns a reference into the set, so a field added
// to the list gets its storage and its accessor without a change here.
struct Properties {
    VEYRA_SETTINGS_PROPERTIES(GameWindowToolsSettings_, VEYRA_GAME_WINDOW_TOOLS_SETTINGS)
};

Properties& P()
{
    return SettingsPropertySet<Properties>::Get();
}

} // namespace

// The trailing dots take the field's default value, nullptr for Rules, which an accessor does not
// need.
#define VEYRA_GAME_WINDOW_TOOLS_SETTINGS_ACCESSOR(Name, Type, ...)                                                     \
    GameWindowToolsSettings::Property<Type>& GameWindowToolsSettings::Name()                                           \
    {                                                                                                                  \
        return P().Name;                                                                                               \
    }
VEYRA_GAME_WINDOW_TOOLS_SETTINGS(VEYRA_GAME_WINDOW_TOOLS_SETTINGS_ACCESSOR)
#undef VEYRA_GAME_WINDOW_TOOLS_SETTINGS_ACCESSOR

void GameWindowToolsSettings::ResetForTesting()
{
    SettingsPropertySet<Properties>::ResetForTesting();
}

VEYRA_INSTANTIATE_SETTINGS_STORE(GameWindowToolsSettings_)

} // namespace Veyra::Zentrix::Client

LUMORA_INSTANTIATE_RECORD_BINARY_CODEC(Veyra::Zentrix::Client::GameWindowToolsSettings_);
