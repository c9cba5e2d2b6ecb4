// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a launcher's processes by their executable's place and ending them, on real children.
#include "plugins/game-account/PlatformProcesses.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

using namespace Veyra::Zentrix::Plugins::GameAccount;
namespace fs = std::filesystem;

extern char** environ;

namespace {

pid_t Spawn(const fs::path& program, bool ignoreTerm)
{
    struct sigaction old {
    };
    struct sigaction ignore {
    };
    ignore.sa_handler = SIG_IGN;
    if (ignoreTerm) {
        ::sigaction(SIGTERM, &ignore, &old); // an ignored signal stays ignored across exec
    }
    std::string path = program.string();
    std::string seconds = "600";
    char* argv[] = {path.data(), seconds.data(), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ);
    if (ignoreTerm) {
        ::sigaction(SIGTERM, &old, nullptr);
    }
    return rc == 0 ? pid : -1;
}

int Reap(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

bool Contains(const std::vector<pid_t>& pids, pid_t pid)
{
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

} // namespace

TEST(PlatformProcesses, OnlyProgramsInsideTheLauncherFolderAreEnded)
{
    const auto root = fs::temp_directory_path() / ("ga-proc-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "launcher");
    fs::create_directories(root / "elsewhere");
    fs::copy_file("/bin/sleep", root / "launcher/Launcher.exe");
    fs::copy_file("/bin/sleep", root / "launcher/Stubborn");
    fs::copy_file("/bin/sleep", root / "elsewhere/Launcher.exe"); // same name, other folder

    const pid_t inside = Spawn(root / "launcher/Launcher.exe", false);
    const pid_t stubborn = Spawn(root / "launcher/Stubborn", true);
    const pid_t outside = Spawn(root / "elsewhere/Launcher.exe", false);
    ASSERT_GT(inside, 0);
    ASSERT_GT(stubborn, 0);
    ASSERT_GT(outside, 0);

    const auto found = FindLauncherProcesses((root / "launcher").string(), {"Launcher", "stubborn"}, PathContext{});
    EXPECT_TRUE(Contains(found, inside));
    EXPECT_TRUE(Contains(found, stubborn));
    EXPECT_FALSE(Contains(found, outside));
    EXPECT_TRUE(FindLauncherProcesses((root / "launcher").string(), {}, PathContext{}).empty());

    // The cooperative one ends on SIGTERM; the stubborn one ignores it and is killed after the
    // time-out, and reported as such.
    const auto polite = EndProcesses({inside}, std::chrono::minutes(5));
    EXPECT_EQ(polite.Ended, std::vector<pid_t>{inside});
    const auto report = EndProcesses({stubborn}, std::chrono::milliseconds(300));
    EXPECT_TRUE(report.Ok());
    EXPECT_EQ(report.Killed, std::vector<pid_t>{stubborn});
    EXPECT_EQ(Reap(inside), SIGTERM);
    EXPECT_EQ(Reap(stubborn), SIGKILL);

    // The outsider was never touched.
    EXPECT_EQ(::kill(outside, 0), 0);
    ::kill(outside, SIGKILL);
    Reap(outside);
    fs::remove_all(root);
}
