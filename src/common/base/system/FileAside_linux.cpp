// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping a file aside on Linux: renameat2(2) with RENAME_NOREPLACE, else link(2) and unlink(2).
#include "common/base/system/FileAside.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace Veyra::Common {

namespace {

// Renames a file to a numbered backup name that is still free, and falls back to a second hard
// link plus removal of the old name where the rename flag is refused. Either way the folder is
// then flushed, with failures of that flush ignored.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        static_cast<void>(::fsync(fd));
        ::close(fd);
    }
}

} // namespace

FileResult<std::string> MoveAsideWithoutReplacing(const std::string& path, std::string_view stem)
{
    for (int number = 1; number < 1000; ++number) {
        // Path "a.db" with stem ".old" gives "a.db.old.bak" first, then "a.db.old.2.bak".
        const std::string aside =
            path + std::string(stem) + (number == 1 ? std::string() : "." + std::to_string(number)) + ".bak";
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            SyncFolder(FolderOf(path));
            return aside;
        }
        if (errno == EEXIST) {
            continue;
        }
        // EINVAL and ENOSYS mean the flag or the call is unsupported, so only these two go on to
        // the link fallback.
        if (errno != EINVAL && errno != ENOSYS) {
            return ErrnoFailure("Cannot keep aside", path, errno);
        }
        // No RENAME_NOREPLACE here: a second name, which link(2) never gives over an existing one.
        if (::link(path.c_str(), aside.c_str()) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            return ErrnoFailure("Cannot keep aside", path, errno);
        }
        if (::unlink(path.c_str()) != 0) {
            // The rollback below may overwrite errno, so the cause is saved before the second name
            // is taken away again.
            const int error = errno;
            ::unlink(aside.c_str());
            return ErrnoFailure("Cannot keep aside", path, error);
        }
        SyncFolder(FolderOf(path));
        return aside;
    }
    return ErrnoFailure("Cannot keep aside", path, EEXIST);
}

} // namespace Veyra::Common
