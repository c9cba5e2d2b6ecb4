// SPDX-License-Identifier: GPL-3.0-or-later
// The sign-in records and their forms, the token and challenge checks, the approval signature
// and the wire bytes of the authentication messages.
#include "steam-client/web/SteamTokens.h"
#include "steam-client/web/SteamWebModels.h"
#include "web/SteamAuthentication.pb.h"
#include "web/steammessages_base.pb.h"
#include "web/steammessages_unified_base.steamclient.pb.h"

#include "NestingCases.h"

#include "common/base/serialization/CompactSerializer.h"
#include "common/base/serialization/MessagePackSerializer.h"
#include "common/base/serialization/SerializationExceptions.h"
#include "common/base/system/Exceptions.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Veyra::SteamClient;
using Models::SteamLoginState;
using Veyra::Common::CompactSerializer;

namespace {

// Two overloads cover the two byte sources of these tests: the serializers return std::byte
// vectors, the protobuf messages return strings. Both give lower-case hex, so expected texts must
// be lower-case as well.
std::string Hex(const std::vector<std::byte>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
        .toHex()
        .toStdString();
}

std::string Hex(const std::string& bytes)
{
    return QByteArray::fromStdString(bytes).toHex().toStdString();
}

// A token whose payload is the given JSON (header and signature are placeholders).
std::string Token(const std::string& payload, bool pad = false)
{
    // Token parts use the URL form of Base64 without trailing '=' signs by default, which leaves
    // it to the reader to restore the padding before decoding.
    QByteArray encoded = QByteArray::fromStdString(payload).toBase64(
        pad ? QByteArray::Base64UrlEncoding : QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return "eyJhbGciOiJFZERTQSJ9." + encoded.toStdString() + ".c2ln";
}

// A fixed clock in Unix seconds. A token with exp 1800000000 expires exactly now, and 1800000001
// is the smallest value that still counts as valid.
constexpr std::int64_t Now = 1'800'000'000;

} // namespace

// Pins the compact layout byte by byte, then checks a round trip, a shorter record, one with too
// many members and a truncated one. Stored states depend on this order, so a member moved or
// inserted in the middle would break them.
TEST(SteamLoginStateForm, EmptyStateLayoutAndShortAndLongCounts)
{
    const std::string none = "ffffffff";
    // The lead byte is the member count: 0x1d is 29. An absent text or list then takes four ff
    // bytes.
    std::string expected = "1d";
    for (int i = 0; i < 10; ++i)
        expected += none; // Language … TwofactorCode
    expected += none; // Cookies
    expected += none; // SteamIdText
    expected += "0000000000000000"; // SteamId
    expected += none; // ExtraText6
    expected += "00000000"; // four status flags
    expected += none + none; // Message, ExtraText7
    expected += "00"; // ExtraFlag
    expected += none + none; // ExtraText8, ExtraText9
    expected += "00000000"; // ExtraNumber
    expected += none; // SessionId
    // ClientId takes 16 bytes even when absent, twice the size of its 64-bit value, because
    // presence has to be stored beside the number.
    expected += "00000000000000000000000000000000"; // ClientId absent
    expected += none + none + none; // RequestId, AccessToken, RefreshToken
    EXPECT_EQ(Hex(CompactSerializer::Serialize(SteamLoginState{})), expected);
    // A state that is absent as a whole is a single ff in the place of the member count, so it
    // cannot be confused with an empty state, which starts with 1d.
    EXPECT_EQ(Hex(CompactSerializer::Serialize(std::optional<SteamLoginState>())), "ff");

    SteamLoginState full;
    full.Username = "alice";
    full.Cookies.emplace();
    full.Cookies->Add(Veyra::Common::Cookie("sessionid", "ABC"));
    full.SteamId = 76561197960287930ULL;
    full.Requires2FA = true;
    full.ClientId = 0; // present even when 0
    full.RequestId = std::vector<std::uint8_t>{1, 2, 3};
    full.RefreshToken = "r";
    const auto bytes = CompactSerializer::Serialize(full);
    const auto back = CompactSerializer::Deserialize<SteamLoginState>(bytes);
    EXPECT_EQ(back.Username, "alice");
    ASSERT_TRUE(back.Cookies);
    EXPECT_EQ((*back.Cookies)[0].Value(), "ABC");
    EXPECT_EQ(back.SteamId, full.SteamId);
    EXPECT_TRUE(back.Requires2FA);
    // Comparing with an optional that holds 0 fails if the reader turns a stored 0 into an absent
    // value.
    EXPECT_EQ(back.ClientId, std::optional<std::uint64_t>(0));
    EXPECT_EQ(back.RequestId, full.RequestId);
    EXPECT_EQ(back.RefreshToken, "r");

    // Count 10: the first ten members, the rest at their defaults.
    SteamLoginState ten;
    ten.Language = "english";
    ten.TwofactorCode = "ABCDE";
    auto tenBytes = CompactSerializer::Serialize(ten);
    std::vector<std::byte> cut(tenBytes.begin(), tenBytes.end());
    // Overwriting the lead byte turns the record into one that declares 10 members. The bytes of
    // the other 19 stay behind in the buffer, and the reader must stop after the tenth instead of
    // using them.
    cut[0] = std::byte{10};
    const auto read = CompactSerializer::Deserialize<SteamLoginState>(cut);
    EXPECT_EQ(read.Language, "english");
    EXPECT_EQ(read.TwofactorCode, "ABCDE");
    EXPECT_FALSE(read.ClientId);

    // A count of 30 is one more than the 29 known members. The reader refuses it and does not skip
    // the surplus.
    cut[0] = std::byte{30};
    EXPECT_ANY_THROW(CompactSerializer::Deserialize<SteamLoginState>(cut));
    // Data that ends inside a member fails instead of reading beyond it.
    std::vector<std::byte> truncated(bytes.begin(), bytes.begin() + 20);
    EXPECT_ANY_THROW(CompactSerializer::Deserialize<SteamLoginState>(truncated));
}

// The same 29 members in the same order as the compact form, but in MessagePack, where an absent
// value takes one byte whatever its type.
TEST(SteamLoginStateForm, MessagePackArrayOf29)
{
    const auto empty = Veyra::Common::MessagePackSerializer::Serialize(SteamLoginState{});
    // fixarray 29 is 0xdc 0x00 0x1d; nil texts, false flags, 0 for SteamId and ExtraNumber.
    std::string expected = "dc001d";
    for (int i = 0; i < 10; ++i)
        expected += "c0";
    expected += "c0c0"
                "00"
                "c0"
                "c2c2c2c2"
                "c0c0"
                "c2"
                "c0c0"
                "00"
                "c0"
                "c0"
                "c0c0c0";
    EXPECT_EQ(Hex(empty), expected);
    SteamLoginState state;
    state.ClientId = 42;
    state.RequestId = std::vector<std::uint8_t>{9};
    state.Username = "bob";
    // Username, ClientId and RequestId lie far apart in the array, so a member read from a wrong
    // position would show up in one of them.
    const auto back = Veyra::Common::MessagePackSerializer::Deserialize<SteamLoginState>(
        Veyra::Common::MessagePackSerializer::Serialize(state));
    EXPECT_EQ(back.ClientId, std::optional<std::uint64_t>(42));
    EXPECT_EQ(back.RequestId, state.RequestId);
    EXPECT_EQ(back.Username, "bob");
}

// The text form is an option for the writer alone. Both reads pass no options, so the reader has
// to tell the form from the data itself.
TEST(SteamLoginStateForm, Utf16AndUtf8TextsReadAlike)
{
    SteamLoginState state;
    // The accented letter takes two bytes in UTF-8 but one unit in UTF-16, so a reader that mixes
    // up byte and unit counts fails here.
    state.Message = "Zé";
    const auto utf8 = CompactSerializer::Serialize(state);
    Veyra::Common::CompactOptions utf16Options;
    utf16Options.Text = Veyra::Common::CompactTextForm::Utf16;
    const auto utf16 = CompactSerializer::Serialize(state, utf16Options);
    EXPECT_NE(utf8, utf16);
    EXPECT_EQ(CompactSerializer::Deserialize<SteamLoginState>(utf8).Message, "Zé");
    EXPECT_EQ(CompactSerializer::Deserialize<SteamLoginState>(utf16).Message, "Zé");
}

// ResetStatus prepares a state for another attempt: it drops the flags and the ids of the running
// sign-in but keeps the message and the refresh token. The password has a separate call.
TEST(SteamLoginStateForm, ResetStatusAndPasswordClearing)
{
    SteamLoginState state;
    state.Message = "m";
    state.Requires2FA = state.RequiresEmailAuth = state.Success = state.PendingFlag = true;
    state.ClientId = 5;
    state.SessionId = "s";
    state.RequestId = std::vector<std::uint8_t>{1};
    state.RefreshToken = "r";
    state.Password = "secret";
    state.ResetStatus();
    EXPECT_EQ(state.Message, "m");
    EXPECT_FALSE(state.Requires2FA || state.RequiresEmailAuth || state.Success || state.PendingFlag);
    // These are optionals, so the test asks for presence. A ClientId merely set to 0 would still
    // count as present and fail.
    EXPECT_FALSE(state.ClientId || state.SessionId || state.RequestId);
    EXPECT_EQ(state.RefreshToken, "r");
    state.ClearPassword();
    EXPECT_FALSE(state.Password);
}

TEST(SteamSessionRecord, JsonFormAndSignInCookies)
{
    Models::SteamSession session;
    session.SteamId = "76561198000000000";
    session.AccessToken = "a<b>&'\"";
    // The quote inside the token is escaped, while <, >, & and the apostrophe stay as they are. An
    // unset refresh token is written as an empty text, not left out.
    EXPECT_EQ(session.ToJson(), R"({"steamid":"76561198000000000","access_token":"a<b>&'\"","refresh_token":""})");
    // Member order is free, unknown members are skipped, and the missing refresh_token becomes an
    // empty text.
    const auto back = Models::SteamSession::FromJson(R"({"access_token":"x","steamid":"1","other":3})");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->SteamId, "1");
    EXPECT_EQ(back->RefreshToken, "");
    // A JSON null is a valid answer without a session, so it gives an empty result; broken JSON or
    // a number in the place of a text throws instead.
    EXPECT_FALSE(Models::SteamSession::FromJson("null"));
    EXPECT_THROW(Models::SteamSession::FromJson("{nope"), Veyra::Common::FormatException);
    EXPECT_THROW(Models::SteamSession::FromJson(R"({"steamid":1})"), Veyra::Common::FormatException);

    Models::SteamSession empty;
    // Without an id and a token the call returns false and leaves the container empty, so there is
    // no half-made cookie to send.
    EXPECT_FALSE(empty.GenerateSetCookie("community.test", "store.test"));
    EXPECT_TRUE(empty.CookieContainer->Snapshot().GetAllCookies().Count() == 0);
    ASSERT_TRUE(session.GenerateSetCookie("community.test", "store.test"));
    const auto cookies = session.CookieContainer->Snapshot().GetAllCookies();
    // Two cookies for each of the two domains, in the order they were added: sign-in and session
    // id for the first domain, then the same pair for the second.
    ASSERT_EQ(cookies.Count(), 4U);
    EXPECT_EQ(cookies[0].Name(), "steamLoginSecure");
    // The id and the token are joined by two encoded bars, %7C%7C, and the token's own special
    // characters are not encoded.
    EXPECT_EQ(cookies[0].Value(), "76561198000000000%7C%7Ca<b>&'\"");
    EXPECT_EQ(cookies[1].Name(), "sessionid");
    EXPECT_EQ(cookies[1].Value().size(), 32U);
    // Both domains must share one session id. Drawing a new one for each domain would fail here.
    EXPECT_EQ(cookies[1].Value(), cookies[3].Value());
    EXPECT_EQ(cookies[2].Domain(), "store.test");
    for (const auto& cookie : cookies)
        EXPECT_TRUE(cookie.Secure());
}

TEST(SteamSessionRecord, RandomHexDigits)
{
    // The argument counts digits, not bytes. With 5 and 1, a generator that works in whole bytes
    // has to drop the surplus digit.
    for (const int digits : {32, 5, 1}) {
        const std::string text = Models::GetRandomHexNumber(digits);
        EXPECT_EQ(text.size(), static_cast<std::size_t>(digits));
        EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    }
    // 32 hex digits are 128 random bits, so two equal draws in a row would point to a fixed seed
    // and not to chance.
    EXPECT_NE(Models::GetRandomHexNumber(32), Models::GetRandomHexNumber(32));
}

// The expected host is a parameter and has to match as a whole; version and client id must both be
// positive numbers in range, with nothing after them.
TEST(SteamQrChallenge, ParsesOnlyTheShortLinkForm)
{
    // Scheme and host are compared without regard to case, and the explicit default port 443 is
    // accepted. The plain form further down must give an equal challenge.
    const auto ok = Models::SteamLoginQrChallenge::TryParse("HTTPS://S.TEAM:443/q/2/1234567890", "s.team");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->Version, 2);
    EXPECT_EQ(ok->ClientId, 1234567890U);
    EXPECT_EQ(ok->ToString(), "SteamLoginQrChallenge { Version = 2, ClientId = 1234567890 }");
    EXPECT_EQ(Models::SteamLoginQrChallenge::TryParse("https://s.team/q/2/1234567890", "s.team"), ok);
    // Covers zero, missing, negative and surplus parts, a space inside the id, 2147483648 as one
    // past the int range, plain http, a host that merely begins with the expected one, and a link
    // cut short.
    for (const char* bad :
         {"https://s.team/q/0/123", "https://s.team/q/2/0", "https://s.team/q//123", "https://s.team/q/2/",
          "https://s.team/q/2/12/3", "https://s.team/q/2/1 2", "https://s.team/q/-2/12",
          "https://s.team/q/2147483648/1", "http://s.team/q/2/1", "https://s.team.evil/q/2/1", "https://s.tea"}) {
        EXPECT_FALSE(Models::SteamLoginQrChallenge::TryParse(bad, "s.team")) << bad;
    }
}

