// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/Analytics.h"

#include "telemetry/AppCenter.h"
#include "telemetry/AppCenterLog.h"

#include <QDateTime>

namespace Veyra::Telemetry {

using Veyra::Common::Guid;

// ---- text lengths ----

namespace {

// Length in bytes of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t SequenceLength(unsigned char lead)
{
    // The ranges are tested from the highest lead byte downwards, so each later test can rely on
    // the earlier ones. Continuation bytes, 0x80 to 0xBF, fall through to the last line and count
    // as one.
    if (lead >= 0xF0 && lead < 0xF8)
        return 4;
    // Bytes from 0xF8 upwards also get here, since the first test leaves them out; they are no
    // valid lead and count as a single byte.
    if (lead >= 0xE0)
        return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

} // namespace

// Counts what the text would measure in UTF-16 without converting it. A four-byte sequence lies
// outside the basic plane and needs a surrogate pair, hence two units; everything else is one.
// "Zé" has three bytes and gives 2.
std::size_t Utf16Length(const std::string& text)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        // A sequence cut off by the end of the text is clipped to the bytes that are left, so the
        // index cannot run past the end.
        const std::size_t length = std::min(SequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        units += length == 4 ? 2 : 1;
        i += length;
    }
    return units;
}

// Returns the longest prefix of whole sequences that fits, so a character is not split. With a
// limit of 3, two four-byte characters give the first one only: it uses 2 units, and the second
// would make 4. The cost rule has to match Utf16Length, or a cut text could still measure too
// long.
std::string CutToUtf16Units(const std::string& text, std::size_t units)
{
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = std::min(SequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        const std::size_t cost = length == 4 ? 2 : 1;
        if (used + cost > units)
            break;
        used += cost;
        i += length;
    }
    return text.substr(0, i);
}

// ---- clock and session id ----

namespace {

// An empty Source means the system clock; a test may put its own function there.
struct Clock {
    std::mutex Mutex;
    std::function<std::int64_t()> Source;
};

Clock& TheClock()
{
    static Clock clock;
    return clock;
}

struct Session {
    std::mutex Mutex;
    std::optional<Guid> Id;
};

Session& TheSession()
{
    static Session session;
    return session;
}

} // namespace

std::int64_t TimeHelper::CurrentTimeInMilliseconds()
{
    // The source is copied under the lock and called after its release, so a slow source does not
    // block others and one that sets a new source does not deadlock.
    std::function<std::int64_t()> source;
    {
        std::lock_guard lock(TheClock().Mutex);
        source = TheClock().Source;
    }
    if (source)
        return source();
    // Milliseconds of the local time since 0001-01-01.
    constexpr std::int64_t UnixEpochMilliseconds = 62'135'596'800'000;
    const QDateTime now = QDateTime::currentDateTime();
    // The Unix time is moved to local time by the zone offset, given in seconds, and then to the
    // year 1 epoch. At UTC+1 the offset adds 3,600,000 ms.
    return now.toMSecsSinceEpoch() + static_cast<std::int64_t>(now.offsetFromUtc()) * 1000 + UnixEpochMilliseconds;
}

// An empty function brings the system clock back.
void TimeHelper::SetSourceForTesting(std::function<std::int64_t()> source)
{
    std::lock_guard lock(TheClock().Mutex);
    TheClock().Source = std::move(source);
}

// The session id is one value for the whole process. A tracker sets it when a session starts and
// clears it in Stop; an empty result means that no session is open.
std::optional<Guid> SessionContext::SessionId()
{
    std::lock_guard lock(TheSession().Mutex);
    return TheSession().Id;
}

void SessionContext::SetSessionId(std::optional<Guid> id)
{
    std::lock_guard lock(TheSession().Mutex);
    TheSession().Id = id;
}

// ---- lifecycle ----

ApplicationLifecycleHelper& ApplicationLifecycleHelper::Instance()
{
    // The helper is created once, with its log line, and is not deleted, so subscribers that are
    // destroyed late during exit can still unsubscribe.
    static ApplicationLifecycleHelper* helper = [] {
        AppCenterLog::Debug(AppCenterLog::Tag, "Use lifecycle for desktop applications.");
        return new ApplicationLifecycleHelper();
    }();
    return *helper;
}

// Both events share one handler table and one id counter; the flag in the pair tells them apart,
// true for suspended. A single Unsubscribe therefore serves both.
int ApplicationLifecycleHelper::SubscribeSuspended(Handler handler)
{
    std::lock_guard lock(mutex_);
    handlers_.emplace(++lastId_, std::make_pair(true, std::move(handler)));
    return lastId_;
}

int ApplicationLifecycleHelper::SubscribeResuming(Handler handler)
{
    std::lock_guard lock(mutex_);
    handlers_.emplace(++lastId_, std::make_pair(false, std::move(handler)));
    return lastId_;
}

void ApplicationLifecycleHelper::Unsubscribe(int id)
{
    std::lock_guard lock(mutex_);
    handlers_.erase(id);
}

// Acts on changes alone: a second suspend without a resume between them returns early, so handlers
// see the two events alternate.
void ApplicationLifecycleHelper::Raise(bool suspended)
{
    std::vector<Handler> handlers;
    {
        std::lock_guard lock(mutex_);
        if (suspended_ == suspended)
            return;
        suspended_ = suspended;
        for (const auto& [id, entry] : handlers_) {
            if (entry.first == suspended)
                handlers.push_back(entry.second);
        }
    }
    // The handlers run on a copy, after the lock is released, so they may subscribe, unsubscribe
    // or ask for the state. In return, a handler removed after the copy was made can still be
    // called once, and its captures must cope with that.
    for (const auto& handler : handlers)
        handler();
}

void ApplicationLifecycleHelper::InvokeSuspended()
{
    Instance().Raise(true);
}

void ApplicationLifecycleHelper::InvokeResuming()
{
    Instance().Raise(false);
}

bool ApplicationLifecycleHelper::IsSuspended()
{
    ApplicationLifecycleHelper& helper = Instance();
    std::lock_guard lock(helper.mutex_);
    return helper.suspended_;
}

// The id counter is left as it is, so an id handed out before the reset cannot hit a handler that
// is added later.
void ApplicationLifecycleHelper::ResetForTesting()
{
    ApplicationLifecycleHelper& helper = Instance();
    std::lock_guard lock(helper.mutex_);
    helper.suspended_ = false;
    helper.handlers_.clear();
}

// ---- service base ----

AppCenterService::AppCenterService(std::string displayName, std::string channelName)
    : displayName_(std::move(displayName)), channelName_(std::move(channelName))
{
}

AppCenterService::~AppCenterService() = default;

// Reads the stored preference, with enabled as the default, and refreshes enabledCache_ along the
// way. IsInactive relies on that cache so that it need not wait for the preferences.
bool AppCenterService::InstanceEnabled()
{
    std::lock_guard lock(serviceLock_);
    const bool enabled =
        AppCenter::ApplicationSettings()->GetValue(QString::fromStdString(EnabledPreferenceKey()), true);
    enabledCache_ = enabled;
    return enabled;
}

void AppCenterService::SetInstanceEnabled(bool value)
{
    // InstanceEnabled, called below, takes the same lock again, so serviceLock_ has to allow
    // re-entry by its owner.
    std::lock_guard lock(serviceLock_);
    // Only switching on is refused while the SDK as a whole is off; switching a service off still
    // works and is stored.
    if (value && !AppCenter::PlatformIsEnabled()) {
        AppCenterLog::Error(AppCenterLog::Tag, "The SDK is disabled. Set AppCenter.Enabled to 'true' before "
                                               "enabling a specific service.");
        return;
    }
    const char* word = value ? "enabled" : "disabled";
    if (value == InstanceEnabled()) {
        AppCenterLog::Info(AppCenterLog::Tag, displayName_ + " service has already been " + word + ".");
        return;
    }
    // Before the group is ready there is no channel. The preference is stored all the same, and
    // OnChannelGroupReady applies it to the channel later. Writers of channel_ hold serviceLock_
    // too, so this read needs no channelMutex_.
    if (channel_)
        channel_->SetEnabled(value);
    AppCenter::ApplicationSettings()->SetValue(QString::fromStdString(EnabledPreferenceKey()), value);
    enabledCache_ = value;
    AppCenterLog::Info(AppCenterLog::Tag, displayName_ + " service has been " + word);
}

void AppCenterService::OnChannelGroupReady(ChannelGroup& group, const std::string&)
{
    std::lock_guard lock(serviceLock_);
    group_ = &group;
    Channel::Options options;
    options.Name = channelName_;
    options.MaxLogsPerBatch = 50;
    options.BatchTimeInterval = AppCenter::BatchInterval;
    options.MaxParallelBatches = 3;
    auto channel = group.AddChannel(std::move(options));
    // The stored state is applied before the channel is published below, so other threads do not
    // get a channel that is still to be switched off.
    channel->SetEnabled(InstanceEnabled());
    // The order is serviceLock_ first, then channelMutex_, as in OnChannelGroupDisposed; the
    // opposite order elsewhere could deadlock. The short lock covers just the assignment, which
    // keeps ServiceChannel quick.
    std::lock_guard channelLock(channelMutex_);
    channel_ = std::move(channel);
}

// Answers from the channel pointer and the cached flag, without serviceLock_. A missing channel is
// logged as an error, a disabled service just as information.
bool AppCenterService::IsInactive()
{
    if (!ServiceChannel()) {
        AppCenterLog::Error(AppCenterLog::Tag, displayName_ + " service not initialized; discarding calls.");
        return true;
    }
    if (!enabledCache_) {
        AppCenterLog::Info(AppCenterLog::Tag, displayName_ + " service not enabled; discarding calls.");
        return true;
    }
    return false;
}

void AppCenterService::OnChannelGroupDisposed()
{
    std::lock_guard lock(serviceLock_);
    {
        std::lock_guard channelLock(channelMutex_);
        channel_.reset();
    }
    group_ = nullptr;
}

// Returns a shared copy, so a caller can finish its enqueue on this channel even if the group is
// disposed meanwhile.
std::shared_ptr<Channel> AppCenterService::ServiceChannel()
{
    std::lock_guard lock(channelMutex_);
    return channel_;
}

// ---- sessions ----

SessionTracker::SessionTracker(ChannelGroup& group, std::shared_ptr<Channel> channel)
    : channel_(std::move(channel)), group_(&group)
{
    // Holding the lock while subscribing makes a log that arrives on another thread wait in
    // HandleEnqueuingLog until subscription_ is stored.
    std::lock_guard lock(mutex_);
    subscription_ = group.Events.EnqueuingLog.Subscribe(
        [this](Channel&, EnqueuingLogEventArgs& args) { HandleEnqueuingLog(*args.Log); });
}

// The subscribed function captures a bare this, so it has to go before the tracker does. The group
// must still exist at this point.
SessionTracker::~SessionTracker()
{
    group_->Events.EnqueuingLog.Unsubscribe(subscription_);
}

void SessionTracker::HandleEnqueuingLog(Log& log)
{
    std::lock_guard lock(mutex_);
    const std::string type = log.LogType();
    // Start logs are no user activity: counting them would move the last log time and could keep
    // an idle session alive. The start of a session also carries its own id already.
    if (type == StartSessionLog::JsonIdentifier || type == StartServiceLog::JsonIdentifier)
        return;
    // A log that already has a timestamp keeps the session id it came with; the time of the last
    // log is updated in both cases.
    if (!log.Timestamp)
        log.Sid = SessionContext::SessionId();
    lastQueuedLogTime_ = TimeHelper::CurrentTimeInMilliseconds();
}

// Pausing records the time and keeps the session id. Whether the session is over is decided at the
// next Resume, when the length of the break is known.
void SessionTracker::Pause()
{
    std::lock_guard lock(mutex_);
    if (state_ != 0) {
        AppCenterLog::Debug(AppCenterLog::AnalyticsTag, "SessionTracker.Pause");
        lastPausedTime_ = TimeHelper::CurrentTimeInMilliseconds();
        state_ = 0;
    } else {
        AppCenterLog::Warn(AppCenterLog::AnalyticsTag, "Trying to pause already inactive session.");
    }
}

void SessionTracker::Resume()
{
    std::lock_guard lock(mutex_);
    if (state_ == 1) {
        AppCenterLog::Warn(AppCenterLog::AnalyticsTag, "Trying to resume already active session.");
        return;
    }
    AppCenterLog::Debug(AppCenterLog::AnalyticsTag, "SessionTracker.Resume");
    // The resume time must be set before the check at the end, because the timeout test measures
    // the background time up to it.
    lastResumedTime_ = TimeHelper::CurrentTimeInMilliseconds();
    state_ = 1;
    SendStartSessionIfNeeded();
}

// Clears the shared session id, so the next tracker that resumes starts a new session however
// short the break was.
void SessionTracker::Stop()
{
    std::lock_guard lock(mutex_);
    SessionContext::SetSessionId(std::nullopt);
}

int SessionTracker::State()
{
    std::lock_guard lock(mutex_);
    return state_;
}

void SessionTracker::SendStartSessionIfNeeded()
{
    const std::int64_t now = TimeHelper::CurrentTimeInMilliseconds();
    if (!SessionContext::SessionId() || HasSessionTimedOut(now, lastQueuedLogTime_, lastResumedTime_, lastPausedTime_))
        SendStartSession();
}

void SessionTracker::SendStartSession()
{
    const Guid id = Guid::NewGuid();
    SessionContext::SetSessionId(id);
    // Set here because HandleEnqueuingLog skips start logs; without it a fresh session would look
    // as if it had had no log for long.
    lastQueuedLogTime_ = TimeHelper::CurrentTimeInMilliseconds();
    auto log = std::make_shared<StartSessionLog>();
    log->Sid = id;
    channel_->Enqueue(std::move(log));
}

// Both conditions must hold: no recent log and a long stay in the background. With a timeout T, a
// log at 100, a pause at 200 and a resume at 200 + T end the session. A log queued at 250 moves
// the start of the break to 250, which leaves T - 50, and the session goes on.
bool SessionTracker::HasSessionTimedOut(std::int64_t now, std::int64_t lastQueuedLogTime, std::int64_t lastResumedTime,
                                        std::int64_t lastPausedTime)
{
    // Zero means the session was not paused yet, so there is no background time to measure.
    if (lastPausedTime == 0)
        return false;
    const bool noLogSentForLong = lastQueuedLogTime == 0 || now - lastQueuedLogTime >= SessionTimeout;
    const bool wasBackgroundForLong = lastResumedTime - std::max(lastPausedTime, lastQueuedLogTime) >= SessionTimeout;
    AppCenterLog::Debug(AppCenterLog::AnalyticsTag,
                        std::string("noLogSentForLong=") + (noLogSentForLong ? "True" : "False") + " " +
                            "wasBackgroundForLong=" + (wasBackgroundForLong ? "True" : "False"));
    return noLogSentForLong && wasBackgroundForLong;
}

// ---- validation ----

std::optional<Properties> PropertyValidator::ValidateProperties(const std::optional<Properties>& properties,
                                                                const std::string& logName)
{
    // Absent properties stay absent and do not become an empty set.
    if (!properties)
        return std::nullopt;
    Properties result;
    for (const auto& [givenKey, givenValue] : *properties) {
        // The limit counts accepted entries, so a skipped one with an empty key does not use up a
        // place.
        if (result.size() >= MaxProperties) {
            AppCenterLog::Warn(AppCenterLog::Tag, logName + " : properties cannot contain more than 20 items. "
                                                            "Skipping other properties.");
            break;
        }
        if (givenKey.empty()) {
            AppCenterLog::Warn(AppCenterLog::Tag,
                               logName + " : a property key cannot be null or empty. Property will be skipped.");
            continue;
        }
        std::string key = givenKey;
        if (Utf16Length(key) > MaxKeyLength) {
            AppCenterLog::Warn(AppCenterLog::Tag, logName + " : property '" + key +
                                                      "' : property key length cannot be longer than 125 "
                                                      "characters. Property key will be truncated.");
            // From here on the shortened key is used, also in the warning about its value.
            key = CutToUtf16Units(key, MaxKeyLength);
        }
        std::string value = givenValue;
        if (Utf16Length(value) > MaxValueLength) {
            AppCenterLog::Warn(AppCenterLog::Tag, logName + " : property '" + key +
                                                      "' : property value length cannot be longer than 125 "
                                                      "characters. Property value will be truncated.");
            value = CutToUtf16Units(value, MaxValueLength);
        }
        result.emplace(std::move(key), std::move(value));
    }
    return result;
}

// ---- analytics ----

namespace {

// Guards the single instance. TrackEvent holds it for the whole call, so ResetForTesting cannot
// take the instance away while an event is being recorded.
std::mutex& AnalyticsLock()
{
    static std::mutex lock;
    return lock;
}

std::unique_ptr<Analytics>& AnalyticsInstance()
{
    static std::unique_ptr<Analytics> instance;
    return instance;
}

} // namespace

Analytics::Analytics() : AppCenterService("Analytics", "analytics")
{
    // The log types are registered when the instance is created, so Instance() has to run before
    // stored logs of these types are read back.
    LogSerializer::AddLogType<PageLog>();
    LogSerializer::AddLogType<EventLog>();
    LogSerializer::AddLogType<StartSessionLog>();
}

Analytics& Analytics::Instance()
{
    std::lock_guard lock(AnalyticsLock());
    auto& instance = AnalyticsInstance();
    if (!instance)
        instance.reset(new Analytics());
    return *instance;
}

void Analytics::ResetForTesting()
{
    // The instance is moved out under the lock but shut down after its release, so the lock is not
    // held while the service and lifecycle locks are taken.
    std::unique_ptr<Analytics> old;
    {
        std::lock_guard lock(AnalyticsLock());
        old = std::move(AnalyticsInstance());
    }
    if (old)
        old->ApplyEnabledState(false);
    // ApplyEnabledState clears the id just when a tracker exists, so it is cleared here for the
    // other cases too.
    SessionContext::SetSessionId(std::nullopt);
}

void Analytics::TrackEvent(const std::string& name, const std::optional<Properties>& properties)
{
    // Instance() takes AnalyticsLock itself, and that mutex is not recursive, so it has to be
    // called before the lock below.
    Analytics& analytics = Instance();
    std::lock_guard lock(AnalyticsLock());
    analytics.InstanceTrackEvent(name, properties);
}

// With true, events are kept in memory until SendPending passes them on. With false, the start is
// given up and the kept events are dropped.
void Analytics::SetStartPending(bool pending)
{
    Analytics& analytics = Instance();
    std::lock_guard lock(analytics.pendingMutex_);
    analytics.startPending_ = pending;
    if (!pending && !analytics.pending_.empty()) {
        AppCenterLog::Info(AppCenterLog::AnalyticsTag, "Telemetry did not start; discarding " +
                                                           std::to_string(analytics.pending_.size()) +
                                                           " event(s) recorded before.");
        analytics.pending_.clear();
    }
}

void Analytics::SendPending()
{
    std::lock_guard lock(pendingMutex_);
    if (!startPending_)
        return;
    startPending_ = false;
    std::vector<PendingEvent> events = std::move(pending_);
    pending_.clear();
    // The waiting events were already taken out, so an inactive service discards them instead of
    // keeping them for a later start.
    if (events.empty() || IsInactive())
        return;
    const std::shared_ptr<Channel> channel = ServiceChannel();
    if (!channel)
        return;
    // Still under the lock: an event recorded meanwhile follows these.
    for (PendingEvent& event : events) {
        // Name and properties were validated when the event was recorded, so they are moved into
        // the log unchanged.
        auto log = std::make_shared<EventLog>();
        log->Id = Guid::NewGuid();
        log->Name = std::move(event.Name);
        log->Properties = std::move(event.Values);
        channel->Enqueue(std::move(log));
    }
}

void Analytics::InstanceTrackEvent(const std::string& givenName, const std::optional<Properties>& properties)
{
    {
        // The flag is read under the lock that SendPending holds until its last event is queued. A
        // caller that finds it cleared therefore enqueues after the waiting events.
        std::lock_guard pendingLock(pendingMutex_);
        if (startPending_) {
            std::string name = givenName;
            // The name is checked before the limit, so an event without a name is refused by its
            // own error and takes no place.
            if (!ValidateName(name, "Event"))
                return;
            if (pending_.size() >= PendingLimit) {
                AppCenterLog::Warn(AppCenterLog::AnalyticsTag,
                                   "Event '" + name + "' : too many events before telemetry started; dropped.");
                return;
            }
            pending_.push_back({name, PropertyValidator::ValidateProperties(properties, "Event '" + name + "'")});
            return;
        }
    }
    // Callers may be on the UI thread: this takes only the short lock of the channel, never the
    // service lock that the core holds while it reads or writes preferences.
    if (IsInactive())
        return;
    const std::shared_ptr<Channel> channel = ServiceChannel();
    if (!channel)
        return;
    // ValidateName may shorten the name in place, so it works on a copy of the caller's text.
    std::string name = givenName;
    if (!ValidateName(name, "Event"))
        return;
    auto log = std::make_shared<EventLog>();
    log->Id = Guid::NewGuid();
    log->Name = name;
    log->Properties = PropertyValidator::ValidateProperties(properties, "Event '" + name + "'");
    channel->Enqueue(std::move(log));
}

// False means the event must be dropped, which happens for an empty name alone. A name that is too
// long is cut to the limit, counted in UTF-16 units, and accepted.
bool Analytics::ValidateName(std::string& name, const std::string& logType)
{
    if (name.empty()) {
        AppCenterLog::Error(AppCenterLog::AnalyticsTag, logType + " name cannot be null or empty.");
        return false;
    }
    if (Utf16Length(name) <= MaxEventNameLength)
        return true;
    AppCenterLog::Warn(AppCenterLog::AnalyticsTag, logType + " '" + name +
                                                       "' : name length cannot be longer than 256 characters. Name "
                                                       "will be truncated.");
    name = CutToUtf16Units(name, MaxEventNameLength);
    return true;
}

void Analytics::OnChannelGroupReady(ChannelGroup& group, const std::string& appSecret)
{
    std::lock_guard lock(serviceLock_);
    // The order matters. The base sets group_ and channel_, which the tracker needs; the tracker
    // then opens the session if the app is not suspended; the waiting events go last, so the
    // tracker can give them the session id.
    AppCenterService::OnChannelGroupReady(group, appSecret);
    ApplyEnabledState(InstanceEnabled());
    SendPending();
}

void Analytics::OnChannelGroupDisposed()
{
    std::lock_guard lock(serviceLock_);
    // The reverse of the start: the tracker unsubscribes from the group in its destructor, so it
    // is released before the base drops the channel and the group.
    ApplyEnabledState(false);
    AppCenterService::OnChannelGroupDisposed();
}

void Analytics::SetInstanceEnabled(bool value)
{
    std::lock_guard lock(serviceLock_);
    // The state is compared before and after because the base may refuse the change, for instance
    // while the SDK is off. The tracker follows the state that really holds.
    const bool before = InstanceEnabled();
    AppCenterService::SetInstanceEnabled(value);
    const bool after = InstanceEnabled();
    if (after != before)
        ApplyEnabledState(after);
}

void Analytics::ApplyEnabledState(bool enabled)
{
    std::lock_guard lock(serviceLock_);
    ApplicationLifecycleHelper& lifecycle = ApplicationLifecycleHelper::Instance();
    if (enabled) {
        // Without a group there is nothing to track yet, and an existing tracker is kept, so
        // repeated calls do not open a second session or subscribe twice.
        if (group_ && !tracker_) {
            tracker_ = std::make_shared<SessionTracker>(*group_, channel_);
            // An app already in the foreground gets no resuming event, so the session is started
            // directly; a suspended app waits for the event.
            if (!ApplicationLifecycleHelper::IsSuspended())
                tracker_->Resume();
            // Handlers are called from a copied list and may run after Unsubscribe. The weak
            // pointer lets such a late call find no tracker and do nothing, and the subscription
            // does not keep the tracker alive.
            std::weak_ptr<SessionTracker> weak = tracker_;
            resumingSubscription_ = lifecycle.SubscribeResuming([weak] {
                if (auto tracker = weak.lock())
                    tracker->Resume();
            });
            suspendedSubscription_ = lifecycle.SubscribeSuspended([weak] {
                if (auto tracker = weak.lock())
                    tracker->Pause();
            });
        }
        return;
    }
    lifecycle.Unsubscribe(resumingSubscription_);
    lifecycle.Unsubscribe(suspendedSubscription_);
    resumingSubscription_ = suspendedSubscription_ = 0;
    if (tracker_) {
        // Stop comes before the release because the destructor just unsubscribes and would leave
        // the session id set.
        tracker_->Stop();
        tracker_.reset();
    }
}

// Null while the service is disabled or before its channel group is ready.
std::shared_ptr<SessionTracker> Analytics::Tracker()
{
    std::lock_guard lock(serviceLock_);
    return tracker_;
}

} // namespace Veyra::Telemetry
