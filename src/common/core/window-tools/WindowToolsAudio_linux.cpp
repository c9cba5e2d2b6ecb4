// SPDX-License-Identifier: GPL-3.0-or-later
// libpulse on a private main loop, one connection per call. Which process a stream belongs to:
// PipeWire records the peer's process id itself ("pipewire.sec.pid"); PulseAudio keeps only what
// the client wrote ("application.process.id"), so that claim is accepted only when the process
// really holds a connection to this sound server's socket (asked of the kernel through
// sock_diag). A stream that merely names another process is left alone.
#include "common/core/window-tools/WindowToolsAudio.h"

#include <pulse/ext-stream-restore.h>
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <QDir>

#include <algorithm>
#include <cstring>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <map>
#include <optional>
#include <poll.h>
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
    std::string RestoreId; // the sound server's memory of this stream's mute and volume
};

struct Client {
    std::optional<std::uint32_t> ServerPid;
    std::optional<std::uint32_t> ClaimedPid;
};

// The name under which the sound server remembers a stream (module-stream-restore): the one it
// wrote on the stream, else the one it would derive from the stream's properties.
std::string RestoreIdOf(const pa_proplist* list)
{
    auto get = [list](const char* key) -> std::string {
        const char* text = list ? pa_proplist_gets(list, key) : nullptr;
        return text ? text : "";
    };
    if (auto id = get("module-stream-restore.id"); !id.empty())
        return id;
    if (auto role = get(PA_PROP_MEDIA_ROLE); !role.empty())
        return "sink-input-by-media-role:" + role;
    if (auto app = get(PA_PROP_APPLICATION_ID); !app.empty())
        return "sink-input-by-application-id:" + app;
    if (auto name = get(PA_PROP_APPLICATION_NAME); !name.empty())
        return "sink-input-by-application-name:" + name;
    if (auto media = get(PA_PROP_MEDIA_NAME); !media.empty())
        return "sink-input-by-media-name:" + media;
    return {};
}

// A mute state's key: the stream's index, then (after a space) its restore name.
std::string KeyOf(const Stream& stream)
{
    return std::to_string(stream.Index) + (stream.RestoreId.empty() ? "" : " " + stream.RestoreId);
}

std::string RestoreIdOfKey(const std::string& key)
{
    const auto space = key.find(' ');
    return space == std::string::npos ? std::string{} : key.substr(space + 1);
}

// The key under which the mute states keep what the sound server remembered of a stream name
// before our first mute of it: no index before the space.
std::string MemoryKeyOf(const std::string& restoreId)
{
    return " " + restoreId;
}

bool IsMemoryKey(const std::string& key)
{
    return !key.empty() && key.front() == ' ';
}

