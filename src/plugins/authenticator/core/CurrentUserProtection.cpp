// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/core/CurrentUserProtection.h"

#include "common/core/security/CryptographicException.h"
#include "common/core/security/LocalDataProtectionProvider.h"

#include <QByteArray>

#include <openssl/crypto.h>

namespace Veyra::Zentrix::Plugins::Authenticator {

namespace {

// Adapts the byte spans and vectors of the envelope code to the QByteArray interface of the
// protected-data object, which does the sealing and opening. Protect hands over its own copy of
// the plaintext, wipes that copy and returns the sealed bytes; Unprotect runs the other way and
// moves the opened bytes out before the Qt buffer is zeroed. An empty result counts as a failure
// in both directions, so an empty payload never comes back as a success.
QByteArray Copy(std::span<const std::uint8_t> data)
{
    return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

std::vector<std::uint8_t> TakeAndWipe(QByteArray& bytes)
{
    // The copy must come before the wipe, because these are the bytes the caller receives.
    std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return out;
}

} // namespace

AuthenticatorCurrentUserProtection::AuthenticatorCurrentUserProtection(
    std::shared_ptr<Veyra::Common::IProtectedData> protectedData)
    : protectedData_(std::move(protectedData))
{
}

std::vector<std::uint8_t> AuthenticatorCurrentUserProtection::Protect(std::span<const std::uint8_t> data)
{
    QByteArray input = Copy(data);
    try {
        QByteArray result = protectedData_->Protect(input);
        OPENSSL_cleanse(input.data(), static_cast<std::size_t>(input.size()));
        if (result.isEmpty())
            throw Veyra::Common::CryptographicException("Current-user data protection failed.");
        return TakeAndWipe(result);
    } catch (const Veyra::Common::CryptographicException&) {
        // Reached when the provider threw before the wipe above, or when the empty result was
        // refused after it; zeroing a second time does no harm.
        if (!input.isEmpty())
            OPENSSL_cleanse(input.data(), static_cast<std::size_t>(input.size()));
        throw;
    }
}

std::vector<std::uint8_t> AuthenticatorCurrentUserProtection::Unprotect(std::span<const std::uint8_t> data)
{
    QByteArray result;
    try {
        result = protectedData_->Unprotect(Copy(data));
    } catch (...) {
        // Whatever the provider throws becomes the one exception type that callers handle.
        throw Veyra::Common::CryptographicException("Current-user data protection failed.", std::current_exception());
    }
    if (result.isEmpty())
        throw Veyra::Common::CryptographicException("Current-user data protection failed.");
    return TakeAndWipe(result);
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
