// SPDX-License-Identifier: GPL-3.0-or-later
// The data-protection service: layers the embedded, secondary-password and local protections
// as the chosen EncryptionMode says, behind a 4-byte mode marker.
#pragma once

#include "common/core/security/EmbeddedAesDataProtectionProvider.h"
#include "common/core/security/ISecurityService.h"
#include "common/core/security/LocalDataProtectionProvider.h"
#include "common/core/security/SecondaryPasswordDataProtectionProvider.h"

#include <memory>

namespace Veyra::Common {

class IServiceProvider;

// Output: the mode as 4 bytes, then the outermost layer's output. On reading only the low byte
// of the marker counts. Stateless apart from its providers; thread-safe.
class SecurityService : public ISecurityService
{
public:
    SecurityService(std::shared_ptr<IEmbeddedAesDataProtectionProvider> embedded,
                    std::shared_ptr<ILocalDataProtectionProvider> local,
                    std::shared_ptr<ISecondaryPasswordDataProtectionProvider> secondaryPassword);
    // Resolves the three providers (all required).
    explicit SecurityService(IServiceProvider& provider);

    QCoro::Task<std::optional<QByteArray>> E(std::optional<QString> value, EncryptionMode mode,
                                             std::optional<QString> secondaryPassword = {}) override;
    QCoro::Task<std::optional<QByteArray>> EB(std::optional<QByteArray> value, EncryptionMode mode,
                                              std::optional<QString> secondaryPassword = {}) override;
    QCoro::Task<std::optional<QString>> D(std::optional<QByteArray> value,
                                          std::optional<QString> secondaryPassword = {}) override;
    QCoro::Task<std::pair<std::optional<QString>, DResultCode>>
    D2(std::optional<QByteArray> value, std::optional<QString> secondaryPassword = {}) override;
    QCoro::Task<std::optional<QByteArray>> DB(std::optional<QByteArray> value,
                                              std::optional<QString> secondaryPassword = {}) override;
    QCoro::Task<std::pair<std::optional<QByteArray>, DResultCode>>
    DB2(std::optional<QByteArray> value, std::optional<QString> secondaryPassword = {}) override;

private:
    std::shared_ptr<IEmbeddedAesDataProtectionProvider> embedded_;
    std::shared_ptr<ILocalDataProtectionProvider> local_;
    std::shared_ptr<ISecondaryPasswordDataProtectionProvider> secondaryPassword_;
};

} // namespace Veyra::Common
