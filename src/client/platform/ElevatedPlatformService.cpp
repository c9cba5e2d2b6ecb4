// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/platform/ElevatedPlatformService.h"

#include "client/ipc/IpcSocketHandOver.h"
#include "client/platform/CpuScheduling.h"

#include "common/core/common/Log.h"
#include "common/core/process/Process.h"

#include <QFile>
#include <QHostAddress>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Veyra::Zentrix::Client {

using Veyra::Common::Log;

namespace {

const QString ElevatedLogTag = QStringLiteral("IPCPlatformService");

std::mutex TestPortsMutex;
std::vector<std::uint16_t> TestPorts;

QString ProcessLabel(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/comm").arg(pid));
    const QString name = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.read(256)).trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("process %1").arg(pid) : QStringLiteral("%1 (%2)").arg(name).arg(pid);
}

// A listening TCP socket on the address and port, or -1 with errno set.
int ListenOn(const QHostAddress& address, std::uint16_t port)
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
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd, 128) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

OperationResult Refused(const QString& why)
{
    Log::Warn(ElevatedLogTag, QStringLiteral("BindHostsPortsAsync refused: ") + why);
    return OperationResult(OperationResultType::IllegalOperation, why);
}

} // namespace

ElevatedPlatformService::ElevatedPlatformService(unsigned ownerUid, qint64 parentPid)
    : ownerUid_(ownerUid), parentPid_(parentPid)
{
}

QCoro::Task<std::optional<std::int32_t>> ElevatedPlatformService::SetCpuSchedulingAsync(CpuSchedulingRequest request)
{
    const std::int32_t result = CpuScheduling::Apply(request, ownerUid_, parentPid_);
    if (result == CpuScheduling::Refused) {
        Log::Warn(ElevatedLogTag,
                  QStringLiteral("SetCpuSchedulingAsync refused for process %1").arg(request.ProcessId));
    }
    co_return result;
}

} // namespace Veyra::Zentrix::Client

namespace Veyra::Zentrix::Client {

std::vector<std::uint16_t> ElevatedPlatformService::HostsPorts()
{
    std::vector<std::uint16_t> ports{443, 80};
    std::lock_guard lock(TestPortsMutex);
    ports.insert(ports.end(), TestPorts.begin(), TestPorts.end());
    return ports;
}

void ElevatedPlatformService::SetHostsPortsForTesting(std::vector<std::uint16_t> ports)
{
    if (qEnvironmentVariableIsSet("PKEXEC_UID")) {
        return;
    }
    std::lock_guard lock(TestPortsMutex);
    TestPorts = std::move(ports);
}

QCoro::Task<OperationResult> ElevatedPlatformService::BindHostsPortsAsync(HostsPortsRequest request)
{
    const QHostAddress address(request.Address);
    const bool loopback =
        (address.protocol() == QAbstractSocket::IPv4Protocol && (address.toIPv4Address() >> 24) == 127) ||
        address == QHostAddress(QHostAddress::LocalHostIPv6);
    if (!loopback) {
        co_return Refused(QStringLiteral("the address %1 is not a loopback address").arg(request.Address));
    }
    const std::vector<std::uint16_t> allowed = HostsPorts();
    std::vector<std::uint16_t> seen;
    for (const std::uint16_t port : request.Ports) {
        if (std::find(allowed.begin(), allowed.end(), port) == allowed.end() ||
            std::find(seen.begin(), seen.end(), port) != seen.end()) {
            co_return Refused(QStringLiteral("port %1 is not one of the hosts mode's").arg(port));
        }
        seen.push_back(port);
    }
    if (request.Ports.empty() || !IsValidHandOverName(request.HandOver) || parentPid_ <= 0) {
        co_return Refused(QStringLiteral("no ports or no hand-over socket"));
    }
    std::vector<int> fds;
    const auto closeAll = [&fds] {
        for (const int fd : fds) {
            ::close(fd);
        }
    };
    for (const std::uint16_t port : request.Ports) {
        const int fd = ListenOn(address, port);
        if (fd < 0) {
            const int error = errno;
            closeAll();
            QString why = QStringLiteral("port %1 on %2 could not be opened: %3")
                              .arg(port)
                              .arg(request.Address, QString::fromLocal8Bit(std::strerror(error)));
            if (error == EADDRINUSE) {
                const std::optional<qint64> owner = Veyra::Common::SocketHelper::GetProcessByTcpPort(port);
                why = owner ? QStringLiteral("port %1 on %2 is in use by %3")
                                  .arg(port)
                                  .arg(request.Address, ProcessLabel(*owner))
                            : QStringLiteral("port %1 on %2 is in use").arg(port).arg(request.Address);
            }
            Log::Warn(ElevatedLogTag, QStringLiteral("BindHostsPortsAsync: ") + why);
            co_return OperationResult(OperationResultType::Error, why);
        }
        fds.push_back(fd);
    }
    QString error;
    const bool sent = IpcSendSockets(request.HandOver, parentPid_, ownerUid_, fds, &error);
    closeAll();
    if (!sent) {
        co_return Refused(error);
    }
    co_return OperationResult(OperationResultType::Success, QString());
}

} // namespace Veyra::Zentrix::Client
