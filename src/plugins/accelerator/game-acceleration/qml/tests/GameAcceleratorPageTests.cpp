// SPDX-License-Identifier: GPL-3.0-or-later
// The page loads from its compiled module and, without the partner library, says so and shows
// nothing of the game list.
#include "plugins/accelerator/game-acceleration/viewmodels/GameAcceleratorViewModels.h"

#include "plugins/accelerator/game-acceleration/testing/GameServiceTestSupport.h"

#include "QuickTestSupport.h"

#include "ui-kit/controls/ThemeVariant.h"

#include "common/core/common/TaskExtensions.h"

#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <map>

namespace GameServiceTest {
namespace {

using Fixture = GameServiceTest::Fixture;

// The page from its compiled module, with the view model set as the frame sets it.
std::unique_ptr<QQuickItem> LoadPage(QQmlEngine& engine, GameAcceleratorPageViewModel& viewModel, QString& error)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Lumora/Accelerator/Game/GameAcceleratorPage.qml")));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(&viewModel))}}));
    error = component.errorString();
    if (!qobject_cast<QQuickItem*>(object.get())) {
        return nullptr;
    }
    return std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem*>(object.release()));
}

// The page shown in `window` at `size`, as the frame shows it; null when it does not load.
std::unique_ptr<QQuickItem> ShowPage(QQmlEngine& engine, GameAcceleratorPageViewModel& viewModel, QQuickWindow& window,
                                     QSize size, QString& error)
{
    std::unique_ptr<QQuickItem> page = LoadPage(engine, viewModel, error);
    if (page) {
        window.resize(size);
        page->setParentItem(window.contentItem());
        page->setSize(size);
        window.show();
    }
    return page;
}

QQuickItem* Named(QQuickItem* root, const char* name)
{
    return root->findChild<QQuickItem*>(QString::fromLatin1(name));
}

// The visual items under `root` with this name, at any depth.
void CollectNamed(QQuickItem* root, const QString& name, QList<QQuickItem*>& found)
{
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name)
            found.append(child);
        CollectNamed(child, name, found);
    }
}

// The shown text items under `root` that read `text`, at any depth.
void CollectText(QQuickItem* root, const QString& text, QList<QQuickItem*>& found)
{
    if (root->isVisible() && root->inherits("QQuickText") && root->property("text").toString() == text)
        found.append(root);
    for (QQuickItem* child : root->childItems())
        CollectText(child, text, found);
}

TEST_F(Fixture, WithoutThePartnerLibraryThePageSaysItIsNotAvailable)
{
    Tessaly::XunYouSDK::SetResolver([] { return nullptr; });
    Tessaly::XunYouSDK::ResetForTesting();
    auto& service = Start(R"({})");
    GameAcceleratorPageViewModel viewModel(&service);

    QQmlEngine engine;
    QString error;
    const std::unique_ptr<QQuickItem> page = LoadPage(engine, viewModel, error);
    ASSERT_TRUE(page) << qPrintable(error);
    QQuickItem* root = page.get();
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
    const std::unique_ptr<QQuickItem> page = LoadPage(engine, viewModel, error);
    ASSERT_TRUE(page) << qPrintable(error);
    QQuickItem* root = page.get();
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

// The library's cards are its items: adding a game shows the "Added" badge on its card at once,
// and the filter run that follows keeps every card it still shows.
TEST_F(Fixture, LibraryCardsChangeInPlaceWhenAGameIsAdded)
{
    auto& service = Start(R"({"installed": true, "running": true,
        "all_games": {"data": {"gamelist": [{"game_id": 1, "game_name": "原神"}, {"game_id": 2, "game_name": "Apex Legends"}]}},
        "hot_games": {"data": {"gamelist": [{"game_id": 2, "game_name": "Apex Legends"}]}}})");
    GameAcceleratorPageViewModel viewModel(&service);
    QQmlEngine engine;
    QString error;
    const std::unique_ptr<QQuickItem> page = LoadPage(engine, viewModel, error);
    ASSERT_TRUE(page) << qPrintable(error);
    QQuickItem* root = page.get();
    QQuickWindow window;
    window.resize(1000, 800);
    root->setParentItem(window.contentItem());
    root->setSize({1000, 800});
    window.show();

    viewModel.openGameLibrary();
    auto* library = qobject_cast<GameLibraryDialogViewModel*>(viewModel.GameLibrary());
    ASSERT_NE(library, nullptr);
    library->SetCategoryIndex(1);
    const auto card = [&](int id) -> QQuickItem* {
        QList<QQuickItem*> cards;
        // The dialog is a popup: its cards lie in the window's overlay, not under the page.
        CollectNamed(window.contentItem(), QStringLiteral("libraryCard"), cards);
        for (QQuickItem* c : cards)
            if (c->property("item").value<QObject*>() == library->Item(id))
                return c;
        return nullptr;
    };
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !library->IsFiltering() && card(1) && card(2); }));
    QPointer<QQuickItem> apex = card(2);
    const auto part = [&](const char* name) {
        QList<QQuickItem*> found;
        CollectNamed(apex, QString::fromLatin1(name), found);
        return found.size() == 1 ? found.front() : nullptr;
    };
    ASSERT_TRUE(part("libraryAddedBadge") && part("libraryAdd") && part("libraryAccelerate"));
    EXPECT_FALSE(part("libraryAddedBadge")->isVisible());
    EXPECT_TRUE(part("libraryAdd")->isVisible());

    library->add(2);
    EXPECT_TRUE(part("libraryAddedBadge")->isVisible()) << "before any filter result";
    EXPECT_FALSE(part("libraryAdd")->isVisible());
    EXPECT_TRUE(part("libraryAccelerate")->isVisible());
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !library->IsFiltering(); }));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    ASSERT_FALSE(apex.isNull()) << "the card was not made anew";
    EXPECT_EQ(card(2), apex.data());
    library->close();
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return viewModel.GameLibrary() == nullptr; }));
}

// A library that gives no game list: the library dialog says the list could not be read, with a
// retry, instead of "No matching games found".
TEST_F(Fixture, ALibraryThatGivesNoGameListIsShownAsSuch)
{
    auto& service = Start(R"({"installed": true, "all_games": {"fail": -1}, "hot_games": {"fail": -1}})");
    GameAcceleratorPageViewModel viewModel(&service);
    QQmlEngine engine;
    QString error;
    QQuickWindow window;
    const std::unique_ptr<QQuickItem> page = ShowPage(engine, viewModel, window, {1000, 800}, error);
    ASSERT_TRUE(page) << qPrintable(error);

    viewModel.openGameLibrary();
    auto* library = qobject_cast<GameLibraryDialogViewModel*>(viewModel.GameLibrary());
    ASSERT_NE(library, nullptr);
    const auto shown = [&](const char* name) {
        QList<QQuickItem*> found;
        CollectNamed(window.contentItem(), QString::fromLatin1(name), found);
        return found.size() == 1 && found.front()->isVisible();
    };
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return library->CatalogFailed() && !library->IsFiltering(); }));
    Settle();
    EXPECT_TRUE(shown("libraryFailed"));
    EXPECT_TRUE(shown("libraryRetry"));
    EXPECT_FALSE(shown("libraryEmpty"));

    // The library answers again: the retry reads the list, and the failure goes.
    fake_.Script(R"({"installed": true, "all_games": {"data": {"gamelist": [{"game_id": 1, "game_name": "A"}]}},
                     "hot_games": {"data": {"gamelist": []}}})");
    library->refresh();
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !library->CatalogFailed() && !library->IsFiltering(); }));
    Settle();
    EXPECT_FALSE(shown("libraryFailed"));
    library->close();
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return viewModel.GameLibrary() == nullptr; }));
}

