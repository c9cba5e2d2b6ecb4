// SPDX-License-Identifier: GPL-3.0-or-later
// The library at the smallest sizes the main window allows, in real windows (offscreen): the
// frame's tab strip stays inside the frame with the chosen tab in view, and the details and the
// edit dialog keep their buttons inside the window and their content inside the dialog. And the
// pages show the text table's texts rather than their English fallbacks.
#include "GameListFixture.h"

#include "plugins/game-list/qml/GameListViews.h"
#include "plugins/game-list/viewmodels/GameListPageViewModel.h"

#include "LayoutChecks.h"
#include "QuickTestSupport.h"
#include "ui-kit/texts/Strings.h"

#include <QDir>
#include <QImage>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace GameListTest;

namespace {

// The frame the main window gives the library at its smallest size (528 × 508 less the
// navigation pane of 72 and the title bar of 48), and the page below the frame's tab strip.
constexpr QSize kMinimumFrame(456, 460);
constexpr QSize kMinimumPage(456, 402);

// Whether `object`, its children or the items below it hold `text` in a text or text-list property.
bool HoldsText(const QObject* object, const QString& text)
{
    const QMetaObject* meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QVariant value = meta->property(i).read(object);
        if ((value.typeId() == QMetaType::QString && value.toString() == text) ||
            (value.typeId() == QMetaType::QStringList && value.toStringList().contains(text)))
            return true;
    }
    for (const QObject* child : object->children())
        if (HoldsText(child, text))
            return true;
    if (const auto* item = qobject_cast<const QQuickItem*>(object))
        for (const QQuickItem* child : item->childItems())
            if (child->parent() != object && HoldsText(child, text))
                return true;
    return false;
}

class NarrowLibrary : public ViewModelFixture
{
protected:
    void SetUp() override
    {
        ViewModelFixture::SetUp();
        auto app = MakeApp(1245620, "ELDEN RING Shadow of the Erdtree Deluxe Edition with a long name",
                           Veyra::SteamClient::SteamAppType::Game, 4, 1);
        app.Developer = std::string("A developer with a rather long studio name");
        app.Publisher = std::string("A publisher with a rather long company name");
        app.InstalledDir = "/home/player/.steam/steam/steamapps/common/ELDEN RING Shadow of the Erdtree";
        app.LaunchItems = std::vector<Veyra::SteamClient::SteamAppLaunchItem>{
            {"Play the game in its seamless co-op mode", "start_protected_game.exe", "-vulkan", std::nullopt,
             "windows"}};
        app.CloudQuota = 1LL << 30;
        app.CloudMaxnumFiles = 100;
        Veyra::SteamClient::SteamAppSaveFile rule;
        rule.Root = "WinAppDataRoaming";
        rule.Path = "EldenRing/{64BitSteamID}/a/folder/with/a/rather/long/name";
        rule.Pattern = "*.sl2";
        app.SaveFiles = std::vector<Veyra::SteamClient::SteamAppSaveFile>{rule};
        // Its artwork in a stand-in Steam folder, so that nothing is fetched from the network.
        const QString cache = steam.filePath(QStringLiteral("appcache/librarycache"));
        ASSERT_TRUE(QDir().mkpath(cache));
        for (const char* kind : {"header", "library_600x900", "library_hero", "logo"}) {
            QImage picture(46, 22, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            ASSERT_TRUE(picture.save(cache + QStringLiteral("/1245620_%1.jpg").arg(QLatin1String(kind))));
        }
        GameListEnvironment::Current().SteamDirectory = [this] { return steam.path().toStdString(); };
        Load({app});
        RegisterGameListTypes();
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
    }
    void TearDown() override
    {
        page.reset();
        engine.reset();
        ViewModelFixture::TearDown();
    }
    // Shows `view` of the library at `size` in the window.
    void Show(const char* view, QSize size)
    {
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/Lumora/GameList/") + QLatin1String(view)));
        page.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_NE(page, nullptr) << component.errorString().toStdString();
        window.resize(size);
        page->setParentItem(window.contentItem());
        page->setSize(QSizeF(size));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QQuickItem* Find(const char* name)
    {
        return LumoraTest::ItemNamed(window.contentItem(), QString::fromLatin1(name));
    }
    GameListPageViewModel* List()
    {
        return qobject_cast<GameListPageViewModel*>(page->property("viewModel").value<QObject*>());
    }
    // The open dialog's buttons lie inside the window, and its content inside the dialog.
    void ExpectDialogFits(const char* dialogName, const char* what)
    {
        SCOPED_TRACE(what);
        QObject* dialog = page->findChild<QObject*>(QLatin1String(dialogName));
        ASSERT_NE(dialog, nullptr);
        auto* content = dialog->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(content, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return content->isVisible() && content->width() > 0; }));
        QCoreApplication::processEvents();
        const QRectF inside(QPointF(0, 0), QSizeF(window.size()));
        EXPECT_TRUE(inside.contains(LumoraTest::SceneRect(content))) << "the dialog is not inside the window";
        for (const char* name : {"dialogAccept", "dialogReject"}) {
            QQuickItem* button = LumoraTest::ItemNamed(content, QString::fromLatin1(name));
            ASSERT_NE(button, nullptr) << name;
            if (!button->isVisible())
                continue;
            EXPECT_GT(button->width(), 0) << name;
            EXPECT_TRUE(inside.contains(LumoraTest::SceneRect(button))) << name << " is not inside the window";
        }
        const QQuickItem* wide = LumoraTest::PastTheEdges(content, content);
        EXPECT_EQ(wide, nullptr) << (wide ? wide->metaObject()->className() : "") << " "
                                 << (wide ? wide->objectName().toStdString() : "") << " reaches past the dialog";
    }

