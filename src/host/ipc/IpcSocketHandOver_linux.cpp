// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/ipc/IpcSocketHandOver.h"

#include "common/core/ipc/IpcPeerCredentials.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Veyra::Zentrix::Client {

namespace {

// What the sender writes beside the descriptors, so that a stray connection is never read as a
// hand-over.
constexpr char Greeting[] = "lumora-sockets";
// Sizes the control buffer on both ends and bounds the count each accepts. The two error texts
// spell out "1 to 8", so they change together with this value.
constexpr std::size_t MaxSockets = 8;

// The name must fit behind the leading zero byte. Those made by Listen have 16 + 32 = 48
// characters, and sun_path holds 108 on Linux.
socklen_t AbstractAddress(const QString& name, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const QByteArray bytes = name.toLatin1();
    // sun_path[0] stays 0: the abstract namespace.
    std::memcpy(address.sun_path + 1, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // The kernel compares abstract names over the exact length given, trailing zeros included, so
    // only the bytes in use are counted: 2 + 1 + 48 = 51 for a name from Listen. Both ends must
    // compute it the same way or they never meet.
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(bytes.size()));
}

QString ErrnoText(const char* what, int error)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

bool IsValidHandOverName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^lumora-handover-[0-9a-f]{32}$"));
    return pattern.match(name).hasMatch();
}

std::unique_ptr<IpcSocketReceiver> IpcSocketReceiver::Listen(QString* error)
{
    QString name = QStringLiteral("lumora-handover-");
    // Four 32-bit draws from the system's generator make 128 random bits. Each is padded to 8
    // digits: 0x1f becomes 0000001f, and without the zeros the name would come out short and fail
    // IsValidHandOverName.
    for (int i = 0; i < 4; ++i) {
        name += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    }
    // Non-blocking, so that accept4 in Receive fails instead of hanging if the connection that
    // poll reported has gone by then.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = ErrnoText("cannot open a hand-over socket", errno);
        return nullptr;
    }
    sockaddr_un address;
    const socklen_t length = AbstractAddress(name, address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 1) != 0) {
        *error = ErrnoText("cannot listen for a hand-over", errno);
        ::close(fd);
        return nullptr;
    }
    // The constructor is private, hence no make_unique. From here the object owns the descriptor.
    return std::unique_ptr<IpcSocketReceiver>(new IpcSocketReceiver(fd, std::move(name)));
}

IpcSocketReceiver::~IpcSocketReceiver()
{
    // Closing also frees the name: an abstract socket leaves no file to remove.
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Takes one connection, checks who made it, then reads the greeting and the descriptors in a
// single message; the result is all `count` descriptors or none. Each of the two polls gets the
// whole of `wait`.
std::vector<int> IpcSocketReceiver::Receive(qint64 senderPid, std::size_t count, std::chrono::milliseconds wait,
                                            QString* error)
{
    if (count == 0 || count > MaxSockets) {
        *error = QStringLiteral("a hand-over carries 1 to 8 sockets");
        return {};
    }
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(wait.count())) <= 0) {
        *error = QStringLiteral("the sockets were not handed over");
        return {};
    }
    const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
        *error = ErrnoText("cannot take the hand-over", errno);
        return {};
    }
    const std::optional<IpcPeerCredentials> sender = IpcCredentialsOf(connection);
    // Checked before recvmsg, so descriptors from any other process are never installed in this
    // one.
    if (!sender || sender->Pid != senderPid) {
        ::close(connection);
        *error = QStringLiteral("the hand-over came from another process");
        return {};
    }
    char payload[sizeof Greeting] = {};
    iovec vector{payload, sizeof payload};
    // Aligned because the CMSG macros read headers in place. More than 8 descriptors do not fit,
    // which the kernel reports as MSG_CTRUNC.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * MaxSockets)] = {};
    msghdr message{};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // The sender wrote everything before it answered the call: what is not there now never comes.
    pollfd data{connection, POLLIN, 0};
    // MSG_CMSG_CLOEXEC marks the descriptors as they arrive, leaving no moment in which a child
    // process could inherit them. A time-out counts as -1, which also keeps the loop below from
    // walking an unfilled buffer.
    const ssize_t read =
        ::poll(&data, 1, static_cast<int>(wait.count())) > 0 ? ::recvmsg(connection, &message, MSG_CMSG_CLOEXEC) : -1;
    ::close(connection);
    std::vector<int> fds;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); read > 0 && header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
            // On a 64-bit system three descriptors give cmsg_len 28; less the 16 of the header
            // that is 12 bytes, so n is 3.
            const std::size_t n = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            const auto* data = reinterpret_cast<const int*>(CMSG_DATA(header));
            fds.insert(fds.end(), data, data + n);
        }
    }
    const bool whole = read == static_cast<ssize_t>(sizeof Greeting) &&
                       std::memcmp(payload, Greeting, sizeof Greeting) == 0 && (message.msg_flags & MSG_CTRUNC) == 0;
    // Descriptors already received belong to this process even when the message is bad, so they
    // are collected first and closed here.
    if (!whole || fds.size() != count) {
        for (const int fd : fds) {
            ::close(fd);
        }
        *error = QStringLiteral("the hand-over was incomplete");
        return {};
    }
    return fds;
}

bool IpcSendSockets(const QString& name, qint64 receiverPid, unsigned receiverUid, const std::vector<int>& fds,
                    QString* error)
{
    if (!IsValidHandOverName(name)) {
        *error = QStringLiteral("not a hand-over name");
        return false;
    }
    if (fds.empty() || fds.size() > MaxSockets) {
        *error = QStringLiteral("a hand-over carries 1 to 8 sockets");
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = ErrnoText("cannot open a hand-over socket", errno);
        return false;
    }
    sockaddr_un address;
    const socklen_t length = AbstractAddress(name, address);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        *error = ErrnoText("cannot reach the hand-over socket", errno);
        ::close(fd);
        return false;
    }
    // Whoever listens there must be the caller itself: anyone may take an abstract name.
    const std::optional<IpcPeerCredentials> receiver = IpcCredentialsOf(fd);
    // For a connecting socket the kernel reports the process that called listen. The check comes
    // before sendmsg, so a stranger gets nothing.
    if (!receiver || receiver->Pid != receiverPid || receiver->Uid != receiverUid) {
        *error = QStringLiteral("the hand-over socket belongs to another process");
        ::close(fd);
        return false;
    }
    iovec vector{const_cast<char*>(Greeting), sizeof Greeting};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * MaxSockets)] = {};
    msghdr message{};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    // Set before CMSG_FIRSTHDR, which returns null when the length has no room for a header.
    // CMSG_SPACE counts the padding, CMSG_LEN below does not: 32 against 28 for three descriptors
    // on a 64-bit system.
    message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
    ssize_t sent = -1;
    do {
        // MSG_NOSIGNAL turns a receiver that has gone into an EPIPE error; otherwise SIGPIPE could
        // end the process.
        sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    // Saved because close may overwrite errno.
    const int sendError = errno;
    ::close(fd);
    if (sent != static_cast<ssize_t>(sizeof Greeting)) {
        *error = ErrnoText("cannot hand the sockets over", sendError);
        return false;
    }
    // The message is now queued at the receiver, which may not have read it yet. The kernel holds
    // its own references to the passed sockets, so the caller may close its copies.
    return true;
}

} // namespace Veyra::Zentrix::Client