// The process and every process below it, from /proc.
std::set<std::uint32_t> FamilyOf(std::uint32_t processId)
{
    std::map<std::uint32_t, std::vector<std::uint32_t>> children;
    const QDir proc(QStringLiteral("/proc"));
    for (const auto& name : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const auto pid = name.toUInt(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.read(4096);
        const int close = text.lastIndexOf(')'); // the command name may hold spaces and parentheses
        if (close < 0)
            continue;
        const auto fields = text.mid(close + 2).split(' '); // state, ppid, ...
        if (fields.size() < 2)
            continue;
        children[fields[1].toUInt()].push_back(pid);
    }
    if (processId == 0)
        return {};
    std::set<std::uint32_t> family{processId};
    std::vector<std::uint32_t> queue{processId};
    while (!queue.empty()) {
        const auto pid = queue.back();
        queue.pop_back();
        for (auto child : children[pid])
            if (family.insert(child).second)
                queue.push_back(child);
    }
    return family;
}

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

using Clock = WindowToolsAudio::Clock;

// The moment a call gives up: its own deadline, or the caller's, whichever comes first.
class Patience
{
public:
    Patience(Clock::time_point deadline, const std::atomic<Clock::rep>& giveUpAt)
        : deadline_(deadline), giveUpAt_(giveUpAt)
    {
    }
    Clock::time_point Until() const
    {
        return std::min(deadline_, Clock::time_point(Clock::duration(giveUpAt_.load())));
    }

private:
    Clock::time_point deadline_;
    const std::atomic<Clock::rep>& giveUpAt_;
};

class Connection
{
public:
    Connection(const std::string& server, Patience patience) : patience_(patience)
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
            if (!PA_CONTEXT_IS_GOOD(state) || !Iterate())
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
            if (!Iterate())
                break;
        const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
        // An answer that never came must not reach the caller's data once it is gone.
        if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            pa_operation_cancel(operation);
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
                s.RestoreId = RestoreIdOf(info->proplist);
                static_cast<std::vector<Stream>*>(data)->push_back(s);
            },
            &streams));
        return streams;
    }

    std::map<std::uint32_t, Client> Clients()
    {
        std::map<std::uint32_t, Client> clients;
        Wait(pa_context_get_client_info_list(
            context_,
            [](pa_context*, const pa_client_info* info, int eol, void* data) {
                if (eol || !info)
                    return;
                (*static_cast<std::map<std::uint32_t, Client>*>(data))[info->index] = {
                    PidProperty(info->proplist, "pipewire.sec.pid"),
                    PidProperty(info->proplist, PA_PROP_APPLICATION_PROCESS_ID)};
            },
            &clients));
        return clients;
    }

    // What the server remembers of each name's mute (module-stream-restore); empty without that
    // memory.
    std::map<std::string, bool> RememberedMutes()
    {
        std::map<std::string, bool> remembered;
        Wait(pa_ext_stream_restore_read(
            context_,
            [](pa_context*, const pa_ext_stream_restore_info* info, int eol, void* data) {
                if (!eol && info && info->name)
                    (*static_cast<std::map<std::string, bool>*>(data))[info->name] = info->mute != 0;
            },
            &remembered));
        return remembered;
    }

    // Puts the remembered mute of each named stream back to the given state, keeping what else
    // the server remembers of it. Names it has no memory of need nothing. The server records a
    // mute just set on its own time (the entry of a name it had no memory of may come after a
    // first look, more so on a busy machine): it is looked at again, a round trip and a moment
    // apart, until two looks in a row find nothing to put back.
    bool RestoreRemembered(const std::map<std::string, bool>& wanted)
    {
        int quiet = 0;
        for (int look = 0; look < 8 && quiet < 2; ++look) {
            if (look > 0)
                ::poll(nullptr, 0, 10);
            bool changed = false;
            if (!RestoreRememberedOnce(wanted, changed))
                return false;
            quiet = changed ? 0 : quiet + 1;
        }
        return true;
    }

    // One look: `changed` tells whether an entry had to be put back.
    bool RestoreRememberedOnce(const std::map<std::string, bool>& wanted, bool& changed)
    {
        changed = false;
        struct Read {
            const std::map<std::string, bool>* Wanted;
            std::vector<pa_ext_stream_restore_info> Entries;
            std::vector<std::string> Names;
            std::vector<std::string> Devices;
        } read{&wanted, {}, {}, {}};
        // A server without that memory (no stream-restore module) has nothing to put back.
        if (!Wait(pa_ext_stream_restore_read(
                context_,
                [](pa_context*, const pa_ext_stream_restore_info* info, int eol, void* data) {
                    auto* r = static_cast<Read*>(data);
                    if (eol || !info || !info->name)
                        return;
                    const auto found = r->Wanted->find(info->name);
                    if (found == r->Wanted->end() || (info->mute != 0) == found->second)
                        return;
                    r->Names.emplace_back(info->name);
                    r->Devices.emplace_back(info->device ? info->device : "");
                    pa_ext_stream_restore_info copy = *info;
                    copy.mute = found->second ? 1 : 0;
                    r->Entries.push_back(copy);
                },
                &read)))
            return true;
        if (read.Entries.empty())
            return true;
        changed = true;
        for (std::size_t i = 0; i < read.Entries.size(); ++i) {
            read.Entries[i].name = read.Names[i].c_str();
            read.Entries[i].device = read.Devices[i].empty() ? nullptr : read.Devices[i].c_str();
        }
        bool success = false;
        const bool done = Wait(pa_ext_stream_restore_write(
            context_, PA_UPDATE_REPLACE /* overwrites the named entries only */, read.Entries.data(),
            static_cast<unsigned>(read.Entries.size()), 0,
            [](pa_context*, int ok, void* data) { *static_cast<bool*>(data) = ok != 0; }, &success));
        return done && success;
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
    // One turn of the main loop, waiting at most until the call gives up (and a tenth of a second,
    // so that a caller who gives up meanwhile is heard); false once it has, or on a failure. A
    // server that did not answer in time gets no further question on this connection.
    bool Iterate()
    {
        if (gaveUp_)
            return false;
        const auto now = Clock::now();
        const auto until = patience_.Until();
        if (now >= until) {
            gaveUp_ = true;
            return false;
        }
        const auto wait = std::min<Clock::duration>(until - now, std::chrono::milliseconds(100));
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(wait).count() + 1;
        return pa_mainloop_prepare(loop_, static_cast<int>(micros)) >= 0 && pa_mainloop_poll(loop_) >= 0 &&
               pa_mainloop_dispatch(loop_) >= 0;
    }

    Patience patience_;
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool ready_ = false;
    bool gaveUp_ = false;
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

class PulseStreamWatch final : public WindowToolsAudio::StreamWatch
{
public:
    PulseStreamWatch(const std::string& server, std::chrono::milliseconds timeLimit, std::function<void()> onNewStream)
        : onNewStream_(std::move(onNewStream))
    {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_)
            return;
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "lumora window tool");
        if (!context_)
            return;
        pa_context_set_state_callback(context_, &PulseStreamWatch::StateChanged, this);
        pa_context_set_subscribe_callback(context_, &PulseStreamWatch::Event, this);
        if (pa_context_connect(context_, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) <
            0)
            return;
        pa_threaded_mainloop_lock(loop_);
        if (pa_threaded_mainloop_start(loop_) < 0) {
            pa_threaded_mainloop_unlock(loop_);
            return;
        }
        running_ = true;
        // Up once the subscription is made; a server that refuses, or does not answer within the
        // time limit, gives no watch.
        timer_ = pa_context_rttime_new(
            context_, pa_rtclock_now() + static_cast<pa_usec_t>(timeLimit.count()) * PA_USEC_PER_MSEC,
            [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
                auto* watch = static_cast<PulseStreamWatch*>(data);
                if (watch->state_ == State::Connecting)
                    watch->state_ = State::Failed;
                pa_threaded_mainloop_signal(watch->loop_, 0);
            },
            this);
        while (state_ == State::Connecting)
            pa_threaded_mainloop_wait(loop_);
        pa_threaded_mainloop_unlock(loop_);
    }
    ~PulseStreamWatch() override
    {
        if (running_)
            pa_threaded_mainloop_stop(loop_);
        if (timer_)
            pa_threaded_mainloop_get_api(loop_)->time_free(timer_);
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_)
            pa_threaded_mainloop_free(loop_);
    }
    bool Watching() const { return running_ && state_ == State::Watching; }