TEST(SteamFinalizeReply, ReadsTransfersAndRefusesWrongKinds)
{
    const auto status = Models::FinalizeLoginStatus::FromJson(
        R"({"steamID":"7","transfer_info":[{"url":"https://a.test/x","params":{"nonce":"n","auth":"a"}},{"url":null}],"extra":1})");
    ASSERT_TRUE(status && status->TransferInfo);
    EXPECT_EQ(status->SteamId, "7");
    // An entry whose url is null keeps its place in the list with an absent Url, so the caller has
    // to check each entry before using it.
    ASSERT_EQ(status->TransferInfo->size(), 2U);
    EXPECT_EQ((*status->TransferInfo)[0].Params->Auth, "a");
    EXPECT_FALSE((*status->TransferInfo)[1].Url);
    // Names are matched exactly here: "SteamID" does not fill the member that is read from
    // "steamID", and the result is an absent id, not an error.
    EXPECT_FALSE(Models::FinalizeLoginStatus::FromJson(R"({"SteamID":"7"})")->SteamId);
    EXPECT_THROW(Models::FinalizeLoginStatus::FromJson(R"({"steamID":7})"), Veyra::Common::FormatException);
    EXPECT_THROW(Models::FinalizeLoginStatus::FromJson("[1]"), Veyra::Common::FormatException);
}

// Two kinds of refusal are kept apart: a token that is expired, incomplete or has no usable exp
// gives false, while a payload that cannot be decoded or has the wrong kind throws.
TEST(SteamAccessToken, ExpiryCheck)
{
    EXPECT_FALSE(IsAccessTokenValid(Token(R"({"exp":1800000000})"), Now)); // equal second
    EXPECT_TRUE(IsAccessTokenValid(Token(R"({"exp":1800000001})"), Now));
    // Parts after the third are tolerated by this check, unlike by ValidateQrAccessToken, which
    // refuses a fourth.
    EXPECT_TRUE(IsAccessTokenValid(Token(R"({"exp":1800000001})") + ".more", Now)); // four parts
    EXPECT_FALSE(IsAccessTokenValid("", Now));
    EXPECT_FALSE(IsAccessTokenValid("a.b", Now));
    EXPECT_FALSE(IsAccessTokenValid(Token(R"({"sub":"1"})"), Now));
    // 1e30 is a valid JSON number but far beyond a 64-bit integer, so it counts as no usable
    // expiry and gives false.
    EXPECT_FALSE(IsAccessTokenValid(Token(R"({"exp":1e30})"), Now));
    // Payload lengths that leave 2 and 3 modulo 4 are padded; 1 is not Base64.
    EXPECT_TRUE(IsAccessTokenValid(Token(R"({"exp":9999999999})"), Now));
    // This payload has 19 bytes and encodes to 26 characters, two short of a multiple of four, so
    // decoding works once two '=' are put back.
    EXPECT_TRUE(IsAccessTokenValid(Token(R"({"exp":99999999999})"), Now));
    // Five characters leave 1 modulo 4, a length no Base64 text can have.
    EXPECT_THROW(IsAccessTokenValid("h.abcde.s", Now), Veyra::Common::FormatException);
    EXPECT_THROW(IsAccessTokenValid(Token(R"({"exp":"1"})"), Now), Veyra::Common::FormatException);
    EXPECT_THROW(IsAccessTokenValid(Token("[1]"), Now), Veyra::Common::FormatException);
}

TEST(SteamWebAnswers, NestingIsReadToItsLimitAndRefusedPastIt)
{
    // The nesting sits in a member no reader uses.
    const auto nested = [](int levels, const std::string& members) {
        // The object around the lists adds one nesting level of its own to those that NestedLists
        // produces.
        return "{" + members + ",\"extra\":" + LumoraTest::NestedLists(levels) + "}";
    };
    // The same cases run through all three readers, so a reader with a different limit fails here
    // together with the number of levels.
    for (const auto& c : LumoraTest::NestingCases) {
        const std::string session = nested(c.levels, R"("access_token":"x","steamid":"1")");
        const std::string finalize = nested(c.levels, R"("steamID":"7")");
        const std::string token = Token(nested(c.levels, R"("exp":1800000001)"));
        if (c.read) {
            EXPECT_TRUE(Models::SteamSession::FromJson(session)) << c.levels;
            EXPECT_EQ(Models::FinalizeLoginStatus::FromJson(finalize)->SteamId, "7") << c.levels;
            EXPECT_TRUE(IsAccessTokenValid(token, Now)) << c.levels;
        } else {
            EXPECT_THROW(Models::SteamSession::FromJson(session), Veyra::Common::FormatException) << c.levels;
            EXPECT_THROW(Models::FinalizeLoginStatus::FromJson(finalize), Veyra::Common::FormatException) << c.levels;
            EXPECT_THROW(IsAccessTokenValid(token, Now), Veyra::Common::FormatException) << c.levels;
            // The same payload gives a different exception type here: the sign-in check reports a
            // bad token as a bad argument. The readable cases leave this check out because their
            // payload has neither aud nor sub.
            EXPECT_THROW(ValidateQrAccessToken(token, Now), Veyra::Common::ArgumentException) << c.levels;
        }
    }
}

TEST(SteamAccessToken, MobileTokenCheck)
{
    // "mobile" may stand anywhere in the audience list, and the subject, a text of digits, is
    // returned as the numeric account id.
    const std::string good = R"({"aud":["web","mobile"],"exp":1800000001,"sub":"76561198000000001"})";
    EXPECT_EQ(ValidateQrAccessToken(Token(good), Now), 76561198000000001ULL);
    // Each payload differs from a good one in one point: a "derive" audience beside "mobile", an
    // audience that is no list, an expiry equal to now, a zero id, an id with a sign or a space,
    // an id as a number, and text that is not JSON.
    for (const std::string& payload :
         {std::string(R"({"aud":["mobile","derive"],"exp":1800000001,"sub":"5"})"),
          std::string(R"({"aud":"mobile","exp":1800000001,"sub":"5"})"),
          std::string(R"({"aud":["mobile"],"exp":1800000000,"sub":"5"})"),
          std::string(R"({"aud":["mobile"],"exp":1800000001,"sub":"0"})"),
          std::string(R"({"aud":["mobile"],"exp":1800000001,"sub":"+5"})"),
          std::string(R"({"aud":["mobile"],"exp":1800000001,"sub":" 5"})"),
          std::string(R"({"aud":["mobile"],"exp":1800000001,"sub":5})"), std::string("not json")}) {
        // A plain try block is used because the parameter name is checked as well. The failure
        // line is reached when no exception came, and the loop then goes on with the next payload.
        try {
            ValidateQrAccessToken(Token(payload), Now);
            ADD_FAILURE() << payload;
        } catch (const Veyra::Common::ArgumentException& e) {
            EXPECT_EQ(e.ParamName(), "accessToken") << payload;
        }
    }
    EXPECT_THROW(ValidateQrAccessToken(Token(good) + ".x", Now), Veyra::Common::ArgumentException);
    // The undecodable payload that makes IsAccessTokenValid throw a FormatException must come out
    // as an ArgumentException here.
    EXPECT_THROW(ValidateQrAccessToken("h.abcde.s", Now), Veyra::Common::ArgumentException);
}

TEST(SteamQrApproval, ChallengeCheckAndSignedMessage)
{
    // The version must be at least 1 and fit into 16 bits, since the signed message gives it two
    // bytes: 65536 is the first value too large. The client id must not be 0.
    for (const auto& bad : {Models::SteamLoginQrChallenge{0, 1}, Models::SteamLoginQrChallenge{65536, 1},
                            Models::SteamLoginQrChallenge{1, 0}}) {
        EXPECT_THROW(ValidateQrChallenge(bad), Veyra::Common::ArgumentException);
    }
    const Models::SteamLoginQrChallenge challenge{1, 0x0102030405060708ULL};
    // The message is 2 + 8 + 8 bytes with the low byte first: version 1 becomes 01 00, then come
    // the client id and the account id, each reversed. The temporary message lives until the end
    // of the full expression, by which time the string has copied its 18 bytes.
    EXPECT_EQ(Hex(std::string(
                  reinterpret_cast<const char*>(QrAuthSignatureMessage(challenge, 0x1112131415161718ULL).data()), 18)),
              "010008070605040302011817161514131211");
    // Building the message checks the version range on its own, with an overflow error, so it does
    // not depend on ValidateQrChallenge having run before.
    EXPECT_THROW(QrAuthSignatureMessage({65536, 1}, 1), Veyra::Common::OverflowException);
    // HMAC-SHA256 with key "key" over those 18 bytes, computed independently.
    const std::vector<std::uint8_t> key{'k', 'e', 'y'};
    const auto mac = CreateQrAuthSignature(challenge, 0x1112131415161718ULL, key);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(mac.data()), mac.size())),
              "e142663a70b9174e0eae8f931ed8cd0abd8ef3bab08eecd09ad60a5983a9aa3e");
}

