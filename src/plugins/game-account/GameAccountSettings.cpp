// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-account/GameAccountSettings.h"

#include "common/core/settings/SettingsPropertySet.h"
#include "common/core/settings/SettingsStoreDefinitions.h"

namespace Veyra::Zentrix::Client {

namespace {

// Builds the account switcher's settings from the one list VEYRA_GAME_ACCOUNT_SETTINGS: it expands
// once into the members of a property set and once into the static accessors that return
// references into that set, so a setting added to the list appears in both.
struct Properties {
    VEYRA_SETTINGS_PROPERTIES(GameAccountSettings_, VEYRA_GAME_ACCOUNT_SETTINGS)
};

Properties& P()
{
    return SettingsPropertySet<Properties>::Get();
}

} // namespace

// The variadic part takes the list's default value, which the accessor does not use.
#define VEYRA_GAME_ACCOUNT_SETTINGS_ACCESSOR(Name, Type, ...)                                                          \
    GameAccountSettings::Property<Type>& GameAccountSettings::Name()                                                   \
    {                                                                                                                  \
        return P().Name;                                                                                               \
    }
VEYRA_GAME_ACCOUNT_SETTINGS(VEYRA_GAME_ACCOUNT_SETTINGS_ACCESSOR)
#undef VEYRA_GAME_ACCOUNT_SETTINGS_ACCESSOR

void GameAccountSettings::ResetForTesting()
{
    SettingsPropertySet<Properties>::ResetForTesting();
}

VEYRA_INSTANTIATE_SETTINGS_STORE(GameAccountSettings_)

} // namespace Veyra::Zentrix::Client

// These lines pair one for one with the codec declarations at the end of the header.
LUMORA_INSTANTIATE_RECORD_BINARY_CODEC(Veyra::Zentrix::Client::GameAccountPlatformSettings);
LUMORA_INSTANTIATE_RECORD_BINARY_CODEC(Veyra::Zentrix::Client::GameAccountDisabledDevice);
LUMORA_INSTANTIATE_RECORD_BINARY_CODEC(Veyra::Zentrix::Client::GameAccountSettings_);
