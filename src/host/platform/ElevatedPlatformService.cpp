// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/platform/ElevatedPlatformService.h"

#include "host/ipc/IpcSocketHandOver.h"
#include "host/platform/CpuScheduling.h"

#include "common/core/common/Log.h"
#include "common/core/process/Process.h"

#include <QFile>
#include <QHostAddress>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <unistd.h>

namespace Veyra::Zentrix::Client {

using Veyra::Common::Log;

namespace {

const QString ElevatedLogTag = QStringLiteral("IPCPlatformService");

std::mutex TestPortsMutex;
std::vector<std::uint16_t> TestPorts;

QString ProcessName(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/comm").arg(pid));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.read(256)).trimmed() : QString();
}

HostsPortsOutcome Outcome(HostsPortsOutcome::Kind kind, const QString& detail)
{
    HostsPortsOutcome outcome;
    outcome.Result = kind;
    outcome.Detail = detail;
    return outcome;
}

HostsPortsOutcome Refused(const QString& why)
{
    Log::Warn(ElevatedLogTag, QStringLiteral("BindHostsPortsAsync refused: ") + why);
    return Outcome(HostsPortsOutcome::Kind::Refused, why);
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

QCoro::Task<HostsPortsOutcome> ElevatedPlatformService::BindHostsPortsAsync(HostsPortsRequest request)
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
        const int fd = Veyra::Common::SocketHelper::Listen(address, port, 128);
        if (fd < 0) {
            const int error = errno;
            closeAll();
            HostsPortsOutcome failed = Outcome(HostsPortsOutcome::Kind::Failed,
                                               QStringLiteral("port %1 on %2 could not be opened: %3")
                                                   .arg(port)
                                                   .arg(request.Address, QString::fromLocal8Bit(std::strerror(error))));
            failed.Port = port;
            if (error == EADDRINUSE) {
                failed.Result = HostsPortsOutcome::Kind::InUse;
                if (const std::optional<qint64> owner = Veyra::Common::SocketHelper::GetProcessByTcpPort(port)) {
                    failed.HolderPid = *owner;
                    failed.HolderName = ProcessName(*owner);
                    failed.Detail = QStringLiteral("port %1 on %2 is in use by %3 (%4)")
                                        .arg(port)
                                        .arg(request.Address, failed.HolderName)
                                        .arg(*owner);
                } else {
                    failed.Detail = QStringLiteral("port %1 on %2 is in use").arg(port).arg(request.Address);
                }
            }
            Log::Warn(ElevatedLogTag, QStringLiteral("BindHostsPortsAsync: ") + failed.Detail);
            co_return failed;
        }
        fds.push_back(fd);
    }
    QString error;
    const bool sent = IpcSendSockets(request.HandOver, parentPid_, ownerUid_, fds, &error);
    closeAll();
    if (!sent) {
        co_return Refused(error);
    }
    co_return Outcome(HostsPortsOutcome::Kind::Done, QString());
}

} // namespace Veyra::Zentrix::Client
