// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/Channel.h"

#include "telemetry/AppCenterLog.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/TaskExtensions.h"

#include <QMetaObject>
#include <QPromise>
#include <QTimer>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <limits>

namespace Veyra::Telemetry {

using Veyra::Common::Guid;

namespace {

constexpr const char* ChannelTag = AppCenterLog::Tag;

// For work the caller must not wait for. The coroutines started this way run at once up to their
// first real suspension, and several callers below rely on that order.
template <class T>
void Forget(QCoro::Task<T>&& task)
{
    Veyra::Common::TaskExtensions::ForgetAndDispose(std::move(task));
}

// The failure reported for logs dropped because the channel is off, as opposed to those refused by
// the server.
std::exception_ptr Disabled()
{
    return std::make_exception_ptr(CancellationException(Channel::DisabledMessage));
}

// Only an IngestionException can be recoverable; any other type counts as final and costs the
// channel its logs. The pointer must not be null, since rethrowing a null one is undefined;
// SendBatchAsync calls this only after a failure.
bool IsRecoverable(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const IngestionException& e) {
        return e.IsRecoverable();
    } catch (...) {
        return false;
    }
}

} // namespace

// Ends after the given time or at CancelAll, whichever comes first. A cancelled wait ends normally
// rather than by an exception, so the caller must check its own state afterwards. Once cancelled,
// the scheduler lets every later wait return at once.
QCoro::Task<> DelayScheduler::Wait(std::chrono::milliseconds wait)
{
    auto self = shared_from_this();
    if (cancelled_)
        co_return;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    pending_.push_back(promise);
    QTimer::singleShot(wait, [promise] {
        // CancelAll may have finished the promise before the timer fires; the timer still runs and
        // then has nothing to do.
        if (!promise->future().isFinished())
            promise->finish();
    });
    co_await promise->future();
    pending_.erase(std::remove(pending_.begin(), pending_.end(), promise), pending_.end());
}

std::function<QCoro::Task<>(std::chrono::milliseconds)> DelayScheduler::Delay()
{
    return [self = shared_from_this()](std::chrono::milliseconds wait) { return self->Wait(wait); };
}

void DelayScheduler::CancelAll()
{
    cancelled_ = true;
    for (const auto& promise : pending_) {
        if (!promise->future().isFinished())
            promise->finish();
    }
}

// A log goes from Enqueue into the store, is counted in pendingLogCount_, is read back as a batch
// and sent, and is deleted after success or final failure. The generation number ties this
// together: suspending, resuming and shutting down raise it, and a step that finds a newer number
// after a wait gives up its result. The count is started here and not in the constructor because
// it calls shared_from_this, which needs an owning shared_ptr.
std::shared_ptr<Channel> Channel::Create(Options options, ChannelSettings settings, std::shared_ptr<Storage> storage,
                                         std::shared_ptr<IIngestion> ingestion, QObject* context)
{
    std::shared_ptr<Channel> channel(
        new Channel(std::move(options), std::move(settings), std::move(storage), std::move(ingestion), context));
    Forget(channel->InitializeLogCountAsync());
    return channel;
}

// hadContext_ is kept because context_ becomes null when the object is destroyed; Post needs to
// tell "never had one" from "lost it".
Channel::Channel(Options options, ChannelSettings settings, std::shared_ptr<Storage> storage,
                 std::shared_ptr<IIngestion> ingestion, QObject* context)
    : options_(std::move(options)), settings_(std::move(settings)), storage_(std::move(storage)),
      ingestion_(std::move(ingestion)), context_(context), hadContext_(context != nullptr)
{
    if (!settings_.BatchDelay)
        settings_.BatchDelay = [](std::chrono::milliseconds wait) -> QCoro::Task<> { co_await QCoro::sleepFor(wait); };
}

Channel::~Channel() = default;

void Channel::Post(std::function<void()> work)
{
    if (!context_) {
        // A channel without a thread of its own runs the work on the caller's; one whose
        // group is gone does nothing more.
        if (!hadContext_)
            work();
        return;
    }
    // Runs the work directly when the caller is already on the context's thread, and otherwise
    // queues it to that thread's event loop.
    QMetaObject::invokeMethod(context_.data(), std::move(work));
}

void Channel::Enqueue(std::shared_ptr<Log> log)
{
    // The weak pointer keeps queued work from prolonging the channel's life: if the channel is
    // gone when the work runs, the log is dropped.
    std::weak_ptr<Channel> weak = weak_from_this();
    Post([weak, log = std::move(log)]() mutable {
        if (auto self = weak.lock())
            Forget(self->EnqueueAsync(std::move(log)));
    });
}

void Channel::SetEnabled(bool enabled)
{
    std::weak_ptr<Channel> weak = weak_from_this();
    Post([weak, enabled] {
        auto self = weak.lock();
        // The state is compared when the work runs and not when it was posted, so repeated calls
        // with the same value do nothing.
        if (!self || self->shutDown_ || self->enabled_ == enabled)
            return;
        if (enabled)
            self->Resume();
        else
            Forget(self->SuspendAsync(self->generation_, true, Disabled()));
    });
}

void Channel::InvalidateDeviceCache()
{
    std::weak_ptr<Channel> weak = weak_from_this();
    Post([weak] {
        if (auto self = weak.lock())
            self->deviceCache_.reset();
    });
}

// Unlike SetEnabled this acts at once, without Post, and deletes nothing from the store. Raising
// the generation makes batch reads and sends still under way discard their outcome when they
// return.
void Channel::Shutdown()
{
    shutDown_ = true;
    enabled_ = false;
    batchScheduled_ = false;
    ++generation_;
    // The calls are moved out first because SendBatchAsync erases its entry from calls_ when a
    // call ends, which would disturb a loop over the member itself.
    auto calls = std::move(calls_);
    calls_.clear();
    for (auto& [id, source] : calls)
        source->Cancel();
}

QCoro::Task<> Channel::InitializeLogCountAsync()
{
    auto self = shared_from_this();
    std::int64_t count = 0;
    try {
        count = co_await storage_->CountLogsAsync(options_.Name);
    } catch (const std::exception& e) {
        AppCenterLog::Error(ChannelTag, std::string("Failed to initialize the log count: ") + e.what());
    }
    // Logs stored meanwhile were counted one by one; a channel that dropped its logs meanwhile
    // holds none of the counted ones any more.
    if (!discardLogs_)
        pendingLogCount_ += count;
    // Set even when the count failed. The channel then starts from the logs stored in this run;
    // left false, it would block every send.
    logCountReady_ = true;
    CheckPendingLogs();
}

QCoro::Task<> Channel::EnqueueAsync(std::shared_ptr<Log> log)
{
    auto self = shared_from_this();
    if (!log || shutDown_)
        co_return;
    // Logs sent to a disabled channel are still announced, first as sending and then as failed, so
    // a listener that follows logs sees an end for each of them. Neither the enqueuing nor the
    // filtering event is raised on this path.
    if (discardLogs_) {
        AppCenterLog::Warn(ChannelTag, "Channel is disabled; logs are discarded");
        SendingLogEventArgs sending;
        sending.Log = log;
        AppCenterLog::Debug(ChannelTag, "Invoke SendingLog event for channel '" + options_.Name + "'");
        Events.SendingLog.Raise(*this, sending);
        FailedToSendLogEventArgs failed;
        failed.Log = log;
        failed.Exception = Disabled();
        AppCenterLog::Debug(ChannelTag, "Invoke FailedToSendLog event for channel '" + options_.Name + "'");
        Events.FailedToSendLog.Raise(*this, failed);
        co_return;
    }
    AppCenterLog::Debug(ChannelTag, "Invoke EnqueuingLog event for channel '" + options_.Name + "'");
    EnqueuingLogEventArgs enqueuing;
    enqueuing.Log = log;
    // Raised before the device and the time are filled in, so a handler can set either one and the
    // code below keeps it.
    Events.EnqueuingLog.Raise(*this, enqueuing);

    if (!log->Device) {
        if (!deviceCache_ && settings_.DeviceInformation)
            deviceCache_ = settings_.DeviceInformation();
        log->Device = deviceCache_;
    }
    if (!log->Timestamp)
        log->Timestamp = settings_.Clock ? settings_.Clock() : Veyra::Common::DateTime::UtcNow();

    AppCenterLog::Debug(ChannelTag, "Invoke FilteringLog event for channel '" + options_.Name + "'");
    FilteringLogEventArgs filtering;
    filtering.Log = log;
    // Raised last, so that a filter sees the log as it would be stored, with device and time.
    Events.FilteringLog.Raise(*this, filtering);
    if (filtering.FilterRequested) {
        AppCenterLog::Warn(ChannelTag,
                           "Filtering out a log of type '" + log->LogType() + "' at the request of an event handler.");
        co_return;
    }

    // Logs that arrive while the channel's stored logs are being dropped wait for that, so that
    // the drop takes only what was stored before it.
    while (deletion_) {
        // The local copy keeps the promise alive, since deletion_ is reset before the promise is
        // finished. The loop looks again because another deletion may have begun before this
        // coroutine resumed.
        auto deletion = deletion_;
        co_await deletion->future();
    }
    // The channel may have been switched off or shut down during the wait, so the check made on
    // entry no longer holds.
    if (discardLogs_ || shutDown_)
        co_return;
    try {
        co_await storage_->PutLog(options_.Name, log);
    } catch (const std::exception& e) {
        // Telemetry never fails its callers: the log is lost, the program goes on.
        AppCenterLog::Error(ChannelTag, std::string("Failed to store a log: ") + e.what());
        co_return;
    }
    if (discardLogs_ || shutDown_)
        co_return; // dropped by the channel-wide deletion queued after it
    // Counted only once the store has the log, so a failed write never leaves a pending log that
    // does not exist.
    ++pendingLogCount_;
    if (enabled_)
        CheckPendingLogs();
    else
        AppCenterLog::Warn(ChannelTag, "Channel is temporarily disabled; log was saved to disk");
}