TEST(SteamAuthMessages, WireBytes)
{
    namespace P = lumora::steam;
    P::CAuthentication_BeginAuthSessionViaCredentials_Request credentials;
    // Getters return the declared defaults on a fresh message, yet nothing is serialized, because
    // fields that were not set are left out.
    EXPECT_EQ(credentials.persistence(), P::k_ESessionPersistence_Persistent);
    EXPECT_EQ(credentials.website_id(), "Unknown");
    EXPECT_EQ(credentials.SerializeAsString(), "");
    credentials.set_device_friendly_name("d");
    credentials.set_account_name("a");
    credentials.set_encrypted_password("p");
    credentials.set_encryption_timestamp(1);
    credentials.set_remember_login(true);
    credentials.set_platform_type(P::k_EAuthTokenPlatformType_WebBrowser);
    // Setting a field to its default still marks it as set, so 38 01 appears in the bytes below.
    credentials.set_persistence(P::k_ESessionPersistence_Persistent);
    credentials.set_website_id("w");
    // Asking for the mutable part is enough to make it present. It is written as an empty message,
    // 4a 00.
    credentials.mutable_device_details();
    credentials.set_guard_data("g");
    // Each field is a tag byte, field number times 8 plus wire type, then its value: 0a 01 64 is
    // field 1 with one byte "d", and 30 02 is field 6 with the number 2.
    EXPECT_EQ(Hex(credentials.SerializeAsString()), "0a01641201611a0170200128013002380142017"
                                                    "74a00520167");

    P::CAuthentication_GetAuthSessionInfo_Response info;
    EXPECT_EQ(info.requested_persistence(), P::k_ESessionPersistence_Invalid);
    info.set_requested_persistence(P::k_ESessionPersistence_Invalid);
    // The invalid value is -1. A negative enumeration number is extended to 64 bits, so it takes
    // ten bytes after the tag 60, which is field 12.
    EXPECT_EQ(Hex(info.SerializeAsString()), "60ffffffffffffffffff01");

    P::CTwoFactor_RemoveAuthenticatorViaChallengeContinue_Request next;
    next.set_sms_code("12345");
    next.set_generate_new_token(false);
    // The explicit false is on the wire as 10 00; a field that was not set would be missing.
    EXPECT_EQ(Hex(next.SerializeAsString()), "0a0531323334351000");
    EXPECT_EQ(P::CTwoFactor_RemoveAuthenticatorViaChallengeStart_Request().SerializeAsString(), "");

    // An unknown field survives a parse and a re-serialization, after the known ones.
    P::CAuthentication_PollAuthSessionStatus_Response poll;
    // a8 06 is the tag of field 101, which is 808 = 101 * 8 + 0, with the value 1. Field 4 with
    // "z" follows, and the write puts the two in the opposite order.
    ASSERT_TRUE(poll.ParseFromString(QByteArray::fromHex("a8060122017a").toStdString()));
    EXPECT_EQ(poll.access_token(), "z");
    EXPECT_EQ(Hex(poll.SerializeAsString()), "22017aa80601");
}

