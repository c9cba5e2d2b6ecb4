// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-tools/processes/GameProcesses.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Veyra::Zentrix::Services::GameTools {
namespace {

// Checks how processes are described, listed, told apart by owner and judged for nice values,
// mostly against real child processes. The children started through QProcess are /bin/cat or a
// copy of it, which waits on its input pipe and so stays alive until the test closes the write
// channel. What needs another user's process or a change of account depends on running as root,
// and the tests choose their path by the user id.
TEST(GameProcesses, AGameUnderWineIsItsWindowsProgram)
{
    const struct {
        const char* executable;
        QStringList arguments;
        const char* name;
        const char* image;
    } cases[] = {
        {"/usr/bin/hl2_linux",
         {QStringLiteral("./hl2_linux"), QStringLiteral("-game")},
         "hl2_linux",
         "/usr/bin/hl2_linux"},
        {"/proton/files/bin/wine64-preloader",
         {QStringLiteral("C:\\Games\\Elden Ring\\eldenring.exe")},
         "eldenring.exe",
         "C:\\Games\\Elden Ring\\eldenring.exe"},
        {"/usr/bin/wine64",
         {QStringLiteral("wine64"), QStringLiteral("Z:\\home\\me\\game.EXE")},
         "game.EXE",
         "Z:\\home\\me\\game.EXE"},
        // The loader's own helpers that are no Windows program keep the loader's path.
        {"/usr/bin/wine-preloader", {QStringLiteral("wineserver")}, "wine-preloader", "/usr/bin/wine-preloader"},
        {"/usr/bin/wine64-preloader", {}, "wine64-preloader", "/usr/bin/wine64-preloader"},
    };
    for (const auto& c : cases) {
        const auto process = GameProcesses::Describe(42, QString::fromUtf8(c.executable), c.arguments);
        ASSERT_TRUE(process) << c.executable;
        EXPECT_EQ(process->Name, QString::fromUtf8(c.name)) << c.executable;
        EXPECT_EQ(process->ImagePath, QString::fromUtf8(c.image)) << c.executable;
    }
    // Without an executable path there is nothing to describe, so no process comes back.
    EXPECT_FALSE(GameProcesses::Describe(42, QString(), {}));
    EXPECT_EQ(GameProcesses::UnixPathOf(QStringLiteral("Z:\\home\\me\\game.exe")), QStringLiteral("/home/me/game.exe"));
    // Drive C: has no fixed place in the Unix tree, whereas Z: stands for its root.
    EXPECT_EQ(GameProcesses::UnixPathOf(QStringLiteral("C:\\game.exe")), std::nullopt);
}

TEST(GameProcesses, SnapshotHoldsOurChildButNeverThisProcess)
{
    QProcess child;
    child.start(QStringLiteral("/bin/cat"), QStringList{});
    ASSERT_TRUE(child.waitForStarted(10000));
    bool sawChild = false;
    for (const GameProcess& process : GameProcesses::Snapshot()) {
        EXPECT_NE(process.ProcessId, ::getpid());
        if (process.ProcessId == child.processId()) {
            sawChild = true;
            EXPECT_EQ(process.Name, QStringLiteral("cat"));
        }
    }
    // Without this check the loop would also pass on an empty snapshot.
    EXPECT_TRUE(sawChild);
    child.closeWriteChannel();
    child.waitForFinished(10000);
}

// A package upgrade replaces the program file while the program runs: it still goes by its name
// and path (the kernel marks the old file " (deleted)").
TEST(GameProcesses, AProgramWhoseFileWasReplacedKeepsItsNameAndPath)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString program = folder.filePath(QStringLiteral("minigame"));
    // QFile::copy takes the permissions along, so the copy can be executed.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/cat"), program));
    QProcess child;
    child.start(program, QStringList{});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/cat"), program + QStringLiteral(".new")));
    // The rename swaps the directory entry and leaves the child running from the old, now unlinked
    // file. Copying straight onto the path would not do, as QFile::copy refuses an existing
    // target.
    ASSERT_EQ(::rename(QFile::encodeName(program + QStringLiteral(".new")).constData(),
                       QFile::encodeName(program).constData()),
              0);
    const auto snapshot = GameProcesses::Snapshot();
    const auto found = std::find_if(snapshot.begin(), snapshot.end(),
                                    [&](const GameProcess& p) { return p.ProcessId == child.processId(); });
    ASSERT_NE(found, snapshot.end());
    EXPECT_EQ(found->Name, QStringLiteral("minigame"));
    // The path must come back bare, without the kernel's " (deleted)" mark.
    EXPECT_EQ(found->ImagePath, program);
    child.closeWriteChannel();
    child.waitForFinished(10000);
}

