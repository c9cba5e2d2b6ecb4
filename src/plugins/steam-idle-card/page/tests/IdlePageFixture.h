// SPDX-License-Identifier: GPL-3.0-or-later
// The idle card page's view model over a runner that loads its games with the page's own badge
// loader, as the plugin puts them together, for the page's view tests and its picture tool.
#pragma once

#include "plugins/steam-idle-card/page/IdleCardPageViewModel.h"

#include <memory>
#include <optional>
#include <vector>

namespace IdleCardTest {

// The page's session services of an account signed in before: its stored session (or none, when
// `signedIn` is false), whose access token counts as valid.
inline void StoredSession(Veyra::Zentrix::UI::ViewModels::IdleCardServices& services, bool signedIn = true)
{
    using Veyra::SteamClient::Models::SteamSession;
    services.LoadSession = [signedIn]() -> QCoro::Task<std::shared_ptr<SteamSession>> {
        std::shared_ptr<SteamSession> session;
        if (signedIn) {
            session = std::make_shared<SteamSession>();
            session->SteamId = "76561198000000001";
            session->AccessToken = "token";
        }
        co_return session;
    };
    services.IsAccessTokenValid = [](const std::string&) { return true; };
}

struct IdlePage {
    IdlePage(Veyra::Zentrix::Plugins::SteamIdleCard::IIdleAppHost& host,
             Veyra::Zentrix::UI::ViewModels::IdleCardServices services)
        : Runner(
              host,
              [this]() -> QCoro::Task<std::optional<std::vector<Veyra::Zentrix::Plugins::SteamIdleCard::IdleGame>>> {
                  auto load = ViewModel->RunnerBadgeLoader();
                  auto games = co_await load();
                  co_return games;
              },
              [] { return Veyra::Zentrix::Plugins::SteamIdleCard::IdleRunnerSettings{}; }),
          ViewModel(std::make_unique<Veyra::Zentrix::Plugins::SteamIdleCard::IdleCardPageViewModel>(
              Runner, host, std::move(services)))
    {
    }
    IdlePage(const IdlePage&) = delete;
    IdlePage& operator=(const IdlePage&) = delete;

    Veyra::Zentrix::Plugins::SteamIdleCard::IdleRunner Runner;
    std::unique_ptr<Veyra::Zentrix::Plugins::SteamIdleCard::IdleCardPageViewModel> ViewModel;
};

} // namespace IdleCardTest
