// SPDX-License-Identifier: GPL-3.0-or-later
// The idle children of the card-idling runner: one per-app child process of this program
// ("-clt app -silence -id N", in its own process group) for each idled app, through the Steam
// app model's idle launcher. Stopping asks the child and its process group to end (SIGTERM, then
// SIGKILL after a grace period). A child that ended on its own no longer counts as running, and
// its end is reported. Owns the children: they end with this object. UI thread.
#pragma once

#include "plugins/steam-idle-card/runner/IdleRunner.h"

#include <functional>
#include <map>
#include <memory>

namespace Veyra::SteamClient {
class SteamAppObject;
}

namespace Veyra::Zentrix::Plugins::SteamIdleCard {

class SteamAppIdleHost final : public IIdleAppHost
{
public:
    SteamAppIdleHost();
    ~SteamAppIdleHost() override;

    bool StartIdleApp(std::uint32_t appId) override;
    void StopIdleApp(std::uint32_t appId) override;
    bool IsIdleAppRunning(std::uint32_t appId) const override;
    // Called (on the UI thread) when an idle child ended on its own.
    void SetChildEnded(std::function<void(std::uint32_t appId)> ended) { ended_ = std::move(ended); }

private:
    std::map<std::uint32_t, std::unique_ptr<SteamClient::SteamAppObject>> apps_;
    std::function<void(std::uint32_t)> ended_;
    std::uint32_t stopping_ = 0;
};

} // namespace Veyra::Zentrix::Plugins::SteamIdleCard
