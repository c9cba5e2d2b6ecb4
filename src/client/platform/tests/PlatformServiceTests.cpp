// SPDX-License-Identifier: GPL-3.0-or-later
// The local-first frame of the platform members: here first, the elevated process only when this
// process failed and is not root, never for what needs no rights.
#include "client/platform/CpuScheduling.h"
#include "client/platform/PlatformServiceImpl.h"

#include "common/core/common/Log.h"

#include "AwaitTask.h"
#include "QtTestSupport.h"
#include "RecordingLogger.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

namespace Veyra::Zentrix::Client {
namespace {

using LumoraTest::Await;

// Checks when a platform call stays in this process and when it is passed on. Make builds the
// service with two sources for the elevated side: one that would start it, and one that only
// returns it if it is already connected. Each counts its calls, so a test can tell from starts_
// and connectedAsks_ which way a request went. Both hand out the same real
// ElevatedPlatformService, limited to the data folder, and a recording logger shows which messages
// a failure left behind.
class PlatformServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("data")));
        logs_ = std::make_shared<LumoraTest::RecordingLoggerFactory>();
        Veyra::Common::Log::ResetForTesting();
        // The lambda holds its own shared pointer, so the recorder stays alive for as long as the
        // log can ask for it.
        Veyra::Common::Log::FactorySource = [logs = logs_] { return logs; };
        // The stand-in for the elevated process: the real serving object over our data folder.
        elevated_ = std::make_shared<ElevatedPlatformService>(QStringList{Path("data")}, ::getuid());
    }
    // Later tests must not go on logging to this fixture's recorder.
    void TearDown() override { Veyra::Common::Log::ResetForTesting(); }

    // The sources capture the fixture, so the returned service must not outlive the test.
    std::unique_ptr<PlatformServiceImpl> Make(bool isAdministrator, bool connected = true)
    {
        return std::make_unique<PlatformServiceImpl>(
            [this]() -> QCoro::Task<std::shared_ptr<IPCPlatformService>> {
                ++starts_;
                // A null pointer stands for an elevated process that could not be started; the
                // attempt has been counted by then.
                co_return elevatedAvailable_ ? elevated_ : nullptr;
            },
            [this, connected]() -> std::shared_ptr<IPCPlatformService> {
                ++connectedAsks_;
                return connected ? elevated_ : nullptr;
            },
            isAdministrator);
    }
    QString Path(const char* name) const { return dir_.path() + QLatin1Char('/') + QString::fromLatin1(name); }
    bool Logged(const QString& text) const
    {
        for (const auto& entry : logs_->Entries()) {
            if (entry.rendered.contains(text)) {
                return true;
            }
        }
        return false;
    }

    QTemporaryDir dir_;
    std::shared_ptr<LumoraTest::RecordingLoggerFactory> logs_;
    std::shared_ptr<ElevatedPlatformService> elevated_;
    bool elevatedAvailable_ = true;
    int starts_ = 0;
    int connectedAsks_ = 0;
};

TEST_F(PlatformServiceTest, WorkThatSucceedsHereNeverStartsTheElevatedProcess)
{
    auto platform = Make(false);
    // The file lies beside the data folder, not in it, so the elevated side would refuse it;
    // success shows that the work was done here.
    const QString outside = dir_.path() + QStringLiteral("/mine.txt");
    EXPECT_TRUE(Await(platform->WriteAllText(outside, QStringLiteral("secret words"), std::nullopt)));
    EXPECT_EQ(Await(platform->ReadAllText(outside, std::nullopt)), QStringLiteral("secret words"));
    // The pattern needs a w followed by word characters; "secret" has none, so the match is
    // "words".
    EXPECT_EQ(Await(platform->RegexSearchFile(outside, QStringLiteral("w\\w+"))), QStringLiteral("words"));
    EXPECT_TRUE(Await(platform->FileTryDelete(outside)));
    EXPECT_EQ(starts_, 0);
    // A file that cannot be deleted is not worth a password prompt.
    EXPECT_FALSE(Await(platform->FileTryDelete(QStringLiteral("/proc/self/status"))));
    EXPECT_EQ(starts_, 0);
}

