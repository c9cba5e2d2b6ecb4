// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/ipc/IpcEndpoint.h"

#include "common/core/ipc/IpcPeerCredentials.h"

#include "common/base/system/File.h"
#include "common/base/system/RuntimeFolder.h"
#include "common/core/common/Log.h"
#include "common/core/common/TaskCompletionSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace Veyra::Zentrix::Client {

using Veyra::Common::Log;

namespace {

// Holds both ends of a local-socket channel. Listen opens the serving end; OnNewConnection checks
// the client's process, and AcceptHello then checks token and name and moves the peer from
// handshaking_ to peers_, where Peer and WaitForPeerAsync find it. A peer that breaks leaves
// through Forget and Retire, which put off its deletion. ConnectIpcPeerAsync is the connecting
// end: it checks the server's process before it sends the hello, and is done when the welcome
// arrives. Timers and waiting tasks test a watch on alive_ before they touch the endpoint again.
const QString LogTag = QStringLiteral("IPCMainProcessServiceImpl");

// Throws when no random bytes are to be had, so constructing an IpcEndpoint fails rather than
// going on with a weak token.
QByteArray NewIpcToken()
{
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1) {
        throw std::runtime_error("No random bytes for the inter-process token.");
    }
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof(bytes)).toHex();
}

// The sizes are compared first because CRYPTO_memcmp reads the same length from both sides. Its
// running time does not tell where the bytes differ.
bool SameToken(const std::string& presented, const QByteArray& expected)
{
    return presented.size() == static_cast<std::size_t>(expected.size()) &&
           CRYPTO_memcmp(presented.data(), expected.constData(), presented.size()) == 0;
}

// The sockets this process listens on, removed with their lock files when the process ends in
// order even where an endpoint is never destroyed (a task still holding the hub when a shutdown
// signal ends the start). Never destroyed itself: endpoints may go after the exit handlers ran.
struct ListeningSockets {
    std::mutex Mutex;
    std::set<std::string> Paths;
    // Taken when the object is made. A forked child inherits the value but has another process id,
    // which is how the exit handler tells them apart.
    pid_t Owner = ::getpid();
};

ListeningSockets& TheListeningSockets()
{
    // The exit handler is registered once, together with the object. By the time it runs the
    // static is set, so its own call to this function returns the same object.
    static ListeningSockets* sockets = [] {
        auto* made = new ListeningSockets();
        std::atexit([] {
            ListeningSockets& all = TheListeningSockets();
            std::lock_guard lock(all.Mutex);
            // A forked child that ends through exit() leaves its parent's sockets alone.
            if (all.Owner != ::getpid()) {
                return;
            }
            for (const std::string& path : all.Paths) {
                ::unlink(path.c_str());
                ::unlink((path + ".lock").c_str());
            }
            all.Paths.clear();
        });
        return made;
    }();
    return *sockets;
}

void RememberListening(const QString& path)
{
    ListeningSockets& all = TheListeningSockets();
    std::lock_guard lock(all.Mutex);
    // Kept in the file system's encoding, so the exit handler can pass the paths to unlink as they
    // are.
    all.Paths.insert(QFile::encodeName(path).toStdString());
}

void ForgetListening(const QString& path)
{
    ListeningSockets& all = TheListeningSockets();
    std::lock_guard lock(all.Mutex);
    all.Paths.erase(QFile::encodeName(path).toStdString());
}

} // namespace

// Accepts 1 to 64 ASCII letters, digits, '.', '_' and '-'. AcceptHello applies it only to the part
// after the prefix, so a whole client name can reach 64 + 1 + 64 = 129 characters.
bool IsValidIpcModuleName(const QString& name)
{
    if (name.isEmpty() || name.size() > 64) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('_') ||
               c == QLatin1Char('-');
    });
}

IpcEndpoint::IpcEndpoint(QString pipeName, std::shared_ptr<const IpcServiceTable> served)
    : pipeName_(std::move(pipeName)), served_(std::move(served)), token_(NewIpcToken())
{
}

