// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/LogRecords.h"

#include "NestingCases.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace Veyra::Telemetry;
using Veyra::Common::DateTime;
using Veyra::Common::DateTimeKind;
using Veyra::Common::Guid;
using Json = nlohmann::ordered_json;

std::vector<std::string> Members(const Json& json)
{
    std::vector<std::string> names;
    for (const auto& [name, value] : json.items())
        names.push_back(name);
    return names;
}

class TelemetryLogRecordsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        LogSerializer::AddLogType<EventLog>();
        LogSerializer::AddLogType<PageLog>();
        LogSerializer::AddLogType<StartSessionLog>();
        LogSerializer::AddLogType<StartServiceLog>();
    }

    static Device SampleDevice()
    {
        Device d;
        d.SdkName = "lumora.qt.native";
        d.SdkVersion = "1.0";
        d.Model = "ThinkPad";
        d.OsName = "LINUX";
        d.OsBuild = "6.1";
        d.Locale = "en-US";
        d.ScreenSize = "2560x1440";
        d.AppVersion = "3.4.0";
        d.AppBuild = "3.4.0.0";
        d.TimeZoneOffset = -210;
        return d;
    }
};

TEST_F(TelemetryLogRecordsTest, EventIsWrittenInMemberOrderWithUtcTimeAndTypeLast)
{
    EventLog event;
    event.Device = SampleDevice();
    // 2024-05-01 10:30:00.5 UTC.
    event.Timestamp = DateTime(638'501'562'005'000'000, DateTimeKind::Utc);
    event.Sid = Guid::Parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    event.Properties = std::map<std::string, std::string>{{"page", "home"}};
    event.Name = "Launch";
    event.Id = Guid::Parse("7c9e6679-7425-40de-944b-e07fc1f90ae7");

    Json json = Json::parse(LogSerializer::Serialize(event));
    EXPECT_EQ(Members(json),
              (std::vector<std::string>{"device", "timestamp", "sid", "properties", "name", "id", "type"}));
    EXPECT_EQ(json["timestamp"], "2024-05-01T10:30:00.5Z");
    EXPECT_EQ(json["sid"], "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(json["type"], "event");
    // Absent optional device members are left out; the offset is always written.
    EXPECT_FALSE(json["device"].contains("oemName"));
    EXPECT_EQ(json["device"]["timeZoneOffset"], -210);
    EXPECT_EQ(json["device"]["screenSize"], "2560x1440");
}

TEST_F(TelemetryLogRecordsTest, LocalTimeIsWrittenAsUtc)
{
    StartSessionLog log;
    const DateTime local(638'501'562'000'000'000, DateTimeKind::Local);
    log.Timestamp = local;
    Json json = Json::parse(LogSerializer::Serialize(log));
    std::string text = json["timestamp"];
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), 'Z');
    auto back = LogSerializer::DeserializeLog(json.dump());
    ASSERT_TRUE(back->Timestamp);
    EXPECT_EQ(back->Timestamp->Ticks(), local.ToUniversalTime().Ticks());
}

TEST_F(TelemetryLogRecordsTest, SessionAndServiceRecordsCarryOnlyTheirMembers)
{
    StartSessionLog session;
    session.Sid = Guid::NewGuid();
    Json json = Json::parse(LogSerializer::Serialize(session));
    EXPECT_EQ(Members(json), (std::vector<std::string>{"sid", "type"}));
    EXPECT_EQ(json["type"], "startSession");

    StartServiceLog service;
    service.Services = std::vector<std::string>{"Analytics"};
    json = Json::parse(LogSerializer::Serialize(service));
    EXPECT_EQ(Members(json), (std::vector<std::string>{"services", "type"}));
    EXPECT_EQ(json["services"], Json::array({"Analytics"}));

    // An event without properties has no properties member.
    EventLog event;
    event.Name = "x";
    json = Json::parse(LogSerializer::Serialize(event));
    EXPECT_FALSE(json.contains("properties"));
}

TEST_F(TelemetryLogRecordsTest, EachKindReadsBackToTheSameText)
{
    EventLog event;
    event.Device = SampleDevice();
    event.Timestamp = DateTime(638'501'814'000'000'000, DateTimeKind::Utc);
    event.Sid = Guid::NewGuid();
    event.Properties = std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}};
    event.Name = "Launch";
    event.Id = Guid::NewGuid();
    PageLog page;
    page.Name = "Home";
    StartSessionLog session;
    session.Sid = Guid::NewGuid();
    StartServiceLog service;
    service.Services = std::vector<std::string>{"Analytics"};

    for (const Log* log : std::initializer_list<const Log*>{&event, &page, &session, &service}) {
        std::string text = LogSerializer::Serialize(*log);
        auto back = LogSerializer::DeserializeLog(text);
        EXPECT_EQ(back->LogType(), log->LogType());
        EXPECT_EQ(LogSerializer::Serialize(*back), text);
    }
}

TEST_F(TelemetryLogRecordsTest, BatchHoldsTheRecordsInOrder)
{
    LogContainer batch;
    auto first = std::make_shared<EventLog>();
    first->Name = "one";
    auto second = std::make_shared<StartSessionLog>();
    batch.Logs = {first, second};
    Json json = Json::parse(LogSerializer::Serialize(batch));
    ASSERT_EQ(Members(json), std::vector<std::string>{"logs"});
    ASSERT_EQ(json["logs"].size(), 2u);
    EXPECT_EQ(json["logs"][0]["type"], "event");
    EXPECT_EQ(json["logs"][1]["type"], "startSession");
}

TEST_F(TelemetryLogRecordsTest, UnwritableAndUnreadableRecordsFailClearly)
{
    Log plain;
    EXPECT_THROW(LogSerializer::Serialize(plain), AppCenterException);

    const char* unknown[] = {
        R"({"sid":"0f8fad5b-d9cb-469f-a165-70867728950e"})",
        R"({"type":"Event"})",
        R"({"type":"nonsense"})",
        R"({"type":7})",
    };
    for (const char* text : unknown) {
        try {
            LogSerializer::DeserializeLog(text);
            ADD_FAILURE() << text;
        } catch (const AppCenterException& e) {
            EXPECT_STREQ(e.what(), "Could not identify type of log") << text;
        }
    }
    const char* broken[] = {
        "not json",
        "[1,2]",
        R"({"type":"event","id":"zz"})",
        R"({"type":"event","timestamp":"yesterday"})",
        R"({"type":"event","properties":{"a":1}})",
        R"({"type":"startSession","device":{"timeZoneOffset":"x"}})",
        R"({"type":"startService","services":[1]})",
    };
    for (const char* text : broken)
        EXPECT_THROW(LogSerializer::DeserializeLog(text), AppCenterException) << text;
}

TEST(LogSerializer, NestingIsReadToItsLimitAndRefusedPastIt)
{
    // The nesting sits in a member no reader uses. A log read within the limit gets as far as its
    // type.
    for (const auto& c : LumoraTest::NestingCases) {
        const std::string text = R"({"type":"nonsense","extra":)" + LumoraTest::NestedLists(c.levels) + "}";
        try {
            LogSerializer::DeserializeLog(text);
            ADD_FAILURE() << c.levels;
        } catch (const AppCenterException& e) {
            EXPECT_STREQ(e.what(), c.read ? "Could not identify type of log" : "The stored log is not a JSON object")
                << c.levels;
        }
    }
}

} // namespace
