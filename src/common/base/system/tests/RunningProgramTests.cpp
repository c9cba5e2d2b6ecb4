// SPDX-License-Identifier: GPL-3.0-or-later
// The program another process runs where it was started through the dynamic loader (as a file that
// may not be run by itself is run): the file its command line names after the loader's options, only
// where the process has that file mapped for execution; and what that process's identity records.
#include "common/base/system/ProcessIdentity.h"
#include "common/base/system/RunningProgram.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Veyra::Common::IdentifyProcess;
using Veyra::Common::NamedLoaderPath;
using Veyra::Common::ProgramArgumentsOfProcess;
using Veyra::Common::ProgramOfProcess;

std::string Real(const std::string& path)
{
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// A child process with the command line, in the folder; ended and reaped with the object.
class Started
{
public:
    Started(const std::vector<std::string>& command, const std::string& folder = {})
    {
        std::vector<char*> argv;
        for (const std::string& word : command) {
            argv.push_back(const_cast<char*>(word.c_str()));
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        if (!folder.empty()) {
            ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        }
        // A group of its own, so that what it starts ends with it.
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        ::posix_spawnattr_setpgroup(&attributes, 0);
        if (::posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&actions);
    }
    ~Started()
    {
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Polls (bounded) until the process runs the program, which the loader maps right after its start.
std::string ProgramOnceMapped(pid_t pid, const std::string& expected)
{
    std::string program;
    for (int i = 0; i < 1000 && (program = ProgramOfProcess(pid)) != expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return program;
}

} // namespace

TEST(RunningProgram, ThroughTheLoaderTheProgramIsTheOneItRunsAfterTheLoadersOptions)
{
    const std::string loader = NamedLoaderPath();
    const std::string sleep = Real("/bin/sleep");
    if (loader.empty() || sleep.empty()) {
        GTEST_SKIP() << "no dynamic loader or no sleep(1)";
    }
    EXPECT_EQ(Real(loader), loader);
    const std::string folder = sleep.substr(0, sleep.rfind('/'));
    const struct {
        std::vector<std::string> command;
        std::string folder;
    } cases[] = {
        {{loader, sleep, "30"}, {}},
        {{loader, "--argv0", "napping", "--library-path", "/nonexistent", "--inhibit-cache", sleep, "30"}, {}},
        {{loader, "./sleep", "30"}, folder}, // a relative path, from the folder it was started in
    };
    for (const auto& c : cases) {
        const Started child(c.command, c.folder);
        ASSERT_GT(child.Pid(), 0);
        EXPECT_EQ(ProgramOnceMapped(child.Pid(), sleep), sleep) << c.command[1];
        const auto arguments = ProgramArgumentsOfProcess(child.Pid());
        ASSERT_TRUE(arguments.has_value());
        ASSERT_EQ(arguments->size(), 2u) << c.command[1];
        EXPECT_EQ(arguments->back(), "30");
        const auto identity = IdentifyProcess(child.Pid());
        ASSERT_TRUE(identity.has_value());
        EXPECT_EQ(identity->Executable, sleep);
    }

    // Started by the kernel, a program is what /proc/<pid>/exe names, with its whole command line.
    const Started direct({sleep, "30"});
    ASSERT_GT(direct.Pid(), 0);
    EXPECT_EQ(ProgramOnceMapped(direct.Pid(), sleep), sleep);
    // The kernel names the new program a moment before its command line is in place.
    const std::vector<std::string> expected{sleep, "30"};
    std::optional<std::vector<std::string>> arguments;
    for (int i = 0; i < 1000 && (arguments = ProgramArgumentsOfProcess(direct.Pid())) != expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(arguments, expected);
}

TEST(RunningProgram, ALoaderThatRunsNoProgramOfItsCommandLineIsTheLoader)
{
    const std::string loader = NamedLoaderPath();
    const std::string sleep = Real("/bin/sleep");
    const std::string shell = Real("/bin/sh");
    if (loader.empty() || sleep.empty() || shell.empty()) {
        GTEST_SKIP() << "no dynamic loader, sleep(1) or sh(1)";
    }
    // The loader runs the shell; the command line's later words name sleep(1), which the shell
    // never maps itself (it starts it as a child): the shell is the program, not sleep.
    const Started child({loader, shell, "-c", sleep + " 30; :"});
    ASSERT_GT(child.Pid(), 0);
    EXPECT_EQ(ProgramOnceMapped(child.Pid(), shell), shell);
    // A process that is gone runs nothing.
    EXPECT_EQ(ProgramOfProcess(-1), "");
    EXPECT_FALSE(ProgramArgumentsOfProcess(-1).has_value());
}
