// SPDX-License-Identifier: GPL-3.0-or-later
// The idle play page in a real window (offscreen) inside the library's frame, over the connect
// service with stand-in idle children: the header holds still from the page's first frame and
// while the page starts and pauses the waitlist, and the automatic start switch reads whole on the
// smallest page.
#include "GameListFixture.h"
#include "StandInIdleChildren.h"

#include "plugins/game-list/qml/GameListViews.h"
#include "plugins/game-list/viewmodels/IdleAppsPageViewModel.h"
#include "steam-client/connect/SteamConnectService.h"

#include "QuickTestSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <optional>

using namespace GameListTest;
using Veyra::Zentrix::Client::GameLibrarySettings;
using Veyra::Zentrix::Client::SteamConnectService;

namespace {

class IdlePageView : public ViewModelFixture
{
protected:
    void SetUp() override
    {
        ViewModelFixture::SetUp();
        ASSERT_TRUE(children.Valid());
        SteamConnectService::Dependencies deps;
        deps.Notify = [](const QString&) {};
        connect = std::make_unique<SteamConnectService>(std::move(deps));
        GameListEnvironment::Current().Connect = connect.get();
        Load({MakeApp(10, "World Strike"), MakeApp(20, "World Fortress")});
        GameLibrarySettings::AFKAppList().Add(10u, QStringLiteral("World Strike"));
        GameLibrarySettings::AFKAppList().Add(20u, QStringLiteral("World Fortress"));
        RegisterGameListTypes();
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
    }
    void TearDown() override
    {
        // The page goes first, while its window still holds it.
        frame.reset();
        engine.reset();
        connect->Dispose();
        connect.reset();
        ViewModelFixture::TearDown();
    }
    // The library's frame at `size` with the idle section chosen.
    void Show(QSize size, bool settle = true)
    {
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/Lumora/GameList/MainFramePage.qml")));
        frame.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_NE(frame, nullptr) << component.errorString().toStdString();
        window.resize(size);
        frame->setParentItem(window.contentItem());
        frame->setSize(QSizeF(size));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Chosen as a person chooses it, once the frame shows the library.
        QTest::qWait(200);
        // What the first frame drawn with the page shows of its header.
        firstTitleSize = 0;
        const auto drawn = QObject::connect(&window, &QQuickWindow::afterAnimating, &window, [this] {
            if (firstTitleSize != 0)
                return;
            for (QQuickItem* item : Sections()) {
                if (!item->isVisible() || !item->property("viewModel").value<IdleAppsPageViewModel*>())
                    continue;
                QQuickItem* title = LumoraTest::ItemNamed(item, QStringLiteral("pageTitle"));
                QQuickItem* actions = LumoraTest::ItemNamed(item, QStringLiteral("optionsRegion"));
                if (title && actions && title->height() > 0) {
                    firstTitleSize = title->property("font").value<QFont>().pixelSize();
                    firstTitle = LumoraTest::SceneRect(title);
                    firstActions = LumoraTest::SceneRect(actions);
                }
            }
        });
        frame->setProperty("currentIndex", 2);
        page = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QQuickItem* item : Sections()) {
                if (item->isVisible() && item->property("viewModel").value<IdleAppsPageViewModel*>())
                    page = item;
            }
            return page != nullptr && Find("pageTitle") != nullptr && Find("pageTitle")->height() > 0;
        }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return firstTitleSize != 0; }));
        QObject::disconnect(drawn);
        if (settle)
            Settle();
    }
    QList<QQuickItem*> Sections()
    {
        QQuickItem* sections = LumoraTest::ItemNamed(frame.get(), QStringLiteral("sectionPages"));
        QList<QQuickItem*> pages;
        if (sections)
            for (QQuickItem* loader : sections->childItems())
                pages += loader->childItems();
        return pages;
    }
    QQuickItem* Find(const char* name) { return LumoraTest::ItemNamed(page, QString::fromLatin1(name)); }
    IdleAppsPageViewModel* ViewModel() { return page->property("viewModel").value<IdleAppsPageViewModel*>(); }
    // Lets the layouts and the header's animations come to rest.
    void Settle()
    {
        QTest::qWait(400);
        QCoreApplication::processEvents();
    }

    int firstTitleSize = 0;
    QRectF firstTitle;
    QRectF firstActions;
    LumoraTest::StandInIdleChildren children;
    std::unique_ptr<SteamConnectService> connect;
    QQuickWindow window;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickItem> frame;
    QQuickItem* page = nullptr;
};

} // namespace

