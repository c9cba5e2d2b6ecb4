// SPDX-License-Identifier: GPL-3.0-or-later
// The sign-in flows against a Steam stand-in on 127.0.0.1: it hands out an RSA key, decrypts
// the password with PKCS#1 v1.5 and checks it, asks for codes or approvals, and finishes with
// finalize and cookie transfers; over TLS with a test authority the client must trust
// explicitly. Waits and clocks are injected: no test sleeps.
#include "steam-client/web/SteamAccountService.h"
#include "steam-client/web/SteamSessionService.h"
#include "steam-client/web/SteamTokens.h"

#include "common/core/http/CurlHttpHandler.h"

#include "AwaitTask.h"
#include "LocalHttpServer.h"
#include "MemorySecureStorage.h"
#include "SteamWebStandIn.h"
#include "TestAuthority.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QUrl>

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <map>

using namespace Veyra::SteamClient;
using LumoraTest::Await;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;
using LumoraTest::MakeAuthority;
using LumoraTest::TestAuthority;
namespace P = lumora::steam;

namespace {

// Both services' notion of wall-clock time in these tests stays at this value, so token lifetimes
// are written as offsets from it: UnixNow + 60 is still valid, UnixNow - 1 has just expired.
constexpr std::int64_t UnixNow = 1'800'000'000;
// The session store is keyed by this number as decimal text, hence the std::to_string calls below.
// The checkdevice path in the first test spells the digits out, so the two must change together.
constexpr std::uint64_t AccountId = 76561198000000042ULL;

// Builds a token for AccountId that expires at `exp`. `aud` is the raw JSON text of the audience
// list, not a single name; the default is what the flows accept, and the QR approval test passes
// another list to be refused.
std::string MakeToken(std::int64_t exp, const char* aud = "[\"web\",\"mobile\"]")
{
    return LumoraTest::SteamWeb::MakeToken(AccountId, exp, aud);
}

using LumoraTest::SteamWeb::ParseForm;
// Steam, as far as these flows need it (its account is AccountId, its clock UnixNow).
using SteamStandIn = LumoraTest::SteamWebStandIn;

using MemoryStorage = LumoraTest::MemorySecureStorage;

// One program run: a session store over the shared storage and a sign-in service.
struct Program {
    // With `authority`, the clients trust that certificate authority and no other.
    Program(SteamStandIn& steam, std::shared_ptr<MemoryStorage> storage, QByteArray authority = {})
    {
        // Makes one HTTP handler around the cookie jar it is given. `authority` is captured by
        // value because both services keep a copy of this lambda and call it after the constructor
        // has returned.
        const auto handler = [authority](const std::shared_ptr<Veyra::Common::CookieJar>& jar) {
            Veyra::Common::CurlHttpHandlerOptions options;
            options.CookieContainer = jar;
            options.UseProxy = false;
            // Left empty, this keeps the system's authorities, which is what the plain HTTP tests
            // and the untrusting client of the last test use.
            options.CaCertificatesPem = authority;
            return std::static_pointer_cast<Veyra::Common::HttpMessageHandler>(
                std::make_shared<Veyra::Common::CurlHttpHandler>(options));
        };
        SteamSessionServiceImpl::Options storeOptions;
        storeOptions.MakeHandler = handler;
        storeOptions.Hosts = steam.Hosts();
        storeOptions.Culture = [] { return std::string("en"); };
        // This callback and the Now and Wait ones hold `this`, so a Program has to stay where it
        // was built: in a copy they would still write to the original's fields.
        storeOptions.ShowMessage = [this](const std::string& text) { shown.push_back(text); };
        sessions = std::make_shared<SteamSessionServiceImpl>(std::move(storage), storeOptions);
        SteamAccountService::Options options;
        options.MakeHandler = handler;
        options.Hosts = steam.Hosts();
        options.Culture = [] { return std::string("en"); };
        // Waiting moves only `clock`, never this value, so a token does not run out during a long
        // poll.
        options.UnixNow = [] { return UnixNow; };
        options.Now = [this] { return clock; };
        // Stands in for sleeping: it notes the delay, moves the steady clock on by it and
        // completes at once. The clock has to move, because a loop that ends on a time limit
        // measured with Now would otherwise go on polling. The cancellation token is ignored, as
        // there is no real wait to interrupt.
        options.Wait = [this](std::chrono::milliseconds delay, Veyra::Common::CancellationToken) -> QCoro::Task<> {
            waits.push_back(delay);
            clock += delay;
            co_return;
        };
        // The services refer to each other, so the order is fixed: the store is built first, the
        // account service takes it in its constructor, and the store is handed the account service
        // last.
        accounts = std::make_shared<SteamAccountService>(sessions, options);
        sessions->SetAccountService(accounts);
    }