IpcEndpoint::~IpcEndpoint()
{
    // Comes first: completing a waiter below may resume WaitForPeerAsync at once, and it must then
    // see that the endpoint has ended and leave its members alone.
    alive_.End();
    for (auto& [wanted, waiter] : waiters_) {
        if (auto completion = waiter.lock()) {
            completion->TrySetResult(false);
        }
    }
    waiters_.clear();
    handshaking_.clear();
    peers_.clear();
    if (server_) {
        server_->close();
        ForgetListening(socketPath_);
    }
    // The file is removed while the lock is still held. The other way round, a new run could take
    // the lock in between and then lose its file.
    if (socketLock_.IsHeld()) {
        QFile::remove(socketPath_ + QStringLiteral(".lock"));
        socketLock_.Release();
    }
}

bool IpcEndpoint::Listen(QString* error)
{
    if (!IsValidIpcModuleName(pipeName_)) {
        *error = QStringLiteral("The pipe name is not valid.");
        return false;
    }
    const auto folder = Veyra::Common::PrivateSocketFolder(QFile::encodeName(pipeName_).toStdString());
    if (!folder) {
        *error = QString::fromStdString(folder.Error().Message);
        return false;
    }
    socketPath_ = QString::fromStdString(folder.Value()) + QLatin1Char('/') + pipeName_;
    // Needs socketPath_ to be set already, because it skips this endpoint's own socket by that
    // path.
    RemoveStaleSockets(QString::fromStdString(folder.Value()));
    // Held while this endpoint lives (the kernel lets go of it however the process ends): a
    // socket whose lock is free was left by a run that is gone.
    if (auto lock = Veyra::Common::LockFile(QFile::encodeName(socketPath_ + QStringLiteral(".lock")).toStdString(),
                                            {.NoFollow = true})) {
        socketLock_ = std::move(lock).Value();
    }
    // A socket file left at this path would make listen fail with the address in use.
    QLocalServer::removeServer(socketPath_);
    server_ = std::make_unique<QLocalServer>();
    // Must be set before listen, which creates the socket with access for this user only.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath_)) {
        *error = server_->errorString();
        server_.reset();
        return false;
    }
    RememberListening(socketPath_);
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] { OnNewConnection(); });
    return true;
}

bool IpcEndpoint::AdmitPeerExecutable(const QString& path)
{
    // Stored in canonical form because OnNewConnection compares plain strings, and one file can be
    // reached by several paths.
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty() || !QFileInfo(real).isFile()) {
        return false;
    }
    if (!extraExecutables_.contains(real)) {
        extraExecutables_.append(real);
    }
    return true;
}

void IpcEndpoint::RemoveStaleSockets(const QString& folder)
{
    // An instance that was killed (a hung one taken over) could not remove its socket: one whose
    // lock nobody holds any more is removed with its lock. The folder is this user's private
    // runtime folder; a socket without a lock file is left alone.
    const QFileInfoList locks =
        QDir(folder).entryInfoList({QStringLiteral("ipc_*.lock")}, QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : locks) {
        // Cuts off ".lock", five characters: "ipc_a.lock" belongs to the socket "ipc_a".
        const QString socket = entry.absoluteFilePath().chopped(5);
        if (socket == socketPath_ || entry.isSymLink()) {
            continue;
        }
        auto lock =
            Veyra::Common::LockFile(QFile::encodeName(entry.absoluteFilePath()).toStdString(), {.NoFollow = true});
        if (!lock) {
            continue; // held: its endpoint runs
        }
        // The lock is held until the end of this pass, over both removals. The socket goes first:
        // if the process ends in between, the lock file is still there for a later run to find,
        // whereas a socket alone would be left for good.
        QFile::remove(socket);
        QFile::remove(entry.absoluteFilePath());
    }
}

