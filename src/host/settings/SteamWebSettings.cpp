// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/settings/SteamWebSettings.h"

#include "common/core/settings/SettingsPropertySet.h"
#include "common/core/settings/SettingsStoreDefinitions.h"

namespace Veyra::Zentrix::Client {

namespace {

struct Properties {
    VEYRA_SETTINGS_PROPERTIES(SteamWebSettings_, VEYRA_STEAM_WEB_SETTINGS)
};

Properties& P()
{
    return SettingsPropertySet<Properties>::Get();
}

} // namespace

#define VEYRA_STEAM_WEB_SETTINGS_ACCESSOR(Name, Type, ...)                                                             \
    SteamWebSettings::Property<Type>& SteamWebSettings::Name()                                                         \
    {                                                                                                                  \
        return P().Name;                                                                                               \
    }
VEYRA_STEAM_WEB_SETTINGS(VEYRA_STEAM_WEB_SETTINGS_ACCESSOR)
#undef VEYRA_STEAM_WEB_SETTINGS_ACCESSOR

void SteamWebSettings::ResetForTesting()
{
    SettingsPropertySet<Properties>::ResetForTesting();
}

VEYRA_INSTANTIATE_SETTINGS_STORE(SteamWebSettings_)

} // namespace Veyra::Zentrix::Client

LUMORA_INSTANTIATE_RECORD_BINARY_CODEC(Veyra::Zentrix::Client::SteamWebSettings_);
