// SPDX-License-Identifier: GPL-3.0-or-later
// The bot program's records: defaults and field order, secrets never written, unknown members
// kept, lenient reading (letter case, numbers as text, comments, trailing commas) and the
// failures that keep wrong values out.
#include "plugins/card-farming-bot/services/ArchiSteamFarmJson.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ArchiSteamFarm;

namespace {

// Checks how the bot's records are read from JSON and written back, using literal inputs and no
// running bot. Most tests deserialize a text, inspect the fields, then write the record again and
// compare members or the whole text. Failures are expected as exceptions, whereas an invalid
// identifier text is only reported through the error sink. The key helper returns names in the
// order the JSON object yields them, which lets tests check field order as well as presence.
std::vector<std::string> Keys(const Json& json)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) {
        keys.push_back(key);
    }
    return keys;
}

// Starting from "{}" means that each value checked below is a default. IPCPassword and
// WebProxyPassword are missing from the expected names because they are secrets.
TEST(BotJson, EmptyGlobalConfigWritesEveryFieldButTheSecretsInOrder)
{
    const auto config = ArchiSteamFarmJson::Deserialize<GlobalConfig>("{}");
    ASSERT_TRUE(config);
    const Json written = ArchiSteamFarmJson::Write(*config);
    const std::vector<std::string> expected{"AutoRestart",
                                            "Blacklist",
                                            "CommandPrefix",
                                            "ConfirmationsLimiterDelay",
                                            "ConnectionTimeout",
                                            "CurrentCulture",
                                            "Debug",
                                            "FarmingDelay",
                                            "FilterBadBots",
                                            "GiftsLimiterDelay",
                                            "Headless",
                                            "IdleFarmingPeriod",
                                            "InventoryLimiterDelay",
                                            "IPC",
                                            "IPCPasswordFormat",
                                            "LoginLimiterDelay",
                                            "MaxFarmingTime",
                                            "MaxTradeHoldDuration",
                                            "MinFarmingDelayAfterBlock",
                                            "OptimizationMode",
                                            "SteamMessagePrefix",
                                            "SteamOwnerID",
                                            "SteamProtocols",
                                            "UpdateChannel",
                                            "UpdatePeriod",
                                            "WebLimiterDelay",
                                            "WebProxy",
                                            "WebProxyUsername",
                                            "s_SteamOwnerID"};
    // Comparing vectors makes order count: a field added to the record must be added here at the
    // position where it is written.
    EXPECT_EQ(Keys(written), expected);
    // An unset text is written as null rather than left out, so its key still appears in the list
    // above.
    EXPECT_TRUE(written["CurrentCulture"].is_null());
    EXPECT_EQ(written["SteamMessagePrefix"], "/me ");
    // The owner's 64-bit id is written twice, as a number under SteamOwnerID and as text under
    // this key.
    EXPECT_EQ(written["s_SteamOwnerID"], "0");
    EXPECT_EQ(written["SteamProtocols"], 7);
    EXPECT_EQ(written["WebLimiterDelay"], 300);
}

TEST(BotJson, SecretsAreReadButNeverWritten)
{
    const auto bot = ArchiSteamFarmJson::Deserialize<BotConfig>(
        R"({"SteamLogin":"me","SteamPassword":"hunter2","SteamParentalCode":"1234","Enabled":true})");
    ASSERT_TRUE(bot);
    // Reading must keep the password, otherwise the searches below would pass without proving
    // anything.
    EXPECT_EQ(bot->SteamPassword, "hunter2");
    const std::string written = ArchiSteamFarmJson::Serialize(*bot);
    EXPECT_EQ(written.find("hunter2"), std::string::npos);
    // The login is searched for by member name, since its value "me" is short enough to turn up
    // inside other words.
    EXPECT_EQ(written.find("SteamLogin"), std::string::npos);
    EXPECT_EQ(written.find("1234"), std::string::npos);

    const auto global =
        ArchiSteamFarmJson::Deserialize<GlobalConfig>(R"({"IPCPassword":"secret","WebProxyPassword":"p"})");
    ASSERT_TRUE(global);
    EXPECT_EQ(global->IPCPassword, "secret");
    // Wraps the configuration in a request, to show that the secrets are also left out when the
    // record is nested in another one.
    VUZRequest request;
    request.GlobalConfig = *global;
    const std::string body = ArchiSteamFarmJson::Serialize(request);
    EXPECT_EQ(body.find("secret"), std::string::npos);
    EXPECT_EQ(body.find("WebProxyPassword"), std::string::npos);
}

