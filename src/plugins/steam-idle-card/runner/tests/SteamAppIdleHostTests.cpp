// SPDX-License-Identifier: GPL-3.0-or-later
// The card-idling children over stand-in children in groups of their own: a child that ends on
// its own stops counting as running and its end is reported; stopping one asks it with SIGTERM.
#include "plugins/steam-idle-card/runner/SteamAppIdleHost.h"

#include "steam-client/local/SteamAppObject.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace Veyra::Zentrix::Plugins::SteamIdleCard;
using Veyra::SteamClient::SteamAppObject;

TEST(SteamAppIdleHost, ADeadChildStopsCountingAndAStopAsksWithSigterm)
{
    QTemporaryDir folder;
    const QString dir = folder.path();
    SteamAppObject::SetIdleLauncher([dir](std::uint32_t id) {
        auto process = std::make_unique<QProcess>();
        process->setWorkingDirectory(dir);
        process->setChildProcessModifier([] { ::setpgid(0, 0); });
        process->start(QStringLiteral("sh"),
                       {QStringLiteral("-c"), QStringLiteral("trap 'echo TERM > signal-%1; exit 0' TERM; "
                                                             "while [ ! -e end-%1 ]; do sleep 0.05; done")
                                                  .arg(id)});
        process->waitForStarted();
        return process;
    });
    {
        SteamAppIdleHost host;
        std::vector<std::uint32_t> ended;
        host.SetChildEnded([&](std::uint32_t id) { ended.push_back(id); });
        ASSERT_TRUE(host.StartIdleApp(440));
        ASSERT_TRUE(host.StartIdleApp(570));
        EXPECT_TRUE(host.IsIdleAppRunning(440));

        QFile(dir + QStringLiteral("/end-440")).open(QIODevice::WriteOnly);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.empty(); }, 10000));
        EXPECT_EQ(ended, std::vector<std::uint32_t>{440});
        EXPECT_FALSE(host.IsIdleAppRunning(440));
        EXPECT_TRUE(host.IsIdleAppRunning(570));

        host.StopIdleApp(570);
        EXPECT_FALSE(host.IsIdleAppRunning(570));
        QFile signal(dir + QStringLiteral("/signal-570"));
        ASSERT_TRUE(signal.open(QIODevice::ReadOnly));
        EXPECT_EQ(signal.readAll().trimmed(), QByteArray("TERM"));
        EXPECT_EQ(ended, std::vector<std::uint32_t>{440}) << "a stop is no end of its own";
    }
    SteamAppObject::SetIdleLauncher({});
}
