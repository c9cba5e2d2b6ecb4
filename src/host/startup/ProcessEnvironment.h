// SPDX-License-Identifier: GPL-3.0-or-later
// Facts about the running process that the start sequence reads: elevation, the user's folders,
// the executable's path.
#pragma once

#include <QString>

namespace Veyra::Zentrix::Client {

class ProcessEnvironment
{
public:
    ProcessEnvironment() = delete;

    // The process runs with administrator rights (effective user root).
    static bool IsElevated();
    // The user's temporary folder: $TMPDIR when set to an absolute path, else "/tmp"; without a
    // trailing separator.
    static QString UserTempFolder();
    // The per-user data and cache bases: $XDG_DATA_HOME / $XDG_CACHE_HOME when absolute, else
    // ~/.local/share and ~/.cache.
    static QString UserDataHome();
    static QString UserCacheHome();
    // The full path of the running executable as the system reports it; empty when unknown.
    static QString ExecutablePath();

    // Run first in main(): a process started without the loader binding every library function
    // at load (LD_BIND_NOW) starts itself again, once, with it, and the programs it starts later
    // go without it. Bound lazily, a library function's first call passes through the loader's
    // resolver, which saves every vector register on the calling thread's stack: whatever the
    // thread had just copied (a secret being read) would stay there after every copy of ours was
    // wiped. Where the program cannot start itself again, it runs on as it is.
    static void BindEverySymbolAtStart(char** argv) noexcept;
};

} // namespace Veyra::Zentrix::Client
