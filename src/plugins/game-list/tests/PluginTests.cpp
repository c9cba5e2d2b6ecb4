// SPDX-License-Identifier: GPL-3.0-or-later
// The game-library plugin's entry: the per-app child's window choice.
#include "game-list/Plugin.h"

#include "AwaitTask.h"

#include "plugin-api/AppMainWindow.h"

#include <gtest/gtest.h>

using Veyra::Zentrix::Plugins::AppMainWindow;
using Veyra::Zentrix::Plugins::GameList::Plugin;

TEST(GameListPlugin, TheChildWindowIsChosenOnlyForItsTwoRequests)
{
    struct Case {
        QStringList arguments;
        int mode;
        int appId;
    };
    const Case cases[] = {
        {{QStringLiteral("730"), QStringLiteral("achievement")}, 1, 730},
        {{QStringLiteral(" 440 "), QStringLiteral("cloudmanager")}, 2, 440},
        {{QString(), QStringLiteral("cloudmanager")}, 2, 0},
        {{QStringLiteral("730"), QStringLiteral("silence")}, 0, 0},
        {{QStringLiteral("730"), QStringLiteral("Achievement")}, 0, 0},
        {{QStringLiteral("730")}, 0, 0},
        {{QStringLiteral("730"), QStringLiteral("achievement"), QStringLiteral("x")}, 0, 0},
    };
    for (const Case& c : cases) {
        AppMainWindow::ResetForTesting();
        Plugin plugin;
        LumoraTest::Await(plugin.OnCommandRun(c.arguments));
        EXPECT_EQ(static_cast<bool>(AppMainWindow::Current()), c.mode != 0) << c.arguments.join(u',').toStdString();
        if (c.mode != 0) {
            EXPECT_EQ(Plugin::ChosenWindowModeForTesting(), c.mode);
            EXPECT_EQ(Plugin::ChosenWindowAppIdForTesting(), c.appId);
        }
    }
    Plugin plugin;
    EXPECT_THROW(LumoraTest::Await(plugin.OnCommandRun({QStringLiteral("abc"), QStringLiteral("achievement")})),
                 std::invalid_argument);
    EXPECT_THROW(LumoraTest::Await(plugin.OnCommandRun({QStringLiteral("99999999999"), QStringLiteral("achievement")})),
                 std::out_of_range);
    AppMainWindow::ResetForTesting();
}
