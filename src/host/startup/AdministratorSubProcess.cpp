// SPDX-License-Identifier: GPL-3.0-or-later
// The elevated service process's entry into the inter-process channel: it serves the hosts-file
// service and the elevated operations (LUMORA_ELEVATED_OPERATIONS) to the main process until the main
// process ends or lets it go.
#include "host/startup/Startup.h"

#include "host/startup/IApplication.h"
#include "host/startup/ProcessEnvironment.h"
#include "host/startup/ServiceRegistration.h"

#include "common/base/system/ProcessIdentity.h"
#include "common/core/common/ProcessExtensions.h"
#include "common/core/ipc/IPCSubProcessService.h"
#include "common/core/ipc/IpcProvider.h"
#include "host/ipc/IpcRemoteInterfaces.h"
#include "host/logging/HostLogging.h"
#include "host/platform/ElevatedPlatformService.h"
#include "host/platform/HostsFileServiceImpl.h"

#include <QFile>
#include <QLocale>

#include "common/core/toast/ToastIcon.h"

#include <optional>

namespace Veyra::Zentrix::Client {

namespace {

// pkexec marks the processes it elevates with the invoking user's uid (and clears the rest of the
// environment): such a process serves an unprivileged main process and takes nothing from it but
// what it checks.
bool StartedThroughPkexec()
{
    return qEnvironmentVariableIsSet("PKEXEC_UID");
}

// Test runs start the service from a test program. The setting is never honoured by a process
// that pkexec elevated; anywhere else it grants nothing its starter does not already have.
QString TestParentExecutable()
{
    if (StartedThroughPkexec()) {
        return {};
    }
    return qEnvironmentVariable("LUMORA_TEST_PARENT_EXECUTABLE");
}

// The user that pkexec elevated for, from the uid it sets; none when there is no such mark.
std::optional<unsigned> PkexecCaller()
{
    bool ok = false;
    const uint uid = qEnvironmentVariable("PKEXEC_UID").toUInt(&ok);
    return ok ? std::optional<unsigned>(uid) : std::nullopt;
}

QCoro::Task<> RestoreHostsAfterMainProcessAsync(std::shared_ptr<Veyra::Common::ProcessHandle> mainProcess,
                                                std::shared_ptr<HostsFileServiceImpl> hosts)
{
    // A main process that ended without stopping its routing (killed, crashed, or ended at once
    // when its display went) leaves the sites steered to an accelerator that is gone with it:
    // this process holds the rights to take the program's block out, and does. One that let this
    // process go while it runs on keeps its routing. An orderly end takes the block out first,
    // and then this process is not held up: the main process waits for it. What it wrote is
    // taken out by what it remembers, also where the person deleted every marker; where it
    // remembers nothing, only a marker of ours goes and every other line stays.
    try {
        if (!hosts || !mainProcess->IsOpen() || (!hosts->ContainsHostsByTag() && !hosts->HoldsRecord()) ||
            !mainProcess->WaitForEnd(std::chrono::seconds(2))) {
            co_return;
        }
        co_await hosts->OnExitRestoreHosts();
    } catch (...) {
        // Nothing more to do here; the next start of the program takes the block out.
    }
}

} // namespace

bool Startup::UnelevatedServiceAllowedForTesting()
{
    return !ProcessEnvironment::IsElevated() &&
           qEnvironmentVariable("LUMORA_TEST_UNELEVATED_SERVICE") == QLatin1String("1");
}

QCoro::Task<int> Startup::RunAdministratorSubProcessAsync(const QString& pipe, const QString& pid)
{
    bool ok = false;
    const qint64 parent = QLocale().toLongLong(pid.trimmed(), &ok);
    if (!ok || parent <= 0) {
        co_return 4003;
    }
    QStringList parents{ProcessEnvironment::ExecutablePath()};
    if (const QString extra = TestParentExecutable(); !extra.isEmpty()) {
        parents.append(extra);
    }
    // Opened while the main process is known to live (it started this one): its end is told
    // from a Dispose that lets this process go while the main process runs on.
    auto parentHandle =
        std::make_shared<Veyra::Common::ProcessHandle>(Veyra::Common::ProcessHandle::OpenForWaiting(parent));
    auto hostsServed = std::make_shared<std::shared_ptr<HostsFileServiceImpl>>();
    const bool root = StartedThroughPkexec();
    IPCSubProcessService::Options options;
    options.AllowedParentExecutables = parents;
    // Elevated by pkexec: the main process must be the user pkexec asked for. A PKEXEC_UID that
    // is no number names nobody, and nobody passes.
    if (root) {
        options.ParentUid = PkexecCaller().value_or(static_cast<unsigned>(-1));
    }
    // The service's own daily log, errors only.
    options.SetUpLog = [](const QString& folder) {
        HostLogging::Configure(folder, Veyra::Common::LogLevel::Error);
        IApplication::SetLogDirPath(folder);
    };
    const QString pipeName = pipe;
    IPCSubProcessService::Configure configure = [this, root, parent, pipeName,
                                                 hostsServed](IpcServiceTable& table, const IpcSubProcessHello& hello,
                                                              const IpcMainProcess& main) {
        // A pkexec-elevated service manages the system's hosts file only; a service started
        // by a main process with the same rights (tests, a root session) the one it is given.
        const QString hosts = root || hello.HostsPath.isEmpty() ? QStringLiteral("/etc/hosts") : hello.HostsPath;
        auto hostsService = std::make_shared<HostsFileServiceImpl>(hosts);
        *hostsServed = hostsService;
        // This process has no window: the main process tells the person.
        const std::function<IpcPeer*()> peer = main.Peer;
        hostsService->SetOnWatchGivenUp([peer](const QString& path) {
            MakeIPCToastServiceProxy(peer)->Show(static_cast<std::int32_t>(Veyra::Common::ToastIcon::Warning),
                                                 ToastText::HostsWatchGivenUp, std::nullopt, {path});
        });
        ServeHostsFileService(table, hostsService);
        // The user it acts for is the main process's, as the kernel reported it when the
        // channel was opened.
        ServeIPCPlatformService(table, std::make_shared<ElevatedPlatformService>(main.Credentials.Uid, parent));
        // Then the plugins' own members, on the same table.
        IpcProvider provider(std::shared_ptr<IpcServiceTable>(std::shared_ptr<IpcServiceTable>(), &table), pipeName);
        ServiceRegistration::ConfigurePluginIpcServices(*this, provider);
    };
    // No temporaries in the awaited expression: the task owns copies of everything it needs.
    QCoro::Task<int> channel = IPCSubProcessService::MainAsync(pipeName, parent, QStringLiteral("Administrator"),
                                                               std::move(configure), std::move(options));
    const int code = co_await std::move(channel);
    co_await RestoreHostsAfterMainProcessAsync(parentHandle, *hostsServed);
    co_return code;
}

bool Startup::CheckBePid(qint64 pid)
{
    // The process runs this program's executable (or, in a test run, the test's).
    const auto module = Veyra::Common::ProcessExtensions::TryGetMainModule(pid);
    if (!module) {
        return false;
    }
    const QString extra = TestParentExecutable();
    return module->FileName == ProcessEnvironment::ExecutablePath() || (!extra.isEmpty() && module->FileName == extra);
}

} // namespace Veyra::Zentrix::Client