// Decides whether to send now, later or not at all, and is called after each event that can change
// the answer: the count becoming known, a log stored, a batch started or finished, a resume.
// Returning early loses nothing, because the logs stay in the store and in the count.
void Channel::CheckPendingLogs()
{
    if (shutDown_)
        return;
    if (!enabled_) {
        AppCenterLog::Info(ChannelTag, "The service has been disabled. Stop processing logs.");
        return;
    }
    if (!ingestion_->IsEnabled()) {
        AppCenterLog::Info(ChannelTag, "App Center is in offline mode.");
        return;
    }
    if (!logCountReady_)
        return; // the count, once read, checks again
    AppCenterLog::Debug(ChannelTag, "CheckPendingLogsInternal(" + options_.Name +
                                        ") pending log count: " + std::to_string(pendingLogCount_));
    // With a batch limit of 50, the 50th pending log triggers a send at once, while 1 to 49 logs
    // wait for the batch interval.
    if (pendingLogCount_ >= options_.MaxLogsPerBatch) {
        // TriggerIngestionAsync does nothing unless this is set and clears it itself. A timer that
        // runs out after such an immediate send finds it false and sends nothing, unless a new
        // wait was scheduled meanwhile.
        batchScheduled_ = true;
        Forget(TriggerIngestionAsync(generation_));
    } else if (pendingLogCount_ > 0 && !batchScheduled_) {
        batchScheduled_ = true;
        Forget(ScheduledTriggerAsync(generation_));
    }
}

QCoro::Task<> Channel::ScheduledTriggerAsync(int generation)
{
    auto self = shared_from_this();
    static_cast<void>(generation);
    // Longer intervals are cut to the largest 32-bit millisecond count, about 24.8 days.
    const auto wait = std::min<std::chrono::milliseconds::rep>(options_.BatchTimeInterval.count(),
                                                               std::numeric_limits<std::int32_t>::max());
    co_await settings_.BatchDelay(std::chrono::milliseconds(wait));
    // Shutdown, a suspension or an immediate send clears the flag during the wait, and this timer
    // then has no work left.
    if (batchScheduled_)
        co_await TriggerIngestionAsync(generation_);
}

