// SPDX-License-Identifier: GPL-3.0-or-later
// The two ends of the inter-process channel's handshake.
//
// IpcEndpoint (the main process) listens on "<private runtime folder>/<pipe name>" and admits a
// connecting client only when
//   1. the kernel reports its process (SO_PEERCRED);
//   2. its uid is ours and /proc/<pid>/exe is our executable, or its uid is root and its pid is
//      one of the elevated processes this process started (an unprivileged process cannot read a
//      root process's executable link);
//   3. its first frame is {"t":"hello","name":<pipe name or "<pipe name>_<module>">,"token":<t>}
//      with the endpoint's per-run token, within the handshake time-out.
// Anything else is refused, logged, and the connection closed; other peers are not affected.
//
// ConnectIpcPeerAsync (a sub-process) connects to that socket, checks that the process serving
// it is the expected main process running our executable, and sends its hello.
//
// Thread: both live on the thread that made them (an event loop must run there).
#pragma once

#include "common/core/ipc/IpcPeer.h"
#include "common/core/ipc/IpcPeerCredentials.h"

#include "common/base/system/File.h"
#include "common/core/common/LifetimeGuard.h"
#include "common/core/common/TaskCompletionSource.h"

#include <QByteArray>
#include <QLocalServer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace Veyra::Zentrix::Client {

class IpcEndpoint
{
public:
    IpcEndpoint(QString pipeName, std::shared_ptr<const IpcServiceTable> served);
    ~IpcEndpoint();
    IpcEndpoint(const IpcEndpoint&) = delete;
    IpcEndpoint& operator=(const IpcEndpoint&) = delete;

    // Starts listening; false with `error` set when the socket cannot be made.
    bool Listen(QString* error);
    const QString& PipeName() const { return pipeName_; }
    QString SocketPath() const { return socketPath_; }
    // The per-run token, 64 hexadecimal digits; hand it to a sub-process outside its command line.
    const QByteArray& Token() const { return token_; }

    // Admits root peers with this process id (an elevated process started by this process).
    void ExpectElevatedPeer(qint64 pid) { elevatedPids_.insert(pid); }
    // Admits peers of our uid running the executable at `path` (resolved to its real path, as
    // /proc/<pid>/exe reports it) as well as our own: a sub-process program of ours that is not
    // this executable, such as the accelerator. False when the path names no existing file.
    bool AdmitPeerExecutable(const QString& path);
    // Tests only: admits peers running this executable as well as our own.
    void AllowPeerExecutableForTesting(const QString& path) { extraExecutables_.append(path); }
    void SetHandshakeTimeoutForTesting(std::chrono::milliseconds timeout) { handshakeTimeout_ = timeout; }

    // Run on every admitted peer: its name and whether that name connected before in this run.
    std::function<void(IpcPeer& peer, bool reconnected)> OnPeerConnected;
    // Run when an admitted peer's connection breaks (not when a new connection of the same name
    // replaces it), with the peer's name, after the peer has been forgotten.
    std::function<void(const QString& name)> OnPeerBroken;
    // Run on every refused or failed client, with the reason (already logged).
    std::function<void(const QString& reason)> OnPeerRefused;

    // The connected peer of that name, or null.
    IpcPeer* Peer(const QString& name) const;
    // The peer of that name once it has connected; null after `timeout`.
    QCoro::Task<IpcPeer*> WaitForPeerAsync(QString name, std::chrono::milliseconds timeout);

    // The peer name of a module: "<pipe name>_<module>".
    QString PeerNameOf(const QString& module) const { return pipeName_ + QLatin1Char('_') + module; }

private:
    void OnNewConnection();
    // Removes the "ipc_*" sockets of the folder whose lock file nobody holds (left by a killed run).
    void RemoveStaleSockets(const QString& folder);
    // Logs the refusal at Error the first time this peer process (pid/uid) is refused for it.
    void LogRefusal(const QString& peerKey, const QString& reason);
    void Refuse(IpcPeer* peer, const QString& reason, const QString& peerKey);
    bool AcceptHello(IpcPeer& peer, const nlohmann::json& message);
    void Forget(IpcPeer* peer);
    void Retire(std::unique_ptr<IpcPeer> peer);

    QString pipeName_;
    QString socketPath_;
    std::shared_ptr<const IpcServiceTable> served_;
    std::unique_ptr<QLocalServer> server_;
    // "<socket>.lock", held while the endpoint lives.
    Veyra::Common::FileLock socketLock_;
    QByteArray token_;
    std::set<qint64> elevatedPids_;
    QStringList extraExecutables_;
    std::chrono::milliseconds handshakeTimeout_{10000};
    std::vector<std::unique_ptr<IpcPeer>> handshaking_;
    std::map<QString, std::unique_ptr<IpcPeer>> peers_;
    // Dropped peers, deleted once the event loop is back.
    std::vector<std::unique_ptr<IpcPeer>> retired_;
    std::set<QString> seen_;
    // The refusals logged so far (pid/uid and reason), one entry each; forgotten when full.
    static constexpr std::size_t MaxRememberedRefusals = 1024;
    std::set<QString> refusedPeers_;
    std::vector<std::pair<QString, std::weak_ptr<Veyra::Common::TaskCompletionSource<bool>>>> waiters_;
    Veyra::Common::LifetimeGuard alive_;
};

struct IpcConnectOptions {
    QString SocketPath;
    // Our peer name: "<pipe name>_<module>".
    QString Name;
    QByteArray Token;
    // The process that must be serving the socket, and the executables it may run (ours when
    // empty).
    qint64 ServerPid = 0;
    QStringList ServerExecutables;
    // When set, the serving process must run as this user.
    std::optional<unsigned> ServerUid;
    std::chrono::milliseconds Timeout{10000};
    // Run once the serving process has passed the checks, with its credentials as the kernel
    // took them when it began to listen, before the hello goes out (no call can come before it
    // returns): what the sub-process serves may be set up for that process here.
    std::function<void(const IpcPeerCredentials& server)> OnServerChecked;
};

// Connects, checks the serving process and sends the hello; the returned peer is open (null with
// `error` set on any failure).
QCoro::Task<std::unique_ptr<IpcPeer>>
ConnectIpcPeerAsync(IpcConnectOptions options, std::shared_ptr<const IpcServiceTable> served, QString* error);

// Whether `name` is a valid module name (1-64 ASCII letters, digits, '.', '_' or '-').
bool IsValidIpcModuleName(const QString& name);

} // namespace Veyra::Zentrix::Client
