// SPDX-License-Identifier: GPL-3.0-or-later
// A sub-process's side of the inter-process channel: it reads its connection details and token
// from its standard input (one JSON line, never its command line), checks that the process it
// connects to is its parent running our executable, serves what it was asked to serve, and ends
// when the main process ends, its connection closes, or the main process asks it to end.
//
// Thread: the main thread of the sub-process, with its event loop running.
#pragma once

#include "common/core/ipc/IpcPeer.h"
#include "common/core/ipc/IpcPeerCredentials.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace Veyra::Zentrix::Client {

// Served by every sub-process: Dispose ends it.
class IPCSubProcessModuleService
{
public:
    virtual ~IPCSubProcessModuleService() = default;
    virtual void Dispose() = 0;
};

void ServeIPCSubProcessModuleService(IpcServiceTable& table, std::shared_ptr<IPCSubProcessModuleService> service);
// Asks the sub-process to end; false when it did not confirm.
QCoro::Task<bool> DisposeSubProcessAsync(IpcPeer* peer);

// What the main process hands a sub-process on its standard input.
struct IpcSubProcessHello {
    QString SocketPath;
    QByteArray Token;
    QString AppDataDirectory;
    QString CacheDirectory;
    QString HostsPath;
};

// The main process as the sub-process found it when it connected: its credentials as the kernel
// took them (never read again from /proc, where a reused process id could mislead), and its peer
// for calling what it serves (null before the channel is open and after it has ended).
struct IpcMainProcess {
    IpcPeerCredentials Credentials;
    std::function<IpcPeer*()> Peer;
};

class IPCSubProcessService
{
public:
    IPCSubProcessService() = delete;

    // Exit codes of MainAsync.
    static constexpr int ExitNormal = 0;
    static constexpr int ExitNoParent = 4004;
    static constexpr int ExitBadHello = 4005;
    static constexpr int ExitParentNotOurs = 4043;
    static constexpr int ExitFailed = 500;

    // Parses the hello line; none when it is not one (too long, not JSON, fields missing).
    static std::optional<IpcSubProcessHello> ParseHello(const QByteArray& line);

    // The hello gave no data and cache roots although a plugin folder was asked for.
    static constexpr int ExitNoRoots = 4001;

    // What a sub-process sets up before it connects.
    struct Options {
        // A plugin's folder name: the process then works in "<root>/Plugins/<folder>" under the
        // main process's data and cache roots (UsePluginFolders) and logs under the main
        // process's cache folder. Without one it keeps its own folders and logs under its own
        // cache folder.
        std::optional<QString> FolderName;
        // Points the process's log at its log folder ("<base>/Logs/<module>", created), at level
        // Error and above; the folder is also kept as LogDirPath().
        std::function<void(const QString& logFolder)> SetUpLog;
        // Executables besides this program's that the parent may run (tests).
        QStringList AllowedParentExecutables;
        // When set, the parent must run as this user.
        std::optional<unsigned> ParentUid;
    };

    // Fills the served table for the main process, once it has passed the checks and before the
    // hello goes out.
    using Configure =
        std::function<void(IpcServiceTable&, const IpcSubProcessHello&, const IpcMainProcess& mainProcess)>;

    // Runs the channel of module `module` for main process `parentPid`: reads the hello, sets up
    // folders and log, connects, serves `configure`'s registrations plus
    // IPCSubProcessModuleService, and returns an exit code when the channel ends.
    static QCoro::Task<int> MainAsync(QString pipeName, qint64 parentPid, QString module, Configure configure,
                                      Options options = {});

    // The folder and log steps of MainAsync: ExitNormal with `logFolder` set, or the exit code.
    static int SetUpFolders(const IpcSubProcessHello& hello, const QString& module, const Options& options,
                            QString* logFolder);
    // The log folder of this sub-process; empty before SetUpFolders.
    static QString LogDirPath();

    // A name made safe as one folder name: its characters other than '/' and NUL, in order; when
    // none remain, its length, "_" and the lower-case hexadecimal SHA-256 of its UTF-8 bytes.
    static QString GetDirectoryName(const QString& name);
    // "<base>/Logs/<GetDirectoryName(module)>" (or "<base>/Logs" without a module), created when
    // missing; empty when `base` is empty or the folder cannot be made.
    static QString GetLogDirPath(const std::optional<QString>& module, const QString& base);
    // Gives a plugin's sub-process the plugin's own folders: "<root>/Plugins/<folder>" under the
    // main process's data and cache roots from `hello`, created when missing, become this
    // process's roots. False with `error` set when a root is missing or a folder cannot be made.
    static bool UsePluginFolders(const IpcSubProcessHello& hello, const QString& folderName, QString* error);

    // Reads one line of at most 64 KiB from standard input, waiting at most `timeout`.
    static std::optional<QByteArray> ReadHelloLine(std::chrono::milliseconds timeout);
};

// Calls `onExit` on this thread when process `pid` ends (at once when it is gone already).
// The returned object stops watching when destroyed.
class ParentProcessWatch
{
public:
    ParentProcessWatch(qint64 pid, std::function<void()> onExit);
    ~ParentProcessWatch();
    ParentProcessWatch(const ParentProcessWatch&) = delete;
    ParentProcessWatch& operator=(const ParentProcessWatch&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace Veyra::Zentrix::Client