    QTemporaryDir steam;
    QQuickWindow window;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickItem> page;
};

} // namespace

TEST_F(NarrowLibrary, TheTabStripStaysInsideTheFrameWithTheChosenTabInView)
{
    // The frame at the main window's smallest size, and narrower still (a larger font or longer
    // texts have the same effect): the strip scrolls its tabs.
    for (const int width : {kMinimumFrame.width(), 360, 240}) {
        SCOPED_TRACE(width);
        ASSERT_NO_FATAL_FAILURE(Show("MainFramePage.qml", QSize(width, kMinimumFrame.height())));
        QQuickItem* strip = Find("sectionTabs");
        ASSERT_NE(strip, nullptr);
        const QRectF frame = LumoraTest::SceneRect(page.get());
        for (int tab = 4; tab >= 0; --tab) {
            page->setProperty("currentIndex", tab);
            QCoreApplication::processEvents();
            EXPECT_TRUE(frame.contains(LumoraTest::SceneRect(strip))) << "the strip is wider than the frame";
            QQuickItem* chosen = LumoraTest::ItemNamed(strip, QStringLiteral("segment%1").arg(tab));
            ASSERT_NE(chosen, nullptr);
            EXPECT_GT(chosen->width(), 0);
            EXPECT_TRUE(LumoraTest::SceneRect(strip).contains(LumoraTest::SceneRect(chosen)))
                << "tab " << tab << " is out of view";
        }
    }
}

TEST_F(NarrowLibrary, TheDetailsAndTheEditorFitTheSmallestPage)
{
    ASSERT_NO_FATAL_FAILURE(Show("GameListPage.qml", kMinimumPage));
    GameListPageViewModel* list = List();
    ASSERT_NE(list, nullptr);

    list->showAppDetail(1245620);
    ExpectDialogFits("detailDialog", "details");
    list->closeDetail();

    list->editAppInfo(1245620);
    QQuickItem* tabs = Find("EditorTabs");
    ASSERT_NE(tabs, nullptr);
    const char* names[] = {"information", "media", "startup items", "archive"};
    for (int tab = 0; tab < 4; ++tab) {
        tabs->setProperty("currentIndex", tab);
        ExpectDialogFits("editDialog", names[tab]);
    }
    list->closeEditor(false);
}

TEST_F(NarrowLibrary, ThePagesShowTheTextTablesTexts)
{
    // Keys whose table text differs from the page's English fallback, so that only a lookup in
    // the table shows it.
    struct Case {
        const char* view;
        const char* key;
        const char* fallback;
    };
    const Case cases[] = {
        {"MainFramePage.qml", "OnHook", "OnHook"},
        {"GameListPage.qml", "GameList_LayoutCompactGrid", "Detailed"},
        {"GameListPage.qml", "GameList_Play", "Play"},
        {"IdleAppsPage.qml", "L10nGames_IdleDescription",
         "Keep games running in Steam without starting them, so that Steam counts their playtime."},
        {"EditAppsPage.qml", "L10nGames_EditTitle", "Edited games"},
        {"HideAppsPage.qml", "GameList_AddHideAppEmpty", "No hidden games"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.view) + " " + c.key);
        const auto text = Veyra::Zentrix::Client::Resources::Strings::GetString(QString::fromLatin1(c.key));
        ASSERT_TRUE(text.has_value());
        ASSERT_NE(*text, QLatin1String(c.fallback));
        ASSERT_NO_FATAL_FAILURE(Show(c.view, QSize(900, 700)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return HoldsText(page.get(), *text); }, 2000))
            << "no " << text->toStdString();
        EXPECT_FALSE(HoldsText(page.get(), QLatin1String(c.fallback)));
    }
}

