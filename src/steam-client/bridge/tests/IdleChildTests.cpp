// SPDX-License-Identifier: GPL-3.0-or-later
// The per-app idle child, run as the program itself ("lumora -clt app -silence -id N") against
// the fake steamclient.so in a temporary home.
#include "FakeSteam.h"

#include "steam-client/service/IdleWorkerLocks.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>

using BridgeTest::FakeSteam;
using nlohmann::json;

namespace {

// Runs the real executable as a separate process and judges it only from outside: by its exit
// code, its error text and the calls the fake library writes to its log. Start points the child's
// home, data and cache folders into the fake's temporary folders, so the child and the test share
// state only through those files. A test scripts the fake first, then starts the child, and waits
// for a log line or for the exit before it checks anything. ErrorText collects what the child
// printed.
class IdleChildTest : public ::testing::Test
{
protected:
    // The caller owns the process. QProcess kills a child that still runs when it is destroyed, so
    // a failed ASSERT cannot leave one idling. A returned process has been launched but may not
    // have reached Steam yet; wait for a log line before relying on that.
    std::unique_ptr<QProcess> Start(int appId)
    {
        auto process = std::make_unique<QProcess>();
        process->setProgram(QStringLiteral(LUMORA_EXECUTABLE));
        process->setArguments({QStringLiteral("-clt"), QStringLiteral("app"), QStringLiteral("-silence"),
                               QStringLiteral("-id"), QString::number(appId)});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(steam.Home().string()));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((steam.Root() / "data").string()));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), QString::fromStdString((steam.Root() / "cache").string()));
        environment.insert(QStringLiteral("SteamAppId"), QString::number(appId));
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(QString::fromStdString(steam.Root().string()));
        process->start();
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    // Reading empties the error channel, so a second call returns only what came in between.
    // Trimming drops the final newline, which lets the tests compare the whole message.
    static std::string ErrorText(QProcess& process)
    {
        return QString::fromUtf8(process.readAllStandardError()).trimmed().toStdString();
    }

    // Test bodies hold their processes in locals, which are destroyed before this member, so the
    // children are gone before the fake they run against.
    FakeSteam steam;
};

TEST_F(IdleChildTest, TheChildPosesAsTheAppUntilTerminatedAndASecondOneIsRefused)
{
    steam.Write({{"steamId", 76561198000000001ULL}});
    auto child = Start(440);
    // The connection line is the point of synchronisation: a started process alone would not show
    // that the first child got far enough for the second one to be refused.
    ASSERT_TRUE(steam.WaitForLogLine("ConnectToGlobalUser 1 SteamAppId=440")) << ErrorText(*child);

    auto second = Start(440);
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_EQ(ErrorText(*second), "A Steam idle worker is already running for AppID 440.");

    ::kill(static_cast<pid_t>(child->processId()), SIGTERM);
    ASSERT_TRUE(child->waitForFinished(20000));
    EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child->exitCode(), 0) << ErrorText(*child);
    EXPECT_TRUE(steam.Logged("ReleaseUser 1 1"));
    EXPECT_TRUE(steam.Logged("ReleaseSteamPipe 1"));
    // Start made this folder the child's working directory, so a steam_appid.txt written relative
    // to it would show up here.
    EXPECT_FALSE(std::filesystem::exists(steam.Root() / "steam_appid.txt"));
}

TEST_F(IdleChildTest, AnotherAppReportedByTheClientEndsTheChildWithTheMismatch)
{
    // The fake client now answers 730 while the child asks for 440. The message names the
    // requested id, not the reported one.
    steam.Write({{"appId", 730}});
    auto child = Start(440);
    ASSERT_TRUE(child->waitForFinished(20000));
    EXPECT_EQ(child->exitCode(), 1);
    EXPECT_EQ(ErrorText(*child), "appID mismatch, appId: 440");
}

TEST_F(IdleChildTest, WithoutSteamTheChildSaysWhatIsMissing)
{
    std::filesystem::remove_all(steam.Home() / ".steam");
    auto child = Start(570);
    ASSERT_TRUE(child->waitForFinished(20000));
    EXPECT_EQ(child->exitCode(), 1);
    EXPECT_EQ(ErrorText(*child), "The Steam client library directory could not be found.");
}

} // namespace

namespace {

// A child a killed run left idling is found by its lock alone: the holder runs the program's
// executable with the idle command line of that app; it is ended in order (it gives the Steam
// user back), and its lock is free again for this run's child.
TEST_F(IdleChildTest, AChildAnEarlierRunLeftIsFoundByItsLockAndEndedInOrder)
{
    using namespace Veyra::SteamClient;
    steam.Write({{"steamId", 76561198000000001ULL}});
    auto child = Start(440);
    ASSERT_TRUE(steam.WaitForLogLine("ConnectToGlobalUser 1 SteamAppId=440")) << ErrorText(*child);
    // The lookup compares against a program path, so symbolic links are resolved first.
    const std::string program = std::filesystem::canonical(LUMORA_EXECUTABLE).string();
    ASSERT_TRUE(IsIdleLockHeld(440));
    EXPECT_FALSE(IsIdleLockHeld(441));
    EXPECT_FALSE(FindLeftOverIdleWorker(440, "/usr/bin/another-program")) << "another program's process";
    EXPECT_FALSE(FindLeftOverIdleWorker(441, program)) << "a lock nobody holds";
    const auto found = FindLeftOverIdleWorker(440, program);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Process.ProcessId, child->processId());
    const auto all = FindLeftOverIdleWorkers(program);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].AppId, 440);

    // The return value counts the ended workers: one entry went in and one comes back. The exit
    // checks below show that the child left by its own path, with status 0 and the user released,
    // and was not killed.
    EXPECT_EQ(EndIdleWorkers(all, std::chrono::seconds(10)), 1);
    ASSERT_TRUE(child->waitForFinished(20000));
    EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child->exitCode(), 0) << ErrorText(*child);
    EXPECT_TRUE(steam.Logged("ReleaseUser 1 1"));
    EXPECT_FALSE(IsIdleLockHeld(440));
    // The list still describes the process that has exited, so this call works from an outdated
    // record and has to count nothing.
    EXPECT_EQ(EndIdleWorkers(all, std::chrono::seconds(1)), 0) << "an ended worker is not signalled again";
}

} // namespace
