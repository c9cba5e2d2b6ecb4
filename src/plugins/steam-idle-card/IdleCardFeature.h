// SPDX-License-Identifier: GPL-3.0-or-later
// The card-idling feature of the main process: the idle children, the runner with its timers and
// the idle card page's view model, wired to the host's Steam web services, the Steam connection
// and the toasts. Made once, when the page is first shown; UI thread.
#pragma once

#include "plugins/steam-idle-card/page/IdleCardPageViewModel.h"
#include "plugins/steam-idle-card/runner/IdleRunner.h"
#include "plugins/steam-idle-card/runner/SteamAppIdleHost.h"

#include <memory>

namespace Veyra::Common {
class IServiceProvider;
}

namespace Veyra::Zentrix::Plugins::SteamIdleCard {

class IdleCardFeature
{
public:
    explicit IdleCardFeature(Veyra::Common::IServiceProvider& provider);
    ~IdleCardFeature();

    IdleCardPageViewModel& ViewModel() { return *viewModel_; }

private:
    SteamAppIdleHost host_;
    std::unique_ptr<IdleRunner> runner_;
    std::unique_ptr<IdleRunnerTimers> timers_;
    std::unique_ptr<IdleCardPageViewModel> viewModel_;
};

} // namespace Veyra::Zentrix::Plugins::SteamIdleCard