TEST_F(NarrowLibrary, ADetailedCardAtItsNarrowestHoldsAllItsBadges)
{
    ASSERT_NO_FATAL_FAILURE(Show("GameCard.qml", QSize(300, 300)));
    page->setProperty("mode", 1);
    page->setProperty("appId", 1245620);
    page->setProperty("name", QStringLiteral("ELDEN RING"));
    page->setProperty("typeName", QStringLiteral("Game"));
    page->setProperty("installed", true);
    page->setProperty("sizeText", QStringLiteral("123.45 GB"));
    page->setProperty("cloud", true);
    page->setProperty("edited", true);
    page->setProperty("idling", true);
    // The library's cell of a detailed card at its narrowest (300 wide, less the spacing).
    const double width = 300;
    page->setSize(QSizeF(width, width * 215 / 460 + page->property("detailedTextHeight").toInt()));
    QQuickItem* badges = Find("detailedBadges");
    ASSERT_NE(badges, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return badges->isVisible() && badges->height() > 0; }));
    QCoreApplication::processEvents();
    const QRectF card = LumoraTest::SceneRect(page.get());
    int shown = 0;
    for (const QQuickItem* badge : badges->childItems()) {
        if (!badge->isVisible())
            continue;
        ++shown;
        EXPECT_TRUE(card.contains(LumoraTest::SceneRect(badge)))
            << "a badge is cut off: " << LumoraTest::SceneRect(badge).y() << "+" << badge->height() << " in "
            << card.height();
    }
    EXPECT_EQ(shown, 5);
}

// A grid cover's name takes a second line beside the "more" button; only a name longer still is
// cut, and the pointer on the name shows it whole. A name that fits shows no tip.
TEST_F(NarrowLibrary, AGridCoversNameWrapsOnceAndShowsWholeUnderThePointerWhenCut)
{
    struct Case {
        const char* name;
        int lines;
        bool cut;
    };
    const Case cases[] = {{"ELDEN RING (modded)", 2, false},
                          {"Dota 2", 1, false},
                          {"The Witcher 3: Wild Hunt - Game of the Year Edition", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Show("GameCard.qml", QSize(300, 400)));
        page->setProperty("mode", 2);
        page->setProperty("name", QString::fromUtf8(c.name));
        page->setProperty("installed", true);
        // The library's grid cell at the default window size, less its margins: the cover 1.5
        // times as tall as wide above the caption.
        page->setSize(QSizeF(156, 156 * 1.5 + page->property("gridCaptionHeight").toInt()));
        QQuickItem* name = Find("gridName");
        ASSERT_NE(name, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return name->isVisible() && name->width() > 0; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(name->property("lineCount").toInt(), c.lines);
        EXPECT_EQ(name->property("truncated").toBool(), c.cut);
        // Its lines inside the caption, clear of the button.
        QQuickItem* caption = Find("gridCaption");
        ASSERT_NE(caption, nullptr);
        QRectF drawn = LumoraTest::SceneRect(name);
        drawn.setHeight(name->property("contentHeight").toReal());
        drawn.moveTop(LumoraTest::SceneRect(name).top() + (name->height() - drawn.height()) / 2);
        EXPECT_TRUE(LumoraTest::SceneRect(caption).contains(drawn)) << "the name runs out of its caption";
        auto* tip = name->findChild<QObject*>(QStringLiteral("gridNameTip"));
        ASSERT_NE(tip, nullptr);
        QTest::mouseMove(&window, LumoraTest::SceneRect(name).center().toPoint());
        if (c.cut) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return tip->property("visible").toBool(); }));
            EXPECT_EQ(tip->property("text").toString(), QString::fromUtf8(c.name));
        } else {
            QCoreApplication::processEvents();
            EXPECT_FALSE(tip->property("visible").toBool());
        }
        QTest::mouseMove(&window, QPoint(299, 399));
        // The installed mark stands out from the light cover's white ring as the theme's other
        // status marks do (3:1 at least, as a mark needs to be seen).
        QQuickItem* mark = Find("installedMark");
        ASSERT_NE(mark, nullptr);
        EXPECT_TRUE(mark->isVisible());
        EXPECT_GE(LumoraTest::ContrastRatio(mark->property("color").value<QColor>(), Qt::white), 3.0);
    }
}

