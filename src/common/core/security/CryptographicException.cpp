// SPDX-License-Identifier: GPL-3.0-or-later
// The failure of a cryptographic operation.
#include "common/core/security/CryptographicException.h"

namespace Veyra::Common {

CryptographicException::CryptographicException(std::string message, std::exception_ptr inner)
    : Exception(RawMessage{}, OrDefault(std::move(message), "Error occurred during a cryptographic operation."),
                std::move(inner))
{
}

std::string_view CryptographicException::TypeFullName() const noexcept
{
    return "System.Security.Cryptography.CryptographicException";
}

} // namespace Veyra::Common