QCoro::Task<> Channel::TriggerIngestionAsync(int generation)
{
    auto self = shared_from_this();
    if (generation != generation_ || !enabled_ || !batchScheduled_)
        co_return;
    AppCenterLog::Debug(ChannelTag, "TriggerIngestion(" + options_.Name +
                                        ") pending log count: " + std::to_string(pendingLogCount_));
    // Cleared before the limit check below, so that when a running batch succeeds,
    // CheckPendingLogs can schedule again.
    batchScheduled_ = false;
    // A batch being read from the store counts as in flight, and its logs as no longer pending,
    // so that the logs stored meanwhile neither start a further batch nor exceed the limit.
    if (static_cast<int>(sendingBatches_.size()) + fetching_ >= options_.MaxParallelBatches) {
        AppCenterLog::Debug(ChannelTag, "Already sending " + std::to_string(options_.MaxParallelBatches) +
                                            " batches of analytics data to the server");
        co_return;
    }
    // With 120 pending and a limit of 50, 50 are reserved and 70 stay pending while the store is
    // read.
    const std::int64_t reserved = std::min<std::int64_t>(pendingLogCount_, options_.MaxLogsPerBatch);
    pendingLogCount_ -= reserved;
    ++fetching_;
    Storage::Batch batch;
    try {
        batch = co_await storage_->GetLogsAsync(options_.Name, options_.MaxLogsPerBatch);
    } catch (const std::exception& e) {
        AppCenterLog::Warn(ChannelTag, std::string("Something went wrong sending logs to ingestion: ") + e.what());
        batch = {};
    }
    if (generation != generation_) {
        // The suspension clears the pending marks of what was handed out: those logs are pending
        // again, unless the channel dropped them all.
        if (!discardLogs_)
            pendingLogCount_ += reserved;
        co_return;
    }
    // Lowered only when the generation is unchanged: suspending and resuming set the counter to
    // zero, so a read from before that must not subtract again.
    --fetching_;
    // The reservation is replaced by what was really read. After reserving 50 of 120, a batch of
    // 30 gives 70 + 50 - 30 = 90. The lower bound covers a batch larger than the reservation: 0 +
    // 3 - 4 gives 0.
    pendingLogCount_ =
        std::max<std::int64_t>(0, pendingLogCount_ + reserved - static_cast<std::int64_t>(batch.Logs.size()));
    if (!batch.Id) {
        CheckPendingLogs();
        co_return;
    }
    const std::string batchId = *batch.Id;
    // Recorded before the events and the call, so the batch counts against the parallel limit and
    // a suspension can find its logs and report them.
    sendingBatches_[batchId] = batch.Logs;
    if (Events.SendingLog.HasListeners()) {
        for (const auto& log : batch.Logs) {
            AppCenterLog::Debug(ChannelTag, "Invoke SendingLog event for channel '" + options_.Name + "'");
            SendingLogEventArgs args;
            args.Log = log;
            Events.SendingLog.Raise(*this, args);
        }
    }
    auto source = std::make_shared<Veyra::Common::CancellationTokenSource>();
    calls_[batchId] = source;
    // Not awaited, so that the check after it can start the next batch in parallel while this one
    // is on its way.
    Forget(SendBatchAsync(generation, batchId, batch.Logs, source));
    CheckPendingLogs();
}