TEST(BotJson, LenientReading)
{
    const auto config = ArchiSteamFarmJson::Deserialize<GlobalConfig>(R"({
        // a comment line
        "steamownerid": "76561198000000001", /* block */
        "updateperiod": "12",
        "Blacklist": [1, 2, 2,],
    })");
    ASSERT_TRUE(config);
    // The id came in as text under a lower-case name. It is above 2^53, so a detour through a
    // double would lose its last digits.
    EXPECT_EQ(config->SteamOwnerID, 76561198000000001u);
    EXPECT_EQ(config->UpdatePeriod, 12);
    // The repeated 2 collapses in the set, and the comma after it adds no element.
    EXPECT_EQ(config->Blacklist, (std::set<std::uint32_t>{1, 2}));

    // The name in lower case and the number 1 must read as the same state, and writing uses the
    // number in both cases.
    for (const char* status : {R"({"OnlineStatus":"online"})", R"({"OnlineStatus":1})"}) {
        SCOPED_TRACE(status);
        const auto bot = ArchiSteamFarmJson::Deserialize<BotConfig>(status);
        ASSERT_TRUE(bot);
        EXPECT_EQ(bot->OnlineStatus, EPersonaState::Online);
        EXPECT_EQ(ArchiSteamFarmJson::Write(*bot)["OnlineStatus"], 1);
    }
}

TEST(BotJson, WrongValuesFailWithTheirMessage)
{
    struct Case {
        const char* input;
        const char* message; // empty: any message
    };
    // The first two are nulls where a value is required, and their messages name the member. Then
    // come 256, one more than a byte can hold, an unknown state name, a text in place of a
    // boolean, and a broken literal.
    const Case cases[] = {
        {R"({"LootableTypes":null})", "LootableTypes must not be null."},
        {R"({"s_SteamMasterClanID":null})", "s_SteamMasterClanID must not be null."},
        {R"({"HoursUntilCardDrops":256})", ""},
        {R"({"OnlineStatus":"Nowhere"})", ""},
        {R"({"Enabled":"yes"})", ""},
        {R"({"Enabled":tru})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        try {
            static_cast<void>(ArchiSteamFarmJson::Deserialize<BotConfig>(c.input));
            // Reached only when reading did not throw; without it, an input that is wrongly
            // accepted would pass unnoticed.
            ADD_FAILURE() << "read without failure";
        } catch (const BotJsonException& e) {
            if (*c.message) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
    }
    // An explicit empty list stays empty, while an absent member takes the three default types.
    // Mixing the two up would change what a user who cleared the list gets.
    const auto empty = ArchiSteamFarmJson::Deserialize<BotConfig>(R"({"LootableTypes":[]})");
    EXPECT_TRUE(empty->LootableTypes.empty());
    const auto absent = ArchiSteamFarmJson::Deserialize<BotConfig>("{}");
    EXPECT_EQ(absent->LootableTypes, (std::set<EType>{EType::BoosterPack, EType::FoilTradingCard, EType::TradingCard}));
    // A reply without "Success" is refused rather than read as a failed one.
    EXPECT_THROW(ArchiSteamFarmJson::Deserialize<GenericResponse>(R"({"Message":"OK"})"), BotJsonException);
    // An empty command is refused by the constructor, with a standard exception instead of
    // BotJsonException.
    EXPECT_THROW(static_cast<void>(CommandRequest("")), std::invalid_argument);
    EXPECT_THROW(ArchiSteamFarmJson::ParseFirstValue(std::string(1000, '[')), BotJsonException);
    // Tests both sides of the nesting limit: MaxDepth levels parse and one more throws. The
    // 100,000 levels show that very deep input ends in the same exception instead of using up the
    // stack.
    for (const int levels : {ArchiSteamFarmJson::MaxDepth, ArchiSteamFarmJson::MaxDepth + 1, 100'000}) {
        const std::string text = std::string(levels, '[') + std::string(levels, ']');
        if (levels <= ArchiSteamFarmJson::MaxDepth) {
            EXPECT_TRUE(ArchiSteamFarmJson::ParseFirstValue(text)) << levels;
        } else {
            EXPECT_THROW(ArchiSteamFarmJson::ParseFirstValue(text), BotJsonException) << levels;
        }
    }
    // Comments are accepted, so a slash followed by neither "/" nor "*" needs its own failure,
    // also at the very end of the input.
    for (const char* broken : {"{\"a\": / }", "[1,/]", "/"}) {
        EXPECT_THROW(ArchiSteamFarmJson::ParseFirstValue(broken), BotJsonException) << broken;
    }
}

TEST(BotJson, UnknownMembersAndIdentifierTextsSurvive)
{
    std::vector<std::string> logged;
    // The sink holds a reference to the local vector, so it has to be cleared before this test
    // ends. That happens ahead of the first ASSERT, which could return early.
    ArchiSteamFarmJson::SetErrorSink([&](const std::string& text) { logged.push_back(text); });
    const auto bot = ArchiSteamFarmJson::Deserialize<BotConfig>(
        R"({"Future":{"a":[1,{"b":null}]},"SteamMasterClanID":5,"s_SteamMasterClanID":"abc",)"
        R"("SteamUserPermissions":{"76561198000000002":"Master"}})");
    ArchiSteamFarmJson::SetErrorSink({});
    ASSERT_TRUE(bot);
    // The unusable text "abc" does not override the number: 5 stays, and exactly one message is
    // logged.
    EXPECT_EQ(bot->SteamMasterClanID, 5u);
    EXPECT_EQ(logged, std::vector<std::string>{"SSteamMasterClanID() SSteamMasterClanID is invalid!"});
    const Json written = ArchiSteamFarmJson::Write(*bot);
    const std::vector<std::string> keys = Keys(written);
    ASSERT_GE(keys.size(), 2u);
    // "Future" came first in the input but is written last, after the record's own members, with
    // its nested null intact.
    EXPECT_EQ(keys[keys.size() - 2], "s_SteamMasterClanID");
    EXPECT_EQ(keys.back(), "Future");
    EXPECT_EQ(written["Future"], Json::parse(R"({"a":[1,{"b":null}]})"));
    // The access level was read by its name "Master" and is written as 3; the next check reads
    // that number back to the same level.
    EXPECT_EQ(written["SteamUserPermissions"], Json::parse(R"({"76561198000000002":3})"));
    EXPECT_EQ(ArchiSteamFarmJson::Read<BotConfig>(written).SteamUserPermissions.at(76561198000000002u),
              EAccess::Master);
}

TEST(BotJson, RepliesOfTheInterface)
{
    // A second JSON value follows the reply on purpose: only the first is read, and the rest
    // causes no failure.
    const auto bots = ArchiSteamFarmJson::Deserialize<GenericResponseOf<BotMap>>(
        R"({"Result":{"a":{"BotName":"a","CardsFarmer":{"TimeRemaining":"1.02:00:00"}},"b":{"BotName":"b"}},)"
        R"("Success":true} {"Second":1})");
    ASSERT_TRUE(bots && bots->Result);
    ASSERT_EQ(bots->Result->size(), 2u);
    // "1.02:00:00" is one day and two hours, so 26 hours; a tick is 100 nanoseconds, hence
    // 10,000,000 per second.
    EXPECT_EQ(bots->Result->at("a").CardsFarmer->TimeRemaining.Ticks, 26LL * 3600 * 10000000);
    // Bot "b" was sent without CardsFarmer, yet it can be dereferenced here and simply reports no
    // current games.
    EXPECT_FALSE(bots->Result->at("b").CardsFarmer->CurrentGamesFarming.has_value());
    // Blank input gives no record and does not throw, so callers can tell an empty reply from a
    // malformed one.
    EXPECT_FALSE(ArchiSteamFarmJson::Deserialize<GenericResponse>("  \n"));
    // 54,000,000,000 ticks are 5,400 seconds, or an hour and a half; the day part is left out when
    // it is zero.
    EXPECT_EQ(ArchiSteamFarmJson::FormatTimeSpan({54000000000}), "01:30:00");
    EXPECT_EQ(ArchiSteamFarmJson::FormatTimeSpan({26LL * 3600 * 10000000}), "1.02:00:00");
    BotPauseRequest pause;
    pause.Permanent = true;
    // ResumeInSeconds was never set but is still sent, as 0.
    EXPECT_EQ(ArchiSteamFarmJson::Serialize(pause), R"({"Permanent":true,"ResumeInSeconds":0})");
    EXPECT_EQ(ArchiSteamFarmJson::Serialize(CommandRequest("version")), R"({"Command":"version"})");
    // "Success" being true does not help: a null inside the result still fails the whole reply.
    EXPECT_THROW(ArchiSteamFarmJson::Deserialize<GenericResponseOf<VUZResponse>>(
                     R"({"Result":{"BuildVariant":null},"Success":true})"),
                 BotJsonException);
}

} // namespace
