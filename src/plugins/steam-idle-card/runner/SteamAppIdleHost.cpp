// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/steam-idle-card/runner/SteamAppIdleHost.h"

#include "steam-client/local/SteamAppObject.h"

namespace Veyra::Zentrix::Plugins::SteamIdleCard {

// Keeps one app object per idled app and turns start and stop requests into changes of its idle
// process. A stop or a failed start drops the entry; after a child ended by itself the entry can
// stay and serve the next start.
SteamAppIdleHost::SteamAppIdleHost() = default;
SteamAppIdleHost::~SteamAppIdleHost() = default;

bool SteamAppIdleHost::StartIdleApp(std::uint32_t appId)
{
    // Zero is what stopping_ holds while no stop is in progress, so it cannot stand for an app.
    if (appId == 0) {
        return false;
    }
    auto& app = apps_[appId];
    if (!app) {
        SteamClient::SteamApp record;
        record.AppId = appId;
        app = std::make_unique<SteamClient::SteamAppObject>(std::move(record));
        QObject::connect(app.get(), &SteamClient::SteamAppObject::ProcessChanged, app.get(), [this, appId] {
            // A requested stop names its app in stopping_ and is not reported, nor is a change
            // that leaves the process running.
            if (ended_ && stopping_ != appId && apps_.count(appId) && !IsIdleAppRunning(appId)) {
                ended_(appId);
            }
        });
    }
    if (app->SetIdleProcessRunning(true)) {
        return true;
    }
    // The lookup above already made the entry, so a failed start takes it out again.
    apps_.erase(appId);
    return false;
}

void SteamAppIdleHost::StopIdleApp(std::uint32_t appId)
{
    const auto found = apps_.find(appId);
    if (found != apps_.end()) {
        stopping_ = appId; // its end is no end of its own
        found->second->SetIdleProcessRunning(false);
        stopping_ = 0;
        apps_.erase(found);
    }
}

bool SteamAppIdleHost::IsIdleAppRunning(std::uint32_t appId) const
{
    const auto found = apps_.find(appId);
    return found != apps_.end() && found->second->Process() != nullptr &&
           found->second->Process()->state() != QProcess::NotRunning;
}

} // namespace Veyra::Zentrix::Plugins::SteamIdleCard