private:
    enum class State { Connecting, Watching, Failed };

    static void StateChanged(pa_context* context, void* data)
    {
        auto* self = static_cast<PulseStreamWatch*>(data);
        const auto state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) {
            pa_operation* subscribing = pa_context_subscribe(
                context, PA_SUBSCRIPTION_MASK_SINK_INPUT,
                [](pa_context*, int ok, void* d) {
                    auto* watch = static_cast<PulseStreamWatch*>(d);
                    watch->state_ = ok ? State::Watching : State::Failed;
                    pa_threaded_mainloop_signal(watch->loop_, 0);
                },
                self);
            if (subscribing)
                pa_operation_unref(subscribing);
            else
                self->state_ = State::Failed;
        } else if (!PA_CONTEXT_IS_GOOD(state)) {
            self->state_ = State::Failed;
        }
        pa_threaded_mainloop_signal(self->loop_, 0);
    }

    static void Event(pa_context*, pa_subscription_event_type_t type, std::uint32_t, void* data)
    {
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK_INPUT &&
            (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_NEW)
            static_cast<PulseStreamWatch*>(data)->onNewStream_();
    }

    std::function<void()> onNewStream_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_time_event* timer_ = nullptr;
    bool running_ = false;
    State state_ = State::Connecting; // changed on the loop's thread, under its lock
};

} // namespace