TEST_F(PlatformServiceTest, FailureHereIsAskedOfTheElevatedProcessUnlessThisOneIsRoot)
{
    // Nothing can be created under /proc, whatever the user's rights, so the local attempt is sure
    // to fail.
    const QString unwritable = QStringLiteral("/proc/lumora-no-such-folder/file.txt");
    {
        auto platform = Make(false);
        EXPECT_FALSE(Await(platform->WriteAllText(unwritable, QStringLiteral("secret words"), std::nullopt)));
        EXPECT_EQ(starts_, 1);
        // The elevated side refused it (outside our folders), and the first message says so;
        // contents are never logged.
        EXPECT_TRUE(Logged(QStringLiteral("WriteAllText refused outside the program's folders")));
        EXPECT_TRUE(Logged(QStringLiteral("Failed to WriteAllText l204: (") + unwritable + QStringLiteral(", *, )")));
        EXPECT_FALSE(Logged(QStringLiteral("secret words")));
    }
    {
        // Now the elevated side cannot be had at all: the read gives nullopt and its failure is
        // logged.
        elevatedAvailable_ = false;
        auto platform = Make(false);
        EXPECT_EQ(Await(platform->ReadAllTextAsync(QStringLiteral("/proc/lumora-none/x"), std::nullopt, false)),
                  std::nullopt);
        EXPECT_TRUE(Logged(QStringLiteral("Failed to ReadAllTextAsync l126: (/proc/lumora-none/x, )")));
        // A cancelled call is not repeated anywhere.
        const int before = starts_;
        // The last argument marks the call as cancelled. The write fails, but the count of starts
        // stays where it was.
        EXPECT_FALSE(Await(platform->WriteAllBytesAsync(unwritable, QByteArray("x"), true)));
        EXPECT_EQ(starts_, before);
    }
    {
        const int before = starts_;
        auto root = Make(true);
        EXPECT_FALSE(Await(root->WriteAllBytes(unwritable, QByteArray("abc"))));
        EXPECT_EQ(starts_, before) << "the elevated process never asks itself";
        // For bytes the message carries the length, here 3 for "abc", and not the contents.
        EXPECT_TRUE(Logged(QStringLiteral("Failed to WriteAllBytes l370: (") + unwritable + QStringLiteral(", 3)")));
    }
}

TEST_F(PlatformServiceTest, CpuSchedulingFallsBackOnlyForMissingRightsAndOnlyWhenConnected)
{
    QProcess child;
    child.start(QStringLiteral("/bin/cat"), QStringList{});
    ASSERT_TRUE(child.waitForStarted(10000));
    CpuSchedulingRequest request;
    request.ProcessId = static_cast<std::int32_t>(child.processId());
    request.CreationTime = CpuScheduling::ProcessCreationTime(child.processId());
    request.PriorityClass = 0x4000;
    // No elevated process is connected, so this success can only come from the local call.
    EXPECT_EQ(Await(Make(false, false)->ApplyCpuSchedulingAsync(request)), CpuScheduling::Success);
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(child.processId())), 10);
    // One unit is enough to make the request name another process. That is no lack of rights, so
    // the result comes back as it is although an elevated process is connected.
    request.CreationTime += 1;
    EXPECT_EQ(Await(Make(false, true)->ApplyCpuSchedulingAsync(request)), CpuScheduling::OtherProcess);
    EXPECT_EQ(starts_, 0) << "scheduling never starts the elevated process";
    child.closeWriteChannel();
    child.waitForFinished(10000);
}

TEST_F(PlatformServiceTest, AnotherUsersProcessIsRefusedHereAndNeverHandedToTheElevatedProcess)
{
    // Run as root, this process would have the right to change the child, so a refusal can only
    // come from the ownership rule.
    if (::geteuid() != 0)
        GTEST_SKIP() << "starting a process as another user needs root";
    QProcess child;
    // Runs in the child between fork and exec. The group ids go first, because after giving up
    // root the process could no longer change them. A failure leaves through _exit, which skips
    // the exit handlers and buffers copied from the parent.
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
    // The service is told that it is not the administrator and that an elevated process is
    // connected, so the fallback is open. The zero counts below show that Refused does not take
    // it.
    EXPECT_EQ(Await(Make(false, true)->ApplyCpuSchedulingAsync(request)), CpuScheduling::Refused);
    EXPECT_EQ(connectedAsks_, 0);
    EXPECT_EQ(starts_, 0);
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(child.processId())), 0);
    child.closeWriteChannel();
    child.waitForFinished(10000);
}

} // namespace
} // namespace Veyra::Zentrix::Client
