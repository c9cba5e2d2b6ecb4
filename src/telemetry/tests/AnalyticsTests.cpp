// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/Analytics.h"

#include "telemetry/AppCenter.h"
#include "telemetry/AppCenterLog.h"
#include "telemetry/ApplicationLifecycleHelperDesktop.h"

#include "ManualTimers.h"
#include "MemorySecureStorage.h"
#include "QtTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace Veyra::Telemetry;
using namespace std::chrono_literals;
using LumoraTest::WaitUntil;
using Veyra::Common::Guid;
namespace fs = std::filesystem;

// Keeps every log in the store: the ingestion may not use the network.
class OfflineIngestion : public IIngestion
{
public:
    // Ends at once with an empty reply and looks at none of its arguments, so nothing a test
    // records can leave the process through this layer.
    QCoro::Task<std::string> CallAsync(std::string, Guid, std::vector<std::shared_ptr<Log>>,
                                       Veyra::Common::CancellationToken) override
    {
        co_return std::string();
    }
    bool IsEnabled() const override { return false; }
};

// One message caught by the log sink. Logged() searches the text; the level is kept next to it.
struct LogLine {
    int Level;
    std::string Message;
};

// Runs the Analytics singleton on a channel group of its own, with a store in a temp folder, a
// clock the test sets and batch waits that end only when fired. The singleton, lifecycle helper,
// clock, settings factory and log sink are process-wide, so SetUp installs them for each test and
// TearDown puts them back.
class TelemetryAnalyticsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique suffix over the X characters in place, so the pattern has to
        // be a writable string and holds the real path afterwards.
        std::string pattern = (fs::temp_directory_path() / "lumora-analytics-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        Analytics::ResetForTesting();
        ApplicationLifecycleHelper::ResetForTesting();
        // The clock is read through this fixture at each call, so a test moves time by changing
        // now_. It refers to the fixture and must be removed before the fixture goes.
        TimeHelper::SetSourceForTesting([this] { return now_; });
        // The settings live in secure_, where a test can read back what the service wrote.
        AppCenter::SetApplicationSettingsFactory(std::make_shared<UtilsImpl>(secure_));
        AppCenterLog::SetThreshold(0);
        AppCenterLog::SetSink([this](const std::string&, int level, const std::string&, const std::string& message) {
            lines_.push_back({level, message});
        });
        ChannelSettings settings;
        settings.BatchDelay = timers_.Delay();
        group_ = std::make_unique<ChannelGroup>(std::make_shared<OfflineIngestion>(),
                                                std::make_shared<Storage>((root_ / "Veyra_Logs.db").string()),
                                                std::move(settings));
        // Comes last, when clock, settings and sink are in place. Afterwards the group holds the
        // analytics channel that AnalyticsChannel() looks up.
        Analytics::Instance().OnChannelGroupReady(*group_, "secret");
    }
    void TearDown() override
    {
        // Analytics was handed a reference to the group, so it is reset before the group is
        // destroyed.
        Analytics::ResetForTesting();
        // Weak pointers are taken while the group still exists. They don't keep the channels
        // alive, so the check below can tell when the last owner has let go.
        std::vector<std::weak_ptr<Channel>> channels(group_->Channels().begin(), group_->Channels().end());
        group_.reset();
        EXPECT_TRUE(TelemetryTest::FireUntilReleased(channels, {&timers_}));
        // The sink and the clock capture this fixture; leaving either installed would let a later
        // test call into a destroyed object.
        AppCenterLog::SetSink(nullptr);
        AppCenterLog::SetThreshold(AppCenterLog::DefaultThreshold);
        TimeHelper::SetSourceForTesting(nullptr);
        AppCenter::SetApplicationSettingsFactory(nullptr);
        std::error_code error;
        // The overload with an error code doesn't throw, so a folder that can't be removed doesn't
        // fail the test.
        fs::remove_all(root_, error);
    }
    // Needs the group to have been handed to Analytics; before that there may be no last channel
    // to return.
    std::shared_ptr<Channel> AnalyticsChannel() { return group_->Channels().back(); }
    // Every log stored on the analytics channel so far, in the order stored.
    std::vector<std::shared_ptr<Log>> StoredLogs(std::size_t expected)
    {
        // Logs reach the store asynchronously, so this waits for the exact total. The total covers
        // all logs still stored, including those an earlier call returned.
        EXPECT_TRUE(WaitUntil([&] { return AnalyticsChannel()->PendingLogCount() == std::int64_t(expected); }));
        auto batch = group_->PendingLogs().GetLogsAsync("analytics", 1000).result();
        // Reading a batch marks its logs as taken. Clearing the mark lets the next call return
        // them again, which is why one test can expect 2, then 3, then 5 logs.
        group_->PendingLogs().ClearPendingLogState("analytics").waitForFinished();
        return batch.Logs;
    }
    std::vector<std::shared_ptr<EventLog>> Events(std::size_t expectedLogs)
    {
        // The argument counts stored logs of every type, while the result keeps just the events: 5
        // logs with one session start give 4 events.
        std::vector<std::shared_ptr<EventLog>> events;
        for (const auto& log : StoredLogs(expectedLogs)) {
            if (auto event = std::dynamic_pointer_cast<EventLog>(log))
                events.push_back(event);
        }
        return events;
    }
    bool Logged(const std::string& text) const
    {
        // Matches part of a message and searches all lines since SetUp, so a negative check covers
        // the whole test up to that point.
        for (const auto& line : lines_) {
            if (line.Message.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    fs::path root_;
    std::shared_ptr<LumoraTest::MemorySecureStorage> secure_ = std::make_shared<LumoraTest::MemorySecureStorage>();
    TelemetryTest::ManualTimers timers_;
    std::unique_ptr<ChannelGroup> group_;
    // Milliseconds, as the session tracker compares them: adding 10'000 moves the clock by ten
    // seconds.
    std::int64_t now_ = 1'000'000;
    std::vector<LogLine> lines_;
};

// Five events are tracked and four are stored, as the empty name is refused. The limits are 256
// characters for a name, 125 for a property's key or value, and 20 properties.
TEST_F(TelemetryAnalyticsTest, NamesAndPropertiesAreCutToTheirLimits)
{
    Analytics::TrackEvent(std::string(300, 'n'));
    Properties many;
    // Gives 21 keys, k100 to k120. Equal widths make text order match number order, so k120 sorts
    // last and is the one expected to be dropped.
    for (int i = 0; i < 21; ++i)
        many["k" + std::to_string(100 + i)] = "v";
    Analytics::TrackEvent("Many", many);
    // The first entry is cut from 130 to 125 characters on both sides; the entry with the empty
    // key is left out, so one property remains.
    Analytics::TrackEvent("Long", Properties{{std::string(130, 'k'), std::string(130, 'v')}, {"", "skipped"}});
    Analytics::TrackEvent("");
    // Characters count as the service counts them: "é" is one, a character beyond the BMP two,
    // and a cut never splits one.
    Analytics::TrackEvent(std::string(255, 'a') + "\xF0\x9F\x8E\xAE");

    auto events = Events(1 + 4); // the session's start and four events
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0]->Name, std::string(256, 'n'));
    // An event without properties stores no value at all, not an empty map.
    EXPECT_FALSE(events[0]->Properties.has_value());
    ASSERT_TRUE(events[1]->Properties);
    EXPECT_EQ(events[1]->Properties->size(), 20u);
    EXPECT_FALSE(events[1]->Properties->count("k120"));
    EXPECT_TRUE(Logged("Event 'Many' : properties cannot contain more than 20 items."));
    ASSERT_TRUE(events[2]->Properties);
    EXPECT_EQ(*events[2]->Properties, (Properties{{std::string(125, 'k'), std::string(125, 'v')}}));
    // 255 letters plus a character that counts as two make 257. A cut at 256 would split that
    // character, so it goes entirely and 255 letters remain.
    EXPECT_EQ(events[3]->Name, std::string(255, 'a'));
    EXPECT_TRUE(Logged("Event name cannot be null or empty."));
    for (const auto& event : events)
        EXPECT_NE(event->Id, Guid());
}

