// SPDX-License-Identifier: GPL-3.0-or-later
// The current-user binding of vault envelopes on this system: the local data protection, sealed
// under the per-user key file and bound to the user id and the machine identity. A body bound by
// another user, or on another machine, does not open (the envelope reports 902).
#pragma once

#include "authenticator-library/AuthenticatorEnvelope.h"

#include <memory>

namespace Veyra::Common {
class IProtectedData;
}

namespace Veyra::Zentrix::Plugins::Authenticator {

// Thread-safe when the protected data is (the local data protection is).
class AuthenticatorCurrentUserProtection final : public ICurrentUserProtection
{
public:
    explicit AuthenticatorCurrentUserProtection(std::shared_ptr<Veyra::Common::IProtectedData> protectedData);

    // Both fail with CryptographicException "Current-user data protection failed." (the cause
    // as inner failure); the unprotected copy inside Qt's buffer is wiped before it is released.
    std::vector<std::uint8_t> Protect(std::span<const std::uint8_t> data) override;
    std::vector<std::uint8_t> Unprotect(std::span<const std::uint8_t> data) override;

private:
    std::shared_ptr<Veyra::Common::IProtectedData> protectedData_;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator
