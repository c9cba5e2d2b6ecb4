// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/records/AcceleratorIpcRecords.h"

#include "GoldenBytes.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

using Common::Golden::Hex;
using Common::Golden::ToHex;
using Context = AcceleratorIpcJsonSerializerContext;

// Pins the JSON, text and binary forms of the accelerator's IPC records against literal expected
// output, so a change that would break a peer reading the old form shows up as a failed
// comparison. The JSON tests go through the serializer context and mostly read the result back to
// compare it with the original value. The counters have a compact binary form instead, checked at
// its exact size and with fewer and more fields than the current record. Refused input must raise
// an exception rather than give a default value.
TEST(AcceleratorRecordsTest, StartProxyResultJsonAndText)
{
    const StartProxyResult ok{StartProxyResultCode::Ok, std::nullopt};
    EXPECT_EQ(Context::ToJson(ok).dump(), R"({"Code":121,"Exception":null})");
    EXPECT_EQ(ok.ToString(), "StartProxyResult { Code = Ok, Exception =  }");
    const StartProxyResult failed{StartProxyResultCode::BindPortError, std::string("port 443 in use")};
    EXPECT_EQ(Context::StartProxyResultFromJson(Context::ToJson(failed)), failed);
    // The code travels as a number only: its name as a string is refused, although the text form
    // above prints that name.
    EXPECT_ANY_THROW((void)Context::StartProxyResultFromJson(Common::JsonValue::parse(R"({"Code":"Ok"})")));

    // The certificate codes are not one range: 131, the failed listener bind, lies between 130 and
    // 132 and must stay out, so a plain check for 128 to 133 would be wrong.
    for (int code : {1, 2, 3, 4, 5, 128, 129, 130, 132, 133})
        EXPECT_TRUE(IsCertificateFailure(static_cast<StartProxyResultCode>(code))) << code;
    for (int code : {0, 6, 121, 122, 123, 124, 125, 127, 131, 134})
        EXPECT_FALSE(IsCertificateFailure(static_cast<StartProxyResultCode>(code))) << code;
    EXPECT_EQ(Context::ToJson(StartProxyResultCode::ListenerBindFailed).dump(), "131");
}

TEST(AcceleratorRecordsTest, ProxyLogUpdateJsonNeverShowsBytesInText)
{
    ProxyLogUpdate update{Common::Guid::Parse("0f8fad5b-d9cb-469f-a165-70867728950e"), 12, true, {}};
    EXPECT_EQ(Context::ToJson(update).dump(),
              R"({"StreamId":"0f8fad5b-d9cb-469f-a165-70867728950e","End":12,"Reset":true,"Utf8":""})");
    update.Utf8 = {std::byte{'h'}, std::byte{'i'}};
    const auto json = Context::ToJson(update);
    // Bytes travel as base64: 'h' and 'i' are 0x68 0x69, which give "aGk=".
    EXPECT_EQ(json["Utf8"], "aGk=");
    EXPECT_EQ(Context::ProxyLogUpdateFromJson(json), update);
    EXPECT_EQ(update.ToString(),
              "ProxyLogUpdate { StreamId = 0f8fad5b-d9cb-469f-a165-70867728950e, End = 12, Reset = True, Utf8 = "
              "Byte[] }");

    // A default-constructed list is absent rather than empty and becomes null. The empty Connects
    // list set below is present and becomes [].
    const auto scripts = Context::ToJson(WebService::List<WebService::ScriptIPCDTO>{});
    EXPECT_TRUE(scripts.is_null());
    WebService::ScriptIPCDTO script;
    script.LocalId = 3;
    script.CachePath = "/c/3.js";
    script.MatchDomainNamesArray = std::vector<WebService::Text>{std::string("a.bc")};
    script.ExcludeDomainNames = "";
    script.Order = 9;
    script.Grants = std::vector<WebService::Text>{std::string("GM_addStyle")};
    script.Connects = std::vector<WebService::Text>{};
    EXPECT_EQ(
        Context::ToJson(script).dump(),
        R"({"LocalId":3,"CachePath":"/c/3.js","MatchDomainNamesArray":["a.bc"],"ExcludeDomainNames":"","Order":9,)"
        R"("Grants":["GM_addStyle"],"Connects":[]})");
    const auto list = Context::ScriptsFromJson(Context::ToJson(WebService::List<WebService::ScriptIPCDTO>{{script}}));
    ASSERT_TRUE(list && list->size() == 1);
    EXPECT_EQ(list->at(0).CachePath, "/c/3.js");
    EXPECT_EQ(list->at(0).Grants, script.Grants);

    // The slash shows the standard base64 alphabet; the URL form would give "_w==".
    EXPECT_EQ(Context::BytesToJson(std::vector<std::byte>{std::byte{0xFF}}).dump(), R"("/w==")");
    EXPECT_TRUE(Context::BytesToJson(std::nullopt).is_null());
    EXPECT_FALSE(Context::BytesFromJson(Common::JsonValue()).has_value());
}

TEST(AcceleratorRecordsTest, FlowStatisticsCompactForm)
{
    // The NaN rate is deliberate: the whole-record comparison after decoding passes only if
    // equality treats two NaN rates as equal.
    const FlowStatistics stats{1024, 2048, 1.5, std::numeric_limits<double>::quiet_NaN()};
    const auto bytes = FlowStatistics::Encode(stats);
    // One count byte and four fields of 8 bytes give 33. The integers are little-endian, so 1024
    // (0x400) appears as 00 04 followed by six zero bytes.
    ASSERT_EQ(bytes.size(), 33u);
    EXPECT_EQ(ToHex(std::span(bytes).first(17)), "04 00 04 00 00 00 00 00 00 00 08 00 00 00 00 00 00");
    const auto back = FlowStatistics::Decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, stats);
    EXPECT_TRUE(std::isnan(back->WriteRate));

    EXPECT_EQ(ToHex(FlowStatistics::Encode(std::nullopt)), "FF");
    EXPECT_FALSE(FlowStatistics::Decode(Hex("FF")).has_value());
    // Count 3 with 1 + 3 * 8 = 25 bytes is a shorter record: the rate it lacks reads as 0, not as
    // the NaN of the source.
    auto three = bytes;
    three[0] = std::byte{3};
    three.resize(25);
    const auto fromThree = FlowStatistics::Decode(three);
    ASSERT_TRUE(fromThree);
    EXPECT_EQ(fromThree->ReadRate, 1.5);
    EXPECT_EQ(fromThree->WriteRate, 0);
    auto five = bytes;
    // A count of 5 over the bytes of four fields fails, and so does the right count with the last
    // byte cut off.
    five[0] = std::byte{5};
    EXPECT_ANY_THROW((void)FlowStatistics::Decode(five));
    EXPECT_ANY_THROW((void)FlowStatistics::Decode(std::span(bytes).first(32)));
    EXPECT_NE(stats.ToString().find("TotalWrite = 2048"), std::string::npos);
}

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator
