// SPDX-License-Identifier: GPL-3.0-or-later
// The platform members as the main process calls them. CPU scheduling runs in this process
// first, with its own rights; one that lacked the rights in a process that is not root is asked
// again, with the same arguments, of the elevated process when it is already connected (a
// scheduling tweak is not worth a password prompt). Start at logon and user verification belong
// to the user's session and always run here.
//
// The elevated process's operations (LUMORA_ELEVATED_OPERATIONS) are reached through the two
// sources given at construction: `elevated` starts it on first need (with its password prompt),
// `connected` only finds it. Failures never raise: they are the member's failure value and one
// log line (tag "PlatformS").
//
// Thread: the main thread (the channel's thread).
#pragma once

#include "host/ipc/IpcRemoteInterfaces.h"
#include "host/platform/UserVerification.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace Veyra::Zentrix::Client {

class PlatformServiceImpl final
{
public:
    // The elevated process's operations: started when first needed; null when it could not be
    // started or elevation was refused.
    using ElevatedSource = std::function<QCoro::Task<std::shared_ptr<IPCPlatformService>>()>;
    // The elevated operations if the elevated process is connected now (never starts it); null
    // otherwise.
    using ConnectedElevated = std::function<std::shared_ptr<IPCPlatformService>()>;

    // `verification` is the user-verification gate (tests hand in one with a stand-in checker).
    PlatformServiceImpl(ElevatedSource elevated, ConnectedElevated connected, bool isAdministrator,
                        std::shared_ptr<PolkitUserVerification> verification = {});

    bool IsAdministrator() const { return isAdministrator_; }

    // Applies the change here, to this user's processes only; when the rights were missing, this
    // process is not root and the elevated process is connected, there. Another user's process is
    // refused here and never handed on. A failed remote call counts as missing rights.
    QCoro::Task<std::int32_t> ApplyCpuSchedulingAsync(CpuSchedulingRequest request);

    // The elevated operations for a caller that needs them now: starts the elevated process on
    // first need (with its password prompt); null when it could not be started, elevation was
    // refused, or this process is root already (it does the work itself).
    QCoro::Task<std::shared_ptr<IPCPlatformService>> ElevatedAsync();

    // Writes or removes this program's start-at-logon entry under `name` (see
    // DesktopEntries::SetBootAutoStart for `rewrite`); the reason when it could not be done, else
    // empty.
    QCoro::Task<QString> SetBootAutoStart(bool isAutoStart, QString name, bool rewrite);

    // User verification, always in this process (the prompt belongs to the user's session).
    // Usable when pkcheck is there and the session is graphical (see PolkitUserVerification).
    static bool CanUseWindowsHello();
    // Whether the prompt would use a fingerprint: polkit's agent chooses that, out of our sight,
    // so this is never promised.
    QCoro::Task<bool> IsSupportedBiometricAsync();
    // Cancellation first (Canceled), then no usable gate or no window (0) is Unavailable without
    // a prompt; otherwise the polkit check's answer. The prompt shows the action's own message.
    QCoro::Task<LocalUserVerificationResult> VerifyLocalUserAsync(quintptr window, QString message,
                                                                  Veyra::Common::CancellationToken cancel = {});

private:
    ElevatedSource elevated_;
    ConnectedElevated connected_;
    bool isAdministrator_ = false;
    std::shared_ptr<PolkitUserVerification> verification_;
};

} // namespace Veyra::Zentrix::Client
