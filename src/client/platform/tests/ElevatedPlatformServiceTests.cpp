// SPDX-License-Identifier: GPL-3.0-or-later
// CPU scheduling as the elevated process serves it, on real child processes: it refuses what lies
// outside what the main process's user may touch.
#include "client/platform/CpuScheduling.h"
#include "client/platform/ElevatedPlatformService.h"

#include "AwaitTask.h"
#include "QtTestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace Veyra::Zentrix::Client {
namespace {

using LumoraTest::Await;

// Applies scheduling requests to a real child process and reads the outcome back from the kernel
// with getpriority and sched_getaffinity. The fixture keeps one child alive per test and builds
// requests that name it by process id and creation time. The first two tests call
// CpuScheduling::Apply directly, with the permitted owner and a protected process id as arguments;
// the last goes through ElevatedPlatformService, which gets the same two limits in its
// constructor. The checks expect the child to start at nice 0, so the tests must themselves run at
// nice 0.
class CpuSchedulingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without arguments cat waits on its standard input, so it lives until TearDown closes the
        // write channel and it reads the end of the input.
        child_.start(QStringLiteral("/bin/cat"), QStringList{});
        ASSERT_TRUE(child_.waitForStarted(10000));
        pid_ = child_.processId();
    }
    void TearDown() override
    {
        child_.closeWriteChannel();
        child_.waitForFinished(10000);
    }
    CpuSchedulingRequest Request() const
    {
        CpuSchedulingRequest request;
        request.ProcessId = static_cast<std::int32_t>(pid_);
        // A process id can be used again after its process ends; together with the creation time
        // it names one process.
        request.CreationTime = CpuScheduling::ProcessCreationTime(pid_);
        return request;
    }

    QProcess child_;
    qint64 pid_ = 0;
};

TEST_F(CpuSchedulingTest, AppliesPriorityAndAffinityAndPutsThemBack)
{
    ASSERT_GT(CpuScheduling::ProcessCreationTime(pid_), 116444736000000000LL);
    // Two reads must agree, because a request whose time differs from the process's own is refused
    // as another process.
    EXPECT_EQ(CpuScheduling::ProcessCreationTime(pid_), CpuScheduling::ProcessCreationTime(pid_));

    CpuSchedulingRequest request = Request();
    request.PriorityClass = 0x4000; // below normal
    request.AffinityMask = 1;
    // Priority and affinity are valid here, so the nice value of 0 checked below shows that one
    // unsupported part stops the whole request before anything is applied.
    request.EfficiencyMode = 1;
    // Power throttling does not exist here: refused as a whole, nothing changed.
    ASSERT_EQ(CpuScheduling::Apply(request, ::getuid(), 0), CpuScheduling::NotSupported);
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(pid_)), 0);
    // With -1 the same request goes through, so this value leaves the efficiency mode out of it.
    request.EfficiencyMode = -1;
    ASSERT_EQ(CpuScheduling::Apply(request, ::getuid(), 0), CpuScheduling::Success);
    // Priority class 0x4000 becomes nice 10, under the normal scheduler.
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(pid_)), 10);
    EXPECT_EQ(::sched_getscheduler(static_cast<pid_t>(pid_)), SCHED_OTHER);
    cpu_set_t set;
    ASSERT_EQ(::sched_getaffinity(static_cast<pid_t>(pid_), sizeof(set), &set), 0);
    // Mask 1 has only bit 0 set, so the child may run on CPU 0 and nowhere else.
    EXPECT_EQ(CPU_COUNT(&set), 1);
    EXPECT_TRUE(CPU_ISSET(0, &set));

    CpuSchedulingRequest reset = Request();
    reset.Reset = true;
    // Linux lets a process raise its nice value freely, but lowering it from 10 to 0 normally
    // needs a privilege. The expected result therefore depends on who runs the test.
    if (::geteuid() == 0) {
        ASSERT_EQ(CpuScheduling::Apply(reset, ::getuid(), 0), CpuScheduling::Success);
        EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(pid_)), 0);
        ASSERT_EQ(::sched_getaffinity(static_cast<pid_t>(pid_), sizeof(set), &set), 0);
        // The number of CPUs given back depends on the machine, so only a lower bound is checked.
        EXPECT_GE(CPU_COUNT(&set), 1);
    } else {
        // Going back up needs rights this user lacks: the caller is told to ask the elevated side.
        EXPECT_EQ(CpuScheduling::Apply(reset, ::getuid(), 0), CpuScheduling::AccessDenied);
    }
}

