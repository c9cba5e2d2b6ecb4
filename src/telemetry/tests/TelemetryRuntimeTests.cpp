// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/TelemetryRuntime.h"

#include "LocalHttpServer.h"
#include "ManualTimers.h"
#include "MemorySecureStorage.h"
#include "QtTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>

namespace {

using namespace Veyra::Telemetry;
using namespace std::chrono_literals;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;
using LumoraTest::WaitUntil;
namespace fs = std::filesystem;

using LumoraTest::MemorySecureStorage;

class TelemetryRuntimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "lumora-core-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        Analytics::ResetForTesting();
        ApplicationLifecycleHelper::ResetForTesting();
        server_.On(IngestionHttp::LogsPath, [](const HttpTestRequest&) { return HttpTestReply{}; });
    }
    void TearDown() override
    {
        Analytics::ResetForTesting();
        AppCenter::SetApplicationSettingsFactory(nullptr);
        std::error_code error;
        fs::remove_all(root_, error);
    }
    TelemetryConfiguration Configured() const
    {
        return {QString::fromLatin1(server_.Base()), QStringLiteral("0123456789abcdef-secret")};
    }
    std::shared_ptr<TelemetryRuntime> Start(TelemetryConfiguration configuration, bool withoutArguments = true,
                                            bool userEnabled = true, bool ownThread = false)
    {
        TelemetryRuntime::Options options;
        options.SecureStorage = secure_;
        options.OwnThread = ownThread;
        // Only the own-thread run uses real batch timers: its waits cannot be driven from here.
        if (!ownThread)
            options.Core.BatchDelay = timers_.Delay();
        options.Core.RetryDelay = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
        options.Core.Clock = [] {
            return Veyra::Common::DateTime(638'501'562'000'000'000, Veyra::Common::DateTimeKind::Utc);
        };
        return TelemetryRuntime::Start(std::move(configuration), QString::fromStdString(root_.string()),
                                       std::move(options), withoutArguments, userEnabled);
    }
    // The exit step, and the end of what the run was doing.
    void Exit(TelemetryRuntime& runtime)
    {
        std::vector<std::weak_ptr<Channel>> channels;
        if (AppCenter* core = runtime.Core())
            channels.assign(core->Group()->Channels().begin(), core->Group()->Channels().end());
        runtime.OnApplicationExit();
        EXPECT_TRUE(TelemetryTest::FireUntilReleased(channels, {&timers_}));
    }
    bool RootIsEmpty() const { return fs::is_empty(root_); }
    std::vector<std::string> SentEventNames() const
    {
        std::vector<std::string> names;
        for (const auto& request : server_.Requests()) {
            const auto body = nlohmann::json::parse(request.body.toStdString());
            for (const auto& log : body["logs"]) {
                if (log["type"] == "event")
                    names.push_back(log["name"]);
            }
        }
        return names;
    }

    fs::path root_;
    LumoraTest::LocalHttpServer server_;
    TelemetryTest::ManualTimers timers_;
    std::shared_ptr<MemorySecureStorage> secure_ = std::make_shared<MemorySecureStorage>();
};

TEST_F(TelemetryRuntimeTest, NothingStartsWithoutConfigurationArgumentsOrConsent)
{
    EXPECT_FALSE(Start({QString::fromLatin1(server_.Base()), QStringLiteral("   ")}));
    EXPECT_FALSE(Start({QString(), QStringLiteral("secret")}));
    EXPECT_FALSE(Start(Configured(), /*withoutArguments=*/false));
    EXPECT_FALSE(Start(Configured(), true, /*userEnabled=*/false));
    // Nothing was created for these runs: no install id, no store, no request.
    EXPECT_TRUE(secure_->values.empty());
    EXPECT_TRUE(RootIsEmpty());
    Analytics::TrackEvent("Ignored");
    EXPECT_TRUE(RootIsEmpty());
    EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(TelemetryRuntimeTest, EventsReachTheServerAndTheSwitchStopsEverything)
{
    auto runtime = Start(Configured());
    ASSERT_TRUE(runtime && runtime->Core());
    const QByteArray installId = secure_->values[QStringLiteral("AppCenterInstallId")];
    EXPECT_NE(runtime->Core()->DatabasePath().find("Microsoft/AppCenter/" + installId.toStdString() + "/Veyra_Logs.db"),
              std::string::npos);
    Analytics::TrackEvent("Launch", Properties{{"page", "home"}});
    Analytics::TrackEvent("Close");
    ASSERT_TRUE(WaitUntil([&] { return timers_.Waiting(6s) == 2; }));
    timers_.Fire();
    ASSERT_TRUE(WaitUntil([&] { return server_.Requests().size() == 2; }));
    EXPECT_EQ(SentEventNames(), (std::vector<std::string>{"Launch", "Close"}));
    for (const auto& request : server_.Requests()) {
        EXPECT_EQ(request.Header("App-Secret"), "0123456789abcdef-secret");
        EXPECT_EQ(request.Header("Install-ID"), installId);
    }

    Analytics::TrackEvent("Pending");
    ASSERT_TRUE(WaitUntil([&] { return timers_.Waiting(6s) == 1; }));
    runtime->SetEnabled(false);
    EXPECT_EQ(secure_->values[QStringLiteral("AppCenterEnabled")], "False");
    Analytics::TrackEvent("Ignored");
    timers_.Fire();
    auto& store = runtime->Core()->Group()->PendingLogs();
    ASSERT_TRUE(WaitUntil([&] { return store.CountLogsAsync("analytics").result() == 0; }));
    EXPECT_EQ(server_.Requests().size(), 2u);

    // The crash hook waits for the store; the exit ends the run once.
    runtime->Utils()->InvokeUnhandledException(std::make_exception_ptr(std::runtime_error("crash")));
    Exit(*runtime);
    runtime->OnApplicationExit();
    EXPECT_EQ(server_.Requests().size(), 2u);
}

TEST_F(TelemetryRuntimeTest, OwnThreadSendsWithoutTheCallersThreadAndAfterARestart)
{
    auto runtime = Start(Configured(), true, true, /*ownThread=*/true);
    ASSERT_TRUE(runtime);
    ASSERT_TRUE(WaitUntil([&] { return runtime->Core() != nullptr; }));
    for (int i = 0; i < 49; ++i)
        Analytics::TrackEvent("e" + std::to_string(i));
    // With the session's start the analytics channel holds a full batch, which goes at once.
    ASSERT_TRUE(WaitUntil([&] { return SentEventNames().size() == 49; }));
    // The batch counts as sent once its answer is in and it is deleted from the store; an exit
    // before that keeps it for the next run, which sends it again.
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& channel : runtime->Core()->Group()->Channels()) {
            if (channel->BatchesInFlight() != 0)
                return false;
        }
        return true;
    }));
    Analytics::TrackEvent("kept");
    Exit(*runtime);
    runtime.reset();
    Analytics::ResetForTesting();

    // The next run finds the kept event in the store and sends it with its own batch.
    auto again = Start(Configured());
    ASSERT_TRUE(again);
    // One batch timer each for the core's and the analytics channel's pending logs.
    ASSERT_TRUE(WaitUntil([&] { return timers_.Waiting(6s) == 2; }));
    timers_.Fire();
    ASSERT_TRUE(WaitUntil([&] {
        const auto names = SentEventNames();
        return std::find(names.begin(), names.end(), "kept") != names.end();
    }));
    EXPECT_EQ(SentEventNames().size(), 50u);
    Exit(*again);
}

