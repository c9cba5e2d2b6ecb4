// SPDX-License-Identifier: GPL-3.0-or-later
// The Steam data record and the replies of the Steam web calls made for an authenticator: the
// converters of the Steam data, the refusals of the confirmation list, and failures that must
// never read as success.
#include "authenticator-library/Errors.h"
#include "authenticator-library/JsonText.h"
#include "authenticator-library/SteamSessionRecords.h"
#include "authenticator-library/SteamWebRecords.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace Veyra::Zentrix::Models;

TEST(SteamData, TheWrittenDataIsWhatTheJsonLibraryWouldWriteAndReadsBackTheSame)
{
    // Texts a member may hold: plain, every character JSON escapes, other control characters,
    // text beyond ASCII, and nothing at all.
    for (const std::optional<std::string>& value :
         {std::optional<std::string>("c2Vj+/="), std::optional<std::string>("\"\\\b\f\n\r\t/"),
          std::optional<std::string>(std::string("\x01\x1f\x7f\0end", 8)), std::optional<std::string>("名前 ☃ 😀"),
          std::optional<std::string>(), std::optional<std::string>("")}) {
        // The same value goes into each text member, so each round tries one kind of text in all
        // of them. The control-character text is built with an explicit length because it contains
        // a zero byte, where a C string would end.
        SteamConvertSteamDataJsonStruct data;
        // A negative status and a Steam id beyond 32 bits check that neither the sign nor the
        // upper bits are lost.
        data.Status = -29;
        data.SteamId = 76561198000000042;
        data.ServerTime = 1700000000;
        data.SharedSecret = data.SerialNumber = data.RevocationCode = data.SteamGuardScheme = data.Uri = value;
        data.AccountName = data.TokenGid = data.IdentitySecret = data.Secret_1 = data.PhoneNumberHint = value;
        // An empty optional becomes JSON null, while an empty text stays a pair of quotes. The
        // writer has to keep the two apart.
        const auto orNull = [](const std::optional<std::string>& text) {
            return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json();
        };
        // The ordered type dumps members in the order they are added here, so the comparison also
        // fixes the member order. A member added to the record needs its place in this sequence
        // too.
        nlohmann::ordered_json expected;
        expected["status"] = data.Status;
        for (const char* name : {"shared_secret", "serial_number", "revocation_code"})
            expected[name] = orNull(value);
        expected["steamid"] = data.SteamId;
        expected["steamguard_scheme"] = orNull(value);
        expected["server_time"] = data.ServerTime;
        for (const char* name :
             {"uri", "account_name", "token_gid", "identity_secret", "secret_1", "phone_number_hint"})
            expected[name] = orNull(value);
        const std::string written = data.ToJson();
        EXPECT_EQ(written, expected.dump());
        const auto again = SteamConvertSteamDataJsonStruct::Parse(written);
        ASSERT_TRUE(again);
        // Comparing optionals covers the null case: a member written as null must not return as
        // empty text.
        EXPECT_EQ(again->IdentitySecret, value);
        EXPECT_EQ(again->SteamId, data.SteamId);
    }
}

TEST(SecretJson, IsWrittenByteForByteAsTheJsonLibraryWritesIt)
{
    // The first text gathers the hard cases: the largest unsigned and smallest signed 64-bit
    // numbers, an exponent, a fraction, empty containers, and characters that need escaping beside
    // some that do not.
    const char* const texts[] = {
        R"({"b":1,"a":[1,2,{"x":null}],"c":{},"d":[],"f":-1.5e300,"g":18446744073709551615,)"
        R"("h":-9223372036854775808,"i":true,"j":0.1,"e":"\"\\\b\f\n\r\t/\u0001\u001f\u007f é 😀"})",
        "[]",
        "{}",
        R"("text")",
        "[[[]],{}]",
        "null",
        "12"};
    for (const char* text : texts) {
        const auto json = VovOzoz::JsonText::ParseOrDiscarded<VovOzoz::SecretJson>(text);
        ASSERT_FALSE(json.is_discarded()) << text;
        // -1 is the library's compact form. 0 is not the same: it breaks lines without indenting
        // them, so it needs a case of its own.
        for (const int indent : {-1, 0, 2, 4})
            EXPECT_EQ(VovOzoz::JsonText::Write(json, indent), json.dump(indent)) << text << ", indent " << indent;
    }
    // Text that is not UTF-8 fails as the library's writing does, and nothing is left half-made.
    const VovOzoz::SecretJson bad = {{"a", VovOzoz::WipingText("ok\xff")}};
    // The expected message is taken from the library at run time, so a new wording in the library
    // does not break the test.
    std::string expected;
    try {
        static_cast<void>(bad.dump());
    } catch (const nlohmann::json::type_error& error) {
        expected = error.what();
    }
    // Without this check, a library that wrote the bad text would leave nothing to compare with,
    // and the rest would prove little.
    ASSERT_FALSE(expected.empty());
    try {
        static_cast<void>(VovOzoz::JsonText::Write(bad));
        ADD_FAILURE() << "written";
    } catch (const nlohmann::json::type_error& error) {
        EXPECT_EQ(error.what(), expected);
    }
}

