// SPDX-License-Identifier: GPL-3.0-or-later
#include "game-viewmodels/GameAcceleratorViewModels.h"

#include "game-testing/GameServiceTestSupport.h"

namespace GameServiceTest {
namespace {

const std::string Script = R"({"installed": true, "running": true, "speed": [],
    "all_games": {"data": {"gamelist": [{"game_id": 1, "game_name": "原神"}, {"game_id": 2, "game_name": "Apex Legends"},
                                         {"game_id": 3, "game_name": "中国象棋"}]}},
    "hot_games": {"data": {"gamelist": [{"game_id": 3, "game_name": "中国象棋"}, {"game_id": 2, "game_name": "Apex"},
                                         {"game_id": 3, "game_name": "dup"}, {"game_id": 4, "game_name": "Dota 2"},
                                         {"game_id": 5, "game_name": "CS2"}, {"game_id": 6, "game_name": "Six"}]}},
    "gameinfo": {"1": {"gameinfo": {"game_id": 1, "game_area": [{"area_id": 8, "area_name": "Asia"}]}}}})";

using Fixture = GameServiceTest::Fixture;

TEST_F(Fixture, MyGamesTabFiltersSortsAndSummarises)
{
    auto& service = Start(Script);
    GameAcceleratorPageViewModel page(&service);
    EXPECT_TRUE(page.IsCompletelyEmpty());
    ASSERT_EQ(page.QuickPickHotGames().size(), 4) << "the first four distinct hot games";
    EXPECT_EQ(page.QuickPickHotGames()[0].toMap().value(QStringLiteral("id")).toInt(), 3);

    page.quickAddHotGame(3);
    page.quickAddHotGame(4);
    auto* genshin = service.AddOrGetMyGame(Tessaly::Models::XunYouGame{1, "原神"}, nullptr, false);
    EXPECT_EQ(page.TotalGamesCount(), 3);
    EXPECT_EQ(page.SummaryText(), QStringLiteral("My Games · 3"));
    EXPECT_EQ(page.AllFilterLabel(), QStringLiteral("All (3)"));

    page.SetSearchText(QStringLiteral("zgxq"));
    ASSERT_EQ(page.FilteredGameList().size(), 1);
    EXPECT_EQ(page.FilteredGameList()[0]->Id(), 3);
    EXPECT_EQ(page.SummaryText(), QStringLiteral("Found 1 of 3 for \"zgxq\""));
    page.SetSearchText(QStringLiteral("nothing"));
    EXPECT_TRUE(page.IsFilteredEmpty());
    page.clearFilter();
    EXPECT_EQ(page.FilteredGameList().size(), 3);

    page.SetSelectedFilterIndex(1);
    EXPECT_TRUE(page.FilteredGameList().isEmpty()) << "nothing accelerated yet";
    genshin->SetSelectedArea(XunYouGameViewModel::Area{8, "Asia", nullptr});
    LumoraTest::Await(service.GameAccelerator(genshin));
    Settle();
    ASSERT_TRUE(genshin->IsAccelerated());
    EXPECT_EQ(page.RecentFilterLabel(), QStringLiteral("Recent (1)"));
    ASSERT_EQ(page.FilteredGameList().size(), 1);
    page.SetSelectedFilterIndex(0);
    EXPECT_EQ(page.FilteredGameList().front(), genshin) << "the accelerated game sorts first";
}

TEST_F(Fixture, LibraryAddAndAccelerateStartsTheChosenGame)
{
    auto& service = Start(Script);
    GameAcceleratorPageViewModel page(&service);
    bool done = false;
    [](GameAcceleratorPageViewModel& p, bool& finished) -> QCoro::Task<> {
        co_await p.OpenGameLibraryAsync(std::nullopt, std::nullopt);
        finished = true;
    }(page, done);
    auto* library = qobject_cast<GameLibraryDialogViewModel*>(page.GameLibrary());
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->CategoryIndex(), 0) << "no query: hot games";
    ASSERT_EQ(library->Entries().size(), 5);
    EXPECT_EQ(library->Entries()[0].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("中国象棋"));

    library->SetCategoryIndex(1);
    library->SetSearchText(QStringLiteral("yuan"));
    ASSERT_EQ(library->Entries().size(), 1);
    library->add(2);
    library->SetSearchText(QString());
    EXPECT_EQ(library->CountText(), QStringLiteral("Showing 6 of 6 · 1 added"));
    library->SetHideAdded(true);
    EXPECT_EQ(library->Entries().size(), 5) << "game 2 is hidden";
    EXPECT_EQ(library->CountText(), QStringLiteral("Showing 5 of 6 · 1 added"));
    library->add(1);
    library->SetCategoryIndex(0);
    EXPECT_EQ(library->CountText(), QStringLiteral("Showing 4 of 5 · 1 added"))
        << "of the hot games only game 2 is added (game 1 is not hot)";
    library->SetCategoryIndex(1);
    library->SetHideAdded(false);
    EXPECT_TRUE(Toasted(QStringLiteral("Added to game list")));

    library->addAndAccelerate(1);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return service.RegionPicker() != nullptr; }))
        << "a new game has no region yet";
    auto* picker = qobject_cast<GameInfoPageViewModel*>(service.RegionPicker());
    picker->SelectAreaAt(0);
    EXPECT_TRUE(picker->CanConfirm()) << "an area without servers";
    picker->complete(2);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return done; }));
    EXPECT_EQ(page.GameLibrary(), nullptr);
    ASSERT_NE(service.CurrentAcceleratorGame(), nullptr);
    EXPECT_EQ(service.CurrentAcceleratorGame()->Id(), 1);
}

} // namespace
} // namespace GameServiceTest
