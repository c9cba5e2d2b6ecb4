// SPDX-License-Identifier: GPL-3.0-or-later
// The failure of a cryptographic operation: a bad key or IV, a padding that does not check, a
// protected value that does not open for this user or machine.
#pragma once

#include "common/base/system/Exceptions.h"

namespace Veyra::Common {

// Default message "Error occurred during a cryptographic operation.".
class CryptographicException : public Exception
{
public:
    explicit CryptographicException(std::string message = {}, std::exception_ptr inner = nullptr);
    std::string_view TypeFullName() const noexcept override;
};

} // namespace Veyra::Common
