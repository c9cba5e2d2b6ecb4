// SPDX-License-Identifier: GPL-3.0-or-later
// The Steam mobile web client against a Steam stand-in on 127.0.0.1: the request frame, the time
// query, listing, accepting and cancelling confirmations and their pictures, enrolment, phone
// binding and removal.
#include "plugins/authenticator/core/SteamClient.h"

#include "authenticator-library/Errors.h"
#include "authenticator-library/SteamFiles.h"
#include "web/SteamAuthentication.pb.h"

#include "AwaitTask.h"
#include "SteamMobileStandIn.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>

using namespace VovOzoz;
using LumoraTest::Answer;
using LumoraTest::Await;
using LumoraTest::Field;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;

namespace {

constexpr std::int64_t LocalNow = 1'700'000'000'123; // injected local clock, Unix ms
constexpr const char* IdentitySecret = "AAECAwQFBgcICQoLDA0ODxAREhM="; // 20 bytes 00..13

struct SteamStandIn {
    SteamStandIn()
    {
        authenticator.DeviceId = "android:dev ice";
        authenticator.SteamData = std::string(R"({"identity_secret":")") + IdentitySecret + R"(","steamid":"1"})";
        SteamClient::Options options = standIn.ClientOptions();
        options.UnixMilliseconds = [] { return LocalNow; };
        client = std::make_unique<SteamClient>(authenticator, options);
        Veyra::Zentrix::Models::SteamSession session;
        session.SteamID = 76561198000000042ULL;
        session.AccessToken = "token.abc";
        session.SessionID = "0123456789abcdef0123456789abcdef";
        client->SessionSet(session);
    }

    // The signature the client must send at the Steam-aligned second, query-encoded.
    std::string Signature(const char* tag) const
    {
        const std::int64_t t = (LocalNow + authenticator.ServerTimeDiff()) / 1000;
        return SteamClient::Encode(CreateTimeHash(t, tag, IdentitySecret));
    }
    std::string AlignedSecond() const { return std::to_string((LocalNow + authenticator.ServerTimeDiff()) / 1000); }

    LumoraTest::SteamMobileStandIn standIn;
    LumoraTest::LocalHttpServer& server = standIn.server;
    SteamAuthenticator authenticator;
    std::unique_ptr<SteamClient> client;
};

// Steam's published vector: this secret at Unix time 1511200518 gives "FR8RV".
constexpr const char* PublicSharedSecret = "9sJB2FDKpws8kgRQSK+jnOBRJmo=";

struct Enrolment : SteamStandIn {
    Enrolment()
    {
        Veyra::Zentrix::Models::AuthenticatorClock::SetForTesting([] { return LocalNow; });
        state.AccessToken = "access.token";
        state.SteamId = 76561198000000042ULL;
        state.ActivationCode = "K7Q2M";
    }
    ~Enrolment() { Veyra::Zentrix::Models::AuthenticatorClock::SetForTesting({}); }

    static QByteArray AddAnswer(const std::string& status)
    {
        return QByteArray::fromStdString(R"({"response":{)" + status + R"("shared_secret":")" + PublicSharedSecret +
                                         R"(","serial_number":"5521","revocation_code":"R12345","steamid":"1",)"
                                         R"("steamguard_scheme":"","server_time":"1511200518",)"
                                         R"("identity_secret":"AAECAwQFBgcICQoLDA0ODxAREhM="}})");
    }

    SteamAuthenticatorSetupState state;
};

// The address library writes percent escapes in upper case (RFC 3986 treats both alike).
std::string UpperEscapes(std::string text)
{
    for (std::size_t i = text.find('%'); i != std::string::npos && i + 2 < text.size(); i = text.find('%', i + 1)) {
        text[i + 1] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
        text[i + 2] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 2])));
    }
    return text;
}

template <typename Error, typename Task>
std::string FailureOf(Task task)
{
    try {
        Await(std::move(task));
    } catch (const Error& error) {
        return error.what();
    }
    ADD_FAILURE() << "no failure";
    return {};
}

} // namespace

TEST(SteamClientForm, EncodingKeepsInsertionOrderAndEscapesLikeForms)
{
    SteamClient::FormData form;
    form.Add("cid[]", "1");
    form.Add("op", "a b/é");
    form.Add("cid[]", "2");
    form.Add("empty", std::nullopt);
    EXPECT_EQ(SteamClient::EncodeForm(form), "cid%5b%5d=1&cid%5b%5d=2&op=a+b%2f%c3%a9&empty=");
    EXPECT_EQ(SteamClient::Encode("-_.!*()~"), "-_.!*()%7e");
    EXPECT_EQ(SteamClient::EncodeForm({}), "");
}

