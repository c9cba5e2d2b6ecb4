// SPDX-License-Identifier: GPL-3.0-or-later
// The idle rules on a tick-driven clock with a fake host of idle children: the fast mode's
// switching, the rule table, the drop check moving on, completion stopping both loops, and the
// limits that end a run instead of deciding again forever.
#include "plugins/steam-idle-card/runner/IdleRunner.h"

#include "common/core/common/TaskCompletionSource.h"
#include "plugin-api/PluginTexts.h"

#include "AwaitTask.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace Veyra::Zentrix::Plugins::SteamIdleCard;
using LumoraTest::Await;
using Loaded = std::optional<std::vector<IdleGame>>;

// Drives IdleRunner without real timers or child processes: the fake host keeps the running app
// ids in a set, and the fixture hands the runner prepared badge lists. A test fills the lists and
// settings before it starts the runner, then lets idle time pass in ticks of 100 ms. Expectations
// mostly compare the whole set of running ids, so a game left running by mistake fails a test just
// as a missing one does.
class FakeHost final : public IIdleAppHost
{
public:
    bool StartIdleApp(std::uint32_t appId) override
    {
        if (refuse) {
            return false;
        }
        ++starts;
        running.insert(appId);
        return true;
    }
    void StopIdleApp(std::uint32_t appId) override { running.erase(appId); }
    bool IsIdleAppRunning(std::uint32_t appId) const override { return running.contains(appId); }

    std::set<std::uint32_t> running;
    bool refuse = false;
    int starts = 0;
};

// The tests pick the hours to put a game over or under MinRunTime, which stays at its default of
// 2.0 here; the cards feed the dropped-card total.
IdleGame Game(std::uint32_t id, double hours, int cards = 3)
{
    IdleGame game;
    game.AppId = id;
    game.Name = QStringLiteral("Game %1").arg(id);
    game.HoursPlayed = hours;
    game.CardsRemaining = cards;
    return game;
}

struct Fixture {
    FakeHost host;
    IdleRunnerSettings settings;
    std::vector<std::optional<std::vector<IdleGame>>> loads; // one per load, the last repeats
    int loaded = 0;
    // When set, the next load waits for it (a slow badge page, or a PIN dialog).
    std::shared_ptr<Veyra::Common::TaskCompletionSource<Loaded>> gate;
    QStringList completed, stopped;
    // Declared last because it holds a reference to host and its callbacks read the members above;
    // members are destroyed in reverse order, so the runner goes first.
    IdleRunner runner{host,
                      [this]() -> QCoro::Task<std::optional<std::vector<IdleGame>>> {
                          // Taking the gate out makes just one load wait for it. A gated load
                          // returns before `loaded` is raised, so it does not show in that count.
                          if (const auto waiting = std::exchange(gate, nullptr)) {
                              auto answer = waiting->Task();
                              Loaded games = co_await std::move(answer);
                              co_return games;
                          }
                          // With three lists the fourth load gets min(3, 2) = 2, the last list
                          // again. At least one list is needed before a load, as size() - 1 wraps
                          // around for an empty vector.
                          const std::size_t i =
                              std::min<std::size_t>(static_cast<std::size_t>(loaded), loads.size() - 1);
                          ++loaded;
                          co_return loads[i];
                      },
                      [this] { return settings; }};

    Fixture()
    {
        QObject::connect(&runner, &IdleRunner::Completed, [this](const QString& text) { completed << text; });
        QObject::connect(&runner, &IdleRunner::Stopped, [this](const QString& text) { stopped << text; });
    }
    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i) {
            // Each tick is awaited to its end, so a switch it triggers is done before the next
            // tick begins.
            Await(runner.AutoNextTick());
        }
    }
};

