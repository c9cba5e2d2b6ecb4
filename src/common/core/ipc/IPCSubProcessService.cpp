// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/ipc/IPCSubProcessService.h"

#include "common/base/serialization/JsonReader.h"
#include "common/core/ipc/IpcEndpoint.h"
#include "common/core/ipc/IpcMethodTable.h"

#include "common/core/common/IOPath.h"
#include "common/core/common/Log.h"
#include "common/core/common/TaskCompletionSource.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTimer>

#include <nlohmann/json.hpp>

namespace Veyra::Zentrix::Client {

using Veyra::Common::Log;

namespace {

// Runs a sub-process from its first input line to its exit code. MainAsync reads and parses the
// hello, prepares folders and log, connects back to the main process and then waits on one shared
// completion source. A Dispose call, the parent's end and a broken connection each complete that
// source with ExitNormal. Folders come before the connection because configured services register
// while connecting and may rely on them. DisposeSubProcessAsync is the calling side of the same
// Dispose method.
const QString SubLogTag = QStringLiteral("IPCSubProcessServiceImpl");

class SubProcessModule final : public IPCSubProcessModuleService
{
public:
    explicit SubProcessModule(std::shared_ptr<Veyra::Common::TaskCompletionSource<int>> exit) : exit_(std::move(exit))
    {
    }
    // Ends the channel once the answer to this call has been sent.
    void Dispose() override
    {
        // Completing the source directly could resume MainAsync inside this call, ahead of the
        // answer; the zero timer waits for the event loop. The lambda holds its own copy of the
        // shared pointer and so does not need this object.
        QTimer::singleShot(0, [exit = exit_] { exit->TrySetResult(IPCSubProcessService::ExitNormal); });
    }

private:
    std::shared_ptr<Veyra::Common::TaskCompletionSource<int>> exit_;
};

} // namespace

std::optional<IpcSubProcessHello> IPCSubProcessService::ParseHello(const QByteArray& line)
{
    if (line.size() > 65536) {
        return std::nullopt;
    }
    const nlohmann::json value = Veyra::Common::ParseJsonWithinOrDiscarded<nlohmann::json>(
        std::string_view(line.constData(), line.size()), Veyra::Common::JsonReadDepth);
    if (value.is_discarded() || !value.is_object()) {
        return std::nullopt;
    }
    // Gives none both for a missing key and for a value that is not a string, so "cache": 5 reads
    // as an empty folder and does not reject the hello.
    auto text = [&](const char* key) -> std::optional<QString> {
        const auto found = value.find(key);
        if (found == value.end() || !found->is_string()) {
            return std::nullopt;
        }
        return QString::fromStdString(found->get<std::string>());
    };
    const auto socket = text("socket");
    const auto token = text("token");
    // NewIpcToken writes 32 bytes as 64 hexadecimal digits, hence the length. The content is
    // compared by the endpoint, not here.
    if (!socket || !token || socket->isEmpty() || token->size() != 64) {
        return std::nullopt;
    }
    IpcSubProcessHello hello;
    hello.SocketPath = *socket;
    hello.Token = token->toLatin1();
    hello.AppDataDirectory = text("appData").value_or(QString());
    hello.CacheDirectory = text("cache").value_or(QString());
    hello.HostsPath = text("hosts").value_or(QString());
    return hello;
}

QString IPCSubProcessService::GetDirectoryName(const QString& name)
{
    QString kept;
    for (const QChar c : name) {
        if (c != QLatin1Char('/') && c != QChar(u'\0')) {
            kept.append(c);
        }
    }
    // "." and ".." name no folder of their own.
    if (!kept.isEmpty() && kept != QLatin1String(".") && kept != QLatin1String("..")) {
        return kept;
    }
    // Reached for names such as "", "." and "/../". The last keeps only "..", so it becomes "4_"
    // and 64 hexadecimal digits: the length counts the name before characters were dropped.
    return QString::number(name.size()) + QLatin1Char('_') +
           QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString IPCSubProcessService::GetLogDirPath(const std::optional<QString>& module, const QString& base)
{
    if (base.isEmpty()) {
        return QString();
    }
    QString path = QDir(base).filePath(QStringLiteral("Logs"));
    if (module) {
        path = QDir(path).filePath(GetDirectoryName(*module));
    }
    return QDir().mkpath(path) ? path : QString();
}

bool IPCSubProcessService::UsePluginFolders(const IpcSubProcessHello& hello, const QString& folderName, QString* error)
{
    if (hello.AppDataDirectory.isEmpty() || hello.CacheDirectory.isEmpty()) {
        *error = QStringLiteral("The main process did not give its data and cache folders.");
        return false;
    }
    const QString folder = GetDirectoryName(folderName);
    const QString data = QDir(hello.AppDataDirectory).filePath(QStringLiteral("Plugins/") + folder);
    const QString cache = QDir(hello.CacheDirectory).filePath(QStringLiteral("Plugins/") + folder);
    // Both folders are made before the roots are switched, so a failure leaves IOPath as it was.
    for (const QString& path : {data, cache}) {
        if (!QDir().mkpath(path)) {
            *error = QStringLiteral("The folder %1 could not be created.").arg(path);
            return false;
        }
    }
    // Captured by value, since the sources are called after this method has returned.
    Veyra::Common::IOPath::SetDirectorySources([data] { return data; }, [cache] { return cache; });
    return true;
}

namespace {

QString& SubProcessLogFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString IPCSubProcessService::LogDirPath()
{
    return SubProcessLogFolder();
}

int IPCSubProcessService::SetUpFolders(const IpcSubProcessHello& hello, const QString& module, const Options& options,
                                       QString* logFolder)
{
    QString base;
    if (options.FolderName) {
        // UsePluginFolders makes the same test, but asking here first gives missing roots their
        // own exit code instead of ExitFailed.
        if (hello.AppDataDirectory.isEmpty() || hello.CacheDirectory.isEmpty()) {
            return ExitNoRoots;
        }
        QString error;
        if (!UsePluginFolders(hello, *options.FolderName, &error)) {
            Log::Error(SubLogTag, QStringLiteral("IPC subprocess startup failed. ") + error);
            return ExitFailed;
        }
        // Taken from the hello because IOPath now answers with the plugin's folders. Folder name
        // "p" and module "m" work in "<cache>/Plugins/p" and log in "<cache>/Logs/m".
        base = hello.CacheDirectory;
    } else {
        base = Veyra::Common::IOPath::CacheDirectory();
    }
    const QString folder = GetLogDirPath(module, base);
    if (folder.isEmpty()) {
        Log::Error(SubLogTag, QStringLiteral("IPC subprocess startup failed. The log folder could not be created."));
        return ExitFailed;
    }
    if (options.SetUpLog) {
        options.SetUpLog(folder);
    }
    SubProcessLogFolder() = folder;
    *logFolder = folder;
    return ExitNormal;
}

QCoro::Task<int> IPCSubProcessService::MainAsync(QString pipeName, qint64 parentPid, QString module,
                                                 Configure configure, Options options)
{
    // This read blocks the thread, so no timer or socket runs here until the hello has come or 30
    // seconds are over.
    const std::optional<QByteArray> line = ReadHelloLine(std::chrono::seconds(30));
    const std::optional<IpcSubProcessHello> hello = line ? ParseHello(*line) : std::nullopt;
    if (!hello) {
        co_return ExitBadHello;
    }
    QString logFolder;
    const int setUp = SetUpFolders(*hello, module, options, &logFolder);
    if (setUp != ExitNormal) {
        co_return setUp;
    }
    auto exit = std::make_shared<Veyra::Common::TaskCompletionSource<int>>();
    ParentProcessWatch watch(parentPid, [exit] { exit->TrySetResult(ExitNormal); });

    auto table = std::make_shared<IpcServiceTable>();
    ServeIPCSubProcessModuleService(*table, std::make_shared<SubProcessModule>(exit));
    // The peer once the channel is open, for what the configured services call back.
    auto open = std::make_shared<IpcPeer*>(nullptr);
    IpcConnectOptions connect;
    connect.SocketPath = hello->SocketPath;
    // Pipe name "ipc_a" and module "web" give "ipc_a_web", the form AcceptHello checks.
    connect.Name = pipeName + QLatin1Char('_') + module;
    connect.Token = hello->Token;
    connect.ServerPid = parentPid;
    connect.ServerExecutables = options.AllowedParentExecutables;
    connect.ServerUid = options.ParentUid;
    const IpcSubProcessHello given = *hello;
    // Services get a function that reads `open`, not a pointer, because they register before the
    // peer is handed back; until then it returns null.
    connect.OnServerChecked = [table, given, configure, open](const IpcPeerCredentials& server) {
        if (configure) {
            configure(*table, given, IpcMainProcess{server, [open] { return *open; }});
        }
    };
    QString error;
    std::unique_ptr<IpcPeer> peer = co_await ConnectIpcPeerAsync(connect, table, &error);
    if (!peer) {
        Log::Error(SubLogTag, QStringLiteral("IPC subprocess startup failed. ") + error);
        // The code is chosen by the wording of ConnectIpcPeerAsync's error, so a change to that
        // message must be made here too.
        co_return error.contains(QLatin1String("not the expected")) ? ExitParentNotOurs : ExitFailed;
    }
    *open = peer.get();
    // ConnectIpcPeerAsync hands the peer over without a handler, so one is set before this task
    // waits again.
    peer->SetOnBroken([exit](const QString&) { exit->TrySetResult(ExitNormal); });
    // Taken only now: a waiting task that is never completed (an early return) would stay behind.
    QCoro::Task<int> exited = exit->Task();
    const int code = co_await std::move(exited);
    peer->SetOnBroken(nullptr);
    *open = nullptr;
    // The answer to a Dispose call is still in the socket's buffer.
    if (QLocalSocket* socket = peer->Socket(); socket && socket->state() == QLocalSocket::ConnectedState) {
        socket->flush();
        // Bounded to one second, so a main process that has stopped reading cannot keep this one
        // from ending.
        socket->waitForBytesWritten(1000);
    }
    co_return code;
}

void ServeIPCSubProcessModuleService(IpcServiceTable& table, std::shared_ptr<IPCSubProcessModuleService> service)
{
    table.Add(QStringLiteral("IPCSubProcessModuleService.Dispose"),
              [service](nlohmann::json) -> QCoro::Task<nlohmann::json> {
                  service->Dispose();
                  co_return nlohmann::json(true);
              });
}

QCoro::Task<bool> DisposeSubProcessAsync(IpcPeer* peer)
{
    if (peer == nullptr) {
        co_return false;
    }
    const auto answer = co_await IpcCallAsync(
        [peer] { return peer; }, QStringLiteral("IPCSubProcessModuleService.Dispose"), nlohmann::json::array(), 8000);
    // A failed call, and an answer that is anything but the boolean true, count as not confirmed.
    co_return answer && answer->is_boolean() && answer->get<bool>();
}

} // namespace Veyra::Zentrix::Client
