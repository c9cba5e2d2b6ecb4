// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/ipc/IPCMainProcessServiceImpl.h"

#include "common/core/ipc/IpcPeerCredentials.h"
#include "host/ipc/IpcSocketHandOver.h"

#include "common/core/common/Log.h"
#include "ui-kit/texts/Strings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <ctime>

namespace Veyra::Zentrix::Client {

using Veyra::Common::Log;

namespace {

// Opens the main process's IPC endpoint, starts helper processes that connect back to it, and
// keeps those processes running or replaces them. Run must succeed first: until it creates the
// endpoint, nothing can be started and peer lookups give null. A started process gets its
// connection details as one JSON line on standard input, and its QProcess is then held under a
// module name. A broken connection starts a coroutine that replaces the process of a module with a
// registered starter. The administrator service is kept apart from that map, started on demand,
// and can bind ports and hand the open sockets back. Coroutines that touch members after a wait
// mostly check a lifetime watch first, which the destructor ends.
const QString MainLogTag = QStringLiteral("IPCMainProcessServiceImpl");

// Process-wide, so it reaches instances that already exist; AdministratorAsync reads it when it
// next starts the service.
std::atomic<bool> StartDirectForAll{false};

// Milliseconds on a clock that wall-time changes do not move; nanoseconds are cut off, not
// rounded. 12 s and 345678901 ns give 12345.
quint64 TickCountMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<quint64>(now.tv_sec) * 1000U + static_cast<quint64>(now.tv_nsec / 1000000);
}

// The descendants of `pid`, deepest first, from the kernel's per-task children lists.
void CollectDescendants(qint64 pid, std::vector<qint64>& into, int depth)
{
    // The first call reads its list at depth 0, so lists are read down to depth 32 and anything
    // below that is left out.
    if (depth > 32) {
        return;
    }
    // A process that has already ended has no such file; the open fails and nothing is added for
    // it.
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!children.open(QIODevice::ReadOnly)) {
        return;
    }
    // The kernel separates the pids with spaces and leaves one at the end, so the last piece is
    // empty, fails the conversion and is skipped.
    for (const QByteArray& word : children.readAll().split(' ')) {
        bool ok = false;
        const qint64 child = word.trimmed().toLongLong(&ok);
        if (ok && child > 0) {
            // Recursing before adding the child is what puts the deepest first: for 10 with child
            // 11 and grandchild 12, the list becomes 12, 11. The starting pid itself is not added.
            CollectDescendants(child, into, depth + 1);
            into.push_back(child);
        }
    }
}

// Kills a process this process started, together with the processes it started.
void KillProcessTree(QProcess& process)
{
    // Once the process has ended, processId() is 0 and there is no tree left to walk.
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    std::vector<qint64> descendants;
    // Collected before anything is killed: when a parent dies the kernel gives its children a new
    // parent, and they could no longer be found beneath this pid.
    CollectDescendants(process.processId(), descendants, 0);
    for (const qint64 pid : descendants) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    process.kill();
    // Reaps the process, blocking for at most a second. The finished signal is emitted from inside
    // this call, so its handlers run before KillProcessTree returns.
    process.waitForFinished(1000);
}

// A process started here that a signal ended, other than a kill by this process (which kills
// only with SIGKILL), is a crash: it is said in the log and on stderr, which the two share.
void ReportCrashOf(QProcess& process)
{
    // Read now because processId() is back to 0 by the time finished is emitted. For the same
    // reason this function must be called after the process has started.
    const qint64 pid = process.processId();
    QObject::connect(&process, &QProcess::finished, &process, [&process, pid](int code, QProcess::ExitStatus status) {
        // On Unix, Qt reports the signal number as the exit code when the status is CrashExit;
        // with a normal exit the same number would be an ordinary return value.
        if (status != QProcess::CrashExit || code == SIGKILL) {
            return;
        }
        const QString text = QStringLiteral("The sub-process %1 (%2) ended by signal %3 (%4).")
                                 .arg(process.program())
                                 .arg(pid)
                                 .arg(code)
                                 .arg(QString::fromLocal8Bit(::strsignal(code)));
        Log::Error(MainLogTag, text);
        std::fprintf(stderr, "lumora: %s\n", text.toLocal8Bit().constData());
    });
}

} // namespace

// No endpoint exists yet. The table is handed to the endpoint in Run, and executable_ is both the
// program started for the administrator service and the path Run compares with its own.
IPCMainProcessServiceImpl::IPCMainProcessServiceImpl(std::shared_ptr<IpcServiceTable> served)
    : served_(std::move(served)), executable_(IpcOwnExecutable())
{
}

// Teardown order matters: first the coroutines and queued callbacks are told, then the hooks and
// the endpoint go, and the processes are waited for last.
IPCMainProcessServiceImpl::~IPCMainProcessServiceImpl()
{
    // Coroutines and timers that hold a watch may still resume later; from here on they see that
    // the members are gone and stop.
    alive_.End();
    // Cleared before the endpoint is destroyed, so that connections closing with it cannot queue a
    // daemon restart.
    if (endpoint_) {
        endpoint_->OnPeerBroken = nullptr;
        endpoint_->OnPeerConnected = nullptr;
    }
    endpoint_.reset();
    // Their connections are closed now, which ends them; one that lingers is killed.
    for (auto& [module, process] : subProcesses_) {
        process->closeWriteChannel();
        // The waits run one after another, not together: three processes that all linger can hold
        // the destructor for about 14 seconds, 3.7 to wait and up to 1 to kill for each.
        if (process->state() != QProcess::NotRunning && !process->waitForFinished(3700)) {
            KillProcessTree(*process);
        }
    }
    if (administrator_) {
        // Closing our end of the channel ends it; it must not be killed from here (it may be
        // root) nor left waiting on our destructor.
        administrator_->closeWriteChannel();
        administrator_->waitForFinished(3700);
        if (administrator_->state() != QProcess::NotRunning) {
            administrator_->kill();
            administrator_->waitForFinished(1000);
        }
    }
}

// Applies from the next start of the administrator service. A prompt program set in
// promptForTesting_ still takes precedence over it.
void IPCMainProcessServiceImpl::SetStartWithoutElevationForAllForTesting(bool direct)
{
    StartDirectForAll.store(direct);
}

// Letters "abcdef", tick count 12345 and pid 100 give "ipc_abcdef12345331": 100 / 3 is 33 and 100
// % 3 is 1.
QString IPCMainProcessServiceImpl::BuildPipeName(const QString& letters, quint64 tickCount, qint64 pid)
{
    return QStringLiteral("ipc_") + letters + QString::number(tickCount) + QString::number(pid / 3) +
           QString::number(pid % 3);
}

// On failure the endpoint is dropped again, so later calls find no channel and report that instead
// of using one that does not listen.
bool IPCMainProcessServiceImpl::Run(QString* error)
{
    QString letters;
    // bounded(26) yields 0 to 25, so the letters run from a to z; they come from the operating
    // system's random source.
    for (int i = 0; i < 6; ++i) {
        letters.append(QChar(u'a' + static_cast<char16_t>(QRandomGenerator::system()->bounded(26))));
    }
    endpoint_ = std::make_unique<IpcEndpoint>(BuildPipeName(letters, TickCountMs(), ::getpid()), served_);
    // Differs only when executable_ was changed after construction; the endpoint is then given
    // that path too, as its peers will run from it.
    if (executable_ != IpcOwnExecutable()) {
        endpoint_->AllowPeerExecutableForTesting(executable_);
    }
    // The plugins' own members join the served table before any peer can call.
    if (ConfigurePluginServices) {
        IpcProvider provider(served_, endpoint_->PipeName());
        ConfigurePluginServices(provider);
    }
    if (!endpoint_->Listen(error)) {
        endpoint_.reset();
        return false;
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    endpoint_->OnPeerConnected = [this](IpcPeer& peer, bool reconnected) {
        // Peer names carry the pipe name in front: with pipe "ipc_x", the peer "ipc_x_Foo" is the
        // module "Foo". A name without the prefix is passed on unchanged.
        const QString prefix = endpoint_->PipeName() + QLatin1Char('_');
        const QString module = peer.Name.startsWith(prefix) ? peer.Name.mid(prefix.size()) : peer.Name;
        // The administrator service is not announced through this hook; AdministratorAsync waits
        // for its connection itself.
        if (module == QLatin1String("Administrator") || !OnModuleConnected) {
            return;
        }
        // Not inline: the hook may call back into the channel.
        QTimer::singleShot(0, [hook = OnModuleConnected, module, reconnected] { hook(module, reconnected); });
    };
    endpoint_->OnPeerBroken = [this, alive](const QString& name) {
        const QString prefix = endpoint_->PipeName() + QLatin1Char('_');
        const QString module = name.startsWith(prefix) ? name.mid(prefix.size()) : name;
        // Watchers hear of each broken peer, whether or not it will be restarted. Each runs later
        // from its own copy, so it may change the list without disturbing this loop.
        for (const auto& watcher : brokenWatchers_) {
            QTimer::singleShot(0, [watcher, module] { watcher(module); });
        }
        // Only modules registered through AddDaemonWithStartSubProcessAsync have a starter, and
        // without one there is nothing to restart with.
        if (daemonStarters_.count(module) == 0) {
            return;
        }
        // Queued so the restart begins after the endpoint has finished reporting the break. The
        // timer has no context object and can fire after this object is gone, hence the check of
        // the watch.
        QTimer::singleShot(0, [this, alive, module] {
            if (alive) {
                RestartDaemonAsync(module);
            }
        });
    };
    return true;
}

// Needs a live endpoint. The token goes over standard input because a command line can be read by
// other processes.
void IPCMainProcessServiceImpl::WriteHello(QProcess& process) const
{
    nlohmann::json hello{{"socket", endpoint_->SocketPath().toStdString()},
                         {"token", endpoint_->Token().toStdString()},
                         {"appData", AppDataDirectory.toStdString()},
                         {"cache", CacheDirectory.toStdString()},
                         {"hosts", HostsPathForTesting.toStdString()}};
    // dump() without indentation escapes line breaks inside strings, so the one newline added here
    // marks the end of the message.
    const std::string line = hello.dump() + "\n";
    process.write(line.data(), static_cast<qint64>(line.size()));
    // QProcess closes the channel once the pending data is written, so the line is not cut short
    // and the child then reads end of input.
    process.closeWriteChannel();
}

// Returns a running process that the caller owns, or null with *error set; error must not be null.
// Blocks the calling thread while it waits for the start.
std::unique_ptr<QProcess> IPCMainProcessServiceImpl::StartSubProcess(const QString& program,
                                                                     const QStringList& arguments, QString* error,
                                                                     std::vector<int> inherited)
{
    if (!endpoint_) {
        *error = QStringLiteral("The inter-process channel is not running.");
        return nullptr;
    }
    if (IsSystemShuttingDown && IsSystemShuttingDown()) {
        *error = QStringLiteral("The system is shutting down.");
        return nullptr;
    }
    // Stays as the reason when the program is empty, since the loop is then not entered; otherwise
    // the last failed attempt replaces it.
    QString reason = QStringLiteral("no program to start");
    for (int attempt = 0; attempt < StartAttempts && !program.isEmpty(); ++attempt) {
        auto process = std::make_unique<QProcess>();
        process->setProgram(program);
        process->setArguments(arguments);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->setInputChannelMode(QProcess::ManagedInputChannel);
        // The modifier runs between fork and exec, where only async-signal-safe calls such as
        // fcntl are allowed. It changes the child's copies of the descriptors; the flags in this
        // process stay as they are.
        if (!inherited.empty()) {
            // In the child, before it runs the program: only these lose close-on-exec.
            process->setChildProcessModifier([inherited] {
                for (const int fd : inherited) {
                    ::fcntl(fd, F_SETFD, 0);
                }
            });
        }
        process->start();
        // Waits up to 30 seconds for each attempt. A failed QProcess is destroyed at the end of
        // its pass and the next attempt begins with a new one.
        if (process->waitForStarted(30000)) {
            ReportCrashOf(*process);
            WriteHello(*process);
            return process;
        }
        reason = process->errorString();
    }
    *error = QStringLiteral("The sub-process %1 could not be started: %2").arg(program, reason);
    Log::Error(MainLogTag, *error);
    return nullptr;
}

// Without an endpoint the value after -n is an empty string, so the list is only of use after Run
// has succeeded.
QStringList IPCMainProcessServiceImpl::PluginSubProcessArguments(const QString& module,
                                                                 const std::optional<QString>& moduleArguments) const
{
    QStringList arguments{QStringLiteral("-clt"), QStringLiteral("plugins"),
                          QStringLiteral("-m"),   module,
                          QStringLiteral("-n"),   endpoint_ ? endpoint_->PipeName() : QString(),
                          QStringLiteral("-p"),   QString::number(::getpid())};
    // An absent value leaves -a out, while a present but empty one still passes -a followed by an
    // empty argument.
    if (moduleArguments) {
        arguments << QStringLiteral("-a") << *moduleArguments;
    }
    return arguments;
}

// Takes its arguments by value because they must outlive the caller's while the coroutine is
// suspended.
QCoro::Task<QProcess*> IPCMainProcessServiceImpl::AddDaemonWithStartSubProcessAsync(QString module,
                                                                                    DaemonStarter starter)
{
    // Registered before the first start and kept if that start fails, so a later break of this
    // module can still restart it.
    daemonStarters_[module] = starter;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    std::unique_ptr<QProcess> process = co_await starter(*this);
    // The object went away during the start. The process is not stored anywhere, and QProcess
    // kills it when the local pointer is destroyed.
    if (!alive) {
        co_return nullptr;
    }
    co_return AddSubProcess(module, std::move(process));
}

// Takes ownership and returns a plain pointer that is valid until the module is replaced,
// restarted or torn down. A null process is ignored and leaves an earlier one in place.
QProcess* IPCMainProcessServiceImpl::AddSubProcess(const QString& module, std::unique_ptr<QProcess> process)
{
    if (!process) {
        return nullptr;
    }
    const auto found = subProcesses_.find(module);
    if (found != subProcesses_.end()) {
        // Taken out of the map before the kill, because the kill waits and runs finished handlers;
        // they must not find the dying process still registered.
        std::unique_ptr<QProcess> earlier = std::move(found->second);
        subProcesses_.erase(found);
        KillProcessTree(*earlier);
    }
    QProcess* raw = process.get();
    subProcesses_[module] = std::move(process);
    return raw;
}

// Also null for a while during a restart, when the old process has left the map and the new one is
// not in it yet.
QProcess* IPCMainProcessServiceImpl::SubProcess(const QString& module) const
{
    const auto found = subProcesses_.find(module);
    return found == subProcesses_.end() ? nullptr : found->second.get();
}

QCoro::Task<> IPCMainProcessServiceImpl::RestartDaemonAsync(QString module)
{
    // One restart at a time per module; a break seen while restarting is the same break.
    if (!restarting_.insert(module).second) {
        co_return;
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const auto found = subProcesses_.find(module);
    if (found != subProcesses_.end()) {
        // The coroutine owns the old process from here, so it stays valid across the waits below
        // even if the map changes or this object is destroyed.
        std::unique_ptr<QProcess> process = std::move(found->second);
        subProcesses_.erase(found);
        if (process->state() != QProcess::NotRunning) {
            // Given a moment to end on its own, then ended. Asked by polling, not by a timed wait
            // on the finished signal: under load that wait timed out and the exit the kill
            // brought then reached an awaiter that was gone.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(3700);
            // Checks every 50 ms, so about 74 times before the 3.7 seconds are over; the event
            // loop keeps running in between. If the process ended by itself, the kill that follows
            // returns at once.
            while (process->state() != QProcess::NotRunning && std::chrono::steady_clock::now() < deadline) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(50));
            }
            KillProcessTree(*process);
        }
        // The loop above used nothing but locals; what follows reads members, so the watch has to
        // be checked first.
        if (!alive) {
            co_return;
        }
    }
    const auto starter = daemonStarters_.find(module);
    if (starter != daemonStarters_.end()) {
        // Copied because the map entry can be replaced while the starter is suspended, and the
        // function being run has to survive that.
        const DaemonStarter start = starter->second;
        std::unique_ptr<QProcess> next = co_await start(*this);
        if (!alive) {
            co_return;
        }
        // A failed start arrives as null and leaves the module without a process; it is not tried
        // again here.
        AddSubProcess(module, std::move(next));
    }
    // Released only after the new process is registered; from now on a break counts as a new one.
    restarting_.erase(module);
}