void IpcEndpoint::OnNewConnection()
{
    // One signal can stand for several waiting connections, so the queue is emptied each time.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        auto peer = std::make_unique<IpcPeer>(socket, served_);
        IpcPeer* raw = peer.get();
        // Stored before the checks because Refuse ends in Forget, which looks the peer up here to
        // take it over.
        handshaking_.push_back(std::move(peer));
        const auto credentials = IpcCredentialsOf(socket->socketDescriptor());
        if (!credentials) {
            Refuse(raw, QStringLiteral("the system does not report the client's process"), QStringLiteral("unknown"));
            continue;
        }
        const QString peerKey = QStringLiteral("%1/%2").arg(credentials->Pid).arg(credentials->Uid);
        bool admitted = false;
        // A client of the same user must run this program or an admitted executable. A root client
        // is admitted by process id alone, through elevatedPids_, unless this process is root too:
        // then the first branch applies. Other users are refused.
        if (credentials->Uid == IpcEffectiveUid()) {
            const QString executable = IpcExecutableOf(credentials->Pid);
            admitted =
                !executable.isEmpty() && (executable == IpcOwnExecutable() || extraExecutables_.contains(executable));
        } else if (credentials->Uid == 0) {
            admitted = elevatedPids_.count(credentials->Pid) > 0;
        }
        if (!admitted) {
            Refuse(
                raw,
                QStringLiteral("process %1 (uid %2) is not this program").arg(credentials->Pid).arg(credentials->Uid),
                peerKey);
            continue;
        }
        raw->SetHandshake([this](IpcPeer& p, const nlohmann::json& message) { return AcceptHello(p, message); });
        // Serves during the handshake only, when a break counts as a refusal; AcceptHello puts
        // another handler in its place.
        raw->SetOnBroken([this, raw, peerKey](const QString& reason) {
            if (!raw->IsOpen()) {
                LogRefusal(peerKey, reason);
                if (OnPeerRefused) {
                    OnPeerRefused(reason);
                }
            }
            Forget(raw);
        });
        const Veyra::Common::LifetimeWatch alive = alive_.Watch();
        QTimer::singleShot(handshakeTimeout_, server_.get(), [this, raw, alive] {
            if (!alive) {
                return;
            }
            // The peer may be gone by now, so `raw` is only compared as an address and is used
            // only when it is still in the list.
            const bool waiting =
                std::any_of(handshaking_.begin(), handshaking_.end(), [raw](const auto& p) { return p.get() == raw; });
            if (waiting) {
                raw->Drop(QStringLiteral("no hello within the handshake time-out"));
            }
        });
        raw->Start();
    }
}

void IpcEndpoint::LogRefusal(const QString& peerKey, const QString& reason)
{
    // At the level the log keeps by default, once per peer process and reason: a peer that tries
    // again and again does not fill the log.
    if (refusedPeers_.size() >= MaxRememberedRefusals) {
        // Keeps the set bounded. The price is that a refusal logged before may be logged once
        // more.
        refusedPeers_.clear();
    }
    if (refusedPeers_.insert(peerKey + QLatin1Char(' ') + reason).second) {
        Log::Error(LogTag, QStringLiteral("IPC client refused: ") + reason);
    }
}

void IpcEndpoint::Refuse(IpcPeer* peer, const QString& reason, const QString& peerKey)
{
    LogRefusal(peerKey, reason);
    // Cleared before Drop, so that no handler logs and reports the same refusal a second time.
    peer->SetOnBroken(nullptr);
    peer->Drop(reason);
    Forget(peer);
    if (OnPeerRefused) {
        OnPeerRefused(reason);
    }
}

