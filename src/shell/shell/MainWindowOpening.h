// SPDX-License-Identifier: GPL-3.0-or-later
// What happens each time the main window is opened (shown from hidden: the first show, a show
// from the tray, a minimised start shown later): the home page's server content, the
// advertisements and the notices are fetched again, one after the other, when they were never
// fetched on an opening or more than 30 minutes ago (30 minutes exactly still counts as recent);
// then the new-version window is offered when an update was found while no window was active.
//
// Threads: UI thread.
#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace Veyra::Zentrix::Client {

class HostPages;

class MainWindowOpening
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::minutes RefreshInterval{30};

    struct Steps {
        std::function<QCoro::Task<>()> RefreshHomeContent;
        std::function<QCoro::Task<>()> RefreshAdvertisements;
        std::function<QCoro::Task<>()> RefreshNotices;
        // Shows the new-version window when one waits for the window.
        std::function<void()> OfferUpdate;
        std::function<Clock::time_point()> Now;
    };
    // The host's steps: the home page of `pages` (when it was made), the container's
    // advertisement, notice and update services (those it has).
    static Steps HostSteps(HostPages& pages);

    explicit MainWindowOpening(Steps steps);

    // Whether content last fetched at `last` is to be fetched again at `now`.
    static bool IsStale(std::optional<Clock::time_point> last, Clock::time_point now);

    // The content was fetched just now (the start-up tasks fetch it behind the splash screen, so
    // the first show at start does not fetch it twice).
    void MarkRefreshed();

    // The opening's work; a failure of a fetch ends it (the rest is not done) and is the task's.
    QCoro::Task<> OnOpened();

private:
    Steps steps_;
    std::optional<Clock::time_point> lastRefresh_;
};

} // namespace Veyra::Zentrix::Client
