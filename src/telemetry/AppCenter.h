// SPDX-License-Identifier: GPL-3.0-or-later
// The telemetry core of one run: it parses the app secret, configures itself once (the pending-log
// store under the data root, the ingestion chain, the channel group and its "core" channel, the
// store's 10 MiB cap) and starts the services, sending one start-service log that names them.
// It owns the install id, the global enabled state ("AppCenterEnabled", the user's switch) and the
// network permission, all read through the installed IApplicationSettings.
//
// Threads: create the core, and call every instance member, on one thread with an event loop (the
// telemetry thread of TelemetryRuntime); the settings calls block that thread on the secure
// storage. OnUnhandledExceptionOccurred may come from any thread.
#pragma once

#include "telemetry/Analytics.h"
#include "telemetry/ApplicationSettings.h"
#include "telemetry/Channel.h"
#include "telemetry/DeviceInformationHelper.h"
#include "telemetry/Ingestion.h"

#include "common/core/http/HttpMessageHandler.h"

#include <QString>

#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Veyra::Telemetry {

class AppCenter
{
public:
    static constexpr std::int64_t MaxStorageSize = 10 * 1024 * 1024;
    static constexpr const char* DatabaseFileName = "Veyra_Logs.db";
    static constexpr const char* PlatformIdentifier = "windowsdesktop";
    static constexpr std::chrono::milliseconds BatchInterval = std::chrono::seconds(6);

    struct Dependencies {
        // The user's local data folder; the store lives in "Microsoft/AppCenter/<install id>".
        QString DataRoot;
        // The analytics base address of the web service, without the logs path.
        QString BaseAddress;
        std::shared_ptr<Veyra::Common::HttpMessageHandler> Handler;
        std::shared_ptr<INetworkStateAdapter> Network;
        DeviceInformationHelper::Sources Device;
        std::function<Veyra::Common::DateTime()> Clock;
        ChannelSettings::Delay BatchDelay;
        RetryableIngestion::Delay RetryDelay;
        RetryableIngestion::Random Random;
        std::chrono::milliseconds RequestTimeout = std::chrono::seconds(60);
    };

    explicit AppCenter(Dependencies dependencies);
    ~AppCenter();
    AppCenter(const AppCenter&) = delete;
    AppCenter& operator=(const AppCenter&) = delete;

    // ---- the installed settings and the preferences (static, under the core's lock) ----

    static void SetApplicationSettingsFactory(std::shared_ptr<IApplicationSettings> settings);
    // NotImplementedException when none was installed.
    static std::shared_ptr<IApplicationSettings> ApplicationSettings();
    // Created and stored on the first read; stable afterwards.
    static std::optional<Veyra::Common::Guid> PlatformGetInstallId();
    static bool PlatformIsEnabled();
    static bool PlatformIsNetworkRequestsAllowed();

    // ---- secret ----

    // AppCenterException for an empty text or a named form without the platform's parts.
    static std::string GetSecretAndTargetForPlatform(const std::string& secrets, const std::string& platform);

    // ---- start ----

    // Configures once and starts the services; failures are logged, never thrown.
    void PlatformStart(const std::string& appSecret, const std::vector<AppCenterService*>& services);
    bool IsConfigured() const noexcept { return configured_; }

    // The user's switch: stores "AppCenterEnabled", enables or disables every channel (off drops
    // what they hold) and every started service; on again sends the held-back start-service log.
    void SetEnabled(bool enabled);

    // Waits at most `timeout` for the queued store operations (crash and exit). Any thread.
    bool OnUnhandledExceptionOccurred(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // At exit: stops the channels, ends every wait, cancels waiting calls and closes the store.
    void Shutdown();
    // True once the work that was running at Shutdown has ended.
    bool IsIdle() const;

    ChannelGroup* Group() const noexcept { return group_.get(); }
    std::shared_ptr<Channel> CoreChannel() const noexcept { return coreChannel_; }
    const std::string& DatabasePath() const noexcept { return databasePath_; }
    const std::vector<std::string>& HeldBackServiceNames() const noexcept { return heldBack_; }

private:
    void InstanceConfigure(const std::string& appSecret);
    void StartInstance(const std::vector<AppCenterService*>& services);
    void StartService(AppCenterService* service);
    void SendStartServiceLog(std::vector<std::string> names);

    Dependencies dependencies_;
    std::shared_ptr<DelayScheduler> waits_ = std::make_shared<DelayScheduler>();
    std::vector<std::weak_ptr<Channel>> stoppedChannels_;
    std::shared_ptr<Storage> storage_;
    std::shared_ptr<ChannelGroup> group_;
    std::shared_ptr<Channel> coreChannel_;
    std::set<AppCenterService*> started_;
    std::vector<std::string> heldBack_;
    std::string appSecret_;
    std::string databasePath_;
    bool configured_ = false;
    bool shutDown_ = false;
};

} // namespace Veyra::Telemetry