TEST(SteamAuthMessages, UndeclaredEnumerationValuesAndAbsentMembers)
{
    namespace P = lumora::steam;
    // A platform this schema does not declare reads as the unknown platform (so it shows the
    // common label of unknown platforms) and keeps its number through a parse and a write.
    P::CAuthentication_GetAuthSessionInfo_Response info;
    // Field 6 carries 7, a number the enumeration lacks. It is kept among the unknown fields, so
    // the getter falls back to the default and the write puts it after the country.
    ASSERT_TRUE(info.ParseFromString(QByteArray::fromHex("30072a0141").toStdString()));
    EXPECT_EQ(info.platform_type(), P::k_EAuthTokenPlatformType_Unknown);
    EXPECT_EQ(info.country(), "A");
    EXPECT_EQ(Hex(info.SerializeAsString()), "2a01413007");
    EXPECT_EQ(P::k_EAuthTokenState_Revoked, 99);
    // The declared states are not contiguous, 99 being one of them, so a range check could not
    // replace IsValid.
    EXPECT_FALSE(P::EAuthTokenState_IsValid(6));

    // A continue answer without its token hands out no token; one without field 1 failed.
    P::CTwoFactor_RemoveAuthenticatorViaChallengeContinue_Response next;
    ASSERT_TRUE(next.ParseFromString(QByteArray::fromHex("0801").toStdString()));
    EXPECT_TRUE(next.success());
    EXPECT_FALSE(next.has_replacement_token());
    // Parsing clears the message first, so the success of the previous answer does not linger.
    // These bytes are field 2 with an inner field 1 of length zero: a token is present, and its
    // secret is present but empty.
    ASSERT_TRUE(next.ParseFromString(QByteArray::fromHex("12020a00").toStdString()));
    EXPECT_FALSE(next.success());
    EXPECT_TRUE(next.has_replacement_token());
    EXPECT_TRUE(next.replacement_token().has_shared_secret());

    // A revoke request asks for the permanent revocation unless told otherwise.
    EXPECT_EQ(P::CAuthentication_RefreshToken_Revoke_Request().revoke_action(), P::k_EAuthTokenRevokePermanent);
}

