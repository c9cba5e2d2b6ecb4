// SPDX-License-Identifier: GPL-3.0-or-later
// The running telemetry of one UI process: the preferences, the pending-log store under the
// data root, the ingestion and the "analytics" channel. It starts only with a configured base
// address and a non-blank app secret and when the process was started without arguments;
// otherwise nothing is created, stored or sent for the run. The secret appears in diagnostics
// only through RedactSecret. Callers never see a telemetry failure.
#pragma once

#include "telemetry/Channel.h"
#include "telemetry/DeviceInformationHelper.h"
#include "telemetry/TelemetryPreferences.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <string>

namespace Veyra::Telemetry {

struct TelemetryConfiguration {
    // The analytics base address of the web service, without the logs path.
    QString BaseAddress;
    QString AppSecret;

    bool IsComplete() const { return !BaseAddress.trimmed().isEmpty() && !AppSecret.trimmed().isEmpty(); }
};

class TelemetryCore
{
public:
    static constexpr std::int64_t MaxStorageSize = 10 * 1024 * 1024;
    static constexpr const char* DatabaseFileName = "Veyra_Logs.db";

    struct Dependencies {
        std::shared_ptr<Veyra::Common::ISecureStorage> SecureStorage;
        // The folder under which "Microsoft/AppCenter/<install id>/Veyra_Logs.db" lives.
        QString DataRoot;
        std::shared_ptr<Veyra::Common::HttpMessageHandler> Handler;
        DeviceInformationHelper::Sources Device;
        std::function<Veyra::Common::DateTime()> Clock;
        RetryableIngestion::Delay Delay;
    };

    // Null when telemetry is not to run (see the class comment) or when the user switched it
    // off; a switched-off start touches neither the store nor the network.
    static QCoro::Task<std::shared_ptr<TelemetryCore>> StartAsync(TelemetryConfiguration configuration,
                                                                  Dependencies dependencies, bool startedWithArguments);

    ~TelemetryCore();

    // Records one event; nothing when switched off.
    QCoro::Task<> TrackEventAsync(std::string name, std::map<std::string, std::string> properties = {});
    QCoro::Task<> FlushAsync() { return channel_->FlushAsync(); }
    // The user's switch: off drops the stored logs and stops recording at once.
    QCoro::Task<> SetEnabledAsync(bool enabled);
    // At exit: waits at most `timeout` for the store's queued work, then closes the store.
    void OnApplicationExit(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    const std::string& DatabasePath() const noexcept { return databasePath_; }
    Storage& PendingLogs() noexcept { return *storage_; }

private:
    TelemetryCore() = default;

    std::shared_ptr<TelemetryPreferences> preferences_;
    std::shared_ptr<Storage> storage_;
    std::unique_ptr<Channel> channel_;
    std::string databasePath_;
    bool enabled_ = true;
};

} // namespace Veyra::Telemetry
