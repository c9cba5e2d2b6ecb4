// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/card-farming-bot/services/VUZSettings.h"

#include "common/core/settings/SettingsPropertySet.h"
#include "common/core/settings/SettingsStoreDefinitions.h"

namespace Veyra::Zentrix::Settings {

using Veyra::Zentrix::Client::SettingsPropertyOf;
using Veyra::Zentrix::Client::SettingsPropertySet;

namespace {

// Gives typed access to the plugin's settings through a single list macro, which generates both
// the property fields here and the accessors that return them. Callers read and write through
// those shared properties, while the two text helpers add rules for unset or blank values.
struct VuzProperties {
    VEYRA_SETTINGS_PROPERTIES(VUZSettings_, VEYRA_VUZ_SETTINGS)
};

VuzProperties& VuzP()
{
    return SettingsPropertySet<VuzProperties>::Get();
}

} // namespace

// Takes the list's default value in "..." and ignores it. Returning a reference lets callers
// write, as in IPCPortId().SetValue(port).
#define VEYRA_VUZ_SETTINGS_ACCESSOR(Name, Type, ...)                                                                   \
    VUZSettings::Property<Type>& VUZSettings::Name()                                                                   \
    {                                                                                                                  \
        return VuzP().Name;                                                                                            \
    }
VEYRA_VUZ_SETTINGS(VEYRA_VUZ_SETTINGS_ACCESSOR)
#undef VEYRA_VUZ_SETTINGS_ACCESSOR

QString VUZSettings::ExePath()
{
    const std::optional<QString> value = ArchiSteamFarmExePath().Value();
    // Trimming only decides whether the path is blank; a path with outer spaces is returned with
    // them.
    if (!value || value->trimmed().isEmpty()) {
        return {};
    }
    return *value;
}

QString VUZSettings::AvatarBaseUrl()
{
    const std::optional<QString> value = SteamAvatarUrl().Value();
    QString base = value && !value->trimmed().isEmpty() ? value->trimmed() : QString::fromLatin1(DefaultAvatarBaseUrl);
    while (base.endsWith(u'/')) {
        base.chop(1);
    }
    return base;
}

void VUZSettings::ResetForTesting()
{
    SettingsPropertySet<VuzProperties>::ResetForTesting();
}

} // namespace Veyra::Zentrix::Settings

namespace Veyra::Zentrix::Client {
VEYRA_INSTANTIATE_SETTINGS_STORE(Veyra::Zentrix::Settings::VUZSettings_)
}

LUMORA_INSTANTIATE_RECORD_BINARY_CODEC(Veyra::Zentrix::Settings::VUZSettings_);
