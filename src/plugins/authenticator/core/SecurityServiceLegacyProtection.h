// SPDX-License-Identifier: GPL-3.0-or-later
// The legacy protected form of vault fields through the host's security service: mode 1
// (embedded key) for unprotected vaults, and every mode of older rows on reading.
#pragma once

#include "plugins/authenticator/core/AccountPlatformAuthenticatorRepository.h"

#include <memory>

namespace Veyra::Common {
class ISecurityService;
}

namespace Veyra::Zentrix::Plugins::Authenticator {

// The service's operations complete without waiting for anything outside the process; they are
// run to completion here (on the vault's worker thread), so the vault code stays synchronous.
class SecurityServiceLegacyProtection final : public ILegacyFieldProtection
{
public:
    explicit SecurityServiceLegacyProtection(std::shared_ptr<Veyra::Common::ISecurityService> security);

    // Fails with CryptographicException "Authenticator encoding failed." when nothing comes back.
    QByteArray ProtectEmbedded(const QByteArray& plain) override;
    std::pair<std::optional<QByteArray>, int> Read(const QByteArray& blob, const QString& password) override;

private:
    std::shared_ptr<Veyra::Common::ISecurityService> security_;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator
