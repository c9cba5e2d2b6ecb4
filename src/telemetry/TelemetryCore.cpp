// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/TelemetryCore.h"

#include "http/CurlHttpHandler.h"

#include <qcoro/qcorofuture.h>

#include <filesystem>

namespace Veyra::Telemetry {

// Builds, feeds and shuts down the telemetry pipeline. StartAsync reads the preferences first,
// then opens the store, wraps the HTTP ingestion in retries and hands both to one channel, which
// consults the core's enabled flag through a callback. Events pass from TrackEventAsync into that
// channel. Exit waits for the store's queued work and then closes it, and the destructor takes the
// same path.
QCoro::Task<std::shared_ptr<TelemetryCore>>
TelemetryCore::StartAsync(TelemetryConfiguration configuration, Dependencies dependencies, bool startedWithArguments)
{
    if (startedWithArguments || !configuration.IsComplete() || !dependencies.SecureStorage ||
        dependencies.DataRoot.isEmpty())
        co_return std::shared_ptr<TelemetryCore>();
    auto preferences = std::make_shared<TelemetryPreferences>(dependencies.SecureStorage);
    try {
        if (!co_await preferences->IsEnabledAsync())
            co_return std::shared_ptr<TelemetryCore>();
    } catch (const std::exception&) {
        // A switch that cannot be read counts as off, because the user's choice is then unknown.
        co_return std::shared_ptr<TelemetryCore>();
    }
    Veyra::Common::Guid installId;
    bool networkAllowed = true;
    try {
        // This may write a new id; if that write fails, the start ends here, before a store is
        // opened in a folder named after an id that was not saved.
        installId = co_await preferences->GetInstallIdAsync();
        networkAllowed = co_await preferences->IsNetworkRequestsAllowedAsync();
    } catch (const std::exception&) {
        co_return std::shared_ptr<TelemetryCore>();
    }

    std::shared_ptr<TelemetryCore> core(new TelemetryCore());
    core->preferences_ = preferences;
    core->databasePath_ = (std::filesystem::path(dependencies.DataRoot.toStdString()) / "Microsoft" / "AppCenter" /
                           installId.ToString() / DatabaseFileName)
                              .string();
    core->storage_ = std::make_shared<Storage>(core->databasePath_);
    try {
        co_await core->storage_->SetMaxStorageSizeAsync(MaxStorageSize);
    } catch (const AppCenterException&) {
        // An unreadable store recovers on its first write; the cap then stays SQLite's own.
    }

    auto handler = dependencies.Handler ? dependencies.Handler : std::make_shared<Veyra::Common::CurlHttpHandler>();
    // The permission was read once above and is captured by value, so a changed preference takes
    // effect only at the next start.
    auto http = std::make_shared<IngestionHttp>(handler, QUrl(configuration.BaseAddress.trimmed()),
                                                [networkAllowed] { return networkAllowed; });
    auto retry = std::make_shared<RetryableIngestion>(http, std::move(dependencies.Delay));

    Channel::Options options;
    options.Name = "analytics";
    options.AppSecret = configuration.AppSecret.trimmed().toStdString();
    options.InstallId = installId;
    TelemetryCore* raw = core.get();
    // The raw pointer avoids a cycle: the core owns the channel, so a shared pointer held by this
    // callback would keep the core alive.
    options.Enabled = [raw] { return raw->enabled_; };
    auto helper = std::make_shared<DeviceInformationHelper>(std::move(dependencies.Device));
    options.DeviceInformation = [helper] { return helper->GetDeviceInformation(); };
    options.Clock = dependencies.Clock ? dependencies.Clock : [] { return Veyra::Common::DateTime::UtcNow(); };
    core->channel_ = std::make_unique<Channel>(std::move(options), core->storage_, retry);
    LogSerializer::AddLogType<EventLog>();
    LogSerializer::AddLogType<PageLog>();
    LogSerializer::AddLogType<StartSessionLog>();
    LogSerializer::AddLogType<StartServiceLog>();
    co_return core;
}

TelemetryCore::~TelemetryCore()
{
    // storage_ stays set after an explicit exit, so destruction then waits and disposes a second
    // time.
    OnApplicationExit();
}

QCoro::Task<> TelemetryCore::TrackEventAsync(std::string name, std::map<std::string, std::string> properties)
{
    if (!enabled_ || name.empty())
        co_return;
    auto event = std::make_shared<EventLog>();
    event->Name = std::move(name);
    event->Id = Veyra::Common::Guid::NewGuid();
    if (!properties.empty())
        event->Properties = std::move(properties);
    co_await channel_->EnqueueAsync(event);
}

QCoro::Task<> TelemetryCore::SetEnabledAsync(bool enabled)
{
    // Set before the first suspension, so TrackEventAsync and the channel's callback see the new
    // state while the preference is still being written.
    enabled_ = enabled;
    try {
        co_await preferences_->SetEnabledAsync(enabled);
    } catch (const std::exception&) {
        // The switch holds for this run even when it could not be stored.
    }
    co_await channel_->SetEnabledAsync(enabled);
}

void TelemetryCore::OnApplicationExit(std::chrono::milliseconds timeout)
{
    if (!storage_)
        return;
    // The wait comes first because operations requested after Dispose fail. Its result is ignored:
    // on a timeout the store is disposed all the same.
    storage_->WaitOperations(timeout);
    storage_->Dispose();
}

} // namespace Veyra::Telemetry
