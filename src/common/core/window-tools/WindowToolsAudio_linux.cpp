// SPDX-License-Identifier: GPL-3.0-or-later
// libpulse on a private main loop, one connection per call. Which process a stream belongs to:
// PipeWire records the peer's process id itself ("pipewire.sec.pid"); PulseAudio keeps only what
// the client wrote ("application.process.id"), so that claim is accepted only when the process
// really holds a connection to this sound server's socket (asked of the kernel through
// sock_diag). A stream that merely names another process is left alone.
#include "common/core/window-tools/WindowToolsAudio.h"

#include <pulse/pulseaudio.h>

#include <QDir>

#include <cstring>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <map>
#include <optional>
#include <set>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace Veyra::Zentrix::Client::WindowTools {

namespace {

struct Stream {
    std::uint32_t Index = 0;
    std::uint32_t Client = PA_INVALID_INDEX;
    bool Muted = false;
    std::optional<std::uint32_t> ServerPid; // recorded by the sound server
    std::optional<std::uint32_t> ClaimedPid; // written by the client
};

std::optional<std::uint32_t> PidProperty(const pa_proplist* list, const char* key)
{
    const char* text = list ? pa_proplist_gets(list, key) : nullptr;
    if (!text || !*text)
        return std::nullopt;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (*end != '\0' || value == 0 || value > 0xFFFFFFFFul)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

class Connection
{
public:
    explicit Connection(const std::string& server)
    {
        loop_ = pa_mainloop_new();
        context_ = pa_context_new(pa_mainloop_get_api(loop_), "lumora window tool");
        if (!context_ || pa_context_connect(context_, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN,
                                            nullptr) < 0)
            return;
        for (;;) {
            const auto state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) {
                ready_ = true;
                return;
            }
            if (!PA_CONTEXT_IS_GOOD(state) || pa_mainloop_iterate(loop_, 1, nullptr) < 0)
                return;
        }
    }
    ~Connection()
    {
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_)
            pa_mainloop_free(loop_);
    }
    bool Ready() const { return ready_; }

    bool Wait(pa_operation* operation)
    {
        if (!operation)
            return false;
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            if (pa_mainloop_iterate(loop_, 1, nullptr) < 0)
                break;
        const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
        pa_operation_unref(operation);
        return done;
    }

    std::vector<Stream> Streams()
    {
        std::vector<Stream> streams;
        Wait(pa_context_get_sink_input_info_list(
            context_,
            [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
                if (eol || !info)
                    return;
                Stream s;
                s.Index = info->index;
                s.Client = info->client;
                s.Muted = info->mute != 0;
                s.ServerPid = PidProperty(info->proplist, "pipewire.sec.pid");
                s.ClaimedPid = PidProperty(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
                static_cast<std::vector<Stream>*>(data)->push_back(s);
            },
            &streams));
        return streams;
    }

    // Clients whose own proplist names processId.
    std::set<std::uint32_t> ClientsClaiming(std::uint32_t processId)
    {
        struct Query {
            std::uint32_t ProcessId;
            std::set<std::uint32_t> Clients;
        } query{processId, {}};
        Wait(pa_context_get_client_info_list(
            context_,
            [](pa_context*, const pa_client_info* info, int eol, void* data) {
                auto* q = static_cast<Query*>(data);
                if (!eol && info && PidProperty(info->proplist, PA_PROP_APPLICATION_PROCESS_ID) == q->ProcessId)
                    q->Clients.insert(info->index);
            },
            &query));
        return query.Clients;
    }

    bool SetMute(std::uint32_t index, bool mute)
    {
        bool success = false;
        const bool done = Wait(pa_context_set_sink_input_mute(
            context_, index, mute ? 1 : 0, [](pa_context*, int ok, void* data) { *static_cast<bool*>(data) = ok != 0; },
            &success));
        return done && success;
    }

    std::string ServerSocketPath() const
    {
        const char* server = pa_context_get_server(context_);
        std::string path = server ? server : "";
        if (path.rfind("unix:", 0) == 0)
            path = path.substr(5);
        return path;
    }

private:
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool ready_ = false;
};

std::set<std::uint32_t> SocketInodesOf(std::uint32_t processId)
{
    std::set<std::uint32_t> inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(processId));
    for (const auto& entry : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target =
            entry.symLinkTarget().isEmpty() ? QFile::symLinkTarget(entry.filePath()) : entry.symLinkTarget();
        // "socket:[12345]" (QFileInfo resolves it relative to the fd folder)
        const int open = target.lastIndexOf(QStringLiteral("socket:["));
        if (open < 0)
            continue;
        bool ok = false;
        const auto inode = target.mid(open + 8).chopped(1).toUInt(&ok);
        if (ok)
            inodes.insert(inode);
    }
    return inodes;
}

