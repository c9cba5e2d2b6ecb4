// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/core/SecurityServiceLegacyProtection.h"

#include "common/core/security/CryptographicException.h"
#include "common/core/security/ISecurityService.h"

#include <qcoro/qcorotask.h>

namespace Veyra::Zentrix::Plugins::Authenticator {

// Bridges the vault's synchronous field protection to the host security service, whose operations
// are coroutines: both methods block in QCoro::waitFor until the task has ended. ProtectEmbedded
// throws when no bytes come back, while Read throws nothing of its own and answers with a code,
// which callers must check before using the bytes.
SecurityServiceLegacyProtection::SecurityServiceLegacyProtection(
    std::shared_ptr<Veyra::Common::ISecurityService> security)
    : security_(std::move(security))
{
}

QByteArray SecurityServiceLegacyProtection::ProtectEmbedded(const QByteArray& plain)
{
    auto result = QCoro::waitFor(security_->EB(plain, Veyra::Common::EncryptionMode::EmbeddedAes));
    if (!result || result->isEmpty())
        throw Veyra::Common::CryptographicException("Authenticator encoding failed.");
    // A detached copy, so that wiping the caller's input can never wipe the stored field.
    return QByteArray(result->constData(), result->size());
}

std::pair<std::optional<QByteArray>, int> SecurityServiceLegacyProtection::Read(const QByteArray& blob,
                                                                                const QString& password)
{
    // An empty password is passed on as absent, not as an empty string.
    auto [bytes, code] =
        QCoro::waitFor(security_->DB2(blob, password.isEmpty() ? std::nullopt : std::optional<QString>(password)));
    if (code != Veyra::Common::DResultCode::Success)
        return {std::nullopt, static_cast<int>(code)};
    // Success without bytes becomes 400, so that 200 comes only with a value.
    if (!bytes)
        return {std::nullopt, 400};
    return {QByteArray(bytes->constData(), bytes->size()), 200};
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