TEST(SteamData, ConvertersAcceptWhatSteamSendsAndNeverFail)
{
    // The number members are read from text as well as from numbers: "123" gives 123 and "29"
    // gives 29. The scheme goes the other way, the number 2 becoming the text "2".
    const auto data = SteamConvertSteamDataJsonStruct::Parse(
        R"({"steamid":"123","server_time":100,"status":"29","steamguard_scheme":2,"shared_secret":"c2Vj","x":{}})");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->SteamId, 123);
    EXPECT_EQ(data->ServerTime, 100);
    EXPECT_EQ(data->Status, 29);
    EXPECT_EQ(data->SteamGuardScheme, "2");
    EXPECT_EQ(data->SharedSecret, "c2Vj");
    // However a member arrived, it is written in one form: the id that came as text goes out as a
    // number.
    const auto written = data->ToJson();
    EXPECT_NE(written.find(R"("steamid":123)"), std::string::npos);
    EXPECT_NE(written.find(R"("server_time":100)"), std::string::npos);

    // The same members in the forms their converters do not take. They fall back to 0 or empty
    // text without an exception, so one odd member does not make the whole record unreadable.
    const auto odd = SteamConvertSteamDataJsonStruct::Parse(R"({"status":29,"steamguard_scheme":"1","steamid":"x"})");
    EXPECT_EQ(odd->Status, 0);
    EXPECT_EQ(odd->SteamGuardScheme, "");
    EXPECT_EQ(odd->SteamId, 0);
    // An explicit null stays null, while the empty object below gives empty text for members that
    // are missing.
    EXPECT_FALSE(SteamConvertSteamDataJsonStruct::Parse(R"({"steamguard_scheme":null})")->SteamGuardScheme);

    const auto empty = SteamConvertSteamDataJsonStruct::Parse("{}");
    EXPECT_EQ(empty->IdentitySecret, "");
    EXPECT_EQ(empty->AccountName, "");
    EXPECT_EQ(empty->ServerTime, 0);
    EXPECT_FALSE(SteamConvertSteamDataJsonStruct::Parse("null"));
    // The leniency belongs to the members with converters. A secret of the wrong type is refused,
    // as reading it as empty would lose the key unnoticed.
    EXPECT_THROW(SteamConvertSteamDataJsonStruct::Parse(R"({"shared_secret":5})"), Veyra::Common::FormatException);

    const auto added = SteamDoLoginTfaJsonStruct::Parse(R"({"response":{"status":"1","revocation_code":"R1"}})");
    ASSERT_TRUE(added && added->Response);
    EXPECT_EQ(added->Response->RevocationCode, "R1");
    EXPECT_FALSE(SteamDoLoginTfaJsonStruct::Parse("{}")->Response);
}