TEST(SteamClientFrame, MethodsStatusesAndMissingSession)
{
    SteamStandIn steam;
    steam.server.On("/ok", Answer("fine"));
    steam.server.On("/broken", Answer("", 500, "Internal Server Error"));
    steam.server.On("/empty", Answer("", 204, "No Content"));
    steam.server.On("/busy", Answer("", 429, "Too Many Requests"));
    const std::string base = steam.server.Base().toStdString();

    EXPECT_EQ(Await(steam.client->RequestAsync(base + "/ok", "GET")), "fine");
    EXPECT_EQ(Await(steam.client->RequestAsync(base + "/ok?x=1", "get")), "fine");
    SteamClient::FormData form;
    form.Add("a", "1");
    EXPECT_EQ(Await(steam.client->RequestAsync(base + "/ok", "post", form, SteamClient::Headers{{"Origin", "o"}})),
              "fine");
    EXPECT_EQ(Await(steam.client->RequestAsync(base + "/ok", "PUT", form)), "fine");
    const auto& sent = steam.server.Requests();
    ASSERT_EQ(sent.size(), 4U);
    EXPECT_EQ(sent[0].target, "/ok?");
    EXPECT_EQ(sent[1].target, "/ok?x=1&");
    EXPECT_EQ(sent[2].method, "POST");
    EXPECT_EQ(sent[2].body, "a=1");
    EXPECT_TRUE(sent[2].Header("Content-Type").startsWith("application/x-www-form-urlencoded"));
    EXPECT_EQ(sent[2].Header("Origin"), "o");
    EXPECT_EQ(sent[3].method, "GET");
    EXPECT_EQ(sent[3].target, "/ok");
    EXPECT_TRUE(sent[3].Header("Origin").isEmpty());
    EXPECT_EQ(sent[0].Header("User-Agent"), SteamClient::UserAgent);
    EXPECT_TRUE(sent[0].Header("Cookie").contains("steamLoginSecure=76561198000000042%7C%7Ctoken.abc"));
    EXPECT_TRUE(sent[0].Header("Cookie").contains("mobileClient=android"));

    EXPECT_EQ(FailureOf<VovOzozInvalidRequestException>(steam.client->RequestAsync(base + "/broken", "GET")),
              "500: Internal Server Error");
    EXPECT_EQ(FailureOf<VovOzozInvalidRequestException>(steam.client->RequestAsync(base + "/empty", "GET")),
              "204: No Content");
    EXPECT_EQ(FailureOf<VovOzozInvalidRequestException>(steam.client->RequestAsync(base + "/busy", "GET")),
              "IP登录请求过于频繁，请稍后重试。");

    steam.client->ClearSession();
    EXPECT_EQ(FailureOf<Veyra::Common::InvalidOperationException>(steam.client->RequestAsync(base + "/ok", "GET")),
              "A Steam session must be installed before making requests.");
    EXPECT_EQ(steam.server.Requests().size(), 7U);
}

TEST(SteamClientTime, QueryTimeSetsTheServerClockDifference)
{
    SteamStandIn steam;
    steam.server.On("/ITwoFactorService/QueryTime/v0001",
                    Answer(R"({"response":{"server_time":"1700000042","skew_tolerance_seconds":"60"}})"));
    EXPECT_EQ(Await(steam.client->SyncTimeAsync()), 1'700'000'042'000 - LocalNow);
    EXPECT_EQ(steam.authenticator.ServerTimeDiff(), 41'877);
    const auto& sent = steam.server.Requests();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].target, "/ITwoFactorService/QueryTime/v0001");
    EXPECT_TRUE(sent[0].body.isEmpty());
    EXPECT_EQ(sent[0].Header("Content-Length"), "0");

    // An answer without a server time is a failure and keeps the difference.
    steam.server.On("/ITwoFactorService/QueryTime/v0001", Answer(R"({"nothing":1})"));
    EXPECT_ANY_THROW(Await(steam.client->SyncTimeAsync()));
    EXPECT_EQ(steam.authenticator.ServerTimeDiff(), 41'877);
}

TEST(SteamClientConfirmations, ListedSignedOnTheSteamClockAndSaved)
{
    SteamStandIn steam;
    steam.authenticator.SetServerTimeDiff(-5'500);
    steam.server.On("/mobileconf/getlist", Answer(R"({"success":true,"conf":[
        {"type":2,"id":"11","nonce":"n11","headline":"trade"},{"type":3,"id":"12","nonce":"n12"}]})"));
    const auto confirmations = Await(steam.client->GetConfirmations());
    ASSERT_EQ(confirmations.size(), 2U);
    EXPECT_EQ(confirmations[0].Id, "11");
    EXPECT_EQ(confirmations[1].Nonce, "n12");
    const std::string query = "p=android%3adev+ice&a=76561198000000042&k=" + steam.Signature("list") +
                              "&t=" + steam.AlignedSecond() + "&m=react&tag=list";
    EXPECT_EQ(steam.AlignedSecond(), "1699999994");
    ASSERT_EQ(steam.server.Requests().size(), 1U);
    EXPECT_EQ(steam.server.Requests()[0].target.toStdString(), UpperEscapes("/mobileconf/getlist?" + query));
    EXPECT_EQ(steam.client->SavedConfirmationQuery(), query);

    // needauth is checked before success.
    steam.server.On("/mobileconf/getlist", Answer(R"({"success":false,"needauth":true})"));
    EXPECT_EQ(FailureOf<VovOzozUnauthorisedSteamRequestException>(steam.client->GetConfirmations()), "Unauthorised");
    steam.server.On("/mobileconf/getlist", Answer(R"({"success":false})"));
    EXPECT_ANY_THROW(Await(steam.client->GetConfirmations()));

    steam.authenticator.SteamData = std::nullopt;
    EXPECT_THROW(Await(steam.client->GetConfirmations()), Veyra::Common::ArgumentException);
}

TEST(SteamClientConfirmations, AcceptAndRejectPostTheirKeysAndOnlySuccessCounts)
{
    SteamStandIn steam;
    steam.server.On("/mobileconf/multiajaxop", Answer(R"({"success":true})"));
    EXPECT_TRUE(Await(steam.client->ConfirmTrade({{"1", "n1"}, {"2", "n2"}}, true)));
    EXPECT_TRUE(Await(steam.client->ConfirmTrade({{"3", "n3"}}, false)));
    const auto& sent = steam.server.Requests();
    ASSERT_EQ(sent.size(), 2U);
    const std::string common = "&p=android%3adev+ice&a=76561198000000042&k=";
    EXPECT_EQ(sent[0].body.toStdString(), "op=allow" + common + steam.Signature("accept") +
                                              "&t=" + steam.AlignedSecond() +
                                              "&m=react&tag=accept&cid%5b%5d=1&cid%5b%5d=2&ck%5b%5d=n1&ck%5b%5d=n2");
    EXPECT_EQ(sent[1].body.toStdString(), "op=cancel" + common + steam.Signature("reject") + "&t=" +
                                              steam.AlignedSecond() + "&m=react&tag=reject&cid%5b%5d=3&ck%5b%5d=n3");
    EXPECT_EQ(sent[0].Header("Origin"), steam.server.Base());
    EXPECT_EQ(sent[0].Header("Origin"), sent[1].Header("Origin"));

    const struct {
        QByteArray body;
        const char* error;
    } failures[] = {{"", "Blank response"},           {R"({"success":false})", "Failed"},  {"null", "Failed"},
                    {R"({"result":"ok"})", "Failed"}, {R"({"success":"true"})", "Failed"}, {"<html>", "Failed"}};
    for (const auto& failure : failures) {
        steam.server.On("/mobileconf/multiajaxop", Answer(failure.body));
        EXPECT_FALSE(Await(steam.client->ConfirmTrade({{"1", "n1"}}, true))) << failure.body.constData();
        EXPECT_EQ(steam.client->ErrorText(), failure.error) << failure.body.constData();
    }

    // Without an access token nothing is sent.
    const auto before = steam.server.Requests().size();
    Veyra::Zentrix::Models::SteamSession anonymous;
    steam.client->SessionSet(anonymous);
    EXPECT_FALSE(Await(steam.client->ConfirmTrade({{"1", "n1"}}, true)));
    EXPECT_EQ(steam.server.Requests().size(), before);
}

TEST(SteamEnrolment, AddThenFinaliseWithTheSmsCodeCompletes)
{
    Enrolment steam;
    steam.authenticator.SetServerTimeDiff(1); // already synchronised: no time query
    steam.server.On("/ITwoFactorService/AddAuthenticator/v1/", Answer(Enrolment::AddAnswer(R"("status":1,)")));
    int finalizeCalls = 0;
    steam.server.On("/ITwoFactorService/FinalizeAddAuthenticator/v1/", [&](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.body = ++finalizeCalls == 1
                         ? R"({"response":{"success":true,"want_more":true,"server_time":"1511200518","status":2}})"
                         : R"({"response":{"success":true,"want_more":false,"status":2}})";
        return reply;
    });

    ASSERT_TRUE(Await(steam.client->AddAuthenticatorAsync(steam.state))) << steam.state.Error;
    EXPECT_TRUE(steam.state.RequiresActivation);
    EXPECT_EQ(steam.state.RevocationCode, "R12345");
    EXPECT_EQ(steam.authenticator.Serial, "5521");
    ASSERT_TRUE(steam.authenticator.DeviceId);
    EXPECT_EQ(steam.authenticator.DeviceId->size(), 44U);
    EXPECT_EQ(steam.authenticator.ServerTimeDiff(), 1'511'200'518'000 - LocalNow);
    EXPECT_EQ(steam.authenticator.RecoveryCode(), "R12345");
    EXPECT_EQ(steam.authenticator.SteamId64(), 76561198000000042ULL);
    EXPECT_NE(steam.authenticator.SteamData->find(R"("steamguard_scheme":"2")"), std::string::npos);

    const auto& add = steam.server.Requests().at(0);
    EXPECT_EQ(add.target,
              "/ITwoFactorService/AddAuthenticator/v1/"); // the token goes in the form, never in the address
    EXPECT_EQ(Field(add.body, "access_token"), "access.token");
    EXPECT_EQ(Field(add.body, "steamid"), "76561198000000042");
    EXPECT_EQ(Field(add.body, "authenticator_time"), std::to_string(LocalNow + 1));
    EXPECT_EQ(Field(add.body, "authenticator_type"), "1");
    EXPECT_EQ(Field(add.body, "device_identifier"), *steam.authenticator.DeviceId);
    EXPECT_EQ(Field(add.body, "sms_phone_id"), "1");

    ASSERT_TRUE(Await(steam.client->FinalizeAddAuthenticatorAsync(steam.state))) << steam.state.Error;
    EXPECT_TRUE(steam.state.Completed);
    EXPECT_FALSE(steam.state.RequiresActivation);
    EXPECT_EQ(steam.state.SecretKey, "F6C241D850CAA70B3C92045048AFA39CE051266A");
    ASSERT_EQ(finalizeCalls, 2);
    const auto& first = steam.server.Requests().at(1);
    EXPECT_EQ(Field(first.body, "authenticator_code"), "FR8RV");
    EXPECT_EQ(Field(first.body, "authenticator_time"), "1511200518000");
    EXPECT_EQ(Field(first.body, "activation_code"), "K7Q2M");
    EXPECT_EQ(Field(first.body, "validate_sms_code"), "1");
    // want_more: the offset is taken from the answer's server time, then one period is added.
    const auto& second = steam.server.Requests().at(2);
    EXPECT_EQ(Field(second.body, "authenticator_time"), "1511200548000");
    auto nextPeriod = steam.authenticator.Clone();
    EXPECT_EQ(Field(second.body, "authenticator_code"), nextPeriod->CalculateCode(false, -1));
    EXPECT_NE(Field(second.body, "authenticator_code"), "FR8RV");
}

TEST(SteamEnrolment, RefusedOrUnknownStatusesStoreNothing)
{
    const struct {
        std::string status;
        const char* error;
        bool phoneRequired;
    } cases[] = {
        {R"("status":84,)", "无法发送短信，检查您的手机号已在您的 Steam 帐户中注册。", false},
        {"", "无法发送短信，检查您的手机号已在您的 Steam 帐户中注册。", false},
        {R"("status":2,)", "账号没有绑定的手机号，请根据指示添加手机号", true},
        {R"("status":29,)", nullptr, false},
        {R"("status":7,)", "来自 Steam 的无效响应：status 7", false},
    };
    for (const auto& c : cases) {
        Enrolment steam;
        steam.authenticator.SetServerTimeDiff(1);
        steam.server.On("/ITwoFactorService/AddAuthenticator/v1/", Answer(Enrolment::AddAnswer(c.status)));
        EXPECT_FALSE(Await(steam.client->AddAuthenticatorAsync(steam.state))) << c.status;
        if (c.error) {
            EXPECT_EQ(steam.state.Error, c.error) << c.status;
        } else {
            EXPECT_FALSE(steam.state.Error.empty());
        }
        EXPECT_EQ(steam.state.PhoneRequired, c.phoneRequired) << c.status;
        EXPECT_FALSE(steam.state.RequiresActivation);
        EXPECT_FALSE(steam.authenticator.SecretKey) << c.status;
        EXPECT_EQ(steam.authenticator.DeviceId, "android:dev ice") << c.status;
        EXPECT_EQ(steam.authenticator.ServerTimeDiff(), 1) << c.status;
    }

    Enrolment steam;
    steam.authenticator.SetServerTimeDiff(1);
    steam.server.On("/ITwoFactorService/AddAuthenticator/v1/", Answer("{}"));
    EXPECT_FALSE(Await(steam.client->AddAuthenticatorAsync(steam.state)));
    EXPECT_EQ(steam.state.Error, "来自 Steam 的无效响应：{}");
    EXPECT_TRUE(steam.state.AccessToken.empty());
    EXPECT_THROW(Await(steam.client->AddAuthenticatorAsync(steam.state)), Veyra::Common::InvalidOperationException);
}

TEST(SteamEnrolment, UnsynchronisedClockIsQueriedFirstAndFinaliseGivesUpAfterThirtyAttempts)
{
    Enrolment steam;
    steam.server.On("/ITwoFactorService/QueryTime/v0001", Answer(R"({"response":{"server_time":"1700000042"}})"));
    steam.server.On("/ITwoFactorService/FinalizeAddAuthenticator/v1/",
                    Answer(R"({"response":{"success":false,"status":2}})"));
    steam.authenticator.SetSecretKey(std::vector<std::uint8_t>(20, 7));
    steam.state.RequiresActivation = true;
    EXPECT_FALSE(Await(steam.client->FinalizeAddAuthenticatorAsync(steam.state)));
    EXPECT_EQ(steam.state.Error, "激活令牌时出现了问题。Steam 服务器可能存在问题。请稍后再试。");
    EXPECT_FALSE(steam.state.Completed);
    const auto& sent = steam.server.Requests();
    ASSERT_EQ(sent.size(), 31U);
    EXPECT_EQ(sent[0].target, "/ITwoFactorService/QueryTime/v0001");
    EXPECT_EQ(steam.authenticator.ServerTimeDiff(), 1'700'000'042'000 - LocalNow + 30 * 30'000);

    steam.server.On("/ITwoFactorService/FinalizeAddAuthenticator/v1/",
                    Answer(R"({"response":{"success":false,"status":89}})"));
    EXPECT_FALSE(Await(steam.client->FinalizeAddAuthenticatorAsync(steam.state)));
    EXPECT_EQ(steam.state.Error, "无效的验证码");
    EXPECT_EQ(steam.server.Requests().size(), 32U);
}

TEST(SteamRemoval, RevocationCodeSentAndOnlyExplicitSuccessRemoves)
{
    SteamStandIn steam;
    steam.authenticator.SteamData = R"({"revocation_code":"R12345","identity_secret":"AAAA"})";
    const struct {
        QByteArray answer;
        bool removed;
    } cases[] = {{R"({"response":{"success":true,"revocation_attempts_remaining":5}})", true},
                 {R"({"response":{"success":false,"revocation_attempts_remaining":4}})", false},
                 {R"({"response":{}})", false},
                 {"{}", false},
                 {"not json", false}};
    for (const auto& c : cases) {
        steam.server.On("/ITwoFactorService/RemoveAuthenticator/v1", Answer(c.answer));
        EXPECT_EQ(Await(steam.client->RemoveAuthenticatorAsync("access.token", 1)), c.removed) << c.answer.data();
    }
    const auto& sent = steam.server.Requests().at(0);
    EXPECT_EQ(sent.target,
              "/ITwoFactorService/RemoveAuthenticator/v1"); // the token goes in the form, never in the address
    EXPECT_EQ(Field(sent.body, "access_token"), "access.token");
    EXPECT_EQ(sent.body, "revocation_code=R12345&revocation_reason=1&steamguard_scheme=1&access_token=access.token");

    const auto before = steam.server.Requests().size();
    steam.authenticator.SteamData = R"({"identity_secret":"AAAA"})";
    EXPECT_THROW(Await(steam.client->RemoveAuthenticatorAsync("access.token", 1)), Veyra::Common::ArgumentException);
    EXPECT_EQ(steam.server.Requests().size(), before);
}

TEST(SteamPhone, CountryIsReadAndMissingLevelsGiveNothing)
{
    SteamStandIn steam;
    const struct {
        QByteArray answer;
        std::optional<std::string> country;
    } cases[] = {{R"({"response":{"country":"DE"}})", "DE"},
                 {R"({"response":{}})", std::nullopt},
                 {"{}", std::nullopt},
                 {"null", std::nullopt}};
    for (const auto& c : cases) {
        steam.server.On("/IUserAccountService/GetUserCountry/v1", Answer(c.answer));
        EXPECT_EQ(Await(steam.client->GetUserCountry("access.token", "76561198000000042")), c.country)
            << c.answer.constData();
    }
    const auto& sent = steam.server.Requests().at(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target,
              "/IUserAccountService/GetUserCountry/v1"); // the token goes in the form, never in the address
    EXPECT_EQ(Field(sent.body, "access_token"), "access.token");
    EXPECT_EQ(sent.body, "steamid=76561198000000042&access_token=access.token");

    steam.server.On("/IUserAccountService/GetUserCountry/v1", Answer("<html>"));
    EXPECT_THROW(Await(steam.client->GetUserCountry("access.token", "1")), Veyra::Common::FormatException);
}

TEST(SteamPhone, BindingWaitsForTheEmailLinkThenRequestsTheSms)
{
    Enrolment steam;
    steam.server.On("/IUserAccountService/GetUserCountry/v1", Answer(R"({"response":{"country":"FR"}})"));
    steam.server.On(
        "/IPhoneService/SetAccountPhoneNumber/v1",
        Answer(
            R"({"response":{"confirmation_email_address":"a***@example.org","phone_number_formatted":"+33 6 12"}})"));
    steam.server.On("/IPhoneService/IsAccountWaitingForEmailConfirmation/v1",
                    Answer(R"({"response":{"awaiting_email_confirmation":true,"seconds_to_wait":10}})"));
    steam.server.On("/IPhoneService/SendPhoneVerificationCode/v1", Answer("{}"));

    EXPECT_EQ(Await(steam.client->AddPhoneNumberAsync(steam.state, "+33612", "")), "请确认邮件内的链接");
    EXPECT_TRUE(steam.state.WaitingForEmail);
    EXPECT_EQ(steam.state.ConfirmationEmailAddress, "a***@example.org");
    EXPECT_EQ(steam.state.PhoneNumberFormatted, "+33 6 12");
    const auto& set = steam.server.Requests().at(1);
    EXPECT_EQ(set.target,
              "/IPhoneService/SetAccountPhoneNumber/v1"); // the token goes in the form, never in the address
    EXPECT_EQ(Field(set.body, "access_token"), "access.token");
    EXPECT_EQ(set.body, "phone_number=%2b33612&phone_country_code=FR&access_token=access.token");
    EXPECT_EQ(steam.server.Requests().at(0).body, "steamid=76561198000000042&access_token=access.token");
    EXPECT_EQ(steam.server.Hits("/IPhoneService/SendPhoneVerificationCode/v1"), 0);

    // Called again after the user confirmed: the number is not set a second time.
    steam.server.On("/IPhoneService/IsAccountWaitingForEmailConfirmation/v1",
                    Answer(R"({"response":{"awaiting_email_confirmation":false}})"));
    EXPECT_EQ(Await(steam.client->AddPhoneNumberAsync(steam.state, "+33612", "")), std::nullopt);
    EXPECT_FALSE(steam.state.WaitingForEmail);
    EXPECT_EQ(steam.server.Hits("/IPhoneService/SetAccountPhoneNumber/v1"), 1);
    EXPECT_EQ(steam.server.Hits("/IUserAccountService/GetUserCountry/v1"), 1);
    EXPECT_EQ(steam.server.Hits("/IPhoneService/SendPhoneVerificationCode/v1"), 1);
    EXPECT_EQ(steam.server.Requests().back().target, "/IPhoneService/SendPhoneVerificationCode/v1");
    EXPECT_EQ(steam.server.Requests().back().body, "access_token=access.token");
}

TEST(SteamPhone, RefusalsAndBadAnswersAreReported)
{
    Enrolment steam;
    steam.server.On("/IUserAccountService/GetUserCountry/v1", Answer(R"({"response":{}})"));
    steam.server.On("/IPhoneService/SetAccountPhoneNumber/v1",
                    Answer(R"({"response":{"phone_number_formatted":"+1 555"}})"));
    // No country known: an empty country code is sent; no e-mail on the account is a message.
    EXPECT_EQ(Await(steam.client->AddPhoneNumberAsync(steam.state, "5551234", "")), "账号没有绑定邮箱");
    EXPECT_EQ(steam.server.Requests().back().body,
              "phone_number=5551234&phone_country_code=&access_token=access.token");
    EXPECT_FALSE(steam.state.WaitingForEmail);

    // A given country code asks nothing.
    for (const QByteArray& answer : {QByteArray("{}"), QByteArray("null")}) {
        steam.server.On("/IPhoneService/SetAccountPhoneNumber/v1", Answer(answer));
        EXPECT_THROW(Await(steam.client->AddPhoneNumberAsync(steam.state, "5551234", "US")),
                     Veyra::Common::ArgumentException);
    }
    EXPECT_EQ(steam.server.Hits("/IUserAccountService/GetUserCountry/v1"), 1);
    EXPECT_EQ(steam.server.Requests().back().body,
              "phone_number=5551234&phone_country_code=US&access_token=access.token");

    steam.server.On("/IPhoneService/SetAccountPhoneNumber/v1",
                    Answer(R"({"response":{"confirmation_email_address":"x@example.org"}})"));
    steam.server.On("/IPhoneService/IsAccountWaitingForEmailConfirmation/v1", Answer(R"({"other":1})"));
    EXPECT_THROW(Await(steam.client->AddPhoneNumberAsync(steam.state, "5551234", "US")),
                 Veyra::Common::ArgumentException);
    EXPECT_TRUE(steam.state.WaitingForEmail);

    const auto before = steam.server.Requests().size();
    steam.state.AccessToken.clear();
    try {
        Await(steam.client->AddPhoneNumberAsync(steam.state, "5551234", "US"));
        ADD_FAILURE() << "no failure";
    } catch (const Veyra::Common::ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), "state.AccessToken");
    }
    EXPECT_EQ(steam.server.Requests().size(), before);
}

TEST(SteamPhone, VerifyingTheSmsCodeSucceedsOnlyWithAnAnswer)
{
    SteamStandIn steam;
    steam.server.On("/IPhoneService/VerifyAccountPhoneWithCode/v1", Answer("{}"));
    EXPECT_TRUE(Await(steam.client->VerifyPhoneNumberAsync("12345", "access.token")));
    EXPECT_EQ(steam.server.Requests().at(0).target, "/IPhoneService/VerifyAccountPhoneWithCode/v1");
    EXPECT_EQ(steam.server.Requests().at(0).body, "code=12345&access_token=access.token");
    steam.server.On("/IPhoneService/VerifyAccountPhoneWithCode/v1", Answer("", 500, "Internal Server Error"));
    EXPECT_THROW(Await(steam.client->VerifyPhoneNumberAsync("12345", "access.token")), VovOzozInvalidRequestException);
}

namespace {

QByteArray Message(const google::protobuf::MessageLite& message)
{
    return QByteArray::fromStdString(message.SerializeAsString());
}

std::string DecodedFormValue(const QByteArray& body, const QByteArray& name)
{
    return QByteArray::fromBase64(QByteArray::fromStdString(Field(body, name))).toStdString();
}

} // namespace

TEST(SteamChallengeRemoval, StartSendsTheEmptyRequestAndAnExplicitRefusalFails)
{
    SteamStandIn steam;
    lumora::steam::CTwoFactor_RemoveAuthenticatorViaChallengeStart_Response refused;
    refused.set_success(false);
    lumora::steam::CTwoFactor_RemoveAuthenticatorViaChallengeStart_Response started;
    started.set_success(true);
    const struct {
        QByteArray answer;
        bool started;
    } cases[] = {{Message(started), true}, {QByteArray(), true}, {Message(refused), false}};
    for (const auto& c : cases) {
        steam.server.On("/ITwoFactorService/RemoveAuthenticatorViaChallengeStart/v1", Answer(c.answer));
        EXPECT_EQ(Await(steam.client->RemoveAuthenticatorViaChallengeStartSync("access.token")), c.started)
            << c.answer.toHex().constData();
    }
    const auto& sent = steam.server.Requests().at(0);
    EXPECT_EQ(sent.target, "/ITwoFactorService/RemoveAuthenticatorViaChallengeStart/v1"); // the token goes in the form,
                                                                                          // never in the address
    EXPECT_EQ(Field(sent.body, "access_token"), "access.token");
    EXPECT_EQ(sent.body, "input_protobuf_encoded=&access_token=access.token");

    steam.server.On("/ITwoFactorService/RemoveAuthenticatorViaChallengeStart/v1", Answer("\x0a\xff\xff"));
    EXPECT_THROW(Await(steam.client->RemoveAuthenticatorViaChallengeStartSync("access.token")),
                 Veyra::Common::FormatException);
}

TEST(SteamChallengeRemoval, ContinueStoresTheReplacementTokenOnlyOnSuccess)
{
    SteamStandIn steam;
    lumora::steam::CTwoFactor_RemoveAuthenticatorViaChallengeContinue_Response moved;
    moved.set_success(true);
    auto* token = moved.mutable_replacement_token();
    const std::string shared = QByteArray::fromBase64(PublicSharedSecret).toStdString();
    token->set_shared_secret(shared);
    token->set_serial_number(18446744073709551615ULL);
    token->set_revocation_code("R99999");
    token->set_server_time(1'700'000'100);
    token->set_account_name("player");
    token->set_identity_secret(std::string("\x00\x01\x02", 3));
    token->set_secret_1("s1");
    token->set_status(1);
    token->set_steamguard_scheme(2);
    token->set_steamid(76561198000000042ULL);

    // Refusals first: the owner keeps everything.
    lumora::steam::CTwoFactor_RemoveAuthenticatorViaChallengeContinue_Response refused = moved;
    refused.set_success(false);
    lumora::steam::CTwoFactor_RemoveAuthenticatorViaChallengeContinue_Response noToken;
    noToken.set_success(true);
    lumora::steam::CTwoFactor_RemoveAuthenticatorViaChallengeContinue_Response noSecret = moved;
    noSecret.mutable_replacement_token()->clear_shared_secret();
    const std::string steamData = *steam.authenticator.SteamData;
    for (const auto* answer : {&refused, &noToken, &noSecret}) {
        steam.server.On("/ITwoFactorService/RemoveAuthenticatorViaChallengeContinue/v1", Answer(Message(*answer)));
        EXPECT_FALSE(Await(steam.client->RemoveAuthenticatorViaChallengeContinueSync("K7Q2M", "access.token", true)));
        EXPECT_FALSE(steam.authenticator.SecretKey);
        EXPECT_EQ(steam.authenticator.DeviceId, "android:dev ice");
        EXPECT_EQ(steam.authenticator.SteamData, steamData);
        EXPECT_EQ(steam.authenticator.ServerTimeDiff(), 0);
    }

    steam.server.On("/ITwoFactorService/RemoveAuthenticatorViaChallengeContinue/v1", Answer(Message(moved)));
    ASSERT_TRUE(Await(steam.client->RemoveAuthenticatorViaChallengeContinueSync("K7Q2M", "access.token", false)));
    const auto& sent = steam.server.Requests().back();
    EXPECT_EQ(sent.target,
              "/ITwoFactorService/RemoveAuthenticatorViaChallengeContinue/v1"); // the token goes in the form, never in
                                                                                // the address
    EXPECT_EQ(Field(sent.body, "access_token"), "access.token");
    lumora::steam::CTwoFactor_RemoveAuthenticatorViaChallengeContinue_Request request;
    ASSERT_TRUE(request.ParseFromString(DecodedFormValue(sent.body, "input_protobuf_encoded")));
    EXPECT_EQ(request.sms_code(), "K7Q2M");
    // The flag is written even when false.
    EXPECT_TRUE(request.has_generate_new_token());
    EXPECT_FALSE(request.generate_new_token());

    ASSERT_TRUE(steam.authenticator.SecretKey);
    EXPECT_EQ(*steam.authenticator.SecretKey, std::vector<std::uint8_t>(shared.begin(), shared.end()));
    EXPECT_EQ(steam.authenticator.Serial, "18446744073709551615");
    ASSERT_TRUE(steam.authenticator.DeviceId);
    EXPECT_TRUE(steam.authenticator.DeviceId->starts_with("android:"));
    EXPECT_EQ(steam.authenticator.ServerTimeDiff(), 1'700'000'100'000 - LocalNow);
    EXPECT_EQ(steam.authenticator.RecoveryCode(), "R99999");
    EXPECT_EQ(steam.authenticator.SteamId64(), 76561198000000042ULL);
    const auto data = Veyra::Zentrix::Models::SteamConvertSteamDataJsonStruct::Parse(*steam.authenticator.SteamData);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->SharedSecret, PublicSharedSecret);
    EXPECT_EQ(data->IdentitySecret, "AAEC");
    EXPECT_EQ(data->Secret_1, "czE=");
    EXPECT_EQ(data->SerialNumber, "18446744073709551615");
    EXPECT_NE(steam.authenticator.SteamData->find(R"("steamguard_scheme":"2")"), std::string::npos);
    EXPECT_EQ(data->AccountName, "player");
    EXPECT_EQ(data->Uri, "");
    EXPECT_EQ(data->ServerTime, 1'700'000'100);
    EXPECT_EQ(steam.authenticator.SteamData->find("phone_number_hint\":\""), std::string::npos);

    steam.server.On("/ITwoFactorService/RemoveAuthenticatorViaChallengeContinue/v1", Answer("\x12\x05\x0a"));
    EXPECT_THROW(Await(steam.client->RemoveAuthenticatorViaChallengeContinueSync("K7Q2M", "access.token", true)),
                 Veyra::Common::FormatException);
}

TEST(SteamConfirmationPictures, DetailsPageGivesReceivedThenGivenUpPictures)
{
    SteamStandIn steam;
    // Written as Steam writes it: the give-up side first, the sides across several lines.
    const std::string html =
        R"(<div class="tradeoffer_items_header">You will give up your items:</div>)"
        "\n"
        R"(<div class="tradeoffer_item_list"><img src="https://cdn.example/give1.png" x><img src="https://cdn.example/give2.png">)"
        "\n"
        R"(<div style="clear: left"></div><div class="tradeoffer_items_header">You will receive:</div>)"
        R"(<div class="tradeoffer_item_list"><img src="https://cdn.example/get1.png"><div style="clear: both">)";
    nlohmann::json page = {{"success", true}, {"html", html}};
    steam.server.On("/mobileconf/details/42", Answer(QByteArray::fromStdString(page.dump())));

    const auto [receive, give] = Await(steam.client->GetConfirmationItemImageUrls("42"));
    EXPECT_EQ(receive, std::vector<std::string>{"https://cdn.example/get1.png"});
    EXPECT_EQ(give, (std::vector<std::string>{"https://cdn.example/give1.png", "https://cdn.example/give2.png"}));
    // Before any list request the page is asked for without a signature.
    EXPECT_EQ(steam.server.Requests().at(0).target, "/mobileconf/details/42?&");

    // After a list request its signed query is reused.
    steam.server.On("/mobileconf/getlist", Answer(R"({"success":true,"conf":[]})"));
    Await(steam.client->GetConfirmations());
    Await(steam.client->GetConfirmationItemImageUrls("42"));
    EXPECT_EQ(steam.server.Requests().back().target.toStdString(),
              UpperEscapes("/mobileconf/details/42?" + steam.client->SavedConfirmationQuery() + "&"));

    steam.server.On("/mobileconf/details/42", Answer(R"({"Success":false,"html":"<img src=\"x\">"})"));
    const auto [none, nothing] = Await(steam.client->GetConfirmationItemImageUrls("42"));
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(nothing.empty());
    steam.server.On("/mobileconf/details/42", Answer("<html>login</html>"));
    EXPECT_EQ(FailureOf<VovOzozUnauthorisedRequestException>(steam.client->GetConfirmationItemImageUrls("42")),
              "Invalid request from steam: <html>login</html>");
}

TEST(SteamConfirmationPictures, PicturesComeWithTheSessionCookiesAndAreCapped)
{
    SteamStandIn steam;
    steam.server.On("/economy/image/icon", Answer("\x89PNG-bytes"));
    steam.server.On("/economy/image/huge", Answer(QByteArray(SteamClient::MaxPictureBytes + 1, 'x')));

    EXPECT_EQ(Await(steam.client->GetConfirmationPicture(steam.server.Base().toStdString() + "/economy/image/icon")),
              "\x89PNG-bytes");
    ASSERT_EQ(steam.server.Requests().size(), 1U);
    EXPECT_TRUE(steam.server.Requests()[0].Header("Cookie").contains("steamLoginSecure="));
    EXPECT_EQ(steam.server.Requests()[0].Header("User-Agent"), SteamClient::UserAgent);
    EXPECT_THROW(Await(steam.client->GetConfirmationPicture(steam.server.Base().toStdString() + "/economy/image/huge")),
                 VovOzozInvalidRequestException);

    // Addresses outside the web are refused before anything is opened.
    const auto before = steam.server.Requests().size();
    for (const char* address : {"file:///etc/passwd", "ftp://127.0.0.1/x", "not an address", ""}) {
        EXPECT_THROW(Await(steam.client->GetConfirmationPicture(address)), Veyra::Common::ArgumentException) << address;
    }
    EXPECT_EQ(steam.server.Requests().size(), before);
}