TEST(GameProcesses, AnotherUsersProcessIsToldFromOursAndFromOneThatEnded)
{
    QProcess ours;
    ours.start(QStringLiteral("/bin/cat"), QStringList{});
    ASSERT_TRUE(ours.waitForStarted(10000));
    const qint64 ourPid = ours.processId();
    EXPECT_FALSE(GameProcesses::BelongsToAnotherUser(ourPid));

    // Run as root, the test starts the other user's process itself; else init is one.
    QProcess theirs;
    // Process 1 normally belongs to root, so it is another user's for a test run without root.
    qint64 other = 1;
    if (::getuid() == 0) {
        theirs.setChildProcessModifier([] {
            // Runs in the child before the program starts. The group goes first: once the user id
            // is dropped, the right to change the group is gone.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(127);
        });
        theirs.start(QStringLiteral("/bin/cat"), QStringList{});
        ASSERT_TRUE(theirs.waitForStarted(10000));
        other = theirs.processId();
    }
    EXPECT_TRUE(GameProcesses::BelongsToAnotherUser(other));

    ours.closeWriteChannel();
    // Waiting also reaps the child. Until then it would remain as a zombie with its /proc folder,
    // and the next check would not see an ended process.
    ASSERT_TRUE(ours.waitForFinished(10000));
    EXPECT_FALSE(GameProcesses::BelongsToAnotherUser(ourPid)) << "an ended process is nobody's";
    EXPECT_FALSE(GameProcesses::BelongsToAnotherUser(0));
    // Started only in a run as root; otherwise it is NotRunning and has nothing to close.
    if (theirs.state() != QProcess::NotRunning) {
        theirs.closeWriteChannel();
        theirs.waitForFinished(10000);
    }
}

TEST(GameProcesses, RaisingAPriorityFollowsTheRightsOfThisProcess)
{
    EXPECT_TRUE(GameProcesses::MayUseNice(19));
    if (::geteuid() != 0)
        GTEST_SKIP() << "the account of another user needs root to start";
    EXPECT_TRUE(GameProcesses::MayUseNice(-20)) << "root";
    // A child of another user without capabilities, allowed down to nice -5 (RLIMIT_NICE 25) or
    // as far as the hard limit lets it: its answers come back as the bits of its exit code.
    rlimit current{};
    ASSERT_EQ(::getrlimit(RLIMIT_NICE, &current), 0);
    // A hard limit of 20 gives allowed = 20, so the child should grant nice 0 but not -5, and the
    // expected exit code is 1.
    const rlim_t allowed = current.rlim_max == RLIM_INFINITY ? 25 : std::min<rlim_t>(25, current.rlim_max);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Soft and hard limit are set alike while the child is still root. Leaving user id 0 then
        // clears its effective capabilities, so MayUseNice has to decide by RLIMIT_NICE alone.
        const rlimit limit{allowed, allowed};
        if (::setrlimit(RLIMIT_NICE, &limit) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(64);
        ::_exit((GameProcesses::MayUseNice(0) ? 1 : 0) | (GameProcesses::MayUseNice(-5) ? 2 : 0) |
                (GameProcesses::MayUseNice(-10) ? 4 : 0));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Nice 0 needs a limit of 20, -5 one of 25; -10 (30) never here.
    EXPECT_EQ(WEXITSTATUS(status), (allowed >= 20 ? 1 : 0) | (allowed >= 25 ? 2 : 0)) << "RLIMIT_NICE " << allowed;
}

} // namespace
} // namespace Veyra::Zentrix::Services::GameTools
