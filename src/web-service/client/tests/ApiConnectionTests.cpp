// SPDX-License-Identifier: GPL-3.0-or-later
// The request pipeline against a stand-in web service on 127.0.0.1 that holds a test RSA key
// pair: it unwraps each request's key, decrypts the body and answers in every media type.
#include "client/ApiConnection.h"

#include "AwaitTask.h"
#include "LocalHttpServer.h"
#include "RecordingLogger.h"

#include "http/CurlHttpHandler.h"
#include "models/ApiMessagePack.h"
#include "models/SessionRecords.h"
#include "security/AESUtils.h"
#include "serialization/JsonSerializer.h"
#include "serialization/MessagePackSerializer.h"
#include "serialization/Serializable.h"
#include "system/Exceptions.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <QTcpServer>

#include <memory>

using namespace Veyra::Common;
using namespace Veyra::Zentrix::WebService;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;
using LumoraTest::LocalHttpServer;

namespace {

struct PKeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CtxFree {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};

// The service's key pair, made once for the whole test program (key generation is slow).
class ServiceKey
{
public:
    static ServiceKey& Instance()
    {
        static ServiceKey key;
        return key;
    }

    RsaPublicKey Public() const { return {Param(OSSL_PKEY_PARAM_RSA_N), Param(OSSL_PKEY_PARAM_RSA_E)}; }

    // The request's cipher from its "App-SKey-Hex" header, as the service reads it.
    AesCipher Unwrap(const QByteArray& hex) const
    {
        const QByteArray sealed = QByteArray::fromHex(hex);
        std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new(key_.get(), nullptr));
        EVP_PKEY_decrypt_init(ctx.get());
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING);
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256());
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256());
        QByteArray plain(512, Qt::Uninitialized);
        size_t length = static_cast<size_t>(plain.size());
        if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                             reinterpret_cast<const unsigned char*>(sealed.constData()),
                             static_cast<size_t>(sealed.size())) != 1) {
            throw Exception("the key block does not unwrap");
        }
        plain.resize(static_cast<qsizetype>(length));
        return AESUtils::Parameters::FromByteArray(plain).CreateCipher();
    }

private:
    ServiceKey() : key_(EVP_RSA_gen(2048)) {}
    QByteArray Param(const char* name) const
    {
        BIGNUM* bn = nullptr;
        EVP_PKEY_get_bn_param(key_.get(), name, &bn);
        QByteArray out(BN_num_bytes(bn), Qt::Uninitialized);
        BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
        BN_free(bn);
        return out;
    }
    std::unique_ptr<EVP_PKEY, PKeyFree> key_;
};