// Holds the core's thread in its first read of the secure storage until the test lets it go.
class HeldSecureStorage : public MemorySecureStorage
{
public:
    QCoro::Task<std::optional<QByteArray>> GetBytesAsync(QString key) override
    {
        if (!held_.exchange(false))
            released_.wait();
        return MemorySecureStorage::GetBytesAsync(std::move(key));
    }
    void Release() { release_.set_value(); }

private:
    std::atomic<bool> held_{true};
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
};

TEST_F(TelemetryRuntimeTest, EventsRecordedWhileTheCoreStartsGoOutOnceItIs)
{
    auto held = std::make_shared<HeldSecureStorage>();
    secure_ = held;
    auto runtime = Start(Configured(), true, true, /*ownThread=*/true);
    ASSERT_TRUE(runtime);
    // The core's thread cannot have started the core yet: these wait for it, the last ones beyond
    // the bound are dropped.
    ASSERT_EQ(runtime->Core(), nullptr);
    Analytics::TrackEvent("PageActivation", Properties{{"PageName", "Home"}});
    for (std::size_t i = 1; i < Analytics::PendingLimit; ++i)
        Analytics::TrackEvent("e" + std::to_string(i));
    Analytics::TrackEvent("beyond");
    held->Release();
    ASSERT_TRUE(WaitUntil([&] { return runtime->Core() != nullptr; }));
    Analytics::TrackEvent("after");
    ASSERT_TRUE(WaitUntil([&] { return SentEventNames().size() == Analytics::PendingLimit + 1; }));
    const std::vector<std::string> names = SentEventNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "after"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "beyond"), 0);
    // The waiting event went out as recorded, in the session that the start opened.
    bool stamped = false;
    for (const auto& request : server_.Requests()) {
        const auto body = nlohmann::json::parse(request.body.toStdString());
        for (const auto& log : body["logs"]) {
            if (log["type"] == "event" && log["name"] == "PageActivation") {
                EXPECT_EQ(log["properties"]["PageName"], "Home");
                stamped = log.contains("sid");
            }
        }
    }
    EXPECT_TRUE(stamped);
    Exit(*runtime);
}

TEST_F(TelemetryRuntimeTest, EventsRecordedBeforeAStartThatFailsAreDropped)
{
    class FailingSecureStorage : public MemorySecureStorage
    {
    public:
        QCoro::Task<std::optional<QByteArray>> GetBytesAsync(QString) override { throw std::runtime_error("locked"); }
    };
    secure_ = std::make_shared<FailingSecureStorage>();
    auto runtime = Start(Configured());
    ASSERT_TRUE(runtime);
    EXPECT_EQ(runtime->Core(), nullptr);
    Analytics::TrackEvent("Ignored");
    // Telemetry runs again in a later start; nothing of the failed one is kept for it.
    secure_ = std::make_shared<MemorySecureStorage>();
    Analytics::ResetForTesting();
    auto again = Start(Configured());
    ASSERT_TRUE(again && again->Core());
    Analytics::TrackEvent("Kept");
    ASSERT_TRUE(WaitUntil([&] { return timers_.Waiting(6s) == 2; }));
    timers_.Fire();
    ASSERT_TRUE(WaitUntil([&] { return SentEventNames() == std::vector<std::string>{"Kept"}; }));
    Exit(*again);
}

} // namespace
