// SPDX-License-Identifier: GPL-3.0-or-later
// A file of the vault that could not be written (the vault key file, a backup file): the system's
// error number tells why (ENOSPC for a full disk, EACCES, EROFS, ...), the message names the
// file in the system's words.
#pragma once

#include "common/base/system/Exceptions.h"

#include <cerrno>
#include <string>

namespace Veyra::Zentrix::Plugins::Authenticator {

class VaultFileWriteException : public Veyra::Common::IOException
{
public:
    VaultFileWriteException(int error, std::string message) : IOException(std::move(message)), errno_(error) {}
    int Errno() const noexcept { return errno_; }
    // The disk (or the user's quota on it) has no room left.
    bool DiskFull() const noexcept { return errno_ == ENOSPC || errno_ == EDQUOT; }

private:
    int errno_;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator
