// SPDX-License-Identifier: GPL-3.0-or-later
// The file-system identity of the calling thread (setfsuid/setfsgid are per thread).
#include "client/platform/ElevatedPlatformService.h"

#include <sys/fsuid.h>
#include <unistd.h>

namespace Veyra::Zentrix::Client {

bool RunWithFileSystemIdentity(unsigned uid, unsigned gid, const std::function<bool()>& work)
{
    if (::geteuid() != 0 || uid == 0) {
        return work();
    }
    const int oldGid = ::setfsgid(gid);
    const int oldUid = ::setfsuid(uid);
    // setfsuid reports the previous value whatever happened: read back to be sure it took.
    if (::setfsuid(uid) != static_cast<int>(uid)) {
        ::setfsuid(oldUid);
        ::setfsgid(oldGid);
        return false;
    }
    const bool done = work();
    ::setfsuid(oldUid);
    ::setfsgid(oldGid);
    return done;
}

} // namespace Veyra::Zentrix::Client
