// SPDX-License-Identifier: GPL-3.0-or-later
// The real main window's views, loaded as the UI loop loads them, under the offscreen platform.
#include "QuickHost.h"
#include "TrayTestEntries.h"
#include "shell/shell/App.h"
#include "shell/shell/MainWindowViewModel.h"
#include "shell/shell/NavigationService.h"
#include "shell/shell/ShellController.h"
#include "shell/shell/StartupTasks.h"
#include "shell/shell/TrayIcon.h"
#include "shell/shell/TrayPanelViewModel.h"
#include "shell/shell/TrayPanelWindow.h"

#include "plugin-api/TrayMenus.h"

#include "ui-kit/controls/ControlTexts.h"
#include "ui-kit/controls/ViewEngine.h"
#include "ui-kit/texts/Strings.h"

#include "RecordingLogger.h"
#include "common/core/common/Log.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QMenu>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Client {
namespace {

using Testing::FindNamedItem;

// Drives the main window, its navigation and the tray icon in one process. The window tests share
// a path: a NavigationService and a ShellController come first, App::LoadMainWindow loads the
// views into an engine, and SetStartupDone ends the splash, with a MainWindowViewModel supplying
// the tabs where they matter. Navigation goes through the service, the controller or a mouse
// click, and the result is read from items found by object name, with waits where layout or
// animation needs the event loop. The tray tests read menu items and push states through callbacks
// caught from the icon's subscriptions.
QQuickItem* FindItem(QWindow* window, const QString& name)
{
    auto* quick = qobject_cast<QQuickWindow*>(window);
    return quick ? FindNamedItem(quick->contentItem(), name) : nullptr;
}

TEST(MainWindowTest, SplashThenTheMainViewWithTabsAndNavigation)
{
    NavigationService navigation;
    ShellController controller(navigation);
    // Declared after the controller, so the engine and its views are destroyed before the objects
    // they show.
    QQmlApplicationEngine engine;
    QWindow* window = App::LoadMainWindow(engine, controller);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->title(), QStringLiteral("Zentra Dadodev"));
    EXPECT_EQ(window->minimumSize(), QSize(528, 508));
    // This must be a fatal check, because the next line dereferences the item.
    ASSERT_NE(FindItem(window, QStringLiteral("splash")), nullptr);
    EXPECT_TRUE(FindItem(window, QStringLiteral("splash"))->isVisible());
    EXPECT_FALSE(FindItem(window, QStringLiteral("mainView"))->isVisible());

    // A plugin hands over a function that makes its tabs, paired with the plugin's id. That id is
    // the first half of the tab's object name, so this tab is found as "tab:GameList-GameList".
    std::vector<PluginMenuTabs> plugins{{QStringLiteral("GameList"), [] {
                                             auto tab = std::make_shared<MenuTabItemViewModel>(
                                                 QStringLiteral("GameList"), QStringLiteral("GameList"));
                                             tab->IsResourceKey = true;
                                             tab->SetPageType(QStringLiteral("GameListPage"));
                                             return MenuTabList{tab};
                                         }}};
    controller.SetMainWindowViewModel(std::make_shared<MainWindowViewModel>(
        StartupTasks::HostTabs(), StartupTasks::HostFooterTabs(), plugins, nullptr));
    // The first page is chosen while the splash still covers the window, so the main view appears
    // with its content in place.
    navigation.Navigate(QStringLiteral("HomePage"));
    controller.SetStartupDone();

    EXPECT_FALSE(FindItem(window, QStringLiteral("splash"))->isVisible());
    EXPECT_TRUE(FindItem(window, QStringLiteral("mainView"))->isVisible());
    for (const char* id : {"tab:Zentra Dadodev-Welcome", "tab:GameList-GameList", "tab:Zentra Dadodev-Settings"}) {
        EXPECT_NE(FindItem(window, QString::fromUtf8(id)), nullptr) << id;
    }
    // The caption buttons fill the title bar's height: their glyphs sit on the line of the
    // title, the bell and the account button.
    const auto middle = [&](const char* name) {
        // Heights are compared in scene coordinates because the items have different parents. A
        // missing item gives -1, above the window's top edge, which cannot be near the middle of a
        // title that is there.
        QQuickItem* item = FindItem(window, QString::fromLatin1(name));
        return item ? item->mapToScene(QPointF(0, item->height() / 2)).y() : -1.0;
    };
    for (const char* name : {"closeButton", "maximizeButton", "noticesButton", "accountButton"}) {
        // One pixel of tolerance absorbs the half pixels that centring odd heights leaves.
        EXPECT_NEAR(middle(name), middle("windowTitle"), 1.0) << name;
    }
    QQuickItem* pageTitle = FindItem(window, QStringLiteral("pageTitle"));
    ASSERT_NE(pageTitle, nullptr);
    const QString homeTitle = pageTitle->property("text").toString();
    EXPECT_FALSE(homeTitle.isEmpty());
    // The page type's own name would mean that no title text was looked up for it.
    EXPECT_NE(homeTitle, QStringLiteral("HomePage"));
    // A single navigation leaves nothing to go back to.
    EXPECT_FALSE(FindItem(window, QStringLiteral("backButton"))->isVisible());

    // A click on the settings tab shows its page; the back button comes with the history.
    QQuickItem* settings = FindItem(window, QStringLiteral("tab:Zentra Dadodev-Settings"));
    // The pane lays out its footer on the next polish.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return settings->mapToScene(QPointF(0, settings->height())).y() <= window->height(); }));
    // Taken only after the wait above, since before the footer's layout the centre could lie below
    // the window and the click would miss the tab.
    const QPointF centre = settings->mapToScene(QPointF(settings->width() / 2, settings->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    EXPECT_EQ(controller.CurrentPage(), QStringLiteral("SettingsPage"));
    EXPECT_NE(pageTitle->property("text").toString(), homeTitle);
    EXPECT_TRUE(FindItem(window, QStringLiteral("backButton"))->isVisible());
    // Going back restores the earlier page along with its title.
    controller.goBack();
    EXPECT_EQ(pageTitle->property("text").toString(), homeTitle);

    // The theme variant reaches the views.
    auto* quick = qobject_cast<QQuickWindow*>(window);
    const QColor light = quick->color();
    controller.SetThemeVariant(ThemeVariant::Dark);
    EXPECT_NE(quick->color(), light);
    // QColor lightness runs from 0 to 255, so below 128 is the dark half.
    EXPECT_LT(quick->color().lightness(), 128);
}

TEST(MainWindowTest, CloseHidesWithTheTrayAndTheApplicationShowsItAgain)
{
    // Both rounds build a fresh window, since the round without a tray really closes its own.
    for (const bool hides : {true, false}) {
        SCOPED_TRACE(hides ? "tray" : "no tray");
        NavigationService navigation;
        ShellController controller(navigation);
        // The controller asks this callback whether a close should only hide the window.
        controller.HidesOnClose = [hides] { return hides; };
        QQmlApplicationEngine engine;
        QWindow* window = App::LoadMainWindow(engine, controller);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        App app;
        app.Attach(window, &controller);

        // QWindow::close returns false when the close is refused. With a tray the window refuses
        // and hides itself instead, so it is invisible in both rounds and the return value tells
        // them apart.
        EXPECT_EQ(window->close(), !hides);
        EXPECT_FALSE(window->isVisible());
        if (hides) {
            app.RestoreMainWindow();
            EXPECT_TRUE(window->isVisible());
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        // Lets go of the window and the controller before this round's locals are destroyed.
        app.Detach();
    }
}

TEST(MainWindowTest, APageComesInWithItsTransitionAndWithoutOneAtOnce)
{
    NavigationService navigation;
    ShellController controller(navigation);
    QQmlApplicationEngine engine;
    QWindow* window = App::LoadMainWindow(engine, controller);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    controller.SetMainWindowViewModel(std::make_shared<MainWindowViewModel>(
        StartupTasks::HostTabs(), StartupTasks::HostFooterTabs(), std::vector<PluginMenuTabs>{}, nullptr));
    controller.SetStartupDone();
    QQuickItem* page = FindItem(window, QStringLiteral("page"));
    ASSERT_NE(page, nullptr);

    // Without a transition the page must be in place as soon as Navigate returns, so nothing is
    // waited for.
    navigation.Navigate(QStringLiteral("HomePage"), NavigationTransitionEffect::None);
    EXPECT_EQ(page->x(), 0);
    EXPECT_EQ(page->opacity(), 1);

    navigation.Navigate(QStringLiteral("SettingsPage"), NavigationTransitionEffect::SlideFromRight);
    // The transition is exposed to the views as a plain int, hence the cast.
    EXPECT_EQ(controller.Transition(), int(NavigationTransitionEffect::SlideFromRight));
    // No event loop turn lies between Navigate and these checks, so they see the start of the
    // animation before it has moved on.
    EXPECT_GT(page->x(), 0); // starts 56 pixels to the right
    EXPECT_LT(page->opacity(), 1);
    // qWaitFor runs the event loop, which the animation needs to advance, and gives up after five
    // seconds by default.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->x() == 0 && page->opacity() == 1; }));

    navigation.Navigate(QStringLiteral("HomePage"), NavigationTransitionEffect::Entrance);
    EXPECT_GT(page->y(), 0); // rises from below
    // Only the position is waited for here, because an entrance moves the page vertically.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->y() == 0; }));
}

TEST(MainWindowTest, TheSelectedTabFollowsThePageAndStaysUnderThePlaceholder)
{
    NavigationService navigation;
    ShellController controller(navigation);
    QQmlApplicationEngine engine;
    QWindow* window = App::LoadMainWindow(engine, controller);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    controller.SetMainWindowViewModel(std::make_shared<MainWindowViewModel>(
        StartupTasks::HostTabs(), StartupTasks::HostFooterTabs(), std::vector<PluginMenuTabs>{}, nullptr));
    controller.SetStartupDone();
    QQuickItem* home = FindItem(window, QStringLiteral("tab:Zentra Dadodev-Welcome"));
    QQuickItem* settings = FindItem(window, QStringLiteral("tab:Zentra Dadodev-Settings"));
    // Both pointers are kept for the whole loop below; the tabs stay the same items while the
    // pages change.
    ASSERT_TRUE(home && settings);
    struct Case {
        const char* page; // null: a tab without a page was clicked
        bool homeSelected;
        bool settingsSelected;
    };
    // The cases run in order on one controller, so a row starts from the selection the row before
    // it left. The placeholder therefore appears twice: after the home page it must keep home
    // selected, and after the login page it must keep nothing selected.
    const Case cases[] = {{"HomePage", true, false},
                          {nullptr, true, false}, // the placeholder keeps the selection
                          {"SettingsPage", false, true},
                          {"LoginOrRegisterPage", false, false}, // a page of no tab clears it
                          {nullptr, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page ? c.page : "(no page)");
        if (c.page) {
            navigation.Navigate(QString::fromLatin1(c.page));
        } else {
            // An empty page name is what a tab without a page passes on, and it leads to the
            // placeholder page.
            controller.navigate(QString());
            EXPECT_EQ(controller.CurrentPage(), NavigationService::PlaceholderPage());
            EXPECT_EQ(controller.Transition(), int(NavigationTransitionEffect::Entrance)); // rises in
            // It says that the feature is in the making, under no title of its own.
            QQuickItem* text = FindItem(window, QStringLiteral("newFeatureDevelopment"));
            ASSERT_NE(text, nullptr);
            EXPECT_TRUE(text->isVisible());
            // The expected text comes from the same lookup the views use, so the test does not
            // depend on the language.
            EXPECT_EQ(text->property("text").toString(), ControlTexts::text(QStringLiteral("NewFeatureDevelopment")));
            EXPECT_EQ(controller.CurrentTitle(), QString());
        }
        EXPECT_EQ(home->property("selected").toBool(), c.homeSelected);
        EXPECT_EQ(settings->property("selected").toBool(), c.settingsSelected);
    }
}

TEST(MainWindowTest, AtTheSmallestWindowThePaneShowsWholeTabsAndTheSelectedOneAmongThem)
{
    NavigationService navigation;
    ShellController controller(navigation);
    QQmlApplicationEngine engine;
    QWindow* window = App::LoadMainWindow(engine, controller);
    ASSERT_NE(window, nullptr);
    // Asked for before the window is exposed, so the first layout already has the small size.
    window->resize(528, 508);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    std::vector<PluginMenuTabs> plugins;
    // Five plugin tabs on top of the host's are more than the pane can show at this height, which
    // is what makes it scroll.
    for (const char* name : {"Routing", "Games", "Accounts", "Library", "Codes"}) {
        const QString id = QString::fromLatin1(name);
        // The id is captured by value because the function is kept beyond this turn of the loop,
        // whose local would be gone.
        plugins.push_back({id, [id] {
                               auto tab = std::make_shared<MenuTabItemViewModel>(id, id);
                               tab->SetPageType(id + QStringLiteral("Page"));
                               return MenuTabList{tab};
                           }});
    }
    controller.SetMainWindowViewModel(std::make_shared<MainWindowViewModel>(
        StartupTasks::HostTabs(), StartupTasks::HostFooterTabs(), plugins, nullptr));
    // A page whose tab lies beyond the first tabs is open at start.
    navigation.Navigate(QStringLiteral("LibraryPage"));
    controller.SetStartupDone();
    QQuickItem* scroller = FindItem(window, QStringLiteral("menuTabScroller"));
    QQuickItem* library = FindItem(window, QStringLiteral("tab:Library-Library"));
    ASSERT_TRUE(scroller && library);
    QQuickItem* footer = FindItem(window, QStringLiteral("footerTabs"));
    ASSERT_NE(footer, nullptr);
    // The pane lays out its columns on the next polish.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The height confirms the resize has arrived; the footer's height and the tab's position
        // confirm the column layout has run. Before that, the tabs would sit at zero and the
        // geometry checks below would mean nothing.
        return window->height() == 508 && library->property("selected").toBool() && footer->height() > 0 &&
               library->y() > 0;
    }));
    // Every tab in the view is whole: none is cut by the view's edges.
    const auto checkWholeTabs = [&] {
        // The view and the tabs are both mapped to the scene, because a tab's own coordinates
        // ignore how far the pane is scrolled.
        const QRectF view = scroller->mapRectToScene(QRectF(0, 0, scroller->width(), scroller->height()));
        for (QQuickItem* tab : FindItem(window, QStringLiteral("menuTabs"))->childItems()) {
            // Children of the column that are not tabs are skipped by their object name.
            if (!tab->objectName().startsWith(QStringLiteral("tab:"))) {
                continue;
            }
            // A tab outside the view gives an empty intersection and passes. A tab 40 pixels high
            // that is cut in half shows 20, less than the 39.5 required, and fails.
            const QRectF shown = tab->mapRectToScene(QRectF(0, 0, tab->width(), tab->height())).intersected(view);
            EXPECT_TRUE(shown.isEmpty() || shown.height() >= tab->height() - 0.5)
                << tab->objectName().toStdString() << " shows " << shown.height() << " of " << tab->height();
        }
    };
    // Stricter than the check above: the tab has to lie wholly inside the view and not merely be
    // uncut.
    const auto inView = [&](QQuickItem* tab) {
        const QRectF view = scroller->mapRectToScene(QRectF(0, 0, scroller->width(), scroller->height()));
        return view.contains(tab->mapRectToScene(QRectF(0, 0, tab->width(), tab->height())));
    };
    // Waited for, because the scroll may follow the layout by a few turns of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return inView(library); }));
    checkWholeTabs();
    // A wheel notch or the arrow leaves the view on a tab's edge again.
    QQuickItem* up = FindItem(window, QStringLiteral("navScrollUp"));
    ASSERT_NE(up, nullptr);
    // The arrow shows because the view has scrolled down to the library tab; hidden, it could not
    // be clicked.
    ASSERT_TRUE(up->isVisible());
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      up->mapToScene(QPointF(up->width() / 2, up->height() / 2)).toPoint());
    checkWholeTabs();
    // Choosing another page scrolls its tab into view.
    navigation.Navigate(QStringLiteral("CodesPage"));
    // The tab is looked up again on each poll, and its selection alone must bring it into view.
    EXPECT_TRUE(QTest::qWaitFor([&] { return inView(FindItem(window, QStringLiteral("tab:Codes-Codes"))); }));
    checkWholeTabs();
}

TEST(MainWindowTest, APluginPageShowsItsViewWithItsViewModelFromItsTab)
{
    QTemporaryDir dir;
    const QString view = dir.filePath(QStringLiteral("ToolPage.qml"));
    {
        // The inner block closes the file, and so flushes it, before the engine reads it.
        QFile file(view);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The view declares a viewModel property, into which the shell puts the object made by the
        // page's function.
        file.write("import QtQuick\nItem { objectName: \"toolPage\"; property var viewModel }\n");
    }
    // Declared before the engine, so it outlives the view that refers to it.
    QObject toolViewModel;
    int created = 0;
    Veyra::Zentrix::Plugins::Abstractions::PluginPage page;
    page.PageType = QStringLiteral("ToolPage");
    page.View = QUrl::fromLocalFile(view);
    // The counter shows when the shell asks for the view model, as opposed to when the page is
    // registered.
    page.ViewModel = [&]() -> QObject* {
        ++created;
        return &toolViewModel;
    };
    page.TabName = QStringLiteral("Tool");
    // The name is shown as it stands, with no text lookup, which the title check below relies on.
    page.TabNameIsResourceKey = false;
    page.TabIconKey = QStringLiteral("maximize");
    // It names no tab, so it can be registered as a page but must get no entry in the pane.
    Veyra::Zentrix::Plugins::Abstractions::PluginPage withoutTab;
    withoutTab.PageType = QStringLiteral("HiddenPage");
    withoutTab.View = QUrl::fromLocalFile(view);

    NavigationService navigation;
    ShellController controller(navigation);
    QQmlApplicationEngine engine;
    QWindow* window = App::LoadMainWindow(engine, controller);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const std::vector pages{page, withoutTab};
    controller.AddPages(pages);
    // The tabs are derived from the same page list the controller received, so a tab's page type
    // matches a registered page.
    std::vector<PluginMenuTabs> plugins{
        {QStringLiteral("GameTools"), [&] { return StartupTasks::PageTabs(QStringLiteral("GameTools"), pages); }}};
    controller.SetMainWindowViewModel(std::make_shared<MainWindowViewModel>(
        StartupTasks::HostTabs(), StartupTasks::HostFooterTabs(), plugins, nullptr));
    navigation.Navigate(QStringLiteral("HomePage"));
    controller.SetStartupDone();
    // The item does not exist at all yet, as a plugin's view is created when its page is shown.
    EXPECT_EQ(FindItem(window, QStringLiteral("toolPage")), nullptr) << "a host page shows the placeholder";
    EXPECT_EQ(created, 0) << "the view model is asked for when its page shows";

    QQuickItem* tab = FindItem(window, QStringLiteral("tab:GameTools-Tool"));
    ASSERT_NE(tab, nullptr) << "only the page that names a tab gets one";
    // An item has no width before its first layout, and a click at its centre would miss it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->width() > 0; }));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      tab->mapToScene(QPointF(tab->width() / 2, tab->height() / 2)).toPoint());
    EXPECT_EQ(controller.CurrentPage(), QStringLiteral("ToolPage"));
    QQuickItem* shown = nullptr;
    // The assignment inside the condition is deliberate: it keeps the item found by the poll that
    // succeeds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (shown = FindItem(window, QStringLiteral("toolPage"))); }));
    EXPECT_EQ(shown->property("viewModel").value<QObject*>(), &toolViewModel);
    // At least one, because the shell may ask more than once; the pointer check above settles that
    // the right object arrived.
    EXPECT_GE(created, 1);
    EXPECT_EQ(controller.CurrentTitle(), QStringLiteral("Tool"));

    controller.goBack();
    // Leaving the page removes its view, which may be deleted a turn of the event loop later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return FindItem(window, QStringLiteral("toolPage")) == nullptr; }));
}

TEST(MainWindowTest, APageWhoseViewFailsToLoadIsLoggedAndNothingElseHappens)
{
    QTemporaryDir dir;
    const QString view = dir.filePath(QStringLiteral("BrokenPage.qml"));
    {
        QFile file(view);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A property without a value is a syntax error, so the component cannot be created.
        file.write("import QtQuick\nItem { objectName: \"brokenPage\"; width: }\n");
    }
    Veyra::Zentrix::Plugins::Abstractions::PluginPage page;
    page.PageType = QStringLiteral("BrokenPage");
    page.View = QUrl::fromLocalFile(view);
    // Shared between this test and the log's source function, so the entries remain readable here.
    auto logs = std::make_shared<LumoraTest::RecordingLoggerFactory>();
    // The log is shared by the whole process. It is reset before the recorder is put in, so that
    // loggers obtained from here on come from the recorder.
    Veyra::Common::Log::ResetForTesting();
    Veyra::Common::Log::FactorySource = [logs] { return logs; };

    NavigationService navigation;
    ShellController controller(navigation);
    QQmlApplicationEngine engine;
    QWindow* window = App::LoadMainWindow(engine, controller);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    controller.AddPages(std::vector{page});
    controller.SetMainWindowViewModel(std::make_shared<MainWindowViewModel>(
        StartupTasks::HostTabs(), StartupTasks::HostFooterTabs(), std::vector<PluginMenuTabs>{}, nullptr));
    controller.SetStartupDone();
    navigation.Navigate(QStringLiteral("BrokenPage"));

    // Matches on category, level and text together, and also requires an attached exception, so an
    // unrelated error cannot satisfy the wait.
    const auto failed = [&] {
        for (const auto& entry : logs->Entries()) {
            if (entry.category == QStringLiteral("NavigationService") &&
                entry.level == Veyra::Common::LogLevel::Error &&
                entry.rendered == QStringLiteral("Page navigation failed.") && entry.exception) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(failed));
    // Navigation state is separate from the view: the controller stays on the page even though
    // nothing could be drawn for it.
    EXPECT_EQ(controller.CurrentPage(), QStringLiteral("BrokenPage")) << "the navigation itself stands";
    EXPECT_EQ(FindItem(window, QStringLiteral("brokenPage")), nullptr);
    // The source must go before the reset, or later tests would go on logging to this test's
    // recorder.
    Veyra::Common::Log::FactorySource = nullptr;
    Veyra::Common::Log::ResetForTesting();
}

TEST(MainWindowTest, ThePageHeaderShrinksOnANarrowWindow)
{
    NavigationService navigation;
    ShellController controller(navigation);
    QQmlApplicationEngine engine;
    QWindow* window = App::LoadMainWindow(engine, controller);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The header needs no tabs, so no view model is set here.
    controller.SetStartupDone();
    QQuickItem* title = FindItem(window, QStringLiteral("pageTitle"));
    ASSERT_NE(title, nullptr);
    // The wide size is checked first, so that the later wait proves a change and not a starting
    // value.
    EXPECT_EQ(title->property("font").value<QFont>().pixelSize(), 36);
    // The minimum width is 528, so the page inside is certainly below its 640 pixel limit.
    window->resize(window->minimumSize()); // the page is narrower than 640 pixels
    ASSERT_TRUE(QTest::qWaitFor([&] { return title->property("font").value<QFont>().pixelSize() == 28; }));
}

TEST(MainWindowTest, AnEmptyLinkShowsItsWarningAsASnackbar)
{
    NavigationService navigation;
    ShellController controller(navigation);
    QQmlApplicationEngine engine;
    QWindow* window = App::LoadMainWindow(engine, controller);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // An invalid QVariant stands for a link without an address; it must lead to a message and open
    // nothing.
    controller.openLink(QVariant());
    QQuickItem* message = nullptr;
    // The snackbar is looked for until it exists, as it is not part of the view from the start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (message = FindItem(window, QStringLiteral("snackbarMessage"))); }));
    // Both sides use the same resource lookup, so the check holds in whichever language the tests
    // run.
    EXPECT_EQ(message->property("text").toString(),
              Resources::Strings::GetString(u"L10nApp_OpenLinkFailed").value_or(QString()));
    EXPECT_TRUE(message->isVisible());
}

TEST(TrayIconTest, TheIconFollowsTheSettingWhereATrayIsAllowed)
{
    App app;
    app.InitTrayIcon(true); // no tray on this desktop
    EXPECT_FALSE(app.HasTrayIcon());
    // The permission is looked at when the icon is initialised, so the call has to be repeated
    // after it changes.
    app.TrayAllowed = true;
    app.InitTrayIcon(true);
    EXPECT_TRUE(app.HasTrayIcon());
    app.InitTrayIcon(true); // still the one icon
    EXPECT_TRUE(app.HasTrayIcon());
    app.InitTrayIcon(false); // turned off while running: closing the window ends the program
    EXPECT_FALSE(app.HasTrayIcon());
}

// At most one panel: opening it again brings the open one to the front; once it has closed the
// next one is new.
TEST(TrayIconTest, OpeningThePanelAgainKeepsTheOpenOne)
{
    App app;
    QQmlEngine engine;
    app.SetViewEngine(&engine);
    // No position is given here, and the panel must open all the same.
    TrayPanelWindow* first = app.ShowTrayPanel(std::nullopt);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first->Window()));
    // Pointer equality shows that the second request reused the panel although it named another
    // position.
    EXPECT_EQ(app.ShowTrayPanel(QPoint(10, 10)), first);
    first->dismiss(false);
    // The app forgets the panel as soon as it is dismissed, without waiting for the object to be
    // deleted.
    EXPECT_EQ(app.TrayPanel(), nullptr);
    TrayPanelWindow* second = app.ShowTrayPanel(std::nullopt);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->IsClosed());
    second->dismiss(false);
    // Objects given to deleteLater are freed by the event loop, which does not run again before
    // this test ends. Handling those events here frees the panels while the app and the engine
    // still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(TrayIconTest, CloseHidesOnlyWithTheSettingAndATray)
{
    EXPECT_TRUE(TrayIcon::HidesOnClose(true, true));
    EXPECT_FALSE(TrayIcon::HidesOnClose(true, false));
    EXPECT_FALSE(TrayIcon::HidesOnClose(false, true));
    EXPECT_FALSE(TrayIcon::HidesOnClose(false, false));
}

// The icon's menu: its fixed items around the acceleration entry and the plugins' actions, an
// entry with sub-entries as a sub-menu.
TEST(TrayIconTest, TheMenuShowsTheEntriesBetweenItsFixedItems)
{
    // The callbacks do nothing, since this test reads the menu and does not use the fixed items.
    TrayIcon icon([] {}, [] {}, nullptr, [](std::optional<QPoint>) {});
    const QString quick = Resources::Strings::GetString(u"Tray_QuickActions").value_or(QString());
    const QString open = Resources::Strings::GetString(u"OpenMainWindow").value_or(QString());
    const QString exit = Resources::Strings::Exit();
    // Separators are reported as "-", so the whole menu, with its grouping, can be compared as one
    // list.
    EXPECT_EQ(icon.MenuTexts(), (QStringList{quick, QStringLiteral("-"), open, QStringLiteral("-"), exit}));

    auto accelerator = std::make_shared<TrayMenuItem>();
    accelerator->Name = QStringLiteral("Routing");
    accelerator->Command = [] {};
    auto codes = std::make_shared<TrayMenuItem>();
    codes->Name = QStringLiteral("Codes");
    // A copy is enough as a child: having one entry in Items is what turns the parent into a
    // sub-menu, which the text list marks with " >".
    codes->Items.push_back(std::make_shared<TrayMenuItem>(*accelerator));
    icon.SetEntries(accelerator, {{QStringLiteral("Codes"), codes}});
    // The row's text is built from the resource and the state, and not from the entry's name
    // "Routing". This entry has no state feed, so it is shown as unavailable.
    const QString routing = Resources::Strings::GetString(u"CommunityFix").value_or(QString()) + QStringLiteral(" · ") +
                            TrayPanelViewModel::StatusText(TrayToggleState::Unavailable);
    EXPECT_EQ(icon.MenuTexts(), (QStringList{quick, QStringLiteral("-"), routing, QStringLiteral("Codes >"), open,
                                             QStringLiteral("-"), exit}));

    // The Steam item after "Open the main panel", its text following whether Steam runs.
    int steamRuns = 0;
    icon.SetSteamAction([&steamRuns] { ++steamRuns; });
    const QString launch = Resources::Strings::GetString(u"StartSteam").value_or(QString());
    const QString close = Resources::Strings::GetString(u"CloseSteam").value_or(QString());
    // Counted from zero: quick actions 0, separator 1, routing 2, codes 3, then open at 4 and the
    // Steam item at 5.
    EXPECT_EQ(icon.MenuTexts().mid(4, 2), (QStringList{open, launch}));
    icon.SetSteamRunning(true);
    EXPECT_EQ(icon.MenuTexts().at(5), close);
    // Taking the entries away must keep the Steam item and the text it had, as it does not belong
    // to the entries.
    icon.SetEntries(nullptr, {});
    EXPECT_EQ(icon.MenuTexts(), (QStringList{quick, QStringLiteral("-"), open, close, QStringLiteral("-"), exit}));
    // With the two entries gone the Steam item has moved up from 5 to 3. Its command runs once
    // whether the text says start or close.
    icon.MenuForTesting().actions().at(3)->trigger();
    EXPECT_EQ(steamRuns, 1);
}

// The acceleration switch follows its state feed only: checked while on or stopping, usable only
// when off or on, and a click runs the command without flipping the mark.
TEST(TrayIconTest, TheAccelerationSwitchShowsTheStateAndAClickNeverFlipsIt)
{
    TrayIcon icon([] {}, [] {}, nullptr, [](std::optional<QPoint>) {});
    std::function<void(TrayToggleState)> feed;
    int clicks = 0;
    auto accelerator = std::make_shared<TrayMenuItem>();
    accelerator->Command = [&clicks] { ++clicks; };
    // The entry is given a sink to report states to and returns a handle for the subscription. The
    // test keeps the sink, so it can play the part of the state source.
    accelerator->ToggleState = [&feed](std::function<void(TrayToggleState)> sink) -> TraySubscription {
        feed = std::move(sink);
        // The handle has to be an owned object; what it holds does not matter here.
        return std::make_shared<int>(0);
    };
    icon.SetEntries(accelerator, {});
    // The subscription is made while the entries are set, not when the menu is first opened.
    ASSERT_TRUE(feed);
    // Index 2 is the first place after the quick actions and the separator.
    QAction* toggle = icon.MenuForTesting().actions().at(2);
    ASSERT_TRUE(toggle->isCheckable());
    struct Case {
        TrayToggleState state;
        bool checked;
        bool enabled;
    };
    // Checked and enabled are independent: a stopping acceleration is still checked but cannot be
    // clicked, while one that is off can be clicked but is not checked.
    for (const Case& c :
         {Case{TrayToggleState::Unavailable, false, false}, Case{TrayToggleState::Loading, false, false},
          Case{TrayToggleState::Off, false, true}, Case{TrayToggleState::Starting, false, false},
          Case{TrayToggleState::On, true, true}, Case{TrayToggleState::Stopping, true, false},
          Case{TrayToggleState::Preparing, false, false}}) {
        SCOPED_TRACE(static_cast<int>(c.state));
        feed(c.state);
        EXPECT_EQ(toggle->isChecked(), c.checked);
        EXPECT_EQ(toggle->isEnabled(), c.enabled);
        // The state is appended after the title, so only the end of the text is compared.
        EXPECT_TRUE(toggle->text().endsWith(TrayPanelViewModel::StatusText(c.state)));
    }
    // The table ends with a state that disables the item, and QAction ignores trigger while
    // disabled, so it has to be made usable first.
    feed(TrayToggleState::Off);
    // Qt flips a checkable action's mark on trigger. The icon must set it back to the feed's
    // state, which is still off.
    toggle->trigger();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(toggle->isChecked());
}

// The saved accounts' sub-menu: "Manage accounts", then the rows of the latest snapshot, or its
// status with "Retry" after a failed read when the entry can read again.
TEST(TrayIconTest, TheAccountsSubMenuFollowsTheSnapshots)
{
    TrayIcon icon([] {}, [] {}, nullptr, [](std::optional<QPoint>) {});
    std::function<void(const TrayAccountsSnapshot&)> feed;
    std::vector<QString> switched;
    int refreshes = 0;
    auto accounts = std::make_shared<TrayMenuItem>();
    accounts->Name = QStringLiteral("Accounts");
    accounts->Command = [] {};
    accounts->RefreshCommand = [&refreshes] { ++refreshes; };
    // As with the switch, the test keeps the sink and sends the snapshots itself.
    accounts->AccountSnapshots = [&feed](std::function<void(const TrayAccountsSnapshot&)> sink) -> TraySubscription {
        feed = std::move(sink);
        return std::make_shared<int>(0);
    };
    icon.SetEntries(nullptr, {{TrayMenus::GameAccountKey(), accounts}});
    ASSERT_TRUE(feed);
    // The same QMenu is read throughout, so new snapshots must change the rows inside it and not
    // replace the menu.
    QMenu* sub = icon.MenuForTesting().actions().at(2)->menu();
    ASSERT_NE(sub, nullptr);
    // Reads the menu again on each call, since a snapshot replaces the rows and an action kept
    // from earlier may be gone.
    const auto texts = [sub] {
        QStringList shown;
        for (const QAction* action : sub->actions()) {
            shown.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return shown;
    };
    const QString manage = Resources::Strings::GetString(u"Tray_ManageAccounts").value_or(QString());
    const QString retry = Resources::Strings::GetString(u"Retry").value_or(QString());

    feed(TrayAccountsSnapshot{TrayAccountsStatus::Failed, {}});
    // Lets posted events run first, as the rows need not have changed by the time the feed call
    // returns.
    QCoreApplication::processEvents();
    EXPECT_EQ(texts(), (QStringList{manage, QStringLiteral("-"),
                                    TrayPanelViewModel::AccountsStatusText(TrayAccountsStatus::Failed), retry}));
    // The rows are manage at 0, separator at 1, status at 2 and retry at 3.
    sub->actions().at(3)->trigger();
    EXPECT_EQ(refreshes, 1);

    TrayAccountItem current{QStringLiteral("ayla"), QStringLiteral("Ayla S."), {}, [&switched] {
                                switched.push_back(QStringLiteral("ayla"));
                            }};
    // Both flags are set on purpose: the row must say signed in and leave out the recent mark.
    current.IsCurrent = true;
    current.IsRecent = true;
    TrayAccountItem recent{
        QStringLiteral("bo"), QStringLiteral("  "), {}, [&switched] { switched.push_back(QStringLiteral("bo")); }};
    // The name of this account is blank, so its row must show the id alone, without the dot that
    // joins id and name.
    recent.IsRecent = true;
    // With no name, no flag and no command, the row is the bare id.
    TrayAccountItem other{QStringLiteral("cy"), {}, {}, {}};
    feed(TrayAccountsSnapshot{TrayAccountsStatus::Loaded, {current, recent, other}});
    QCoreApplication::processEvents();
    const QString signedIn = Resources::Strings::GetString(u"Tray_CurrentAccount").value_or(QString());
    const QString recentText = Resources::Strings::GetString(u"UserChange_RecentLogin").value_or(QString());
    // The three accounts keep the order of the snapshot, after the manage row and the separator.
    EXPECT_EQ(texts(), (QStringList{manage, QStringLiteral("-"), QStringLiteral("ayla · Ayla S. (%1)").arg(signedIn),
                                    QStringLiteral("bo (%1)").arg(recentText), QStringLiteral("cy")}));
    // Index 3, which held retry before, is now the second account, since rows start at 2. Its
    // command must run and the first account's must not.
    sub->actions().at(3)->trigger();
    EXPECT_EQ(switched, std::vector<QString>{QStringLiteral("bo")});

    // Without a refresh command a failed read offers no retry.
    accounts->RefreshCommand = nullptr;
    feed(TrayAccountsSnapshot{TrayAccountsStatus::Failed, {}});
    QCoreApplication::processEvents();
    // Manage, separator and status remain.
    EXPECT_EQ(texts().size(), 3);
}

// A plain entry's item, a sub-menu's and one without a command follow their bindings live; a
// checkable one shows its feed's mark, which a click never flips by itself.
TEST(TrayIconTest, MenuItemsFollowTheirBindingsAndShowTheirCheckMarks)
{
    TrayIcon icon([] {}, [] {}, nullptr, [](std::optional<QPoint>) {});
    EntrySwitches switches;
    int runs = 0;
    // All entries made here are bound to the same two properties, so one change must reach several
    // menu items at once.
    const auto bound = [&switches](const char* name, std::function<void()> command) {
        auto entry = std::make_shared<TrayMenuItem>();
        entry->Name = QString::fromLatin1(name);
        entry->Command = std::move(command);
        entry->IsVisibleBinding = {&switches, "visible"};
        entry->IsEnabledBinding = {&switches, "usable"};
        return entry;
    };
    auto leaf = bound("Leaf", [&runs] { ++runs; });
    auto idle = bound("Idle", nullptr);
    auto group = bound("Group", nullptr);
    // The group has no command of its own, but its child keeps it usable; the idle entry has
    // neither and stays disabled.
    group->Items.push_back(std::make_shared<TrayMenuItem>(*leaf));
    std::function<void(bool)> checkedFeed;
    auto checkable = bound("Overlay", [&runs] { ++runs; });
    // Works like the acceleration feed but carries a plain bool, so the mark is the only thing it
    // controls.
    checkable->CheckedState = [&checkedFeed](std::function<void(bool)> feed) -> TraySubscription {
        checkedFeed = std::move(feed);
        return std::make_shared<int>(0);
    };
    icon.SetEntries(nullptr, {{QStringLiteral("A"), leaf},
                              {QStringLiteral("B"), idle},
                              {QStringLiteral("C"), group},
                              {QStringLiteral("D"), checkable}});
    // The four entries follow the first two fixed places, at indexes 2 to 5 in the order given.
    const QList<QAction*> actions = icon.MenuForTesting().actions();
    QAction* leafAction = actions.at(2);
    QAction* idleAction = actions.at(3);
    QAction* groupAction = actions.at(4);
    QAction* checkAction = actions.at(5);
    ASSERT_NE(groupAction->menu(), nullptr);
    ASSERT_EQ(checkAction->text(), QStringLiteral("Overlay"));

    struct Case {
        bool visible;
        bool usable;
    };
    // The last case returns both switches to on. That proves the items recover, and it leaves the
    // checkable one enabled for the trigger below.
    for (const Case& c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "visible " << c.visible << ", usable " << c.usable);
        // Setting the property is the only step: the menu has to follow its change without the
        // entries being set again.
        switches.setProperty("visible", c.visible);
        switches.setProperty("usable", c.usable);
        for (QAction* action : {leafAction, groupAction, checkAction}) {
            EXPECT_EQ(action->isVisible(), c.visible) << action->text().toStdString();
            // Hidden with usable still true must give a disabled item.
            EXPECT_EQ(action->isEnabled(), c.visible && c.usable) << action->text().toStdString(); // hidden: unusable
        }
        EXPECT_EQ(idleAction->isVisible(), c.visible);
        EXPECT_FALSE(idleAction->isEnabled()); // nothing to run
    }

    ASSERT_TRUE(checkAction->isCheckable());
    ASSERT_TRUE(checkedFeed);
    // No mark is shown before the feed has reported one.
    EXPECT_FALSE(checkAction->isChecked());
    checkedFeed(true);
    EXPECT_TRUE(checkAction->isChecked());
    // The mark is on, so Qt's own toggle would clear it; the command runs and the mark must be on
    // again afterwards.
    checkAction->trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(checkAction->isChecked()); // the feed's mark, not the click's
    checkedFeed(false);
    EXPECT_FALSE(checkAction->isChecked());

    // A rebuilt menu's old items follow nothing any more.
    icon.SetEntries(nullptr, {});
    // The items of the earlier menu may be deleted by now, so the pointers above are not used
    // again. The change must leave the new menu as it is.
    switches.setProperty("visible", false);
    // The fixed items alone: quick actions, separator, open, separator and exit.
    EXPECT_EQ(icon.MenuForTesting().actions().size(), 5);
}

} // namespace
} // namespace Veyra::Zentrix::Client

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (at discovery) runs without the test environment as well.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Set only when nothing was chosen, so another platform can still be given from outside.
        // It has to happen before the application object is made, which is when Qt loads the
        // platform plugin.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    Veyra::Zentrix::Client::UseControlsStyle(); // as the program does
    // QApplication and not QGuiApplication, because the tray's QMenu is a widget. One object
    // serves the whole run, as Qt allows a single application at a time.
    QApplication application(argc, argv);
    // A real close of the test windows must not end the application's loop for the next test.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Called while the application is alive, since windows, event processing and waits in the
    // tests depend on it.
    return RUN_ALL_TESTS();
}