// In the library at the width of a wide window a long game name that the card has room for reads
// whole beside its "Add" button and the add-and-accelerate one.
TEST_F(Fixture, ALongGameNameReadsWholeInTheLibraryWhereItsCardHasRoom)
{
    auto& service = Start(R"({"installed": true, "running": true,
        "all_games": {"data": {"gamelist": [{"game_id": 5, "game_name": "PUBG: BATTLEGROUNDS"}]}},
        "hot_games": {"data": {"gamelist": [{"game_id": 5, "game_name": "PUBG: BATTLEGROUNDS"}]}}})");
    GameAcceleratorPageViewModel viewModel(&service);
    QQmlEngine engine;
    QString error;
    QQuickWindow window;
    const std::unique_ptr<QQuickItem> page = ShowPage(engine, viewModel, window, {1100, 820}, error);
    ASSERT_TRUE(page) << qPrintable(error);

    viewModel.openGameLibrary();
    auto* library = qobject_cast<GameLibraryDialogViewModel*>(viewModel.GameLibrary());
    ASSERT_NE(library, nullptr);
    library->SetCategoryIndex(1);
    QList<QQuickItem*> names;
    ASSERT_TRUE(LumoraTest::WaitUntil([&] {
        Settle();
        window.grabWindow();
        names.clear();
        QList<QQuickItem*> cards;
        CollectNamed(window.contentItem(), QStringLiteral("libraryCard"), cards);
        for (QQuickItem* card : cards)
            CollectText(card, QStringLiteral("PUBG: BATTLEGROUNDS"), names);
        return !library->IsFiltering() && names.size() == 1;
    })) << names.size();
    EXPECT_FALSE(names.front()->property("truncated").toBool())
        << names.front()->width() << " for " << names.front()->implicitWidth();
    library->close();
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return viewModel.GameLibrary() == nullptr; }));
}

// While one game starts, its "Starting acceleration..." and the other games' "Accelerate" buttons
// are disabled, and their captions still stand out from the button by at least 3 : 1, in the light
// and the dark theme.
TEST_F(Fixture, DisabledAccelerateButtonsStayReadable)
{
    auto& service = Start(R"({"installed": true, "running": true, "on_start": [{"state": 401}],
        "all_games": {"data": {"gamelist": [{"game_id": 1, "game_name": "原神"}, {"game_id": 2, "game_name": "Dota 2"}]}},
        "hot_games": {"data": {"gamelist": []}},
        "gameinfo": {"1": {"gameinfo": {"game_id": 1, "game_area": [{"area_id": 8, "area_name": "Asia"}]}}}})");
    GameAcceleratorPageViewModel viewModel(&service);
    auto* first = service.AddOrGetMyGame(service.AllGames()->at(0), nullptr, false);
    service.AddOrGetMyGame(service.AllGames()->at(1), nullptr, false);
    first->SetSelectedArea(XunYouGameViewModel::Area{8, "Asia", nullptr});
    Veyra::Common::TaskExtensions::ForgetAndDispose(service.GameAccelerator(first));
    ASSERT_TRUE(LumoraTest::WaitUntil([&] {
        Settle();
        return service.CurrentAcceleratorGame() == first && first->IsAccelerating();
    }));

    for (const char* theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        QQmlEngine engine;
        QString error;
        const std::unique_ptr<QQuickItem> page = LoadPage(engine, viewModel, error);
        ASSERT_TRUE(page) << qPrintable(error);
        Veyra::Zentrix::Client::SetThemeVariant(engine,
                                                Veyra::Zentrix::Client::ThemeVariantNamed(QString::fromLatin1(theme)));
        QQuickWindow window;
        window.setColor(QString::fromLatin1(theme) == QLatin1String("dark") ? QColor(0x20, 0x20, 0x20)
                                                                            : QColor(0xF3, 0xF3, 0xF3));
        window.resize(1000, 700);
        page->setParentItem(window.contentItem());
        page->setSize({1000, 700});
        window.show();
        // The other games' "Accelerate" and the starting game's "Starting acceleration...".
        for (const char* name : {"accelerateButton", "stopButton"}) {
            SCOPED_TRACE(name);
            QQuickItem* button = nullptr;
            ASSERT_TRUE(LumoraTest::WaitUntil([&] {
                Settle();
                QList<QQuickItem*> buttons;
                CollectNamed(page.get(), QString::fromLatin1(name), buttons);
                button = nullptr;
                for (QQuickItem* each : buttons)
                    if (each->isVisible() && !each->isEnabled() && each->width() > 0)
                        button = each;
                return button != nullptr;
            }));
            const QImage image = window.grabWindow();
            const QRect area = button->mapRectToScene({0, 0, button->width(), button->height()}).toAlignedRect();
            // The button's fill is its most common colour; the caption's ink the one farthest from it.
            std::map<QRgb, int> counts;
            for (int y = area.top() + 3; y < area.bottom() - 2; ++y)
                for (int x = area.left() + 3; x < area.right() - 2; ++x)
                    ++counts[image.pixel(x, y)];
            ASSERT_FALSE(counts.empty());
            const QRgb fill = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                                  return a.second < b.second;
                              })->first;
            double best = 1;
            for (const auto& [pixel, count] : counts)
                best = std::max(best, LumoraTest::ContrastRatio(QColor(pixel), QColor(fill)));
            EXPECT_GE(best, 3.0) << "fill " << qPrintable(QColor(fill).name());
        }
    }
}

// At the program's default window size the picker opened from a page in a tab area below the
// window's header covers the whole window and its area list has room; its header names the game.
TEST_F(Fixture, TheRegionPickerTakesItsHeightFromTheWindowNotTheTabArea)
{
    auto& service = Start(R"({"installed": true, "running": true, "gameinfo": {"7": {"gameinfo": {"game_id": 7,
        "game_area": [{"area_id": 1, "area_name": "Asia", "game_server": [{"server_id": 11, "server_name": "Tokyo"}]},
                      {"area_id": 2, "area_name": "Europe", "game_server": []}]}}}})");
    auto* entry =
        service.AddOrGetMyGame({7, "原神", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt}, nullptr, false);
    GameAcceleratorPageViewModel viewModel(&service);
    QQmlEngine engine;
    QString error;
    const std::unique_ptr<QQuickItem> page = LoadPage(engine, viewModel, error);
    ASSERT_TRUE(page) << qPrintable(error);
    QQuickWindow window;
    window.resize(960, 680);
    // The tab area of the main window: what is left below its title, navigation and tabs.
    QQuickItem tabArea(window.contentItem());
    tabArea.setPosition({0, 330});
    tabArea.setSize({960, 350});
    page->setParentItem(&tabArea);
    page->setSize(tabArea.size());
    window.show();

    service.acceleratorChangeAreaCommand(entry);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return service.RegionPicker() != nullptr; }));
    // The picker is a modal popup of the window: its lists lie in the window's overlay.
    QQuickItem* areas = nullptr;
    ASSERT_TRUE(LumoraTest::WaitUntil([&] {
        QCoreApplication::processEvents();
        QList<QQuickItem*> found;
        QQuickItem* root =
            window.contentItem()->parentItem() ? window.contentItem()->parentItem() : window.contentItem();
        CollectNamed(root, QStringLiteral("areaList"), found);
        areas = found.size() == 1 ? found.front() : nullptr;
        return areas && areas->isVisible();
    }));
    // 680 - 220 = 460, clamped to 450: what is left of it below the header card and the filter.
    EXPECT_GE(areas->height(), 250) << areas->height();
    const QRectF shown = areas->mapRectToScene(QRectF(0, 0, areas->width(), areas->height()));
    EXPECT_GE(shown.top(), 0);
    EXPECT_LE(shown.bottom(), 680) << "inside the window";
    QList<QQuickItem*> names;
    CollectNamed(window.contentItem()->parentItem() ? window.contentItem()->parentItem() : window.contentItem(),
                 QStringLiteral("pickerGameName"), names);
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names.front()->property("text").toString(), QStringLiteral("原神"));

    // Cancelled, as the person would: the change of area that waits for the picker ends.
    QMetaObject::invokeMethod(service.RegionPicker(), "complete", Q_ARG(int, 0));
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return service.RegionPicker() == nullptr; }));
}