TEST(IdleRunner, FastModeSwitchesEverySwitchTime)
{
    Fixture f;
    f.loads = {std::vector<IdleGame>{Game(10, 5), Game(20, 2.0)}}; // 2.0 hours counts as reached
    ASSERT_TRUE(Await(f.runner.StartAsync()));
    EXPECT_EQ(f.host.running, (std::set<std::uint32_t>{10}));
    EXPECT_FALSE(f.runner.IsAutoNextPaused());
    // 49 ticks make 4900 ms, one short of the 5000 ms switch time. The 50th switches to 20 and the
    // 100th, at 10000 ms, goes back to 10.
    f.Ticks(49);
    EXPECT_EQ(f.host.running, (std::set<std::uint32_t>{10})) << "4.9 s of idle time: no switch yet";
    f.Ticks(1);
    EXPECT_EQ(f.host.running, (std::set<std::uint32_t>{20}));
    f.Ticks(50);
    EXPECT_EQ(f.host.running, (std::set<std::uint32_t>{10})) << "after the last game the first again";
    EXPECT_EQ(f.runner.IdleTimeMilliseconds(), 10000);
}

TEST(IdleRunner, RulesChooseSoloOrMultiple)
{
    struct Case {
        const char* name;
        IdleRule rule;
        std::vector<IdleGame> games;
        std::set<std::uint32_t> running;
        int maxIdle = 30;
    };
    // With the limit at 2, three games under 2.0 hours give only the first two. In the last row
    // the two games under run together while the one with 9 hours waits; a single game under would
    // run alone.
    const Case cases[] = {
        {"fast, one over one under: the under one", IdleRule::FastMode, {Game(1, 3), Game(2, 1)}, {2}},
        {"fast, a single game over", IdleRule::FastMode, {Game(1, 3)}, {1}},
        {"only one game", IdleRule::OnlyOneGame, {Game(1, 0), Game(2, 0)}, {1}},
        {"one then many, none over", IdleRule::OneThenMany, {Game(1, 0), Game(2, 0), Game(3, 0)}, {1, 2}, 2},
        {"one then many, one over", IdleRule::OneThenMany, {Game(1, 0), Game(2, 4)}, {2}},
        {"many then one, one under", IdleRule::ManyThenOne, {Game(1, 4), Game(2, 1)}, {2}},
        {"many then one, none under", IdleRule::ManyThenOne, {Game(1, 4), Game(2, 5)}, {1}},
        {"many then one, two under", IdleRule::ManyThenOne, {Game(1, 1), Game(2, 1), Game(3, 9)}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.settings.Rule = c.rule;
        f.settings.MaxIdleCount = c.maxIdle;
        f.loads = {c.games};
        EXPECT_TRUE(Await(f.runner.StartAsync()));
        EXPECT_EQ(f.host.running, c.running);
    }
}

TEST(IdleRunner, TheDropCheckMovesOnWhenAGameHasNoDropsLeft)
{
    Fixture f;
    f.settings.Rule = IdleRule::OnlyOneGame;
    // The lists answer the start, the first check and the second check in turn. In the last one
    // game 2 has moved from index 1 to index 0, so stepping the old index on by one would wrongly
    // give game 3.
    f.loads = {std::vector<IdleGame>{Game(1, 0), Game(2, 0), Game(3, 0)},
               std::vector<IdleGame>{Game(1, 0), Game(2, 0), Game(3, 0)},
               std::vector<IdleGame>{Game(2, 0), Game(3, 0)}};
    ASSERT_TRUE(Await(f.runner.StartAsync()));
    EXPECT_EQ(f.host.running, (std::set<std::uint32_t>{1}));
    Await(f.runner.DropCheckAsync());
    EXPECT_EQ(f.host.running, (std::set<std::uint32_t>{1})) << "still drops: the same game again";
    Await(f.runner.DropCheckAsync());
    EXPECT_EQ(f.host.running, (std::set<std::uint32_t>{2})) << "no drops left: the one that followed it";
}

TEST(IdleRunner, CompletionStopsBothLoopsAndReports)
{
    Fixture f;
    // The total falls from 2 + 1 = 3 cards to 0, which gives the 3 dropped cards in the text.
    f.loads = {std::vector<IdleGame>{Game(1, 3, 2), Game(2, 3, 1)},
               std::vector<IdleGame>{Game(1, 3, 0), Game(2, 3, 0)}};
    ASSERT_TRUE(Await(f.runner.StartAsync()));
    // The drop check finds every drop gone; the next switch point reloads once, the one after
    // completes.
    Await(f.runner.DropCheckAsync());
    // 100 ticks are 10 s and hold both switch points, at 5 s and at 10 s.
    f.Ticks(100);
    ASSERT_EQ(f.completed.size(), 1);
    EXPECT_EQ(f.completed.front(),
              u"Card spawning completed. No cards left to spawn. 3 cards dropped. It took 0 hours."_qs);
    EXPECT_FALSE(f.runner.RunState());
    EXPECT_FALSE(f.runner.LoopsRunning());
    EXPECT_TRUE(f.host.running.empty());
    // 3 hours 59 minutes counts as 3: hours are cut down, not rounded. The next case, 61 minutes
    // and one card, checks both singular forms.
    EXPECT_EQ(IdleRunner::CompletionText(5, (3 * 60 + 59) * 60000LL),
              u"Card spawning completed. No cards left to spawn. 5 cards dropped. It took 3 hours."_qs);
    EXPECT_EQ(IdleRunner::CompletionText(1, 61 * 60000LL),
              u"Card spawning completed. No cards left to spawn. 1 card dropped. It took 1 hour."_qs);

    // A translation may name the hours before the cards.
    using Veyra::Zentrix::Plugins::PluginTexts;
    PluginTexts::SetLookup([](QStringView key) -> std::optional<QString> {
        if (key == u"IdleCard_AllCardsDropped") {
            return u"{1}: {0}"_qs;
        }
        // Other keys get no translation, so the "2 hours" and "5 cards" put into the pattern keep
        // their built-in wording.
        return std::nullopt;
    });
    const QString translated = IdleRunner::CompletionText(5, 2 * 3600000LL);
    // The lookup is static and would outlast this test, so it is cleared before the result is
    // checked.
    PluginTexts::SetLookup(nullptr);
    EXPECT_EQ(translated, u"2 hours: 5 cards"_qs);
}

TEST(IdleRunner, LimitsEndTheRunInsteadOfRepeating)
{
    {
        Fixture f;
        f.settings.Rule = IdleRule::OneThenMany;
        // Two games under the minimum hours call for a multiple start, which is where this limit
        // applies.
        f.settings.MaxIdleCount = 0;
        f.loads = {std::vector<IdleGame>{Game(1, 0), Game(2, 0)}};
        EXPECT_FALSE(Await(f.runner.StartAsync()));
        EXPECT_EQ(f.stopped.size(), 1);
        EXPECT_FALSE(f.runner.LoopsRunning());
    }
    {
        Fixture f;
        f.settings.Rule = IdleRule::OneThenMany;
        f.host.refuse = true;
        f.loads = {std::vector<IdleGame>{Game(1, 0), Game(2, 0)}};
        EXPECT_FALSE(Await(f.runner.StartAsync()));
        EXPECT_EQ(f.stopped, QStringList{u"No game could be started for idling."_qs});
    }
    IdleRunnerSettings zero;
    zero.SwitchTime = 0;
    zero.RefreshBadgesTime = 0;
    EXPECT_EQ(zero.EffectiveSwitchTime(), 5000.0);
    EXPECT_EQ(zero.EffectiveRefreshBadgesTime(), 1.0);
}

TEST(IdleRunner, StoppingResetsTheIdleTimeAndEndsEveryChild)
{
    Fixture f;
    f.settings.Rule = IdleRule::ManyThenOne;
    f.loads = {std::vector<IdleGame>{Game(1, 0), Game(2, 0), Game(3, 0)}};
    ASSERT_TRUE(Await(f.runner.StartAsync()));
    // Brings the idle time to 300 ms; without it the check for 0 after Stop() would prove nothing.
    f.Ticks(3);
    EXPECT_EQ(f.host.running.size(), 3u);
    f.runner.Stop();
    EXPECT_TRUE(f.host.running.empty());
    EXPECT_EQ(f.runner.IdleTimeMilliseconds(), 0);
    EXPECT_FALSE(f.runner.RunState());
}

TEST(IdleRunner, ALoadInProgressHoldsBackEveryOtherChangeOfTheGames)
{
    Fixture f;
    f.loads = {std::vector<IdleGame>{Game(10, 5), Game(20, 5), Game(30, 5)}};
    ASSERT_TRUE(Await(f.runner.StartAsync()));
    EXPECT_EQ(f.host.running, (std::set<std::uint32_t>{10}));

    auto gate = std::make_shared<Veyra::Common::TaskCompletionSource<Loaded>>();
    // The loader empties f.gate when it takes it, so the test keeps its own pointer to answer the
    // load later.
    f.gate = gate;
    // A QCoro task runs as soon as it is called, up to its first real wait. The check therefore
    // already holds the lock and waits at the gate when the calls below queue up behind it.
    QCoro::Task<> check = f.runner.DropCheckAsync();
    ASSERT_TRUE(f.runner.IsLocked());
    QCoro::Task<> next = f.runner.ManualRunNextAsync();
    QCoro::Task<bool> first = f.runner.PriorityRunAsync(30, {});
    // These ticks only count time, to 4900 ms, and need no lock; the 50th reaches the switch point
    // and has to wait.
    f.Ticks(49);
    QCoro::Task<> switchPoint = f.runner.AutoNextTick(); // 5 s: waits for the lock
    // Skipped while that tick is pending, or the idle time would read 8000 instead of 5000.
    f.Ticks(30);
    QCoro::Task<> secondCheck = f.runner.DropCheckAsync();
    EXPECT_TRUE(f.host.running.empty()) << "nothing starts while the drop check reloads";
    EXPECT_EQ(f.runner.IdleTimeMilliseconds(), 5000) << "a tick waiting at the lock holds the loop";
    // The one counted load is the start's. The gate is used up by now, so a second check that did
    // load would raise the count to 2.
    EXPECT_EQ(f.loaded, 1) << "a second drop check while one runs is skipped";

    gate->TrySetResult(std::vector<IdleGame>{Game(10, 5), Game(20, 5), Game(30, 5)});
    Await(std::move(check));
    Await(std::move(next));
    EXPECT_TRUE(Await(std::move(first)));
    Await(std::move(switchPoint));
    Await(std::move(secondCheck));
    // In arrival order: the check keeps 10, next moves to 20, "run first" takes 30 and pauses the
    // switching, so the waiting switch point changes nothing.
    EXPECT_EQ(f.host.running, (std::set<std::uint32_t>{30}));
    EXPECT_TRUE(f.runner.IsAutoNextPaused());
    EXPECT_FALSE(f.runner.IsLocked());
    EXPECT_EQ(f.loaded, 1);
}

TEST(IdleRunner, RunThisGameFirst)
{
    Fixture f;
    f.loads = {std::vector<IdleGame>{Game(10, 5), Game(20, 5), Game(30, 5)}};
    ASSERT_TRUE(Await(f.runner.StartAsync()));
    // The list may be empty here because a run is going on and the id is looked up among the
    // runner's own games.
    EXPECT_TRUE(Await(f.runner.PriorityRunAsync(30, {})));
    EXPECT_EQ(f.host.running, (std::set<std::uint32_t>{30}));
    EXPECT_EQ(f.runner.CurrentIdle(), 30u);
    // Long enough for two switch points, which would otherwise have moved on from 30.
    f.Ticks(100);
    EXPECT_EQ(f.host.running, (std::set<std::uint32_t>{30})) << "the switching stays paused";
    EXPECT_FALSE(Await(f.runner.PriorityRunAsync(99, {}))) << "not in the list";
    EXPECT_EQ(f.host.running, (std::set<std::uint32_t>{30}));

    // Without a run it starts one over the page's list, excluded games refused.
    Fixture idle;
    IdleGame blacklisted = Game(2, 5);
    blacklisted.Blacklisted = true;
    IdleGame hidden = Game(3, 5);
    hidden.Private = true;
    // The wanted game stands last, so a run that simply took the first playable row would start 1
    // and fail the test.
    const std::vector<IdleGame> page{Game(1, 5), blacklisted, hidden, Game(4, 5)};
    EXPECT_FALSE(Await(idle.runner.PriorityRunAsync(2, page)));
    EXPECT_FALSE(Await(idle.runner.PriorityRunAsync(3, page)));
    EXPECT_FALSE(idle.runner.RunState());
    EXPECT_TRUE(idle.host.running.empty());
    EXPECT_TRUE(Await(idle.runner.PriorityRunAsync(4, page)));
    EXPECT_TRUE(idle.runner.RunState());
    EXPECT_TRUE(idle.runner.LoopsRunning());
    EXPECT_EQ(idle.host.running, (std::set<std::uint32_t>{4}));
    EXPECT_EQ(idle.loaded, 0) << "the page's rows, not a new load";
}

} // namespace