    std::shared_ptr<SteamSessionServiceImpl> sessions;
    std::shared_ptr<SteamAccountService> accounts;
    // Starts at the clock's epoch and is moved by Wait alone, so elapsed time is exactly the sum
    // of `waits`.
    std::chrono::steady_clock::time_point clock{};
    // Delays in the order they were asked for; tests compare both their number and their lengths.
    std::vector<std::chrono::milliseconds> waits;
    // Messages the session store wanted the user to see, oldest first.
    std::vector<std::string> shown;
};

std::shared_ptr<Models::SteamLoginState> Credentials(const char* password)
{
    auto state = std::make_shared<Models::SteamLoginState>();
    state->Username = "alice";
    state->Password = password;
    return state;
}

} // namespace

TEST(SteamPasswordSignIn, EmailCodeThenSessionWithTransferredCookies)
{
    SteamStandIn steam;
    Program program(steam, std::make_shared<MemoryStorage>());
    auto state = Credentials("hunter2");
    Await(program.accounts->DoLoginV2Async(state, P::k_EAuthTokenPlatformType_WebBrowser));
    EXPECT_TRUE(state->RequiresEmailAuth);
    EXPECT_EQ(state->Message, "An email verification code is required.");
    EXPECT_FALSE(state->Password); // gone once encrypted
    EXPECT_EQ(state->SessionId, "STORESESSION");
    EXPECT_EQ(steam.server.Hits("/jwt/checkdevice/76561198000000042"), 1);
    EXPECT_EQ(steam.lastCredentials.platform_type(), P::k_EAuthTokenPlatformType_WebBrowser);
    EXPECT_EQ(steam.lastCredentials.website_id(), "Community");

    // The second call gets the same state, which makes it a continuation: it carries on the
    // attempt begun above and needs no password, which is gone by now.
    state->EmailCode = "ABCDE";
    Await(program.accounts->DoLoginV2Async(state, P::k_EAuthTokenPlatformType_WebBrowser));
    EXPECT_TRUE(state->Success);
    EXPECT_FALSE(state->Message);
    // Counted over both rounds: still 1, so entering the code did not open a second authentication
    // session.
    EXPECT_EQ(steam.server.Hits("/IAuthenticationService/BeginAuthSessionViaCredentials/v1"), 1);
    // The session id picked up from the store page in the first round has to reach finalize in the
    // second.
    EXPECT_EQ(steam.finalizeFields["sessionid"], "STORESESSION");
    EXPECT_EQ(steam.finalizeFields["nonce"], QByteArray::fromStdString(*state->RefreshToken));
    EXPECT_EQ(steam.server.Hits("/transfer"), 1);
    const auto session = program.sessions->RentSession(std::to_string(AccountId));
    // Fatal on purpose, since the lines below dereference the session.
    ASSERT_TRUE(session && session->HttpClient);
    EXPECT_EQ(session->RefreshToken, *state->RefreshToken);
    bool transferred = false;
    // Named so that the snapshot lives through the loop. In a range-for over chained calls, a
    // temporary in the middle of the chain may be destroyed before the first pass.
    const auto held = session->CookieContainer->Snapshot();
    for (const auto& cookie : held.GetAllCookies())
        transferred = transferred || cookie.Value() == "transferred";
    EXPECT_TRUE(transferred);
    // No request carried the password or a token in its address.
    for (const auto& request : steam.server.Requests()) {
        EXPECT_FALSE(request.target.contains("hunter2"));
        // A JSON Web Token starts with its Base64 encoded header, and a JSON object opening with
        // {" followed by a lowercase letter encodes to "eyJ". One short text therefore catches
        // access and refresh tokens alike.
        EXPECT_FALSE(request.target.contains("eyJ"));
    }
}

