// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/core/AuthenticatorSettings.h"

#include "common/core/settings/SettingsPropertySet.h"
#include "common/core/settings/SettingsStoreDefinitions.h"

namespace Veyra::Zentrix::Client {

namespace {

struct Properties {
    VEYRA_SETTINGS_PROPERTIES(AuthenticatorSettings_, VEYRA_AUTHENTICATOR_SETTINGS)
};

Properties& P()
{
    return SettingsPropertySet<Properties>::Get();
}

} // namespace

#define VEYRA_AUTHENTICATOR_SETTINGS_ACCESSOR(Name, Type, ...)                                                         \
    AuthenticatorSettings::Property<Type>& AuthenticatorSettings::Name()                                               \
    {                                                                                                                  \
        return P().Name;                                                                                               \
    }
VEYRA_AUTHENTICATOR_SETTINGS(VEYRA_AUTHENTICATOR_SETTINGS_ACCESSOR)
#undef VEYRA_AUTHENTICATOR_SETTINGS_ACCESSOR

void AuthenticatorSettings::ResetForTesting()
{
    SettingsPropertySet<Properties>::ResetForTesting();
}

VEYRA_INSTANTIATE_SETTINGS_STORE(AuthenticatorSettings_)

} // namespace Veyra::Zentrix::Client

LUMORA_INSTANTIATE_RECORD_BINARY_CODEC(Veyra::Zentrix::Client::AuthenticatorSettings_);

namespace Veyra::Zentrix::Plugins::Authenticator {

bool AuthenticatorSettingsAccess::RequireWindowsHello() const
{
    return Veyra::Zentrix::Client::AuthenticatorSettings::RequireWindowsHello().Value();
}

void AuthenticatorSettingsAccess::TurnOffRequireWindowsHello()
{
    auto& property = Veyra::Zentrix::Client::AuthenticatorSettings::RequireWindowsHello();
    if (property.Value())
        property.SetValue(false); // auto-saved by the property
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
