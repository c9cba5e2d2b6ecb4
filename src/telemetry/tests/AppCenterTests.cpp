// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/AppCenter.h"

#include "telemetry/AppCenterLog.h"

#include "LocalHttpServer.h"
#include "ManualTimers.h"
#include "MemorySecureStorage.h"
#include "QtTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace Veyra::Telemetry;
using namespace std::chrono_literals;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;
using LumoraTest::WaitUntil;
namespace fs = std::filesystem;

// A text without names is the secret itself. One that already names "target" or "appsecret" comes
// back unchanged; otherwise the platform's entries are picked out and joined as
// "appsecret=S;target=T", or the bare secret when there is no target. Entries with an empty name
// or value are passed over, so a later entry of the same name can still count.
TEST(TelemetrySecretParsing, NamedFormsGiveThePlatformsSecretAndTarget)
{
    struct Case {
        const char* secrets;
        const char* expected; // null: fails
    };
    for (Case c : {
             Case{"7a2b9c05-3d81-4e6f-b2a7-51c9d0e8f36b", "7a2b9c05-3d81-4e6f-b2a7-51c9d0e8f36b"},
             Case{"a=1;windowsdesktop=S;windowsdesktopTarget=T", "appsecret=S;target=T"},
             Case{"a=1; windowsdesktop=S", "S"},
             Case{"windowsdesktopTarget=T", "target=T"},
             Case{"target=T;windowsdesktop=S", "target=T;windowsdesktop=S"},
             Case{"appsecret=A;x=1", "appsecret=A;x=1"},
             Case{"Target=T;windowsdesktop=S", "S"}, // names are compared case-sensitively
             Case{"=x;windowsdesktop=;windowsdesktop=\xff\xfe;", "\xff\xfe"}, // bytes kept as they are
             Case{"x=1", nullptr},
             Case{"", nullptr},
         }) {
        // A null expectation marks a text that has to throw; the others are compared byte for
        // byte.
        if (c.expected) {
            EXPECT_EQ(AppCenter::GetSecretAndTargetForPlatform(c.secrets, "windowsdesktop"), c.expected) << c.secrets;
            continue;
        }
        try {
            AppCenter::GetSecretAndTargetForPlatform(c.secrets, "windowsdesktop");
            // Reached only when the call above returned instead of throwing.
            ADD_FAILURE() << c.secrets;
        } catch (const AppCenterException& e) {
            // The first character tells an empty text from one without a usable entry, since the
            // two fail with different messages.
            EXPECT_STREQ(e.what(),
                         *c.secrets ? "Error parsing key for 'windowsdesktop'" : "App secrets string is null or empty");
        }
    }
}

