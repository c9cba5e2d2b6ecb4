// SPDX-License-Identifier: GPL-3.0-or-later
// The log channel and the channel group. A channel completes each log (device, time stamp),
// keeps it in the pending-log store and sends the stored logs in batches through the ingestion:
// a batch goes as soon as MaxLogsPerBatch logs are pending, or one batch interval after the first
// pending log, with at most MaxParallelBatches batches in flight. A sent batch is deleted. A batch
// that still fails recoverably after the ingestion's retries goes back to pending and pauses the
// channel (later logs are stored, nothing is sent until it is enabled again, at the latest at the
// next start). A failure that will never pass deletes the batch, every stored log of the channel,
// and makes the channel discard new logs, as switching it off does. Five events report each step.
//
// Threads: a group and its channels belong to the thread that created the group; their
// coroutines run there (the store's blocking work runs on its own worker). Enqueue, SetEnabled and
// InvalidateDeviceCache may be called from any thread and hand the work over. Every other member
// is for the owning thread only. Work started before a suspension or a resumption carries the
// channel's generation and ends at its next step once the generation has moved on.
#pragma once

#include "telemetry/Ingestion.h"
#include "telemetry/LogRecords.h"
#include "telemetry/Storage.h"

#include "common/core/common/CancellationToken.h"

#include <QObject>
#include <QPointer>
#include <QPromise>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Veyra::Telemetry {

// A send that ended because the channel was switched off or the batch was dropped.
class CancellationException : public AppCenterException
{
public:
    using AppCenterException::AppCenterException;
};

struct ChannelEventArgs {
    std::shared_ptr<Veyra::Telemetry::Log> Log;
};
struct EnqueuingLogEventArgs : ChannelEventArgs {
};
struct FilteringLogEventArgs : ChannelEventArgs {
    bool FilterRequested = false;
};
struct SendingLogEventArgs : ChannelEventArgs {
};
struct SentLogEventArgs : ChannelEventArgs {
};
struct FailedToSendLogEventArgs : ChannelEventArgs {
    std::exception_ptr Exception;
};

class Channel;

// Handlers run on the thread that raises the event, outside any lock, in the order subscribed.
template <class Args>
class ChannelEvent
{
public:
    using Handler = std::function<void(Channel& sender, Args& args)>;

    int Subscribe(Handler handler)
    {
        handlers_.emplace(++lastId_, std::move(handler));
        return lastId_;
    }
    void Unsubscribe(int id) { handlers_.erase(id); }
    bool HasListeners() const { return !handlers_.empty(); }
    void Raise(Channel& sender, Args& args) const
    {
        const auto handlers = handlers_;
        for (const auto& [id, handler] : handlers)
            handler(sender, args);
    }

private:
    std::map<int, Handler> handlers_;
    int lastId_ = 0;
};

// The five events of a channel (and, forwarded, of a group).
struct ChannelEvents {
    ChannelEvent<EnqueuingLogEventArgs> EnqueuingLog;
    ChannelEvent<FilteringLogEventArgs> FilteringLog;
    ChannelEvent<SendingLogEventArgs> SendingLog;
    ChannelEvent<SentLogEventArgs> SentLog;
    ChannelEvent<FailedToSendLogEventArgs> FailedToSendLog;
};

// The waits of a run (batch timers, retry waits) on the thread that starts them; CancelAll ends
// every wait at once, so that nothing is left waiting when the run ends.
class DelayScheduler : public std::enable_shared_from_this<DelayScheduler>
{
public:
    DelayScheduler() = default;
    DelayScheduler(const DelayScheduler&) = delete;
    DelayScheduler& operator=(const DelayScheduler&) = delete;

    QCoro::Task<> Wait(std::chrono::milliseconds wait);
    // The waits as a channel's or the retry layer's delay; it keeps the scheduler alive.
    std::function<QCoro::Task<>(std::chrono::milliseconds)> Delay();
    void CancelAll();
    std::size_t Pending() const noexcept { return pending_.size(); }

private:
    std::vector<std::shared_ptr<QPromise<void>>> pending_;
    bool cancelled_ = false;
};

// What every channel of a group shares besides the store and the ingestion.
struct ChannelSettings {
    using Delay = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    std::string AppSecret;
    // Asked when a batch is sent; none is sent as the all-zero id.
    std::function<std::optional<Veyra::Common::Guid>()> InstallId;
    // Built once per channel, on the first log without a device.
    std::function<Device()> DeviceInformation;
    // The time stamped on logs that have none.
    std::function<Veyra::Common::DateTime()> Clock;
    // The batch timer (a QTimer by default).
    Delay BatchDelay;
};

class Channel : public std::enable_shared_from_this<Channel>
{
public:
    static constexpr const char* DisabledMessage = "Request cancelled because channel is disabled.";

    struct Options {
        std::string Name;
        int MaxLogsPerBatch = 50;
        std::chrono::milliseconds BatchTimeInterval = std::chrono::seconds(6);
        int MaxParallelBatches = 3;
    };

    // Starts counting the logs the store already holds for the channel.
    static std::shared_ptr<Channel> Create(Options options, ChannelSettings settings, std::shared_ptr<Storage> storage,
                                           std::shared_ptr<IIngestion> ingestion, QObject* context);
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    ~Channel();

