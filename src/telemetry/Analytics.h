// SPDX-License-Identifier: GPL-3.0-or-later
// The telemetry services: the base of a service (its enabled preference, its channel), the
// analytics service with its one entry point TrackEvent, the validation of event names and
// properties, the session tracker that stamps every log with the current session and starts a
// new session after a long time in the background, and the lifecycle helper through which the
// desktop UI reports that every window is minimised (suspended) or one is back (resuming).
//
// Threads: TrackEvent may come from any thread; it validates there and hands the log to the
// channel's thread. The lifecycle signals may come from any thread. The preference reads and
// writes of a service block on the secure storage: the core calls them on its own thread only,
// and TrackEvent reads the enabled state that the service keeps in memory.
#pragma once

#include "telemetry/Channel.h"

#include "common/base/system/Guid.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Veyra::Telemetry {

using Properties = std::map<std::string, std::string>;

// The local wall-clock time in milliseconds; replaceable for tests.
class TimeHelper
{
public:
    TimeHelper() = delete;
    static std::int64_t CurrentTimeInMilliseconds();
    // Null restores the system clock.
    static void SetSourceForTesting(std::function<std::int64_t()> source);
};

// The current session id of the process; none before the first session and after a stop.
class SessionContext
{
public:
    SessionContext() = delete;
    static std::optional<Veyra::Common::Guid> SessionId();
    static void SetSessionId(std::optional<Veyra::Common::Guid> id);
};

class ApplicationLifecycleHelper
{
public:
    using Handler = std::function<void()>;

    static ApplicationLifecycleHelper& Instance();

    int SubscribeSuspended(Handler handler);
    int SubscribeResuming(Handler handler);
    void Unsubscribe(int id);

    // Each raises its event only on a change of state.
    static void InvokeSuspended();
    static void InvokeResuming();
    static bool IsSuspended();

    // Tests only: not suspended, no subscribers.
    static void ResetForTesting();

private:
    ApplicationLifecycleHelper() = default;
    void Raise(bool suspended);

    std::mutex mutex_;
    std::map<int, std::pair<bool, Handler>> handlers_; // true: suspended
    int lastId_ = 0;
    bool suspended_ = false;
};

class AppCenterService
{
public:
    AppCenterService(std::string displayName, std::string channelName);
    virtual ~AppCenterService();

    const std::string& DisplayName() const noexcept { return displayName_; }
    const std::string& ChannelName() const noexcept { return channelName_; }
    std::string EnabledPreferenceKey() const { return "AppCenterServiceEnabled_" + channelName_; }

    // The service's preference (default true).
    virtual bool InstanceEnabled();
    virtual void SetInstanceEnabled(bool value);
    virtual void OnChannelGroupReady(ChannelGroup& group, const std::string& appSecret);
    // True (with a log line) when calls are to be dropped.
    bool IsInactive();
    // The core's group is going away: the service forgets it and its channel.
    virtual void OnChannelGroupDisposed();

    std::shared_ptr<Channel> ServiceChannel();

protected:
    std::recursive_mutex serviceLock_;
    // Guards channel_ for readers that must not wait for the service lock; written under both.
    std::mutex channelMutex_;
    std::shared_ptr<Channel> channel_;
    ChannelGroup* group_ = nullptr;
    // The preference as last read or written, for callers that must not block.
    std::atomic<bool> enabledCache_{true};

private:
    std::string displayName_;
    std::string channelName_;
};

class SessionTracker
{
public:
    static constexpr std::int64_t SessionTimeout = 20000;

    SessionTracker(ChannelGroup& group, std::shared_ptr<Channel> channel);
    ~SessionTracker();

    void Pause();
    void Resume();
    void Stop();
    // Stamps the session id on a log without a time stamp and notes when it was queued.
    void HandleEnqueuingLog(Log& log);

    static bool HasSessionTimedOut(std::int64_t now, std::int64_t lastQueuedLogTime, std::int64_t lastResumedTime,
                                   std::int64_t lastPausedTime);
    // 2 unknown (created), 1 active, 0 paused.
    int State();

private:
    void SendStartSessionIfNeeded();
    void SendStartSession();

    std::shared_ptr<Channel> channel_;
    ChannelGroup* group_;
    int subscription_ = 0;
    std::recursive_mutex mutex_;
    std::int64_t lastQueuedLogTime_ = 0;
    std::int64_t lastResumedTime_ = 0;
    std::int64_t lastPausedTime_ = 0;
    int state_ = 2;
};

class PropertyValidator
{
public:
    PropertyValidator() = delete;
    static constexpr std::size_t MaxProperties = 20;
    static constexpr std::size_t MaxKeyLength = 125;
    static constexpr std::size_t MaxValueLength = 125;

    // A new map with at most 20 pairs (in the given map's order), keys and values cut to 125
    // characters, empty keys skipped; none for none. Two keys that agree in their first 125
    // characters keep the first pair.
    static std::optional<Properties> ValidateProperties(const std::optional<Properties>& properties,
                                                        const std::string& logName);
};

class Analytics final : public AppCenterService
{
public:
    static constexpr std::size_t MaxEventNameLength = 256;

    static Analytics& Instance();

    // Records an event on the analytics channel; nothing when telemetry does not run, the
    // service is off or the name is empty; held while a start is pending (SetStartPending).
    // Never fails.
    static void TrackEvent(const std::string& name, const std::optional<Properties>& properties = std::nullopt);

    // The core is being started on its own thread. Until the service is ready, events wait (at
    // most PendingLimit, later ones are dropped) and go out once it is; when the start ends
    // without it, the waiting events are dropped. Any thread.
    static constexpr std::size_t PendingLimit = 100;
    static void SetStartPending(bool pending);

    void SetInstanceEnabled(bool value) override;
    void OnChannelGroupReady(ChannelGroup& group, const std::string& appSecret) override;
    void OnChannelGroupDisposed() override;

    // Characters are counted as UTF-16 code units, as the receiving service does; a cut never
    // splits a character.
    static bool ValidateName(std::string& name, const std::string& logType);

    std::shared_ptr<SessionTracker> Tracker();
    // Tests only: a fresh service, no session.
    static void ResetForTesting();

private:
    Analytics();
    void InstanceTrackEvent(const std::string& name, const std::optional<Properties>& properties);
    void ApplyEnabledState(bool enabled);
    void SendPending();

    struct PendingEvent {
        std::string Name;
        std::optional<Properties> Values;
    };

    std::shared_ptr<SessionTracker> tracker_;
    // Guards the start's waiting events; taken before the channel's locks, never after them.
    std::mutex pendingMutex_;
    bool startPending_ = false;
    std::vector<PendingEvent> pending_;
    int suspendedSubscription_ = 0;
    int resumingSubscription_ = 0;
};

// UTF-8 text cut to at most `units` UTF-16 code units, never inside a character.
std::string CutToUtf16Units(const std::string& text, std::size_t units);
std::size_t Utf16Length(const std::string& text);

} // namespace Veyra::Telemetry
