// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's saved placement under the offscreen platform (one screen): restored on the
// first show, written back on a close request in the normal state only.
#include "shell/shell/App.h"
#include "shell/shell/NavigationService.h"
#include "shell/shell/ReactiveAppWindow.h"
#include "shell/shell/ShellController.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace Veyra::Zentrix::Client {
namespace {

// Keeps placements in memory in place of the real storage. The functions from Store() capture this
// object's address, so it must stay where it is and outlive the window that uses them; the tests
// declare it before the LoadedWindow.
struct MemoryPlacements {
    std::map<QString, SizePosition> Entries;
    // Counts saves separately, since a second save under the same name would leave the map with
    // one entry as before.
    int Writes = 0;

    WindowPlacementStore Store()
    {
        return {[this](const QString& name) -> std::optional<SizePosition> {
                    const auto it = Entries.find(name);
                    // A missing name is reported as no placement, which is different from a stored
                    // one with a zero size.
                    return it == Entries.end() ? std::nullopt : std::optional<SizePosition>(it->second);
                },
                [this](const QString& name, const SizePosition& placement) {
                    Entries[name] = placement;
                    ++Writes;
                }};
    }
};

// The member order matters: Controller is built on Navigation, and Engine, declared after both, is
// destroyed before them, so what it loaded does not outlive the controller.
struct LoadedWindow {
    NavigationService Navigation;
    ShellController Controller{Navigation};
    QQmlApplicationEngine Engine;
    QWindow* Window = nullptr;

    explicit LoadedWindow(MemoryPlacements& placements, bool show = true)
    {
        Controller.HidesOnClose = [] { return true; }; // a close request only hides: the window stays
        Window = App::LoadMainWindow(Engine, Controller, placements.Store(), show);
    }
};

TEST(ReactiveAppWindowTest, FirstShowRestoresTheSavedPlacementWhereItStillFits)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* Name;
        // SizePosition takes x, y, height, width, while QRect takes x, y, width, height: the saved
        // 520, 600 is expected as 600 wide and 520 high.
        SizePosition Saved;
        QRect Expected; // null: the window's default place and size
    };
    // Positions are relative to the work area, so the rows do not depend on the screen's size. For
    // the too large row, a work area of 800 by 600 gives a saved size of 1200 by 1000, expected
    // back as 800 by 600 at the area's top left corner; if the area were 500 wide, the width would
    // stop at 528.
    const Case cases[] = {
        {"inside the work area", SizePosition(area.x() + 10, area.y() + 20, 520, 600),
         QRect(area.x() + 10, area.y() + 20, 600, 520)},
        // Hanging off the only screen: pulled back and shrunk to the work area, never below the
        // window's minimum size.
        {"too large", SizePosition(area.x() + 100, area.y() + 50, area.height() + 400, area.width() + 400),
         QRect(area.x(), area.y(), std::max(area.width(), 528), std::max(area.height(), 508))},
        {"off every screen", SizePosition(-50000, -50000, 520, 600), QRect()},
        {"no size", SizePosition(area.x() + 10, area.y() + 20, 0, 600), QRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MemoryPlacements placements;
        placements.Entries[QStringLiteral("MainWindow")] = c.Saved;
        LoadedWindow loaded(placements);
        ASSERT_NE(loaded.Window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(loaded.Window));
        // For the default placement only the size is compared, not the position.
        if (c.Expected.isNull()) {
            EXPECT_EQ(loaded.Window->size(), QSize(960, 680));
        } else {
            // The position includes the window frame but the size does not, matching the
            // setFramePosition and resize calls in the next test.
            EXPECT_EQ(loaded.Window->framePosition(), c.Expected.topLeft());
            EXPECT_EQ(loaded.Window->size(), c.Expected.size());
        }
    }
}

TEST(ReactiveAppWindowTest, ACloseRequestInTheNormalStateSavesThePlacement)
{
    MemoryPlacements placements;
    LoadedWindow loaded(placements);
    ASSERT_NE(loaded.Window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(loaded.Window));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    loaded.Window->setFramePosition(area.topLeft() + QPoint(30, 40));
    loaded.Window->resize(700, 560);

    loaded.Window->close(); // hidden to the tray, placement kept
    EXPECT_FALSE(loaded.Window->isVisible());
    // Must stop the test on failure, because at() below throws when nothing was saved.
    ASSERT_EQ(placements.Writes, 1);
    const SizePosition& saved = placements.Entries.at(QStringLiteral("MainWindow"));
    EXPECT_EQ(QPoint(saved.X(), saved.Y()), area.topLeft() + QPoint(30, 40));
    EXPECT_EQ(saved.Width(), 700);
    EXPECT_EQ(saved.Height(), 560);

    // Maximised: the close keeps the placement of the last normal close.
    loaded.Window->showMaximized();
    loaded.Window->close();
    // Both checks are needed: the count shows that no second save took place, the width that the
    // stored one is still the normal size.
    EXPECT_EQ(placements.Writes, 1);
    EXPECT_EQ(placements.Entries.at(QStringLiteral("MainWindow")).Width(), 700);
}

TEST(ReactiveAppWindowTest, AWindowStartedHiddenRestoresOnItsFirstShowRequest)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    MemoryPlacements placements;
    placements.Entries[QStringLiteral("MainWindow")] = SizePosition(area.x() + 12, area.y() + 14, 530, 640);
    // Loaded without being shown, so the saved placement has to wait for the request below.
    LoadedWindow loaded(placements, false);
    ASSERT_NE(loaded.Window, nullptr);
    EXPECT_FALSE(loaded.Window->isVisible());

    App app;
    app.Attach(loaded.Window, &loaded.Controller);
    app.RestoreMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(loaded.Window));
    EXPECT_EQ(loaded.Window->framePosition(), area.topLeft() + QPoint(12, 14));
    // Height comes first in the saved value, so 530, 640 is a window 640 wide and 530 high.
    EXPECT_EQ(loaded.Window->size(), QSize(640, 530));
    // Releases the window and controller while both still exist.
    app.Detach();
}

} // namespace
} // namespace Veyra::Zentrix::Client