QCoro::Task<IpcPeer*> IPCMainProcessServiceImpl::GetPeerAsync(QString module, std::chrono::milliseconds timeout)
{
    if (!endpoint_) {
        co_return nullptr;
    }
    co_return co_await endpoint_->WaitForPeerAsync(endpoint_->PeerNameOf(module), timeout);
}

// None and NoAnswer share the text after the switch. With no default case, the compiler can warn
// when a new reason is added but not handled.
QString IPCMainProcessServiceImpl::UnavailableText(Unavailable reason)
{
    using Resources::Strings;
    switch (reason) {
    case Unavailable::ChannelDown:
        return Strings::Elevation_ChannelDown();
    case Unavailable::ShuttingDown:
        return Strings::Elevation_ShuttingDown();
    case Unavailable::NoElevationPrompt:
        return Strings::Elevation_NoPkexec();
    case Unavailable::NotStarted:
        return Strings::Elevation_NotStarted();
    case Unavailable::Refused:
        return Strings::Elevation_Refused();
    case Unavailable::EndedEarly:
        return Strings::Elevation_ServiceEnded();
    case Unavailable::None:
    case Unavailable::NoAnswer:
        break;
    }
    return Strings::Elevation_NoAnswer();
}

// Returns the connected administrator peer, starting the service first if needed. On failure it
// returns null and fills *error, which must not be null, and *reason if one was given. Both
// pointers must stay valid until the coroutine ends.
QCoro::Task<IpcPeer*> IPCMainProcessServiceImpl::AdministratorAsync(QString* error, Unavailable* reason)
{
    const auto fail = [error, reason](Unavailable why) {
        *error = UnavailableText(why);
        if (reason != nullptr) {
            *reason = why;
        }
    };
    if (!endpoint_) {
        fail(Unavailable::ChannelDown);
        co_return nullptr;
    }
    const QString name = endpoint_->PeerNameOf(QStringLiteral("Administrator"));
    // An existing connection is reused, so the person is not asked for rights again.
    if (IpcPeer* peer = endpoint_->Peer(name)) {
        co_return peer;
    }
    // A process that runs but has not connected may still be showing its question; a second caller
    // then skips the start and joins the wait below.
    const bool running = administrator_ && administrator_->state() != QProcess::NotRunning;
    if (!running && !administratorStarting_) {
        // Forgets the previous attempt's failure, which would otherwise end this one at the check
        // after the start.
        administratorFailure_ = Unavailable::None;
        administratorStarting_ = true;
        QStringList arguments{QStringLiteral("-clt"), QStringLiteral("sudo"), QStringLiteral("-n"),
                              endpoint_->PipeName(),  QStringLiteral("-p"),   QString::number(::getpid())};
        QString program = executable_;
        // A test prompt always counts as prompting. Otherwise it is needed only when neither
        // direct-start switch is set and this process is not already root.
        const bool prompted =
            promptForTesting_.has_value() || (!startDirect_ && !StartDirectForAll.load() && ::geteuid() != 0);
        if (prompted) {
            // pkexec takes the program to run as its first argument, so executable_ moves in front
            // of the others: pkexec, executable_, -clt, sudo and so on.
            program = promptForTesting_ ? *promptForTesting_ : QStandardPaths::findExecutable(QStringLiteral("pkexec"));
            arguments.prepend(executable_);
        }
        // Kept in a member because the finished handler needs it later, when the local is gone:
        // exit codes 126 and 127 mean a refusal only if pkexec was used.
        administratorPrompted_ = prompted;
        QString startError;
        if (prompted && program.isEmpty()) {
            administratorFailure_ = Unavailable::NoElevationPrompt;
            Log::Error(MainLogTag, QStringLiteral("No pkexec was found to start the administrator service with."));
        } else if (IsSystemShuttingDown && IsSystemShuttingDown()) {
            // Tested here although StartSubProcess tests it too, because a failure from there
            // would be reported as NotStarted.
            administratorFailure_ = Unavailable::ShuttingDown;
        } else if (administrator_ = StartSubProcess(program, arguments, &startError); !administrator_) {
            administratorFailure_ = Unavailable::NotStarted;
        } else {
            endpoint_->ExpectElevatedPeer(administrator_->processId());
            QProcess* process = administrator_.get();
            QObject::connect(process, &QProcess::finished, process, [this](int exitCode, QProcess::ExitStatus) {
                // While the destructor waits for the service, endpoint_ is already null, so an
                // exit at that point records no failure.
                if (endpoint_ && endpoint_->Peer(endpoint_->PeerNameOf(QStringLiteral("Administrator"))) == nullptr) {
                    // pkexec ends with 126 when the person dismissed its question and with 127
                    // when polkit refused (or no agent could ask); either way no rights were given.
                    const bool refused = administratorPrompted_ && (exitCode == 126 || exitCode == 127);
                    administratorFailure_ = refused ? Unavailable::Refused : Unavailable::EndedEarly;
                    Log::Error(MainLogTag,
                               QStringLiteral("Administrator IPC initialization failed: the service "
                                              "exited before it connected (exit %1%2).")
                                   .arg(exitCode)
                                   .arg(refused ? QStringLiteral(", the elevation was refused") : QString()));
                }
            });
        }
        administratorStarting_ = false;
    }
    if (administratorFailure_ != Unavailable::None) {
        Log::Error(MainLogTag,
                   QStringLiteral("Administrator service startup failed. ") + UnavailableText(administratorFailure_));
        fail(administratorFailure_);
        co_return nullptr;
    }
    // Waits for the connection or the process's end, whichever comes first.
    auto completion = std::make_shared<Veyra::Common::TaskCompletionSource<bool>>();
    // Shared by the exit handler, the connection wait and this coroutine, as either of the first
    // two may still hold it after this one has moved on.
    QCoro::Task<bool> done = completion->Task();
    QMetaObject::Connection finished;
    if (administrator_) {
        // Connected after the handler made at the start. Qt calls handlers in the order of
        // connection, so administratorFailure_ is already set when this one ends the wait.
        finished = QObject::connect(administrator_.get(), &QProcess::finished, administrator_.get(),
                                    [completion](int, QProcess::ExitStatus) { completion->TrySetResult(false); });
    }
    // Captures nothing on purpose: a coroutine's parameters are copied into its frame, but
    // captures live in the lambda object, which is gone once this function returns.
    auto waiting = [](IpcEndpoint* endpoint, QString peerName, std::chrono::milliseconds timeout,
                      std::shared_ptr<Veyra::Common::TaskCompletionSource<bool>> signal) -> QCoro::Task<> {
        IpcPeer* peer = co_await endpoint->WaitForPeerAsync(peerName, timeout);
        signal->TrySetResult(peer != nullptr);
    };
    // Not awaited, so it runs alongside the exit handler and completes the shared signal when the
    // peer connects or the time is up.
    waiting(endpoint_.get(), name, connectTimeout_, completion);
    co_await std::move(done);
    // The process can outlive many calls; without this each call would leave another handler
    // connected to it.
    QObject::disconnect(finished);
    // The peer is looked up afresh; the value carried by the signal is not used.
    if (IpcPeer* peer = endpoint_ ? endpoint_->Peer(name) : nullptr) {
        co_return peer;
    }
    // No recorded failure means the time ran out while the process was still going, which is
    // reported as NoAnswer.
    fail(administratorFailure_ != Unavailable::None ? administratorFailure_ : Unavailable::NoAnswer);
    co_return nullptr;
}