WindowToolsAudio::WindowToolsAudio(std::string serverAddress, std::chrono::milliseconds timeLimit)
    : serverAddress_(std::move(serverAddress)), timeLimit_(timeLimit)
{
}

void WindowToolsAudio::GiveUpAt(Clock::time_point deadline)
{
    giveUpAt_.store(deadline.time_since_epoch().count());
}

bool WindowToolsAudio::SetProcessMute(std::uint32_t processId, bool mute, std::map<std::string, bool>& muteStates,
                                      const MuteRecorder& beforeMute)
{
    if (!mute && muteStates.empty())
        return true;
    Connection connection(serverAddress_, Patience(Clock::now() + timeLimit_, giveUpAt_));
    if (!connection.Ready())
        return false;
    // A stream is the process's when its client is the process or one of its children: what the
    // stream itself claims is not asked. A client's claim is believed when no more clients
    // claim that process than it has connections to the server: then no other program stands
    // among them. Asked once per process.
    const auto family = FamilyOf(processId);
    const auto clients = connection.Clients();
    std::map<std::uint32_t, bool> claimsHold;
    bool ok = true;
    auto owned = [&](const Stream& stream) {
        const auto client = clients.find(stream.Client);
        if (client == clients.end())
            return false;
        if (client->second.ServerPid)
            return family.count(*client->second.ServerPid) > 0;
        if (!client->second.ClaimedPid || !family.count(*client->second.ClaimedPid))
            return false;
        const auto pid = *client->second.ClaimedPid;
        auto held = claimsHold.find(pid);
        if (held == claimsHold.end()) {
            const std::size_t claimants = connection.ClientsClaiming(pid).size();
            const bool holds = claimants > 0 && claimants <= ConnectionsToServer(pid, connection.ServerSocketPath());
            if (!holds)
                ok = false; // reported: the process's streams cannot be told from a stranger's
            held = claimsHold.emplace(pid, holds).first;
        }
        return held->second;
    };
    // The sound server remembers the last mute set on a stream under the stream's name and starts
    // every new stream of that name so: our mute would reach every program of the game's name
    // ("SDL Application", a second copy, a launcher) and outlive us. What it remembered before
    // our first mute of a name is kept in the mute states and put back once the streams are
    // changed, so that only the person's own mute is ever remembered; a stream that starts muted
    // is therefore the person's.
    //
    // A server may stall in the middle of a call and carry out, after we gave up (or after we
    // were killed), the mutes it had not answered: every stream's state and every name's memory
    // are recorded, and handed to the caller, before the first mute is asked for, so that
    // whatever the server did in the end, the unmute knows what to put back; a later mute never
    // takes a mute of ours for the person's.
    const auto rememberedBefore = connection.RememberedMutes();
    std::set<std::string> changedNames;
    std::set<std::string> live;
    std::vector<Stream> toMute;
    for (const auto& stream : connection.Streams()) {
        const std::string key = KeyOf(stream);
        live.insert(key);
        if (!owned(stream))
            continue;
        if (mute) {
            if (!stream.Muted && !stream.RestoreId.empty() && !muteStates.count(MemoryKeyOf(stream.RestoreId))) {
                const auto before = rememberedBefore.find(stream.RestoreId);
                muteStates.emplace(MemoryKeyOf(stream.RestoreId), before != rememberedBefore.end() && before->second);
            }
            muteStates.emplace(key, stream.Muted);
            if (!stream.Muted)
                toMute.push_back(stream);
        } else if (const auto found = muteStates.find(key); found != muteStates.end()) {
            if (stream.Muted != found->second && !connection.SetMute(stream.Index, found->second)) {
                ok = false;
                continue;
            }
            if (stream.Muted != found->second)
                changedNames.insert(stream.RestoreId);
            muteStates.erase(found);
        }
    }
    if (!toMute.empty() && beforeMute)
        beforeMute(muteStates);
    for (const auto& stream : toMute) {
        changedNames.insert(stream.RestoreId);
        if (!connection.SetMute(stream.Index, true))
            ok = false;
    }
    // An unmute gives every name's memory back, also of names whose streams the server muted
    // after an earlier call gave up on it.
    if (!mute)
        for (const auto& [key, remembered] : muteStates)
            if (IsMemoryKey(key))
                changedNames.insert(RestoreIdOfKey(key));
    std::map<std::string, bool> putBack;
    for (const auto& name : changedNames) {
        if (name.empty())
            continue;
        const auto kept = muteStates.find(MemoryKeyOf(name));
        const auto before = rememberedBefore.find(name);
        putBack[name] = kept != muteStates.end() ? kept->second : before != rememberedBefore.end() && before->second;
    }
    if (!putBack.empty() && !connection.RestoreRemembered(putBack))
        ok = false;
    else if (!mute) // streams that ended while muted took their mute with them
        for (auto it = muteStates.begin(); it != muteStates.end();)
            it = live.count(it->first) ? std::next(it) : muteStates.erase(it);
    return ok;
}