TEST(SteamPasswordSignIn, RefusalsAndBadInput)
{
    SteamStandIn steam;
    Program program(steam, std::make_shared<MemoryStorage>());
    auto wrong = Credentials("hunter3");
    Await(program.accounts->DoLoginV2Async(wrong, P::k_EAuthTokenPlatformType_WebBrowser));
    EXPECT_EQ(wrong->Message, "Please check your password and account name and try again.");
    // With no client id in the state there is no attempt to continue, so the next call begins a
    // new one.
    EXPECT_FALSE(wrong->ClientId);
    EXPECT_FALSE(wrong->Success);

    // Taken here so that the comparison below covers the next two refusals together: non-ASCII and
    // empty input must be turned down before any request is sent, even for the RSA key.
    const int before = static_cast<int>(steam.server.Requests().size());
    auto accented = Credentials("hünter2");
    Await(program.accounts->DoLoginV2Async(accented, P::k_EAuthTokenPlatformType_WebBrowser));
    EXPECT_EQ(accented->Message, "The Steam account name and password may only contain ASCII characters.");
    EXPECT_EQ(accented->Password, "hünter2"); // refused, not stripped
    auto empty = Credentials("");
    Await(program.accounts->DoLoginV2Async(empty, P::k_EAuthTokenPlatformType_WebBrowser));
    EXPECT_EQ(empty->Message, "Please enter a valid Steam account name and password.");
    EXPECT_EQ(static_cast<int>(steam.server.Requests().size()), before);
    // An unsupported platform type is a caller's mistake and throws, whereas the bad user input
    // above is reported through Message.
    EXPECT_THROW(Await(program.accounts->DoLoginV2Async(Credentials("x"), P::k_EAuthTokenPlatformType_SteamClient)),
                 Veyra::Common::ArgumentOutOfRangeException);

    // A wrong code: the poll gives no token, the attempt starts afresh.
    auto state = Credentials("hunter2");
    Await(program.accounts->DoLoginV2Async(state, P::k_EAuthTokenPlatformType_WebBrowser));
    state->EmailCode = "WRONG";
    Await(program.accounts->DoLoginV2Async(state, P::k_EAuthTokenPlatformType_WebBrowser));
    EXPECT_EQ(state->Message, "Login failed. Please check the verification code you entered.");
    // The failed attempt is forgotten, unlike an unconfirmed phone approval, which keeps its
    // client id.
    EXPECT_FALSE(state->ClientId);
}

TEST(SteamPasswordSignIn, PhoneApprovalIsPolledUntilApprovedOrTheTimeLimit)
{
    SteamStandIn steam;
    steam.confirmation = P::k_EAuthSessionGuardType_DeviceConfirmation;
    // The third poll is the one that succeeds. The first poll comes without a delay, so three
    // polls have two waits between them, each of the 5 seconds set as the interval.
    steam.pollsBeforeApproval = 3;
    steam.pollInterval = 5;
    Program program(steam, std::make_shared<MemoryStorage>());
    auto state = Credentials("hunter2");
    Await(program.accounts->DoLoginV2Async(state, P::k_EAuthTokenPlatformType_WebBrowser));
    EXPECT_TRUE(state->Success);
    EXPECT_EQ(steam.server.Hits("/IAuthenticationService/PollAuthSessionStatus/v1"), 3);
    EXPECT_EQ(program.waits, (std::vector<std::chrono::milliseconds>(2, std::chrono::seconds(5))));

    // No number of polls is set here, so approval does not come and only the time limit ends the
    // loop.
    SteamStandIn never;
    never.confirmation = P::k_EAuthSessionGuardType_DeviceConfirmation;
    Program waiting(never, std::make_shared<MemoryStorage>());
    auto pending = Credentials("hunter2");
    Await(waiting.accounts->DoLoginV2Async(pending, P::k_EAuthTokenPlatformType_WebBrowser));
    EXPECT_FALSE(pending->Success);
    EXPECT_EQ(pending->Message, "Steam mobile login has not been confirmed. Complete verification and try again.");
    EXPECT_TRUE(pending->ClientId); // a later round polls again
    // One immediate poll and 120 more, each after a wait. At 5 seconds a wait, that is 600 seconds
    // on the injected clock, passed without any real delay.
    EXPECT_EQ(never.server.Hits("/IAuthenticationService/PollAuthSessionStatus/v1"), 121);
}