TEST(SteamAuthMessages, SchemaLayout)
{
    namespace P = lumora::steam;
    const auto* file = P::CAuthentication_GetPasswordRSAPublicKey_Request::descriptor()->file();
    // The positions below are only meaningful with this exact count, so the test stops here if it
    // differs.
    ASSERT_EQ(file->message_type_count(), 46);
    // Steam's message order: the eighteen that are used, the carried ones, then the removal ones.
    EXPECT_EQ(file->message_type(17)->name(), "CAuthentication_AccessToken_GenerateForApp_Response");
    EXPECT_EQ(file->message_type(18)->name(), "CAuthentication_RefreshToken_Enumerate_Request");
    EXPECT_EQ(file->message_type(41)->name(), "CTwoFactor_RemoveAuthenticatorViaChallengeStart_Request");
    const auto* enumerate = file->message_type(19);
    ASSERT_EQ(enumerate->nested_type_count(), 2);
    EXPECT_EQ(enumerate->nested_type(0)->name(), "TokenUsageEvent");
    EXPECT_EQ(enumerate->nested_type(1)->name(), "RefreshTokenDescription");

    ASSERT_EQ(file->service_count(), 3);
    const auto* authentication = file->service(0);
    EXPECT_EQ(authentication->name(), "Authentication");
    EXPECT_EQ(authentication->method_count(), 14);
    // The method and its messages order the words of their names differently, so the request type
    // cannot be derived from the method name.
    EXPECT_EQ(authentication->FindMethodByName("GenerateAccessTokenForApp")->input_type()->name(),
              "CAuthentication_AccessToken_GenerateForApp_Request");
    EXPECT_FALSE(authentication->options().GetExtension(P::service_description).empty());
    EXPECT_FALSE(authentication->method(0)->options().GetExtension(P::method_description).empty());
    EXPECT_EQ(file->service(1)->method_count(), 4);
    EXPECT_EQ(file->service(2)->method_count(), 2);

    // Every field, nested messages' included, carries a documentation text.
    std::vector<const google::protobuf::Descriptor*> messages;
    for (int i = 0; i < file->message_type_count(); ++i) {
        messages.push_back(file->message_type(i));
    }
    // The list grows while it is walked: nested messages are appended and reached later, at any
    // depth. An index is needed because push_back may move the storage and invalidate iterators;
    // the message pointer is a copy and stays usable.
    for (std::size_t next = 0; next < messages.size(); ++next) {
        const auto* message = messages[next];
        for (int i = 0; i < message->nested_type_count(); ++i) {
            messages.push_back(message->nested_type(i));
        }
        for (int i = 0; i < message->field_count(); ++i) {
            EXPECT_FALSE(message->field(i)->options().GetExtension(P::description).empty())
                << message->field(i)->full_name();
        }
    }
    EXPECT_EQ(P::CRemoveAuthenticatorViaChallengeContinue_Replacement_Token::descriptor()
                  ->FindFieldByName("shared_secret")
                  ->options()
                  .GetExtension(P::description),
              "secret shared by server and authenticator (code generation)");

    // The options keep their declared defaults where a message or field does not set them.
    EXPECT_EQ(P::CMsgIPAddress::descriptor()->options().GetExtension(P::msgpool_soft_limit), 32);
    EXPECT_EQ(P::CMsgIPAddress::descriptor()->options().GetExtension(P::msgpool_hard_limit), 384);
}
