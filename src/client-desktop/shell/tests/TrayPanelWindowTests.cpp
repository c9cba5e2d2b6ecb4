// SPDX-License-Identifier: GPL-3.0-or-later
// The real tray panel under the offscreen platform: where it opens, and how it ends (Escape
// with the focus back to the tray, "open the main panel", quit).
#include "shell/TrayPanelWindow.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Client {
namespace {

QQuickItem* FindPanelItem(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name) {
        return item;
    }
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = FindPanelItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

struct PanelFixture {
    QQmlEngine Engine;
    int Restores = 0;
    int Exits = 0;
    int FocusReturns = 0;

    std::unique_ptr<TrayPanelWindow> Open(std::optional<QPoint> anchor)
    {
        TrayPanelWindow::Actions actions{[this] { ++Restores; }, [this] { ++Exits; }, [this] { ++FocusReturns; }};
        auto panel = std::make_unique<TrayPanelWindow>(Engine, std::make_unique<TrayPanelViewModel>(nullptr), anchor,
                                                       std::move(actions));
        EXPECT_NE(panel->Window(), nullptr);
        if (panel->Window() != nullptr) {
            panel->Show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(panel->Window()));
        }
        return panel;
    }

    void Click(TrayPanelWindow& panel, const QString& name)
    {
        QQuickItem* item = FindPanelItem(panel.Window()->contentItem(), name);
        ASSERT_NE(item, nullptr) << name.toStdString();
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
    EXPECT_EQ(centred->Window()->width(), std::min(296, area.width()));
    EXPECT_LE(centred->Window()->height(), 384);
    EXPECT_NEAR(centred->Window()->x() + centred->Window()->width() / 2, area.center().x(), 1);

    const QPoint anchor(area.right() - 10, area.bottom() - 2);
    const auto beside = fixture.Open(anchor);
    QQuickWindow* window = beside->Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->y(), anchor.y() - 6 - window->height()); // above the icon with the gap
    EXPECT_EQ(window->x() + window->width(), area.x() + area.width()); // kept inside the work area
}

TEST(TrayPanelWindowTest, EscapeTheMainPanelAndQuitEndThePanel)
{
    PanelFixture fixture;
    auto panel = fixture.Open(std::nullopt);
    QTest::keyClick(panel->Window(), Qt::Key_Escape);
    EXPECT_TRUE(panel->IsClosed());
    EXPECT_FALSE(panel->Window()->isVisible());
    EXPECT_EQ(fixture.FocusReturns, 1);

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

} // namespace
} // namespace Veyra::Zentrix::Client
