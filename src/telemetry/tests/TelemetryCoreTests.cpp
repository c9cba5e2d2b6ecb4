// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/TelemetryCore.h"

#include "AwaitTask.h"
#include "LocalHttpServer.h"
#include "MemorySecureStorage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

using namespace Veyra::Telemetry;
using LumoraTest::Await;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;
namespace fs = std::filesystem;

using TelemetryTest::MemorySecureStorage;

// Runs a telemetry core against a local HTTP server, an in-memory secure storage and a temporary
// directory, and checks what it stores, sends and refuses. Start builds the dependencies from the
// fixture's members and awaits StartAsync, so a test can seed secure_->values before a start and
// read them afterwards. Delays end at once and the clock stands still, so the outcome does not
// depend on real time.
class TelemetryCoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so it needs a writable string; root_ takes
        // the finished name only once the call has succeeded.
        std::string pattern = (fs::temp_directory_path() / "lumora-core-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        server_.On(IngestionHttp::LogsPath, [](const HttpTestRequest&) { return HttpTestReply{}; });
    }
    void TearDown() override
    {
        std::error_code error;
        // The error_code overload reports a failed removal instead of throwing, so clean-up cannot
        // break out of TearDown.
        fs::remove_all(root_, error);
    }
    TelemetryConfiguration Configured() const
    {
        return {QString::fromLatin1(server_.Base()), QStringLiteral("0123456789abcdef-secret")};
    }
    std::shared_ptr<TelemetryCore> Start(TelemetryConfiguration configuration, bool arguments = false)
    {
        TelemetryCore::Dependencies dependencies;
        dependencies.SecureStorage = secure_;
        dependencies.DataRoot = QString::fromStdString(root_.string());
        dependencies.Delay = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
        dependencies.Clock = [] {
            return Veyra::Common::DateTime(638'501'562'000'000'000, Veyra::Common::DateTimeKind::Utc);
        };
        return Await(TelemetryCore::StartAsync(std::move(configuration), std::move(dependencies), arguments));
    }
    bool RootIsEmpty() const { return fs::is_empty(root_); }

    fs::path root_;
    LumoraTest::LocalHttpServer server_;
    std::shared_ptr<MemorySecureStorage> secure_ = std::make_shared<MemorySecureStorage>();
};

TEST_F(TelemetryCoreTest, NothingStartsWithoutConfigurationArgumentsOrConsent)
{
    // A secret made only of blanks counts as missing, even with a valid address.
    EXPECT_FALSE(Start({QString::fromLatin1(server_.Base()), QStringLiteral("   ")}));
    EXPECT_FALSE(Start({QString(), QStringLiteral("secret")}));
    // The configuration is complete here, so the arguments flag alone has to cause the refusal.
    EXPECT_FALSE(Start(Configured(), /*arguments=*/true));
    // Nothing was created for these runs: no install id, no store.
    EXPECT_TRUE(secure_->values.empty());

    // Consent is withdrawn before the start, so the core has to read this text and give up before
    // it creates an install id.
    secure_->values[QStringLiteral("AppCenterEnabled")] = "False";
    EXPECT_FALSE(Start(Configured()));
    EXPECT_FALSE(secure_->values.count(QStringLiteral("AppCenterInstallId")));
    EXPECT_TRUE(RootIsEmpty());
    EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(TelemetryCoreTest, EventsReachTheServerAndTheSwitchStopsEverything)
{
    auto core = Start(Configured());
    ASSERT_TRUE(core);
    const QByteArray installId = secure_->values[QStringLiteral("AppCenterInstallId")];
    // The install id names a directory of the store's path, so the id must exist before the
    // database is opened.
    EXPECT_NE(core->DatabasePath().find("Microsoft/AppCenter/" + installId.toStdString() + "/Veyra_Logs.db"),
              std::string::npos);
    Await(core->TrackEventAsync("Launch", {{"page", "home"}}));
    Await(core->TrackEventAsync("Close"));
    Await(core->FlushAsync());
    // Both events travel in one batch: one request whose body holds two logs.
    ASSERT_EQ(server_.Requests().size(), 1u);
    const HttpTestRequest& request = server_.Requests()[0];
    EXPECT_EQ(request.Header("App-Secret"), "0123456789abcdef-secret");
    EXPECT_EQ(request.Header("Install-ID"), installId);
    auto json = nlohmann::json::parse(request.body.toStdString());
    ASSERT_EQ(json["logs"].size(), 2u);
    EXPECT_EQ(json["logs"][0]["properties"]["page"], "home");

    // This event is not flushed, so the switch is turned off while it may still be waiting.
    Await(core->TrackEventAsync("Pending"));
    Await(core->SetEnabledAsync(false));
    EXPECT_EQ(secure_->values[QStringLiteral("AppCenterEnabled")], "False");
    Await(core->TrackEventAsync("Ignored"));
    Await(core->FlushAsync());
    // An empty store together with an unchanged request count shows that neither "Pending" nor
    // "Ignored" was kept or sent.
    EXPECT_EQ(core->PendingLogs().CountLogsAsync("analytics").result(), 0);
    EXPECT_EQ(server_.Requests().size(), 1u);
    core->OnApplicationExit();
}

} // namespace