// Follows one session through a short and a long stay in the background. The logs stay in the
// store, so the indexes below run over the whole test.
TEST_F(TelemetryAnalyticsTest, EveryLogCarriesTheSessionThatWasCurrentWhenItWasQueued)
{
    Analytics::TrackEvent("First");
    auto logs = StoredLogs(2);
    ASSERT_EQ(logs.size(), 2u);
    // The session's start is the channel's first log.
    ASSERT_EQ(logs[0]->LogType(), "startSession");
    ASSERT_TRUE(logs[0]->Sid);
    EXPECT_EQ(logs[1]->Sid, logs[0]->Sid);
    const Guid first = *logs[0]->Sid;

    // Ten seconds in the background keep the session.
    ApplicationLifecycleHelper::InvokeSuspended();
    // Paused at 1,000,000 and resumed at 1,010,000: 10,000 ms is below the 20,000 ms a session may
    // stay in the background.
    now_ += 10'000;
    ApplicationLifecycleHelper::InvokeResuming();
    Analytics::TrackEvent("Second");
    logs = StoredLogs(3);
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[2]->Sid, first);

    // Twenty-five seconds without a log start a new one.
    ApplicationLifecycleHelper::InvokeSuspended();
    ApplicationLifecycleHelper::InvokeSuspended(); // no change: no second pause
    // The last log was queued at 1,010,000 and the clock now reads 1,035,000, so silence and
    // background both last 25,000 ms and the session times out.
    now_ += 25'000;
    ApplicationLifecycleHelper::InvokeResuming();
    Analytics::TrackEvent("Third");
    // The three earlier logs, the new session's start and the event.
    logs = StoredLogs(5);
    ASSERT_EQ(logs.size(), 5u);
    EXPECT_EQ(logs[3]->LogType(), "startSession");
    ASSERT_TRUE(logs[3]->Sid);
    EXPECT_NE(*logs[3]->Sid, first);
    EXPECT_EQ(logs[4]->Sid, logs[3]->Sid);
    // A second pause that got through to the tracker would have left this message.
    EXPECT_FALSE(Logged("Trying to pause already inactive session."));
}

