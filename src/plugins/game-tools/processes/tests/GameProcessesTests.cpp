// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-tools/processes/GameProcesses.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

namespace Veyra::Zentrix::Services::GameTools {
namespace {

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
    EXPECT_FALSE(GameProcesses::Describe(42, QString(), {}));
    EXPECT_EQ(GameProcesses::UnixPathOf(QStringLiteral("Z:\\home\\me\\game.exe")), QStringLiteral("/home/me/game.exe"));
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
    EXPECT_TRUE(sawChild);
    child.closeWriteChannel();
    child.waitForFinished(10000);
}

} // namespace
} // namespace Veyra::Zentrix::Services::GameTools