// The partner client's buttons in the page's header stay inside the page beside the title at the
// widths of the default and the smallest window, their captions on at most two lines; where even
// two lines are not enough the caption is cut and the pointer on the button shows it whole.
TEST_F(Fixture, ThePartnerClientButtonsFitTheHeaderAndOfferACutCaptionWhole)
{
    auto& service = Start(R"({"installed": true, "running": false})");
    GameAcceleratorPageViewModel viewModel(&service);
    QQmlEngine engine;
    QString error;
    const std::unique_ptr<QQuickItem> page = LoadPage(engine, viewModel, error);
    ASSERT_TRUE(page) << qPrintable(error);
    QQuickWindow window;
    window.resize(900, 400);
    page->setParentItem(window.contentItem());
    window.show();
    QQuickItem* title = Named(page.get(), "pageTitle");
    QQuickItem* show = Named(page.get(), "showPartnerClient");
    QQuickItem* install = Named(page.get(), "installPartnerClient");
    ASSERT_TRUE(title && show && install);
    const auto sceneRect = [](QQuickItem* item) { return item->mapRectToScene({0, 0, item->width(), item->height()}); };
    struct Case {
        double width;
        bool cut; // whether the install button's caption is cut
    };
    // The frame's width in the default window and in the smallest; a page narrower than those.
    for (const Case c : {Case{888, false}, Case{456, false}, Case{300, true}}) {
        SCOPED_TRACE(c.width);
        page->setSize({c.width, 400});
        QQuickItem* caption = install->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(caption, nullptr);
        const QRectF inside(20 - 0.5, 0, c.width - 40 + 1, 400);
        EXPECT_TRUE(LumoraTest::WaitUntil([&] {
            Settle();
            const QRectF titleText =
                sceneRect(title).adjusted(0, 0, title->property("contentWidth").toReal() - title->width(), 0);
            return show->isVisible() && install->isVisible() && inside.contains(sceneRect(show)) &&
                   inside.contains(sceneRect(install)) && inside.contains(titleText) &&
                   !sceneRect(show).intersects(sceneRect(install)) && !sceneRect(show).intersects(titleText) &&
                   !sceneRect(install).intersects(titleText) && caption->property("truncated").toBool() == c.cut;
        })) << sceneRect(title).x()
            << "+" << title->property("contentWidth").toReal() << " " << sceneRect(show).x() << "+" << show->width()
            << " " << sceneRect(install).x() << "+" << install->width();
        if (!c.cut)
            continue;
        // The pointer on the cut button: its tool tip shows the whole caption, outside the page.
        const QPointF at = sceneRect(install).center();
        QMouseEvent move(QEvent::MouseMove, at, window.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &move);
        const QString whole = install->property("text").toString();
        EXPECT_TRUE(LumoraTest::WaitUntil([&] {
            QCoreApplication::processEvents();
            QQuickItem* root =
                window.contentItem()->parentItem() ? window.contentItem()->parentItem() : window.contentItem();
            QList<QQuickItem*> texts;
            for (QQuickItem* item : root->childItems())
                if (item != page.get())
                    CollectText(item, whole, texts);
            return !texts.isEmpty();
        })) << "no tool tip with "
            << qPrintable(whole) << "; hovered: " << install->property("hovered").toBool();
    }
}

} // namespace
} // namespace GameServiceTest

// Views need a GUI application; the offscreen platform serves.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Controls follow the pointer as on a desktop (the offscreen platform turns that off).
    qputenv("QT_QUICK_CONTROLS_HOVER_ENABLED", "1");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