// Runs the whole core, from PlatformStart to HTTP requests, against a local server, with settings
// in memory and waits the test fires. The core isn't created in SetUp but by Start(), so a test
// can fill the settings first.
class TelemetryAppCenterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "lumora-appcenter-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        Analytics::ResetForTesting();
        ApplicationLifecycleHelper::ResetForTesting();
        AppCenter::SetApplicationSettingsFactory(std::make_shared<UtilsImpl>(secure_));
        AppCenterLog::SetThreshold(0);
        AppCenterLog::SetSink([this](const std::string&, int, const std::string&, const std::string& message) {
            lines_.push_back(message);
        });
        // Accepts the posted logs with a default reply; the server records each request for the
        // checks.
        server_.On(IngestionHttp::LogsPath, [](const HttpTestRequest&) { return HttpTestReply{}; });
    }
    void TearDown() override
    {
        // The group belongs to the core, so its channels are noted before the core is destroyed. A
        // test that never called Start() leaves the list empty.
        std::vector<std::weak_ptr<Channel>> channels;
        if (core_ && core_->Group())
            channels.assign(core_->Group()->Channels().begin(), core_->Group()->Channels().end());
        core_.reset();
        // Fires the held waits until no channel is alive, so no channel work is left when the
        // folder is removed and the timers go.
        EXPECT_TRUE(TelemetryTest::FireUntilReleased(channels, {&timers_}));
        Analytics::ResetForTesting();
        AppCenterLog::SetSink(nullptr);
        AppCenterLog::SetThreshold(AppCenterLog::DefaultThreshold);
        AppCenter::SetApplicationSettingsFactory(nullptr);
        std::error_code error;
        fs::remove_all(root_, error);
    }
    // Creates the core and starts it with Analytics as its one service. Settings read during the
    // start, such as a stored switch-off, must be in secure_ before this call.
    AppCenter& Start()
    {
        AppCenter::Dependencies dependencies;
        dependencies.DataRoot = QString::fromStdString(root_.string());
        dependencies.BaseAddress = QString::fromLatin1(server_.Base());
        // Batch and retry waits share one set of timers, so tests tell them apart by their length,
        // as with the 6 s batch interval.
        dependencies.BatchDelay = timers_.Delay();
        dependencies.RetryDelay = timers_.Delay();
        core_ = std::make_unique<AppCenter>(std::move(dependencies));
        core_->PlatformStart("7a2b9c05-3d81-4e6f-b2a7-51c9d0e8f36b", {&Analytics::Instance()});
        return *core_;
    }
    // Compares whole messages, so the text given has to be complete.
    bool Logged(const std::string& text) const { return std::find(lines_.begin(), lines_.end(), text) != lines_.end(); }

    fs::path root_;
    LumoraTest::LocalHttpServer server_;
    TelemetryTest::ManualTimers timers_;
    std::shared_ptr<LumoraTest::MemorySecureStorage> secure_ = std::make_shared<LumoraTest::MemorySecureStorage>();
    // Null until Start() is called.
    std::unique_ptr<AppCenter> core_;
    std::vector<std::string> lines_;
};

// Follows one start to the wire: the core channel carries the service announcement, the analytics
// channel the session's start and the event.
TEST_F(TelemetryAppCenterTest, StartAddsBothChannelsAndAnnouncesTheServiceOnce)
{
    AppCenter& core = Start();
    ASSERT_TRUE(core.IsConfigured());
    ASSERT_EQ(core.Group()->Channels().size(), 2u);
    for (const auto& channel : core.Group()->Channels()) {
        EXPECT_EQ(channel->Settings().MaxLogsPerBatch, 50);
        EXPECT_EQ(channel->Settings().BatchTimeInterval, 6s);
        EXPECT_EQ(channel->Settings().MaxParallelBatches, 3);
    }
    EXPECT_EQ(core.Group()->Channels()[0]->Name(), "core");
    EXPECT_EQ(core.Group()->Channels()[1]->Name(), "analytics");
    // The start creates an install id and stores it: 32 hex digits and 4 hyphens make 36
    // characters. The same text names the database folder and goes out in the request header.
    const QByteArray installId = secure_->values[QStringLiteral("AppCenterInstallId")];
    EXPECT_EQ(installId.size(), 36);
    EXPECT_NE(core.DatabasePath().find("Microsoft/AppCenter/" + installId.toStdString() + "/Veyra_Logs.db"),
              std::string::npos);
    EXPECT_TRUE(Logged("App Center SDK configured successfully."));

    // A second start only warns.
    core.PlatformStart("7a2b9c05-3d81-4e6f-b2a7-51c9d0e8f36b", {&Analytics::Instance()});
    EXPECT_TRUE(Logged("App Center may only be configured once."));
    EXPECT_TRUE(Logged("App Center has already started the service with class name 'Analytics'"));

    // The start-service log and the session's start go out after the batch interval.
    Analytics::TrackEvent("PageActivation", Properties{{"PageName", "About"}});
    // Each channel arms its own interval at its first pending log. Firing before both wait would
    // leave one channel's logs unsent.
    ASSERT_TRUE(WaitUntil([&] { return timers_.Waiting(6s) == 2; }));
    timers_.Fire(6s);
    // One request for each channel. Together they carry three logs: the announcement, the
    // session's start and the event.
    ASSERT_TRUE(WaitUntil([&] { return server_.Requests().size() == 2; }));
    std::vector<nlohmann::json> logs;
    for (const auto& request : server_.Requests()) {
        EXPECT_EQ(request.Header("App-Secret"), "7a2b9c05-3d81-4e6f-b2a7-51c9d0e8f36b");
        EXPECT_EQ(request.Header("Install-ID"), installId);
        const auto body = nlohmann::json::parse(request.body.toStdString());
        for (const auto& log : body["logs"])
            logs.push_back(log);
    }
    ASSERT_EQ(logs.size(), 3u);
    // Looks a log up by its type, so the checks don't depend on which channel's request arrived
    // first.
    auto find = [&](const char* type) {
        return *std::find_if(logs.begin(), logs.end(), [&](const auto& log) { return log["type"] == type; });
    };
    const auto service = find("startService");
    EXPECT_EQ(service["services"], nlohmann::json::array({"Analytics"}));
    // The announcement belongs to no session, while the event and the session's start share one
    // id.
    EXPECT_FALSE(service.contains("sid"));
    EXPECT_EQ(find("event")["sid"], find("startSession")["sid"]);
    EXPECT_EQ(find("event")["properties"]["PageName"], "About");
}