TEST_F(NarrowLibrary, TheFiltersReadWholeAndShowWhetherTheyAreOn)
{
    // The library's page in the frame at the main window's default size.
    ASSERT_NO_FATAL_FAILURE(Show("GameListPage.qml", QSize(880, 632)));
    GameListPageViewModel* list = List();
    ASSERT_NE(list, nullptr);
    QQuickItem* types = Find("typeFilter");
    ASSERT_NE(types, nullptr);
    auto* typesText = types->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(typesText, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return typesText->width() > 0; }));
    EXPECT_EQ(typesText->property("text").toString(), QStringLiteral("Games, Software, Demo, Playtests"));
    EXPECT_FALSE(typesText->property("truncated").toBool()) << "the chosen types are cut at " << types->width();

    struct Filter {
        const char* name;
        bool (GameListPageViewModel::*on)() const;
    };
    for (const Filter& f : {Filter{"installedFilter", &GameListPageViewModel::IsInstalledFilter},
                            Filter{"cloudFilter", &GameListPageViewModel::IsCloudArchiveFilter}}) {
        SCOPED_TRACE(f.name);
        QQuickItem* toggle = Find(f.name);
        ASSERT_NE(toggle, nullptr);
        const QColor offFill = toggle->property("fill").value<QColor>();
        for (const bool on : {true, false}) {
            const QPointF centre = toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2));
            QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
            EXPECT_EQ((list->*f.on)(), on);
            // Seen: on, the accent fill and a check mark; off, neither.
            EXPECT_EQ(toggle->property("checked").toBool(), on);
            EXPECT_EQ(toggle->property("glyph").toString() == QLatin1String("check"), on);
            QTest::mouseMove(&window, QPoint(1, 1)); // the pointer's own fill away
            ASSERT_TRUE(QTest::qWaitFor([&] { return !toggle->property("hovered").toBool(); }));
            EXPECT_EQ(toggle->property("fill").value<QColor>() != offFill, on);
        }
    }

    // On the smallest page the filters still fit, each on the row it wraps to.
    page->setSize(QSizeF(kMinimumPage));
    window.resize(kMinimumPage);
    QCoreApplication::processEvents();
    const QQuickItem* wide = LumoraTest::PastTheEdges(Find("filterRow"), page.get());
    EXPECT_EQ(wide, nullptr) << (wide ? wide->objectName().toStdString() : "") << " runs past the page";
}

// The library's filters stand on one centre line on each line they wrap to, the search box and
// the sort box alike high; the type filter shows its drop-down arrow, clear of its text.
TEST_F(NarrowLibrary, TheLibraryFiltersLineUp)
{
    for (const QSize size : {QSize(880, 632), kMinimumPage}) {
        SCOPED_TRACE(size.width());
        ASSERT_NO_FATAL_FAILURE(Show("GameListPage.qml", size));
        QQuickItem* types = Find("typeFilter");
        ASSERT_NE(types, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return types->width() > 0; }));
        QCoreApplication::processEvents();
        QQuickItem* search = Find("searchBox");
        QQuickItem* sort = Find("sortBox");
        QQuickItem* installed = Find("installedFilter");
        QQuickItem* layouts = Find("layoutSwitch");
        ASSERT_TRUE(search && sort && installed && layouts);
        EXPECT_EQ(sort->height(), search->height());
        std::vector<QQuickItem*> controls{search, sort, types, installed, Find("cloudFilter")};
        for (QQuickItem* button : layouts->childItems())
            if (button->isVisible() && button->width() > 0)
                controls.push_back(button);
        for (size_t i = 0; i < controls.size(); ++i) {
            ASSERT_NE(controls[i], nullptr);
            for (size_t j = 0; j < i; ++j) {
                const QRectF a = LumoraTest::SceneRect(controls[i]);
                const QRectF b = LumoraTest::SceneRect(controls[j]);
                if (a.bottom() <= b.top() || b.bottom() <= a.top())
                    continue; // on another line
                EXPECT_NEAR(a.center().y(), b.center().y(), 0.5)
                    << controls[i]->objectName().toStdString() << " " << i << " and "
                    << controls[j]->objectName().toStdString() << " " << j << " stand apart";
            }
        }
        QQuickItem* arrow = Find("typeFilterArrow");
        ASSERT_NE(arrow, nullptr);
        EXPECT_TRUE(arrow->isVisible());
        EXPECT_TRUE(LumoraTest::SceneRect(types).contains(LumoraTest::SceneRect(arrow)));
        QQuickItem* text = Find("typeFilterText");
        ASSERT_NE(text, nullptr);
        EXPECT_FALSE(text->property("truncated").toBool());
        EXPECT_LE(LumoraTest::SceneRect(text).x() + text->property("contentWidth").toReal() + 4,
                  LumoraTest::SceneRect(arrow).x())
            << "the chosen types run into the arrow";
    }
}

