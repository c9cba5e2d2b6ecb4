// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/ipc/IpcPeerCredentials.h"

#include "common/base/system/RunningProgram.h"

#include <QFile>

#include <sys/socket.h>
#include <unistd.h>

namespace Veyra::Zentrix::Client {

// Asks the kernel who is at the other end of a socket and looks up the executable behind a process
// id. A negative descriptor, a failed query, a short answer or a pid of 0 gives no credentials.
std::optional<IpcPeerCredentials> IpcCredentialsOf(qintptr fd)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (fd < 0 || ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof(credentials) || credentials.pid <= 0) {
        return std::nullopt;
    }
    return IpcPeerCredentials{credentials.pid, credentials.uid};
}

QString IpcExecutableOf(qint64 pid)
{
    // Through the loader where this process and the peer were started through it.
    return QFile::decodeName(QByteArray::fromStdString(Veyra::Common::ProgramOfProcess(static_cast<long>(pid))));
}

QString IpcOwnExecutable()
{
    // Uses the same lookup as for a peer, so both paths come out in the same form and can be
    // compared.
    return IpcExecutableOf(::getpid());
}

unsigned IpcEffectiveUid()
{
    return ::geteuid();
}

} // namespace Veyra::Zentrix::Client