bool WindowToolsAudio::UnmuteEveryStream(std::uint32_t processId)
{
    // Every stream of the process, as it is now (muted), recorded as if it had been unmuted
    // before; putting that record back unmutes each.
    std::map<std::string, bool> states;
    if (!SetProcessMute(processId, true, states))
        return false;
    for (auto& [key, wasMuted] : states)
        wasMuted = false;
    const auto unmuted = states;
    return SetProcessMute(processId, false, states) && PutBackRemembered(unmuted);
}

bool WindowToolsAudio::PutBackRemembered(const std::map<std::string, bool>& muteStates)
{
    // Each name goes back to what the person had: muted only where every one of its streams was
    // muted before us.
    std::map<std::string, bool> wanted;
    for (const auto& [key, wasMuted] : muteStates) {
        if (auto name = RestoreIdOfKey(key); !name.empty() && !IsMemoryKey(key))
            wanted[name] = wanted.count(name) ? wanted[name] && wasMuted : wasMuted;
    }
    // What the server remembered before our first mute, where it was kept, is what goes back.
    for (const auto& [key, remembered] : muteStates)
        if (IsMemoryKey(key) && !RestoreIdOfKey(key).empty())
            wanted[RestoreIdOfKey(key)] = remembered;
    if (wanted.empty())
        return true;
    Connection connection(serverAddress_, Patience(Clock::now() + timeLimit_, giveUpAt_));
    return connection.Ready() && connection.RestoreRemembered(wanted);
}

std::unique_ptr<WindowToolsAudio::StreamWatch> WindowToolsAudio::WatchNewStreams(std::function<void()> onNewStream)
{
    auto watch = std::make_unique<PulseStreamWatch>(serverAddress_, timeLimit_, std::move(onNewStream));
    if (!watch->Watching())
        return nullptr;
    return watch;
}

} // namespace Veyra::Zentrix::Client::WindowTools
