// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/Channel.h"

#include "LocalHttpServer.h"
#include "ManualTimers.h"
#include "QtTestSupport.h"
#include "common/core/http/CurlHttpHandler.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <set>

namespace {

using namespace Veyra::Telemetry;
using namespace std::chrono_literals;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;
using LumoraTest::WaitUntil;
using TelemetryTest::ManualTimers;
using Veyra::Common::DateTime;
using Veyra::Common::DateTimeKind;
using Veyra::Common::Guid;
namespace fs = std::filesystem;

// The network the tests switch on and off.
class SwitchableNetwork : public INetworkStateAdapter
{
public:
    bool IsConnected() const override { return connected; }
    // Holds one handler; a later registration replaces the earlier one.
    void SetNetworkStatusChanged(std::function<void()> handler) override { changed = std::move(handler); }
    // The state changes before the handler runs, so a handler that asks IsConnected() sees the new
    // value. The handler runs inside this call, and also when the value stays the same.
    void Set(bool value)
    {
        connected = value;
        if (changed)
            changed();
    }
    // Setting this directly changes the state without telling the handler.
    bool connected = true;
    std::function<void()> changed;
};

// Runs a channel over a real store and the real sending layers against a local server. Tests steer
// it by the server's status, the number of held requests, the network state and two sets of
// timers, one for batch intervals and one for retries.
class TelemetryChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stored logs are kept as text and read back by their type, so the type has to be
        // registered before the store returns one.
        LogSerializer::AddLogType<EventLog>();
        std::string pattern = (fs::temp_directory_path() / "lumora-channel-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // Reads status_ and holds_ at each request, so a test can change the server's behaviour
        // midway. With holds_ at 3, the first three requests get no answer and the fourth does.
        server_.On(IngestionHttp::LogsPath, [this](const HttpTestRequest&) {
            HttpTestReply reply;
            reply.status = status_;
            reply.hold = holds_ > 0;
            if (holds_ > 0)
                --holds_;
            return reply;
        });
    }
    void TearDown() override
    {
        // The store's file lies in this folder, so the group ends before the folder is removed.
        StopGroup();
        std::error_code error;
        fs::remove_all(root_, error);
    }

