// SPDX-License-Identifier: GPL-3.0-or-later
#include "game-viewmodels/GameAcceleratorViewModels.h"

#include "game-testing/GameServiceTestSupport.h"

#include <QPromise>

namespace GameServiceTest {
namespace {

// Drives the my-games page and the game library through a service started on one scripted set of
// data, and checks what a page would read from them. The library tests either let the filter run
// on the thread pool and wait for it, or plug in ManualRuns to decide when a run ends. The data is
// shaped for edge cases: the hot list repeats game 3, so its six entries make five distinct games,
// and both lists together hold games 1 to 6. Game 2 is named differently in the two lists, and
// game 1 has one area without servers.
const std::string Script = R"({"installed": true, "running": true, "speed": [],
    "all_games": {"data": {"gamelist": [{"game_id": 1, "game_name": "原神"}, {"game_id": 2, "game_name": "Apex Legends"},
                                         {"game_id": 3, "game_name": "中国象棋"}]}},
    "hot_games": {"data": {"gamelist": [{"game_id": 3, "game_name": "中国象棋"}, {"game_id": 2, "game_name": "Apex"},
                                         {"game_id": 3, "game_name": "dup"}, {"game_id": 4, "game_name": "Dota 2"},
                                         {"game_id": 5, "game_name": "CS2"}, {"game_id": 6, "game_name": "Six"}]}},
    "gameinfo": {"1": {"gameinfo": {"game_id": 1, "game_area": [{"area_id": 8, "area_name": "Asia"}]}}}})";

using Fixture = GameServiceTest::Fixture;
using Library = GameLibraryDialogViewModel;

// Ends a waiting search's pause and waits for the library's filter run on the thread pool.
void Filtered(Library& library)
{
    // Without this a search text set just before would still be waiting, and the wait below could
    // end on the old entries.
    library.EndSearchPause();
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !library.IsFiltering(); }));
}

// Filter runs that end only when the test says so, each computed by the real filter.
struct ManualRuns {
    struct Run {
        Library::FilterRequest Request;
        std::stop_token Stop;
        // Shared between the stored run and the runner's lambda, which still needs the promise for
        // its future after storing it.
        std::shared_ptr<QPromise<Library::FilterResult>> Promise;
    };
    std::vector<Run> runs;

    Library::FilterRunner Runner()
    {
        // Captures this, so a ManualRuns must be declared before the library that uses its runner
        // and must stay where it is.
        return [this](Library::FilterRequest request, std::stop_token stop) {
            auto promise = std::make_shared<QPromise<Library::FilterResult>>();
            promise->start();
            // The copied stop token shares its state with the library's stop source, so a test can
            // later see whether this run was told to stop.
            runs.push_back({std::move(request), stop, promise});
            return promise->future();
        };
    }

    void Finish(std::size_t index)
    {
        // The run's own stop token is not passed on, so even a stopped run delivers a full result
        // here. Dropping it is then left to the library, which is what the tests want to see.
        runs.at(index).Promise->addResult(Library::FilterItems(runs.at(index).Request, {}));
        runs.at(index).Promise->finish();
    }
};

QStringList Names(const Library& library)
{
    QStringList names;
    for (const auto& entry : library.Entries()) {
        names.append(entry.toMap().value(QStringLiteral("name")).toString());
    }
    return names;
}

