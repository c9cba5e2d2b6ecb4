// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/ipc/IpcPeer.h"

#include "common/core/common/TaskCompletionSource.h"

#include <QTimer>

#include <exception>

namespace Veyra::Zentrix::Client {

// Runs one connection: bytes from the socket become frames, frames before Open() go to the
// handshake, and later ones are split into calls to serve and replies to waiting callers. An
// outgoing call leaves an entry in pending_ under its id; a reply, a time-out, a failed send, a
// drop or the peer's end takes the entry out and completes it. Completing may run the caller's
// code at once, and that code may destroy the peer. Hence state is detached first, and an alive_
// watch is checked before members are used again.
struct IpcPeer::Pending {
    Veyra::Common::TaskCompletionSource<std::optional<nlohmann::json>> completion;
    std::unique_ptr<QTimer> timer;
};

IpcPeer::IpcPeer(QLocalSocket* socket, std::shared_ptr<const IpcServiceTable> served)
    : socket_(socket), served_(std::move(served))
{
}

IpcPeer::~IpcPeer()
{
    // Ended first, so that timer callbacks, served bodies and read loops that hold a watch see the
    // peer gone before anything below runs.
    alive_.End();
    auto pending = std::move(pending_);
    pending_.clear();
    if (socket_) {
        QLocalSocket* socket = socket_.data();
        // Disconnected before abort(), which could otherwise signal the end of the connection and
        // run Drop on a peer that is being destroyed.
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
        socket->abort();
        // Destroyed from inside one of the socket's own signals (SocketSignalScope).
        if (*signalDepth_ > 0) {
            socket->deleteLater();
        } else {
            delete socket;
        }
    }
    // Last: the callers resumed here touch nothing of this peer.
    for (auto& [id, call] : pending) {
        if (call->timer) {
            call->timer->stop();
        }
        call->completion.TrySetResult(std::nullopt);
    }
}

void IpcPeer::Start()
{
    if (!socket_) {
        Drop(QStringLiteral("no connection"));
        return;
    }
    // The handlers share ownership of the counter, because the peer may be gone by the time their
    // scope ends and counts down.
    const auto depth = signalDepth_;
    QObject::connect(socket_, &QLocalSocket::readyRead, socket_, [this, depth] {
        const SocketSignalScope scope(depth);
        OnReadable();
    });
    QObject::connect(socket_, &QLocalSocket::disconnected, socket_, [this, depth] {
        const SocketSignalScope scope(depth);
        Drop(QStringLiteral("the connection ended"));
    });
    QObject::connect(socket_, &QLocalSocket::errorOccurred, socket_,
                     [this, depth](QLocalSocket::LocalSocketError error) {
                         const SocketSignalScope scope(depth);
                         // An OperationError means that the socket's state did not permit some
                         // operation; the connection is kept.
                         if (error != QLocalSocket::OperationError) {
                             Drop(QStringLiteral("the connection failed: ") + socket_->errorString());
                         }
                     });
    if (socket_->state() != QLocalSocket::ConnectedState) {
        Drop(QStringLiteral("the connection ended"));
        return;
    }
    // Data that came before the handlers were connected may bring no further readyRead, so it is
    // read on a later turn of the loop, after Start() has returned.
    if (socket_->bytesAvailable() > 0) {
        // The socket may outlive the peer by a turn of the loop (see the destructor).
        QTimer::singleShot(0, socket_, [this, alive = alive_.Watch()] {
            if (alive) {
                OnReadable();
            }
        });
    }
}

bool IpcPeer::Send(const nlohmann::json& message)
{
    // open_ is not tested, so a handshake can send through here before Open().
    if (broken_ || !socket_ || socket_->state() != QLocalSocket::ConnectedState) {
        return false;
    }
    std::string frame;
    try {
        frame = EncodeIpcFrame(message);
    } catch (const std::exception&) {
        // A message that cannot be encoded fails this send only; the connection stays up.
        return false;
    }
    // True means that the socket took the whole frame, not that the other side has read it.
    return socket_->write(frame.data(), static_cast<qint64>(frame.size())) == static_cast<qint64>(frame.size());
}

void IpcPeer::Drop(const QString& reason)
{
    if (broken_) {
        return;
    }
    // Set before abort(), whose disconnected signal leads back into Drop and must find the work
    // already claimed.
    broken_ = true;
    // The socket is closed before any caller resumes: a resumed caller may end this peer (and
    // with it the socket), so nothing of either is touched after the first one.
    if (socket_) {
        socket_->abort();
    }
    auto pending = std::move(pending_);
    pending_.clear();
    // Moved out so that it runs at most once and does not depend on the member. It is skipped
    // below if a resumed caller has destroyed the peer.
    auto handler = std::move(onBroken_);
    onBroken_ = nullptr;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    for (auto& [id, call] : pending) {
        if (call->timer) {
            call->timer->stop();
        }
        call->completion.TrySetResult(std::nullopt);
    }
    if (handler && alive) {
        handler(reason);
    }
}

void IpcPeer::OnReadable()
{
    if (broken_ || !socket_) {
        return;
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    while (socket_ && socket_->bytesAvailable() > 0) {
        // A chunk may hold part of a frame or several frames; the reader keeps an unfinished rest
        // for the next chunk.
        const QByteArray chunk = socket_->read(65536);
        reader_.Append(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())));
        for (;;) {
            IpcFrameReader::Result next = reader_.Next();
            if (next.status == IpcFrameReader::Status::NeedMore) {
                break;
            }
            if (next.status == IpcFrameReader::Status::Garbage) {
                Drop(QStringLiteral("the peer sent a broken frame: ") + QString::fromStdString(next.error));
                return;
            }
            // Tested for each frame: if the handshake accepts the first frame of a chunk and calls
            // Open(), the second one already goes to Dispatch.
            if (!open_) {
                if (!handshake_ || !handshake_(*this, next.message)) {
                    if (alive) {
                        Drop(RefusalReason.isEmpty() ? QStringLiteral("the peer failed the handshake") : RefusalReason);
                    }
                    return;
                }
            } else {
                Dispatch(std::move(next.message));
            }
            // Handling a frame may have dropped or destroyed the peer. The watch is tested first,
            // since broken_ goes with the peer.
            if (!alive || broken_) {
                return;
            }
        }
    }
}

