// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/ipc/IpcPeerCredentials.h"

#include <QFile>

#include <sys/socket.h>
#include <unistd.h>

#include <climits>

namespace Veyra::Zentrix::Client {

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
    if (pid <= 0) {
        return {};
    }
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.constData(), target, sizeof(target) - 1);
    if (length <= 0) {
        return {};
    }
    return QFile::decodeName(QByteArray(target, static_cast<qsizetype>(length)));
}

QString IpcOwnExecutable()
{
    return IpcExecutableOf(::getpid());
}

unsigned IpcEffectiveUid()
{
    return ::geteuid();
}

} // namespace Veyra::Zentrix::Client
