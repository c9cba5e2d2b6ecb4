// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/MainWindowOpening.h"

#include "shell/shell/HostPages.h"

#include "common/core/common/Ioc.h"
#include "host/update/AppUpdateService.h"
#include "web-service/client/AdvertiseService.h"
#include "web-service/client/NoticeService.h"

namespace Veyra::Zentrix::Client {

// Binds the opening's work to the pages object and the services in the container, then runs it in
// a fixed order. OnOpened compares the clock with lastRefresh_, which it shares with
// MarkRefreshed, and skips the three fetches while the last ones are recent; the update offer does
// not depend on that time.
MainWindowOpening::Steps MainWindowOpening::HostSteps(HostPages& pages)
{
    Steps steps;
    steps.RefreshHomeContent = [&pages] { return pages.RefreshHomeContent(); };
    steps.RefreshAdvertisements = []() -> QCoro::Task<> {
        // Looked up on each run, not when the steps are built; without the service the step
        // completes with nothing done.
        if (const auto advertisements = Veyra::Common::Ioc::Get_Nullable<WebService::AdvertiseService>()) {
            co_await advertisements->RefrshAdvertiseAsync();
        }
    };
    steps.RefreshNotices = []() -> QCoro::Task<> {
        if (const auto notices = Veyra::Common::Ioc::Get_Nullable<WebService::NoticeService>()) {
            co_await notices->GetNewsAsync();
        }
    };
    steps.OfferUpdate = [] {
        if (const auto updates = Veyra::Common::Ioc::Get_Nullable<Update::IAppUpdateService>()) {
            updates->OnMainOpenTryShowNewVersionWindow();
        }
    };
    steps.Now = [] { return Clock::now(); };
    return steps;
}

MainWindowOpening::MainWindowOpening(Steps steps) : steps_(std::move(steps)) {}

bool MainWindowOpening::IsStale(std::optional<Clock::time_point> last, Clock::time_point now)
{
    return !last || now - *last > RefreshInterval;
}

void MainWindowOpening::MarkRefreshed()
{
    lastRefresh_ = steps_.Now ? steps_.Now() : Clock::now();
}

QCoro::Task<> MainWindowOpening::OnOpened()
{
    const Clock::time_point now = steps_.Now ? steps_.Now() : Clock::now();
    if (IsStale(lastRefresh_, now)) {
        // Stored before the first co_await, so an opening that comes while the fetches are
        // suspended finds a recent time and does not start them again. A fetch that throws leaves
        // it set too.
        lastRefresh_ = now;
        for (const auto* step : {&steps_.RefreshHomeContent, &steps_.RefreshAdvertisements, &steps_.RefreshNotices}) {
            if (*step) {
                co_await (*step)();
            }
        }
    }
    if (steps_.OfferUpdate) {
        steps_.OfferUpdate();
    }
}

} // namespace Veyra::Zentrix::Client