TEST_F(IdlePageView, TheHeaderHoldsStillWhileTheWaitlistStartsAndPauses)
{
    // The main window's default size less the navigation pane and the title bar, and its smallest.
    struct Case {
        QSize size;
        int titleSize;
    };
    for (const Case& c : {Case{QSize(880, 632), 36}, Case{QSize(456, 460), 28}}) {
        SCOPED_TRACE(c.size.width());
        ASSERT_NO_FATAL_FAILURE(Show(c.size, false));
        QQuickItem* title = Find("pageTitle");
        QQuickItem* actions = Find("optionsRegion");
        ASSERT_TRUE(title && actions);
        Settle();
        EXPECT_EQ(title->property("font").value<QFont>().pixelSize(), c.titleSize);
        const QRectF titleAtRest = LumoraTest::SceneRect(title);
        const QRectF actionsAtRest = LumoraTest::SceneRect(actions);
        for (const bool running : {true, false}) {
            SCOPED_TRACE(running ? "running" : "paused");
            ViewModel()->RunOrStopAll();
            ASSERT_EQ(ViewModel()->RunState(), running);
            Settle();
            EXPECT_EQ(LumoraTest::SceneRect(title), titleAtRest);
            EXPECT_EQ(LumoraTest::SceneRect(actions).y(), actionsAtRest.y());
            EXPECT_EQ(LumoraTest::SceneRect(actions).height(), actionsAtRest.height());
        }
    }
}

TEST_F(IdlePageView, TheHeaderIsInPlaceFromItsFirstFrame)
{
    // The header as the page first shows it is the header at rest: it does not grow into place
    // from the narrow header of a page that had no width yet, and its actions do not move.
    for (const QSize size : {QSize(880, 632), QSize(456, 460)}) {
        SCOPED_TRACE(size.width());
        ASSERT_NO_FATAL_FAILURE(Show(size, false));
        const int drawnSize = firstTitleSize;
        const QRectF drawnTitle = firstTitle;
        const QRectF drawnActions = firstActions;
        Settle();
        QQuickItem* title = Find("pageTitle");
        QQuickItem* actions = Find("optionsRegion");
        ASSERT_TRUE(title && actions);
        EXPECT_EQ(drawnSize, title->property("font").value<QFont>().pixelSize());
        EXPECT_EQ(drawnTitle, LumoraTest::SceneRect(title));
        EXPECT_EQ(drawnActions, LumoraTest::SceneRect(actions));
        EXPECT_TRUE(LumoraTest::SceneRect(page).contains(LumoraTest::SceneRect(actions)))
            << "the actions run past the page";
    }
}

// Each tile shows whether its game idles with a dot before its state, green while it runs and
// red while it is paused, both plain to see on the light theme's white card.
TEST_F(IdlePageView, EachTileShowsItsStateWithADotThatStandsOut)
{
    ASSERT_NO_FATAL_FAILURE(Show(QSize(880, 632)));
    QColor runningColour;
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "running" : "paused");
        ViewModel()->RunOrStopAll();
        ASSERT_EQ(ViewModel()->RunState(), running);
        Settle();
        const std::vector<QQuickItem*> dots = LumoraTest::ItemsNamed(page, QStringLiteral("idleStateDot"));
        ASSERT_FALSE(dots.empty());
        for (QQuickItem* dot : dots) {
            EXPECT_TRUE(dot->isVisible());
            EXPECT_GT(dot->width(), 0);
            const QColor colour = dot->property("color").value<QColor>();
            EXPECT_GE(LumoraTest::ContrastRatio(colour, Qt::white), 3.0) << colour.name().toStdString();
            if (running)
                runningColour = colour;
            else
                EXPECT_NE(colour, runningColour) << "a paused game's dot reads as a running one's";
        }
    }
}

// A game's long name takes a second line on its tile rather than being cut; a name longer still
// is cut, and the pointer on it shows it whole.
TEST_F(IdlePageView, ALongGameNameReadsWholeOnItsTile)
{
    const QString longName = QStringLiteral("ELDEN RING (modded)");
    const QString longest = QStringLiteral("The Very Long Adventure of a Game Whose Name Never Ends, Definitive "
                                           "Edition with Every Expansion and Soundtrack");
    Load({MakeApp(10, "World Strike"), MakeApp(30, longName.toStdString()), MakeApp(40, longest.toStdString())});
    GameLibrarySettings::AFKAppList().Add(30u, longName);
    GameLibrarySettings::AFKAppList().Add(40u, longest);
    for (const QSize size : {QSize(880, 632), QSize(456, 460)}) {
        SCOPED_TRACE(size.width());
        ASSERT_NO_FATAL_FAILURE(Show(size));
        // The two long names are the last of the waitlist.
        QQuickItem* tiles = Find("idleTiles");
        ASSERT_NE(tiles, nullptr);
        QMetaObject::invokeMethod(tiles, "positionViewAtEnd");
        QCoreApplication::processEvents();
        QQuickItem* whole = nullptr;
        QQuickItem* cut = nullptr;
        for (QQuickItem* name : LumoraTest::ItemsNamed(page, QStringLiteral("idleName"))) {
            if (name->property("text").toString() == longName)
                whole = name;
            if (name->property("text").toString() == longest)
                cut = name;
        }
        ASSERT_TRUE(whole && cut);
        EXPECT_FALSE(whole->property("truncated").toBool()) << "cut at " << whole->width();
        EXPECT_LE(whole->property("lineCount").toInt(), 2);
        EXPECT_TRUE(cut->property("truncated").toBool());
        EXPECT_EQ(cut->property("lineCount").toInt(), 2) << "cut only after two lines";
        // The two lines stay inside the tile, above nothing else of it.
        QQuickItem* tile = whole->parentItem()->parentItem()->parentItem();
        EXPECT_TRUE(LumoraTest::SceneRect(tile).contains(LumoraTest::SceneRect(whole)));
        EXPECT_LE(LumoraTest::SceneRect(whole).y() + whole->property("contentHeight").toReal(),
                  LumoraTest::SceneRect(tile).bottom());

        auto* tip = cut->findChild<QObject*>(QStringLiteral("idleNameTip"));
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->property("text").toString(), longest);
        QTest::mouseMove(&window, LumoraTest::SceneRect(cut).center().toPoint());
        EXPECT_TRUE(QTest::qWaitFor([&] { return tip->property("visible").toBool(); }))
            << "the pointer on the cut name shows it whole";
        EXPECT_FALSE(whole->findChild<QObject*>(QStringLiteral("idleNameTip"))->property("visible").toBool());
        QTest::mouseMove(&window, QPoint(1, size.height() - 1));
    }
}

