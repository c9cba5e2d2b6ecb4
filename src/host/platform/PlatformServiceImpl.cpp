// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/platform/PlatformServiceImpl.h"
#include "common/core/common/ApplicationFile.h"

#include "host/platform/CpuScheduling.h"
#include "host/platform/DesktopEntries.h"

#include "common/core/common/Log.h"

#include <unistd.h>

namespace Veyra::Zentrix::Client {

using Veyra::Common::Log;

PlatformServiceImpl::PlatformServiceImpl(ElevatedSource elevated, ConnectedElevated connected, bool isAdministrator,
                                         std::shared_ptr<PolkitUserVerification> verification)
    : elevated_(std::move(elevated)), connected_(std::move(connected)), isAdministrator_(isAdministrator),
      verification_(verification ? std::move(verification) : std::make_shared<PolkitUserVerification>())
{
}

bool PlatformServiceImpl::CanUseWindowsHello()
{
    return PolkitUserVerification().CanPrompt();
}

QCoro::Task<bool> PlatformServiceImpl::IsSupportedBiometricAsync()
{
    co_return false;
}

QCoro::Task<LocalUserVerificationResult>
PlatformServiceImpl::VerifyLocalUserAsync(quintptr window, QString message, Veyra::Common::CancellationToken cancel)
{
    // polkit shows its action's message; only privileged callers may replace it.
    Q_UNUSED(message);
    if (cancel.IsCancellationRequested())
        co_return LocalUserVerificationResult::Canceled;
    if (window == 0 || !verification_->CanPrompt())
        co_return LocalUserVerificationResult::Unavailable;
    co_return co_await verification_->VerifyLocalUserAsync(std::move(cancel));
}

QCoro::Task<std::int32_t> PlatformServiceImpl::ApplyCpuSchedulingAsync(CpuSchedulingRequest request)
{
    // Another user's process is refused here and so never reaches the elevated process.
    const std::int32_t here = CpuScheduling::Apply(request, ::getuid(), 0);
    if (here != CpuScheduling::AccessDenied || isAdministrator_) {
        co_return here;
    }
    const std::shared_ptr<IPCPlatformService> remote = connected_ ? connected_() : nullptr;
    if (!remote) {
        co_return here;
    }
    QCoro::Task<std::optional<std::int32_t>> call = remote->SetCpuSchedulingAsync(request);
    const std::optional<std::int32_t> there = co_await std::move(call);
    if (!there) {
        Log::Error(QStringLiteral("WindowsCpuScheduling"), QStringLiteral("CPU scheduling IPC"));
        co_return CpuScheduling::AccessDenied;
    }
    co_return *there;
}

QCoro::Task<std::shared_ptr<IPCPlatformService>> PlatformServiceImpl::ElevatedAsync()
{
    if (isAdministrator_ || !elevated_) {
        co_return std::shared_ptr<IPCPlatformService>();
    }
    QCoro::Task<std::shared_ptr<IPCPlatformService>> start = elevated_();
    co_return co_await std::move(start);
}

QCoro::Task<QString> PlatformServiceImpl::SetBootAutoStart(bool isAutoStart, QString name, bool rewrite)
{
    // Start at logon is the user's session's: an autostart entry of this program.
    QString error;
    if (DesktopEntries::SetBootAutoStart(isAutoStart, name, Veyra::Common::ApplicationFilePath(),
                                         Veyra::Common::ApplicationDirPath(), rewrite, &error)) {
        co_return QString();
    }
    co_return error.isEmpty() ? QStringLiteral("not written") : error;
}

} // namespace Veyra::Zentrix::Client