TEST(SteamReplies, ConfirmationListAndActions)
{
    // The second entry is an empty object. It must still be listed, with an empty id and null
    // lists, so callers have to check Summary and Warn before use.
    const auto list = SteamMobileConfGetListJsonStruct::Confirmations(
        R"({"success":true,"conf":[{"id":"11","nonce":"k1","type":2,"creation_time":1700000000,
            "summary":["gives","gets"]},{}]})");
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(list[0].Id, "11");
    EXPECT_EQ(list[0].Nonce, "k1");
    EXPECT_EQ(list[0].Summary->at(1), "gets");
    EXPECT_EQ(list[1].Id, "");
    EXPECT_FALSE(list[1].Summary);
    EXPECT_FALSE(list[1].Warn);
    // Success without a list means there is nothing to confirm, which is a valid answer and not a
    // failure.
    EXPECT_TRUE(SteamMobileConfGetListJsonStruct::Confirmations(R"({"success":true})").empty());

    // The demand to sign in outranks the success flag. It has its own exception type, so a caller
    // can renew the session instead of reporting a bad reply.
    EXPECT_THROW(SteamMobileConfGetListJsonStruct::Confirmations(R"({"success":true,"needauth":true})"),
                 VovOzoz::VovOzozUnauthorisedSteamRequestException);
    try {
        SteamMobileConfGetListJsonStruct::Confirmations(R"({"success":false})");
        FAIL();
    } catch (const VovOzoz::VovOzozInvalidSteamRequestException& e) {
        EXPECT_EQ(e.Message(), "Steam could not retrieve confirmations.");
    }
    EXPECT_THROW(SteamMobileConfGetListJsonStruct::Confirmations("null"), VovOzoz::VovOzozInvalidSteamRequestException);

    // Only an explicit success is a success.
    EXPECT_TRUE(SteamGetConfirmationJsonStruct::Accepted(R"({"success":true})"));
    // The replies run from a clear refusal to an empty body and an HTML page. None may throw: the
    // method turns what it cannot read into false. The text "true" is not the boolean and does not
    // count either.
    for (const char* reply : {R"({"success":false})", "{}", "", "null", "<html>", R"({"success":"true"})"})
        EXPECT_FALSE(SteamGetConfirmationJsonStruct::Accepted(reply)) << reply;
    EXPECT_TRUE(RemoveAuthenticatorResponse::Removed(R"({"response":{"success":true}})"));
    for (const char* reply : {R"({"response":{"success":false,"revocation_attempts_remaining":4}})", "{}", "null", ""})
        EXPECT_FALSE(RemoveAuthenticatorResponse::Removed(reply)) << reply;
    // Removed gives only yes or no. Parse is the way to learn how many attempts remain after a
    // refusal.
    EXPECT_EQ(RemoveAuthenticatorResponse::Parse(R"({"response":{"revocation_attempts_remaining":4}})")
                  ->Response->RevocationAttemptsRemaining,
              4);

    // Here the status must be a number and text is refused, the reverse of the Steam data record,
    // so the two readers cannot share a converter. The server time is accepted as text.
    const auto finalize =
        SteamDoLoginFinalizeJsonStruct::Parse(R"({"response":{"status":89,"server_time":"5","want_more":true}})");
    EXPECT_EQ(finalize->Response->Status, 89);
    EXPECT_TRUE(finalize->Response->WantMore);
    EXPECT_THROW(SteamDoLoginFinalizeJsonStruct::Parse(R"({"response":{"status":"89"}})"),
                 Veyra::Common::FormatException);
}

TEST(SteamReplies, ItemPicturesOfBrokenOrOddPages)
{
    using Pictures = std::vector<std::string>;
    // The pages are put together from these three pieces: a header opens a side, a list holds its
    // pictures, and the clearing element ends it.
    const std::string head = R"(<div class="tradeoffer_items_header">)";
    const std::string list = R"(<div class="tradeoffer_item_list">)";
    const std::string clear = R"(<div style="clear: both">)";
    const struct {
        std::string html;
        Pictures receive;
        Pictures give;
    } cases[] = {
        {"", {}, {}},
        // A side that never ends yields nothing, nor does a list without a header.
        {head + list + R"(<img src="a">)", {}, {}},
        {list + R"(<img src="a">)" + clear, {}, {}},
        // An address broken by a line break is skipped; an unterminated one ends the list.
        {head + list + R"(<img src="x)" + "\n" + R"(y"><img src="b">)" + clear, {"b"}, {}},
        {head + list + R"(<img src="b"><img src="c)" + clear, {"b"}, {}},
        // The Chinese form of "you will give up" marks the side given up.
        {head + "您需要放弃" + list + R"(<img src="g">)" + clear + head + list + R"(<img src="r">)" + clear,
         {"r"},
         {"g"}},
    };
    for (const auto& c : cases) {
        // Received items come first in the pair. In the last case the page shows the given side
        // first, so the sides are sorted by the header's words and not by their position.
        const auto [receive, give] = SteamGetConfirmationJsonStruct::ItemPictures(c.html);
        EXPECT_EQ(receive, c.receive) << c.html;
        EXPECT_EQ(give, c.give) << c.html;
    }
}

TEST(SteamReplies, TimeQuery)
{
    // Steam answers in seconds, as text, and the result is in milliseconds: 1511200518 becomes
    // 1511200518000.
    EXPECT_EQ(SteamSyncStruct::ServerTimeMilliseconds(R"({"response":{"server_time":"1511200518","max_attempts":3}})"),
              1511200518000LL);
    EXPECT_THROW(SteamSyncStruct::ServerTimeMilliseconds(R"({"response":{"probe_frequency_seconds":"5"}})"),
                 Veyra::Common::FormatException);
    // A missing response and a missing time are different failures: the first is a null argument
    // named json.Response, the second a format error. Neither gives 0, which would pass for a real
    // time and shift the codes.
    try {
        SteamSyncStruct::ServerTimeMilliseconds("{}");
        FAIL();
    } catch (const Veyra::Common::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "json.Response");
    }
    EXPECT_THROW(SteamSyncStruct::ServerTimeMilliseconds("null"), Veyra::Common::ArgumentNullException);
    EXPECT_THROW(SteamSyncStruct::ServerTimeMilliseconds(R"({"response":{"server_time":"soon"}})"),
                 Veyra::Common::FormatException);
}

