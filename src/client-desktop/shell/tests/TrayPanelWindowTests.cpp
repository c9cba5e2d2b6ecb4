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

    std::unique_ptr<TrayPanelWindow> Open(std::optional<QPoint> anchor,
                                          std::unique_ptr<TrayPanelViewModel> viewModel = nullptr)
    {
        TrayPanelWindow::Actions actions{[this] { ++Restores; }, [this] { ++Exits; }, [this] { ++FocusReturns; }};
        if (!viewModel) {
            viewModel = std::make_unique<TrayPanelViewModel>(nullptr);
        }
        auto panel = std::make_unique<TrayPanelWindow>(Engine, std::move(viewModel), anchor, std::move(actions));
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
    accounts->AccountSnapshots = [](std::function<void(const TrayAccountsSnapshot&)> feed) -> TraySubscription {
        feed(TrayAccountsSnapshot{TrayAccountsStatus::Failed, {}});
        return nullptr;
    };
    accounts->RefreshCommand = [&refreshes] { ++refreshes; };
    viewModel->SetAccounts(accounts);
    auto panel = fixture.Open(std::nullopt, std::move(viewModel));
    ASSERT_NE(panel->Window(), nullptr);
    QQuickItem* root = panel->Window()->contentItem();
    const auto shown = [&](const char* name) {
        QQuickItem* item = FindPanelItem(root, QString::fromLatin1(name));
        return item != nullptr && item->isVisible();
    };

    EXPECT_TRUE(shown("uploadTrafficValue"));
    EXPECT_TRUE(shown("projectsDisclosure"));
    EXPECT_FALSE(shown("projectList"));

    fixture.Click(*panel, QStringLiteral("projectsDisclosure"));
    EXPECT_TRUE(panel->ViewModel().AreProjectsExpanded());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown("projectList"); }));
    EXPECT_FALSE(shown("noActiveProjects"));

    fixture.Click(*panel, QStringLiteral("accountsDisclosure"));
    EXPECT_TRUE(panel->ViewModel().AreAccountsExpanded());
    EXPECT_FALSE(panel->ViewModel().AreProjectsExpanded());
    EXPECT_FALSE(shown("projectList"));
    EXPECT_TRUE(shown("accountStatus"));
    fixture.Click(*panel, QStringLiteral("retryAccountsButton"));
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(panel->IsClosed()); // retrying keeps the panel open
}

} // namespace
} // namespace Veyra::Zentrix::Client