void IpcPeer::Dispatch(nlohmann::json message)
{
    const auto type = message.find("t");
    const auto id = message.find("id");
    // The id must be a non-negative integer: 7 passes, while -1, 1.5 and "7" drop the connection.
    if (type == message.end() || !type->is_string() || id == message.end() || !id->is_number_unsigned()) {
        Drop(QStringLiteral("the peer sent a message of unknown form"));
        return;
    }
    const std::uint64_t callId = id->get<std::uint64_t>();
    const auto& kind = type->get_ref<const std::string&>();
    if (kind == "call") {
        const auto member = message.find("m");
        const auto arguments = message.find("a");
        if (member == message.end() || !member->is_string() || arguments == message.end() || !arguments->is_array()) {
            Drop(QStringLiteral("the peer sent a call of unknown form"));
            return;
        }
        Serve(callId, member->get<std::string>(), std::move(*arguments));
    } else if (kind == "reply") {
        const auto result = message.find("r");
        // The presence of "r" decides, whatever its value. With "e" the caller gets no answer, and
        // the error text goes no further.
        if (result != message.end()) {
            FinishPending(callId, std::move(*result));
        } else if (message.contains("e")) {
            FinishPending(callId, std::nullopt);
        } else {
            Drop(QStringLiteral("the peer sent a reply of unknown form"));
        }
    } else {
        Drop(QStringLiteral("the peer sent a message of unknown kind"));
    }
}

void IpcPeer::Serve(std::uint64_t id, std::string member, nlohmann::json arguments)
{
    const IpcServiceTable::Handler* handler = served_ ? served_->Find(member) : nullptr;
    if (handler == nullptr) {
        Send(nlohmann::json{{"t", "reply"}, {"id", id}, {"e", "unknown member " + member}});
        return;
    }
    // The body may outlive this peer (the connection can end while it waits): it holds its own
    // copy of the handler and checks that the peer is still there before it answers.
    [](IpcServiceTable::Handler body, nlohmann::json args, std::uint64_t callId, IpcPeer* self,
       Veyra::Common::LifetimeWatch alive) -> QCoro::Task<> {
        // What the body needs comes in as parameters, which the coroutine keeps in its own frame.
        // Captures would die with the temporary lambda while the coroutine still waits.
        nlohmann::json reply{{"t", "reply"}, {"id", callId}};
        try {
            reply["r"] = co_await body(std::move(args));
        } catch (const std::exception& error) {
            reply["e"] = error.what();
        } catch (...) {
            reply["e"] = "the member failed";
        }
        if (alive) {
            self->Send(reply);
        }
    }(*handler, std::move(arguments), id, this, alive_.Watch());
}

void IpcPeer::FinishPending(std::uint64_t id, std::optional<nlohmann::json> result)
{
    const auto found = pending_.find(id);
    if (found == pending_.end()) {
        return; // a late answer after its time-out
    }
    // The copy keeps the call alive past the erase. Erasing before completing means that a resumed
    // caller that ends the peer does not leave this call to be completed again by the destructor.
    const std::shared_ptr<Pending> call = found->second;
    pending_.erase(found);
    if (call->timer) {
        call->timer->stop();
    }
    call->completion.TrySetResult(std::move(result));
}

QCoro::Task<std::optional<nlohmann::json>> IpcPeer::CallAsync(const QString& member, nlohmann::json arguments,
                                                              std::chrono::milliseconds timeout)
{
    if (!IsOpen()) {
        co_return std::nullopt;
    }
    // Ids only count up, so a reply to call 5 that comes after its time-out finds no entry and
    // cannot complete call 6.
    const std::uint64_t id = nextId_++;
    auto call = std::make_shared<Pending>();
    call->timer = std::make_unique<QTimer>();
    call->timer->setSingleShot(true);
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    QObject::connect(call->timer.get(), &QTimer::timeout, call->timer.get(), [this, id, alive] {
        if (alive) {
            FinishPending(id, std::nullopt);
        }
    });
    // Entered before sending, so that a drop during Send finds the call and completes it.
    pending_.emplace(id, call);
    QCoro::Task<std::optional<nlohmann::json>> answer = call->completion.Task();
    const bool sent =
        Send(nlohmann::json{{"t", "call"}, {"id", id}, {"m", member.toStdString()}, {"a", std::move(arguments)}});
    if (!sent) {
        // The timer has not been started, so a call whose send failed has to be completed here.
        FinishPending(id, std::nullopt);
    } else {
        call->timer->start(timeout);
    }
    co_return co_await std::move(answer);
}

} // namespace Veyra::Zentrix::Client