// How many of the process's sockets are connected to a socket bound at serverPath.
std::size_t ConnectionsToServer(std::uint32_t processId, const std::string& serverPath)
{
    if (serverPath.empty())
        return 0;
    const auto own = SocketInodesOf(processId);
    if (own.empty())
        return 0;
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return 0;
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = AF_UNIX;
    message.request.udiag_states = ~0u;
    message.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_PEER;
    if (::send(fd, &message, sizeof message, 0) < 0) {
        ::close(fd);
        return 0;
    }
    std::map<std::uint32_t, std::string> names;
    std::map<std::uint32_t, std::uint32_t> peers;
    std::vector<char> buffer(32768);
    bool done = false;
    auto align = [](std::size_t n) { return (n + 3) & ~std::size_t{3}; };
    while (!done) {
        const ssize_t received = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (received <= 0)
            break;
        std::size_t offset = 0;
        const auto total = static_cast<std::size_t>(received);
        while (offset + sizeof(nlmsghdr) <= total) {
            nlmsghdr header;
            std::memcpy(&header, buffer.data() + offset, sizeof header);
            if (header.nlmsg_len < sizeof header || offset + header.nlmsg_len > total)
                break;
            if (header.nlmsg_type == NLMSG_DONE || header.nlmsg_type == NLMSG_ERROR) {
                done = true;
                break;
            }
            const std::size_t body = offset + align(sizeof header);
            if (body + sizeof(unix_diag_msg) <= offset + header.nlmsg_len) {
                unix_diag_msg diag;
                std::memcpy(&diag, buffer.data() + body, sizeof diag);
                std::size_t at = body + align(sizeof diag);
                const std::size_t end = offset + header.nlmsg_len;
                while (at + 4 <= end) { // attributes: 16-bit length, 16-bit type, payload
                    std::uint16_t length = 0;
                    std::uint16_t type = 0;
                    std::memcpy(&length, buffer.data() + at, 2);
                    std::memcpy(&type, buffer.data() + at + 2, 2);
                    if (length < 4 || at + length > end)
                        break;
                    const char* payload = buffer.data() + at + 4;
                    const std::size_t payloadLength = length - 4u;
                    if (type == UNIX_DIAG_NAME) {
                        // A path name may carry the terminating NUL that the binder passed.
                        std::string name(payload, payloadLength);
                        while (name.size() > 1 && name.back() == '\0')
                            name.pop_back();
                        names[diag.udiag_ino] = std::move(name);
                    } else if (type == UNIX_DIAG_PEER && payloadLength >= 4)
                        std::memcpy(&peers[diag.udiag_ino], payload, 4);
                    at += align(length);
                }
            }
            offset += align(header.nlmsg_len);
        }
    }
    ::close(fd);
    std::size_t count = 0;
    for (std::uint32_t inode : own) {
        const auto peer = peers.find(inode);
        if (peer == peers.end())
            continue;
        const auto name = names.find(peer->second);
        if (name != names.end() && name->second == serverPath)
            ++count;
    }
    return count;
}

} // namespace

WindowToolsAudio::WindowToolsAudio(std::string serverAddress) : serverAddress_(std::move(serverAddress)) {}

bool WindowToolsAudio::SetProcessMute(std::uint32_t processId, bool mute, std::map<std::string, bool>& muteStates)
{
    if (!mute && muteStates.empty())
        return true;
    Connection connection(serverAddress_);
    if (!connection.Ready())
        return false;
    // A claim is believed when no more clients claim the process than the process has
    // connections to the server: then no other program stands among them. Asked once.
    std::optional<bool> claimsHold;
    bool ok = true;
    for (const auto& stream : connection.Streams()) {
        bool ours = false;
        if (stream.ServerPid)
            ours = *stream.ServerPid == processId;
        else if (stream.ClaimedPid && *stream.ClaimedPid == processId) {
            if (!claimsHold) {
                const std::size_t claimants = connection.ClientsClaiming(processId).size();
                claimsHold =
                    claimants > 0 && claimants <= ConnectionsToServer(processId, connection.ServerSocketPath());
                if (!*claimsHold)
                    ok = false; // reported: the process's streams cannot be told from a stranger's
            }
            ours = *claimsHold;
        }
        if (!ours)
            continue;
        const std::string key = std::to_string(stream.Index);
        if (mute) {
            if (connection.SetMute(stream.Index, true))
                muteStates.emplace(key, stream.Muted);
            else
                ok = false;
        } else if (const auto found = muteStates.find(key); found != muteStates.end()) {
            if (connection.SetMute(stream.Index, found->second))
                muteStates.erase(found);
            else
                ok = false;
        }
    }
    return ok;
}

} // namespace Veyra::Zentrix::Client::WindowTools
