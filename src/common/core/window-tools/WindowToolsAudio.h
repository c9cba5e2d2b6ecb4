// SPDX-License-Identifier: GPL-3.0-or-later
// Mutes and unmutes the playback streams of one process on the sound server (PulseAudio, or
// PipeWire through its PulseAudio service), remembering each stream's own mute state so that
// unmuting puts back what the user had. A stream is counted as the process's only when the sound
// server's own record says so (PipeWire's "pipewire.sec.pid"), or, on PulseAudio, where the
// record is only what the client wrote ("application.process.id"), when the process really holds
// as many connections to that server as there are clients claiming it (the kernel's sock_diag
// tells). A stream that merely names another process is left alone; when a stranger claims the
// process too, none of its streams are touched and the call reports failure.
//
// Every call gives up on a sound server that does not answer (one stopped, or hung: it takes the
// connection and says nothing) after its time limit, or at the moment the caller gave up at.
//
// Stateless apart from its connection settings; the mute states belong to the caller, who
// serialises calls for one process. Any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Veyra::Zentrix::Client::WindowTools {

class WindowToolsAudio
{
public:
    using Clock = std::chrono::steady_clock;

    // serverAddress: a PulseAudio server string ("unix:/path"); empty = the default server.
    // timeLimit: how long one call may wait for the server in all.
    explicit WindowToolsAudio(std::string serverAddress = {},
                              std::chrono::milliseconds timeLimit = std::chrono::milliseconds(2000));
    virtual ~WindowToolsAudio() = default;

    // Calls under way and calls to come end by `deadline` at the latest, whatever their own time
    // limit leaves (a program that ends gives up on the server); Clock::time_point::max() lets
    // them take their time limit again.
    void GiveUpAt(Clock::time_point deadline);

    // Mutes (or puts back) every playback stream of the process. muteStates maps a stream's key
    // to its state before the first mute: the first recorded state stays; an unmute that works
    // removes the entry. False when the sound server could not be reached, a change failed, or
    // the process's streams could not be told apart from another program's. A stream is the
    // process's when its client is the process or one of its children. The sound server's
    // memory of each stream name's mute (which it gives every new stream of that name) is left
    // as the call found it, so that our mute reaches no other program of that name and a stream
    // that starts muted is the person's. Unmuting forgets streams that ended while muted;
    // process id 0 does only that, for a process that has ended.
    //
    // A mute first records every stream's state and what the server remembered of each stream
    // name in muteStates, and hands them to beforeMute (when given) before the first mute is asked
    // for: a caller that journals them there knows what to put back however the call ends (the
    // program killed while the server stalls in the middle of it).
    using MuteRecorder = std::function<void(const std::map<std::string, bool>& muteStates)>;
    virtual bool SetProcessMute(std::uint32_t processId, bool mute, std::map<std::string, bool>& muteStates,
                                const MuteRecorder& beforeMute = {});
    // After a crash between the journal's note and the mute's record: every stream of the
    // process that is muted is unmuted, with the sound server's memory of its name. The
    // person's own mute of such a stream cannot be told apart there.
    virtual bool UnmuteEveryStream(std::uint32_t processId);
    // After a crash between a mute and putting the server's memory back: the memory of each
    // name in the journal's mute states goes back to what the person had (muted only where every
    // stream of that name was muted before us). True when there was nothing to put back.
    virtual bool PutBackRemembered(const std::map<std::string, bool>& muteStates);

    // Calls onNewStream, on a thread of its own, each time a playback stream starts on the sound
    // server, until the watch is destroyed (which waits for a call under way). Null when the
    // server cannot be reached or does not answer within the time limit; a server that goes
    // away ends the watch.
    class StreamWatch
    {
    public:
        virtual ~StreamWatch() = default;
    };
    virtual std::unique_ptr<StreamWatch> WatchNewStreams(std::function<void()> onNewStream);

private:
    std::string serverAddress_;
    std::chrono::milliseconds timeLimit_;
    std::atomic<Clock::rep> giveUpAt_{Clock::time_point::max().time_since_epoch().count()};
};

} // namespace Veyra::Zentrix::Client::WindowTools
