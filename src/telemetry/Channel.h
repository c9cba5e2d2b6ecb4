// SPDX-License-Identifier: GPL-3.0-or-later
// One telemetry channel: completes each log (device, time stamp), keeps it in the pending-log
// store and sends the stored logs in batches through the ingestion. A settled batch is deleted;
// a batch the server refuses for good is deleted too (it would never pass); a batch that still
// fails after the retries stays stored for the next send. Switched off, the channel stores and
// sends nothing and drops what it holds. The store's blocking work stays on its worker; the
// channel's coroutines run on the thread that awaits them.
#pragma once

#include "telemetry/Ingestion.h"
#include "telemetry/LogRecords.h"
#include "telemetry/Storage.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <string>

namespace Veyra::Telemetry {

class Channel
{
public:
    static constexpr int MaxLogsPerBatch = 50;

    struct Options {
        std::string Name;
        std::string AppSecret;
        Veyra::Common::Guid InstallId;
        // Asked before every log and every send.
        std::function<bool()> Enabled;
        // Built once, on first need.
        std::function<Device()> DeviceInformation;
        // The time stamped on logs that have none.
        std::function<Veyra::Common::DateTime()> Clock;
    };

    Channel(Options options, std::shared_ptr<Storage> storage, std::shared_ptr<RetryableIngestion> ingestion);

    // Stores the log (nothing when switched off) and sends once a full batch is pending.
    QCoro::Task<> EnqueueAsync(std::shared_ptr<Log> log);
    // Sends every stored log, a batch of at most MaxLogsPerBatch at a time; stops at a batch
    // that cannot be sent now.
    QCoro::Task<> FlushAsync();
    // Switching off drops the channel's stored logs.
    QCoro::Task<> SetEnabledAsync(bool enabled);

    const std::string& Name() const noexcept { return options_.Name; }

private:
    bool Enabled() const { return enabled_ && (!options_.Enabled || options_.Enabled()); }

    Options options_;
    std::shared_ptr<Storage> storage_;
    std::shared_ptr<RetryableIngestion> ingestion_;
    std::optional<Device> device_;
    bool enabled_ = true;
    bool sending_ = false;
};

} // namespace Veyra::Telemetry