// Asks the administrator service to bind the ports and returns the open sockets' descriptors. An
// empty result means failure, with *error holding the text to show; error must stay valid until
// the coroutine ends. Nothing here closes the returned descriptors.
QCoro::Task<std::vector<int>>
IPCMainProcessServiceImpl::BindHostsPortsAsync(QString address, std::vector<std::uint16_t> ports, QString* error)
{
    using Resources::Strings;
    QStringList portTexts;
    for (const std::uint16_t port : ports) {
        portTexts.append(QString::number(port));
    }
    // Ports 80 and 443 become "80, 443", the form put into the messages.
    const QString portsText = portTexts.join(QStringLiteral(", "));
    const auto failed = [&](const QString& why) {
        return Strings::Format(u"L10nAccel_HostsPortsFailed__", portsText, why);
    };
    // Opened before the service is asked for, so a failure here does not cost the person an
    // elevation prompt.
    std::unique_ptr<IpcSocketReceiver> receiver = IpcSocketReceiver::Listen(error);
    if (!receiver) {
        Log::Error(MainLogTag, QStringLiteral("BindHostsPortsAsync: ") + *error);
        *error = failed(Strings::Elevation_PortsNotOpened());
        co_return std::vector<int>();
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    // This text is not shown; the reason code picks a message that names the ports instead.
    QString started;
    Unavailable why = Unavailable::None;
    IpcPeer* peer = co_await AdministratorAsync(&started, &why);
    if (!alive) {
        *error = QStringLiteral("The program is ending.");
        co_return std::vector<int>();
    }
    // The process is needed as well as the peer, because its pid is used to receive the sockets.
    if (!peer || !administrator_) {
        switch (why) {
        case Unavailable::Refused:
            *error = Strings::Format(u"L10nAccel_HostsPortsRefused_", portsText);
            break;
        case Unavailable::NoElevationPrompt:
            *error = Strings::Format(u"L10nAccel_HostsPortsNoPkexec_", portsText);
            break;
        // why is still None if a peer was found but no process is held; that case is worded as
        // NoAnswer.
        default:
            *error = failed(UnavailableText(why == Unavailable::None ? Unavailable::NoAnswer : why));
            break;
        }
        co_return std::vector<int>();
    }
    // Read before the next wait, during which the service could end and processId() would become
    // 0.
    const qint64 helper = administrator_->processId();
    const auto hub = alive;
    // The proxy gets a lookup and not a fixed pointer, so a peer or a channel that has gone away
    // shows up as null.
    auto remote = MakeIPCPlatformServiceProxy([this, hub]() -> IpcPeer* {
        return !hub || !endpoint_ ? nullptr : endpoint_->Peer(endpoint_->PeerNameOf(QStringLiteral("Administrator")));
    });
    HostsPortsRequest request;
    // Tells the service where to deliver the sockets: they come through the receiver, while the
    // answer to the call carries only the outcome.
    request.HandOver = receiver->Name();
    request.Address = address;
    request.Ports = ports;
    const HostsPortsOutcome answer = co_await remote->BindHostsPortsAsync(std::move(request));
    if (!alive) {
        *error = QStringLiteral("The program is ending.");
        co_return std::vector<int>();
    }
    if (!answer.IsDone()) {
        Log::Error(MainLogTag, QStringLiteral("BindHostsPortsAsync: ") + answer.Detail);
        if (answer.Result == HostsPortsOutcome::Kind::InUse) {
            // The holder is named only if its pid is known: port 443 held by pid 812 with no
            // readable name gives "443", "?" and "812".
            const QString port = QString::number(answer.Port);
            *error = answer.HolderPid > 0
                         ? Strings::Format(u"CommunityFix_StartProxyFaild443___", port,
                                           answer.HolderName.isEmpty() ? QStringLiteral("?") : answer.HolderName,
                                           QString::number(answer.HolderPid))
                         : Strings::Format(u"CommunityFix_StartProxyFaild443_", port);
        } else {
            *error = failed(Strings::Elevation_PortsNotOpened());
        }
        co_return std::vector<int>();
    }
    // The service wrote the sockets before it answered: they are waiting already.
    QString received;
    // Expects one descriptor per requested port from the service's pid. The two seconds are only a
    // margin.
    std::vector<int> fds = receiver->Receive(helper, ports.size(), std::chrono::milliseconds(2000), &received);
    // The technical reason goes to the log and the caller gets the general text; the empty vector
    // is then returned as the failure.
    if (fds.empty()) {
        Log::Error(MainLogTag, QStringLiteral("BindHostsPortsAsync: ") + received);
        *error = failed(Strings::Elevation_PortsNotOpened());
    }
    co_return fds;
}

} // namespace Veyra::Zentrix::Client
