// SPDX-License-Identifier: GPL-3.0-or-later
// The main process's hub of the inter-process channel: its endpoint, the elevated service process
// (module "Administrator") started on first need, and the peers of sub-processes by module name.
//
// The elevated process is started only when a privileged operation first asks for it (never at
// every start: that would put a password prompt in front of every launch), through pkexec unless
// this process is root, as this program's executable with "-clt sudo -n <pipe> -p <pid>". Its
// connection details and the per-run token reach it on its standard input, never on its command
// line. It is admitted by uid 0, the pid its start returned and the token; it ends itself when
// this process ends (its connection closes).
//
// Thread: the main thread (the endpoint's thread).
#pragma once

#include "host/ipc/IpcRemoteInterfaces.h"

#include "common/core/common/LifetimeGuard.h"
#include "common/core/ipc/IpcEndpoint.h"
#include "common/core/ipc/IpcProvider.h"
#include "plugin-api/IChannelHub.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace Veyra::Zentrix::Client {

class IPCMainProcessServiceImpl final : public IChannelHub
{
public:
    explicit IPCMainProcessServiceImpl(std::shared_ptr<IpcServiceTable> served);
    ~IPCMainProcessServiceImpl();

    // "ipc_" + six letters a-z + the tick count + pid / 3 + pid % 3, all in decimal.
    static QString BuildPipeName(const QString& letters, quint64 tickCount, qint64 pid);

    // Builds the pipe name and starts listening; false with `error` set when it cannot.
    bool Run(QString* error);
    IpcEndpoint* Endpoint() const override { return endpoint_.get(); }

    // The peer of a module once it has connected (null after `timeout`).
    QCoro::Task<IpcPeer*> GetPeerAsync(QString module, std::chrono::milliseconds timeout) override;

    // Why the elevated process is not there: the channel does not run, the system is going down,
    // there is no pkexec to ask with, the start failed, the person (or polkit) refused the
    // elevation, the service ended before it connected, or it did not connect in time.
    enum class Unavailable {
        None,
        ChannelDown,
        ShuttingDown,
        NoElevationPrompt,
        NotStarted,
        Refused,
        EndedEarly,
        NoAnswer
    };
    // That reason as the person reads it (from the text tables; no codes).
    static QString UnavailableText(Unavailable reason);

    // The elevated process's peer, starting that process the first time (callers that come while
    // it starts wait for the same start). Null when it could not be started, refused elevation,
    // or did not connect in time; `error` then says why in the person's words (UnavailableText)
    // and `reason` (when given) which of them it was. The log keeps the details (exit codes).
    QCoro::Task<IpcPeer*> AdministratorAsync(QString* error, Unavailable* reason = nullptr);

    // Listening sockets that the elevated process opened on the hosts mode's loopback ports and
    // handed over (starting that process on first need): one descriptor per port, in order,
    // close-on-exec, owned by the caller. Empty otherwise, with `error` a sentence for the person
    // that says which failure it was (elevation refused, no pkexec, a port in use and by whom,
    // ...) with only the advice that fits it.
    QCoro::Task<std::vector<int>> BindHostsPortsAsync(QString address, std::vector<std::uint16_t> ports,
                                                      QString* error) override;

    // Attempts at starting a sub-process before giving up (no delay between them).
    static constexpr int StartAttempts = 4;

    // Starts `program` with `arguments` (an argument vector, no shell) and hands it the channel's
    // connection details and token on its standard input; the descriptors `inherited` (which are
    // close-on-exec here) stay open in it under their numbers. Null, with `error` set, when the
    // channel is not running, the system is shutting down, or no attempt started it.
    std::unique_ptr<QProcess> StartSubProcess(const QString& program, const QStringList& arguments, QString* error,
                                              std::vector<int> inherited = {}) override;
    // The arguments that run module `module` of a plugin in this program's executable.
    QStringList PluginSubProcessArguments(const QString& module, const std::optional<QString>& moduleArguments) const;

    // Records `starter` for `module` (replacing an older one), runs it and records its process.
    // Whenever the module's connection later breaks, its process is given 3700 ms to end (then
    // killed with its children) and the starter runs again.
    QCoro::Task<QProcess*> AddDaemonWithStartSubProcessAsync(QString module, DaemonStarter starter) override;
    // Records `process` as the module's process; a still-running earlier one is killed first.
    QProcess* AddSubProcess(const QString& module, std::unique_ptr<QProcess> process);
    QProcess* SubProcess(const QString& module) const override;

    // Run on the main thread for each connection of a module other than "Administrator", with
    // whether that module connected before in this run (the plugins' peer-connected hooks).
    std::function<QCoro::Task<>(QString module, bool reconnected)> OnModuleConnected;
    // Run on the main thread when a module's connection breaks (before its daemon restarts).
    void WatchModuleBroken(std::function<void(const QString& module)> callback) override
    {
        brokenWatchers_.push_back(std::move(callback));
    }
    // Run by Run before the endpoint listens: the plugins register their remote services.
    std::function<void(IpcProvider&)> ConfigurePluginServices;
    // Whether the system is going down (no sub-process is started then).
    std::function<bool()> IsSystemShuttingDown;

    // Where the elevated process keeps and may touch the program's files (handed to it at start).
    QString AppDataDirectory;
    QString CacheDirectory;
    // The hosts file that the service works on when it was not elevated through pkexec (tests);
    // a pkexec-elevated service always uses /etc/hosts.
    QString HostsPathForTesting;

    // Tests only: start the elevated process without pkexec, and admit this executable as peer.
    void SetStartWithoutElevationForTesting(bool direct) { startDirect_ = direct; }
    // Tests only: the program that asks for the elevation in place of pkexec (also for root);
    // an empty text stands for a system without one.
    void SetElevationPromptForTesting(QString program) { promptForTesting_ = std::move(program); }
    // Test builds only: every hub of this process starts it without pkexec (the journeys' runs
    // as a normal user, whose elevated service is then unelevated and is told so).
    static void SetStartWithoutElevationForAllForTesting(bool direct);
    void SetExecutableForTesting(const QString& path) { executable_ = path; }
    void SetConnectTimeoutForTesting(std::chrono::milliseconds timeout) { connectTimeout_ = timeout; }
    QProcess* AdministratorProcess() const { return administrator_.get(); }

private:
    void WriteHello(QProcess& process) const;
    QCoro::Task<> RestartDaemonAsync(QString module);

    std::shared_ptr<IpcServiceTable> served_;
    std::map<QString, std::unique_ptr<QProcess>> subProcesses_;
    std::map<QString, DaemonStarter> daemonStarters_;
    std::set<QString> restarting_;
    std::vector<std::function<void(const QString&)>> brokenWatchers_;
    Veyra::Common::LifetimeGuard alive_;
    std::unique_ptr<IpcEndpoint> endpoint_;
    std::unique_ptr<QProcess> administrator_;
    // Why the last start gave no elevated process (None while none failed).
    Unavailable administratorFailure_ = Unavailable::None;
    // Whether the running or last elevated process was started through the elevation prompt.
    bool administratorPrompted_ = false;
    std::optional<QString> promptForTesting_;
    bool administratorStarting_ = false;
    bool startDirect_ = false;
    QString executable_;
    std::chrono::milliseconds connectTimeout_{std::chrono::minutes(5)};
};

} // namespace Veyra::Zentrix::Client
