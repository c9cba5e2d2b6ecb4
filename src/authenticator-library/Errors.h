// SPDX-License-Identifier: GPL-3.0-or-later
// The failure family of the authenticator library. Every kind derives from VovOzozException,
// itself an application error, so callers can catch the library's failures as one group.
#pragma once

#include "common/base/system/Exceptions.h"

#include <string>
#include <string_view>

namespace VovOzoz {

class VovOzozException : public Veyra::Common::ApplicationException
{
public:
    explicit VovOzozException(std::string message = {}, std::exception_ptr inner = nullptr);
    std::string_view TypeFullName() const noexcept override;
};

#define VOVOZOZ_DECLARE_EXCEPTION(Name, Base)                                                                          \
    class Name : public Base                                                                                           \
    {                                                                                                                  \
    public:                                                                                                            \
        explicit Name(std::string message = {}, std::exception_ptr inner = nullptr);                                   \
        std::string_view TypeFullName() const noexcept override;                                                       \
    }

// A wrong password for a protected secret.
VOVOZOZ_DECLARE_EXCEPTION(VovOzozBadPasswordException, VovOzozException);
// Password-protected secret data met without a password, or a value whose secret is still locked.
VOVOZOZ_DECLARE_EXCEPTION(VovOzozEncryptedSecretDataException, VovOzozException);
// An HMACType outside SHA1, SHA256 and SHA512.
VOVOZOZ_DECLARE_EXCEPTION(VovOzozInvalidHMACAlgorithmException, VovOzozException);
// A time service answer of the wrong shape.
VOVOZOZ_DECLARE_EXCEPTION(VovOzozInvalidSyncResponseException, VovOzozException);
// Base32 text with a character outside the alphabet.
VOVOZOZ_DECLARE_EXCEPTION(VovOzozBase32DecodingException, VovOzozException);
// A failed web request.
VOVOZOZ_DECLARE_EXCEPTION(VovOzozInvalidRequestException, VovOzozException);
VOVOZOZ_DECLARE_EXCEPTION(VovOzozInvalidSteamRequestException, VovOzozInvalidRequestException);
// Message "Unauthorised" unless one is given.
VOVOZOZ_DECLARE_EXCEPTION(VovOzozUnauthorisedRequestException, VovOzozException);
VOVOZOZ_DECLARE_EXCEPTION(VovOzozUnauthorisedSteamRequestException, VovOzozUnauthorisedRequestException);
VOVOZOZ_DECLARE_EXCEPTION(VovOzozSteamTooManyRequestsException, VovOzozException);

#undef VOVOZOZ_DECLARE_EXCEPTION

} // namespace VovOzoz
