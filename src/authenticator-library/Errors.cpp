// SPDX-License-Identifier: GPL-3.0-or-later
#include "authenticator-library/Errors.h"

namespace VovOzoz {

// Defines the constructors and type names of the library's exceptions. The root passes its message
// on unchanged, while the derived kinds come from one macro that puts a default text in place of
// an empty message before calling the base constructor. Each type name is a string literal, so the
// returned view stays valid after the exception is gone.
VovOzozException::VovOzozException(std::string message, std::exception_ptr inner)
    : Veyra::Common::ApplicationException(std::move(message), std::move(inner))
{
}

std::string_view VovOzozException::TypeFullName() const noexcept
{
    return "VovOzoz.VovOzozException";
}

// Base must be the direct base class declared in the header, since the constructor initialises it.
// #Name turns the class name into text that joins the prefix, giving for example
// "VovOzoz.VovOzozBadPasswordException".
#define VOVOZOZ_DEFINE_EXCEPTION(Name, Base, DefaultMessage)                                                           \
    Name::Name(std::string message, std::exception_ptr inner)                                                          \
        : Base(message.empty() ? std::string(DefaultMessage) : std::move(message), std::move(inner))                   \
    {                                                                                                                  \
    }                                                                                                                  \
    std::string_view Name::TypeFullName() const noexcept                                                               \
    {                                                                                                                  \
        return "VovOzoz." #Name;                                                                                       \
    }

// An empty default leaves an empty message empty. The most derived kind picks its default first,
// so a base kind's default applies only if the text it receives is still empty.
VOVOZOZ_DEFINE_EXCEPTION(VovOzozBadPasswordException, VovOzozException, "Invalid password")
VOVOZOZ_DEFINE_EXCEPTION(VovOzozEncryptedSecretDataException, VovOzozException, "The secret data is encrypted")
VOVOZOZ_DEFINE_EXCEPTION(VovOzozInvalidHMACAlgorithmException, VovOzozException, "")
VOVOZOZ_DEFINE_EXCEPTION(VovOzozInvalidSyncResponseException, VovOzozException, "")
VOVOZOZ_DEFINE_EXCEPTION(VovOzozBase32DecodingException, VovOzozException, "")
VOVOZOZ_DEFINE_EXCEPTION(VovOzozInvalidRequestException, VovOzozException, "")
VOVOZOZ_DEFINE_EXCEPTION(VovOzozInvalidSteamRequestException, VovOzozInvalidRequestException, "")
VOVOZOZ_DEFINE_EXCEPTION(VovOzozUnauthorisedRequestException, VovOzozException, "Unauthorised")
VOVOZOZ_DEFINE_EXCEPTION(VovOzozUnauthorisedSteamRequestException, VovOzozUnauthorisedRequestException, "Unauthorised")
VOVOZOZ_DEFINE_EXCEPTION(VovOzozSteamTooManyRequestsException, VovOzozException, "")

#undef VOVOZOZ_DEFINE_EXCEPTION

} // namespace VovOzoz
