// SPDX-License-Identifier: GPL-3.0-or-later
// The portable part of the file primitives.
#include "common/base/system/File.h"

#include "common/base/system/Exceptions.h"

#include <cerrno>

namespace Veyra::Common {

// Turns a returned FileError into an exception, and names the temporary files used when replacing
// a target.
void ThrowFileError(const FileError& error, std::string_view path)
{
    if (error.Errno == ENOENT || error.Errno == ENOTDIR) {
        throw FileNotFoundException("Could not find file '" + std::string(path) + "'.", std::string(path));
    }
    throw IOException(error.Message);
}

std::string DefaultTemporaryPrefix(const std::string& target)
{
    // Only the last component is used: "/etc/app.conf" gives ".app.conf.tmp-", without the folder.
    // A target without a slash is taken whole.
    const std::size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return "." + name + ".tmp-";
}

} // namespace Veyra::Common