// Starts with telemetry already switched off in the settings, then switches it on. Nothing
// recorded while off may turn up later, but the service's name must not be lost.
TEST_F(TelemetryAppCenterTest, StoredSwitchOffDisablesEverythingAndHoldsTheServiceNamesBack)
{
    // Has to be written before Start(), which reads it.
    secure_->values[QStringLiteral("AppCenterEnabled")] = "False";
    AppCenter& core = Start();
    // The channel takes on the off state asynchronously, so the test waits for it.
    ASSERT_TRUE(WaitUntil([&] { return core.CoreChannel()->IsDiscarding(); }));
    // The global switch is carried over to the service's own setting, in both directions.
    EXPECT_EQ(secure_->values[QStringLiteral("AppCenterServiceEnabled_analytics")], "False");
    // The announcement can't be stored while the core is off, so the name is kept in memory until
    // it is switched on.
    EXPECT_EQ(core.HeldBackServiceNames(), (std::vector<std::string>{"Analytics"}));
    Analytics::TrackEvent("Dropped");
    // Once the analytics channel discards too, the empty counts below show that neither "Dropped"
    // nor a session's start was kept.
    ASSERT_TRUE(WaitUntil([&] { return core.Group()->Channels()[1]->IsDiscarding(); }));
    EXPECT_EQ(core.Group()->PendingLogs().CountLogsAsync("analytics").result(), 0);
    EXPECT_EQ(core.Group()->PendingLogs().CountLogsAsync("core").result(), 0);

    // Switched on, the held-back announcement goes out and events are recorded again.
    core.SetEnabled(true);
    EXPECT_EQ(secure_->values[QStringLiteral("AppCenterEnabled")], "True");
    EXPECT_EQ(secure_->values[QStringLiteral("AppCenterServiceEnabled_analytics")], "True");
    Analytics::TrackEvent("Recorded");
    // One announcement on the core channel; on analytics the new session's start and "Recorded".
    ASSERT_TRUE(WaitUntil([&] {
        return core.Group()->PendingLogs().CountLogsAsync("core").result() == 1 &&
               core.Group()->PendingLogs().CountLogsAsync("analytics").result() == 2;
    }));
    EXPECT_TRUE(core.HeldBackServiceNames().empty());
    // Both channels hold fewer than 50 logs and no interval was fired, so nothing has been sent
    // yet.
    EXPECT_TRUE(server_.Requests().empty());
}

} // namespace
