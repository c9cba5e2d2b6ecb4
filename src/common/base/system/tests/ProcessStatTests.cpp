// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/base/system/ProcessIdentity.h"
#include "common/base/system/ProcessStat.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <csignal>
#include <future>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Veyra::Common::ParseProcessStartTicks;
using Veyra::Common::ReadProcessStartTicks;

TEST(ProcessStat, StartTicksAreFieldTwentyTwoCountedFromTheLastParenthesis)
{
    const std::string tail = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 987654 19 20";
    const struct {
        std::string line;
        std::optional<std::uint64_t> ticks;
    } cases[] = {
        {"42 (game)" + tail, 987654u},
        {"42 (a) (b) c)" + tail, 987654u}, // a name with blanks and parentheses
        {"42 (game) S 1 2 3", std::nullopt}, // too short
        {"42 game" + tail, std::nullopt}, // no parenthesis
        {"42 (game) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 x 19", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseProcessStartTicks(c.line), c.ticks) << c.line;
    }
}

TEST(ProcessStat, CpuTicksAreUserPlusKernelTime)
{
    // Fields 14 and 15 hold 11 and 12 here.
    EXPECT_EQ(Veyra::Common::ParseProcessCpuTicks("7 (x y) S 1 2 3 4 5 6 7 8 9 10 11 12 13"), 23u);
    EXPECT_EQ(Veyra::Common::ParseProcessCpuTicks("7 (x y) S 1 2 3 4 5 6 7 8 9 10 11"), std::nullopt);
    EXPECT_TRUE(Veyra::Common::ReadProcessCpuTicks(::getpid()).has_value());
    EXPECT_FALSE(Veyra::Common::ReadProcessCpuTicks(0).has_value());
}

TEST(ProcessStat, ResidentSetIsFieldTwentyFourInPages)
{
    // Field 24 holds 21 here; a line that ends before it has none.
    EXPECT_EQ(
        Veyra::Common::ParseProcessResidentPages("7 (a) b) R 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21"),
        21u);
    EXPECT_EQ(Veyra::Common::ParseProcessResidentPages("7 (x) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20"),
              std::nullopt);
    // This test holds at least its own code in memory.
    const auto bytes = Veyra::Common::ReadProcessResidentBytes(::getpid());
    ASSERT_TRUE(bytes.has_value());
    EXPECT_GT(*bytes, 0u);
    EXPECT_FALSE(Veyra::Common::ReadProcessResidentBytes(0).has_value());
}

TEST(ProcessStat, ReadsThisProcessAndNothingForNoProcess)
{
    EXPECT_TRUE(ReadProcessStartTicks(::getpid()).has_value());
    EXPECT_EQ(ReadProcessStartTicks(::getpid()), ReadProcessStartTicks(::getpid()));
    EXPECT_FALSE(ReadProcessStartTicks(0).has_value());
    EXPECT_FALSE(ReadProcessStartTicks(-1).has_value());
}

// A thread is known by its process: its number under another process is no thread of that one.
TEST(ProcessStat, AThreadsStartIsReadUnderItsOwnProcessOnly)
{
    std::promise<pid_t> started;
    std::promise<void> finish;
    std::thread thread([&] {
        started.set_value(static_cast<pid_t>(::syscall(SYS_gettid)));
        finish.get_future().wait();
    });
    const pid_t tid = started.get_future().get();
    const auto start = Veyra::Common::ReadThreadStartTicks(::getpid(), tid);
    EXPECT_TRUE(start.has_value());
    EXPECT_GE(*start, *ReadProcessStartTicks(::getpid()));
    EXPECT_FALSE(Veyra::Common::ReadThreadStartTicks(::getppid(), tid).has_value()) << "not the parent's thread";
    EXPECT_FALSE(Veyra::Common::ReadThreadStartTicks(::getpid(), 0).has_value());
    finish.set_value();
    thread.join();
    EXPECT_FALSE(Veyra::Common::ReadThreadStartTicks(::getpid(), tid).has_value()) << "ended";
}

// A program file replaced while it runs still names the program: only the kernel's mark goes.
TEST(ProcessStat, TheDeletedMarkOfAReplacedProgramFileIsDropped)
{
    const struct {
        const char* link;
        const char* path;
    } cases[] = {
        {"/opt/game/minigame (deleted)", "/opt/game/minigame"},
        {"/opt/game/minigame", "/opt/game/minigame"},
        {"/opt/my (deleted) game/minigame", "/opt/my (deleted) game/minigame"},
        {" (deleted)", " (deleted)"}, // nothing but the mark: no path to give
    };
    for (const auto& c : cases)
        EXPECT_EQ(Veyra::Common::WithoutDeletedMark(c.link), c.path) << c.link;
    const auto own = Veyra::Common::ReadProcessExecutable(::getpid());
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->front(), '/');
    EXPECT_FALSE(Veyra::Common::ReadProcessExecutable(0).has_value());
}

