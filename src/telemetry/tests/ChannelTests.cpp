// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/Channel.h"

#include "AwaitTask.h"
#include "LocalHttpServer.h"
#include "http/CurlHttpHandler.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <set>

namespace {

using namespace Veyra::Telemetry;
using LumoraTest::Await;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;
using Veyra::Common::DateTime;
using Veyra::Common::DateTimeKind;
using Veyra::Common::Guid;
namespace fs = std::filesystem;

class TelemetryChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogSerializer::AddLogType<EventLog>();
        std::string pattern = (fs::temp_directory_path() / "lumora-channel-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        server_.On(IngestionHttp::LogsPath, [this](const HttpTestRequest&) {
            HttpTestReply reply;
            reply.status = up_ ? 200 : 503;
            return reply;
        });
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(root_, error);
    }

    std::unique_ptr<Channel> MakeChannel()
    {
        storage_ = std::make_shared<Storage>((root_ / "Veyra_Logs.db").string());
        auto http = std::make_shared<IngestionHttp>(std::make_shared<Veyra::Common::CurlHttpHandler>(),
                                                    QUrl(QString::fromLatin1(server_.Base())), [] { return true; });
        auto retry = std::make_shared<RetryableIngestion>(
            http, [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; }, [](std::int64_t) { return 0; });
        Channel::Options options;
        options.Name = "analytics";
        options.AppSecret = "app-secret";
        options.InstallId = Guid::NewGuid();
        options.Enabled = [this] { return switchedOn_; };
        options.DeviceInformation = [] {
            Device device;
            device.OsName = "LINUX";
            return device;
        };
        options.Clock = [] { return DateTime(638'501'562'000'000'000, DateTimeKind::Utc); };
        return std::make_unique<Channel>(std::move(options), storage_, retry);
    }
    static std::shared_ptr<EventLog> Event(int i)
    {
        auto event = std::make_shared<EventLog>();
        event->Name = "e" + std::to_string(i);
        event->Id = Guid::NewGuid();
        return event;
    }
    fs::path root_;
    LumoraTest::LocalHttpServer server_;
    std::shared_ptr<Storage> storage_;
    bool up_ = true;
    bool switchedOn_ = true;
};

TEST_F(TelemetryChannelTest, LogsRecordedWhileTheServerIsDownAreSentOnceWhenItIsBack)
{
    auto channel = MakeChannel();
    up_ = false;
    for (int i = 0; i < 120; ++i)
        Await(channel->EnqueueAsync(Event(i)));
    // Each full batch was tried four times and kept.
    int refusedTries = server_.Hits(IngestionHttp::LogsPath);
    EXPECT_GT(refusedTries, 0);
    EXPECT_EQ(storage_->CountLogsAsync("analytics").result(), 120);

    up_ = true;
    std::size_t before = server_.Requests().size();
    Await(channel->FlushAsync());
    EXPECT_EQ(storage_->CountLogsAsync("analytics").result(), 0);

    std::multiset<std::string> names;
    std::vector<std::size_t> sizes;
    for (std::size_t r = before; r < server_.Requests().size(); ++r) {
        const HttpTestRequest& request = server_.Requests()[r];
        auto json = nlohmann::json::parse(request.body.toStdString());
        sizes.push_back(json["logs"].size());
        for (const auto& log : json["logs"]) {
            names.insert(log["name"].get<std::string>());
            EXPECT_EQ(log["timestamp"], "2024-05-01T10:30:00Z");
            EXPECT_EQ(log["device"]["osName"], "LINUX");
        }
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{50, 50, 20}));
    ASSERT_EQ(names.size(), 120u);
    for (int i = 0; i < 120; ++i)
        EXPECT_EQ(names.count("e" + std::to_string(i)), 1u) << i;
}

TEST_F(TelemetryChannelTest, SwitchedOffNothingIsStoredOrSent)
{
    auto channel = MakeChannel();
    switchedOn_ = false;
    for (int i = 0; i < 60; ++i)
        Await(channel->EnqueueAsync(Event(i)));
    Await(channel->FlushAsync());
    EXPECT_EQ(storage_->CountLogsAsync("analytics").result(), 0);
    EXPECT_TRUE(server_.Requests().empty());

    // Switching the channel off drops what it held.
    switchedOn_ = true;
    Await(channel->EnqueueAsync(Event(1)));
    EXPECT_EQ(storage_->CountLogsAsync("analytics").result(), 1);
    Await(channel->SetEnabledAsync(false));
    EXPECT_EQ(storage_->CountLogsAsync("analytics").result(), 0);
    Await(channel->FlushAsync());
    EXPECT_TRUE(server_.Requests().empty());
}

} // namespace