TEST_F(TelemetryAnalyticsTest, SwitchingTheServiceOffDropsEventsAndOnAgainStartsANewSession)
{
    Analytics::TrackEvent("Before");
    auto logs = StoredLogs(2);
    // Kept to compare with the session started after switching on again.
    const auto before = logs[0]->Sid;

    Analytics::Instance().SetInstanceEnabled(false);
    // The choice is written to the settings under the service's own key, as text.
    EXPECT_EQ(secure_->values[QStringLiteral("AppCenterServiceEnabled_analytics")], "False");
    EXPECT_FALSE(SessionContext::SessionId());
    Analytics::TrackEvent("Dropped");
    EXPECT_TRUE(Logged("Analytics service not enabled; discarding calls."));
    // The channel switches over asynchronously; the test waits for it before switching on again,
    // so the two changes don't overlap.
    ASSERT_TRUE(WaitUntil([&] { return AnalyticsChannel()->IsDiscarding(); }));

    Analytics::Instance().SetInstanceEnabled(true);
    Analytics::TrackEvent("After");
    // Two and not four: switching off removed the first session's start and "Before", and
    // "Dropped" was never stored.
    logs = StoredLogs(2);
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0]->LogType(), "startSession");
    EXPECT_NE(logs[0]->Sid, before);
    EXPECT_EQ(std::dynamic_pointer_cast<EventLog>(logs[1])->Name, "After");
}

TEST(TelemetryLifecycle, SignalsOnlyOnAChangeAndNeedAGuiToWatchWindows)
{
    ApplicationLifecycleHelper::ResetForTesting();
    std::vector<std::string> seen;
    ApplicationLifecycleHelper::Instance().SubscribeSuspended([&] { seen.push_back("suspended"); });
    ApplicationLifecycleHelper::Instance().SubscribeResuming([&] { seen.push_back("resuming"); });
    ApplicationLifecycleHelper::InvokeResuming(); // not suspended: nothing
    ApplicationLifecycleHelper::InvokeSuspended();
    ApplicationLifecycleHelper::InvokeSuspended();
    ApplicationLifecycleHelper::InvokeResuming();
    EXPECT_EQ(seen, (std::vector<std::string>{"suspended", "resuming"}));
    // The subscribers refer to the local vector, so they have to be gone before it is.
    ApplicationLifecycleHelper::ResetForTesting();

    // The test process has no GUI application: no windows are watched.
    EXPECT_FALSE(ApplicationLifecycleHelperDesktop::Install());
    EXPECT_FALSE(ApplicationLifecycleHelperDesktop::IsAnyWindowNotMinimized());
}

// A session ends only when the last log and the time spent in the background are both long enough
// ago. The background limit includes 20,000 ms itself, and a pause time of 0 means there was no
// pause.
TEST(TelemetrySessionTimeout, NeedsBothALongSilenceAndALongBackground)
{
    struct Case {
        std::int64_t now, queued, resumed, paused;
        bool expected;
    };
    // Traced for the last case: silence is 100,000 - 50,000 = 50,000 ms and background is 70,000 -
    // 50,000 = 20,000 ms, so it times out. Resuming one millisecond earlier gives 19,999 and keeps
    // the session.
    for (Case c : {
             Case{100'000, 50'000, 100'000, 0, false}, // never paused
             Case{100'000, 0, 100'000, 70'000, true}, // no log yet, 30 s away
             Case{100'000, 79'999, 100'000, 50'000, true}, // 20,001 ms of silence
             Case{100'000, 80'001, 100'000, 50'000, false},
             Case{100'000, 50'000, 69'999, 50'000, false}, // 19,999 ms in the background
             Case{100'000, 50'000, 70'000, 50'000, true},
         }) {
        EXPECT_EQ(SessionTracker::HasSessionTimedOut(c.now, c.queued, c.resumed, c.paused), c.expected)
            << c.now << " " << c.queued << " " << c.resumed << " " << c.paused;
    }
}

} // namespace