bool IpcEndpoint::AcceptHello(IpcPeer& peer, const nlohmann::json& message)
{
    const auto type = message.find("t");
    const auto name = message.find("name");
    const auto token = message.find("token");
    // On a message that is not an object find returns end(), so an array or a number is turned
    // down here too.
    if (type == message.end() || *type != "hello" || name == message.end() || !name->is_string() ||
        token == message.end() || !token->is_string()) {
        peer.RefusalReason = QStringLiteral("the first message is not a hello");
        return false;
    }
    if (!SameToken(token->get<std::string>(), token_)) {
        peer.RefusalReason = QStringLiteral("the client presented a wrong token");
        return false;
    }
    const QString peerName = QString::fromStdString(name->get<std::string>());
    const QString prefix = pipeName_ + QLatin1Char('_');
    // For pipe name "ipc_a", the names "ipc_a" and "ipc_a_web" pass; "ipc_ab" lacks the prefix and
    // "ipc_a_" has nothing after it.
    const bool validName =
        peerName == pipeName_ || (peerName.startsWith(prefix) && IsValidIpcModuleName(peerName.mid(prefix.size())));
    if (!validName) {
        peer.RefusalReason = QStringLiteral("the client's name is not valid");
        return false;
    }
    peer.Name = peerName;
    peer.Open();
    peer.Send(nlohmann::json{{"t", "welcome"}});
    const auto found =
        std::find_if(handshaking_.begin(), handshaking_.end(), [&peer](const auto& p) { return p.get() == &peer; });
    std::unique_ptr<IpcPeer> owned = std::move(*found);
    handshaking_.erase(found);
    IpcPeer* raw = owned.get();
    raw->SetOnBroken([this, raw](const QString&) { Forget(raw); });
    auto previous = peers_.find(peerName);
    // A new connection takes over its name. The old entry must be erased first, as emplace does
    // not overwrite, and its handler is cleared so that the replacement is not reported through
    // OnPeerBroken.
    if (previous != peers_.end()) {
        std::unique_ptr<IpcPeer> old = std::move(previous->second);
        peers_.erase(previous);
        old->SetOnBroken(nullptr);
        old->Drop(QStringLiteral("replaced by a new connection"));
        Retire(std::move(old));
    }
    peers_.emplace(peerName, std::move(owned));
    // insert reports false for a name already in the set, so the first "ipc_a_web" gives false
    // here and a later one true.
    const bool reconnected = !seen_.insert(peerName).second;
    // Moved out because a completed waiter may resume at once and wait again, which adds to
    // waiters_ during the loop. The peer is in peers_ by now, so a resumed waiter finds it.
    // Waiters for other names are put back; those whose task is gone are dropped.
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto& [wanted, waiter] : waiters) {
        if (auto completion = waiter.lock()) {
            if (wanted == peerName) {
                completion->TrySetResult(true);
            } else {
                waiters_.emplace_back(wanted, waiter);
            }
        }
    }
    if (OnPeerConnected) {
        OnPeerConnected(*raw, reconnected);
    }
    return true;
}