TEST_F(IdlePageView, TheAutomaticStartSwitchReadsWholeAndSwitches)
{
    for (const QSize size : {QSize(880, 632), QSize(456, 460)}) {
        SCOPED_TRACE(size.width());
        ASSERT_NO_FATAL_FAILURE(Show(size));
        QQuickItem* box = Find("autoStartSwitch");
        ASSERT_NE(box, nullptr);
        auto* text = box->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->property("text").toString(),
                  QStringLiteral("Enable Idle Play Mode for waitlisted games upon launching Zentra Dadodev"));
        EXPECT_FALSE(text->property("truncated").toBool());
        EXPECT_LE(text->property("contentWidth").toReal() + text->property("leftPadding").toReal(), text->width() + 1);
        EXPECT_TRUE(LumoraTest::SceneRect(page).contains(LumoraTest::SceneRect(box)))
            << "the switch runs past the page";
        EXPECT_LE(LumoraTest::SceneRect(text).y() + text->property("contentHeight").toReal(),
                  LumoraTest::SceneRect(box).bottom() + 1);

        const bool before = GameLibrarySettings::IsAutoAFKApps().Value();
        const QPointF centre = box->mapToScene(QPointF(12, box->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        EXPECT_EQ(GameLibrarySettings::IsAutoAFKApps().Value(), !before);
        EXPECT_EQ(box->property("checked").toBool(), !before);
    }
}

// The tiles' buttons stand in one column whatever the names and ids beside them, and a long id
// keeps clear of its tile's button.
TEST_F(IdlePageView, TheTilesButtonsLineUpAndTheIdKeepsClearOfThem)
{
    Load({MakeApp(570, "Dota 2"), MakeApp(730, "Counter-Strike 2"), MakeApp(1245620, "ELDEN RING (modded)")});
    GameLibrarySettings::AFKAppList().Clear();
    GameLibrarySettings::AFKAppList().Add(570u, QStringLiteral("Dota 2"));
    GameLibrarySettings::AFKAppList().Add(730u, QStringLiteral("Counter-Strike 2"));
    GameLibrarySettings::AFKAppList().Add(1245620u, QStringLiteral("ELDEN RING (modded)"));
    for (const QSize size : {QSize(620, 632), QSize(880, 632), QSize(456, 460)}) {
        SCOPED_TRACE(size.width());
        ASSERT_NO_FATAL_FAILURE(Show(size));
        const std::vector<QQuickItem*> buttons = LumoraTest::ItemsNamed(page, QStringLiteral("idleRunStop"));
        const std::vector<QQuickItem*> states = LumoraTest::ItemsNamed(page, QStringLiteral("idleStatus"));
        ASSERT_EQ(buttons.size(), 3u);
        ASSERT_EQ(states.size(), 3u);
        std::optional<qreal> offset;
        for (size_t i = 0; i < buttons.size(); ++i) {
            // The button's place within its tile (the tile is the row's parent).
            QQuickItem* tile = buttons[i]->parentItem()->parentItem();
            const qreal x = buttons[i]->mapToItem(tile, QPointF(0, 0)).x();
            if (!offset)
                offset = x;
            EXPECT_NEAR(x, *offset, 1.0) << "tile " << i << "'s button stands apart from the others'";
            // Every status belongs to the tile of the button found in the same order.
            QQuickItem* status = nullptr;
            for (QQuickItem* s : states)
                if (s->parentItem()->parentItem()->parentItem() == buttons[i]->parentItem())
                    status = s;
            ASSERT_NE(status, nullptr);
            EXPECT_FALSE(status->property("truncated").toBool()) << qPrintable(status->property("text").toString());
            const qreal textRight = LumoraTest::SceneRect(status).x() + status->property("contentWidth").toReal();
            EXPECT_LE(textRight + 4, LumoraTest::SceneRect(buttons[i]).x())
                << qPrintable(status->property("text").toString()) << " runs against the button";
        }
    }
}
