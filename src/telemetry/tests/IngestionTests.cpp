// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/Ingestion.h"

#include "telemetry/AppCenterLog.h"

#include "AwaitTask.h"
#include "LocalHttpServer.h"
#include "common/core/http/CurlHttpHandler.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

using namespace Veyra::Telemetry;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;
using Veyra::Common::Guid;
using namespace std::chrono_literals;

class TelemetryIngestionTest : public ::testing::Test
{
protected:
    void SetUp() override { LogSerializer::AddLogType<EventLog>(); }

    std::shared_ptr<IngestionHttp> Http(std::chrono::milliseconds timeout = 10s)
    {
        return std::make_shared<IngestionHttp>(
            std::make_shared<Veyra::Common::CurlHttpHandler>(), QUrl(QString::fromLatin1(server_.Base())),
            [this] { return allowed_; }, timeout);
    }
    // Answers the statuses in turn, the last one for every further request.
    void Answer(std::vector<int> statuses)
    {
        server_.On(IngestionHttp::LogsPath, [this, statuses](const HttpTestRequest&) {
            int status = statuses[std::min(calls_++, statuses.size() - 1)];
            HttpTestReply reply;
            reply.status = status;
            reply.reason = status == 200 ? "OK" : "Failed";
            reply.hold = status == 0;
            reply.body = "answer " + QByteArray::number(status);
            return reply;
        });
    }
    static std::vector<std::shared_ptr<Log>> Logs(int count)
    {
        std::vector<std::shared_ptr<Log>> logs;
        for (int i = 0; i < count; ++i) {
            auto event = std::make_shared<EventLog>();
            event->Name = "e" + std::to_string(i);
            event->Id = Guid::NewGuid();
            logs.push_back(event);
        }
        return logs;
    }

    LumoraTest::LocalHttpServer server_;
    bool allowed_ = true;
    std::size_t calls_ = 0;
    const Guid installId_ = Guid::Parse("7c9e6679-7425-40de-944b-e07fc1f90ae7");
};

TEST_F(TelemetryIngestionTest, PostsTheBatchWithItsHeaders)
{
    Answer({200});
    auto http = Http();
    std::vector<std::string> lines;
    AppCenterLog::SetThreshold(AppCenterLog::Verbose);
    AppCenterLog::SetSink(
        [&](const std::string&, int, const std::string&, const std::string& message) { lines.push_back(message); });
    std::string body = LumoraTest::Await(http->CallAsync("secret-0123456789", installId_, Logs(2)));
    AppCenterLog::SetSink(nullptr);
    AppCenterLog::SetThreshold(AppCenterLog::DefaultThreshold);
    EXPECT_EQ(body, "answer 200");
    // The diagnostics show the secret only by its last eight characters.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Headers: App-Secret=*********23456789, Install-ID=7c9e6679-7425-40de-944b-e07fc1f90ae7"),
              lines.end());
    for (const auto& line : lines)
        EXPECT_EQ(line.find("secret-0123456789"), std::string::npos) << line;
    ASSERT_EQ(server_.Requests().size(), 1u);
    const HttpTestRequest& request = server_.Requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/bigdataanalysis/logs");
    EXPECT_EQ(request.Header("App-Secret"), "secret-0123456789");
    EXPECT_EQ(request.Header("Install-ID"), "7c9e6679-7425-40de-944b-e07fc1f90ae7");
    EXPECT_EQ(request.Header("User-Agent"), "AppCenterSDK v5.0.6.1");
    EXPECT_TRUE(request.Header("Content-Type").startsWith("application/json"));
    auto json = nlohmann::json::parse(request.body.toStdString());
    ASSERT_EQ(json["logs"].size(), 2u);
    EXPECT_EQ(json["logs"][1]["name"], "e1");
}