// The edited apps' search box shows its whole hint, in English and Chinese, on the smallest page,
// at 760 and at the default size; and the rows of the list end where the filter row does.
TEST_F(NarrowLibrary, TheEditedAppsSearchHintReadsWholeAndTheRowsEndWithTheFilters)
{
    using Veyra::Zentrix::Client::Resources::Strings;
    Veyra::SteamClient::SteamAppEdit renamed;
    renamed.Name = "ELDEN RING (modded)";
    edits[1245620] = renamed;
    Load(cache);
    struct English {
        ~English() { Strings::SetCulture(QLocale(QLocale::English)); }
    } english;
    for (const QLocale& language : {QLocale(QLocale::English), QLocale(QLocale::Chinese, QLocale::China)}) {
        Strings::SetCulture(language);
        for (const int width : {kMinimumPage.width(), 760, 880}) {
            SCOPED_TRACE(testing::Message() << language.name().toStdString() << " " << width);
            ASSERT_NO_FATAL_FAILURE(Show("EditAppsPage.qml", QSize(width, 632)));
            QQuickItem* row = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] { return (row = Find("editedRow-1245620")) && row->width() > 0; }));
            QCoreApplication::processEvents();
            QQuickItem* search = Find("editedSearch");
            ASSERT_NE(search, nullptr);
            const QString hint = search->property("placeholderText").toString();
            ASSERT_EQ(hint, Strings::GetString(QStringLiteral("L10nGames_EditSearch")).value_or(QString()));
            const QQuickItem* hintText = nullptr;
            for (const QQuickItem* child : search->childItems())
                if (child->property("text").toString() == hint && child->property("truncated").isValid())
                    hintText = child;
            ASSERT_NE(hintText, nullptr);
            EXPECT_FALSE(hintText->property("truncated").toBool())
                << qPrintable(hint) << " is cut in " << hintText->width() << " of " << search->width();
            QQuickItem* filters = Find("filterRow");
            ASSERT_NE(filters, nullptr);
            EXPECT_NEAR(LumoraTest::SceneRect(row).right(), LumoraTest::SceneRect(filters).right(), 1.0)
                << "the row ends apart from the filters";
            // The summary's parts are set apart alike, as the rows' are.
            const QString summary = page->property("description").toString();
            EXPECT_TRUE(summary.contains(QStringLiteral(" · ")) && !summary.contains(QStringLiteral("  ")))
                << qPrintable(summary);
            // Wrapped, the search box and the drop-downs end where the rows do, and the
            // drop-downs are as high as the search box.
            QQuickItem* filter = Find("editedFilter");
            QQuickItem* sort = Find("editedSort");
            ASSERT_TRUE(filter && sort);
            EXPECT_EQ(filter->height(), search->height());
            EXPECT_EQ(sort->height(), search->height());
            if (LumoraTest::SceneRect(sort).y() > LumoraTest::SceneRect(search).y()) {
                EXPECT_NEAR(LumoraTest::SceneRect(search).right(), LumoraTest::SceneRect(row).right(), 1.0)
                    << "the search box ends short";
                EXPECT_NEAR(LumoraTest::SceneRect(sort).right(), LumoraTest::SceneRect(row).right(), 1.0)
                    << "the drop-downs end short";
            }
        }
    }
}