// Sends one batch and sorts the outcome into four cases: outdated generation, cancelled, sent or
// failed. The failure is stored and handled after the try block because a catch handler cannot
// contain co_await.
QCoro::Task<> Channel::SendBatchAsync(int generation, std::string batchId, std::vector<std::shared_ptr<Log>> logs,
                                      std::shared_ptr<Veyra::Common::CancellationTokenSource> source)
{
    auto self = shared_from_this();
    std::optional<Guid> installId = settings_.InstallId ? settings_.InstallId() : std::nullopt;
    bool cancelled = false;
    std::exception_ptr failure;
    try {
        co_await ingestion_->CallAsync(settings_.AppSecret, installId.value_or(Guid()), logs, source->Token());
    } catch (const Veyra::Common::OperationCanceledException&) {
        cancelled = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // A suspension or shutdown may have emptied the map already, and comparing the source makes
    // sure that only this call's own entry is removed.
    if (auto it = calls_.find(batchId); it != calls_.end() && it->second == source)
        calls_.erase(it);
    // Whoever raised the generation has already settled this batch, so touching the counts or
    // raising events here would do it twice.
    if (generation != generation_) {
        AppCenterLog::Debug(
            ChannelTag, "Handle sending operation has been canceled. Callbacks were invoked when channel suspended.");
        co_return;
    }
    // The channel's own cancellations raise the generation first and ended above, so this handles
    // a call cancelled elsewhere. Its batch is reported as failed and deleted, but the channel
    // stays enabled.
    if (cancelled || source->IsCancellationRequested()) {
        AppCenterLog::Debug(ChannelTag,
                            "Sending logs for channel '" + options_.Name + "', batch '" + batchId + "' canceled");
        co_await HandleSendingFailureAsync(generation, batchId, Disabled());
        co_return;
    }
    if (!failure) {
        co_await HandleSendingSuccessAsync(generation, batchId);
        co_return;
    }
    AppCenterLog::Error(ChannelTag, "Sending logs for channel '" + options_.Name + "', batch '" + batchId +
                                        "' failed: " + AppCenterLog::ExceptionText(failure));
    const bool recoverable = IsRecoverable(failure);
    if (!recoverable) {
        // Must start before the suspension, which raises the generation and would make this
        // handler return at its first check. It takes the batch out before its first wait, so
        // SuspendAsync does not report the same logs again.
        Forget(HandleSendingFailureAsync(generation, batchId, failure));
    } else {
        // The logs stay stored; the suspension below clears their pending marks.
        if (auto it = sendingBatches_.find(batchId); it != sendingBatches_.end()) {
            // A failed batch of 30 puts 30 logs back into the count, to be sent again after the
            // channel is resumed.
            pendingLogCount_ += static_cast<std::int64_t>(it->second.size());
            sendingBatches_.erase(it);
        }
    }
    // A recoverable failure only pauses the channel and keeps its logs; any other failure also
    // drops everything it holds.
    co_await SuspendAsync(generation, !recoverable, failure);
}

QCoro::Task<> Channel::HandleSendingSuccessAsync(int generation, std::string batchId)
{
    auto self = shared_from_this();
    if (generation != generation_)
        co_return;
    // Taking the batch out frees its place under the parallel limit before the check at the end
    // looks for more work.
    const std::vector<std::shared_ptr<Log>> logs = TakeBatch(batchId);
    if (Events.SentLog.HasListeners()) {
        for (const auto& log : logs) {
            AppCenterLog::Debug(ChannelTag, "Invoke SentLog event for channel '" + options_.Name + "'");
            SentLogEventArgs args;
            args.Log = log;
            Events.SentLog.Raise(*this, args);
        }
    }
    try {
        // Deleted only after the server accepted the batch, so a program that ends in between
        // still has the logs in its store.
        co_await storage_->DeleteLogs(options_.Name, batchId);
    } catch (const std::exception&) {
        AppCenterLog::Warn(ChannelTag, "Could not delete logs for batch " + batchId, std::current_exception());
    }
    CheckPendingLogs();
}

QCoro::Task<> Channel::HandleSendingFailureAsync(int generation, std::string batchId, std::exception_ptr exception)
{
    auto self = shared_from_this();
    if (generation != generation_)
        co_return;
    const std::vector<std::shared_ptr<Log>> logs = TakeBatch(batchId);
    RaiseFailed(logs, exception);
    try {
        co_await storage_->DeleteLogs(options_.Name, batchId);
    } catch (const std::exception&) {
        AppCenterLog::Warn(ChannelTag, "Could not delete logs for batch " + batchId, std::current_exception());
    }
}

// Gives the batch to whoever asks first; a later call for the same id gets an empty list, so its
// logs are not reported twice.
std::vector<std::shared_ptr<Log>> Channel::TakeBatch(const std::string& batchId)
{
    std::vector<std::shared_ptr<Log>> logs;
    if (auto it = sendingBatches_.find(batchId); it != sendingBatches_.end()) {
        logs = std::move(it->second);
        sendingBatches_.erase(it);
    }
    return logs;
}

void Channel::RaiseFailed(const std::vector<std::shared_ptr<Log>>& logs, const std::exception_ptr& exception)
{
    if (!Events.FailedToSendLog.HasListeners())
        return;
    for (const auto& log : logs) {
        AppCenterLog::Debug(ChannelTag, "Invoke FailedToSendLog event for channel '" + options_.Name + "'");
        FailedToSendLogEventArgs args;
        args.Log = log;
        args.Exception = exception;
        Events.FailedToSendLog.Raise(*this, args);
    }
}

// Stops the channel and, with deleteLogs, drops all its logs, in flight or stored. All members are
// changed before the first wait, so other work on this thread never sees a half-suspended channel.
// A call with an old generation does nothing: when several batches fail together, the first one
// suspends.
QCoro::Task<> Channel::SuspendAsync(int generation, bool deleteLogs, std::exception_ptr exception)
{
    auto self = shared_from_this();
    AppCenterLog::Debug(ChannelTag, "Suspend channel: '" + options_.Name + "'");
    if (generation != generation_ || shutDown_) {
        AppCenterLog::Warn(ChannelTag, "The suspend operation has been canceled");
        co_return;
    }
    enabled_ = false;
    batchScheduled_ = false;
    // Separates the two kinds of "off": with false, new logs are still stored for later; with
    // true, EnqueueAsync rejects them.
    discardLogs_ = deleteLogs;
    std::set<std::string> batchIds;
    std::vector<std::shared_ptr<Log>> inFlight;
    if (deleteLogs) {
        for (auto& [id, logs] : sendingBatches_) {
            // The ids are remembered because these logs are reported right here, and
            // SignalDeletingLogsAsync must leave them out.
            batchIds.insert(id);
            inFlight.insert(inFlight.end(), logs.begin(), logs.end());
        }
        sendingBatches_.clear();
    }
    // Raised before the events and the cancellations, so that calls ending because of them see an
    // old generation and leave the state alone.
    ++generation_;
    fetching_ = 0;
    RaiseFailed(inFlight, exception);
    if (deleteLogs) {
        auto calls = std::move(calls_);
        calls_.clear();
        pendingLogCount_ = 0;
        // Started before the calls are cancelled. It sets deletion_ before its first wait, so from
        // here on EnqueueAsync holds back new logs until the drop is done.
        Forget(TriggerDeleteLogsOnSuspendingAsync(std::move(batchIds)));
        for (auto& [id, source] : calls)
            source->Cancel();
    }
    try {
        // Logs handed out for sending are marked in the store; without this, those kept after a
        // recoverable failure would not be read again after a resume.
        co_await storage_->ClearPendingLogState(options_.Name);
    } catch (const std::exception&) {
        AppCenterLog::Warn(ChannelTag, "Could not clear the pending state of the logs", std::current_exception());
    }
}

// A new generation also cuts off reads and calls begun earlier, and the final check picks up logs
// stored while the channel was paused.
void Channel::Resume()
{
    AppCenterLog::Debug(ChannelTag, "Resume channel: '" + options_.Name + "'");
    enabled_ = true;
    discardLogs_ = false;
    ++generation_;
    fetching_ = 0;
    CheckPendingLogs();
}

QCoro::Task<> Channel::TriggerDeleteLogsOnSuspendingAsync(std::set<std::string> batchIds)
{
    auto self = shared_from_this();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    deletion_ = done;
    // The listeners must be told while the logs can still be read, so this comes before the
    // deletion. Without listeners the reading is skipped.
    if (Events.SendingLog.HasListeners() || Events.FailedToSendLog.HasListeners())
        co_await SignalDeletingLogsAsync(batchIds);
    try {
        co_await storage_->DeleteLogs(options_.Name);
    } catch (const std::exception&) {
        AppCenterLog::Warn(ChannelTag, "Could not delete logs with error: ", std::current_exception());
    }
    // A later suspension may have put its own promise here, which must stay in place for those
    // waiting on it.
    if (deletion_ == done)
        deletion_.reset();
    // Wakes the EnqueueAsync calls that waited. It is reached even when the deletion failed;
    // otherwise those logs would wait forever.
    done->finish();
}

// Reports each stored log as sending and then failed before it is deleted. The ids are taken by
// reference, so the caller must await this call and keep the set alive in its own frame.
QCoro::Task<> Channel::SignalDeletingLogsAsync(const std::set<std::string>& batchIds)
{
    constexpr int Page = 100;
    try {
        std::size_t read = 0;
        do {
            Storage::Batch batch = co_await storage_->GetLogsAsync(options_.Name, Page);
            read = batch.Logs.size();
            // In a do-while loop, continue jumps to the condition, so read must be set before this
            // line.
            if (batch.Id && batchIds.count(*batch.Id))
                continue;
            for (const auto& log : batch.Logs) {
                AppCenterLog::Debug(ChannelTag, "Invoke SendingLog for channel '" + options_.Name + "'");
                SendingLogEventArgs sending;
                sending.Log = log;
                Events.SendingLog.Raise(*this, sending);
                AppCenterLog::Debug(ChannelTag, "Invoke FailedToSendLog event for channel '" + options_.Name + "'");
                FailedToSendLogEventArgs failed;
                failed.Log = log;
                failed.Exception = Disabled();
                Events.FailedToSendLog.Raise(*this, failed);
            }
        } while (read >= static_cast<std::size_t>(Page));
    } catch (...) {
        // A failure here ends only the notifications; the caller still goes on to delete the logs.
        AppCenterLog::Warn(ChannelTag, "Failed to invoke events for logs being deleted.", std::current_exception());
    }
}

ChannelGroup::ChannelGroup(std::shared_ptr<IIngestion> ingestion, std::shared_ptr<Storage> storage,
                           ChannelSettings settings)
    : ingestion_(std::move(ingestion)), storage_(std::move(storage)), settings_(std::move(settings)),
      context_(std::make_unique<QObject>())
{
}

ChannelGroup::~ChannelGroup()
{
    Dispose();
}

void ChannelGroup::ThrowIfDisposed() const
{
    if (disposed_)
        throw Veyra::Common::ObjectDisposedException("ChannelGroup");
}

std::shared_ptr<Channel> ChannelGroup::AddChannel(Channel::Options options)
{
    ThrowIfDisposed();
    AppCenterLog::Debug(ChannelTag, "AddChannel(" + options.Name + ")");
    // Names must be unique because the store keeps and deletes logs by channel name; two channels
    // sharing one would count and drop each other's logs.
    for (const auto& existing : channels_) {
        if (existing->Name() == options.Name)
            throw AppCenterException("Attempted to add duplicate channel to group");
    }
    auto channel = Channel::Create(std::move(options), settings_, storage_, ingestion_, context_.get());
    AddChannel(channel);
    return channel;
}

// Joins a finished channel to the group and passes its events on with the channel as sender, so
// one subscription on the group covers all its channels. This overload compares pointers, not
// names.
void ChannelGroup::AddChannel(const std::shared_ptr<Channel>& channel)
{
    ThrowIfDisposed();
    if (!channel)
        throw AppCenterException("Attempted to add null channel to group");
    if (std::find(channels_.begin(), channels_.end(), channel) != channels_.end())
        throw AppCenterException("Attempted to add duplicate channel to group");
    channels_.push_back(channel);
    channel->Events.EnqueuingLog.Subscribe(
        [this](Channel& sender, auto& args) { Events.EnqueuingLog.Raise(sender, args); });
    channel->Events.FilteringLog.Subscribe(
        [this](Channel& sender, auto& args) { Events.FilteringLog.Raise(sender, args); });
    channel->Events.SendingLog.Subscribe(
        [this](Channel& sender, auto& args) { Events.SendingLog.Raise(sender, args); });
    channel->Events.SentLog.Subscribe([this](Channel& sender, auto& args) { Events.SentLog.Raise(sender, args); });
    channel->Events.FailedToSendLog.Subscribe(
        [this](Channel& sender, auto& args) { Events.FailedToSendLog.Raise(sender, args); });
    // Does nothing if the stored logs are not counted yet; InitializeLogCountAsync then makes the
    // same check when it is done.
    channel->CheckPendingLogs();
}

void ChannelGroup::SetEnabled(bool enabled)
{
    ThrowIfDisposed();
    for (const auto& channel : channels_)
        channel->SetEnabled(enabled);
}

bool ChannelGroup::WaitStorageOperations(std::chrono::milliseconds timeout)
{
    ThrowIfDisposed();
    AppCenterLog::Debug(ChannelTag, "Waiting for storage to finish operations.");
    return storage_->WaitOperations(timeout);
}

void ChannelGroup::Dispose()
{
    if (disposed_)
        return;
    // Set first, so the destructor or a second call returns at once and the other public
    // operations throw from now on.
    disposed_ = true;
    // The channels stop before the ingestion and the store, so the calls ended next find a new
    // generation and do not try to delete or resend logs in a closed store.
    for (const auto& channel : channels_)
        channel->Shutdown();
    // Only a NetworkStateIngestion has waiting calls to cancel here; with another ingestion the
    // cast gives null and the step is skipped.
    if (auto* parked = dynamic_cast<NetworkStateIngestion*>(ingestion_.get()))
        parked->CancelAllCalls();
    storage_->Dispose();
}

// Builds the chain from the inside out: a call first passes the network check, then the retry
// layer, then HTTP. The network layer is outermost because ChannelGroup::Dispose looks for exactly
// that type.
std::shared_ptr<IIngestion> ChannelGroup::DefaultIngestion(std::shared_ptr<IngestionHttp> http,
                                                           std::shared_ptr<INetworkStateAdapter> network,
                                                           RetryableIngestion::Delay retryDelay,
                                                           RetryableIngestion::Random random)
{
    if (!network)
        network = std::make_shared<NetworkStateAdapter>();
    auto retry = std::make_shared<RetryableIngestion>(std::move(http), std::move(retryDelay), std::move(random));
    return std::make_shared<NetworkStateIngestion>(std::move(retry), std::move(network));
}

} // namespace Veyra::Telemetry