TEST_F(TelemetryIngestionTest, StatusDecidesWhetherAFailureIsRecoverable)
{
    struct Case {
        int status;
        bool recoverable;
    };
    for (Case c : {Case{400, false}, Case{401, false}, Case{503, true}, Case{500, true}, Case{408, true}}) {
        calls_ = 0;
        Answer({c.status});
        try {
            LumoraTest::Await(Http()->CallAsync("s", installId_, Logs(1)));
            ADD_FAILURE() << c.status;
        } catch (const HttpIngestionException& e) {
            EXPECT_EQ(e.StatusCode, c.status);
            EXPECT_EQ(e.IsRecoverable(), c.recoverable) << c.status;
            EXPECT_EQ(e.ResponseContent, "answer " + std::to_string(c.status));
            EXPECT_NE(e.RequestContent.find("\"logs\""), std::string::npos);
        }
    }
}

TEST_F(TelemetryIngestionTest, RecoverableFailuresAreRetriedAfterTheDrawnWaits)
{
    std::vector<std::chrono::milliseconds> waits;
    auto delay = [&waits](std::chrono::milliseconds wait) -> QCoro::Task<> {
        waits.push_back(wait);
        co_return;
    };
    // The lowest draw gives half of each base wait, the highest just under it.
    RetryableIngestion low(Http(), delay, [](std::int64_t) { return 0; });
    EXPECT_EQ(low.Delays(), (std::array<std::chrono::milliseconds, 3>{5s, 15s, 10min}));
    RetryableIngestion high(Http(), delay, [](std::int64_t bound) { return bound - 1; });
    EXPECT_EQ(high.Delays()[2], 20min - 1ms);

    Answer({503, 408, 200});
    EXPECT_EQ(LumoraTest::Await(low.CallAsync("s", installId_, Logs(1))), "answer 200");
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{5s, 15s}));
    EXPECT_EQ(server_.Hits(IngestionHttp::LogsPath), 3);

    // Four sends at most, then the last failure reaches the caller.
    waits.clear();
    calls_ = 0;
    Answer({503});
    EXPECT_THROW(LumoraTest::Await(low.CallAsync("s", installId_, Logs(1))), HttpIngestionException);
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{5s, 15s, 10min}));
    EXPECT_EQ(server_.Hits(IngestionHttp::LogsPath), 3 + 4);

    // A refused batch is not sent again.
    waits.clear();
    calls_ = 0;
    Answer({400});
    EXPECT_THROW(LumoraTest::Await(low.CallAsync("s", installId_, Logs(1))), HttpIngestionException);
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(server_.Hits(IngestionHttp::LogsPath), 3 + 4 + 1);
}

TEST_F(TelemetryIngestionTest, HungRequestTimesOutAndIsRetried)
{
    std::vector<std::chrono::milliseconds> waits;
    RetryableIngestion retry(
        Http(300ms),
        [&waits](std::chrono::milliseconds wait) -> QCoro::Task<> {
            waits.push_back(wait);
            co_return;
        },
        [](std::int64_t) { return 0; });
    Answer({0, 200}); // the first request is never answered
    EXPECT_EQ(LumoraTest::Await(retry.CallAsync("s", installId_, Logs(1))), "answer 200");
    EXPECT_EQ(waits.size(), 1u);
    EXPECT_EQ(server_.Hits(IngestionHttp::LogsPath), 2);
}

TEST_F(TelemetryIngestionTest, OfflineModeSendsNothing)
{
    Answer({200});
    allowed_ = false;
    try {
        LumoraTest::Await(Http()->CallAsync("s", installId_, Logs(1)));
        ADD_FAILURE();
    } catch (const NetworkIngestionException& e) {
        EXPECT_TRUE(e.IsRecoverable());
    }
    EXPECT_TRUE(server_.Requests().empty());
}

TEST(TelemetryRedactSecret, KeepsOnlyTheLastEightCharacters)
{
    EXPECT_EQ(RedactSecret("0123456789abcdef"), "********89abcdef");
    EXPECT_EQ(RedactSecret("12345678"), "12345678");
    EXPECT_EQ(RedactSecret(""), "");
}

} // namespace
