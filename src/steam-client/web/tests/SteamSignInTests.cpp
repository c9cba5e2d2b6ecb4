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
#include "TestAuthority.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QUrl>

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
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

constexpr std::int64_t UnixNow = 1'800'000'000;
constexpr std::uint64_t AccountId = 76561198000000042ULL;

std::string MakeToken(std::int64_t exp, const char* aud = "[\"web\",\"mobile\"]")
{
    const std::string payload = "{\"aud\":" + std::string(aud) + ",\"exp\":" + std::to_string(exp) + ",\"sub\":\"" +
                                std::to_string(AccountId) + "\"}";
    return "eyJhbGciOiJFZERTQSJ9." +
           QByteArray::fromStdString(payload)
               .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
               .toStdString() +
           ".c2ln";
}

std::map<QByteArray, QByteArray> ParseForm(const QByteArray& body)
{
    std::map<QByteArray, QByteArray> fields;
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq > 0) {
            fields[pair.left(eq)] = QByteArray::fromPercentEncoding(pair.mid(eq + 1));
        }
    }
    return fields;
}

// The value of a multipart part.
QByteArray Part(const QByteArray& body, const QByteArray& name)
{
    const QByteArray marker = "name=\"" + name + "\"\r\n\r\n";
    const qsizetype at = body.indexOf(marker);
    if (at < 0) {
        return {};
    }
    const qsizetype start = at + marker.size();
    return body.mid(start, body.indexOf("\r\n", start) - start);
}

template <class M>
M Decode(const QByteArray& base64)
{
    M message;
    EXPECT_TRUE(message.ParseFromString(QByteArray::fromBase64(base64).toStdString()));
    return message;
}

HttpTestReply Proto(const google::protobuf::MessageLite& message, const char* eresult = "1")
{
    HttpTestReply reply;
    reply.headers.append(std::make_pair(QByteArray("X-eresult"), QByteArray(eresult)));
    reply.body = QByteArray::fromStdString(message.SerializeAsString());
    return reply;
}

// Steam, as far as these flows need it.
class SteamStandIn
{
public:
    explicit SteamStandIn(std::optional<QSslConfiguration> tls = std::nullopt) : server(std::move(tls))
    {
        key_ = EVP_RSA_gen(1024);
        BIGNUM* n = nullptr;
        BIGNUM* e = nullptr;
        EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_RSA_N, &n);
        EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_RSA_E, &e);
        char* nHex = BN_bn2hex(n);
        char* eHex = BN_bn2hex(e);
        modHex_ = nHex;
        expHex_ = eHex;
        OPENSSL_free(nHex);
        OPENSSL_free(eHex);
        BN_free(n);
        BN_free(e);

        server.On("/login/", [this](const HttpTestRequest&) {
            HttpTestReply reply;
            if (storeFailures > 0) {
                --storeFailures;
                reply.status = 503;
                reply.reason = "Service Unavailable";
                return reply;
            }
            reply.headers.append(
                std::make_pair(QByteArray("Set-Cookie"), QByteArray("sessionid=STORESESSION; Path=/")));
            return reply;
        });
        const auto key = [this](const HttpTestRequest&) {
            P::CAuthentication_GetPasswordRSAPublicKey_Response reply;
            reply.set_publickey_mod(modHex_);
            reply.set_publickey_exp(expHex_);
            reply.set_timestamp(4242);
            return Proto(reply);
        };
        server.On("/IAuthenticationService/GetPasswordRSAPublicKey/v1", key);
        server.On("/IAuthenticationService/GetPasswordRSAPublicKey/v1/", key);
        const auto credentials = [this](const HttpTestRequest& request) {
            const QByteArray field = request.Header("Content-Type").startsWith("multipart")
                                         ? Part(request.body, "input_protobuf_encoded")
                                         : ParseForm(request.body)["input_protobuf_encoded"];
            const auto begin = Decode<P::CAuthentication_BeginAuthSessionViaCredentials_Request>(field);
            lastCredentials = begin;
            if (begin.encryption_timestamp() != 4242 || Decrypt(begin.encrypted_password()) != "hunter2") {
                HttpTestReply refused;
                refused.headers.append(std::make_pair(QByteArray("X-eresult"), QByteArray("5")));
                return refused;
            }
            P::CAuthentication_BeginAuthSessionViaCredentials_Response reply;
            reply.set_client_id(11);
            reply.set_request_id("rq");
            reply.set_steamid(AccountId);
            reply.add_allowed_confirmations()->set_confirmation_type(confirmation);
            reply.set_interval(pollInterval);
            return Proto(reply);
        };
        server.On("/IAuthenticationService/BeginAuthSessionViaCredentials/v1", credentials);
        server.On("/IAuthenticationService/BeginAuthSessionViaCredentials/v1/", credentials);
        server.On("/jwt/checkdevice/" + QByteArray::number(static_cast<qulonglong>(AccountId)),
                  [](const HttpTestRequest&) { return HttpTestReply{}; });
        const auto code = [this](const HttpTestRequest& request) {
            const QByteArray field = request.Header("Content-Type").startsWith("multipart")
                                         ? Part(request.body, "input_protobuf_encoded")
                                         : ParseForm(request.body)["input_protobuf_encoded"];
            const auto update = Decode<P::CAuthentication_UpdateAuthSessionWithSteamGuardCode_Request>(field);
            approved = update.code() == "ABCDE" && update.client_id() == 11 && update.steamid() == AccountId;
            return Proto(P::CAuthentication_UpdateAuthSessionWithSteamGuardCode_Response());
        };
        server.On("/IAuthenticationService/UpdateAuthSessionWithSteamGuardCode/v1", code);
        server.On("/IAuthenticationService/UpdateAuthSessionWithSteamGuardCode/v1/", code);
        const auto poll = [this](const HttpTestRequest&) {
            P::CAuthentication_PollAuthSessionStatus_Response reply;
            if (pollsBeforeApproval > 0 && --pollsBeforeApproval == 0) {
                approved = true;
            }
            if (approved) {
                reply.set_refresh_token(MakeToken(UnixNow + 86400));
                reply.set_access_token(MakeToken(UnixNow + 3600));
                reply.set_account_name("alice");
            } else if (renewUrlOnce) {
                renewUrlOnce = false;
                reply.set_new_challenge_url("https://s.team/q/1/778");
            }
            return Proto(reply);
        };
        server.On("/IAuthenticationService/PollAuthSessionStatus/v1", poll);
        server.On("/IAuthenticationService/PollAuthSessionStatus/v1/", poll);
        server.On("/IAuthenticationService/BeginAuthSessionViaQR/v1/", [](const HttpTestRequest&) {
            P::CAuthentication_BeginAuthSessionViaQR_Response reply;
            reply.set_client_id(777);
            reply.set_challenge_url("https://s.team/q/1/777");
            reply.set_request_id("qr");
            reply.set_interval(5);
            return Proto(reply);
        });
        server.On("/jwt/finalizelogin", [this](const HttpTestRequest& request) {
            finalizeFields = ParseForm(request.body);
            HttpTestReply reply;
            reply.body = "{\"steamID\":\"" + QByteArray::number(static_cast<qulonglong>(AccountId)) +
                         "\",\"transfer_info\":[{\"url\":\"" + server.Base() +
                         "/transfer\",\"params\":{\"nonce\":\"n1\",\"auth\":\"a1\"}},"
                         "{\"url\":\"https://help.invalid/login/settoken\"}]}";
            return reply;
        });
        server.On("/transfer", [](const HttpTestRequest&) {
            HttpTestReply reply;
            reply.headers.append(
                std::make_pair(QByteArray("Set-Cookie"), QByteArray("steamLoginSecure=transferred; Path=/")));
            return reply;
        });
        server.On("/IAuthenticationService/GenerateAccessTokenForApp/v1/", [this](const HttpTestRequest& request) {
            refreshFields = ParseForm(request.body);
            HttpTestReply reply;
            reply.status = refreshRevoked ? 401 : 200;
            reply.body = refreshRevoked ? QByteArray("{\"response\":{}}")
                                        : "{\"response\":{\"access_token\":\"" +
                                              QByteArray::fromStdString(MakeToken(UnixNow + 7200)) + "\"}}";
            return reply;
        });
        server.On("/IAuthenticationService/UpdateAuthSessionWithMobileConfirmation/v1/",
                  [this](const HttpTestRequest& request) {
                      confirmation_ = Decode<P::CAuthentication_UpdateAuthSessionWithMobileConfirmation_Request>(
                          Part(request.body, "input_protobuf_encoded"));
                      confirmationToken = Part(request.body, "access_token");
                      return Proto(P::CAuthentication_UpdateAuthSessionWithMobileConfirmation_Response());
                  });
        server.On("/parental/ajaxunlock/", [this](const HttpTestRequest& request) {
            HttpTestReply reply;
            reply.body = Part(request.body, "pin") == "1234" ? "{\"success\":true}" : "{\"success\":false}";
            unlockSessionIds.push_back(Part(request.body, "sessionid"));
            return reply;
        });
    }
    ~SteamStandIn() { EVP_PKEY_free(key_); }

    std::string Decrypt(const std::string& base64) const
    {
        const QByteArray cipher = QByteArray::fromBase64(QByteArray::fromStdString(base64));
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key_, nullptr);
        EVP_PKEY_decrypt_init(ctx);
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
        std::size_t size = 512;
        std::string plain(size, '\0');
        const int ok = EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(plain.data()), &size,
                                        reinterpret_cast<const unsigned char*>(cipher.constData()),
                                        static_cast<std::size_t>(cipher.size()));
        EVP_PKEY_CTX_free(ctx);
        plain.resize(ok > 0 ? size : 0);
        return plain;
    }

    SteamWebHosts Hosts() const
    {
        SteamWebHosts hosts;
        const QUrl base(QString::fromLatin1(server.Base()));
        hosts.WebApi = hosts.Store = hosts.Login = hosts.Community = base;
        hosts.HelpHost = QStringLiteral("help.invalid");
        hosts.BroadcastHost = QStringLiteral("broadcast.invalid");
        hosts.CommunityCookieDomain = hosts.StoreCookieDomain = "127.0.0.1";
        return hosts;
    }

    LumoraTest::LocalHttpServer server;
    P::EAuthSessionGuardType confirmation = P::k_EAuthSessionGuardType_EmailCode;
    P::CAuthentication_BeginAuthSessionViaCredentials_Request lastCredentials;
    P::CAuthentication_UpdateAuthSessionWithMobileConfirmation_Request confirmation_;
    QByteArray confirmationToken;
    std::map<QByteArray, QByteArray> finalizeFields;
    std::map<QByteArray, QByteArray> refreshFields;
    std::vector<QByteArray> unlockSessionIds;
    bool approved = false;
    bool refreshRevoked = false;
    bool renewUrlOnce = false;
    int pollsBeforeApproval = 0;
    int storeFailures = 0;
    float pollInterval = 0;

