// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/platform/PlatformServiceImpl.h"

#include "client/platform/CpuScheduling.h"
#include "client/platform/DesktopEntries.h"

#include "common/core/common/Log.h"

#include <QCoreApplication>

#include <unistd.h>

namespace Veyra::Zentrix::Client {

using Veyra::Common::Log;

namespace {

const QString PlatformLogTag = QStringLiteral("PlatformS");

QString CodePage(const std::optional<std::int32_t>& codePage)
{
    return codePage ? QString::number(*codePage) : QString();
}

QString Flag(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString CopyDetails(const QString& source, const QString& destination, bool overwrite)
{
    return source + QStringLiteral(" -> ") + destination + QStringLiteral(" (Overwrite ") + Flag(overwrite) +
           QLatin1Char(')');
}

bool FalseResult(const bool& done)
{
    return !done;
}

bool NoText(const std::optional<QString>& text)
{
    return !text.has_value();
}

} // namespace

PlatformServiceImpl::PlatformServiceImpl(ElevatedSource elevated, ConnectedElevated connected, bool isAdministrator,
                                         std::shared_ptr<PolkitUserVerification> verification)
    : local_(ElevatedPlatformService::WithOwnRights()), elevated_(std::move(elevated)),
      connected_(std::move(connected)), isAdministrator_(isAdministrator),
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

template <typename T>
QCoro::Task<T> PlatformServiceImpl::Frame(std::function<QCoro::Task<T>(IPCPlatformService&)> call,
                                          std::function<bool(const T&)> failed, QString firstMessage,
                                          QString secondMessage, QString details)
{
    QCoro::Task<T> here = call(*local_);
    T result = co_await std::move(here);
    if (!failed(result)) {
        co_return result;
    }
    if (isAdministrator_) {
        Log::Error(PlatformLogTag, secondMessage + details);
        co_return result;
    }
    std::shared_ptr<IPCPlatformService> remote;
    if (elevated_) {
        QCoro::Task<std::shared_ptr<IPCPlatformService>> start = elevated_();
        remote = co_await std::move(start);
    }
    if (!remote) {
        Log::Error(PlatformLogTag, firstMessage + details + QStringLiteral(" (the elevated process is not available)"));
        co_return result;
    }
    QCoro::Task<T> there = call(*remote);
    T answer = co_await std::move(there);
    if (failed(answer)) {
        Log::Error(PlatformLogTag, firstMessage + details);
    }
    co_return answer;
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

QCoro::Task<bool> PlatformServiceImpl::SetUpdatePackageInfo(QString folder, QByteArray digest)
{
    return local_->SetUpdatePackageInfo(std::move(folder), std::move(digest));
}

QCoro::Task<bool> PlatformServiceImpl::IsCertificateInstalled(QByteArray)
{
    Log::Warn(PlatformLogTag, QStringLiteral("Certificates are managed by the accelerator process."));
    co_return false;
}

QCoro::Task<std::optional<bool>> PlatformServiceImpl::InstallRootCertificate(QByteArray)
{
    Log::Warn(PlatformLogTag, QStringLiteral("Certificates are managed by the accelerator process."));
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> PlatformServiceImpl::RemoveCertificate(QByteArray)
{
    Log::Warn(PlatformLogTag, QStringLiteral("Certificates are managed by the accelerator process."));
    co_return std::nullopt;
}

QCoro::Task<std::optional<std::int32_t>> PlatformServiceImpl::SetCpuSchedulingAsync(CpuSchedulingRequest request)
{
    co_return CpuScheduling::Apply(request, ::getuid(), 0);
}

QCoro::Task<bool> PlatformServiceImpl::CopyFile(QString source, QString destination, bool overwrite)
{
    return Frame<bool>([=](IPCPlatformService& s) { return s.CopyFile(source, destination, overwrite); }, FalseResult,
                       QStringLiteral("Failed to CopyFile l26: "), QStringLiteral("Failed to CopyFile l32: "),
                       CopyDetails(source, destination, overwrite));
}

QCoro::Task<bool> PlatformServiceImpl::CopyFilesRecursive(QString source, QString destination, bool overwrite)
{
    return Frame<bool>([=](IPCPlatformService& s) { return s.CopyFilesRecursive(source, destination, overwrite); },
                       FalseResult, QStringLiteral("Failed to CopyFilesRecursive l57: "),
                       QStringLiteral("Failed to CopyFilesRecursive l63: "),
                       CopyDetails(source, destination, overwrite));
}

QCoro::Task<std::optional<QString>> PlatformServiceImpl::ReadAllText(QString path, std::optional<std::int32_t> codePage)
{
    return Frame<std::optional<QString>>([=](IPCPlatformService& s) { return s.ReadAllText(path, codePage); }, NoText,
                                         QStringLiteral("Failed to ReadAllText l90: ("),
                                         QStringLiteral("Failed to ReadAllText l96: ("),
                                         path + QStringLiteral(", ") + CodePage(codePage) + QLatin1Char(')'));
}

QCoro::Task<std::optional<QString>>
PlatformServiceImpl::ReadAllTextAsync(QString path, std::optional<std::int32_t> codePage, bool cancelled)
{
    return Frame<std::optional<QString>>(
        [=](IPCPlatformService& s) { return s.ReadAllTextAsync(path, codePage, cancelled); },
        [cancelled](const std::optional<QString>& text) { return !cancelled && !text; },
        QStringLiteral("Failed to ReadAllTextAsync l126: ("), QStringLiteral("Failed to ReadAllTextAsync l132: ("),
        path + QStringLiteral(", ") + CodePage(codePage) + QLatin1Char(')'));
}

QCoro::Task<bool> PlatformServiceImpl::FileTryDelete(QString path)
{
    // Never asked of the elevated process: a file the user may not delete stays.
    return local_->FileTryDelete(std::move(path));
}

QCoro::Task<bool> PlatformServiceImpl::WriteAllText(QString path, QString contents,
                                                    std::optional<std::int32_t> codePage)
{
    return Frame<bool>([=](IPCPlatformService& s) { return s.WriteAllText(path, contents, codePage); }, FalseResult,
                       QStringLiteral("Failed to WriteAllText l204: ("),
                       QStringLiteral("Failed to WriteAllText l210: ("),
                       path + QStringLiteral(", *, ") + CodePage(codePage) + QLatin1Char(')'));
}

QCoro::Task<bool> PlatformServiceImpl::WriteAllTextAsync(QString path, QString contents,
                                                         std::optional<std::int32_t> codePage, bool cancelled)
{
    return Frame<bool>([=](IPCPlatformService& s) { return s.WriteAllTextAsync(path, contents, codePage, cancelled); },
                       [cancelled](const bool& done) { return !cancelled && !done; },
                       QStringLiteral("Failed to WriteAllTextAsync l246: ("),
                       QStringLiteral("Failed to WriteAllTextAsync l252: ("),
                       path + QStringLiteral(", *, ") + CodePage(codePage) + QLatin1Char(')'));
}

QCoro::Task<bool> PlatformServiceImpl::WriteAllLines(QString path, QStringList lines,
                                                     std::optional<std::int32_t> codePage)
{
    return Frame<bool>([=](IPCPlatformService& s) { return s.WriteAllLines(path, lines, codePage); }, FalseResult,
                       QStringLiteral("Failed to WriteAllLines l288: ("),
                       QStringLiteral("Failed to WriteAllLines l294: ("),
                       path + QStringLiteral(", *, ") + CodePage(codePage) + QLatin1Char(')'));
}

QCoro::Task<bool> PlatformServiceImpl::WriteAllLinesAsync(QString path, QStringList lines,
                                                          std::optional<std::int32_t> codePage, bool cancelled)
{
    return Frame<bool>([=](IPCPlatformService& s) { return s.WriteAllLinesAsync(path, lines, codePage, cancelled); },
                       [cancelled](const bool& done) { return !cancelled && !done; },
                       QStringLiteral("Failed to WriteAllLinesAsync l330: ("),
                       QStringLiteral("Failed to WriteAllLinesAsync l336: ("),
                       path + QStringLiteral(", *, ") + CodePage(codePage) + QLatin1Char(')'));
}

QCoro::Task<bool> PlatformServiceImpl::WriteAllBytes(QString path, QByteArray contents)
{
    const QString count = QString::number(contents.size());
    return Frame<bool>([=](IPCPlatformService& s) { return s.WriteAllBytes(path, contents); }, FalseResult,
                       QStringLiteral("Failed to WriteAllBytes l364: ("),
                       QStringLiteral("Failed to WriteAllBytes l370: ("),
                       path + QStringLiteral(", ") + count + QLatin1Char(')'));
}

QCoro::Task<bool> PlatformServiceImpl::WriteAllBytesAsync(QString path, QByteArray contents, bool cancelled)
{
    const QString count = QString::number(contents.size());
    return Frame<bool>([=](IPCPlatformService& s) { return s.WriteAllBytesAsync(path, contents, cancelled); },
                       [cancelled](const bool& done) { return !cancelled && !done; },
                       QStringLiteral("Failed to WriteAllBytesAsync l398: ("),
                       QStringLiteral("Failed to WriteAllBytesAsync l404: ("),
                       path + QStringLiteral(", ") + count + QLatin1Char(')'));
}

QCoro::Task<std::optional<QString>> PlatformServiceImpl::RegexSearchFile(QString path, QString pattern)
{
    return Frame<std::optional<QString>>([=](IPCPlatformService& s) { return s.RegexSearchFile(path, pattern); },
                                         NoText, QStringLiteral("Failed to RegexSearchFile l27: ("),
                                         QStringLiteral("Failed to RegexSearchFile l34: ("),
                                         path + QStringLiteral(", ") + pattern + QLatin1Char(')'));
}

QCoro::Task<std::optional<QString>> PlatformServiceImpl::RegexSearchFolder(QString folder, QString pattern,
                                                                           QString filePattern)
{
    return Frame<std::optional<QString>>(
        [=](IPCPlatformService& s) { return s.RegexSearchFolder(folder, pattern, filePattern); }, NoText,
        QStringLiteral("Failed to RegexSearchFolder l61: ("), QStringLiteral("Failed to RegexSearchFolder l68: ("),
        folder + QStringLiteral(", ") + pattern + QStringLiteral(", ") + filePattern + QLatin1Char(')'));
}

QCoro::Task<std::optional<std::int32_t>> PlatformServiceImpl::StartProcessRegeditCoreIPCAsync(QString methodName,
                                                                                              QString value,
                                                                                              QString contents,
                                                                                              std::int32_t delayMs)
{
    return local_->StartProcessRegeditCoreIPCAsync(std::move(methodName), std::move(value), std::move(contents),
                                                   delayMs);
}

QCoro::Task<std::optional<QString>> PlatformServiceImpl::ReadRegistryKey(QString path, Veyra::Common::RegistryView view)
{
    // The stand-in is this user's own: read here (a missing value is no reason for a password
    // prompt).
    return local_->ReadRegistryKey(std::move(path), view);
}

QCoro::Task<bool> PlatformServiceImpl::SetRegistryKey(QString path, Veyra::Common::RegistryView view, QString value)
{
    return Frame<bool>([=](IPCPlatformService& s) { return s.SetRegistryKey(path, view, value); }, FalseResult,
                       QStringLiteral("Failed to SetRegistryKey: ("), QStringLiteral("Failed to SetRegistryKey: ("),
                       path + QLatin1Char(')'));
}

QCoro::Task<bool> PlatformServiceImpl::DeleteRegistryKey(QString path, Veyra::Common::RegistryView view)
{
    return Frame<bool>([=](IPCPlatformService& s) { return s.DeleteRegistryKey(path, view); }, FalseResult,
                       QStringLiteral("Failed to DeleteRegistryKey: ("),
                       QStringLiteral("Failed to DeleteRegistryKey: ("), path + QLatin1Char(')'));
}

QCoro::Task<bool> PlatformServiceImpl::SetBootAutoStart(bool isAutoStart, QString name, std::optional<bool>)
{
    // Start at logon is the user's session's: an autostart entry of this program.
    co_return DesktopEntries::SetBootAutoStart(isAutoStart, name, QCoreApplication::applicationFilePath(),
                                               QCoreApplication::applicationDirPath());
}

QCoro::Task<std::optional<std::int64_t>>
PlatformServiceImpl::StartProcessAsAdministratorAsync(QByteArray startParameters)
{
    if (isAdministrator_) {
        QCoro::Task<std::optional<std::int64_t>> here = local_->StartProcessAsAdministratorAsync(startParameters);
        co_return co_await std::move(here);
    }
    std::shared_ptr<IPCPlatformService> remote;
    if (elevated_) {
        QCoro::Task<std::shared_ptr<IPCPlatformService>> start = elevated_();
        remote = co_await std::move(start);
    }
    if (!remote) {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<std::int64_t>> there = remote->StartProcessAsAdministratorAsync(startParameters);
    co_return co_await std::move(there);
}

QCoro::Task<std::optional<bool>> PlatformServiceImpl::KillProcesses(QStringList names)
{
    return local_->KillProcesses(std::move(names));
}

QCoro::Task<bool> PlatformServiceImpl::CreateShortcut(QString pathLink, QString targetPath, QString arguments,
                                                      QString description, QString hotKey, QString iconLocation,
                                                      QString workingDirectory)
{
    return local_->CreateShortcut(std::move(pathLink), std::move(targetPath), std::move(arguments),
                                  std::move(description), std::move(hotKey), std::move(iconLocation),
                                  std::move(workingDirectory));
}

} // namespace Veyra::Zentrix::Client
