// SPDX-License-Identifier: GPL-3.0-or-later
// CPU scheduling here first, the elevated process only when this process lacked the rights, is not
// root and the elevated process is connected already.
#include "host/platform/CpuScheduling.h"
#include "host/platform/ElevatedPlatformService.h"
#include "host/platform/PlatformServiceImpl.h"

#include "common/core/common/Log.h"

#include "AwaitTask.h"
#include "QtTestSupport.h"
#include "RecordingLogger.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

namespace Veyra::Zentrix::Client {
namespace {

using LumoraTest::Await;

// The fixture counts calls into its two callbacks separately, so a test can tell starting the
// elevated process (starts_) from asking for one that is already connected (connectedAsks_).
class PlatformServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        logs_ = std::make_shared<LumoraTest::RecordingLoggerFactory>();
        Veyra::Common::Log::ResetForTesting();
        // The callback captures its own copy of the shared pointer, so it owns the factory and
        // does not reach back into the fixture.
        Veyra::Common::Log::FactorySource = [logs = logs_] { return logs; };
        // The stand-in for the elevated process: the real serving object.
        elevated_ = std::make_shared<ElevatedPlatformService>(::getuid());
    }
    void TearDown() override { Veyra::Common::Log::ResetForTesting(); }

    // Both callbacks capture the fixture by pointer, so the service must not outlive the test. The
    // connected flag is captured by value because it belongs to this call alone.
    std::unique_ptr<PlatformServiceImpl> Make(bool isAdministrator, bool connected = true)
    {
        return std::make_unique<PlatformServiceImpl>(
            [this]() -> QCoro::Task<std::shared_ptr<IPCPlatformService>> {
                ++starts_;
                co_return elevatedAvailable_ ? elevated_ : nullptr;
            },
            [this, connected]() -> std::shared_ptr<IPCPlatformService> {
                ++connectedAsks_;
                return connected ? elevated_ : nullptr;
            },
            isAdministrator);
    }
    std::shared_ptr<LumoraTest::RecordingLoggerFactory> logs_;
    std::shared_ptr<ElevatedPlatformService> elevated_;
    bool elevatedAvailable_ = true;
    int starts_ = 0;
    int connectedAsks_ = 0;
};

TEST_F(PlatformServiceTest, ElevatedOperationsStartTheElevatedProcessOnlyWhenAskedAndNeverForRoot)
{
    // The temporary service lives until the end of the full expression, so it outlasts the task
    // that Await runs on it.
    EXPECT_EQ(Await(Make(true)->ElevatedAsync()), nullptr) << "a root process does the work itself";
    EXPECT_EQ(starts_, 0);
    EXPECT_EQ(Await(Make(false)->ElevatedAsync()), elevated_);
    EXPECT_EQ(starts_, 1);
    elevatedAvailable_ = false;
    EXPECT_EQ(Await(Make(false)->ElevatedAsync()), nullptr) << "elevation refused";
    EXPECT_EQ(connectedAsks_, 0);
}

TEST_F(PlatformServiceTest, CpuSchedulingFallsBackOnlyForMissingRightsAndOnlyWhenConnected)
{
    QProcess child;
    child.start(QStringLiteral("/bin/cat"), QStringList{});
    ASSERT_TRUE(child.waitForStarted(10000));
    CpuSchedulingRequest request;
    request.ProcessId = static_cast<std::int32_t>(child.processId());
    // A process number can be reused, so the request names the process by its number and its
    // creation time together.
    request.CreationTime = CpuScheduling::ProcessCreationTime(child.processId());
    request.PriorityClass = 0x4000;
    EXPECT_EQ(Await(Make(false, false)->ApplyCpuSchedulingAsync(request)), CpuScheduling::Success);
    // The priority class asked for above must show up as nice value 10 on the real child.
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(child.processId())), 10);
    // One off in the creation time makes the same number stand for another process. The answer is
    // then OtherProcess, although a connected elevated process was on offer.
    request.CreationTime += 1;
    EXPECT_EQ(Await(Make(false, true)->ApplyCpuSchedulingAsync(request)), CpuScheduling::OtherProcess);
    EXPECT_EQ(starts_, 0) << "scheduling never starts the elevated process";
    // cat ends when its input closes, so the child goes without being killed.
    child.closeWriteChannel();
    child.waitForFinished(10000);
}

TEST_F(PlatformServiceTest, AnotherUsersProcessIsRefusedHereAndNeverHandedToTheElevatedProcess)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "starting a process as another user needs root";
    QProcess child;
    // This runs in the child between fork and exec, hence _exit instead of exit. The group is
    // changed first, since a process that has given up root may no longer change it.
    child.setChildProcessModifier([] {
        // nobody
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(127);
    });
    child.start(QStringLiteral("/bin/cat"), QStringList{});
    ASSERT_TRUE(child.waitForStarted(10000));
    CpuSchedulingRequest request;
    request.ProcessId = static_cast<std::int32_t>(child.processId());
    request.CreationTime = CpuScheduling::ProcessCreationTime(child.processId());
    request.PriorityClass = 0x4000;
    EXPECT_EQ(Await(Make(false, true)->ApplyCpuSchedulingAsync(request)), CpuScheduling::Refused);
    EXPECT_EQ(connectedAsks_, 0);
    EXPECT_EQ(starts_, 0);
    // The child inherits the test's own nice value, so 0 means the refused request left it alone.
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(child.processId())), 0);
    child.closeWriteChannel();
    child.waitForFinished(10000);
}

} // namespace
} // namespace Veyra::Zentrix::Client