    // Any thread: hands the log to the channel's thread; the caller does not wait.
    void Enqueue(std::shared_ptr<Log> log);
    // Any thread: resumes, or suspends and drops every stored log of the channel.
    void SetEnabled(bool enabled);
    // Any thread: the next log gets a freshly built device record.
    void InvalidateDeviceCache();

    // Owning thread.
    QCoro::Task<> EnqueueAsync(std::shared_ptr<Log> log);
    void CheckPendingLogs();
    // Stops every further step (used when the group is disposed).
    void Shutdown();

    const std::string& Name() const noexcept { return options_.Name; }
    const Options& Settings() const noexcept { return options_; }
    bool IsEnabled() const noexcept { return enabled_; }
    bool IsDiscarding() const noexcept { return discardLogs_; }
    std::int64_t PendingLogCount() const noexcept { return pendingLogCount_; }
    std::size_t BatchesInFlight() const noexcept { return sendingBatches_.size(); }
    bool IsLogCountReady() const noexcept { return logCountReady_; }

    ChannelEvents Events;

private:
    Channel(Options options, ChannelSettings settings, std::shared_ptr<Storage> storage,
            std::shared_ptr<IIngestion> ingestion, QObject* context);

    void Post(std::function<void()> work);
    QCoro::Task<> InitializeLogCountAsync();
    QCoro::Task<> ScheduledTriggerAsync(int generation);
    QCoro::Task<> TriggerIngestionAsync(int generation);
    QCoro::Task<> SendBatchAsync(int generation, std::string batchId, std::vector<std::shared_ptr<Log>> logs,
                                 std::shared_ptr<Veyra::Common::CancellationTokenSource> source);
    QCoro::Task<> HandleSendingSuccessAsync(int generation, std::string batchId);
    QCoro::Task<> HandleSendingFailureAsync(int generation, std::string batchId, std::exception_ptr exception);
    QCoro::Task<> SuspendAsync(int generation, bool deleteLogs, std::exception_ptr exception);
    void Resume();
    QCoro::Task<> TriggerDeleteLogsOnSuspendingAsync(std::set<std::string> batchIds);
    QCoro::Task<> SignalDeletingLogsAsync(const std::set<std::string>& batchIds);
    std::vector<std::shared_ptr<Log>> TakeBatch(const std::string& batchId);
    void RaiseFailed(const std::vector<std::shared_ptr<Log>>& logs, const std::exception_ptr& exception);

    Options options_;
    ChannelSettings settings_;
    std::shared_ptr<Storage> storage_;
    std::shared_ptr<IIngestion> ingestion_;
    QPointer<QObject> context_;
    bool hadContext_ = false;
    std::optional<Device> deviceCache_;
    // Set while the channel's stored logs are being dropped.
    std::shared_ptr<QPromise<void>> deletion_;
    std::map<std::string, std::vector<std::shared_ptr<Log>>> sendingBatches_;
    std::map<std::string, std::shared_ptr<Veyra::Common::CancellationTokenSource>> calls_;
    std::int64_t pendingLogCount_ = 0;
    int fetching_ = 0; // batches being read from the store

    bool logCountReady_ = false;
    bool enabled_ = true;
    bool discardLogs_ = false;
    bool batchScheduled_ = false;
    bool shutDown_ = false;
    int generation_ = 0;
};

// The channels of one run over one store and one ingestion. Owning thread, except the group's
// SetEnabled, which may come from any thread.
class ChannelGroup
{
public:
    ChannelGroup(std::shared_ptr<IIngestion> ingestion, std::shared_ptr<Storage> storage, ChannelSettings settings);
    ChannelGroup(const ChannelGroup&) = delete;
    ChannelGroup& operator=(const ChannelGroup&) = delete;
    ~ChannelGroup();

    // AppCenterException "Attempted to add duplicate channel to group" for a name already added.
    std::shared_ptr<Channel> AddChannel(Channel::Options options);
    // AppCenterException for a null channel or one already in the group.
    void AddChannel(const std::shared_ptr<Channel>& channel);
    void SetEnabled(bool enabled);
    // True when every queued store operation ran within the limit.
    bool WaitStorageOperations(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Stops the channels, cancels parked calls and closes the store; later use fails with
    // ObjectDisposedException("ChannelGroup").
    void Dispose();

    const std::vector<std::shared_ptr<Channel>>& Channels() const noexcept { return channels_; }
    Storage& PendingLogs() { return *storage_; }
    QObject* Context() const noexcept { return context_.get(); }

    // A NetworkStateIngestion over a RetryableIngestion over the HTTP ingestion.
    static std::shared_ptr<IIngestion> DefaultIngestion(std::shared_ptr<IngestionHttp> http,
                                                        std::shared_ptr<INetworkStateAdapter> network,
                                                        RetryableIngestion::Delay retryDelay = {},
                                                        RetryableIngestion::Random random = {});

    ChannelEvents Events;

private:
    void ThrowIfDisposed() const;

    std::shared_ptr<IIngestion> ingestion_;
    std::shared_ptr<Storage> storage_;
    ChannelSettings settings_;
    std::unique_ptr<QObject> context_;
    std::vector<std::shared_ptr<Channel>> channels_;
    bool disposed_ = false;
};

} // namespace Veyra::Telemetry
