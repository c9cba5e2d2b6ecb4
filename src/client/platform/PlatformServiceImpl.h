// SPDX-License-Identifier: GPL-3.0-or-later
// The platform members as the program calls them: each runs in this process first, with its own
// rights; one that fails in a process that is not root is asked again, with the same arguments,
// of the elevated process (started on that first need, with its password prompt). In the elevated
// process (root) a failure is logged and is the answer. Failures never raise: they are the
// member's failure value and one log line (tag "PlatformS"; contents are never logged).
//
// CPU scheduling falls back only when this process lacked the rights and the elevated process is
// already connected: a scheduling tweak is not worth a password prompt. Members that only the
// elevated process may do (starting one of our programs as root) go there directly.
//
// Thread: the main thread (the channel's thread).
#pragma once

#include "client/ipc/IpcRemoteInterfaces.h"
#include "client/platform/ElevatedPlatformService.h"
#include "client/platform/UserVerification.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace Veyra::Zentrix::Client {

class PlatformServiceImpl final : public IPCPlatformService
{
public:
    // The elevated process's platform service: started when first needed; null when it could
    // not be started or elevation was refused.
    using ElevatedSource = std::function<QCoro::Task<std::shared_ptr<IPCPlatformService>>()>;
    // The elevated service if it is connected now (never starts it); null otherwise.
    using ConnectedElevated = std::function<std::shared_ptr<IPCPlatformService>()>;

    // `verification` is the user-verification gate (tests hand in one with a stand-in checker).
    PlatformServiceImpl(ElevatedSource elevated, ConnectedElevated connected, bool isAdministrator,
                        std::shared_ptr<PolkitUserVerification> verification = {});

    bool IsAdministrator() const { return isAdministrator_; }

    // Applies the change here, to this user's processes only; when the rights were missing, this
    // process is not root and the elevated process is connected, there. Another user's process is
    // refused here and never handed on. A failed remote call counts as missing rights.
    QCoro::Task<std::int32_t> ApplyCpuSchedulingAsync(CpuSchedulingRequest request);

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

    QCoro::Task<bool> SetUpdatePackageInfo(QString folder, QByteArray digest) override;
    QCoro::Task<bool> IsCertificateInstalled(QByteArray certificate) override;
    QCoro::Task<std::optional<bool>> InstallRootCertificate(QByteArray certificate) override;
    QCoro::Task<std::optional<bool>> RemoveCertificate(QByteArray certificate) override;
    QCoro::Task<std::optional<std::int32_t>> SetCpuSchedulingAsync(CpuSchedulingRequest request) override;
    QCoro::Task<bool> CopyFile(QString source, QString destination, bool overwrite) override;
    QCoro::Task<bool> CopyFilesRecursive(QString sourceFolder, QString destinationFolder, bool overwrite) override;
    QCoro::Task<std::optional<QString>> ReadAllText(QString path, std::optional<std::int32_t> codePage) override;
    QCoro::Task<std::optional<QString>> ReadAllTextAsync(QString path, std::optional<std::int32_t> codePage,
                                                         bool cancelled) override;
    QCoro::Task<bool> FileTryDelete(QString path) override;
    QCoro::Task<bool> WriteAllText(QString path, QString contents, std::optional<std::int32_t> codePage) override;
    QCoro::Task<bool> WriteAllTextAsync(QString path, QString contents, std::optional<std::int32_t> codePage,
                                        bool cancelled) override;
    QCoro::Task<bool> WriteAllLines(QString path, QStringList lines, std::optional<std::int32_t> codePage) override;
    QCoro::Task<bool> WriteAllLinesAsync(QString path, QStringList lines, std::optional<std::int32_t> codePage,
                                         bool cancelled) override;
    QCoro::Task<bool> WriteAllBytes(QString path, QByteArray contents) override;
    QCoro::Task<bool> WriteAllBytesAsync(QString path, QByteArray contents, bool cancelled) override;
    QCoro::Task<std::optional<QString>> RegexSearchFile(QString path, QString pattern) override;
    QCoro::Task<std::optional<QString>> RegexSearchFolder(QString folder, QString pattern,
                                                          QString filePattern) override;
    QCoro::Task<std::optional<std::int32_t>>
    StartProcessRegeditCoreIPCAsync(QString methodName, QString value, QString contents, std::int32_t delayMs) override;
    QCoro::Task<std::optional<QString>> ReadRegistryKey(QString path, Veyra::Common::RegistryView view) override;
    QCoro::Task<bool> SetRegistryKey(QString path, Veyra::Common::RegistryView view, QString value) override;
    QCoro::Task<bool> DeleteRegistryKey(QString path, Veyra::Common::RegistryView view) override;
    QCoro::Task<bool> SetBootAutoStart(bool isAutoStart, QString name, std::optional<bool> flag) override;
    QCoro::Task<std::optional<std::int64_t>> StartProcessAsAdministratorAsync(QByteArray startParameters) override;
    QCoro::Task<std::optional<bool>> KillProcesses(QStringList names) override;
    QCoro::Task<bool> CreateShortcut(QString pathLink, QString targetPath, QString arguments, QString description,
                                     QString hotKey, QString iconLocation, QString workingDirectory) override;

private:
    // The local-first frame: `local` here; when it failed (`failed` says so of its result), in
    // the elevated process unless this one is root. `firstMessage` is logged when the elevated
    // call failed too, `secondMessage` when this root process failed; `details` follows them.
    template <typename T>
    QCoro::Task<T> Frame(std::function<QCoro::Task<T>(IPCPlatformService&)> call, std::function<bool(const T&)> failed,
                         QString firstMessage, QString secondMessage, QString details);

    std::shared_ptr<ElevatedPlatformService> local_;
    ElevatedSource elevated_;
    ConnectedElevated connected_;
    bool isAdministrator_ = false;
    std::shared_ptr<PolkitUserVerification> verification_;
};

} // namespace Veyra::Zentrix::Client
