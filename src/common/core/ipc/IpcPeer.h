// SPDX-License-Identifier: GPL-3.0-or-later
// One connection of the inter-process channel, carrying calls both ways: either side calls the
// members that the other serves, by name, with a JSON argument array and a time-out.
//
// Messages (one per frame, IpcFrame.h):
//   {"t":"call","id":<n>,"m":"<Interface>.<Member>","a":[...]}
//   {"t":"reply","id":<n>,"r":<result>}      or      {"t":"reply","id":<n>,"e":"<why>"}
// plus, before the connection opens, whatever handshake the owner runs (IpcEndpoint.h).
//
// A peer that breaks the framing or the message form is dropped at once (its socket closed, the
// broken callback run); its pending and later calls end without an answer.
//
// Thread: a peer lives on the thread that created its socket and is used only there; served
// members run there too, as coroutines, so a member that waits does not hold up others.
#pragma once

#include "common/core/common/LifetimeGuard.h"
#include "common/core/ipc/IpcFrame.h"

#include <QLocalSocket>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace Veyra::Zentrix::Client {

// What one side serves: member name ("<Interface>.<Member>") to its body. A body that throws
// sends back a failure, which the caller sees as no answer.
class IpcServiceTable
{
public:
    using Handler = std::function<QCoro::Task<nlohmann::json>(nlohmann::json arguments)>;

    void Add(const QString& member, Handler handler) { handlers_[member.toStdString()] = std::move(handler); }
    const Handler* Find(const std::string& member) const
    {
        const auto found = handlers_.find(member);
        return found == handlers_.end() ? nullptr : &found->second;
    }

private:
    std::map<std::string, Handler> handlers_;
};

class IpcPeer
{
public:
    // Takes the socket (it is deleted with the peer). `served` may be null: nothing is served.
    IpcPeer(QLocalSocket* socket, std::shared_ptr<const IpcServiceTable> served);
    ~IpcPeer();
    IpcPeer(const IpcPeer&) = delete;
    IpcPeer& operator=(const IpcPeer&) = delete;

    // Frames that arrive before Open() go here; returning false drops the peer.
    using HandshakeHandler = std::function<bool(IpcPeer& peer, const nlohmann::json& message)>;
    void SetHandshake(HandshakeHandler handler) { handshake_ = std::move(handler); }
    // Run once, when the peer is dropped or its connection ends, with the reason.
    void SetOnBroken(std::function<void(const QString& reason)> handler) { onBroken_ = std::move(handler); }

    // Starts reading (frames already buffered by the socket included).
    void Start();
    // Ends the handshake: from now on frames are calls and replies.
    void Open() { open_ = true; }
    bool IsOpen() const { return open_ && !broken_; }
    bool IsBroken() const { return broken_; }

    // The peer's name as its handshake gave it.
    QString Name;
    // Set by a handshake handler that refuses the peer: why.
    QString RefusalReason;

    // Calls `member` of the other side. None when no answer came within `timeout`, the
    // connection broke, or the other side failed the call: never a made-up answer.
    QCoro::Task<std::optional<nlohmann::json>> CallAsync(const QString& member, nlohmann::json arguments,
                                                         std::chrono::milliseconds timeout);

    // Sends one message; false when the connection is gone.
    bool Send(const nlohmann::json& message);
    // Drops the connection (runs the broken callback once).
    void Drop(const QString& reason);

    QLocalSocket* Socket() const { return socket_; }

    // Held by every handler of one of the socket's signals for as long as it runs: a peer that
    // ends meanwhile (a caller it resumed let it go) leaves its socket to go once the signal is
    // over, since the socket still runs the code that sent it. Outlives the peer.
    class SocketSignalScope
    {
    public:
        explicit SocketSignalScope(const IpcPeer& peer) : SocketSignalScope(peer.signalDepth_) {}
        explicit SocketSignalScope(std::shared_ptr<int> depth) : depth_(std::move(depth)) { ++*depth_; }
        ~SocketSignalScope() { --*depth_; }
        SocketSignalScope(const SocketSignalScope&) = delete;
        SocketSignalScope& operator=(const SocketSignalScope&) = delete;

    private:
        std::shared_ptr<int> depth_;
    };

private:
    struct Pending;

    void OnReadable();
    void Dispatch(nlohmann::json message);
    void Serve(std::uint64_t id, std::string member, nlohmann::json arguments);
    void FinishPending(std::uint64_t id, std::optional<nlohmann::json> result);

    QPointer<QLocalSocket> socket_;
    std::shared_ptr<const IpcServiceTable> served_;
    IpcFrameReader reader_;
    HandshakeHandler handshake_;
    std::function<void(const QString&)> onBroken_;
    std::map<std::uint64_t, std::shared_ptr<Pending>> pending_;
    std::uint64_t nextId_ = 1;
    bool open_ = false;
    bool broken_ = false;
    // How many of the socket's signal handlers run right now.
    std::shared_ptr<int> signalDepth_ = std::make_shared<int>(0);
    // Lets coroutines that outlive the peer see that it is gone.
    Veyra::Common::LifetimeGuard alive_;
};

} // namespace Veyra::Zentrix::Client
