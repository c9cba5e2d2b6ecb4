// SPDX-License-Identifier: GPL-3.0-or-later
// The elevated helper's side of its operations (LUMORA_ELEVATED_OPERATIONS), each limited to what
// the main process's user may touch: CPU scheduling only of that user's processes (never this
// process, its parent or a process below pid 5); listening sockets only on a loopback address
// and the hosts mode's ports, and only to the main process itself. Every refusal is logged (tag
// "IPCPlatformService") and answered with the operation's failure.
//
// Thread: any; each call is synchronous inside its task.
#pragma once

#include "host/ipc/IpcRemoteInterfaces.h"

#include <QtGlobal>

#include <cstdint>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Client {

class ElevatedPlatformService final : public IPCPlatformService
{
public:
    // `ownerUid` is the main process's user; `parentPid` is the main process (never
    // rescheduled here), 0 for none.
    ElevatedPlatformService(unsigned ownerUid, qint64 parentPid = 0);

    QCoro::Task<std::optional<std::int32_t>> SetCpuSchedulingAsync(CpuSchedulingRequest request) override;
    QCoro::Task<HostsPortsOutcome> BindHostsPortsAsync(HostsPortsRequest request) override;

    // The ports that BindHostsPortsAsync opens: 443 and 80, and the ones of
    // SetHostsPortsForTesting.
    static std::vector<std::uint16_t> HostsPorts();
    // Test builds only (never in a process that pkexec elevated): two more ports that the hosts
    // mode may use, so that tests need not open privileged ones.
    static void SetHostsPortsForTesting(std::vector<std::uint16_t> ports);

private:
    unsigned ownerUid_ = 0;
    qint64 parentPid_ = 0;
};

} // namespace Veyra::Zentrix::Client
