// SPDX-License-Identifier: GPL-3.0-or-later
// The Steam guard pages under the offscreen platform: on the confirmations page signed in, the
// "Select all" box and the pending count sit on the middle of the toolbar's buttons beside them;
// signed out, the sign-in choices start where the check box and fields below them do; on the QR
// sign-in page, the buttons beside the fields are as tall as they are.
#include "QtTestSupport.h"
#include "QuickTestSupport.h"

#include <QFont>
#include <QFontMetricsF>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QQuickView>
#include <QVariantHash>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using LumoraTest::WaitUntil;

// Shows one of the module's pages at 960 x 600 over a view model of plain values.
bool ShowPage(QQuickView& window, const char* page, QQmlPropertyMap& model)
{
    return LumoraTest::ShowQuickView(
        window, QSize(960, 600), QUrl(QStringLiteral("qrc:/Lumora/Authenticator/SteamGuard/") + QLatin1String(page)),
        {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(&model))}});
}

TEST(TradePageView, TheToolbarsItemsShareTheirMiddle)
{
    // What the page reads of its view model while signed in, with three confirmations pending.
    QQmlPropertyMap model;
    model.insert(QVariantHash{{QStringLiteral("isLogged"), true},
                              {QStringLiteral("accountName"), QStringLiteral("alice")},
                              {QStringLiteral("confirmationCount"), 3},
                              {QStringLiteral("hasLoadedConfirmations"), true},
                              {QStringLiteral("canChangeConfirmations"), true},
                              {QStringLiteral("selectedAll"), false}});
    QQuickView window;
    ASSERT_TRUE(ShowPage(window, "SteamTradePage.qml", model));
    const auto middle = [&](const char* name) {
        const auto found = LumoraTest::ItemsNamed(window.rootObject(), QString::fromLatin1(name));
        if (found.size() != 1 || !found.front()->isVisible())
            return -1.0;
        return found.front()->mapToScene({0, found.front()->height() / 2}).y();
    };
    ASSERT_TRUE(WaitUntil([&] { return middle("refreshButton") > 0 && middle("selectAll") > 0; }));
    EXPECT_NEAR(middle("selectAll"), middle("refreshButton"), 1);
    EXPECT_NEAR(middle("pendingCount"), middle("refreshButton"), 1);
}

QQuickItem* OnlyItem(QQuickItem* root, const char* name)
{
    const auto found = LumoraTest::ItemsNamed(root, QString::fromLatin1(name));
    return found.size() == 1 ? found.front() : nullptr;
}

TEST(TradePageView, TheSignInChoicesLineUpWithTheCheckBoxAndFields)
{
    QQmlPropertyMap model;
    model.insert(QVariantHash{{QStringLiteral("isLogged"), false},
                              {QStringLiteral("accountName"), QStringLiteral("alice")},
                              {QStringLiteral("loginModeIndex"), 0},
                              {QStringLiteral("rememberLogin"), true}});
    QQuickView window;
    ASSERT_TRUE(ShowPage(window, "SteamTradePage.qml", model));
    QQuickItem* root = window.rootObject();
    ASSERT_TRUE(WaitUntil([&] {
        QQuickItem* field = OnlyItem(root, "userName");
        return field && field->width() > 0 &&
               LumoraTest::ItemsNamed(root, QStringLiteral("radioButtonCircle")).size() == 2;
    }));
    const auto circles = LumoraTest::ItemsNamed(root, QStringLiteral("radioButtonCircle"));
    QQuickItem* remember = OnlyItem(root, "rememberLogin");
    QQuickItem* box = remember ? OnlyItem(remember, "checkBoxBox") : nullptr;
    QQuickItem* field = OnlyItem(root, "userName");
    ASSERT_TRUE(box && field);
    const QRectF first = LumoraTest::SceneRect(circles.front());
    EXPECT_NEAR(first.left(), LumoraTest::SceneRect(box).left(), 0.5);
    EXPECT_NEAR(first.left(), LumoraTest::SceneRect(field).left(), 0.5);
    EXPECT_EQ(first.width(), LumoraTest::SceneRect(box).width());
    // The chosen one is the web sign-in; choosing the app one moves the dot there.
    const auto dots = LumoraTest::ItemsNamed(root, QStringLiteral("radioButtonDot"));
    ASSERT_EQ(dots.size(), 2U);
    const bool firstIsWeb = circles.front()->parentItem()->objectName() != QStringLiteral("appSignIn");
    EXPECT_EQ(dots.front()->isVisible(), firstIsWeb);
    model.insert(QStringLiteral("loginModeIndex"), 1);
    ASSERT_TRUE(WaitUntil([&] { return dots.front()->isVisible() != firstIsWeb; }));
}

TEST(QrSignInView, TheButtonsBesideTheFieldsAreAsTallAsTheyAreAndAllHaveRoomBesideTheirText)
{
    QQmlPropertyMap model;
    model.insert(QVariantHash{{QStringLiteral("authenticatorName"), QStringLiteral("Steam (alice)")},
                              {QStringLiteral("accountName"), QStringLiteral("alice")},
                              {QStringLiteral("steamId"), QStringLiteral("76561198000000042")},
                              {QStringLiteral("status"), QStringLiteral("Ready.")},
                              {QStringLiteral("canScan"), true},
                              {QStringLiteral("hasSavedSession"), true}});
    QQuickView window;
    ASSERT_TRUE(ShowPage(window, "SteamQrLoginPage.qml", model));
    QQuickItem* root = window.rootObject();
    ASSERT_TRUE(WaitUntil([&] {
        QQuickItem* field = OnlyItem(root, "qrLink");
        return field && field->width() > 0;
    }));
    QQuickItem* link = OnlyItem(root, "qrLink");
    QQuickItem* useLink = OnlyItem(root, "useLink");
    ASSERT_TRUE(link && useLink);
    EXPECT_EQ(useLink->height(), link->height());
    EXPECT_NEAR(LumoraTest::SceneRect(useLink).center().y(), LumoraTest::SceneRect(link).center().y(), 0.5);
    // Every button of the page keeps the same room on each side of its text, the widest too.
    std::vector<QQuickItem*> buttons;
    const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        if (item->isVisible() && item->inherits("QQuickButton") && !item->property("text").toString().isEmpty()) {
            buttons.push_back(item);
        }
        for (QQuickItem* child : item->childItems()) {
            collect(child);
        }
    };
    collect(root);
    ASSERT_GE(buttons.size(), 3U);
    for (QQuickItem* button : buttons) {
        SCOPED_TRACE(button->property("text").toString().toStdString());
        QFontMetricsF metrics(button->property("font").value<QFont>());
        const double room = (button->width() - metrics.horizontalAdvance(button->property("text").toString())) / 2;
        EXPECT_GE(room, 9);
        EXPECT_EQ(button->height(), link->height());
    }
}

} // namespace
