// SPDX-License-Identifier: GPL-3.0-or-later
// The sign-in page as a person sees it in the sign-in window: every screen keeps its content
// inside the window with even margins, in English and Chinese.
#include "shell/account/LoginOrRegisterWindowViewModel.h"
#include "ui-kit/texts/Strings.h"

#include "QtTestSupport.h"
#include "QuickTestSupport.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Veyra::Zentrix::Client::Account::LoginOrRegisterWindowViewModel;
using Veyra::Zentrix::Client::Resources::Strings;

TEST(SignInPageView, EveryScreenKeepsItsContentInsideTheWindowWithEvenMargins)
{
    struct Case {
        const char* culture;
        int state;
        const char* item;
    };
    const Case cases[] = {{"en", 0, "channel-QQ"},      {"en", 1, "TbPhoneNumber"},   {"en", 1, "submit"},
                          {"en", 2, "manualLogin"},     {"zh-Hans", 0, "channel-QQ"}, {"zh-Hans", 1, "submit"},
                          {"zh-Hans", 2, "manualLogin"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.culture) + " screen " + std::to_string(c.state) + " " + c.item);
        Strings::SetCulture(QLocale(QString::fromLatin1(c.culture)));
        LoginOrRegisterWindowViewModel model{LoginOrRegisterWindowViewModel::Options()};
        QQuickView view;
        ASSERT_TRUE(LumoraTest::ShowQuickView(view, QSize(420, 560),
                                              QUrl(QStringLiteral("qrc:/Lumora/Account/LoginOrRegisterPage.qml")),
                                              {{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(&model)}}));
        // The screen is changed as a person changes it, on the page shown.
        model.changeState(c.state);
        QQuickItem* content = LumoraTest::ItemNamed(view.rootObject(), QStringLiteral("content"));
        QQuickItem* screens = LumoraTest::ItemNamed(view.rootObject(), QStringLiteral("screens"));
        ASSERT_NE(content, nullptr);
        ASSERT_NE(screens, nullptr);
        const std::vector<QQuickItem*> found = LumoraTest::ItemsNamed(view.rootObject(), QString::fromLatin1(c.item));
        ASSERT_FALSE(found.empty());
        const auto scene = [](QQuickItem* item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        // The column in the middle of the window, the screens inside it, and their items inside its
        // 30 pixel margins, once the shown screen's layouts have settled.
        const auto fits = [&] {
            const QRectF column = scene(content);
            const QRectF box = scene(found.front());
            return std::abs(column.left() - (420 - column.right())) <= 1 &&
                   scene(screens).right() <= column.right() + 0.5 && box.left() >= column.left() + 29.5 &&
                   box.right() <= column.right() - 29.5;
        };
        LumoraTest::WaitUntil(fits, 5000);
        EXPECT_TRUE(fits()) << "column " << scene(content).left() << "+" << scene(content).width() << ", screens "
                            << scene(screens).left() << "+" << scene(screens).width() << ", " << c.item << " "
                            << scene(found.front()).left() << "+" << scene(found.front()).width();
    }
    Strings::SetCulture(std::nullopt);
}

} // namespace
