// SPDX-License-Identifier: GPL-3.0-or-later
// The page loads from its compiled module and, without the partner library, says so and shows
// nothing of the game list.
#include "game-viewmodels/GameAcceleratorViewModels.h"

#include "game-testing/GameServiceTestSupport.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace GameServiceTest {
namespace {

using Fixture = GameServiceTest::Fixture;

// The page from its compiled module, with the view model set as the frame sets it.
std::unique_ptr<QObject> LoadPage(QQmlEngine& engine, GameAcceleratorPageViewModel& viewModel, QString& error)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Lumora/Accelerator/Game/GameAcceleratorPage.qml")));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(&viewModel))}}));
    error = component.errorString();
    return object;
}

QQuickItem* Named(QQuickItem* root, const char* name)
{
    return root->findChild<QQuickItem*>(QString::fromLatin1(name));
}

TEST_F(Fixture, WithoutThePartnerLibraryThePageSaysItIsNotAvailable)
{
    Tessaly::XunYouSDK::SetResolver([] { return nullptr; });
    Tessaly::XunYouSDK::ResetForTesting();
    auto& service = Start(R"({})");
    GameAcceleratorPageViewModel viewModel(&service);

    QQmlEngine engine;
    QString error;
    std::unique_ptr<QObject> object = LoadPage(engine, viewModel, error);
    ASSERT_TRUE(object) << qPrintable(error);
    auto* root = qobject_cast<QQuickItem*>(object.get());
    ASSERT_NE(root, nullptr);
    ASSERT_NE(Named(root, "unavailableNote"), nullptr);
    EXPECT_TRUE(Named(root, "unavailableNote")->isVisible());
    EXPECT_FALSE(Named(root, "emptyState")->isVisible());
    EXPECT_FALSE(Named(root, "searchBox")->isVisible());
}

// Which of the list, the no-match card and the empty card shows follows the view model; the
// current game's card shows while a game is accelerated.
TEST_F(Fixture, ThePageShowsTheListOrTheEmptyStatesAndTheCurrentGame)
{
    auto& service = Start(R"({"installed": true, "running": true, "on_start": [{"state": 401}, {"state": 402}],
        "all_games": {"data": {"gamelist": [{"game_id": 1, "game_name": "原神"}]}},
        "hot_games": {"data": {"gamelist": [{"game_id": 1, "game_name": "原神"}]}},
        "gameinfo": {"1": {"gameinfo": {"game_id": 1, "game_area": [{"area_id": 8, "area_name": "Asia"}]}}}})");
    GameAcceleratorPageViewModel viewModel(&service);
    QQmlEngine engine;
    QString error;
    std::unique_ptr<QObject> object = LoadPage(engine, viewModel, error);
    ASSERT_TRUE(object) << qPrintable(error);
    auto* root = qobject_cast<QQuickItem*>(object.get());
    root->setSize({1000, 800});
    const auto shown = [&] {
        QStringList names;
        for (const char* name :
             {"emptyState", "quickPicks", "gameToolbar", "gameList", "noMatchState", "currentGameCard"})
            if (Named(root, name) && Named(root, name)->isVisible())
                names.append(QString::fromLatin1(name));
        return names;
    };
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("emptyState"), QStringLiteral("quickPicks")}));

    auto* game = service.AddOrGetMyGame(service.AllGames()->front(), nullptr, false);
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("gameToolbar"), QStringLiteral("gameList")}));
    viewModel.SetSearchText(QStringLiteral("zelda"));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("gameToolbar"), QStringLiteral("noMatchState")}));
    viewModel.clearFilter();

    game->SetSelectedArea(XunYouGameViewModel::Area{8, "Asia", nullptr});
    LumoraTest::Await(service.GameAccelerator(game));
    ASSERT_TRUE(LumoraTest::WaitUntil([&] {
        Settle();
        return game->IsAccelerated();
    }));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("gameToolbar"), QStringLiteral("gameList"),
                                    QStringLiteral("currentGameCard")}));
}

} // namespace
} // namespace GameServiceTest

// Views need a GUI application; the offscreen platform serves.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