TEST_F(Fixture, MyGamesTabFiltersSortsAndSummarises)
{
    auto& service = Start(Script);
    GameAcceleratorPageViewModel page(&service);
    EXPECT_TRUE(page.IsCompletelyEmpty());
    ASSERT_EQ(page.QuickPickHotGames().size(), 4) << "the first four distinct hot games";
    EXPECT_EQ(page.QuickPickHotGames()[0].toMap().value(QStringLiteral("id")).toInt(), 3);

    // Quick picks are added by game id. Games 3 and 4 from here and game 1 from the service make
    // the three that the counts below expect.
    page.quickAddHotGame(3);
    page.quickAddHotGame(4);
    auto* genshin = service.AddOrGetMyGame(Tessaly::Models::XunYouGame{1, "原神"}, nullptr, false);
    EXPECT_EQ(page.TotalGamesCount(), 3);
    EXPECT_EQ(page.SummaryText(), QStringLiteral("My Games · 3"));
    EXPECT_EQ(page.AllFilterLabel(), QStringLiteral("All (3)"));

    // The pinyin initials of 中国象棋 (zhong guo xiang qi), so this passes only if the search goes
    // beyond the literal name.
    page.SetSearchText(QStringLiteral("zgxq"));
    ASSERT_EQ(page.FilteredGameList().size(), 1);
    EXPECT_EQ(page.FilteredGameList()[0]->Id(), 3);
    EXPECT_EQ(page.SummaryText(), QStringLiteral("Found 1 of 3 for \"zgxq\""));
    page.SetSearchText(QStringLiteral("nothing"));
    EXPECT_TRUE(page.IsFilteredEmpty());
    page.clearFilter();
    EXPECT_EQ(page.FilteredGameList().size(), 3);

    // Index 1 is the Recent filter. It stays selected during the acceleration below, so the list
    // has to pick up the game without another call to the page.
    page.SetSelectedFilterIndex(1);
    EXPECT_TRUE(page.FilteredGameList().isEmpty()) << "nothing accelerated yet";
    // With an area already chosen the acceleration can finish without the region picker, which
    // nothing in this test would answer.
    genshin->SetSelectedArea(XunYouGameViewModel::Area{8, "Asia", nullptr});
    LumoraTest::Await(service.GameAccelerator(genshin));
    Settle();
    ASSERT_TRUE(genshin->IsAccelerated());
    EXPECT_EQ(page.RecentFilterLabel(), QStringLiteral("Recent (1)"));
    ASSERT_EQ(page.FilteredGameList().size(), 1);
    // Game 1 was added last, so its place at the front comes from the sorting and not from the
    // order of adding.
    page.SetSelectedFilterIndex(0);
    EXPECT_EQ(page.FilteredGameList().front(), genshin) << "the accelerated game sorts first";
}

TEST_F(Fixture, LibraryAddAndAccelerateStartsTheChosenGame)
{
    auto& service = Start(Script);
    GameAcceleratorPageViewModel page(&service);
    bool done = false;
    // The page and the flag are parameters, not captures: the lambda object dies at the end of
    // this statement, while the coroutine frame keeps its parameters until the dialog is done.
    [](GameAcceleratorPageViewModel& p, bool& finished) -> QCoro::Task<> {
        co_await p.OpenGameLibraryAsync(std::nullopt, std::nullopt);
        finished = true;
    }(page, done);
    // Read right after the call, so the dialog has to be set before the coroutine first suspends.
    auto* library = qobject_cast<GameLibraryDialogViewModel*>(page.GameLibrary());
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->CategoryIndex(), 0) << "no query: hot games";
    Filtered(*library);
    ASSERT_EQ(library->Entries().size(), 5);
    EXPECT_EQ(library->Entries()[0].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("中国象棋"));

    library->SetCategoryIndex(1);
    library->SetSearchText(QStringLiteral("yuan"));
    Filtered(*library);
    ASSERT_EQ(library->Entries().size(), 1);
    // Game 2 is not among the entries that "yuan" leaves, which shows that adding goes by id and
    // does not depend on the current filter.
    library->add(2);
    library->SetSearchText(QString());
    Filtered(*library);
    EXPECT_EQ(library->CountText(), QStringLiteral("Showing 6 of 6 · 1 added"));
    library->SetHideAdded(true);
    Filtered(*library);
    EXPECT_EQ(library->Entries().size(), 5) << "game 2 is hidden";
    EXPECT_EQ(library->CountText(), QStringLiteral("Showing 5 of 6 · 1 added"));
    library->add(1);
    library->SetCategoryIndex(0);
    Filtered(*library);
    EXPECT_EQ(library->CountText(), QStringLiteral("Showing 4 of 5 · 1 added"))
        << "of the hot games only game 2 is added (game 1 is not hot)";
    library->SetCategoryIndex(1);
    library->SetHideAdded(false);
    Filtered(*library);
    EXPECT_TRUE(Toasted(QStringLiteral("Added to game list")));

    library->addAndAccelerate(1);
    // A second choice must not replace the first, so game 3 is ignored.
    library->addAndAccelerate(3);
    EXPECT_EQ(library->ChosenGame()->Id(), 1) << "the first choice closes the dialog";
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return service.RegionPicker() != nullptr; }))
        << "a new game has no region yet";
    auto* picker = qobject_cast<GameInfoPageViewModel*>(service.RegionPicker());
    picker->SelectAreaAt(0);
    EXPECT_TRUE(picker->CanConfirm()) << "an area without servers";
    picker->complete(2);
    // The coroutine ends only after the picker has been answered, so the checks below see the
    // finished start.
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return done; }));
    EXPECT_EQ(page.GameLibrary(), nullptr);
    ASSERT_NE(service.CurrentAcceleratorGame(), nullptr);
    EXPECT_EQ(service.CurrentAcceleratorGame()->Id(), 1);
}