QByteArray Bytes(const std::vector<std::byte>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

JWTEntity Token(const char* access, const char* refresh)
{
    JWTEntity token;
    token.AccessToken = access;
    token.RefreshToken = refresh;
    return token;
}

ApiRsp<JWTEntity> TokenRsp(const JWTEntity& token)
{
    ApiRsp<JWTEntity> rsp{std::optional<JWTEntity>(token)};
    return rsp;
}

enum class Form { Compact, MessagePack, Json };

QByteArray Encode(const ApiRsp<JWTEntity>& rsp, Form form)
{
    switch (form) {
    case Form::MessagePack:
        return Bytes(MessagePackSerializer::Serialize(std::optional(rsp), ApiMessagePack::Options()));
    case Form::Json:
        return QByteArray::fromStdString(
            JsonSerializer::Serialize(std::optional(rsp), Serializable::GetJsonOptions(JsonImplType::Platform)));
    case Form::Compact:
        break;
    }
    return Bytes(CompactSerializer::Serialize(std::optional(rsp)));
}

HttpTestReply Reply(int status, QByteArray contentType, QByteArray body)
{
    HttpTestReply reply;
    reply.status = status;
    reply.reason = status == 200 ? "OK" : "Status";
    if (!contentType.isEmpty()) {
        reply.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", std::move(contentType)));
    }
    reply.body = std::move(body);
    return reply;
}

class FakeHttpPlatform final : public HttpPlatformHelperService
{
public:
    QString UserAgent() const override { return QStringLiteral("lumora-test"); }
    QString AcceptLanguage() const override { return QStringLiteral("en-US"); }
    bool IsConnected() const override { return connected; }
    bool connected = true;
};

// The client object's part for the pipeline: a signed-in user in memory, clients on the stand-in.
class FakePlatform final : public IApiConnectionPlatformHelper
{
public:
    explicit FakePlatform(QUrl base) : base_(std::move(base)) {}

    std::shared_ptr<HttpClient> CreateClient(HttpHandlerCategory category) override
    {
        categories.push_back(category);
        CurlHttpHandlerOptions options;
        options.UseProxy = false;
        return std::make_shared<HttpClient>(std::make_shared<CurlHttpHandler>(std::move(options)));
    }
    QUrl BaseAddress() const override { return base_; }
    RsaPublicKey RSA() override
    {
        if (!keyAvailable) {
            throw ApiRspCodeException(ApiRspCode::IsNotOfficialChannelPackage);
        }
        return ServiceKey::Instance().Public();
    }
    // Copies: a coroutine's return moves from the returned expression.
    QCoro::Task<std::optional<JWTEntity>> GetAuthTokenAsync() override
    {
        std::optional<JWTEntity> copy = token;
        co_return copy;
    }
    QCoro::Task<void> SignOutAsync() override
    {
        ++signOuts;
        token.reset();
        co_return;
    }
    QCoro::Task<void> SaveAuthTokenAsync(JWTEntity value) override
    {
        token = std::move(value);
        co_return;
    }
    QCoro::Task<void> OnLoginedAsync(LoginOrRegisterResponse response) override
    {
        logins.push_back(std::move(response));
        co_return;
    }
    QCoro::Task<ApiRsp<JWTEntity>> RefreshTokenAsync(QString refreshToken) override
    {
        // Over the network like the service's own refresh, so that concurrent callers overlap it.
        ++refreshes;
        refreshTokens.push_back(refreshToken);
        CurlHttpHandlerOptions options;
        options.UseProxy = false;
        HttpClient client(std::make_shared<CurlHttpHandler>(std::move(options)));
        co_await client.GetAsync(base_.resolved(QUrl(QStringLiteral("api/token/refresh"))));
        ApiRsp<JWTEntity> copy = refreshAnswer;
        co_return copy;
    }
    void ShowErrorToast(const QString& message) override { toasts.push_back(message); }
    ILogger& PlatformLogger() override { return *platformLogger; }

    std::optional<JWTEntity> token;
    ApiRsp<JWTEntity> refreshAnswer = TokenRsp(Token("access-2", "refresh-2"));
    bool keyAvailable = true;
    int refreshes = 0;
    int signOuts = 0;
    QStringList refreshTokens;
    QStringList toasts;
    std::vector<HttpHandlerCategory> categories;
    std::vector<LoginOrRegisterResponse> logins;
    std::shared_ptr<ILogger> platformLogger;

private:
    QUrl base_;
};

class ApiConnectionTest : public ::testing::Test
{
protected:
    ApiConnectionTest()
        : platform(QUrl(QString::fromLatin1(server.Base() + "/"))), http(std::make_shared<FakeHttpPlatform>()),
          connection(logs.CreateLogger(QStringLiteral("ApiConnection")), platform, http, nullptr)
    {
        platform.platformLogger = logs.CreateLogger(QStringLiteral("ApiConnectionPH"));
        connection.SetDelay([this](std::chrono::milliseconds wait) -> QCoro::Task<void> {
            waits.push_back(wait);
            co_return;
        });
    }

    // Every recorded log line, rendered, for the no-secrets check.
    QString AllLogs() const
    {
        QString all;
        for (const auto& entry : logs.Entries()) {
            all += entry.rendered + QLatin1Char('\n');
            for (const QVariant& arg : entry.args) {
                all += arg.toString() + QLatin1Char('\n');
            }
        }
        return all;
    }

    LocalHttpServer server;
    LumoraTest::RecordingLoggerFactory logs;
    FakePlatform platform;
    std::shared_ptr<FakeHttpPlatform> http;
    ApiConnection connection;
    std::vector<std::chrono::milliseconds> waits;
};

ApiSendOptions Quiet()
{
    ApiSendOptions options;
    options.ShowError = false;
    return options;
}

TEST_F(ApiConnectionTest, EncryptedCallUnwrapsKeyDecryptsBodyAndReadsEveryEncryptedForm)
{
    const JWTEntity sent = Token("body-access", "body-refresh");
    std::vector<QByteArray> keyHeaders;
    Form form = Form::Compact;
    QByteArray contentType = "application/vnd.zorb+x-memorypack";
    server.On("/api/echo", [&](const HttpTestRequest& request) {
        keyHeaders.push_back(request.Header("App-SKey-Hex"));
        EXPECT_EQ(request.Header("App-SKey-Padding"), "SHA256");
        EXPECT_EQ(request.Header("Accept"), "application/vnd.zorb+x-memorypack");
        EXPECT_EQ(request.Header("Content-Type"), "application/vnd.zorb+x-memorypack");
        const AesCipher cipher = ServiceKey::Instance().Unwrap(request.Header("App-SKey-Hex"));
        const QByteArray plain = cipher.Decrypt(request.body);
        EXPECT_EQ(request.body.size(), (plain.size() / 16 + 1) * 16);
        const JWTEntity got = CompactSerializer::Deserialize<JWTEntity>(
            std::span(reinterpret_cast<const std::byte*>(plain.constData()), static_cast<std::size_t>(plain.size())));
        return Reply(200, contentType, cipher.Encrypt(Encode(TokenRsp(got), form)));
    });

    ApiSendOptions options = Quiet();
    options.Encrypted = true;
    options.Anonymous = true;
    const std::pair<Form, QByteArray> forms[] = {{Form::Compact, "application/vnd.zorb+x-memorypack"},
                                                 {Form::MessagePack, "application/vnd.zorb+x-msgpack"},
                                                 {Form::Json, "application/vnd.zorb+x-json"}};
    for (const auto& [f, type] : forms) {
        form = f;
        contentType = type;
        const ApiRsp<JWTEntity> rsp =
            LumoraTest::Await(connection.SendAsync<JWTEntity>({}, "POST", QStringLiteral("api/echo"), &sent, options));
        ASSERT_EQ(rsp.Code, ApiRspCode::OK) << type.constData();
        ASSERT_TRUE(rsp.Content);
        EXPECT_EQ(rsp.Content->AccessToken, sent.AccessToken);
        EXPECT_EQ(rsp.Url, "api/echo");
    }
    ASSERT_EQ(keyHeaders.size(), 3u);
    EXPECT_NE(keyHeaders[0], keyHeaders[1]);
    EXPECT_EQ(keyHeaders[0].size(), 2 * 256);
    EXPECT_EQ(keyHeaders[0], keyHeaders[0].toUpper());
    const QString logged = AllLogs();
    EXPECT_FALSE(logged.contains(QLatin1String("body-access")));
    EXPECT_FALSE(logged.contains(QString::fromLatin1(keyHeaders[0])));
}

TEST_F(ApiConnectionTest, EncryptedCallWithoutRecordSendsKeyHeadersAndNoBody)
{
    server.On("/api/ping", [&](const HttpTestRequest& request) {
        EXPECT_TRUE(request.body.isEmpty());
        EXPECT_EQ(request.Header("App-SKey-Padding"), "SHA256");
        const AesCipher cipher = ServiceKey::Instance().Unwrap(request.Header("App-SKey-Hex"));
        return Reply(200, "application/vnd.zorb+x-memorypack",
                     cipher.Encrypt(Encode(TokenRsp(Token("pong", "pong")), Form::Compact)));
    });
    ApiSendOptions options = Quiet();
    options.Encrypted = true;
    const ApiRsp<JWTEntity> rsp =
        LumoraTest::Await(connection.SendAsync<JWTEntity>({}, "GET", QStringLiteral("api/ping"), options));
    ASSERT_EQ(rsp.Code, ApiRspCode::OK);
    EXPECT_EQ(rsp.Content->AccessToken, "pong");
}

TEST_F(ApiConnectionTest, PlainAnswersAndOutcomesGiveTheirCodes)
{
    struct Case {
        const char* name;
        int status;
        QByteArray contentType;
        QByteArray body;
        ApiRspCode expected;
    };
    const ApiRsp<JWTEntity> ok = TokenRsp(Token("a", "r"));
    const Case cases[] = {
        {"compact", 200, "application/x-memorypack", Encode(ok, Form::Compact), ApiRspCode::OK},
        {"msgpack", 200, "application/x-msgpack", Encode(ok, Form::MessagePack), ApiRspCode::OK},
        {"json with charset", 200, "application/json; charset=utf-8", Encode(ok, Form::Json), ApiRspCode::OK},
        {"no content", 204, "", "", static_cast<ApiRspCode>(204)},
        {"text success", 200, "text/plain", "hello", ApiRspCode::UnsupportedResponseMediaType},
        {"text failure", 503, "text/plain", "busy", static_cast<ApiRspCode>(503)},
        {"encrypted answer to a plain call", 200, "application/vnd.zorb+x-json", "xxxxxxxxxxxxxxxx",
         ApiRspCode::ClientException},
        {"truncated body", 200, "application/x-memorypack", "\x03\x01", ApiRspCode::ClientException},
    };
    for (const Case& c : cases) {
        server.On("/api/case", [&](const HttpTestRequest&) { return Reply(c.status, c.contentType, c.body); });
        const ApiRsp<JWTEntity> rsp =
            LumoraTest::Await(connection.SendAsync<JWTEntity>({}, "POST", QStringLiteral("api/case"), Quiet()));
        EXPECT_EQ(rsp.Code, c.expected) << c.name;
        EXPECT_EQ(rsp.Url, "api/case") << c.name;
    }
    EXPECT_EQ(server.Requests().back().Header("Accept"), "application/x-memorypack");
    EXPECT_TRUE(server.Requests().back().Header("Referer").startsWith("lmr://"));
    EXPECT_TRUE(server.Requests().back().Header("Authorization").isEmpty());
}

TEST_F(ApiConnectionTest, ObsoleteHeaderInAnyCaseWins)
{
    server.On("/api/old", [&](const HttpTestRequest&) {
        HttpTestReply reply = Reply(200, "application/x-memorypack", Encode(TokenRsp(Token("a", "r")), Form::Compact));
        reply.headers.append(std::pair<QByteArray, QByteArray>("App-Obsolete", "tRUE"));
        return reply;
    });
    EXPECT_EQ(LumoraTest::Await(connection.SendAsync<JWTEntity>({}, "POST", QStringLiteral("api/old"), Quiet())).Code,
              ApiRspCode::AppObsolete);
}

TEST_F(ApiConnectionTest, EmptyContentIsAFailureWhenContentIsRequired)
{
    server.On("/api/empty", [&](const HttpTestRequest&) {
        return Reply(200, "application/x-memorypack", Encode(ApiRsp<JWTEntity>(ApiRspCode::OK), Form::Compact));
    });
    ApiSendOptions options = Quiet();
    options.AllowEmptyContent = false;
    EXPECT_EQ(LumoraTest::Await(connection.SendAsync<JWTEntity>({}, "POST", QStringLiteral("api/empty"), options)).Code,
              ApiRspCode::NoResponseContent);

    server.On("/api/novalue", [&](const HttpTestRequest&) {
        return Reply(200, "application/x-memorypack", Encode(TokenRsp(JWTEntity{}), Form::Compact));
    });
    EXPECT_EQ(
        LumoraTest::Await(connection.SendAsync<JWTEntity>({}, "POST", QStringLiteral("api/novalue"), options)).Code,
        ApiRspCode::NoResponseContentValue);
}

TEST_F(ApiConnectionTest, SignInAnswersAreRecordedAndArrivingTokenPairsSaved)
{
    LoginOrRegisterResponse signIn;
    signIn.AuthToken = Token("signed-in", "signed-in-refresh");
    signIn.IsLoginOrRegister = true;
    server.On("/api/login", [&](const HttpTestRequest&) {
        ApiRsp<LoginOrRegisterResponse> rsp{std::optional(signIn)};
        return Reply(200, "application/x-memorypack", Bytes(CompactSerializer::Serialize(std::optional(rsp))));
    });
    ApiSendOptions options = Quiet();
    options.Anonymous = true;
    const ApiRsp<LoginOrRegisterResponse> login = LumoraTest::Await(
        connection.SendAsync<LoginOrRegisterResponse>({}, "POST", QStringLiteral("api/login"), options));
    EXPECT_EQ(login.Code, ApiRspCode::OK);
    ASSERT_EQ(platform.logins.size(), 1u);
    EXPECT_EQ(platform.logins[0].AuthToken->AccessToken, "signed-in");

    CurrentUser user;
    user.AuthToken = Token("from-answer", "from-answer-refresh");
    server.On("/api/user", [&](const HttpTestRequest&) {
        ApiRsp<CurrentUser> rsp{std::optional(user)};
        return Reply(200, "application/x-memorypack", Bytes(CompactSerializer::Serialize(std::optional(rsp))));
    });
    LumoraTest::Await(connection.SendAsync<CurrentUser>({}, "POST", QStringLiteral("api/user"), options));
    ASSERT_TRUE(platform.token);
    EXPECT_EQ(platform.token->AccessToken, "from-answer");
}

TEST_F(ApiConnectionTest, FailedGetIsResentOnceUnlessEncryptedOrPost)
{
    server.On("/api/down", [&](const HttpTestRequest&) { return Reply(503, "text/plain", "down"); });
    EXPECT_EQ(LumoraTest::Await(connection.SendAsync({}, "get", QStringLiteral("api/down"), Quiet())).Code,
              static_cast<ApiRspCode>(503));
    EXPECT_EQ(server.Hits("/api/down"), 2);
    ASSERT_EQ(platform.categories.size(), 2u);
    EXPECT_EQ(platform.categories[1], HttpHandlerCategory::Offline);

    EXPECT_EQ(LumoraTest::Await(connection.SendAsync({}, "POST", QStringLiteral("api/down"), Quiet())).Code,
              static_cast<ApiRspCode>(503));
    EXPECT_EQ(server.Hits("/api/down"), 3);

    ApiSendOptions encrypted = Quiet();
    encrypted.Encrypted = true;
    LumoraTest::Await(connection.SendAsync({}, "GET", QStringLiteral("api/down"), encrypted));
    EXPECT_EQ(server.Hits("/api/down"), 4);
}

TEST_F(ApiConnectionTest, TransportFailureIsRetriedTenTimesThenResentAndShownOnce)
{
    // A port that refuses connections: every exchange is a transport failure.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    FakePlatform refused(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)));
    refused.platformLogger = logs.CreateLogger(QStringLiteral("ApiConnectionPH"));
    ApiConnection conn(logs.CreateLogger(QStringLiteral("ApiConnection")), refused, http, nullptr);
    conn.SetDelay([this](std::chrono::milliseconds wait) -> QCoro::Task<void> {
        waits.push_back(wait);
        co_return;
    });

    ApiSendOptions options;
    options.Retry = true;
    const ApiRsp<> rsp = LumoraTest::Await(conn.SendAsync({}, "GET", QStringLiteral("api/x?q=secret-query"), options));
    EXPECT_EQ(rsp.Code, ApiRspCode::ClientException);
    EXPECT_TRUE(rsp.ClientException);
    EXPECT_EQ(refused.categories.size(), 12u); // 1 + 10 retries + 1 resend
    ASSERT_EQ(waits.size(), 10u);
    EXPECT_EQ(waits.front(), std::chrono::milliseconds(2));
    EXPECT_EQ(waits.back(), std::chrono::milliseconds(1001));
    EXPECT_EQ(refused.toasts.size(), 1);
    const QString logged = AllLogs();
    EXPECT_TRUE(logged.contains(QLatin1String("api/x")));
    EXPECT_FALSE(logged.contains(QLatin1String("secret-query")));
}

TEST_F(ApiConnectionTest, OfflineAnswersAtOnceAndShowsOncePerAttempt)
{
    http->connected = false;
    ApiSendOptions options;
    const ApiRsp<> get = LumoraTest::Await(connection.SendAsync({}, "GET", QStringLiteral("api/any"), options));
    EXPECT_EQ(get.Code, ApiRspCode::NetworkConnectionInterruption);
    EXPECT_EQ(platform.toasts.size(), 3);
    EXPECT_TRUE(server.Requests().empty());
    options.Retry = true;
    LumoraTest::Await(connection.SendAsync({}, "POST", QStringLiteral("api/any"), options));
    EXPECT_EQ(platform.toasts.size(), 4);
}

TEST_F(ApiConnectionTest, MissingServiceKeyGives1018)
{
    platform.keyAvailable = false;
    ApiSendOptions options = Quiet();
    options.Encrypted = true;
    EXPECT_EQ(LumoraTest::Await(connection.SendAsync({}, "POST", QStringLiteral("api/any"), options)).Code,
              ApiRspCode::IsNotOfficialChannelPackage);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(ApiConnectionTest, ConcurrentUnauthorizedCallsShareOneRefreshAndRepeatWithTheNewToken)
{
    platform.token = Token("access-1", "refresh-1");
    server.On("/api/me", [&](const HttpTestRequest& request) {
        if (request.Header("Authorization") == "Bearer access-2") {
            return Reply(200, "application/x-memorypack", Encode(TokenRsp(Token("me", "me")), Form::Compact));
        }
        return Reply(401, "", "");
    });
    auto a = connection.SendAsync<JWTEntity>({}, "POST", QStringLiteral("api/me"), Quiet());
    auto b = connection.SendAsync<JWTEntity>({}, "POST", QStringLiteral("api/me"), Quiet());
    auto c = connection.SendAsync<JWTEntity>({}, "POST", QStringLiteral("api/me"), Quiet());
    EXPECT_EQ(LumoraTest::Await(std::move(a)).Code, ApiRspCode::OK);
    EXPECT_EQ(LumoraTest::Await(std::move(b)).Code, ApiRspCode::OK);
    EXPECT_EQ(LumoraTest::Await(std::move(c)).Code, ApiRspCode::OK);
    EXPECT_EQ(platform.refreshes, 1);
    EXPECT_EQ(platform.refreshTokens, QStringList{QStringLiteral("refresh-1")});
    EXPECT_EQ(platform.signOuts, 0);
    EXPECT_EQ(server.Hits("/api/me"), 6);

    // A later 401 starts a new refresh.
    platform.token = Token("access-1", "refresh-1");
    EXPECT_EQ(LumoraTest::Await(connection.SendAsync<JWTEntity>({}, "POST", QStringLiteral("api/me"), Quiet())).Code,
              ApiRspCode::OK);
    EXPECT_EQ(platform.refreshes, 2);
    const QString logged = AllLogs();
    for (const char* secret : {"access-1", "refresh-1", "access-2", "refresh-2"}) {
        EXPECT_FALSE(logged.contains(QLatin1String(secret))) << secret;
    }
}

TEST_F(ApiConnectionTest, RefusedRefreshSignsOutButAnAnonymous401DoesNot)
{
    server.On("/api/me", [&](const HttpTestRequest&) { return Reply(401, "", ""); });

    ApiSendOptions anonymous = Quiet();
    anonymous.Anonymous = true;
    platform.token = Token("access-1", "refresh-1");
    EXPECT_EQ(LumoraTest::Await(connection.SendAsync({}, "POST", QStringLiteral("api/me"), anonymous)).Code,
              ApiRspCode::Unauthorized);
    EXPECT_EQ(platform.refreshes, 0);
    EXPECT_EQ(platform.signOuts, 0);

    platform.refreshAnswer = ApiRsp<JWTEntity>(ApiRspCode::ClientException);
    EXPECT_EQ(LumoraTest::Await(connection.SendAsync({}, "POST", QStringLiteral("api/me"), Quiet())).Code,
              ApiRspCode::Unauthorized);
    EXPECT_EQ(platform.refreshes, 1);
    EXPECT_EQ(platform.signOuts, 1);
    EXPECT_FALSE(platform.token);
    bool warned = false;
    for (const auto& entry : logs.Entries()) {
        warned |=
            entry.level == LogLevel::Warning && entry.messageTemplate == QLatin1String("RefreshToken fail, Code: {0}");
    }
    EXPECT_TRUE(warned);
}

TEST_F(ApiConnectionTest, RepeatedUnauthorizedAfterRefreshIsNotRefreshedAgain)
{
    platform.token = Token("access-1", "refresh-1");
    server.On("/api/me", [&](const HttpTestRequest&) { return Reply(401, "", ""); });
    EXPECT_EQ(LumoraTest::Await(connection.SendAsync({}, "POST", QStringLiteral("api/me"), Quiet())).Code,
              ApiRspCode::Unauthorized);
    EXPECT_EQ(platform.refreshes, 1);
    EXPECT_EQ(server.Hits("/api/me"), 2);
    EXPECT_EQ(platform.signOuts, 1);
}

TEST_F(ApiConnectionTest, CancelledCallGivesACancellationCode)
{
    server.On("/api/slow", [&](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.hold = true;
        return reply;
    });
    const ApiRsp<> rsp = LumoraTest::Await(
        connection.SendAsync(CancellationToken::Canceled(), "POST", QStringLiteral("api/slow"), Quiet()));
    EXPECT_TRUE(rsp.Code == ApiRspCode::TaskCanceled || rsp.Code == ApiRspCode::OperationCanceled)
        << static_cast<int>(rsp.Code);
}

} // namespace
