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
    // The full path of the program file this process runs (where it was started through the
    // dynamic loader too, see RunningProgram.h); empty when unknown.
    static QString ExecutablePath();
};

} // namespace Veyra::Zentrix::Client