// An empty library on the smallest page shows its empty state below the filters and the layout
// switch, never over them, and the page scrolls to it.
TEST_F(NarrowLibrary, TheEmptyLibraryShowsItsEmptyStateBelowTheFilters)
{
    Load({});
    for (const QSize size : {kMinimumPage, QSize(880, 632)}) {
        SCOPED_TRACE(size.width());
        ASSERT_NO_FATAL_FAILURE(Show("GameListPage.qml", size));
        QQuickItem* empty = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (empty = Find("contentNoResult")) && empty->isVisible(); }));
        QCoreApplication::processEvents();
        QQuickItem* switcher = Find("layoutSwitch");
        ASSERT_NE(switcher, nullptr);
        EXPECT_GE(LumoraTest::SceneRect(empty).top(), LumoraTest::SceneRect(switcher).bottom())
            << "the empty state lies over the filters";
        QQuickItem* scroller = Find("pageScroller");
        ASSERT_NE(scroller, nullptr);
        scroller->setProperty("contentY",
                              std::max(0.0, scroller->property("contentHeight").toReal() - scroller->height()));
        QCoreApplication::processEvents();
        EXPECT_TRUE(LumoraTest::SceneRect(scroller).contains(LumoraTest::SceneRect(empty)))
            << "the empty state cannot be scrolled to";
    }
}

TEST_F(NarrowLibrary, AnEditedAppsRowKeepsItsNameOnTheSmallestPage)
{
    Veyra::SteamClient::SteamAppEdit renamed;
    renamed.Name = "ELDEN RING (modded)";
    renamed.LaunchItems = std::make_shared<const std::vector<Veyra::SteamClient::SteamLaunchEdit>>(
        std::vector<Veyra::SteamClient::SteamLaunchEdit>{
            {"Play", "game.sh", "-vulkan -dx12", std::nullopt, "linux"},
            {"Seamless co-op", "launch_coop.sh", std::nullopt, std::nullopt, "linux"}});
    edits[1245620] = renamed;
    Load(cache);
    // Wide, the badges follow the name and the actions stand at the right of the title; on the
    // smallest page the badges go below the name and the actions below the title.
    for (const QSize size : {QSize(880, 632), kMinimumPage}) {
        SCOPED_TRACE(size.width());
        ASSERT_NO_FATAL_FAILURE(Show("EditAppsPage.qml", size));
        QQuickItem* row = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (row = Find("editedRow-1245620")) && row->width() > 0; }));
        QCoreApplication::processEvents();
        QQuickItem* name = LumoraTest::ItemNamed(row, QStringLiteral("editedName"));
        QQuickItem* actions = LumoraTest::ItemNamed(row, QStringLiteral("editedActions"));
        ASSERT_TRUE(name && actions);
        EXPECT_EQ(name->property("text").toString(), QStringLiteral("ELDEN RING (modded)"));
        EXPECT_FALSE(name->property("truncated").toBool()) << "the name is cut at " << name->width();
        const QRectF card = LumoraTest::SceneRect(row);
        EXPECT_TRUE(card.contains(LumoraTest::SceneRect(actions))) << "the actions run past the row";
        const bool below = LumoraTest::SceneRect(actions).top() >= LumoraTest::SceneRect(name).bottom();
        EXPECT_EQ(below, size == kMinimumPage);
        // The line below the name, cut on the smallest page, shows whole under the pointer.
        QQuickItem* metadata = LumoraTest::ItemNamed(row, QStringLiteral("editedMetadata"));
        ASSERT_NE(metadata, nullptr);
        auto* metadataTip = metadata->findChild<QObject*>(QStringLiteral("editedMetadataTip"));
        ASSERT_NE(metadataTip, nullptr);
        EXPECT_EQ(metadataTip->property("text").toString(), metadata->property("text").toString());
        QTest::mouseMove(&window, LumoraTest::SceneRect(metadata).center().toPoint());
        if (metadata->property("truncated").toBool())
            EXPECT_TRUE(QTest::qWaitFor([&] { return metadataTip->property("visible").toBool(); }));
        EXPECT_EQ(metadata->property("truncated").toBool(), size == kMinimumPage);
        QTest::mouseMove(&window, QPoint(1, 1));
        // The search box's hint reads whole, beside the search mark.
        QQuickItem* search = Find("editedSearch");
        ASSERT_NE(search, nullptr);
        const QString hint = search->property("placeholderText").toString();
        const QQuickItem* hintText = nullptr;
        for (const QQuickItem* child : search->childItems())
            if (child->property("text").toString() == hint && child->property("truncated").isValid())
                hintText = child;
        ASSERT_NE(hintText, nullptr);
        EXPECT_FALSE(hintText->property("truncated").toBool()) << qPrintable(hint) << " is cut";
    }
}