TEST(SteamPasswordSignIn, StorePageServerErrorsAreRetriedWithGrowingWaits)
{
    SteamStandIn steam;
    // Two failures, then the page loads: the waits are 1 and 2 seconds, and the sign-in goes on to
    // ask for the email code as usual.
    steam.storeFailures = 2;
    Program program(steam, std::make_shared<MemoryStorage>());
    auto state = Credentials("hunter2");
    Await(program.accounts->DoLoginV2Async(state, P::k_EAuthTokenPlatformType_WebBrowser));
    EXPECT_TRUE(state->RequiresEmailAuth);
    ASSERT_EQ(program.waits.size(), 2U);
    EXPECT_EQ(program.waits[0], std::chrono::seconds(1));
    EXPECT_EQ(program.waits[1], std::chrono::seconds(2));

    SteamStandIn down;
    // More failures than the service has tries, so the error reaches the caller.
    down.storeFailures = 10;
    Program failing(down, std::make_shared<MemoryStorage>());
    EXPECT_THROW(
        Await(failing.accounts->DoLoginV2Async(Credentials("hunter2"), P::k_EAuthTokenPlatformType_WebBrowser)),
        Veyra::Common::HttpRequestException);
    // The first request and three retries.
    EXPECT_EQ(down.server.Hits("/login/"), 4);
    // The store page comes before the credentials, so nothing derived from the password has been
    // sent when it fails.
    EXPECT_EQ(down.server.Hits("/IAuthenticationService/BeginAuthSessionViaCredentials/v1"), 0);
}

TEST(SteamQrSignIn, ShowsRenewedCodesAndFinishesOnceApproved)
{
    SteamStandIn steam;
    steam.renewUrlOnce = true;
    steam.pollsBeforeApproval = 3;
    Program program(steam, std::make_shared<MemoryStorage>());
    auto state = std::make_shared<Models::SteamLoginState>();
    // Collects challenge addresses and is separate from Program::shown, which takes the session
    // store's messages.
    std::vector<std::string> shown;
    Await(program.accounts->DoLoginWithQRCodeAsync(
        state,
        [&](const P::CAuthentication_BeginAuthSessionViaQR_Response& reply) -> QCoro::Task<bool> {
            shown.push_back(reply.challenge_url());
            // True lets the sign-in go on to polling; false ends it, as the canceled case below
            // shows.
            co_return true;
        },
        P::k_EAuthTokenPlatformType_WebBrowser, std::string("lumora-test")));
    EXPECT_TRUE(state->Success);
    // The state started out empty, so the name and the Steam id can only have come from the
    // sign-in itself.
    EXPECT_EQ(state->Username, "alice");
    EXPECT_EQ(state->SteamIdText, std::to_string(AccountId));
    EXPECT_EQ(shown, (std::vector<std::string>{"https://s.team/q/1/777", "https://s.team/q/1/778"}));
    EXPECT_EQ(program.waits, (std::vector<std::chrono::milliseconds>(2, std::chrono::seconds(5))));
    EXPECT_TRUE(program.sessions->RentSession(std::to_string(AccountId)));

    // A user who gives up is told so.
    auto canceled = std::make_shared<Models::SteamLoginState>();
    Await(program.accounts->DoLoginWithQRCodeAsync(
        canceled,
        [](const P::CAuthentication_BeginAuthSessionViaQR_Response&) -> QCoro::Task<bool> { co_return false; },
        P::k_EAuthTokenPlatformType_WebBrowser));
    EXPECT_EQ(canceled->Message, "QR code login was canceled.");
}

TEST(SteamQrApproval, SendsTheUsersChoiceWithTheTokenInTheBody)
{
    SteamStandIn steam;
    Program program(steam, std::make_shared<MemoryStorage>());
    const std::string token = MakeToken(UnixNow + 600);
    const Models::SteamLoginQrChallenge challenge{1, 777};
    // The two flags differ, so mixing them up would show in confirm() below. The last one is the
    // user's choice, here a refusal, which is signed and sent just like an approval.
    Await(program.accounts->ApproveQrAuthSessionAsync(token, challenge, AccountId, {1, 2, 3}, true, false));
    EXPECT_FALSE(steam.confirmation_.confirm());
    EXPECT_EQ(steam.confirmation_.steamid(), AccountId);
    // Computed with the product's own function, so this checks which challenge, account and secret
    // go into the signature and that its bytes arrive whole. The string is built from a range
    // because the signature is binary and may contain zero bytes.
    const auto expected = CreateQrAuthSignature(challenge, AccountId, std::vector<std::uint8_t>{1, 2, 3});
    EXPECT_EQ(steam.confirmation_.signature(), std::string(expected.begin(), expected.end()));
    EXPECT_EQ(steam.confirmationToken, QByteArray::fromStdString(token));
    EXPECT_FALSE(steam.server.Requests().back().target.contains("access_token"));

    // The three calls below must fail on their arguments alone; the unchanged count at the end
    // proves that none of them reached the server.
    const int sent = static_cast<int>(steam.server.Requests().size());
    // The token is unexpired and for the right account; only its audience list differs from the
    // accepted one.
    EXPECT_THROW(Await(program.accounts->ApproveQrAuthSessionAsync(MakeToken(UnixNow + 600, "[\"mobile\",\"derive\"]"),
                                                                   challenge, AccountId, {1}, true)),
                 Veyra::Common::ArgumentException);
    // The account asked for has to be the one the token was issued to.
    EXPECT_THROW(Await(program.accounts->ApproveQrAuthSessionAsync(token, challenge, AccountId + 1, {1}, true)),
                 Veyra::Common::ArgumentException);
    // An empty secret cannot sign anything and is refused.
    EXPECT_THROW(Await(program.accounts->ApproveQrAuthSessionAsync(token, challenge, AccountId, {}, true)),
                 Veyra::Common::ArgumentException);
    EXPECT_EQ(static_cast<int>(steam.server.Requests().size()), sent);
}

TEST(SteamPhoneStatus, TokenTravelsInTheFormAndTheReplyIsRead)
{
    SteamStandIn steam;
    QByteArray sentToken;
    QByteArray reply = R"({"response":{"verified_phone":true}})";
    // The handler captures by reference, so assigning to `reply` between calls changes the next
    // answer, and `sentToken` holds what the latest request carried.
    steam.server.On("/IPhoneService/AccountPhoneStatus/v1", [&](const HttpTestRequest& request) {
        sentToken = ParseForm(request.body)["access_token"];
        HttpTestReply answer;
        answer.body = reply;
        return answer;
    });
    Program program(steam, std::make_shared<MemoryStorage>());
    EXPECT_EQ(Await(program.accounts->CheckAccountPhoneStatus("tok en")), std::optional<bool>(true));
    EXPECT_EQ(sentToken, "tok en");
    EXPECT_FALSE(steam.server.Requests().back().target.contains("access_token"));

    // A reply without the field reads as false, not as an empty optional.
    reply = R"({"response":{}})";
    EXPECT_EQ(Await(program.accounts->CheckAccountPhoneStatus("t")), std::optional<bool>(false));
    // A body that is not JSON throws, so the caller can tell a broken answer from an unverified
    // phone.
    reply = "not json";
    EXPECT_THROW(Await(program.accounts->CheckAccountPhoneStatus("t")), Veyra::Common::FormatException);
}

TEST(SteamMobileSignIn, TwoFactorCodeRoundThenTokens)
{
    SteamStandIn steam;
    steam.confirmation = P::k_EAuthSessionGuardType_DeviceCode;
    Program program(steam, std::make_shared<MemoryStorage>());
    auto state = Credentials("hunter2");
    Await(program.accounts->DoLoginV2Async(state, P::k_EAuthTokenPlatformType_MobileApp));
    EXPECT_TRUE(state->Requires2FA);
    EXPECT_EQ(state->Message, "A two-factor authentication code is required.");
    EXPECT_EQ(steam.lastCredentials.device_details().os_type(), -500);
    // Codes from the authenticator go into their own field, not EmailCode; the guard type the
    // server asks for decides which of the two is requested.
    state->TwofactorCode = "ABCDE";
    Await(program.accounts->DoLoginV2Async(state, P::k_EAuthTokenPlatformType_MobileApp));
    EXPECT_TRUE(state->Success);
    // The request flag from the first round has to be cleared, or the caller would keep asking for
    // a code after success.
    EXPECT_FALSE(state->Requires2FA);

    auto wrong = Credentials("nope");
    Await(program.accounts->DoLoginV2Async(wrong, P::k_EAuthTokenPlatformType_MobileApp));
    EXPECT_EQ(wrong->Message, "Please check your password and account name and try again.");
}

TEST(SteamSessionStore, RememberedSessionSurvivesARestartAndIsRefreshedOnce)
{
    SteamStandIn steam;
    // Shared by every Program below and outliving them all. Each block is one run of the program:
    // its services end with the block, and only what is in here carries over to the next.
    auto storage = std::make_shared<MemoryStorage>();
    {
        Program first(steam, storage);
        auto session = std::make_shared<Models::SteamSession>();
        session->SteamId = std::to_string(AccountId);
        // Still valid for 60 seconds on the fixed clock, so the second run must restore the
        // session without asking for a new token, hence the 0 hits below.
        session->AccessToken = MakeToken(UnixNow + 60);
        session->RefreshToken = "refresh-1";
        EXPECT_TRUE(Await(first.sessions->SaveSession(session)));
    }
    EXPECT_FALSE(storage->values.at(QStringLiteral("CurrentSteamUser")).contains(' '));
    {
        Program second(steam, storage);
        const auto restored = Await(second.sessions->LoadSession());
        ASSERT_TRUE(restored);
        EXPECT_EQ(restored->RefreshToken, "refresh-1");
        // Compares pointers: the store lends out the very object LoadSession returned, not an
        // equal copy.
        EXPECT_EQ(second.sessions->RentSession(std::to_string(AccountId)), restored);
        EXPECT_EQ(restored->CookieContainer->Snapshot().GetAllCookies().Count(), 2U); // one domain here
        EXPECT_EQ(steam.server.Hits("/IAuthenticationService/GenerateAccessTokenForApp/v1/"), 0);

        EXPECT_TRUE(Await(second.sessions->UnlockParental(std::to_string(AccountId), "1234")));
        EXPECT_FALSE(Await(second.sessions->UnlockParental(std::to_string(AccountId), "9999")));
        // Each UnlockParental call sends two requests with a session id, so the accepted and the
        // refused PIN together give four.
        ASSERT_EQ(steam.unlockSessionIds.size(), 4U);
        EXPECT_EQ(steam.unlockSessionIds[0].size(), 32);
        // No session is held for id "1", so there is nothing to unlock, and the call throws
        // instead of returning false as it does for a wrong PIN.
        EXPECT_THROW(Await(second.sessions->UnlockParental("1", "1234")), Veyra::Common::ArgumentNullException);
    }
    // The stored access token has expired: renewed once through the refresh token.
    {
        Program third(steam, storage);
        auto session = std::make_shared<Models::SteamSession>();
        session->SteamId = std::to_string(AccountId);
        session->AccessToken = MakeToken(UnixNow - 1);
        session->RefreshToken = "refresh-1";
        // Saving does not look at the expiry; the expired token is noticed when the session is
        // loaded.
        ASSERT_TRUE(Await(third.sessions->SaveSession(session)));
        const auto restored = Await(third.sessions->LoadSession());
        ASSERT_TRUE(restored);
        EXPECT_TRUE(third.accounts->IsAccessTokenValid(restored->AccessToken));
        EXPECT_EQ(steam.server.Hits("/IAuthenticationService/GenerateAccessTokenForApp/v1/"), 1);
        EXPECT_EQ(steam.refreshFields["refresh_token"], "refresh-1");
        EXPECT_EQ(steam.refreshFields["steamid"], QByteArray::number(static_cast<qulonglong>(AccountId)));
    }
    // Steam no longer honours the refresh token: the remembered session ends with a message.
    {
        steam.refreshRevoked = true;
        Program fourth(steam, storage);
        auto session = std::make_shared<Models::SteamSession>();
        session->SteamId = std::to_string(AccountId);
        session->AccessToken = MakeToken(UnixNow - 1);
        session->RefreshToken = "revoked";
        ASSERT_TRUE(Await(fourth.sessions->SaveSession(session)));
        EXPECT_FALSE(Await(fourth.sessions->LoadSession()));
        EXPECT_EQ(fourth.shown,
                  (std::vector<std::string>{"The saved Steam sign-in has expired. Please sign in again."}));
        // A refused renewal also deletes the stored session, so the next start does not repeat the
        // message, and the store no longer lends it out.
        EXPECT_TRUE(storage->values.empty());
        EXPECT_FALSE(fourth.sessions->RentSession(std::to_string(AccountId)));
    }
    // Stored text that is not a session is reported and gives nothing.
    {
        // Written past the session store, straight under the key it reads, since SaveSession would
        // not produce such text.
        storage->values[QStringLiteral("CurrentSteamUser")] = "{not json";
        Program fifth(steam, storage);
        EXPECT_FALSE(Await(fifth.sessions->LoadSession()));
        EXPECT_EQ(fifth.shown.size(), 1U);
    }
}

TEST(SteamTokenRefresh, ReplyShapes)
{
    SteamStandIn steam;
    Program program(steam, std::make_shared<MemoryStorage>());
    EXPECT_TRUE(Await(program.accounts->RefreshAccessToken(AccountId, "r")));
    steam.refreshRevoked = true;
    // A refused renewal is an empty result and not an exception.
    EXPECT_FALSE(Await(program.accounts->RefreshAccessToken(AccountId, "r")));
}

TEST(SteamPasswordSignIn, OverTlsTrustingOnlyTheTestAuthority)
{
    const LumoraTest::TestAuthority authority = LumoraTest::MakeAuthority();
    SteamStandIn steam(authority.Server);
    Program program(steam, std::make_shared<MemoryStorage>(), authority.CaPem);
    auto state = Credentials("hunter2");
    Await(program.accounts->DoLoginV2Async(state, P::k_EAuthTokenPlatformType_WebBrowser));
    ASSERT_TRUE(state->RequiresEmailAuth);
    state->EmailCode = "ABCDE";
    Await(program.accounts->DoLoginV2Async(state, P::k_EAuthTokenPlatformType_WebBrowser));
    EXPECT_TRUE(state->Success);
    const auto session = program.sessions->RentSession(std::to_string(AccountId));
    ASSERT_TRUE(session);
    // Saving has to work over TLS as well, with the session whose client was made by the same
    // handler.
    EXPECT_TRUE(Await(program.sessions->SaveSession(session)));

    // A client that trusts only the system's authorities refuses the stand-in.
    Program untrusting(steam, std::make_shared<MemoryStorage>());
    EXPECT_THROW(
        Await(untrusting.accounts->DoLoginV2Async(Credentials("hunter2"), P::k_EAuthTokenPlatformType_WebBrowser)),
        Veyra::Common::HttpRequestException);
}