TEST_F(CpuSchedulingTest, RefusesOtherProcessesAndBadArguments)
{
    struct Case {
        const char* name;
        std::function<void(CpuSchedulingRequest&)> change;
        // The user whose processes may be touched; nullopt sets no such limit, so the refusals of
        // init and of this process cannot come from the owner check.
        std::optional<unsigned> owner;
        std::int32_t result;
    };
    const std::int64_t self = ::getpid();
    const Case cases[] = {
        {"creation time of another process", [](CpuSchedulingRequest& r) { r.CreationTime += 10000000; }, ::getuid(),
         CpuScheduling::OtherProcess},
        {"no creation time", [](CpuSchedulingRequest& r) { r.CreationTime = 0; }, ::getuid(),
         CpuScheduling::InvalidArguments},
        {"unknown priority class", [](CpuSchedulingRequest& r) { r.PriorityClass = 0x21; }, ::getuid(),
         CpuScheduling::InvalidArguments},
        {"efficiency mode out of range", [](CpuSchedulingRequest& r) { r.EfficiencyMode = 3; }, ::getuid(),
         CpuScheduling::InvalidArguments},
        {"memory priority out of range", [](CpuSchedulingRequest& r) { r.MemoryPriority = 6; }, ::getuid(),
         CpuScheduling::InvalidArguments},
        {"a CPU the system lacks", [](CpuSchedulingRequest& r) { r.AffinityMask = std::uint64_t{1} << 63; }, ::getuid(),
         CpuScheduling::BadAffinity},
        {"another user's process", [](CpuSchedulingRequest&) {}, ::getuid() + 1, CpuScheduling::Refused},
        {"init", [](CpuSchedulingRequest& r) { r.ProcessId = 1; }, std::nullopt, CpuScheduling::Refused},
        {"this process",
         [self](CpuSchedulingRequest& r) {
             // The id and the time are both replaced, so the request is consistent and the refusal
             // comes from the target being the calling process itself. The init case keeps the
             // child's creation time and still expects Refused, not OtherProcess.
             r.ProcessId = static_cast<std::int32_t>(self);
             r.CreationTime = CpuScheduling::ProcessCreationTime(self);
         },
         std::nullopt, CpuScheduling::Refused},
    };
    for (const Case& c : cases) {
        CpuSchedulingRequest request = Request();
        // Each request asks for a real change, set before the case alters it, so a check that let
        // one through would show in the child's nice value.
        request.PriorityClass = 0x40;
        c.change(request);
        EXPECT_EQ(CpuScheduling::Apply(request, c.owner, 0), c.result) << c.name;
    }
    CpuSchedulingRequest request = Request();
    request.PriorityClass = 0x40;
    // The owner matches and the arguments are valid; only the third argument, the protected
    // process id, stands in the way.
    EXPECT_EQ(CpuScheduling::Apply(request, ::getuid(), pid_), CpuScheduling::Refused) << "the protected process";
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(pid_)), 0) << "nothing was changed";
}

TEST_F(CpuSchedulingTest, ElevatedServiceSchedulesOnlyItsUsersProcessesAndNeverItsParent)
{
    CpuSchedulingRequest request = Request();
    request.PriorityClass = 0x40;
    // The temporary service lives until the end of the full expression, so it outlasts the task
    // that Await runs.
    EXPECT_EQ(Await(ElevatedPlatformService(::getuid() + 1).SetCpuSchedulingAsync(request)),
              std::optional<std::int32_t>(CpuScheduling::Refused))
        << "another user's process";
    EXPECT_EQ(Await(ElevatedPlatformService(::getuid(), pid_).SetCpuSchedulingAsync(request)),
              std::optional<std::int32_t>(CpuScheduling::Refused))
        << "the main process";
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(pid_)), 0) << "nothing was changed";
    // The permitted request comes last because it moves the child to nice 19; the refusals before
    // it are checked against an untouched 0.
    EXPECT_EQ(Await(ElevatedPlatformService(::getuid()).SetCpuSchedulingAsync(request)),
              std::optional<std::int32_t>(CpuScheduling::Success));
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(pid_)), 19);
}

} // namespace
} // namespace Veyra::Zentrix::Client
