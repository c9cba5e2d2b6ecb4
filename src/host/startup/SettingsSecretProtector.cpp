// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/startup/SettingsSecretProtector.h"

#include "common/core/common/Log.h"
#include "common/core/security/LocalKeyStore.h"

#include <exception>

namespace Veyra::Zentrix::Client {

LocalSettingsSecretProtector::LocalSettingsSecretProtector(std::shared_ptr<Veyra::Common::LocalKeyStore> keyStore)
    : keyStore_(std::move(keyStore))
{
}

QByteArray LocalSettingsSecretProtector::Protect(const QByteArray& plain)
{
    return keyStore_->Seal(plain);
}

std::optional<QByteArray> LocalSettingsSecretProtector::Unprotect(const QByteArray& protectedBytes)
{
    try {
        return keyStore_->Open(protectedBytes);
    } catch (const std::exception&) {
        // The value itself is never logged.
        Veyra::Common::Log::Warn(QStringLiteral("SettingsSecretProtector"),
                                 QStringLiteral("A protected setting does not open for this user on this machine."));
        return std::nullopt;
    }
}

void LocalSettingsSecretProtector::InstallDefault()
{
    if (!GetSettingsSecretProtector()) {
        SetSettingsSecretProtector(
            std::make_shared<LocalSettingsSecretProtector>(std::make_shared<Veyra::Common::LocalKeyStore>()));
    }
}

} // namespace Veyra::Zentrix::Client