TEST_F(Fixture, LibraryTypingFiltersOnceAfterThePauseAndOnlyTheNewestRunIsShown)
{
    auto& service = Start(Script);
    ManualRuns manual;
    Library library(&service, QString(), 1, nullptr, manual.Runner());
    // Lets queued work finish, so that an extra run started by the constructor would show up in
    // the count below.
    Settle();
    ASSERT_EQ(manual.runs.size(), 1U) << "the first run at once";
    manual.Finish(0);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !library.IsFiltering(); }));
    EXPECT_EQ(library.Entries().size(), 6);

    // Five keys within the pause: the search text shows at once, the filter runs once after.
    int searchChanges = 0;
    QObject::connect(&library, &Library::searchChanged, [&] { ++searchChanges; });
    for (const char* text : {"a", "ap", "ape", "apex", "apex "}) {
        library.SetSearchText(QString::fromLatin1(text));
        EXPECT_TRUE(library.HasSearchText());
        EXPECT_TRUE(library.IsSearchPending());
    }
    // One signal for each key keeps the search box up to date, while the count of runs stays at
    // one.
    EXPECT_EQ(searchChanges, 5);
    EXPECT_EQ(manual.runs.size(), 1U) << "no run while typing";
    EXPECT_EQ(Library::SearchPause, std::chrono::milliseconds(120));
    library.EndSearchPause();
    ASSERT_EQ(manual.runs.size(), 2U);
    // The request carries the text as typed, with the trailing space.
    EXPECT_EQ(manual.runs[1].Request.Search, QStringLiteral("apex "));
    EXPECT_FALSE(library.IsSearchPending());

    // A switch filters at once and stops the run in progress; its late result is never shown,
    // in either order of arrival.
    int applied = 0;
    // Connected after the first run was shown, so the count covers later results only.
    QObject::connect(&library, &Library::itemsChanged, [&] { ++applied; });
    library.SetHideAdded(true);
    ASSERT_EQ(manual.runs.size(), 3U);
    EXPECT_TRUE(manual.runs[1].Stop.stop_requested());
    EXPECT_FALSE(manual.runs[2].Stop.stop_requested());
    // The outdated run ends first here; further down, run 4 is shown before the older run 3 ends.
    // A result must be matched to the newest request in both cases.
    manual.Finish(1);
    manual.Finish(2);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !library.IsFiltering(); }));
    EXPECT_EQ(applied, 1) << "only the newest result";
    EXPECT_EQ(Names(library), QStringList{QStringLiteral("Apex Legends")});

    library.SetSearchText(QStringLiteral("zgxq"));
    library.EndSearchPause();
    // Run 3 has just started for the search, and the switch starts run 4 with the same text on the
    // hot list.
    library.SetCategoryIndex(0);
    ASSERT_EQ(manual.runs.size(), 5U);
    manual.Finish(4);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !library.IsFiltering(); }));
    EXPECT_EQ(Names(library), QStringList{QStringLiteral("中国象棋")}) << "the hot list's entry";
    manual.Finish(3);
    library.SetSearchText(QString());
    library.EndSearchPause();
    ASSERT_EQ(manual.runs.size(), 6U);
    manual.Finish(5);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !library.IsFiltering(); }));
    // Runs 2, 4 and 5 were shown; runs 1 and 3 were dropped.
    EXPECT_EQ(applied, 3) << "the older run that ended last was dropped";
    // Added games are still being hidden, but none was added in this test, so all five distinct
    // hot games remain.
    EXPECT_EQ(library.Entries().size(), 5);
}

TEST_F(Fixture, LibraryCategoryIsClamped)
{
    auto& service = Start(Script);
    struct Case {
        // The category given to the constructor, the one set afterwards, and the one that must be
        // in force at the end.
        int initial, later, expected;
    };
    for (const Case& c : {Case{-5, -5, 0}, Case{7, 7, 1}, Case{0, 2, 1}, Case{1, -1, 0}}) {
        ManualRuns manual;
        Library library(&service, QString(), c.initial, nullptr, manual.Runner());
        EXPECT_EQ(library.CategoryIndex(), std::clamp(c.initial, 0, 1)) << c.initial;
        library.SetCategoryIndex(c.later);
        EXPECT_EQ(library.CategoryIndex(), c.expected) << c.initial << " then " << c.later;
        // Holds whether or not the second call starts a run: in the first case -5 is clamped to 0
        // twice, so the category does not change, and the newest request must still ask for 0.
        EXPECT_EQ(manual.runs.back().Request.Category, c.expected);
    }
}

} // namespace
} // namespace GameServiceTest