// A peer dropped from inside one of its own socket's signals must not be deleted under that
// signal: it is kept until the event loop is back, or until the endpoint ends, whichever comes
// first (so none is lost when no loop runs again).
void IpcEndpoint::Retire(std::unique_ptr<IpcPeer> peer)
{
    if (!peer) {
        return;
    }
    retired_.push_back(std::move(peer));
    if (retired_.size() > 1) {
        return; // a clean-up is already on its way
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    QTimer::singleShot(0, [this, alive] {
        if (!alive) {
            return;
        }
        // Emptied before the peers are destroyed, so a Retire call made meanwhile meets an empty
        // list and starts a timer of its own.
        auto retired = std::move(retired_);
        retired_.clear();
    });
}

// Only a peer found in peers_ is reported through OnPeerBroken; one still in its handshake goes
// quietly. A peer in neither list is ignored, so a second call does nothing.
void IpcEndpoint::Forget(IpcPeer* peer)
{
    const auto waiting =
        std::find_if(handshaking_.begin(), handshaking_.end(), [peer](const auto& p) { return p.get() == peer; });
    if (waiting != handshaking_.end()) {
        std::unique_ptr<IpcPeer> owned = std::move(*waiting);
        handshaking_.erase(waiting);
        Retire(std::move(owned));
        return;
    }
    for (auto it = peers_.begin(); it != peers_.end(); ++it) {
        if (it->second.get() == peer) {
            // Copied because the erase below frees the key. The method returns right after the
            // callback, which may itself change peers_ and so spoil the iterator.
            const QString name = it->first;
            std::unique_ptr<IpcPeer> owned = std::move(it->second);
            peers_.erase(it);
            Retire(std::move(owned));
            if (OnPeerBroken) {
                OnPeerBroken(name);
            }
            return;
        }
    }
}

IpcPeer* IpcEndpoint::Peer(const QString& name) const
{
    const auto found = peers_.find(name);
    // A broken peer can still be in the map until Forget has run, and counts as absent.
    return found == peers_.end() || found->second->IsBroken() ? nullptr : found->second.get();
}

QCoro::Task<IpcPeer*> IpcEndpoint::WaitForPeerAsync(QString name, std::chrono::milliseconds timeout)
{
    if (IpcPeer* peer = Peer(name)) {
        co_return peer;
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    auto completion = std::make_shared<Veyra::Common::TaskCompletionSource<bool>>();
    QCoro::Task<bool> signalled = completion->Task();
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [completion] { completion->TrySetResult(false); });
    timer.start(timeout);
    // The list does not keep the completion alive, this task does. After a time-out the entry just
    // expires, and the next accepted hello clears it away.
    waiters_.emplace_back(name, completion);
    co_await std::move(signalled);
    // The endpoint may have been destroyed during the wait, so no member is touched before this
    // test.
    if (!alive) {
        co_return nullptr;
    }
    // The signalled value is not used. Looking the name up again also covers a peer that came and
    // broke before this task resumed.
    co_return Peer(name);
}

QCoro::Task<std::unique_ptr<IpcPeer>> ConnectIpcPeerAsync(IpcConnectOptions options,
                                                          std::shared_ptr<const IpcServiceTable> served, QString* error)
{
    auto socket = new QLocalSocket();
    auto peer = std::make_unique<IpcPeer>(socket, std::move(served));
    auto completion = std::make_shared<Veyra::Common::TaskCompletionSource<QString>>();
    QCoro::Task<QString> outcome = completion->Task();
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout,
                     [completion] { completion->TrySetResult(QStringLiteral("no answer within the time-out")); });
    // The outcome resumes this task inside the socket's signal, and a failure ends the peer there.
    QObject::connect(socket, &QLocalSocket::errorOccurred, &timer,
                     [completion, socket, &peer](QLocalSocket::LocalSocketError) {
                         const IpcPeer::SocketSignalScope scope(*peer);
                         completion->TrySetResult(QStringLiteral("cannot connect: ") + socket->errorString());
                     });
    QObject::connect(socket, &QLocalSocket::connected, &timer, [&, completion, socket] {
        const IpcPeer::SocketSignalScope scope(*peer);
        const auto credentials = IpcCredentialsOf(socket->socketDescriptor());
        if (!credentials) {
            completion->TrySetResult(QStringLiteral("the system does not report the serving process"));
            return;
        }
        const unsigned ownUid = IpcEffectiveUid();
        const QString executable = IpcExecutableOf(credentials->Pid);
        const QStringList allowed =
            options.ServerExecutables.isEmpty() ? QStringList{IpcOwnExecutable()} : options.ServerExecutables;
        // The token is sent only after this test. A process not running as root needs a server of
        // its own user; root may connect to another user's, which ServerUid can narrow: with 1000
        // set, a server of user 1000 passes and one of user 1001 does not.
        if (credentials->Pid != options.ServerPid || (ownUid != 0 && credentials->Uid != ownUid) ||
            (options.ServerUid && credentials->Uid != *options.ServerUid) || executable.isEmpty() ||
            !allowed.contains(executable)) {
            completion->TrySetResult(QStringLiteral("the serving process is not the expected main process"));
            return;
        }
        if (options.OnServerChecked) {
            options.OnServerChecked(*credentials);
        }
        peer->SetHandshake([completion](IpcPeer& p, const nlohmann::json& message) {
            if (message.value("t", std::string()) != "welcome") {
                completion->TrySetResult(QStringLiteral("the main process did not welcome us"));
                return false;
            }
            p.Open();
            completion->TrySetResult(QString());
            return true;
        });
        // Set before Start, like the handshake, so that neither an early answer nor an early break
        // is missed.
        peer->SetOnBroken([completion](const QString& reason) { completion->TrySetResult(reason); });
        peer->Start();
        peer->Send(nlohmann::json{
            {"t", "hello"}, {"name", options.Name.toStdString()}, {"token", options.Token.toStdString()}});
        peer->Name = options.Name;
    });
    timer.start(options.Timeout);
    // Comes after the handlers and the timer are in place, since a local connection can succeed or
    // fail within this very call.
    socket->connectToServer(options.SocketPath);
    // Sending before Open is the hello only; IpcPeer::Send refuses nothing before Open.
    QString failure = co_await std::move(outcome);
    timer.stop();
    // Both socket handlers refer to locals of this task, such as `peer` and `options`, and must
    // not run after it. The timer is the receiver of both, so one call removes them.
    QObject::disconnect(socket, nullptr, &timer, nullptr);
    // An empty outcome means welcomed, but the connection can still end before this task resumes,
    // so IsOpen is asked as well.
    if (!failure.isEmpty() || !peer->IsOpen()) {
        *error = failure.isEmpty() ? QStringLiteral("the connection ended") : failure;
        peer->SetOnBroken(nullptr);
        co_return std::unique_ptr<IpcPeer>();
    }
    peer->SetOnBroken(nullptr);
    co_return std::move(peer);
}

} // namespace Veyra::Zentrix::Client