// Under taskset (or a container's CPU set) a pool is sized for the processors given, not for the
// machine's.
TEST(ProcessStat, UsableProcessorsFollowTheAffinityMask)
{
    cpu_set_t original;
    CPU_ZERO(&original);
    ASSERT_EQ(::sched_getaffinity(0, sizeof original, &original), 0);
    EXPECT_EQ(Veyra::Common::UsableProcessorCount(), static_cast<unsigned>(CPU_COUNT(&original)));
    int first = 0;
    while (!CPU_ISSET(first, &original)) {
        ++first;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned restricted = Veyra::Common::UsableProcessorCount();
    ASSERT_EQ(::sched_setaffinity(0, sizeof original, &original), 0);
    EXPECT_EQ(restricted, 1u);
}

// A record from an earlier run opens its process only while id, start time and program file all
// still hold; ending it asks first and kills a process that does not listen.
TEST(ProcessIdentity, OnlyTheRecordedProcessIsOpenedAndEnded)
{
    using Veyra::Common::IdentifyProcess;
    using Veyra::Common::ProcessHandle;
    using Veyra::Common::ProcessIdentity;
    for (const bool listens : {true, false}) {
        SCOPED_TRACE(listens ? "ends on SIGTERM" : "ignores SIGTERM");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!listens)
                ::signal(SIGTERM, SIG_IGN);
            [[maybe_unused]] const auto written = ::write(ready[1], "r", 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        const std::optional<ProcessIdentity> id = IdentifyProcess(child);
        ASSERT_TRUE(id);
        EXPECT_EQ(id->Executable, Veyra::Common::ReadProcessExecutable(::getpid()));
        for (const ProcessIdentity& wrong : {ProcessIdentity{child, id->StartTicks + 1, id->Executable},
                                             ProcessIdentity{child, id->StartTicks, "/usr/bin/other"},
                                             ProcessIdentity{0, id->StartTicks, id->Executable}}) {
            EXPECT_FALSE(ProcessHandle::OpenRecorded(wrong).IsOpen());
        }
        const ProcessHandle handle = ProcessHandle::OpenRecorded(*id);
        ASSERT_TRUE(handle.IsOpen());
        EXPECT_FALSE(handle.HasEnded());
        EXPECT_TRUE(handle.End(std::chrono::milliseconds(listens ? 10000 : 20)));
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), listens ? SIGTERM : SIGKILL);
        EXPECT_FALSE(IdentifyProcess(child));
        EXPECT_FALSE(ProcessHandle::OpenRecorded(*id).IsOpen());
    }
}

// A start script that execs its program keeps its id and start time but not its program file: the
// record made at its start no longer opens it, its start does, and only in this boot.
TEST(ProcessIdentity, AProcessThatExecsAnotherProgramIsOpenedByItsStart)
{
    using Veyra::Common::IdentifyProcess;
    using Veyra::Common::ProcessHandle;
    const std::string boot = Veyra::Common::ReadBootId();
    EXPECT_EQ(boot.size(), 36u) << boot;
    EXPECT_EQ(Veyra::Common::ReadBootId(), boot);
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(go[1]);
        char byte = 0;
        if (::read(go[0], &byte, 1) == 1)
            ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(go[0]);
    const auto before = IdentifyProcess(child);
    ASSERT_TRUE(before);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Veyra::Common::ReadProcessExecutable(child) == before->Executable &&
           std::chrono::steady_clock::now() < deadline)
        ::usleep(2000);
    const auto after = IdentifyProcess(child);
    ASSERT_TRUE(after);
    ASSERT_NE(after->Executable, before->Executable);
    EXPECT_EQ(after->StartTicks, before->StartTicks);
    EXPECT_FALSE(ProcessHandle::OpenRecorded(*before).IsOpen());
    EXPECT_FALSE(ProcessHandle::OpenStarted(child, before->StartTicks + 1).IsOpen());
    EXPECT_FALSE(ProcessHandle::OpenStarted(0, before->StartTicks).IsOpen());
    const ProcessHandle handle = ProcessHandle::OpenStarted(child, before->StartTicks);
    ASSERT_TRUE(handle.IsOpen());
    EXPECT_TRUE(handle.End(std::chrono::milliseconds(10000)));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(ProcessHandle::OpenStarted(child, before->StartTicks).IsOpen());
}
