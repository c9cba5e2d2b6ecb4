// SPDX-License-Identifier: GPL-3.0-or-later
// The Steam mobile web client against a Steam stand-in on 127.0.0.1: the request frame, the time
// query, and listing, accepting and cancelling confirmations.
#include "authenticator/SteamClient.h"

#include "authenticator-library/Errors.h"
#include "authenticator-library/SteamFiles.h"

#include "AwaitTask.h"
#include "LocalHttpServer.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace VovOzoz;
using LumoraTest::Await;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;

namespace {

// Drives the client against a local HTTP server that records requests and replies from canned
// routes. The fixture joins that server, an authenticator with a known secret and a client signed
// in with a fixed session. Tests register a route, await a client call, then compare the recorded
// request and the result with values worked out from the same clock, secret and device id. The
// client works on the fixture's authenticator itself, so a clock difference or Steam data changed
// between calls takes effect on the next one. Routes have to be in place before the call that
// needs them.
constexpr std::int64_t LocalNow = 1'700'000'000'123; // injected local clock, Unix ms
constexpr const char* IdentitySecret = "AAJCBcXRPoiUFFcMPQ3VLtGUTxO="; // 20 bytes 00..13

// Captures by value, because the route runs long after the arguments of this call are gone. The
// request is ignored, so one path answers GET and POST alike.
LumoraTest::LocalHttpServer::Route Answer(QByteArray body, int status = 200, QByteArray reason = "OK")
{
    return [=](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.status = status;
        reply.reason = reason;
        reply.body = body;
        return reply;
    };
}

// A client with a session installed, whose web API and community addresses both lead to the local
// server. The client is declared last and so destroyed first, before the authenticator and the
// server it works with.
struct SteamStandIn {
    SteamStandIn()
    {
        // The colon and the space are there to be escaped: the expected queries carry this id as
        // android%3adev+ice.
        authenticator.DeviceId = "android:dev ice";
        // The steamid here differs from the session's on purpose of the comparison: the queries
        // below must carry the session's 76561198000000042 as their "a" value, not this 1.
        authenticator.SteamData = std::string(R"({"identity_secret":")") + IdentitySecret + R"(","steamid":"1"})";
        SteamClient::Options options;
        options.Hosts.WebApi = QUrl(QString::fromLatin1(server.Base()));
        options.Hosts.Community = QUrl(QString::fromLatin1(server.Base()));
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
        // Reads the clock difference anew at each call, so a test has to set the difference before
        // it builds its expected text. The division drops the milliseconds, since the hash is
        // taken over whole seconds.
        const std::int64_t t = (LocalNow + authenticator.ServerTimeDiff()) / 1000;
        return SteamClient::Encode(CreateTimeHash(t, tag, IdentitySecret));
    }
    std::string AlignedSecond() const { return std::to_string((LocalNow + authenticator.ServerTimeDiff()) / 1000); }

    LumoraTest::LocalHttpServer server;
    SteamAuthenticator authenticator;
    std::unique_ptr<SteamClient> client;
};

// The address library writes percent escapes in upper case (RFC 3986 treats both alike).
std::string UpperEscapes(std::string text)
{
    // Raises just the two characters after each percent sign, so %3adev becomes %3Adev while the
    // letters of the signature, where case matters, stay as they are. The length check stops at an
    // escape cut short by the end of the text.
    for (std::size_t i = text.find('%'); i != std::string::npos && i + 2 < text.size(); i = text.find('%', i + 1)) {
        text[i + 1] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
        text[i + 2] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 2])));
    }
    return text;
}

// Awaits the task and returns the text of the expected exception, with Error named by the caller
// and Task deduced. Another kind of exception passes through and fails the test in gtest; no
// exception at all is recorded as a failure and gives an empty text.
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

// A repeated key is written at the place of its first value: cid[], op, cid[] comes out as both
// cid[] values and then op. A missing value still leaves "empty=", a space becomes a plus, and é
// is escaped as its two UTF-8 bytes. Escapes are in lower case, which the signed queries below
// rely on for their exact text.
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

// Checks the frame shared by the requests in three steps: how methods shape the request, how
// statuses become exceptions, and that a missing session stops a request before it is sent.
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
    // PUT is not passed on: the server sees a GET whose target is the bare /ok, with the form left
    // out of the address.
    EXPECT_EQ(Await(steam.client->RequestAsync(base + "/ok", "PUT", form)), "fine");
    const auto& sent = steam.server.Requests();
    ASSERT_EQ(sent.size(), 4U);
    // A GET gets a separator even when there is no form to append: "?" on a bare address, "&" on
    // one that already has a query.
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
    // The cookie joins the Steam id and the access token with two bars, escaped as %7C%7C.
    EXPECT_TRUE(sent[0].Header("Cookie").contains("steamLoginSecure=76561198000000042%7C%7Ctoken.abc"));
    EXPECT_TRUE(sent[0].Header("Cookie").contains("mobileClient=android"));

    EXPECT_EQ(FailureOf<VovOzozInvalidRequestException>(steam.client->RequestAsync(base + "/broken", "GET")),
              "500: Internal Server Error");
    // A status in the 200 range is not enough: 204 fails in the same "status: reason" form as 500.
    EXPECT_EQ(FailureOf<VovOzozInvalidRequestException>(steam.client->RequestAsync(base + "/empty", "GET")),
              "204: No Content");
    // 429 is the exception to that form: its fixed text replaces the status and reason.
    EXPECT_EQ(FailureOf<VovOzozInvalidRequestException>(steam.client->RequestAsync(base + "/busy", "GET")),
              "IP登录请求过于频繁，请稍后重试。");

    steam.client->ClearSession();
    EXPECT_EQ(FailureOf<Veyra::Common::InvalidOperationException>(steam.client->RequestAsync(base + "/ok", "GET")),
              "A Steam session must be installed before making requests.");
    // Four answered requests and three failed ones make seven; the one without a session added
    // none.
    EXPECT_EQ(steam.server.Requests().size(), 7U);
}

// The answer gives seconds as a string, and the difference is kept in milliseconds:
// 1'700'000'042'000 less the local 1'700'000'000'123 is 41'877. The call returns this value and
// also stores it in the authenticator.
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
    // The POST has no body but must still state its length.
    EXPECT_EQ(sent[0].Header("Content-Length"), "0");

    // An answer without a server time is a failure and keeps the difference.
    steam.server.On("/ITwoFactorService/QueryTime/v0001", Answer(R"({"nothing":1})"));
    EXPECT_ANY_THROW(Await(steam.client->SyncTimeAsync()));
    EXPECT_EQ(steam.authenticator.ServerTimeDiff(), 41'877);
}

TEST(SteamClientConfirmations, ListedSignedOnTheSteamClockAndSaved)
{
    SteamStandIn steam;
    // Puts Steam's clock behind the local one, so a query signed with local time would not match:
    // 1'700'000'000'123 - 5'500 = 1'699'999'994'623 ms, which is second 1699999994.
    steam.authenticator.SetServerTimeDiff(-5'500);
    steam.server.On("/mobileconf/getlist", Answer(R"({"success":true,"conf":[
        {"type":2,"id":"11","nonce":"n11","headline":"trade"},{"type":3,"id":"12","nonce":"n12"}]})"));
    const auto confirmations = Await(steam.client->GetConfirmations());
    ASSERT_EQ(confirmations.size(), 2U);
    EXPECT_EQ(confirmations[0].Id, "11");
    EXPECT_EQ(confirmations[1].Nonce, "n12");
    const std::string query = "p=android%3adev+ice&a=76561198000000042&k=" + steam.Signature("list") +
                              "&t=" + steam.AlignedSecond() + "&m=react&tag=list";
    // Compared with a literal, so that the helper's own arithmetic is checked and not just its
    // agreement with the client.
    EXPECT_EQ(steam.AlignedSecond(), "1699999994");
    ASSERT_EQ(steam.server.Requests().size(), 1U);
    // The address on the wire has upper-case escapes, while the saved query keeps the client's
    // lower-case text.
    EXPECT_EQ(steam.server.Requests()[0].target.toStdString(), UpperEscapes("/mobileconf/getlist?" + query));
    EXPECT_EQ(steam.client->SavedConfirmationQuery(), query);

    // needauth is checked before success.
    steam.server.On("/mobileconf/getlist", Answer(R"({"success":false,"needauth":true})"));
    EXPECT_EQ(FailureOf<VovOzozUnauthorisedSteamRequestException>(steam.client->GetConfirmations()), "Unauthorised");
    // Without needauth the same refusal is still an exception, not an empty list.
    steam.server.On("/mobileconf/getlist", Answer(R"({"success":false})"));
    EXPECT_ANY_THROW(Await(steam.client->GetConfirmations()));

    // The identity secret lives in this data, so without it no query can be signed.
    steam.authenticator.SteamData = std::nullopt;
    EXPECT_THROW(Await(steam.client->GetConfirmations()), Veyra::Common::ArgumentException);
}

// Accepting sends op=allow with the tag accept, refusing sends op=cancel with the tag reject, and
// the signature is made over the tag. The ids come first and the nonces after them in the same
// order, so the two are paired by position. Bodies are compared without UpperEscapes, as they do
// not pass through the address library.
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

    // Success has to be the JSON value true: the string "true", a null document and a page that is
    // not JSON count as refusals. They give false and an error text instead of an exception, and
    // an empty body has a text of its own.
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
    // Here a missing token gives false, whereas RequestAsync with no session throws.
    EXPECT_FALSE(Await(steam.client->ConfirmTrade({{"1", "n1"}}, true)));
    EXPECT_EQ(steam.server.Requests().size(), before);
}
