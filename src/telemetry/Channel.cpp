// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/Channel.h"

#include <qcoro/qcorofuture.h>

namespace Veyra::Telemetry {

Channel::Channel(Options options, std::shared_ptr<Storage> storage, std::shared_ptr<RetryableIngestion> ingestion)
    : options_(std::move(options)), storage_(std::move(storage)), ingestion_(std::move(ingestion))
{
}

QCoro::Task<> Channel::EnqueueAsync(std::shared_ptr<Log> log)
{
    if (!log || !Enabled())
        co_return;
    if (!log->Device) {
        if (!device_ && options_.DeviceInformation)
            device_ = options_.DeviceInformation();
        log->Device = device_;
    }
    if (!log->Timestamp && options_.Clock)
        log->Timestamp = options_.Clock();
    try {
        co_await storage_->PutLog(options_.Name, log);
    } catch (const AppCenterException&) {
        // Telemetry never fails its callers; the log is lost, the program goes on.
        co_return;
    }
    int pending = 0;
    try {
        pending = co_await storage_->CountLogsAsync(options_.Name);
    } catch (const AppCenterException&) {
        co_return;
    }
    if (pending >= MaxLogsPerBatch)
        co_await FlushAsync();
}

QCoro::Task<> Channel::FlushAsync()
{
    // One send at a time per channel; a flush asked for meanwhile is covered by the running one.
    if (sending_)
        co_return;
    sending_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{sending_};

    while (Enabled()) {
        Storage::Batch batch;
        try {
            batch = co_await storage_->GetLogsAsync(options_.Name, MaxLogsPerBatch);
        } catch (const AppCenterException&) {
            co_return;
        }
        if (!batch.Id)
            co_return;
        bool sent = false;
        bool refused = false;
        try {
            co_await ingestion_->CallAsync(options_.AppSecret, options_.InstallId, batch.Logs);
            sent = true;
        } catch (const IngestionException& e) {
            refused = !e.IsRecoverable();
        } catch (const Veyra::Common::Exception&) {
            // Cancelled or an unexpected failure of the HTTP stack: keep the logs.
        }
        try {
            if (sent || refused)
                co_await storage_->DeleteLogs(options_.Name, *batch.Id);
            else
                co_await storage_->ClearPendingLogState(options_.Name);
        } catch (const AppCenterException&) {
            co_return;
        }
        if (!sent && !refused)
            co_return;
    }
}

QCoro::Task<> Channel::SetEnabledAsync(bool enabled)
{
    enabled_ = enabled;
    if (enabled)
        co_return;
    try {
        co_await storage_->DeleteLogs(options_.Name);
    } catch (const AppCenterException&) {
    }
}

} // namespace Veyra::Telemetry
