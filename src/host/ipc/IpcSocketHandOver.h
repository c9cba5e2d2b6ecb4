// SPDX-License-Identifier: GPL-3.0-or-later
// Handing open sockets from one process to another: a one-shot Unix socket in the abstract
// namespace over which the sender passes descriptors (SCM_RIGHTS). The channel itself reads
// through QLocalSocket, which drops passed descriptors, so a hand-over travels beside it: the
// receiver listens under a random name, names it in a call over the channel, and the sender
// connects, checks who listens there and sends before it answers the call. Both sides check the
// other end by SO_PEERCRED; an abstract name has no file permissions to rely on.
//
// Thread: any; nothing here waits longer than the receiver's short poll.
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace Veyra::Zentrix::Client {

// "lumora-handover-" and 32 lower-case hexadecimal digits; nothing else is ever connected to.
bool IsValidHandOverName(const QString& name);

// The receiving end: listens from its creation until it is destroyed; takes one sender.
class IpcSocketReceiver
{
public:
    // Null, with `error` set, when no socket could be opened.
    static std::unique_ptr<IpcSocketReceiver> Listen(QString* error);
    ~IpcSocketReceiver();
    IpcSocketReceiver(const IpcSocketReceiver&) = delete;
    IpcSocketReceiver& operator=(const IpcSocketReceiver&) = delete;

    QString Name() const { return name_; }
    // Takes the sender that connected (waiting at most `wait` for it), refuses it unless it is
    // process `senderPid`, and returns the `count` descriptors it passed (close-on-exec, owned by
    // the caller). Empty, with `error` set, on any failure; nothing is left open then.
    std::vector<int> Receive(qint64 senderPid, std::size_t count, std::chrono::milliseconds wait, QString* error);

private:
    IpcSocketReceiver(int fd, QString name) : fd_(fd), name_(std::move(name)) {}
    int fd_ = -1;
    QString name_;
};

// The sending end: connects to `name`, refuses a receiver that is not process `receiverPid` of
// user `receiverUid`, and passes `fds` (which stay open here). False, with `error` set, when
// nothing was sent.
bool IpcSendSockets(const QString& name, qint64 receiverPid, unsigned receiverUid, const std::vector<int>& fds,
                    QString* error);

} // namespace Veyra::Zentrix::Client
