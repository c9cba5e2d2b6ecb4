// SPDX-License-Identifier: GPL-3.0-or-later
// The idle card page's view model over a runner that loads its games with the page's own badge
// loader, as the plugin puts them together, for the page's view tests and its picture tool.
#pragma once

#include "plugins/steam-idle-card/page/IdleCardPageViewModel.h"

#include <memory>
#include <optional>
#include <vector>

namespace IdleCardTest {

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
