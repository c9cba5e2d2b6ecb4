// SPDX-License-Identifier: GPL-3.0-or-later
// Who is at the other end of a local socket, as the kernel reports it (SO_PEERCRED), and which
// executable a process runs (/proc/<pid>/exe). Any thread.
#pragma once

#include <QString>

#include <optional>

namespace Veyra::Zentrix::Client {

struct IpcPeerCredentials {
    qint64 Pid = 0;
    unsigned Uid = 0;
};

// The credentials of the process at the other end of the connected socket `fd`; none when the
// system does not report them.
std::optional<IpcPeerCredentials> IpcCredentialsOf(qintptr fd);
// The executable file of process `pid`; empty when it cannot be read (another user's process,
// or no such process).
QString IpcExecutableOf(qint64 pid);
QString IpcOwnExecutable();
unsigned IpcEffectiveUid();

} // namespace Veyra::Zentrix::Client
