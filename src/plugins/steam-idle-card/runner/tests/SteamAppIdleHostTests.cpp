// SPDX-License-Identifier: GPL-3.0-or-later
// The card-idling children over stand-in children in groups of their own: a child that ends on
// its own stops counting as running and its end is reported; stopping one asks it with SIGTERM.
#include "plugins/steam-idle-card/runner/SteamAppIdleHost.h"

#include "StandInIdleChildren.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Veyra::Zentrix::Plugins::SteamIdleCard;

TEST(SteamAppIdleHost, ADeadChildStopsCountingAndAStopAsksWithSigterm)
{
    const LumoraTest::StandInIdleChildren children;
    ASSERT_TRUE(children.Valid());
    {
        SteamAppIdleHost host;
        std::vector<std::uint32_t> ended;
        host.SetChildEnded([&](std::uint32_t id) { ended.push_back(id); });
        ASSERT_TRUE(host.StartIdleApp(440));
        ASSERT_TRUE(host.StartIdleApp(570));
        EXPECT_TRUE(host.IsIdleAppRunning(440));

        children.End(440);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.empty(); }, 10000));
        EXPECT_EQ(ended, std::vector<std::uint32_t>{440});
        EXPECT_FALSE(host.IsIdleAppRunning(440));
        EXPECT_TRUE(host.IsIdleAppRunning(570));

        host.StopIdleApp(570);
        EXPECT_FALSE(host.IsIdleAppRunning(570));
        EXPECT_EQ(children.Signal(570), QByteArray("TERM"));
        EXPECT_EQ(ended, std::vector<std::uint32_t>{440}) << "a stop is no end of its own";
    }
}
