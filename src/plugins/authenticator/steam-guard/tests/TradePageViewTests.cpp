// SPDX-License-Identifier: GPL-3.0-or-later
// The confirmations page under the offscreen platform, signed in: the "Select all" box and the
// pending count sit on the middle of the toolbar's buttons beside them.
#include "QtTestSupport.h"
#include "QuickTestSupport.h"

#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

namespace {

using LumoraTest::WaitUntil;

TEST(TradePageView, TheToolbarsItemsShareTheirMiddle)
{
    // What the page reads of its view model while signed in, with three confirmations pending.
    QQmlPropertyMap model;
    model.insert(QStringLiteral("isLogged"), true);
    model.insert(QStringLiteral("accountName"), QStringLiteral("alice"));
    model.insert(QStringLiteral("confirmationCount"), 3);
    model.insert(QStringLiteral("hasLoadedConfirmations"), true);
    model.insert(QStringLiteral("canChangeConfirmations"), true);
    model.insert(QStringLiteral("selectedAll"), false);
    QQuickView window;
    ASSERT_TRUE(LumoraTest::ShowQuickView(
        window, QSize(960, 600), QUrl(QStringLiteral("qrc:/Lumora/Authenticator/SteamGuard/SteamTradePage.qml")),
        {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(&model))}}));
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

} // namespace
