// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/steam-idle-card/runner/SteamIdleSettings.h"

#include "common/core/settings/SettingsPropertySet.h"
#include "common/core/settings/SettingsStoreDefinitions.h"

namespace Veyra::Zentrix::Settings {

using Veyra::Zentrix::Client::SettingsPropertyOf;
using Veyra::Zentrix::Client::SettingsPropertySet;

namespace {

// Ties the header's list of settings to one shared set of properties, and builds the accessors,
// the runner's snapshot and the blacklist calls on it. The list is expanded here for the property
// members and again for the accessors, so both follow from one entry in the header.
struct SteamIdleProperties {
    VEYRA_SETTINGS_PROPERTIES(SteamIdleSettings_, VEYRA_STEAM_IDLE_SETTINGS)
};

SteamIdleProperties& IdleP()
{
    return SettingsPropertySet<SteamIdleProperties>::Get();
}

} // namespace

// The default value in the list falls into the variadic part, which an accessor does not use. The
// entry for MaxIdleCount becomes SteamIdleSettings::MaxIdleCount(), returning
// IdleP().MaxIdleCount.
#define VEYRA_STEAM_IDLE_SETTINGS_ACCESSOR(Name, Type, ...)                                                            \
    SteamIdleSettings::Property<Type>& SteamIdleSettings::Name()                                                       \
    {                                                                                                                  \
        return IdleP().Name;                                                                                           \
    }
VEYRA_STEAM_IDLE_SETTINGS(VEYRA_STEAM_IDLE_SETTINGS_ACCESSOR)
#undef VEYRA_STEAM_IDLE_SETTINGS_ACCESSOR

Veyra::Zentrix::Plugins::SteamIdleCard::IdleRunnerSettings SteamIdleSettings::RunnerSettings()
{
    // A snapshot: a setting changed later shows only in the next call. A stored SwitchTime of 0 is
    // passed on as 0, and EffectiveSwitchTime() makes it 5000.
    Veyra::Zentrix::Plugins::SteamIdleCard::IdleRunnerSettings settings;
    settings.Rule = IdleRule().ActualValue();
    settings.MaxIdleCount = MaxIdleCount().ActualValue();
    settings.MinRunTime = MinRunTime().ActualValue();
    settings.SwitchTime = SwitchTime().ActualValue();
    settings.RefreshBadgesTime = RefreshBadgesTime().ActualValue();
    return settings;
}

bool SteamIdleSettings::IsBlacklistedApp(std::uint32_t appId)
{
    return BlacklistAppList().ContainsKey(appId);
}

void SteamIdleSettings::ToggleBlacklistedApp(std::uint32_t appId, const QString& name)
{
    // Remove() doubles as the membership test: only when it took nothing out is the app added.
    if (!BlacklistAppList().Remove(appId)) {
        BlacklistAppList().Add(appId, name);
    }
}

void SteamIdleSettings::ResetForTesting()
{
    SettingsPropertySet<SteamIdleProperties>::ResetForTesting();
}

} // namespace Veyra::Zentrix::Settings

namespace Veyra::Zentrix::Client {
VEYRA_INSTANTIATE_SETTINGS_STORE(Veyra::Zentrix::Settings::SteamIdleSettings_)
}

LUMORA_INSTANTIATE_RECORD_BINARY_CODEC(Veyra::Zentrix::Settings::SteamIdleSettings_);
