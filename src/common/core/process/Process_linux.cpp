// SPDX-License-Identifier: GPL-3.0-or-later
// /proc readers: command lines, the TCP tables and the descriptors that own their sockets.
#include "common/core/process/Process.h"

#include "common/base/system/Exceptions.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>

namespace Veyra::Common {

namespace {

// The whole of a /proc file (they report no size).
std::optional<QByteArray> ReadProcFile(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return std::nullopt;
    }
    QByteArray content;
    while (content.size() < limit) {
        const QByteArray chunk = file.read(64 * 1024);
        if (chunk.isEmpty()) {
            break;
        }
        content += chunk;
    }
    return content;
}

// The socket inodes of the rows of a /proc/net/tcp table whose local port is `port`, in order.
std::vector<QByteArray> SocketInodes(const QString& table, quint16 port)
{
    std::vector<QByteArray> inodes;
    const std::optional<QByteArray> content = ReadProcFile(table, 64LL * 1024 * 1024);
    if (!content) {
        return inodes;
    }
    const QList<QByteArray> lines = content->split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 10) {
            continue;
        }
        const QByteArray local = fields[1];
        const qsizetype colon = local.lastIndexOf(':');
        bool ok = false;
        const uint localPort = local.mid(colon + 1).toUInt(&ok, 16);
        if (colon > 0 && ok && localPort == port && fields[9] != "0") {
            inodes.push_back(fields[9]);
        }
    }
    return inodes;
}

} // namespace

QStringList ProcessCommandLine::ReadArguments(qint64 processId)
{
    if (processId <= 0) {
        throw IOException("No process has the id " + std::to_string(processId) + ".");
    }
    const std::optional<QByteArray> content =
        ReadProcFile(QStringLiteral("/proc/%1/cmdline").arg(processId), 4LL * 1024 * 1024);
    if (!content) {
        throw IOException("The command line of process " + std::to_string(processId) +
                          " cannot be read (it does not exist or belongs to another user).");
    }
    QByteArray bytes = *content;
    if (bytes.endsWith('\0')) {
        bytes.chop(1);
    }
    QStringList arguments;
    if (bytes.isEmpty()) {
        return arguments;
    }
    for (const QByteArray& argument : bytes.split('\0')) {
        arguments.append(QString::fromLocal8Bit(argument));
    }
    return arguments;
}

bool SocketHelper::IsUsePort(const QHostAddress& address, int port)
{
    if (port < 0 || port > 65535 || address.isNull()) {
        return true;
    }
    const int fd = Listen(address, static_cast<std::uint16_t>(port), SOMAXCONN);
    if (fd < 0) {
        return true;
    }
    ::close(fd);
    return false;
}

int SocketHelper::Listen(const QHostAddress& address, std::uint16_t port, int backlog)
{
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (v6) {
        auto* sa = reinterpret_cast<sockaddr_in6*>(&storage);
        sa->sin6_family = AF_INET6;
        sa->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&sa->sin6_addr, &bytes, sizeof bytes);
        length = sizeof *sa;
    } else {
        auto* sa = reinterpret_cast<sockaddr_in*>(&storage);
        sa->sin_family = AF_INET;
        sa->sin_port = htons(port);
        sa->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof *sa;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd, backlog) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::optional<qint64> SocketHelper::GetProcessByTcpPort(int port)
{
    const auto wanted = static_cast<quint16>(port & 0xFFFF);
    std::vector<QByteArray> inodes = SocketInodes(QStringLiteral("/proc/net/tcp"), wanted);
    for (QByteArray& inode : SocketInodes(QStringLiteral("/proc/net/tcp6"), wanted)) {
        inodes.push_back(std::move(inode));
    }
    if (inodes.empty()) {
        return std::nullopt;
    }
    // Which process holds which of the sockets; the first socket in table order decides.
    std::map<QByteArray, qint64> owners;
    const std::set<QByteArray> targets(inodes.begin(), inodes.end());
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : processes) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        if (!numeric) {
            continue;
        }
        const QString fdDir = QStringLiteral("/proc/") + name + QStringLiteral("/fd");
        for (const QString& fd : QDir(fdDir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            char target[128] = {};
            const QByteArray path = (fdDir + QLatin1Char('/') + fd).toLocal8Bit();
            const ssize_t length = ::readlink(path.constData(), target, sizeof target - 1);
            if (length <= 9 || std::strncmp(target, "socket:[", 8) != 0) {
                continue;
            }
            const QByteArray inode(target + 8, static_cast<qsizetype>(length - 9));
            if (targets.count(inode) != 0 && owners.find(inode) == owners.end()) {
                owners[inode] = pid;
            }
        }
    }
    for (const QByteArray& inode : inodes) {
        if (const auto found = owners.find(inode); found != owners.end()) {
            return found->second;
        }
    }
    return std::nullopt;
}

} // namespace Veyra::Common
