// SPDX-License-Identifier: GPL-3.0-or-later
// The protector of the secret settings fields (the custom proxy password): sealed for this user on
// this machine with the local key store, so a settings file copied elsewhere never yields the
// secret. Installed by the UI main process before it loads the general settings.
#pragma once

#include "common/core/settings/SettingsJson.h"

#include <memory>

namespace Veyra::Common {
class LocalKeyStore;
}

namespace Veyra::Zentrix::Client {

class LocalSettingsSecretProtector final : public ISettingsSecretProtector
{
public:
    explicit LocalSettingsSecretProtector(std::shared_ptr<Veyra::Common::LocalKeyStore> keyStore);

    QByteArray Protect(const QByteArray& plain) override;
    // Nothing for bytes that were not sealed here (another user, machine, or no sealed form).
    std::optional<QByteArray> Unprotect(const QByteArray& protectedBytes) override;

    // Installs a protector over the user's default key store, once per process.
    static void InstallDefault();

private:
    std::shared_ptr<Veyra::Common::LocalKeyStore> keyStore_;
};

} // namespace Veyra::Zentrix::Client