    // A group over a store in the temp folder, the real ingestion chain to the stand-in server and
    // injected waits; one "analytics" channel of 50 logs, 6 s, 3 batches.
    // Stops the group and lets what it was doing end.
    void StopGroup()
    {
        // Lets MakeChannel() call this the first time, when there is no group yet.
        if (!group_)
            return;
        std::vector<std::weak_ptr<Channel>> channels(group_->Channels().begin(), group_->Channels().end());
        group_.reset();
        // A channel may be held by a batch wait or by a retry wait, so both sets are fired until
        // every channel is released. A test that still holds a channel itself makes this fail.
        EXPECT_TRUE(TelemetryTest::FireUntilReleased(channels, {&batchTimer_, &retryTimers_}));
    }
    // Called a second time it acts as a restart: the old group is stopped and a new one opens the
    // same database file with the logs left in it.
    std::shared_ptr<Channel> MakeChannel(std::chrono::milliseconds requestTimeout = 10s)
    {
        StopGroup();
        auto storage = std::make_shared<Storage>((root_ / "Veyra_Logs.db").string());
        auto http = std::make_shared<IngestionHttp>(
            std::make_shared<Veyra::Common::CurlHttpHandler>(), QUrl(QString::fromLatin1(server_.Base())),
            [] { return true; }, requestTimeout);
        ChannelSettings settings;
        settings.AppSecret = "app-secret";
        settings.InstallId = [] { return Guid::Parse("7c9e6679-7425-40de-944b-e07fc1f90ae7"); };
        settings.DeviceInformation = [] {
            Device device;
            device.OsName = "LINUX";
            return device;
        };
        // The value counts 100 ns ticks from the start of year 1: 739,006 whole days reach
        // 2024-05-01 and the remaining 37,800 seconds make it 10:30 UTC.
        settings.Clock = [] { return DateTime(638'501'562'000'000'000, DateTimeKind::Utc); };
        settings.BatchDelay = batchTimer_.Delay();
        // The random draw always gives 0, so retry waits are fixed and tests can name them: 5 s,
        // 15 s and 600 s.
        group_ = std::make_unique<ChannelGroup>(
            ChannelGroup::DefaultIngestion(http, network_, retryTimers_.Delay(), [](std::int64_t) { return 0; }),
            storage, std::move(settings));
        auto channel = group_->AddChannel({"analytics", 50, 6s, 3});
        // The channel first counts what the store already holds. Waiting for that makes
        // PendingLogCount() meaningful from the first line of a test.
        EXPECT_TRUE(WaitUntil([&] { return channel->IsLogCountReady(); }));
        return channel;
    }
    static std::shared_ptr<EventLog> Event(int i)
    {
        auto event = std::make_shared<EventLog>();
        event->Name = "e" + std::to_string(i);
        event->Id = Guid::NewGuid();
        return event;
    }
    // Counts the logs in the store, including those of batches being sent, because a log is
    // deleted only after its batch went through or was dropped. PendingLogCount() leaves out
    // batches in flight.
    int Stored() { return group_->PendingLogs().CountLogsAsync("analytics").result(); }
    // Batch sizes and event names of the requests from `from` on.
    std::vector<std::size_t> Sizes(std::size_t from = 0, std::multiset<std::string>* names = nullptr)
    {
        std::vector<std::size_t> sizes;
        for (std::size_t r = from; r < server_.Requests().size(); ++r) {
            auto json = nlohmann::json::parse(server_.Requests()[r].body.toStdString());
            sizes.push_back(json["logs"].size());
            if (names) {
                for (const auto& log : json["logs"])
                    names->insert(log["name"].get<std::string>());
            }
        }
        return sizes;
    }

    fs::path root_;
    LumoraTest::LocalHttpServer server_;
    ManualTimers batchTimer_;
    ManualTimers retryTimers_;
    std::shared_ptr<SwitchableNetwork> network_ = std::make_shared<SwitchableNetwork>();
    std::unique_ptr<ChannelGroup> group_;
    int status_ = 200;
    int holds_ = 0;
};

// A batch goes out either when the 50th log arrives or when the 6 s interval ends.
TEST_F(TelemetryChannelTest, FullBatchGoesAtOnceAndAPartialOneAfterTheInterval)
{
    auto channel = MakeChannel();
    for (int i = 0; i < 49; ++i)
        channel->Enqueue(Event(i));
    // 49 logs are one short of a full batch, so only the interval is armed.
    ASSERT_TRUE(WaitUntil([&] { return channel->PendingLogCount() == 49; }));
    // One timer of the batch interval for the first pending log, none for the later ones.
    EXPECT_EQ(batchTimer_.Requested(), (std::vector<std::chrono::milliseconds>{6s}));
    EXPECT_TRUE(server_.Requests().empty());

    channel->Enqueue(Event(49));
    // Deleting the sent logs and freeing the batch's slot are separate steps, so the test waits
    // for both.
    ASSERT_TRUE(WaitUntil([&] { return Stored() == 0 && channel->BatchesInFlight() == 0; }));
    EXPECT_EQ(Sizes(), (std::vector<std::size_t>{50}));
    const HttpTestRequest& request = server_.Requests()[0];
    EXPECT_EQ(request.Header("Install-ID"), "7c9e6679-7425-40de-944b-e07fc1f90ae7");
    auto json = nlohmann::json::parse(request.body.toStdString());
    // The fixed clock's value as it appears on the wire.
    EXPECT_EQ(json["logs"][0]["timestamp"], "2024-05-01T10:30:00Z");
    EXPECT_EQ(json["logs"][0]["device"]["osName"], "LINUX");

    // The old timer finds nothing to send; a new log arms the next one.
    batchTimer_.Fire();
    channel->Enqueue(Event(50));
    // One log is far from a full batch; the test waits until its interval is armed before firing
    // it.
    ASSERT_TRUE(WaitUntil([&] { return batchTimer_.Waiting() == 1; }));
    EXPECT_EQ(server_.Requests().size(), 1u);
    batchTimer_.Fire();
    ASSERT_TRUE(WaitUntil([&] { return server_.Requests().size() == 2 && Stored() == 0; }));
    EXPECT_EQ(Sizes(1), (std::vector<std::size_t>{1}));
}

// 120 logs make two full batches and 20 left over. Failed batches must stay stored and go out
// later without loss or repetition.
TEST_F(TelemetryChannelTest, LogsRecordedWhileTheServerIsDownAreSentOnceWhenItIsBack)
{
    auto channel = MakeChannel();
    status_ = 503;
    for (int i = 0; i < 120; ++i)
        channel->Enqueue(Event(i));
    // Two full batches fail and wait for their first retry; the rest waits for the interval.
    ASSERT_TRUE(WaitUntil([&] { return retryTimers_.Waiting() == 2; }));
    EXPECT_EQ(retryTimers_.Requested(), (std::vector<std::chrono::milliseconds>{5s, 5s}));
    EXPECT_EQ(channel->BatchesInFlight(), 2u);
    // Nothing has been delivered, so both failed batches are still in the store.
    EXPECT_EQ(Stored(), 120);

    status_ = 200;
    // Requests up to here got a 503 and are skipped when the delivered logs are counted.
    const std::size_t before = server_.Requests().size();
    retryTimers_.Fire();
    // The two retried batches are gone and the 20 other logs still wait for their interval.
    ASSERT_TRUE(WaitUntil([&] { return Stored() == 20 && channel->BatchesInFlight() == 0; }));
    batchTimer_.Fire();
    ASSERT_TRUE(WaitUntil([&] { return Stored() == 0 && channel->BatchesInFlight() == 0; }));

    std::multiset<std::string> names;
    EXPECT_EQ(Sizes(before, &names), (std::vector<std::size_t>{50, 50, 20}));
    // 120 names in total and each found exactly once: none lost, none sent twice.
    ASSERT_EQ(names.size(), 120u);
    for (int i = 0; i < 120; ++i)
        EXPECT_EQ(names.count("e" + std::to_string(i)), 1u) << i;
}

// A server that keeps failing disables the channel but costs no logs, in contrast to a refused
// batch.
TEST_F(TelemetryChannelTest, PersistentServerErrorPausesTheChannelAndARestartSendsTheLogs)
{
    auto channel = MakeChannel();
    status_ = 503;
    for (int i = 0; i < 50; ++i)
        channel->Enqueue(Event(i));
    // Four tries: at once, then after each drawn wait.
    for (auto wait : {5s, 15s, 600s}) {
        // Waits for the retry of exactly this length before firing it, which also checks the order
        // of the waits.
        ASSERT_TRUE(WaitUntil([&] { return retryTimers_.Waiting(wait) == 1; })) << wait.count();
        retryTimers_.Fire();
    }
    ASSERT_TRUE(WaitUntil([&] { return !channel->IsEnabled(); }));
    // The first try and three retries.
    EXPECT_EQ(server_.Hits(IngestionHttp::LogsPath), 4);
    // Disabled without discarding: the failed batch counts as pending again and new logs are still
    // stored.
    EXPECT_FALSE(channel->IsDiscarding());
    EXPECT_EQ(channel->PendingLogCount(), 50);
    // Paused: new logs are kept, nothing is sent.
    channel->Enqueue(Event(50));
    ASSERT_TRUE(WaitUntil([&] { return Stored() == 51; }));
    EXPECT_EQ(server_.Hits(IngestionHttp::LogsPath), 4);

    // The next start finds the stored logs and sends them.
    status_ = 200;
    // Stopping the old group waits until its channels are released, so the test must give up its
    // own pointer before MakeChannel().
    channel.reset();
    auto restarted = MakeChannel();
    // Of the 51 stored logs a full batch of 50 goes at once on start; the last one waits for the
    // interval.
    ASSERT_TRUE(WaitUntil([&] { return Stored() == 1; }));
    batchTimer_.Fire();
    ASSERT_TRUE(WaitUntil([&] { return Stored() == 0 && restarted->BatchesInFlight() == 0; }));
    // The first four requests were the failed tries.
    EXPECT_EQ(Sizes(4), (std::vector<std::size_t>{50, 1}));
}

// Status 400 isn't worth a retry: the channel drops what it holds and then discards new logs until
// it is enabled again.
TEST_F(TelemetryChannelTest, RefusedBatchDropsTheChannelsLogsAndDiscardsNewOnes)
{
    auto channel = MakeChannel();
    std::vector<std::string> failed;
    // The cast holds because these tests enqueue nothing but EventLog.
    group_->Events.FailedToSendLog.Subscribe(
        [&](Channel&, FailedToSendLogEventArgs& args) { failed.push_back(static_cast<EventLog&>(*args.Log).Name); });
    status_ = 400;
    for (int i = 0; i < 60; ++i)
        channel->Enqueue(Event(i));
    ASSERT_TRUE(WaitUntil([&] { return channel->IsDiscarding() && Stored() == 0; }));
    // 60 logs form one full batch; the other ten are dropped without a request of their own.
    EXPECT_EQ(server_.Hits(IngestionHttp::LogsPath), 1);
    EXPECT_TRUE(retryTimers_.Requested().empty());
    // The refused batch and the ten stored ones are reported as failed.
    ASSERT_TRUE(WaitUntil([&] { return failed.size() == 60u; }));

    channel->Enqueue(Event(60));
    // A log enqueued while discarding isn't stored but is reported as failed too.
    ASSERT_TRUE(WaitUntil([&] { return failed.size() == 61u; }));
    EXPECT_EQ(failed.back(), "e60");
    EXPECT_EQ(Stored(), 0);

    // Enabled again, it stores and sends.
    status_ = 200;
    channel->SetEnabled(true);
    channel->Enqueue(Event(61));
    ASSERT_TRUE(WaitUntil([&] { return Stored() == 1; }));
    batchTimer_.Fire();
    // The second request is the one after enabling; the refused one was the first.
    ASSERT_TRUE(WaitUntil([&] { return Stored() == 0 && server_.Hits(IngestionHttp::LogsPath) == 2; }));
}

// 200 logs make four full batches, one more than may be in flight.
TEST_F(TelemetryChannelTest, AtMostThreeBatchesInFlightAndHungRequestsFreeTheirSlots)
{
    // A short request timeout, so the held requests end soon.
    auto channel = MakeChannel(300ms);
    holds_ = 3; // the first three requests are never answered
    for (int i = 0; i < 200; ++i)
        channel->Enqueue(Event(i));
    ASSERT_TRUE(WaitUntil([&] { return server_.Hits(IngestionHttp::LogsPath) == 3; }));
    EXPECT_EQ(channel->BatchesInFlight(), 3u);
    // 200 - 3 * 50 = 50: the fourth batch is full but has no free slot.
    EXPECT_EQ(channel->PendingLogCount(), 50);
    // Each hung request times out as a recoverable failure and waits for its retry.
    ASSERT_TRUE(WaitUntil([&] { return retryTimers_.Waiting() == 3; }, 20000));
    // A batch waiting for its retry keeps its slot, so the fourth batch still hasn't been sent.
    EXPECT_EQ(server_.Hits(IngestionHttp::LogsPath), 3);
    retryTimers_.Fire();
    ASSERT_TRUE(WaitUntil([&] { return Stored() == 0 && channel->BatchesInFlight() == 0; }));
    std::multiset<std::string> names;
    // Skips the three requests that were never answered; the rest must carry every log exactly
    // once.
    Sizes(3, &names);
    EXPECT_EQ(names.size(), 200u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 200u);
}

TEST_F(TelemetryChannelTest, SwitchingOffWhileSendingFailsTheBatchAndDropsEverything)
{
    auto channel = MakeChannel();
    std::vector<std::string> messages;
    // The event carries the exception as a pointer, and rethrowing it shows its type. Any other
    // type is recorded as "other" and breaks the comparison below.
    group_->Events.FailedToSendLog.Subscribe([&](Channel&, FailedToSendLogEventArgs& args) {
        try {
            std::rethrow_exception(args.Exception);
        } catch (const CancellationException& e) {
            messages.push_back(e.what());
        } catch (...) {
            messages.push_back("other");
        }
    });
    // Holds the request open, so switching off meets a batch that is still being sent.
    holds_ = 1;
    for (int i = 0; i < 50; ++i)
        channel->Enqueue(Event(i));
    ASSERT_TRUE(WaitUntil([&] { return server_.Hits(IngestionHttp::LogsPath) == 1; }));
    channel->SetEnabled(false);
    ASSERT_TRUE(WaitUntil([&] { return messages.size() == 50u && Stored() == 0; }));
    // The set folds the 50 reports into one entry, which proves that they all carry the same
    // message.
    EXPECT_EQ(std::set<std::string>(messages.begin(), messages.end()),
              std::set<std::string>{"Request cancelled because channel is disabled."});
    EXPECT_EQ(channel->BatchesInFlight(), 0u);
    // A cancelled batch must not be tried again.
    EXPECT_TRUE(retryTimers_.Requested().empty());
    // Switching to the current state changes nothing.
    channel->SetEnabled(false);
    EXPECT_TRUE(channel->IsDiscarding());
}

TEST_F(TelemetryChannelTest, FilteredLogsAreNotStored)
{
    auto channel = MakeChannel();
    // Asks for the first event to be left out; "e2" passes.
    group_->Events.FilteringLog.Subscribe([](Channel&, FilteringLogEventArgs& args) {
        args.FilterRequested = static_cast<EventLog&>(*args.Log).Name == "e1";
    });
    std::vector<std::string> enqueuing;
    group_->Events.EnqueuingLog.Subscribe([&](Channel&, EnqueuingLogEventArgs& args) {
        // Raised before the log is completed.
        EXPECT_FALSE(args.Log->Timestamp.has_value());
        enqueuing.push_back(static_cast<EventLog&>(*args.Log).Name);
    });
    channel->Enqueue(Event(1));
    channel->Enqueue(Event(2));
    ASSERT_TRUE(WaitUntil([&] { return channel->PendingLogCount() == 1; }));
    EXPECT_EQ(Stored(), 1);
    // Both logs were announced, also the filtered one, since this event comes before the filter
    // has its say.
    EXPECT_EQ(enqueuing, (std::vector<std::string>{"e1", "e2"}));
    // A channel name can be used only once in a group.
    EXPECT_THROW(group_->AddChannel({"analytics", 50, 6s, 3}), AppCenterException);
}

TEST_F(TelemetryChannelTest, OfflineCallsWaitForTheNetwork)
{
    auto channel = MakeChannel();
    network_->Set(false);
    for (int i = 0; i < 50; ++i)
        channel->Enqueue(Event(i));
    // The full batch takes its slot even though its call is held back by the missing network.
    ASSERT_TRUE(WaitUntil([&] { return channel->BatchesInFlight() == 1; }));
    EXPECT_TRUE(server_.Requests().empty());
    // Coming back online runs the registered handler, which lets the parked call go on without any
    // timer.
    network_->Set(true);
    ASSERT_TRUE(WaitUntil([&] { return Stored() == 0 && channel->BatchesInFlight() == 0; }));
    EXPECT_EQ(Sizes(), (std::vector<std::size_t>{50}));
}

// Stands in for the next layer and notes the number of logs of each call that gets through to it.
class RecordingIngestion : public IIngestion
{
public:
    QCoro::Task<std::string> CallAsync(std::string, Guid, std::vector<std::shared_ptr<Log>> logs,
                                       Veyra::Common::CancellationToken) override
    {
        calls.push_back(logs.size());
        co_return std::string();
    }
    bool IsEnabled() const override { return true; }
    std::vector<std::size_t> calls;
};

TEST(TelemetryNetworkStateIngestion, ParkedCallsGoOnWhenTheNetworkReturnsOrEndCancelled)
{
    auto inner = std::make_shared<RecordingIngestion>();
    auto network = std::make_shared<SwitchableNetwork>();
    // Offline before the layer exists, so its very first call is parked.
    network->connected = false;
    NetworkStateIngestion ingestion(inner, network);
    auto logs = std::vector<std::shared_ptr<Log>>(2, std::make_shared<EventLog>());

    bool first = false;
    bool cancelledDone = false;
    bool cancelledThrew = false;
    Veyra::Common::CancellationTokenSource source;
    // Takes everything as parameters because a coroutine keeps its parameters but not a lambda's
    // captures. The flags are passed by reference and have to outlive the coroutine; `done` is set
    // whether the call returned or was cancelled.
    auto run = [](NetworkStateIngestion& i, std::vector<std::shared_ptr<Log>> l, Veyra::Common::CancellationToken t,
                  bool& done, bool* threw) -> QCoro::Task<> {
        try {
            co_await i.CallAsync("s", Guid(), l, t);
        } catch (const Veyra::Common::OperationCanceledException&) {
            if (threw)
                *threw = true;
        }
        done = true;
    };
    auto a = run(ingestion, logs, {}, first, nullptr);
    auto b = run(ingestion, logs, source.Token(), cancelledDone, &cancelledThrew);
    // Both calls ran up to their wait as soon as they were started.
    EXPECT_EQ(ingestion.ParkedCalls(), 2u);
    // Cancelled while parked and before the network returns, so only the other call may go on.
    source.Cancel();
    network->Set(true);
    ASSERT_TRUE(WaitUntil([&] { return first && cancelledDone; }));
    EXPECT_TRUE(cancelledThrew);
    // One call with its two logs reached the inner layer; the cancelled one never did.
    EXPECT_EQ(inner->calls, (std::vector<std::size_t>{2}));

    // Disposing the layer ends what is parked.
    network->connected = false;
    bool third = false;
    bool thirdThrew = false;
    auto c = run(ingestion, logs, {}, third, &thirdThrew);
    // Ends the parked call with OperationCanceledException although its own token was never
    // cancelled and the network is still away.
    ingestion.CancelAllCalls();
    ASSERT_TRUE(WaitUntil([&] { return third; }));
    EXPECT_TRUE(thirdThrew);
    // Still just the first call: the one ended here wasn't passed on.
    EXPECT_EQ(inner->calls.size(), 1u);
}

} // namespace
