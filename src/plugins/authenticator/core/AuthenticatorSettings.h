// SPDX-License-Identifier: GPL-3.0-or-later
// The authenticator plugin's settings, stored as "Settings/AuthenticatorSettings.json" in the
// plugin's data folder: RequireWindowsHello, the older two-step check of a password vault (the
// vault helper reads it when it decides how to unlock and switches it off after one successful
// unlock with the password); AutoLockMinutes, the minutes without activity on the authenticator
// page after which an open vault with a lock locks again (0: never); ConfirmationPoller, the
// period and action of the Steam confirmation pollers in their text form ("null": none).
#pragma once

#include "plugins/authenticator/core/AuthenticatorHelper.h"

#include "common/core/settings/SettingsDeclaration.h"

#include <QString>

#include <optional>
#include <string_view>

namespace Veyra::Zentrix::Client {

// clang-format off
#define VEYRA_AUTHENTICATOR_SETTINGS(X)                                                                               \
    X(RequireWindowsHello, bool, false)                                                                                \
    X(AutoLockMinutes, std::int32_t, 5)                                                                                \
    X(ConfirmationPoller, std::optional<QString>, std::nullopt)
// clang-format on

struct AuthenticatorSettings_ {
    static constexpr std::string_view Name = "AuthenticatorSettings";
    static constexpr std::string_view TypeName = "AuthenticatorSettings_";

    VEYRA_SETTINGS_MODEL(AuthenticatorSettings_, VEYRA_AUTHENTICATOR_SETTINGS)
};

class AuthenticatorSettings
{
public:
    AuthenticatorSettings() = delete;

    template <typename T>
    using Property = SettingsPropertyOf<T, AuthenticatorSettings_>;

    VEYRA_SETTINGS_ACCESSORS(VEYRA_AUTHENTICATOR_SETTINGS)

    // Tests only: drops the properties.
    static void ResetForTesting();
};

VEYRA_EXTERN_SETTINGS_STORE(AuthenticatorSettings_)

} // namespace Veyra::Zentrix::Client

LUMORA_DECLARE_RECORD_CODEC(Veyra::Zentrix::Client::AuthenticatorSettings_);

namespace Veyra::Zentrix::Plugins::Authenticator {

// The vault helper's view of the settings above. UI thread.
class AuthenticatorSettingsAccess final : public IAuthenticatorSettings
{
public:
    bool RequireWindowsHello() const override;
    void TurnOffRequireWindowsHello() override;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator
