// SPDX-License-Identifier: GPL-3.0-or-later
// The real tray panel under the offscreen platform: where it opens, how it ends (Escape with the
// focus back to the tray, "open the main panel", quit) and its action menus (the
// authenticator's codes, the plugins' further actions).
#include "QuickHost.h"
#include "TrayTestEntries.h"
#include "shell/shell/TrayPanelWindow.h"
#include "ui-kit/controls/ControlTexts.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace Veyra::Zentrix::Client {
namespace {

using Testing::FindNamedItem;

// Declare the fixture before the panels it opens: they use its engine, and their callbacks write
// to its counters through the captured this. The counters are never reset, so a test that opens
// several panels checks running totals.
struct PanelFixture {
    QQmlEngine Engine;
    int Restores = 0;
    int Exits = 0;
    int FocusReturns = 0;

    // Builds, shows and waits for exposure, so callers get a panel that can take input at once.
    // Content that must be in place before showing has to come in through viewModel; a null one is
    // replaced by an empty model.
    std::unique_ptr<TrayPanelWindow> Open(std::optional<QPoint> anchor,
                                          std::unique_ptr<TrayPanelViewModel> viewModel = nullptr)
    {
        TrayPanelWindow::Actions actions{[this] { ++Restores; }, [this] { ++Exits; }, [this] { ++FocusReturns; }};
        if (!viewModel) {
            viewModel = std::make_unique<TrayPanelViewModel>(nullptr);
        }
        auto panel = std::make_unique<TrayPanelWindow>(Engine, std::move(viewModel), anchor, std::move(actions));
        // EXPECT and not ASSERT, because the ASSERT macros need a function returning void. A panel
        // without a window is therefore still returned, and tests check Window() again before
        // using it.
        EXPECT_NE(panel->Window(), nullptr);
        if (panel->Window() != nullptr) {
            panel->Show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(panel->Window()));
        }
        return panel;
    }

    // A failed ASSERT here leaves this helper but not the calling test, which goes on to its own
    // checks. The name is looked up once, without waiting, so the item must already exist; only
    // its size and visibility may still be pending.
    void Click(TrayPanelWindow& panel, const QString& name)
    {
        QQuickItem* item = FindNamedItem(panel.Window()->contentItem(), name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        // An item that is not laid out yet has zero width, and the centre computed below would
        // then lie on its edge.
        ASSERT_TRUE(QTest::qWaitFor([&] { return item->width() > 0 && item->isVisible(); }));
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(panel.Window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
};

TEST(TrayPanelWindowTest, OpensCentredWithoutAnAnchorAndAboveABottomAnchor)
{
    PanelFixture fixture;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const auto centred = fixture.Open(std::nullopt);
    ASSERT_NE(centred->Window(), nullptr);
    EXPECT_FALSE(centred->Window()->title().isEmpty());
    // The preferred width gives way to a narrow screen: 296 on a work area 800 wide, 280 on one
    // 280 wide.
    EXPECT_EQ(centred->Window()->width(), std::min(296, area.width()));
    EXPECT_LE(centred->Window()->height(), 384);
    // One pixel of tolerance covers integer rounding. On an area from 0 with width 800,
    // center().x() is 399, while a 296 wide window at x 252 gives 252 + 148 = 400.
    EXPECT_NEAR(centred->Window()->x() + centred->Window()->width() / 2, area.center().x(), 1);

    // Ten pixels from the right edge is too close for a panel of this width to be centred on the
    // anchor, so the horizontal check below exercises the shift back into the work area.
    const QPoint anchor(area.right() - 10, area.bottom() - 2);
    const auto beside = fixture.Open(anchor);
    QQuickWindow* window = beside->Window();
    ASSERT_NE(window, nullptr);
    // With a work area 600 high from 0, bottom() is 599 and the anchor sits at 597; a window 300
    // high must then start at 597 - 6 - 300 = 291.
    EXPECT_EQ(window->y(), anchor.y() - 6 - window->height()); // above the icon with the gap
    // The edge is computed as x plus width, since QRect::right() is one less: for an area 800 wide
    // from 0 the sum is 800 but right() is 799.
    EXPECT_EQ(window->x() + window->width(), area.x() + area.width()); // kept inside the work area
}

// The content comes after the window is built (as the application feeds it): an unanchored
// panel is still centred for the size it opens with.
TEST(TrayPanelWindowTest, APanelFedAfterItsWindowOpensCentred)
{
    PanelFixture fixture;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const auto bare = fixture.Open(std::nullopt);
    ASSERT_NE(bare->Window(), nullptr);
    // The height of a panel without content is the baseline: the fed panel must end up taller,
    // which proves that its content was counted in the size.
    const int bareHeight = bare->Window()->height();

    // Built directly, because Open() would show the panel before the content below could be set.
    // The empty actions leave it without callbacks, which this test does not need.
    TrayPanelWindow panel(fixture.Engine, std::make_unique<TrayPanelViewModel>(nullptr), std::nullopt, {});
    QQuickWindow* window = panel.Window();
    ASSERT_NE(window, nullptr);
    auto accelerator = std::make_shared<TrayMenuItem>();
    auto session = std::make_shared<TrayAccelerationSession>();
    // The lambda holds its own shared pointer, so the session lives as long as the provider does.
    accelerator->SessionProvider = [session] { return session; };
    panel.ViewModel().SetAccelerator(accelerator, TrayToggleState::On);
    panel.SetOtherActions(Action("Authenticator", nullptr, {Action("alice", [] {})}),
                          {{QStringLiteral("Web"), Action("Open site", [] {})}});
    panel.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Reads the geometry afresh on each call, so it can be polled while the window is still being
    // resized or moved.
    const auto centred = [&] {
        const QRect frame = window->geometry();
        return std::abs(frame.center().x() - area.center().x()) <= 1 &&
               std::abs(frame.center().y() - area.center().y()) <= 1;
    };
    // Both conditions must hold in the same poll. Centring alone could pass at the bare size,
    // before the window has grown, and growth alone would miss a window that kept its old top left
    // corner.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->height() > bareHeight && centred(); }))
        << window->x() << "," << window->y() << " " << window->width() << "x" << window->height() << " in " << area.x()
        << "," << area.y() << " " << area.width() << "x" << area.height() << " (bare " << bareHeight << ")";
    panel.ViewModel().Dispose();
}

TEST(TrayPanelWindowTest, TheRoutingRowAndTheMenuRowsShareOneIconColumn)
{
    PanelFixture fixture;
    auto viewModel = std::make_unique<TrayPanelViewModel>(nullptr);
    auto accelerator = std::make_shared<TrayMenuItem>();
    auto session = std::make_shared<TrayAccelerationSession>();
    accelerator->SessionProvider = [session] { return session; };
    viewModel->SetAccelerator(accelerator, TrayToggleState::On);
    const auto panel = fixture.Open(std::nullopt, std::move(viewModel));
    ASSERT_NE(panel->Window(), nullptr);
    QQuickItem* root = panel->Window()->contentItem();
    // With an empty owner it looks for the routing icon in the whole panel, otherwise for the row
    // icon inside the named row. Scene coordinates make icons with different parents comparable. A
    // missing row or icon gives -1.
    const auto iconX = [root](const QString& owner) -> qreal {
        QQuickItem* scope = owner.isEmpty() ? root : FindNamedItem(root, owner);
        QQuickItem* icon = scope != nullptr ? FindNamedItem(scope, owner.isEmpty() ? QStringLiteral("routingIcon")
                                                                                   : QStringLiteral("rowIcon"))
                                            : nullptr;
        return icon != nullptr ? icon->mapToScene(QPointF()).x() : -1;
    };
    // Waits for the layout and also rules out -1 for the routing icon. Without this, a missing
    // routing icon and a missing row icon would compare equal below and the test would pass.
    ASSERT_TRUE(QTest::qWaitFor([&] { return iconX({}) > 0; }));
    for (const QString row :
         {QStringLiteral("projectsDisclosure"), QStringLiteral("mainPanelButton"), QStringLiteral("exitButton")}) {
        EXPECT_EQ(iconX({}), iconX(row)) << row.toStdString();
    }
    QQuickItem* metrics = FindNamedItem(root, QStringLiteral("sessionMetrics"));
    QQuickItem* status = FindNamedItem(root, QStringLiteral("accelerationStatus"));
    ASSERT_TRUE(metrics != nullptr && status != nullptr);
    EXPECT_EQ(metrics->mapToScene(QPointF()).x(), status->mapToScene(QPointF()).x());
    panel->ViewModel().Dispose();
}

TEST(TrayPanelWindowTest, EscapeTheMainPanelAndQuitEndThePanel)
{
    PanelFixture fixture;
    auto panel = fixture.Open(std::nullopt);
    // The checks follow without waiting, so closing and the focus callback must be complete when
    // keyClick returns.
    QTest::keyClick(panel->Window(), Qt::Key_Escape);
    EXPECT_TRUE(panel->IsClosed());
    EXPECT_FALSE(panel->Window()->isVisible());
    EXPECT_EQ(fixture.FocusReturns, 1);

    // The new panel is opened before the assignment destroys the closed one. The fixture is the
    // same, so FocusReturns still stands at 1 from Escape.
    panel = fixture.Open(std::nullopt);
    fixture.Click(*panel, QStringLiteral("mainPanelButton"));
    EXPECT_TRUE(panel->IsClosed());
    EXPECT_EQ(fixture.Restores, 1);
    EXPECT_EQ(fixture.FocusReturns, 1); // only Escape gives the focus back
    panel->Show(); // a closed panel stays closed
    EXPECT_FALSE(panel->Window()->isVisible());

    panel = fixture.Open(std::nullopt);
    fixture.Click(*panel, QStringLiteral("exitButton"));
    EXPECT_EQ(fixture.Exits, 1);
}

TEST(TrayPanelWindowTest, ProjectsAndAccountsOpenInTurnAndAFailedReadOffersRetry)
{
    PanelFixture fixture;
    auto viewModel = std::make_unique<TrayPanelViewModel>(nullptr);
    auto accelerator = std::make_shared<TrayMenuItem>();
    auto session = std::make_shared<TrayAccelerationSession>();
    session->Projects = {QStringLiteral("Steam Store"), QStringLiteral("Community")};
    accelerator->SessionProvider = [session] { return session; };
    viewModel->SetAccelerator(accelerator, TrayToggleState::On);
    int refreshes = 0;
    auto accounts = std::make_shared<TrayMenuItem>();
    // A shared holder for the sink that the view model passes in, so the test can push further
    // snapshots later. It must have been filled by then: calling an empty std::function throws.
    auto feed = std::make_shared<std::function<void(const TrayAccountsSnapshot&)>>();
    accounts->AccountSnapshots = [feed](std::function<void(const TrayAccountsSnapshot&)> sink) -> TraySubscription {
        *feed = std::move(sink);
        (*feed)(TrayAccountsSnapshot{TrayAccountsStatus::Failed, {}});
        // The first snapshot is delivered during the subscription itself, and the null result
        // means there is nothing to release when the subscriber goes away.
        return nullptr;
    };
    accounts->RefreshCommand = [&refreshes] { ++refreshes; };
    viewModel->SetAccounts(accounts);
    auto panel = fixture.Open(std::nullopt, std::move(viewModel));
    ASSERT_NE(panel->Window(), nullptr);
    QQuickItem* root = panel->Window()->contentItem();
    // False for an item that does not exist as well as for a hidden one. isVisible() also takes
    // the parents into account, so an item in a collapsed section counts as not shown.
    const auto shown = [&](const char* name) {
        QQuickItem* item = FindNamedItem(root, QString::fromLatin1(name));
        return item != nullptr && item->isVisible();
    };

    EXPECT_TRUE(shown("uploadTrafficValue"));
    EXPECT_TRUE(shown("projectsDisclosure"));
    EXPECT_FALSE(shown("projectList"));

    fixture.Click(*panel, QStringLiteral("projectsDisclosure"));
    EXPECT_TRUE(panel->ViewModel().AreProjectsExpanded());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown("projectList"); }));
    // The session lists two projects, so the text for an empty list must stay away.
    EXPECT_FALSE(shown("noActiveProjects"));

    // Opening one section has to collapse the other. The project list is checked right after the
    // click, so it must vanish without a delay.
    fixture.Click(*panel, QStringLiteral("accountsDisclosure"));
    EXPECT_TRUE(panel->ViewModel().AreAccountsExpanded());
    EXPECT_FALSE(panel->ViewModel().AreProjectsExpanded());
    EXPECT_FALSE(shown("projectList"));
    EXPECT_TRUE(shown("accountStatus"));
    // The button is there because the subscription reported Failed. The click must reach
    // RefreshCommand exactly once.
    fixture.Click(*panel, QStringLiteral("retryAccountsButton"));
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(panel->IsClosed()); // retrying keeps the panel open

    // A row shows the account's picture through the program's image provider.
    TrayAccountItem row{QStringLiteral("gabe"), {}, QStringLiteral("https://avatars.example/gabe.jpg"), {}};
    (*feed)(TrayAccountsSnapshot{TrayAccountsStatus::Loaded, {row}});
    QQuickItem* avatar = nullptr;
    // The row appears only after the Loaded snapshot has been turned into items, so the lookup
    // itself is repeated; the lambda assigns the pointer and tests it in one step.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (avatar = FindNamedItem(root, QStringLiteral("accountAvatar"))); }));
    // The row was given an https address, yet the image source must start with the provider's
    // prefix, which shows that the picture is not loaded from that address directly.
    EXPECT_TRUE(avatar->property("source").toString().startsWith(QStringLiteral("image://bitmapasset/")));
}

// The shown menu item of that text (menus live in the window's overlay).
QQuickItem* FindMenuItem(QQuickItem* item, const QString& text)
{
    // The type is matched by its class name, which needs no header for it. The visibility test
    // skips entries of menus that are closed, so a null result can also mean that the menu is not
    // open.
    if (item->inherits("QQuickMenuItem") && item->isVisible() && item->property("text").toString() == text) {
        return item;
    }
    // Walks the visual children depth first and returns the first match, so of two visible entries
    // with the same text the earlier one wins.
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = FindMenuItem(child, text)) {
            return found;
        }
    }
    return nullptr;
}

TEST(TrayPanelWindowTest, TheActionMenusShowWithTheirEntriesAndALeafRunsItsActionAndEndsThePanel)
{
    PanelFixture fixture;
    auto panel = fixture.Open(std::nullopt);
    ASSERT_NE(panel->Window(), nullptr);
    QQuickItem* root = panel->Window()->contentItem();
    const auto shown = [&](const char* name) {
        QQuickItem* item = FindNamedItem(root, QString::fromLatin1(name));
        return item != nullptr && item->isVisible();
    };
    // No entries, or only entries that would do nothing: no buttons, no separator.
    EXPECT_FALSE(shown("optionalActionsSeparator"));
    EXPECT_FALSE(shown("localTokensButton"));
    EXPECT_FALSE(shown("pluginActionsButton"));
    EXPECT_TRUE(shown("exitSeparator"));
    // Both entries have neither a command nor sub-entries. They must be dropped, not counted: the
    // token count stays "0" and both buttons stay hidden.
    panel->SetOtherActions(Action("Authenticator", nullptr, {Action("no command", nullptr)}),
                           {{QStringLiteral("Empty"), Action("nothing", nullptr)}});
    EXPECT_FALSE(shown("localTokensButton"));
    EXPECT_EQ(panel->ViewModel().TokenCount(), QStringLiteral("0"));
    EXPECT_FALSE(shown("optionalActionsSeparator"));

    // Plugin actions alone: "More" and the separator.
    QStringList ran;
    // Makes commands that log their label, so the order of runs can be compared as a list. The
    // pointer is captured, not the text, so pass string literals, which outlive the command.
    const auto run = [&ran](const char* what) { return [&ran, what] { ran.append(QString::fromLatin1(what)); }; };
    panel->SetOtherActions(nullptr,
                           {{QStringLiteral("Tools"), Action("Tools", nullptr, {Action("Clean cache", run("clean"))})},
                            {QStringLiteral("Web"), Action("Open site", run("site"))}});
    EXPECT_TRUE(shown("pluginActionsButton"));
    EXPECT_TRUE(shown("optionalActionsSeparator"));
    EXPECT_FALSE(shown("localTokensButton"));

    // The authenticator's codes: the count, and a click on one copies it and ends the panel.
    panel->SetOtherActions(
        Action("Authenticator", nullptr,
               {Action("alice", run("copy alice")), Action("bob", run("copy bob")), Action("skipped", nullptr)}),
        {{QStringLiteral("Tools"), Action("Tools", nullptr, {Action("Clean cache", run("clean"))})}});
    // Must be an ASSERT, as the lines below dereference the button without a null check.
    ASSERT_TRUE(shown("localTokensButton"));
    // Three entries go in, but "skipped" has no command, so the count shown is 2.
    EXPECT_EQ(FindNamedItem(root, QStringLiteral("localTokensButton"))->property("trailing").toString(),
              QStringLiteral("2"));
    // Compared through the same text lookup that supplies the label, so the check does not depend
    // on the language in use.
    EXPECT_EQ(FindNamedItem(root, QStringLiteral("localTokensButton"))->property("text").toString(),
              ControlTexts::text(QStringLiteral("LocalAuth")));
    EXPECT_EQ(FindNamedItem(root, QStringLiteral("pluginActionsButton"))->property("text").toString(),
              ControlTexts::text(QStringLiteral("More")));

    // A sub-menu's parent keeps the panel open; its leaf runs and ends it.
    fixture.Click(*panel, QStringLiteral("pluginActionsButton"));
    QQuickItem* tools = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (tools = FindMenuItem(root, QStringLiteral("Tools"))) != nullptr; }));
    // The codes belong to the other button's menu and must not turn up in this one.
    EXPECT_EQ(FindMenuItem(root, QStringLiteral("alice")), nullptr);
    // Menu entries are found by their text, not by an object name, so Click() cannot be used and
    // the centre is worked out here.
    QTest::mouseClick(panel->Window(), Qt::LeftButton, Qt::NoModifier,
                      tools->mapToScene(QPointF(tools->width() / 2, tools->height() / 2)).toPoint());
    QQuickItem* clean = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (clean = FindMenuItem(root, QStringLiteral("Clean cache"))) != nullptr; }));
    EXPECT_FALSE(panel->IsClosed());
    EXPECT_TRUE(ran.isEmpty());
    QTest::mouseClick(panel->Window(), Qt::LeftButton, Qt::NoModifier,
                      clean->mapToScene(QPointF(clean->width() / 2, clean->height() / 2)).toPoint());
    // The command must have run by the time the click returns, whereas closing may take further
    // turns of the event loop and is waited for.
    EXPECT_EQ(ran, QStringList{QStringLiteral("clean")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->IsClosed(); }));

    panel = fixture.Open(std::nullopt);
    // The earlier root belonged to the window of the panel just replaced, so it has to be fetched
    // again before any lookup.
    root = panel->Window()->contentItem();
    panel->SetOtherActions(
        Action("Authenticator", nullptr, {Action("alice", run("copy alice")), Action("bob", run("copy bob"))}), {});
    fixture.Click(*panel, QStringLiteral("localTokensButton"));
    QQuickItem* bob = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (bob = FindMenuItem(root, QStringLiteral("bob"))) != nullptr; }));
    EXPECT_TRUE(bob->property("tokenLook").toBool());
    // Above its button, right edges aligned. The button has only just become visible, so its place
    // is read again until the panel's layout has put it there.
    QQuickItem* tokens = FindNamedItem(root, QStringLiteral("localTokensButton"));
    const auto button = [&] { return tokens->mapRectToScene(QRectF(0, 0, tokens->width(), tokens->height())); };
    // Scene y grows downwards, so "above" means that the entry's bottom is at most the button's
    // top. The right edges may differ by up to 8: with the button ending at 288, an entry ending
    // at 281 passes and one ending at 279 fails.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QRectF menuItem = bob->mapRectToScene(QRectF(0, 0, bob->width(), bob->height()));
        return menuItem.bottom() <= button().top() && std::abs(menuItem.right() - button().right()) <= 8;
    }));
    QTest::mouseClick(panel->Window(), Qt::LeftButton, Qt::NoModifier,
                      bob->mapToScene(QPointF(bob->width() / 2, bob->height() / 2)).toPoint());
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->IsClosed(); }));
    // The list still holds "clean" from the first panel, so this also proves that "alice" did not
    // run and that "bob" ran once.
    EXPECT_EQ(ran, (QStringList{QStringLiteral("clean"), QStringLiteral("copy bob")}));
}

TEST(TrayPanelWindowTest, AMenuItemFollowsItsEntrysBindingsAndCheckMarkWhileTheMenuIsOpen)
{
    PanelFixture fixture;
    auto panel = fixture.Open(std::nullopt);
    ASSERT_NE(panel->Window(), nullptr);
    QQuickItem* root = panel->Window()->contentItem();
    EntrySwitches switches;
    auto site = Action("Open site", [] {});
    // A binding is an object and a property name; the name must match a Q_PROPERTY of
    // EntrySwitches exactly, and the property's change signal is what lets the open menu follow
    // it.
    site->IsVisibleBinding = {&switches, "visible"};
    site->IsEnabledBinding = {&switches, "usable"};
    std::function<void(bool)> checkedFeed;
    auto overlay = Action("Overlay", [] {});
    // Keeps the feed for the test to call later and sends no first value. The returned pointer is
    // only a non-null subscription token; its number carries no meaning.
    overlay->CheckedState = [&checkedFeed](std::function<void(bool)> feed) -> TraySubscription {
        checkedFeed = std::move(feed);
        return std::make_shared<int>(0);
    };
    panel->SetOtherActions(nullptr, {{QStringLiteral("A"), site}, {QStringLiteral("B"), overlay}});
    fixture.Click(*panel, QStringLiteral("pluginActionsButton"));
    QQuickItem* item = nullptr;
    QQuickItem* check = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        item = FindMenuItem(root, QStringLiteral("Open site"));
        check = FindMenuItem(root, QStringLiteral("Overlay"));
        return item != nullptr && check != nullptr;
    }));
    // setProperty writes the member behind the property and emits its change signal, so the
    // private fields need no setters. The item must follow at once, as nothing waits here.
    switches.setProperty("usable", false);
    EXPECT_FALSE(item->isEnabled());
    switches.setProperty("usable", true);
    EXPECT_TRUE(item->isEnabled());
    switches.setProperty("visible", false);
    // The pointer found earlier is used on purpose: FindMenuItem skips hidden entries and would
    // now return null.
    EXPECT_FALSE(item->isVisible());
    // Hiding alone could leave a gap in the open menu, so the height must drop to zero too.
    EXPECT_EQ(item->height(), 0);
    // Having a CheckedState is enough to make the entry checkable; it stays unchecked until the
    // feed delivers its first value below.
    EXPECT_TRUE(check->property("checkable").toBool());
    EXPECT_FALSE(check->property("checked").toBool());
    checkedFeed(true);
    EXPECT_TRUE(check->property("checked").toBool());
}

} // namespace
} // namespace Veyra::Zentrix::Client