TEST(SteamSessionText, RoundTripAndTokenExpiry)
{
    SteamSession session;
    session.SteamID = 123;
    session.AccessToken = "a.b.c";
    session.RefreshToken = "r";
    session.SessionID = "s";
    // The language is set but is not part of the text. It is empty after reading, so whoever
    // restores a session has to set it again.
    session.Language = "german";
    const auto text = session.ToJson();
    EXPECT_EQ(text, R"({"steamid":123,"access_token":"a.b.c","refresh_token":"r","sessionid":"s"})");
    const auto back = SteamSession::FromJson(text);
    EXPECT_EQ(back.SteamID, 123U);
    EXPECT_EQ(back.AccessToken, "a.b.c");
    EXPECT_EQ(back.SessionID, "s");
    EXPECT_TRUE(back.Language.empty());
    // Member names are matched with their case: SteamID is unknown to the reader, is ignored, and
    // leaves the id at 0.
    EXPECT_EQ(SteamSession::FromJson(R"({"SteamID":5})").SteamID, 0U);
    EXPECT_THROW(SteamSession::FromJson(R"({"steamid":"123"})"), Veyra::Common::FormatException);
    // Empty text and a JSON null both count as no session. They throw, so a caller does not
    // receive a blank session that looks usable.
    EXPECT_THROW(SteamSession::FromJson(""), Veyra::Common::ArgumentNullException);
    EXPECT_THROW(SteamSession::FromJson("null"), Veyra::Common::ArgumentNullException);

    // {"exp":100,"sub":"x"} as an unpadded Base64url payload.
    const std::string token = "eyJhbGciOiJFZERTQSJ9.eyJleHAiOjEwMCwic3ViIjoieCJ9.sig";
    EXPECT_EQ(TokenExpiry(token), 100);
    EXPECT_FALSE(IsTokenExpired(token, 100)); // the second of expiry is still valid
    EXPECT_TRUE(IsTokenExpired(token, 101));
    // An empty or absent token counts as expired at whatever time is asked, even 0. Callers can
    // ask without checking for a token first, whereas TokenExpiry throws on a malformed one.
    EXPECT_TRUE(IsTokenExpired(std::string(), 0));
    EXPECT_TRUE(IsTokenExpired(std::nullopt, 0));
    // Three ways to be malformed: no separators, a middle part that is not Base64url, and one that
    // decodes but holds no readable expiry.
    for (const char* bad : {"nodots", "a.***.c", "a.bm90IGpzb24.c"})
        EXPECT_THROW(TokenExpiry(bad), Veyra::Common::FormatException) << bad;
}

// Checks the exact text of the settings in both directions, then what unreadable text turns into.
// A duration that is text, negative or too large for 32 bits reads as 0, which switches polling
// off.
TEST(ConfirmationPollerText, WrittenAndReadBack)
{
    // A duration of 0 is written as null, and its action and ids are dropped. An empty id list and
    // no list are kept apart: the first writes [], the second leaves the member out.
    const std::vector<std::pair<ConfirmationPoller, std::string>> written{
        {{0, PollerAction::AutoConfirm, std::vector<std::string>{"a"}}, "null"},
        {{5, PollerAction::AutoConfirm, std::vector<std::string>{"a", "b"}},
         R"({"duration":5,"action":1,"ids":["a","b"]})"},
        {{60, PollerAction::SilentAutoConfirm, std::vector<std::string>{}}, R"({"duration":60,"action":2,"ids":[]})"},
        {{30, PollerAction::Notify, std::nullopt}, R"({"duration":30,"action":0})"},
    };
    for (const auto& [poller, text] : written) {
        EXPECT_EQ(poller.ToString(), text);
        const auto back = ConfirmationPoller::Parse(text);
        EXPECT_EQ(back.Duration, poller.Duration) << text;
        // With a duration of 0 the text held neither action nor ids, so only the duration can be
        // compared.
        if (poller.Duration != 0) {
            EXPECT_EQ(back.Action, poller.Action) << text;
            EXPECT_EQ(back.Ids, poller.Ids) << text;
        }
    }
    // Unreadable settings never poll, and an unknown action only notifies.
    for (const char* text :
         {"", "null", "[]", "{", R"({"duration":"5"})", R"({"duration":-5})", R"({"duration":99999999999})"})
        EXPECT_EQ(ConfirmationPoller::Parse(text).Duration, 0) << text;
    // Falling back to Notify matters, because the other two actions confirm on the user's behalf.
    // An unknown number must not end up as one of those.
    EXPECT_EQ(ConfirmationPoller::Parse(R"({"duration":5,"action":7})").Action, PollerAction::Notify);
}

} // namespace
