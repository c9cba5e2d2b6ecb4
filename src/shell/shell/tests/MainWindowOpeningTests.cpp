// SPDX-License-Identifier: GPL-3.0-or-later
// Each opening of the main window: the content fetched again only when older than 30 minutes,
// in order, and the update offered every time.
#include "shell/shell/MainWindowOpening.h"

#include "AwaitTask.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace Veyra::Zentrix::Client {
namespace {

using namespace std::chrono_literals;
using Clock = MainWindowOpening::Clock;

// Pins down when an opening of the main window fetches its content and what it does in which
// order. A fixture supplies the steps as callbacks that append their name to a list, plus a clock
// the test moves by hand, so no real time passes. A test awaits OnOpened, then compares the whole
// list, which checks order and absence together.
TEST(MainWindowOpeningTests, ContentOlderThanThirtyMinutesIsStale)
{
    const Clock::time_point at{};
    struct Case {
        std::optional<Clock::time_point> last;
        Clock::time_point now;
        bool stale;
    };
    // The limit itself still counts as recent, so 30 minutes is not stale but one nanosecond more
    // is; no earlier fetch is stale at once.
    const Case cases[] = {
        {std::nullopt, at, true},     {at, at, false},     {at, at + 30min, false},
        {at, at + 30min + 1ns, true}, {at, at + 2h, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MainWindowOpening::IsStale(c.last, c.now), c.stale)
            << (c.last ? std::to_string((c.now - *c.last).count()) : std::string("never"));
    }
}

// The steps capture this, so the fixture must outlive the opening made from it and stay where it
// is.
struct Fixture {
    std::vector<std::string> calls;
    Clock::time_point now{};
    bool failAdvertisements = false;

    MainWindowOpening Make()
    {
        MainWindowOpening::Steps steps;
        steps.RefreshHomeContent = [this]() -> QCoro::Task<> {
            calls.push_back("home");
            co_return;
        };
        steps.RefreshAdvertisements = [this]() -> QCoro::Task<> {
            calls.push_back("advertisements");
            // The name is recorded before the throw, so a failed step still appears in the list.
            if (failAdvertisements) {
                throw std::runtime_error("unreachable");
            }
            co_return;
        };
        steps.RefreshNotices = [this]() -> QCoro::Task<> {
            calls.push_back("notices");
            co_return;
        };
        steps.OfferUpdate = [this] { calls.push_back("update"); };
        steps.Now = [this] { return now; };
        return MainWindowOpening(std::move(steps));
    }
};

TEST(MainWindowOpeningTests, FetchesOncePerThirtyMinutesAndOffersTheUpdateOnEveryOpening)
{
    Fixture f;
    MainWindowOpening opening = f.Make();
    LumoraTest::Await(opening.OnOpened());
    EXPECT_EQ(f.calls, (std::vector<std::string>{"home", "advertisements", "notices", "update"}));
    f.calls.clear();
    f.now += 30min; // exactly 30 minutes is still recent
    LumoraTest::Await(opening.OnOpened());
    EXPECT_EQ(f.calls, (std::vector<std::string>{"update"}));
    f.calls.clear();
    f.now += 1s;
    LumoraTest::Await(opening.OnOpened());
    EXPECT_EQ(f.calls, (std::vector<std::string>{"home", "advertisements", "notices", "update"}));
}

TEST(MainWindowOpeningTests, TheStartUpFetchCountsAsTheFirst)
{
    Fixture f;
    MainWindowOpening opening = f.Make();
    // Marks the time without running a step; ten minutes later the content is still recent.
    opening.MarkRefreshed();
    f.now += 10min;
    LumoraTest::Await(opening.OnOpened());
    EXPECT_EQ(f.calls, (std::vector<std::string>{"update"}));
}

TEST(MainWindowOpeningTests, AFailingFetchEndsTheOpeningAndIsNotRetriedAtOnce)
{
    Fixture f;
    f.failAdvertisements = true;
    MainWindowOpening opening = f.Make();
    // The exception passes through OnOpened to the caller, and the notices and the update after it
    // are skipped.
    EXPECT_THROW(LumoraTest::Await(opening.OnOpened()), std::runtime_error);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"home", "advertisements"}));
    f.calls.clear();
    f.failAdvertisements = false;
    // The clock has not moved, so the lone update shows that the time was marked despite the
    // failure.
    LumoraTest::Await(opening.OnOpened());
    EXPECT_EQ(f.calls, (std::vector<std::string>{"update"}));
}

} // namespace
} // namespace Veyra::Zentrix::Client