private:
    EVP_PKEY* key_ = nullptr;
    std::string modHex_;
    std::string expHex_;
};

using MemoryStorage = LumoraTest::MemorySecureStorage;

// One program run: a session store over the shared storage and a sign-in service.
struct Program {
    // With `authority`, the clients trust that certificate authority and no other.
    Program(SteamStandIn& steam, std::shared_ptr<MemoryStorage> storage, QByteArray authority = {})
    {
        const auto handler = [authority](const std::shared_ptr<Veyra::Common::CookieJar>& jar) {
            Veyra::Common::CurlHttpHandlerOptions options;
            options.CookieContainer = jar;
            options.UseProxy = false;
            options.CaCertificatesPem = authority;
            return std::static_pointer_cast<Veyra::Common::HttpMessageHandler>(
                std::make_shared<Veyra::Common::CurlHttpHandler>(options));
        };
        SteamSessionServiceImpl::Options storeOptions;
        storeOptions.MakeHandler = handler;
        storeOptions.Hosts = steam.Hosts();
        storeOptions.Culture = [] { return std::string("en"); };
        storeOptions.ShowMessage = [this](const std::string& text) { shown.push_back(text); };
        sessions = std::make_shared<SteamSessionServiceImpl>(std::move(storage), storeOptions);
        SteamAccountService::Options options;
        options.MakeHandler = handler;
        options.Hosts = steam.Hosts();
        options.Culture = [] { return std::string("en"); };
        options.UnixNow = [] { return UnixNow; };
        options.Now = [this] { return clock; };
        options.Wait = [this](std::chrono::milliseconds delay, Veyra::Common::CancellationToken) -> QCoro::Task<> {
            waits.push_back(delay);
            clock += delay;
            co_return;
        };
        accounts = std::make_shared<SteamAccountService>(sessions, options);
        sessions->SetAccountService(accounts);
    }

    std::shared_ptr<SteamSessionServiceImpl> sessions;
    std::shared_ptr<SteamAccountService> accounts;
    std::chrono::steady_clock::time_point clock{};
    std::vector<std::chrono::milliseconds> waits;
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

    state->EmailCode = "ABCDE";
    Await(program.accounts->DoLoginV2Async(state, P::k_EAuthTokenPlatformType_WebBrowser));
    EXPECT_TRUE(state->Success);
    EXPECT_FALSE(state->Message);
    EXPECT_EQ(steam.server.Hits("/IAuthenticationService/BeginAuthSessionViaCredentials/v1"), 1);
    EXPECT_EQ(steam.finalizeFields["sessionid"], "STORESESSION");
    EXPECT_EQ(steam.finalizeFields["nonce"], QByteArray::fromStdString(*state->RefreshToken));
    EXPECT_EQ(steam.server.Hits("/transfer"), 1);
    const auto session = program.sessions->RentSession(std::to_string(AccountId));
    ASSERT_TRUE(session && session->HttpClient);
    EXPECT_EQ(session->RefreshToken, *state->RefreshToken);
    bool transferred = false;
    const auto held = session->CookieContainer->Snapshot();
    for (const auto& cookie : held.GetAllCookies())
        transferred = transferred || cookie.Value() == "transferred";
    EXPECT_TRUE(transferred);
    // No request carried the password or a token in its address.
    for (const auto& request : steam.server.Requests()) {
        EXPECT_FALSE(request.target.contains("hunter2"));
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
    EXPECT_FALSE(wrong->ClientId);
    EXPECT_FALSE(wrong->Success);

    const int before = static_cast<int>(steam.server.Requests().size());
    auto accented = Credentials("hünter2");
    Await(program.accounts->DoLoginV2Async(accented, P::k_EAuthTokenPlatformType_WebBrowser));
    EXPECT_EQ(accented->Message, "The Steam account name and password may only contain ASCII characters.");
    EXPECT_EQ(accented->Password, "hünter2"); // refused, not stripped
    auto empty = Credentials("");
    Await(program.accounts->DoLoginV2Async(empty, P::k_EAuthTokenPlatformType_WebBrowser));
    EXPECT_EQ(empty->Message, "Please enter a valid Steam account name and password.");
    EXPECT_EQ(static_cast<int>(steam.server.Requests().size()), before);
    EXPECT_THROW(Await(program.accounts->DoLoginV2Async(Credentials("x"), P::k_EAuthTokenPlatformType_SteamClient)),
                 Veyra::Common::ArgumentOutOfRangeException);

    // A wrong code: the poll gives no token, the attempt starts afresh.
    auto state = Credentials("hunter2");
    Await(program.accounts->DoLoginV2Async(state, P::k_EAuthTokenPlatformType_WebBrowser));
    state->EmailCode = "WRONG";
    Await(program.accounts->DoLoginV2Async(state, P::k_EAuthTokenPlatformType_WebBrowser));
    EXPECT_EQ(state->Message, "Login failed. Please check the verification code you entered.");
    EXPECT_FALSE(state->ClientId);
}

TEST(SteamPasswordSignIn, PhoneApprovalIsPolledUntilApprovedOrTheTimeLimit)
{
    SteamStandIn steam;
    steam.confirmation = P::k_EAuthSessionGuardType_DeviceConfirmation;
    steam.pollsBeforeApproval = 3;
    steam.pollInterval = 5;
    Program program(steam, std::make_shared<MemoryStorage>());
    auto state = Credentials("hunter2");
    Await(program.accounts->DoLoginV2Async(state, P::k_EAuthTokenPlatformType_WebBrowser));
    EXPECT_TRUE(state->Success);
    EXPECT_EQ(steam.server.Hits("/IAuthenticationService/PollAuthSessionStatus/v1"), 3);
    EXPECT_EQ(program.waits, (std::vector<std::chrono::milliseconds>(2, std::chrono::seconds(5))));

    SteamStandIn never;
    never.confirmation = P::k_EAuthSessionGuardType_DeviceConfirmation;
    Program waiting(never, std::make_shared<MemoryStorage>());
    auto pending = Credentials("hunter2");
    Await(waiting.accounts->DoLoginV2Async(pending, P::k_EAuthTokenPlatformType_WebBrowser));
    EXPECT_FALSE(pending->Success);
    EXPECT_EQ(pending->Message, "Steam mobile login has not been confirmed. Complete verification and try again.");
    EXPECT_TRUE(pending->ClientId); // a later round polls again
    EXPECT_EQ(never.server.Hits("/IAuthenticationService/PollAuthSessionStatus/v1"), 121);
}

TEST(SteamPasswordSignIn, StorePageServerErrorsAreRetriedWithGrowingWaits)
{
    SteamStandIn steam;
    steam.storeFailures = 2;
    Program program(steam, std::make_shared<MemoryStorage>());
    auto state = Credentials("hunter2");
    Await(program.accounts->DoLoginV2Async(state, P::k_EAuthTokenPlatformType_WebBrowser));
    EXPECT_TRUE(state->RequiresEmailAuth);
    ASSERT_EQ(program.waits.size(), 2U);
    EXPECT_EQ(program.waits[0], std::chrono::seconds(1));
    EXPECT_EQ(program.waits[1], std::chrono::seconds(2));

    SteamStandIn down;
    down.storeFailures = 10;
    Program failing(down, std::make_shared<MemoryStorage>());
    EXPECT_THROW(
        Await(failing.accounts->DoLoginV2Async(Credentials("hunter2"), P::k_EAuthTokenPlatformType_WebBrowser)),
        Veyra::Common::HttpRequestException);
    EXPECT_EQ(down.server.Hits("/login/"), 4);
    EXPECT_EQ(down.server.Hits("/IAuthenticationService/BeginAuthSessionViaCredentials/v1"), 0);
}

TEST(SteamQrSignIn, ShowsRenewedCodesAndFinishesOnceApproved)
{
    SteamStandIn steam;
    steam.renewUrlOnce = true;
    steam.pollsBeforeApproval = 3;
    Program program(steam, std::make_shared<MemoryStorage>());
    auto state = std::make_shared<Models::SteamLoginState>();
    std::vector<std::string> shown;
    Await(program.accounts->DoLoginWithQRCodeAsync(
        state,
        [&](const P::CAuthentication_BeginAuthSessionViaQR_Response& reply) -> QCoro::Task<bool> {
            shown.push_back(reply.challenge_url());
            co_return true;
        },
        P::k_EAuthTokenPlatformType_WebBrowser, std::string("lumora-test")));
    EXPECT_TRUE(state->Success);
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
    Await(program.accounts->ApproveQrAuthSessionAsync(token, challenge, AccountId, {1, 2, 3}, true, false));
    EXPECT_FALSE(steam.confirmation_.confirm());
    EXPECT_EQ(steam.confirmation_.steamid(), AccountId);
    const auto expected = CreateQrAuthSignature(challenge, AccountId, std::vector<std::uint8_t>{1, 2, 3});
    EXPECT_EQ(steam.confirmation_.signature(), std::string(expected.begin(), expected.end()));
    EXPECT_EQ(steam.confirmationToken, QByteArray::fromStdString(token));
    EXPECT_FALSE(steam.server.Requests().back().target.contains("access_token"));

    const int sent = static_cast<int>(steam.server.Requests().size());
    EXPECT_THROW(Await(program.accounts->ApproveQrAuthSessionAsync(MakeToken(UnixNow + 600, "[\"mobile\",\"derive\"]"),
                                                                   challenge, AccountId, {1}, true)),
                 Veyra::Common::ArgumentException);
    EXPECT_THROW(Await(program.accounts->ApproveQrAuthSessionAsync(token, challenge, AccountId + 1, {1}, true)),
                 Veyra::Common::ArgumentException);
    EXPECT_THROW(Await(program.accounts->ApproveQrAuthSessionAsync(token, challenge, AccountId, {}, true)),
                 Veyra::Common::ArgumentException);
    EXPECT_EQ(static_cast<int>(steam.server.Requests().size()), sent);
}

TEST(SteamPhoneStatus, TokenTravelsInTheFormAndTheReplyIsRead)
{
    SteamStandIn steam;
    QByteArray sentToken;
    QByteArray reply = R"({"response":{"verified_phone":true}})";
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

    reply = R"({"response":{}})";
    EXPECT_EQ(Await(program.accounts->CheckAccountPhoneStatus("t")), std::optional<bool>(false));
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
    state->TwofactorCode = "ABCDE";
    Await(program.accounts->DoLoginV2Async(state, P::k_EAuthTokenPlatformType_MobileApp));
    EXPECT_TRUE(state->Success);
    EXPECT_FALSE(state->Requires2FA);

    auto wrong = Credentials("nope");
    Await(program.accounts->DoLoginV2Async(wrong, P::k_EAuthTokenPlatformType_MobileApp));
    EXPECT_EQ(wrong->Message, "Please check your password and account name and try again.");
}

TEST(SteamSessionStore, RememberedSessionSurvivesARestartAndIsRefreshedOnce)
{
    SteamStandIn steam;
    auto storage = std::make_shared<MemoryStorage>();
    {
        Program first(steam, storage);
        auto session = std::make_shared<Models::SteamSession>();
        session->SteamId = std::to_string(AccountId);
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
        EXPECT_EQ(second.sessions->RentSession(std::to_string(AccountId)), restored);
        EXPECT_EQ(restored->CookieContainer->Snapshot().GetAllCookies().Count(), 2U); // one domain here
        EXPECT_EQ(steam.server.Hits("/IAuthenticationService/GenerateAccessTokenForApp/v1/"), 0);

        EXPECT_TRUE(Await(second.sessions->UnlockParental(std::to_string(AccountId), "1234")));
        EXPECT_FALSE(Await(second.sessions->UnlockParental(std::to_string(AccountId), "9999")));
        ASSERT_EQ(steam.unlockSessionIds.size(), 4U);
        EXPECT_EQ(steam.unlockSessionIds[0].size(), 32);
        EXPECT_THROW(Await(second.sessions->UnlockParental("1", "1234")), Veyra::Common::ArgumentNullException);
    }
    // The stored access token has expired: renewed once through the refresh token.
    {
        Program third(steam, storage);
        auto session = std::make_shared<Models::SteamSession>();
        session->SteamId = std::to_string(AccountId);
        session->AccessToken = MakeToken(UnixNow - 1);
        session->RefreshToken = "refresh-1";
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
        EXPECT_TRUE(storage->values.empty());
        EXPECT_FALSE(fourth.sessions->RentSession(std::to_string(AccountId)));
    }
    // Stored text that is not a session is reported and gives nothing.
    {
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
    EXPECT_TRUE(Await(program.sessions->SaveSession(session)));

    // A client that trusts only the system's authorities refuses the stand-in.
    Program untrusting(steam, std::make_shared<MemoryStorage>());
    EXPECT_THROW(
        Await(untrusting.accounts->DoLoginV2Async(Credentials("hunter2"), P::k_EAuthTokenPlatformType_WebBrowser)),
        Veyra::Common::HttpRequestException);
}
