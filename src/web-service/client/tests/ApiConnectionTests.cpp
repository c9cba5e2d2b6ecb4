// SPDX-License-Identifier: GPL-3.0-or-later
// The request pipeline against a stand-in web service on 127.0.0.1 that holds a test RSA key
// pair: it unwraps each request's key, decrypts the body and answers in every media type.
#include "web-service/client/ApiConnection.h"

#include "AwaitTask.h"
#include "LocalHttpServer.h"
#include "NestingCases.h"
#include "RecordingLogger.h"
#include "StandInService.h"

#include "common/base/serialization/JsonReader.h"
#include "common/base/serialization/JsonSerializer.h"
#include "common/base/serialization/MessagePackSerializer.h"
#include "common/base/serialization/Serializable.h"
#include "common/base/system/Exceptions.h"
#include "common/base/texts/TextFamily.h"
#include "common/core/common/ExceptionExtensions.h"
#include "common/core/http/CurlHttpHandler.h"
#include "common/core/security/AESUtils.h"
#include "web-service/models/ApiJsonSerializerContext.h"
#include "web-service/models/ApiMessagePack.h"
#include "web-service/models/SessionRecords.h"
#include "web-service/models/UploadFileSource.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>

using namespace Veyra::Common;
using namespace Veyra::Zentrix::WebService;
using LumoraTest::FakeHttpPlatform;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;
using LumoraTest::LocalHttpServer;
using LumoraTest::Reply;
using LumoraTest::ServiceKey;
using LumoraTest::Token;
using LumoraTest::ToQBytes;

namespace {

ApiRsp<JWTEntity> TokenRsp(const JWTEntity& token)
{
    ApiRsp<JWTEntity> rsp{std::optional<JWTEntity>(token)};
    return rsp;
}

enum class Form { Compact, MessagePack, Json };

// Answers are written as an optional envelope in all three forms, while the request records in
// these tests are written bare. The Compact case leaves the switch and uses the last return, so
// the function returns a value on each path.
QByteArray Encode(const ApiRsp<JWTEntity>& rsp, Form form)
{
    switch (form) {
    case Form::MessagePack:
        return ToQBytes(MessagePackSerializer::Serialize(std::optional(rsp), ApiMessagePack::Options()));
    case Form::Json:
        return QByteArray::fromStdString(
            JsonSerializer::Serialize(std::optional(rsp), Serializable::GetJsonOptions(JsonImplType::Platform)));
    case Form::Compact:
        break;
    }
    return ToQBytes(CompactSerializer::Serialize(std::optional(rsp)));
}

// The client object's part for the pipeline: a signed-in user in memory, clients on the stand-in.
class FakePlatform final : public IApiConnectionPlatformHelper
{
public:
    explicit FakePlatform(QUrl base) : base_(std::move(base)) {}

    // The pipeline asks for a client for each exchange, so the length of `categories` counts
    // exchanges, including those that never reach a server. The proxy is switched off so that
    // requests to the loopback address do not depend on the machine's settings.
    std::shared_ptr<HttpClient> CreateClient(HttpHandlerCategory category) override
    {
        categories.push_back(category);
        CurlHttpHandlerOptions options;
        options.UseProxy = false;
        return std::make_shared<HttpClient>(std::make_shared<CurlHttpHandler>(std::move(options)));
    }
    QUrl BaseAddress() const override { return base_; }
    // With `keyAvailable` off this throws instead of returning an empty key; the connection is
    // expected to turn the exception into an envelope with the same code.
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
        // The failure comes before the count and the reset, so a failed sign-out leaves both
        // `signOuts` and `token` as they were.
        if (signOutFails) {
            throw IOException("the user store cannot be written");
        }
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
        // The reply is dropped. The result is `refreshAnswer` as it stands once this exchange is
        // over, so a test chooses the outcome through that field and not through the server.
        co_await client.GetAsync(base_.resolved(QUrl(QStringLiteral("api/token/refresh"))));
        ApiRsp<JWTEntity> copy = refreshAnswer;
        co_return copy;
    }
    void ShowErrorToast(const QString& message) override { toasts.push_back(message); }
    ILogger& PlatformLogger() override { return *platformLogger; }

    // No value means signed out. SaveAuthTokenAsync sets it, SignOutAsync clears it and
    // GetAuthTokenAsync hands it to the pipeline; RefreshTokenAsync does not touch it, so storing
    // a refreshed pair is left to the pipeline.
    std::optional<JWTEntity> token;
    // By default a refresh succeeds with access-2, the one token that the handler of the
    // concurrent test accepts.
    ApiRsp<JWTEntity> refreshAnswer = TokenRsp(Token("access-2", "refresh-2"));
    bool keyAvailable = true;
    bool signOutFails = false;
    int refreshes = 0;
    int signOuts = 0;
    QStringList refreshTokens;
    QStringList toasts;
    std::vector<HttpHandlerCategory> categories;
    std::vector<LoginOrRegisterResponse> logins;
    // PlatformLogger() dereferences this, so whoever builds a FakePlatform must set it before the
    // first call; tests that make a platform of their own do so right after construction.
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
        // The retry pauses are recorded instead of waited for. Tests can then check a backoff of
        // more than a minute at once, and an empty `waits` shows that nothing was retried.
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
            // The rendered text, the exception and the raw arguments are all gathered, so a secret
            // passed as an argument is found even when the template does not print it.
            all += entry.rendered + QLatin1Char('\n');
            if (entry.exception) {
                all += QString::fromStdString(ExceptionExtensions::ToString(entry.exception)) + QLatin1Char('\n');
            }
            for (const QVariant& arg : entry.args) {
                all += arg.toString() + QLatin1Char('\n');
            }
        }
        return all;
    }

    // Declaration order is construction order here: `platform` needs the server's address, and
    // `connection` takes `logs`, `platform` and `http`. Moving `connection` above them would hand
    // it objects that are not built yet.
    LocalHttpServer server;
    LumoraTest::RecordingLoggerFactory logs;
    FakePlatform platform;
    std::shared_ptr<FakeHttpPlatform> http;
    ApiConnection connection;
    std::vector<std::chrono::milliseconds> waits;
};

// Calls made with these options leave `toasts` alone. A test that counts messages has to start
// from a plain ApiSendOptions instead.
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
    // The handler captures these two by reference and reads them when a request arrives, so one
    // handler answers in three forms as the loop below changes them.
    Form form = Form::Compact;
    QByteArray contentType = "application/vnd.zorb+x-memorypack";
    server.On("/api/echo", [&](const HttpTestRequest& request) {
        keyHeaders.push_back(request.Header("App-SKey-Hex"));
        EXPECT_EQ(request.Header("App-SKey-Padding"), "SHA256");
        EXPECT_EQ(request.Header("Accept"), "application/vnd.zorb+x-memorypack");
        EXPECT_EQ(request.Header("Content-Type"), "application/vnd.zorb+x-memorypack");
        const AesCipher cipher = ServiceKey::Instance().Unwrap(request.Header("App-SKey-Hex"));
        const QByteArray plain = cipher.Decrypt(request.body);
        // Padding is always added, up to the next multiple of 16: 40 plain bytes become 48, and 32
        // plain bytes also become 48, because a full block gains a whole block of padding.
        EXPECT_EQ(request.body.size(), (plain.size() / 16 + 1) * 16);
        // The request stays in the compact form in all three rounds; only the form of the answer
        // changes.
        const JWTEntity got = CompactSerializer::Deserialize<JWTEntity>(
            std::span(reinterpret_cast<const std::byte*>(plain.constData()), static_cast<std::size_t>(plain.size())));
        // The answer is encrypted with the key that came with the request, so the reply needs no
        // key header of its own and only that caller can read it.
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
    // An RSA result is as long as the modulus: 256 bytes, written as 512 hex digits. The next line
    // pins them to upper case.
    EXPECT_EQ(keyHeaders[0].size(), 2 * 256);
    EXPECT_EQ(keyHeaders[0], keyHeaders[0].toUpper());
    // Neither the token sent in the body nor the wrapped key may show up in the log, not even as
    // an argument or in an exception's text.
    const QString logged = AllLogs();
    EXPECT_FALSE(logged.contains(QLatin1String("body-access")));
    EXPECT_FALSE(logged.contains(QString::fromLatin1(keyHeaders[0])));
}

// The key headers go out even though there is nothing to encrypt, because the service needs the
// key to encrypt its answer.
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
    // The media type matters only once the status is a success: text with 200 gives
    // UnsupportedResponseMediaType, while text with 503 keeps 503 as its code. A 204 needs no body
    // and also passes through as a number. An encrypted media type on a plain call has no key to
    // go with it and ends as ClientException, like a body that is cut short.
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
        // Registering the path again replaces the former handler. Capturing the case by reference
        // works because the call is awaited before the loop moves on.
        server.On("/api/case", [&](const HttpTestRequest&) { return Reply(c.status, c.contentType, c.body); });
        const ApiRsp<JWTEntity> rsp =
            LumoraTest::Await(connection.SendAsync<JWTEntity>({}, "POST", QStringLiteral("api/case"), Quiet()));
        EXPECT_EQ(rsp.Code, c.expected) << c.name;
        EXPECT_EQ(rsp.Url, "api/case") << c.name;
    }
    // The last request stands for the others: a plain call accepts the plain compact form, names
    // itself in Referer, and has no Authorization header because no token is held.
    EXPECT_EQ(server.Requests().back().Header("Accept"), "application/x-memorypack");
    EXPECT_TRUE(server.Requests().back().Header("Referer").startsWith("lmr://"));
    EXPECT_TRUE(server.Requests().back().Header("Authorization").isEmpty());
}

TEST_F(ApiConnectionTest, ObsoleteHeaderInAnyCaseWins)
{
    server.On("/api/old", [&](const HttpTestRequest&) {
        HttpTestReply reply = Reply(200, "application/x-memorypack", Encode(TokenRsp(Token("a", "r")), Form::Compact));
        // The body is a valid envelope with code OK, so the test passes only if the header
        // outranks the body and its value is compared without regard to case.
        reply.headers.append(std::pair<QByteArray, QByteArray>("App-Obsolete", "tRUE"));
        return reply;
    });
    EXPECT_EQ(LumoraTest::Await(connection.SendAsync<JWTEntity>({}, "POST", QStringLiteral("api/old"), Quiet())).Code,
              ApiRspCode::AppObsolete);
}

// Two kinds of emptiness are kept apart once AllowEmptyContent is off: an envelope without content
// gives NoResponseContent, and an envelope whose record is there but blank gives
// NoResponseContentValue.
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

// The two answer types take different ways into the platform: a sign-in response is handed whole
// to OnLoginedAsync, while the token pair inside a CurrentUser goes to SaveAuthTokenAsync. Both
// calls are anonymous, so being sent without a token does not keep an answer's token from being
// stored.
TEST_F(ApiConnectionTest, SignInAnswersAreRecordedAndArrivingTokenPairsSaved)
{
    LoginOrRegisterResponse signIn;
    signIn.AuthToken = Token("signed-in", "signed-in-refresh");
    signIn.IsLoginOrRegister = true;
    server.On("/api/login", [&](const HttpTestRequest&) {
        ApiRsp<LoginOrRegisterResponse> rsp{std::optional(signIn)};
        return Reply(200, "application/x-memorypack", ToQBytes(CompactSerializer::Serialize(std::optional(rsp))));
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
        return Reply(200, "application/x-memorypack", ToQBytes(CompactSerializer::Serialize(std::optional(rsp))));
    });
    LumoraTest::Await(connection.SendAsync<CurrentUser>({}, "POST", QStringLiteral("api/user"), options));
    // The fake OnLoginedAsync only records the response, so a token found here was stored through
    // SaveAuthTokenAsync.
    ASSERT_TRUE(platform.token);
    EXPECT_EQ(platform.token->AccessToken, "from-answer");
}

TEST_F(ApiConnectionTest, AnswersOfTheServiceAreNeverResentOnlyTransportFailuresAre)
{
    // 404, 429, 401 and 503 are the service's answers: one request each, one message each.
    for (const int status : {404, 429, 503, 401}) {
        const QString path = QStringLiteral("api/status/%1").arg(status);
        server.On(QByteArray("/" + path.toLatin1()),
                  [status](const HttpTestRequest&) { return Reply(status, "text/plain", "no"); });
        // The token, the refresh answer and the toasts are set anew in each round because the 401
        // round signs out. The refresh is refused there, so the 401 also stays at one request
        // instead of being repeated with a new token.
        platform.token = Token("access-1", "refresh-1");
        platform.refreshAnswer = ApiRsp<JWTEntity>(ApiRspCode::Unauthorized);
        platform.toasts.clear();
        const int signOutsBefore = platform.signOuts;
        // The method is a GET, the kind that does get a resend after a transport failure, so a
        // single hit shows that the status alone prevented it.
        EXPECT_EQ(LumoraTest::Await(connection.SendAsync({}, "get", path)).Code, static_cast<ApiRspCode>(status));
        EXPECT_EQ(server.Hits(QByteArray("/" + path.toLatin1())), 1) << status;
        EXPECT_EQ(platform.toasts.size(), 1) << status;
        EXPECT_EQ(platform.signOuts - signOutsBefore, status == 401 ? 1 : 0) << status;
    }

    // A connection that breaks before the answer is resent once, as category Offline.
    int hits = 0;
    server.On("/api/flaky", [&](const HttpTestRequest&) {
        HttpTestReply reply = Reply(200, "application/x-memorypack",
                                    ToQBytes(CompactSerializer::Serialize(std::optional(ApiRsp<>(ApiRspCode::OK)))));
        if (++hits == 1) {
            // Announces more than it sends, then closes: a transport failure.
            reply.declaredLength = reply.body.size() + 1000;
        }
        return reply;
    });
    // The rounds above have already filled this list; without clearing it the count of two below
    // would be wrong.
    platform.categories.clear();
    EXPECT_EQ(LumoraTest::Await(connection.SendAsync({}, "GET", QStringLiteral("api/flaky"), Quiet())).Code,
              ApiRspCode::OK);
    EXPECT_EQ(hits, 2);
    ASSERT_EQ(platform.categories.size(), 2u);
    EXPECT_EQ(platform.categories[1], HttpHandlerCategory::Offline);
}

TEST_F(ApiConnectionTest, TransportFailureIsRetriedTenTimesThenResentAndShownOnce)
{
    // A port that refuses connections: every exchange is a transport failure.
    quint16 closedPort = 0;
    {
        // Listening on port 0 makes the system choose a free port. The probe closes at the end of
        // the block, so nobody listens on that port when the call is made.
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
    // Ten waits, from 2 ms to 1001 ms, belong to the ten retries. The first exchange and the final
    // resend have none, which is how twelve exchanges go with ten waits.
    EXPECT_EQ(waits.back(), std::chrono::milliseconds(1001));
    EXPECT_EQ(refused.toasts.size(), 1);
    const QString logged = AllLogs();
    // The path is logged so that a failure can be traced, but the query is left out because it may
    // hold private values.
    EXPECT_TRUE(logged.contains(QLatin1String("api/x")));
    EXPECT_FALSE(logged.contains(QLatin1String("secret-query")));
    // What a person reads says what happened, in their language; the transport's own words
    // ("Couldn't connect to server ...") are only in the log.
    ASSERT_EQ(refused.toasts.size(), 1);
    EXPECT_EQ(refused.toasts[0], QString::fromUtf8("\xE6\x97\xA0\xE6\xB3\x95\xE8\xBF\x9E\xE6\x8E\xA5\xE5\x88\xB0"
                                                   "\xE6\x9C\x8D\xE5\x8A\xA1")); // 无法连接到服务
    // The envelope holds the same sentence that was shown, so a caller who displays it does not
    // bring the transport's wording back.
    EXPECT_EQ(rsp.InternalMessage, std::optional<std::string>(refused.toasts[0].toStdString()));
    // Entries() is a copy: both ends of the range must come from the same one.
    const std::vector<LumoraTest::RecordedEntry> entries = logs.Entries();
    const bool detailLogged = std::any_of(entries.begin(), entries.end(), [](const auto& entry) {
        try {
            if (entry.exception) {
                // An exception_ptr cannot be looked into directly; it has to be thrown again and
                // caught to read its text. Entries without an exception fall through to false.
                std::rethrow_exception(entry.exception);
            }
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what()).contains(QLatin1String("connect"), Qt::CaseInsensitive);
        }
        return false;
    });
    EXPECT_TRUE(detailLogged);
    options.Retry = false;
    // The language chain is shared by the whole process. It is emptied again after the call,
    // otherwise later tests that expect the default wording would read English.
    Veyra::Common::Texts::UICulture::SetChain({"en"});
    LumoraTest::Await(conn.SendAsync({}, "GET", QStringLiteral("api/x"), options));
    Veyra::Common::Texts::UICulture::SetChain({});
    // The second toast belongs to the second call, made without the retry policy: the number of
    // attempts does not change the number of messages.
    ASSERT_EQ(refused.toasts.size(), 2);
    EXPECT_EQ(refused.toasts[1], QStringLiteral("The service cannot be reached"));
}

TEST_F(ApiConnectionTest, OfflineAnswersAtOnceAndShowsOneMessagePerCall)
{
    // With the network reported as down the call is answered before an exchange starts, so the
    // server sees nothing although it is running.
    http->connected = false;
    ApiSendOptions options;
    const ApiRsp<> get = LumoraTest::Await(connection.SendAsync({}, "GET", QStringLiteral("api/any"), options));
    EXPECT_EQ(get.Code, ApiRspCode::NetworkConnectionInterruption);
    EXPECT_EQ(platform.toasts.size(), 1);
    EXPECT_TRUE(server.Requests().empty());
    options.Retry = true;
    LumoraTest::Await(connection.SendAsync({}, "POST", QStringLiteral("api/any"), options));
    // Retry is on for this call, yet the count grows by one and not by one for each attempt. The
    // quiet call after it adds none.
    EXPECT_EQ(platform.toasts.size(), 2);
    options.ShowError = false;
    LumoraTest::Await(connection.SendAsync({}, "GET", QStringLiteral("api/any"), options));
    EXPECT_EQ(platform.toasts.size(), 2);
}

TEST_F(ApiConnectionTest, MissingServiceKeyGives1018)
{
    platform.keyAvailable = false;
    ApiSendOptions options = Quiet();
    options.Encrypted = true;
    EXPECT_EQ(LumoraTest::Await(connection.SendAsync({}, "POST", QStringLiteral("api/any"), options)).Code,
              ApiRspCode::IsNotOfficialChannelPackage);
    // The key is needed to build the request, so its absence is noticed before anything is sent.
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(ApiConnectionTest, ConcurrentUnauthorizedCallsShareOneRefreshAndRepeatWithTheNewToken)
{
    platform.token = Token("access-1", "refresh-1");
    server.On("/api/me", [&](const HttpTestRequest& request) {
        // Only the refreshed token is accepted, so a call reaches OK here just by being repeated
        // with the result of the refresh.
        if (request.Header("Authorization") == "Bearer access-2") {
            return Reply(200, "application/x-memorypack", Encode(TokenRsp(Token("me", "me")), Form::Compact));
        }
        return Reply(401, "", "");
    });
    // A QCoro task starts running when it is created, so all three requests are under way before
    // the first one is awaited. Awaiting them one by one at creation would never make them
    // overlap.
    auto a = connection.SendAsync<JWTEntity>({}, "POST", QStringLiteral("api/me"), Quiet());
    auto b = connection.SendAsync<JWTEntity>({}, "POST", QStringLiteral("api/me"), Quiet());
    auto c = connection.SendAsync<JWTEntity>({}, "POST", QStringLiteral("api/me"), Quiet());
    EXPECT_EQ(LumoraTest::Await(std::move(a)).Code, ApiRspCode::OK);
    EXPECT_EQ(LumoraTest::Await(std::move(b)).Code, ApiRspCode::OK);
    EXPECT_EQ(LumoraTest::Await(std::move(c)).Code, ApiRspCode::OK);
    EXPECT_EQ(platform.refreshes, 1);
    EXPECT_EQ(platform.refreshTokens, QStringList{QStringLiteral("refresh-1")});
    EXPECT_EQ(platform.signOuts, 0);
    // Six hits are three refused requests plus three repeats, although they share a single
    // refresh.
    EXPECT_EQ(server.Hits("/api/me"), 6);

    // A later 401 starts a new refresh.
    platform.token = Token("access-1", "refresh-1");
    // The old token is back, so this call meets a 401 once more. The count of two shows that the
    // shared refresh is dropped when it ends and its result is not reused for later calls.
    EXPECT_EQ(LumoraTest::Await(connection.SendAsync<JWTEntity>({}, "POST", QStringLiteral("api/me"), Quiet())).Code,
              ApiRspCode::OK);
    EXPECT_EQ(platform.refreshes, 2);
    const QString logged = AllLogs();
    // Both the old and the new pair are looked for, since either could slip in through the refresh
    // or through the repeated request.
    for (const char* secret : {"access-1", "refresh-1", "access-2", "refresh-2"}) {
        EXPECT_FALSE(logged.contains(QLatin1String(secret))) << secret;
    }
}

TEST_F(ApiConnectionTest, RefusedRefreshSignsOutButAnAnonymous401DoesNot)
{
    server.On("/api/me", [&](const HttpTestRequest&) { return Reply(401, "", ""); });

    ApiSendOptions anonymous = Quiet();
    // A token is held, but an anonymous call does not use it. Its 401 therefore says nothing about
    // the session and must leave it alone.
    anonymous.Anonymous = true;
    platform.token = Token("access-1", "refresh-1");
    EXPECT_EQ(LumoraTest::Await(connection.SendAsync({}, "POST", QStringLiteral("api/me"), anonymous)).Code,
              ApiRspCode::Unauthorized);
    EXPECT_EQ(platform.refreshes, 0);
    EXPECT_EQ(platform.signOuts, 0);

    // A refresh that fails for a reason other than a refusal also ends the session; the caller
    // still receives the original Unauthorized and not the code of the refresh.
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

// The refresh itself succeeds here, but the service refuses the new token too. One refresh and two
// requests are the limit, after which the user is signed out once; without that limit the call
// would go round for ever.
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
        // Should the request reach the server, it gets no answer, so the call can only end through
        // its token, which is cancelled from the start.
        reply.hold = true;
        return reply;
    });
    const ApiRsp<> rsp = LumoraTest::Await(
        connection.SendAsync(CancellationToken::Canceled(), "POST", QStringLiteral("api/slow"), Quiet()));
    // Either code is accepted, because which one is given depends on where in the pipeline the
    // cancellation is noticed.
    EXPECT_TRUE(rsp.Code == ApiRspCode::TaskCanceled || rsp.Code == ApiRspCode::OperationCanceled)
        << static_cast<int>(rsp.Code);
}

} // namespace

namespace {

// Each form is sent plain and encrypted, and the decrypted bytes must equal the plain
// serialization. The media type changes with encryption, and the JSON charset parameter appears
// only on the plain variant.
TEST_F(ApiConnectionTest, RequestBodiesGoInTheAskedFormPlainOrEncrypted)
{
    const JWTEntity sent = Token("form-access", "form-refresh");
    struct Case {
        SerializableImplType form;
        bool encrypted;
        QByteArray contentType;
        QByteArray body;
    };
    const Case cases[] = {
        {SerializableImplType::MemoryPack, false, "application/x-memorypack",
         ToQBytes(CompactSerializer::Serialize(sent))},
        {SerializableImplType::MemoryPack, true, "application/vnd.zorb+x-memorypack",
         ToQBytes(CompactSerializer::Serialize(sent))},
        {SerializableImplType::MessagePack, false, "application/x-msgpack",
         ToQBytes(MessagePackSerializer::Serialize(sent, ApiMessagePack::Options()))},
        {SerializableImplType::MessagePack, true, "application/vnd.zorb+x-msgpack",
         ToQBytes(MessagePackSerializer::Serialize(sent, ApiMessagePack::Options()))},
        {SerializableImplType::Json, false, "application/json; charset=utf-8",
         QByteArray::fromStdString(ApiJsonSerializerContext::Serialize(sent))},
        {SerializableImplType::Json, true, "application/vnd.zorb+x-json",
         QByteArray::fromStdString(ApiJsonSerializerContext::Serialize(sent))},
    };
    QByteArray contentType;
    QByteArray body;
    server.On("/api/form", [&](const HttpTestRequest& request) {
        contentType = request.Header("Content-Type");
        body = request.body;
        const QByteArray hex = request.Header("App-SKey-Hex");
        // The key header is present on encrypted calls only, so its presence tells the handler
        // whether the body has to be decrypted before it is compared.
        if (!hex.isEmpty()) {
            body = ServiceKey::Instance().Unwrap(hex).Decrypt(request.body);
        }
        return Reply(204, {}, {});
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType.toStdString());
        ApiSendOptions options = Quiet();
        options.Anonymous = true;
        options.Encrypted = c.encrypted;
        options.RequestForm = c.form;
        const ApiRsp<> rsp =
            LumoraTest::Await(connection.SendAsync({}, "POST", QStringLiteral("api/form"), &sent, options));
        EXPECT_EQ(rsp.Code, static_cast<ApiRspCode>(204));
        EXPECT_EQ(contentType, c.contentType);
        // Compared as hex text, so a mismatch prints readable bytes.
        EXPECT_EQ(body.toHex().toStdString(), c.body.toHex().toStdString());
    }
}

class UploadTest : public ApiConnectionTest
{
protected:
    // Writes the bytes to a file in the temporary directory and describes it as an upload. With an
    // empty `mime` the media type has to be worked out from the file itself.
    std::shared_ptr<IUploadFileSource> File(const QString& name, const QByteArray& bytes, std::string mime = {},
                                            bool allowUnconverted = true)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        // This is an EXPECT because GoogleTest's ASSERT macros return without a value and cannot
        // be used in a function that returns one.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        auto source = std::make_shared<UploadFileSource>();
        source->FilePath = path.toStdString();
        source->MIME = std::move(mime);
        source->AllowUnconverted = allowUnconverted;
        return source;
    }
    // A source without a path counts as not filled in: it is left out next to real files, and a
    // list of nothing else is refused.
    static std::shared_ptr<IUploadFileSource> Blank() { return std::make_shared<UploadFileSource>(); }

    // Answers with one entry per "file" part it received, or `entries` entries when set.
    void Serve(std::optional<std::size_t> entries = std::nullopt)
    {
        server.On("/api/upload", [this, entries](const HttpTestRequest& request) {
            contentType = request.Header("Content-Type");
            body = request.body;
            // The name is sent without quotes and followed by a semicolon. Searching for both
            // keeps the `filename=` parameters from being counted, so the result is the number of
            // parts.
            const std::size_t parts = static_cast<std::size_t>(request.body.count("name=file;"));
            // One id per part is the answer the client expects; `entries` replaces that number to
            // provoke a mismatch.
            ApiRsp<std::vector<std::string>> rsp{std::vector<std::string>(entries.value_or(parts), "id")};
            return Reply(200, "application/x-memorypack", ToQBytes(CompactSerializer::Serialize(std::optional(rsp))));
        });
    }

    ApiRsp<std::vector<std::string>> Upload(const std::vector<std::shared_ptr<IUploadFileSource>>& files)
    {
        ApiSendOptions options = Quiet();
        options.Anonymous = true;
        // Encryption is asked for on every upload of this fixture, so the plain multipart body
        // seen by the handler shows that the option has no effect on it.
        options.Encrypted = true;
        return LumoraTest::Await(
            connection.SendAsync<std::vector<std::string>>({}, "POST", QStringLiteral("api/upload"), &files, options));
    }

    QTemporaryDir dir;
    QByteArray contentType;
    QByteArray body;
};

// The length is given because the text has zero bytes inside: 8 bytes of signature, 4 of chunk
// length and 4 of chunk name make 16. Without it the array would stop at the first zero.
const QByteArray Png = QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

TEST_F(UploadTest, FilesGoAsMultipartPartsWithTheirMediaTypes)
{
    Serve();
    // Three sources go in and two parts come out, because the blank one is dropped without an
    // error.
    const ApiRsp<std::vector<std::string>> rsp = Upload(
        {Blank(), File(QStringLiteral("shot \"1\".png"), Png), File(QStringLiteral("b.jpg"), "jpeg!", "image/jpeg")});
    ASSERT_EQ(rsp.Code, ApiRspCode::OK);
    EXPECT_EQ(rsp.Content->size(), 2u);
    // Multipart bodies are never encrypted, even on an encrypted call.
    EXPECT_TRUE(contentType.startsWith("multipart/form-data; boundary="));
    EXPECT_EQ(body.count("Content-Disposition: form-data; name=file;"), 2);
    EXPECT_TRUE(body.contains("Content-Type: image/png\r\n"));
    EXPECT_TRUE(body.contains("Content-Type: image/jpeg\r\n"));
    // The part is matched from its length header through to the line break after the data, so a
    // single added, lost or re-encoded byte fails the test.
    EXPECT_TRUE(body.contains(QByteArray(QByteArray("Content-Length: 16\r\n\r\n") + Png + QByteArray("\r\n"))));
    // A quote in the file name cannot end the parameter early.
    EXPECT_TRUE(body.contains("filename=\"shot _1_.png\""));
    // The extended parameter keeps the real name, with the spaces as %20 and the quotes as %22,
    // while the simple one shows underscores in place of the quotes.
    EXPECT_TRUE(body.contains("filename*=utf-8''shot%20%221%22.png"));
}

TEST_F(UploadTest, UnsendableUploadsFailWithTheirCodesBeforeAnythingIsSent)
{
    Serve();
    struct Case {
        const char* name;
        // The sources are built by a function, so each case creates its files when its turn comes,
        // and inside the fixture's directory.
        std::function<std::vector<std::shared_ptr<IUploadFileSource>>()> files;
        ApiRspCode code;
        std::string message;
    };
    const Case cases[] = {
        {"all blank",
         [&] {
             return std::vector{Blank(), Blank()};
         },
         ApiRspCode::LackAvailableUploadFile, ""},
        {"unknown type",
         [&] {
             // The first file is fine and the second is not: one bad file refuses the whole
             // upload, and the index in the message counts from 0, hence 1.
             return std::vector{File(QStringLiteral("a.png"), Png),
                                File(QStringLiteral("a.txt"), "text", "text/plain")};
         },
         ApiRspCode::UnsupportedUploadFileMediaType, ", index: 1"},
        {"not an image without a type", [&] { return std::vector{File(QStringLiteral("b.bin"), "plain bytes")}; },
         ApiRspCode::UnsupportedUploadFileMediaType, ", index: 0"},
        {"conversion needed", [&] { return std::vector{File(QStringLiteral("c.png"), Png, {}, false)}; },
         ApiRspCode::UnsupportedUploadFileMediaType, ", index: 0"},
        {"not an image kind",
         [&] {
             auto video = File(QStringLiteral("v.png"), Png);
             // The bytes are a PNG, so it is the declared kind alone that is refused, and the
             // exception names that property.
             video->UploadFileType = UploadFileType::Video;
             return std::vector{video};
         },
         ApiRspCode::ClientException, "UploadFileType"},
        {"missing file",
         [&] {
             auto missing = std::make_shared<UploadFileSource>();
             missing->FilePath = dir.filePath(QStringLiteral("gone.png")).toStdString();
             // The vector type is spelled out because deduction would take it from `missing`,
             // which points to the concrete class and not to the interface.
             return std::vector<std::shared_ptr<IUploadFileSource>>{missing};
         },
         ApiRspCode::ClientException, "gone.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ApiRsp<std::vector<std::string>> rsp = Upload(c.files());
        EXPECT_EQ(rsp.Code, c.code);
        // Some refusals put their text into InternalMessage and others into the exception, so both
        // are joined before the search. An empty expected message is found in any text, which
        // leaves the first case checking its code only.
        std::string message = rsp.InternalMessage.value_or("");
        if (rsp.ClientException) {
            try {
                std::rethrow_exception(rsp.ClientException);
            } catch (const std::exception& e) {
                message += e.what();
            }
        }
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // Counted after all cases, so it covers even the mixed list, whose first file could have been
    // sent.
    EXPECT_EQ(server.Hits("/api/upload"), 0);
}

TEST_F(UploadTest, AnswerWithAnotherNumberOfEntriesIsAnEnvelopeNotAnException)
{
    // One file is sent and three ids come back. The ids could no longer be matched to files, so
    // the answer is not passed on as a success.
    Serve(3);
    const ApiRsp<std::vector<std::string>> rsp = Upload({File(QStringLiteral("a.png"), Png)});
    EXPECT_EQ(rsp.Code, ApiRspCode::UnequalLengthUploadFile);
    ASSERT_TRUE(rsp.ClientException);
    try {
        // Only this exception type is caught; another one would leave the test body and be
        // reported as a failure.
        std::rethrow_exception(rsp.ClientException);
    } catch (const ApiRspCodeException& e) {
        EXPECT_STREQ(e.what(), "Unequal Length Upload File request: 1, response: 3");
    }
    EXPECT_EQ(rsp.Url, "api/upload");
}

TEST_F(ApiConnectionTest, FailingSignOutAfterA401ComesBackAsAnEnvelope)
{
    platform.token = Token("old", "old-refresh");
    // The order matters: the 401 starts a refresh, the refused refresh starts the sign-out, and
    // the sign-out throws. The call then reports that exception as ClientException, not the
    // Unauthorized it began with.
    platform.refreshAnswer = ApiRsp<JWTEntity>(ApiRspCode::Unauthorized);
    platform.signOutFails = true;
    server.On("/api/token/refresh", [](const HttpTestRequest&) { return Reply(204, {}, {}); });
    server.On("/api/me", [](const HttpTestRequest&) { return Reply(401, {}, {}); });
    const ApiRsp<> rsp = LumoraTest::Await(connection.SendAsync({}, "POST", QStringLiteral("api/me"), Quiet()));
    EXPECT_EQ(rsp.Code, ApiRspCode::ClientException);
    EXPECT_TRUE(rsp.ClientException);
}

TEST_F(ApiConnectionTest, ShopTokenAnswersBecomeTokenPairsThatExpireAnHourEarly)
{
    platform.token = Token("web-access", "web-refresh");
    const DateTimeOffset now = DateTimeOffset::FromUtcTicks(639'000'000'000'000'000, 60);
    // The clock is fixed so that the expiry can be compared to the tick instead of within a
    // tolerance.
    connection.SetClock([now] { return now; });
    QByteArray answer;
    QByteArray authorization;
    server.On("/identity/loginshop/token", [&](const HttpTestRequest& request) {
        authorization = request.Header("Authorization");
        return Reply(200, "application/json", answer);
    });

    answer = R"({"Status":true,"Msg":"","Data":{"token":"shop-token","expires_in":7200}})";
    ApiRsp<JWTEntity> rsp = LumoraTest::Await(connection.GetShopUserTokenAsync({}));
    ASSERT_EQ(rsp.Code, ApiRspCode::OK);
    // The shop's token is requested with the ordinary access token as proof of the session.
    EXPECT_EQ(authorization, "Bearer web-access");
    EXPECT_EQ(rsp.Content->AccessToken, "shop-token");
    // The shop's answer has no refresh token, so a fixed text takes its place in the pair.
    EXPECT_EQ(rsp.Content->RefreshToken, "RefreshToken");
    // 7200 seconds less the hour held back leaves 3600 seconds; at 10,000,000 ticks a second that
    // is 36,000,000,000 ticks after the fixed time.
    EXPECT_EQ(rsp.Content->ExpiresIn.UtcTicks(), now.UtcTicks() + 3600LL * 10'000'000);
    EXPECT_EQ(rsp.Url, "/identity/loginshop/token");

    answer = R"({"Status":false,"Msg":"not signed in"})";
    rsp = LumoraTest::Await(connection.GetShopUserTokenAsync({}));
    // A refusal by the shop has no token data, so it becomes a missing content, and the shop's own
    // message is passed along as the reason.
    EXPECT_EQ(rsp.Code, ApiRspCode::NoResponseContent);
    EXPECT_EQ(rsp.InternalMessage, std::optional<std::string>("not signed in"));

    // A lifetime no clock can hold pins the expiry instead of failing.
    answer = R"({"Status":true,"Data":{"token":"t","expires_in":1e308}})";
    rsp = LumoraTest::Await(connection.GetShopUserTokenAsync({}));
    EXPECT_EQ(rsp.Code, ApiRspCode::OK);
    // A 64-bit tick count ends near 9.2e18, far below 1e308 seconds, so the result has to be
    // limited before it is turned into ticks.
    EXPECT_EQ(rsp.Content->ExpiresIn.UtcTicks(), DateTime::MaxTicks);

    answer = "{broken";
    rsp = LumoraTest::Await(connection.GetShopUserTokenAsync({}));
    // Text that is not JSON comes back as an envelope too, so callers need no handler of their own
    // for it.
    EXPECT_EQ(rsp.Code, ApiRspCode::ClientException);
}

TEST_F(ApiConnectionTest, ACompressedAnswerThatWouldUnpackBeyondTheLimitIsRefusedOnce)
{
    // An LZ4 single block (extension 99) that declares 300 MiB: four times the 64 MiB body cap
    // is the most an answer may unpack to.
    QByteArray body;
    const quint32 declared = 300u * 1024 * 1024;
    // A MessagePack extension with a one-byte length: 13 bytes follow the type, 5 for the declared
    // size and 8 for the block.
    body += char(0xc7);
    body += char(13);
    body += char(99);
    // Marks a 32-bit integer, whose bytes come highest first: 300 MiB is 314,572,800, or 12 C0 00
    // 00 in hex.
    body += char(0xd2);
    for (int shift = 24; shift >= 0; shift -= 8) {
        body += static_cast<char>((declared >> shift) & 0xff);
    }
    // These bytes are filler. The refusal rests on the declared size, so their content is not what
    // decides the outcome.
    body += QByteArray(8, 'z');
    server.On("/api/notices", [&](const HttpTestRequest&) { return Reply(200, "application/x-msgpack", body); });
    // With retries on, as the notices ask: the refusal is not a transport failure, so it is not
    // repeated (nor decoded again).
    ApiSendOptions options;
    options.Retry = true;
    Texts::UICulture::SetChain({"en"});
    const ApiRsp<std::vector<std::string>> rsp = LumoraTest::Await(
        connection.SendAsync<std::vector<std::string>>({}, "GET", QStringLiteral("api/notices"), options));
    Texts::UICulture::SetChain({});
    EXPECT_EQ(rsp.Code, ApiRspCode::ClientException);
    EXPECT_EQ(rsp.InternalMessage, "The service's answer is larger than 256 MiB and was refused");
    EXPECT_EQ(server.Hits("/api/notices"), 1);
    EXPECT_EQ(platform.toasts.size(), 1);
    // No waits and a single hit rule out both the retry policy and the one resend that a GET gets
    // after a transport failure.
    EXPECT_TRUE(waits.empty());
    // Ties the number in the message above to the option in use; changing one without the other
    // fails here.
    EXPECT_EQ(ApiMessagePack::Options().MaximumDecompressedLength, 256LL * 1024 * 1024);
}

TEST_F(ApiConnectionTest, ShopTokenMembersMatchWithoutRegardToCase)
{
    const DateTimeOffset now = DateTimeOffset::FromUtcTicks(639'000'000'000'000'000, 0);
    // The reader is static and takes the time as an argument, so it can be tested without a server
    // or the fixture's clock.
    const ApiRsp<JWTEntity> rsp = ApiConnection::ParseShopTokenAnswer(
        R"({"status":true,"msg":"ok","data":{"Token":"shop-token","EXPIRES_IN":7200}})", static_cast<ApiRspCode>(200),
        now);
    EXPECT_EQ(rsp.Code, ApiRspCode::OK);
    // The message is kept on success as well, not just when the shop refuses.
    EXPECT_EQ(rsp.InternalMessage, "ok");
    ASSERT_TRUE(rsp.Content);
    EXPECT_EQ(rsp.Content->AccessToken, "shop-token");
    EXPECT_EQ(rsp.Content->ExpiresIn.UtcTicks(), now.UtcTicks() + 3600LL * 10'000'000);
}

TEST_F(ApiConnectionTest, ShopTokenAnswerNestedPastTheLimitIsRefused)
{
    const DateTimeOffset now = DateTimeOffset::FromUtcTicks(639'000'000'000'000'000, 0);
    for (const auto& c : LumoraTest::NestingCases) {
        // The nesting sits in a member the reader has no use for, so the limit is shown to hold
        // for skipped values too. Data follows it, which means an accepted case must also read on
        // correctly past the nested part.
        const std::string body = R"({"Status":true,"Extra":)" + LumoraTest::NestedLists(c.levels) +
                                 R"(,"Data":{"token":"t","expires_in":7200}})";
        const QByteArray bytes = QByteArray::fromStdString(body);
        if (c.read) {
            EXPECT_EQ(ApiConnection::ParseShopTokenAnswer(bytes, static_cast<ApiRspCode>(200), now).Code,
                      ApiRspCode::OK)
                << c.levels;
        } else {
            EXPECT_THROW(ApiConnection::ParseShopTokenAnswer(bytes, static_cast<ApiRspCode>(200), now),
                         Veyra::Common::JsonDepthException)
                << c.levels;
        }
    }
}

TEST_F(ApiConnectionTest, PathsWithALeadingSlashStayBelowTheBasePath)
{
    // The service below a path of its host, as a reverse proxy serves it.
    FakePlatform below(QUrl(QString::fromLatin1(server.Base() + "/api/")));
    below.platformLogger = logs.CreateLogger(QStringLiteral("ApiConnectionPH"));
    ApiConnection conn(logs.CreateLogger(QStringLiteral("ApiConnection")), below, http, nullptr);
    server.On("/api/identity/loginshop/token", [](const HttpTestRequest&) {
        return Reply(200, "application/json", R"({"Status":true,"Data":{"token":"t","expires_in":7200}})");
    });
    server.On("/api/user/password", [](const HttpTestRequest&) {
        return Reply(200, "application/x-memorypack",
                     ToQBytes(CompactSerializer::Serialize(std::optional(ApiRsp<>(ApiRspCode::OK)))));
    });
    below.token = Token("a", "r");
    EXPECT_EQ(LumoraTest::Await(conn.GetShopUserTokenAsync({})).Code, ApiRspCode::OK);
    // By the usual URL rules a path with a leading slash replaces the base path and would reach
    // /user/password. Here it is joined below the base, at /api/user/password.
    EXPECT_EQ(LumoraTest::Await(conn.SendAsync({}, "PUT", QStringLiteral("/user/password"), Quiet())).Code,
              ApiRspCode::OK);
    // The base has no slash at its end, yet its last segment is kept; plain URL resolution would
    // have replaced `api`.
    EXPECT_EQ(ServiceAddress(QUrl(QStringLiteral("http://host/api")), QStringLiteral("/identity/v1/externallogin/0")),
              QUrl(QStringLiteral("http://host/api/identity/v1/externallogin/0")));
    // A full address is taken as it is, so the base is ignored for other hosts.
    EXPECT_EQ(ServiceAddress(QUrl(QStringLiteral("http://host/api/")), QStringLiteral("https://cdn.example/p")),
              QUrl(QStringLiteral("https://cdn.example/p")));
}

TEST_F(ApiConnectionTest, DownloadWritesTheWholeFileOrNothing)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("package.download_cache"));
    const QByteArray payload(100'000, 'x');
    server.On("/files/package",
              [&](const HttpTestRequest&) { return Reply(200, "application/octet-stream", payload); });
    std::vector<double> progress;
    const auto download = [&](bool retry) {
        return LumoraTest::Await(connection.DownloadAsync(
            {}, QString::fromLatin1(server.Base() + "/files/package"), target,
            [&](double fraction) { progress.push_back(fraction); }, true, std::nullopt, retry));
    };

    ApiRsp<> rsp = download(false);
    ASSERT_EQ(rsp.Code, ApiRspCode::OK);
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), payload);
    // Closed before the next calls, which replace and remove the file at this same path.
    written.close();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);

    // The service's refusal is its answer: not retried, shown once, no file left behind.
    server.On("/files/package", [&](const HttpTestRequest&) { return Reply(500, "text/plain", "broken"); });
    rsp = download(true);
    EXPECT_EQ(rsp.Code, static_cast<ApiRspCode>(500));
    // One hit from the successful download and one from this refusal, although retrying was
    // allowed this time.
    EXPECT_EQ(server.Hits("/files/package"), 2);
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(platform.toasts.size(), 1u);
    // The complete file of the first call was at this path, so a refused download leaves neither
    // old bytes nor an error page behind.
    EXPECT_FALSE(QFile::exists(target));

    // A connection that breaks every time is retried over more than a minute, then shown once.
    server.On("/files/package", [&](const HttpTestRequest&) {
        HttpTestReply reply = Reply(200, "application/octet-stream", payload.left(10));
        // Ten bytes of 100,000 arrive. This reply has no ETag to resume by, and at the end no
        // partial file is kept.
        reply.declaredLength = payload.size();
        return reply;
    });
    rsp = download(true);
    EXPECT_EQ(rsp.Code, ApiRspCode::ClientException);
    // Two earlier hits, then the first attempt of this call, then one for each permitted retry.
    EXPECT_EQ(server.Hits("/files/package"), 2 + 1 + ApiConnection::MaxDownloadRetries);
    EXPECT_EQ(waits.size(), static_cast<std::size_t>(ApiConnection::MaxDownloadRetries));
    EXPECT_GE(std::accumulate(waits.begin(), waits.end(), std::chrono::milliseconds(0)), std::chrono::seconds(60));
    EXPECT_EQ(platform.toasts.size(), 2u);
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(ApiConnectionTest, ADownloadStreamsPastTheClientsBufferResumesAndIsCappedAtItsSize)
{
    // 100 MiB where a client keeps at most 64 MiB of a body: the file is written as it arrives.
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("big.download_cache"));
    QByteArray payload(100 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < payload.size(); ++i) {
        // The shifted term keeps the pattern from simply repeating every 256 bytes, so a second
        // half written at the wrong offset would show in the comparison.
        payload[i] = static_cast<char>((i * 31) ^ (i >> 9));
    }
    const QByteArray digest = QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex();
    const qsizetype half = payload.size() / 2;
    std::vector<QByteArray> ranges;
    server.On("/files/big", [&](const HttpTestRequest& request) {
        // Both headers are stored as one text, so a lone `|` means that neither was sent.
        ranges.push_back(request.Header("Range") + '|' + request.Header("If-Range"));
        HttpTestReply reply;
        reply.headers.append(std::pair<QByteArray, QByteArray>("Accept-Ranges", "bytes"));
        reply.headers.append(std::pair<QByteArray, QByteArray>("ETag", "\"v1\""));
        // The presence of Range tells the two requests apart: the first gets half of the bytes
        // under the full length, the second gets the other half as partial content.
        if (request.Header("Range").isEmpty()) {
            // The connection breaks halfway.
            reply.body = payload.left(half);
            reply.declaredLength = payload.size();
        } else {
            reply.status = 206;
            reply.reason = "Partial Content";
            // With 104,857,600 bytes the second half is announced as 52428800-104857599/104857600;
            // the end position is included in the range, hence the minus one.
            reply.headers.append(std::pair<QByteArray, QByteArray>(
                "Content-Range", "bytes " + QByteArray::number(half) + '-' + QByteArray::number(payload.size() - 1) +
                                     '/' + QByteArray::number(payload.size())));
            reply.body = payload.mid(half);
        }
        return reply;
    });
    std::vector<double> progress;
    ApiConnection::DownloadExpectation expectation;
    // The expected length is also the upper limit for the file, which the shorter value further
    // down makes use of.
    expectation.Length = payload.size();
    auto receipt = std::make_shared<ApiConnection::DownloadReceipt>();
    const ApiRsp<> rsp = LumoraTest::Await(connection.DownloadAsync(
        {}, QString::fromLatin1(server.Base() + "/files/big"), target,
        [&](double fraction) { progress.push_back(fraction); }, false, std::nullopt, true, expectation, receipt));
    ASSERT_EQ(rsp.Code, ApiRspCode::OK);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(waits.size(), 1u); // one retry after the broken connection
    // Emptied so that the check at the end of the test covers the two refused downloads alone.
    waits.clear();
    EXPECT_EQ(ranges[0], "|");
    // If-Range repeats the ETag of the broken answer, so that a package changed in the meantime is
    // sent whole instead of being joined to old bytes.
    EXPECT_EQ(ranges[1], "bytes=" + QByteArray::number(half) + "-|\"v1\"");
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE because EXPECT_EQ would try to print 100 MiB on a mismatch.
    EXPECT_TRUE(written.readAll() == payload);
    EXPECT_EQ(receipt->Length, payload.size());
    // The digest has to cover both halves in file order, although they came over two connections.
    EXPECT_EQ(receipt->DigestHex, digest);
    ASSERT_FALSE(progress.empty());
    // The first report is left out of the order check; the assertion before it makes sure there is
    // at least one element to step over.
    EXPECT_TRUE(std::is_sorted(progress.begin() + 1, progress.end()));
    EXPECT_EQ(progress.back(), 1.0);

    // A body longer than the caller was told is cut off and not retried.
    expectation.Length = 1000;
    server.On("/files/big", [&](const HttpTestRequest&) { return Reply(200, "application/octet-stream", payload); });
    const int before = server.Hits("/files/big");
    const ApiRsp<> longer = LumoraTest::Await(connection.DownloadAsync(
        {}, QString::fromLatin1(server.Base() + "/files/big"), target, {}, false, std::nullopt, true, expectation));
    EXPECT_EQ(longer.Code, ApiRspCode::ClientException);
    // The same answer would be too long again, so it is asked for once even though retrying is on.
    EXPECT_EQ(server.Hits("/files/big") - before, 1);
    EXPECT_FALSE(QFile::exists(target));

    // Plain http is refused before anything is sent, unless it is 127.0.0.1.
    const ApiRsp<> plain = LumoraTest::Await(connection.DownloadAsync(
        {}, QStringLiteral("http://localhost:1/files/big"), target, {}, false, std::nullopt, true));
    EXPECT_EQ(plain.Code, ApiRspCode::ClientException);
    EXPECT_THROW(std::rethrow_exception(plain.ClientException), NotSupportedException);
    // Retrying was allowed for both calls, so an empty list shows that neither the overlong body
    // nor the plain address was tried again.
    EXPECT_TRUE(waits.empty());
}

// The network drops in the middle of a download: the bytes that arrived stay, each retry asks for
// the rest (Range with If-Range); a drop longer than every retry leaves them at the path, said in
// the receipt, and the next call continues after them.
TEST_F(ApiConnectionTest, ADownloadKeepsItsBytesAcrossANetworkDrop)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("pkg.download_cache"));
    QByteArray payload(300'000, '\0');
    for (qsizetype i = 0; i < payload.size(); ++i) {
        // The shift adds a slow change to the repeating pattern, so bytes joined at a wrong
        // position do not match by chance.
        payload[i] = static_cast<char>(i * 13 + (i >> 7));
    }
    const qsizetype third = payload.size() / 3;
    int down = 0; // answers still lost to the drop
    std::vector<QByteArray> asked;
    server.On("/files/pkg", [&](const HttpTestRequest& request) {
        asked.push_back(request.Header("Range") + '|' + request.Header("If-Range"));
        HttpTestReply reply = LumoraTest::RangedReply(request, payload, "\"v1\"");
        // The first request has no Range and gets 100,000 of 300,000 bytes. It arms three lost
        // answers, so the fourth request for the rest is the one that succeeds.
        if (request.Header("Range").isEmpty()) {
            reply.body = payload.left(third); // the drop begins
            reply.declaredLength = payload.size();
            down = 3;
        } else if (down > 0) {
            --down;
            // The length must be taken before the body is cleared, otherwise the reply would be a
            // complete empty one and not a broken transfer.
            reply.declaredLength = reply.body.size();
            reply.body.clear();
        }
        return reply;
    });
    std::vector<QByteArray> validators;
    const auto download = [&](const QByteArray& resume, std::shared_ptr<DownloadReceipt> receipt) {
        DownloadExpectation expectation;
        expectation.Length = payload.size();
        expectation.ResumeValidator = resume;
        // Collects what the download reports as its means of resuming; a caller would keep this
        // value for a later run.
        expectation.Resumable = [&](const QByteArray& validator) { validators.push_back(validator); };
        return LumoraTest::Await(connection.DownloadAsync({}, QString::fromLatin1(server.Base() + "/files/pkg"), target,
                                                          {}, false, std::nullopt, true, expectation,
                                                          std::move(receipt)));
    };
    const QByteArray rest = "bytes=" + QByteArray::number(third) + "-|\"v1\"";

    auto receipt = std::make_shared<DownloadReceipt>();
    ASSERT_EQ(download({}, receipt).Code, ApiRspCode::OK);
    // One full request and four for the rest: three of those are lost and the last one delivers.
    // The start stays at 100,000 because the lost answers add no bytes.
    EXPECT_TRUE(asked == (std::vector<QByteArray>{"|", rest, rest, rest, rest}));
    // The pause doubles from one second while no bytes arrive, one pause before each of the four
    // repeats.
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{std::chrono::seconds(1), std::chrono::seconds(2),
                                                             std::chrono::seconds(4), std::chrono::seconds(8)}));
    EXPECT_EQ(receipt->DigestHex, QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex());
    // Reported once for the whole download, not once for each of the five answers.
    EXPECT_EQ(validators, std::vector<QByteArray>{"\"v1\""});

    // Longer than every retry: the bytes stay for the next call, which continues after them.
    server.On("/files/pkg", [&](const HttpTestRequest& request) {
        asked.push_back(request.Header("Range") + '|' + request.Header("If-Range"));
        HttpTestReply reply = LumoraTest::RangedReply(request, payload, "\"v1\"");
        reply.declaredLength = payload.size();
        // Each request for the rest now comes back without a byte, so all the retries are used up
        // with the file still at a third.
        reply.body = request.Header("Range").isEmpty() ? payload.left(third) : QByteArray();
        return reply;
    });
    asked.clear();
    receipt = std::make_shared<DownloadReceipt>();
    // The complete file of the first call is still at the path, but no validator is passed, so the
    // download starts from nothing and the old bytes are gone afterwards.
    EXPECT_EQ(download({}, receipt).Code, ApiRspCode::ClientException);
    // The call fails and the file stays; this flag is how the caller can tell kept bytes from a
    // download that left nothing.
    EXPECT_TRUE(receipt->KeptToContinue);
    EXPECT_EQ(asked.size(), 1u + ApiConnection::MaxDownloadRetries);
    EXPECT_EQ(QFileInfo(target).size(), third);
    server.On("/files/pkg", [&](const HttpTestRequest& request) {
        asked.push_back(request.Header("Range") + '|' + request.Header("If-Range"));
        return LumoraTest::RangedReply(request, payload, "\"v1\"");
    });
    asked.clear();
    receipt = std::make_shared<DownloadReceipt>();
    // Passing the validator is what permits the kept bytes to be used: a single request from
    // 100,000 onwards completes the file.
    ASSERT_EQ(download("\"v1\"", receipt).Code, ApiRspCode::OK);
    EXPECT_TRUE(asked == std::vector<QByteArray>{rest});
    QFile file(target);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly) && file.readAll() == payload);
}

// Bytes an earlier run left at the path are taken up only when they are a regular file no longer
// than the package: the rest is asked for with If-Range; a link put there is never written
// through; a file that is already whole is not fetched again (its digest still tells).
TEST_F(ApiConnectionTest, ADownloadTakesUpTheBytesOfAnEarlierRunOnlyFromItsOwnFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("pkg.download_cache"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QByteArray payload(300'000, '\0');
    for (qsizetype i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<char>(i * 7 + (i >> 8));
    }
    std::vector<QByteArray> asked;
    server.On("/files/pkg", [&](const HttpTestRequest& request) {
        asked.push_back(request.Header("Range") + '|' + request.Header("If-Range"));
        return LumoraTest::RangedReply(request, payload, "\"v1\"");
    });
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        // ASSERT can be used here because the lambda returns nothing; it leaves the lambda only,
        // and the test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const QByteArray digest = QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex();
    const auto download = [&] {
        DownloadExpectation expectation;
        expectation.Length = payload.size();
        // The same validator is passed each time, so the three rounds differ just in what lies at
        // the path beforehand.
        expectation.ResumeValidator = "\"v1\"";
        auto receipt = std::make_shared<DownloadReceipt>();
        const ApiRsp<> rsp =
            LumoraTest::Await(connection.DownloadAsync({}, QString::fromLatin1(server.Base() + "/files/pkg"), target,
                                                       {}, false, std::nullopt, true, expectation, receipt));
        EXPECT_EQ(rsp.Code, ApiRspCode::OK);
        // The digest must cover the whole package even when part of it, or all of it, was on disk
        // before the call.
        EXPECT_EQ(receipt->DigestHex, digest);
        QFile file(target);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly) && file.readAll() == payload);
    };

    write(target, payload.left(1000));
    download();
    write(elsewhere, payload.left(1000));
    // The former file has to go first because QFile::link does not replace an existing name.
    QFile::remove(target);
    ASSERT_TRUE(QFile::link(elsewhere, target));
    download();
    // The link has been replaced by a regular file, and the file it pointed to still has its 1000
    // bytes.
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    QFile outside(elsewhere);
    EXPECT_TRUE(outside.open(QIODevice::ReadOnly) && outside.readAll() == payload.left(1000));
    write(target, payload);
    download();
    // Three downloads make two requests: from byte 1000 after the partial file, the whole package
    // for the link, and none for the complete file.
    EXPECT_TRUE(asked == (std::vector<QByteArray>{"bytes=1000-|\"v1\"", "|"}));
}

// A call and a download whose first address is allowed but whose redirect leads to plain http
// on another host (127.0.0.2): not followed, that host never asked, not retried, and said once
// in the person's language.
TEST_F(ApiConnectionTest, ARedirectToPlainHttpOnAnotherHostIsRefusedForCallsAndDownloads)
{
    LocalHttpServer other(std::nullopt, QHostAddress(QStringLiteral("127.0.0.2")));
    // Port 0 would mean the second server could not listen, and the check for an untouched host
    // would then pass without proving anything.
    ASSERT_NE(other.Port(), 0);
    // Answers whatever path it is asked for with a valid envelope, so a followed redirect would
    // show up as a success with the content `swapped`.
    other.Otherwise([](const HttpTestRequest&) {
        return Reply(200, "application/x-memorypack",
                     ToQBytes(CompactSerializer::Serialize(std::optional(TokenRsp(Token("swapped", "swapped"))))));
    });
    const auto redirect = [&](const HttpTestRequest& request) {
        HttpTestReply reply = Reply(302, "text/plain", "moved");
        // The path is kept and only the host changes, so the target would have been answered had
        // it been asked.
        reply.headers.append(std::pair<QByteArray, QByteArray>("Location", other.Base() + request.target));
        return reply;
    };
    server.On("/api/versions", redirect);
    server.On("/files/pkg", redirect);
    Texts::UICulture::SetChain({"zh-CN", "zh"});
    const QString chinese =
        QStringLiteral("请求被转到不安全的地址 ") + QString::fromLatin1(other.Base()) + QStringLiteral("，已拒绝跟随");

    ApiSendOptions options;
    options.Anonymous = true;
    options.Retry = true;
    const ApiRsp<JWTEntity> call =
        LumoraTest::Await(connection.SendAsync<JWTEntity>({}, "GET", QStringLiteral("api/versions"), options));
    EXPECT_EQ(call.Code, ApiRspCode::ClientException);
    EXPECT_FALSE(call.Content);

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("pkg.download_cache"));
    const ApiRsp<> download = LumoraTest::Await(connection.DownloadAsync(
        {}, QString::fromLatin1(server.Base() + "/files/pkg"), target, {}, true, std::nullopt, true));
    Texts::UICulture::SetChain({});
    EXPECT_EQ(download.Code, ApiRspCode::ClientException);
    EXPECT_FALSE(QFile::exists(target));

    EXPECT_TRUE(other.Requests().empty());
    EXPECT_EQ(server.Hits("/api/versions"), 1);
    // Both calls had retries on, so one hit each shows that a refused redirect is final.
    EXPECT_EQ(server.Hits("/files/pkg"), 1);
    EXPECT_TRUE(waits.empty());
    // One message for the call and one for the download, with the same words and the address that
    // was refused.
    EXPECT_TRUE(platform.toasts == (QStringList{chinese, chinese})) << platform.toasts.join(u'|').toStdString();

    // A hop that stays on the service's own host, or goes to https, is followed.
    server.On("/api/moved", [](const HttpTestRequest&) {
        HttpTestReply reply = Reply(307, "text/plain", "moved");
        reply.headers.append(std::pair<QByteArray, QByteArray>("Location", "/api/here"));
        return reply;
    });
    server.On("/api/here", [](const HttpTestRequest&) {
        return Reply(200, "application/x-memorypack",
                     ToQBytes(CompactSerializer::Serialize(std::optional(TokenRsp(Token("here", "here"))))));
    });
    EXPECT_EQ(LumoraTest::Await(connection.SendAsync<JWTEntity>({}, "GET", QStringLiteral("api/moved"), Quiet())).Code,
              ApiRspCode::OK);
}

// An answer that declares more than the client keeps (64 MiB) is refused from its head: one
// request although the call retries transport failures, and one message from the tables.
TEST_F(ApiConnectionTest, AnAnswerDeclaringMoreThanTheCapIsRefusedOnceWithoutRetry)
{
    server.On("/api/huge", [](const HttpTestRequest&) {
        HttpTestReply reply = Reply(200, "application/x-memorypack", QByteArray(16, 'x'));
        // One byte more than the limit, 67,108,865, so the test fails if the comparison lets the
        // limit be passed by one.
        reply.declaredLength = 64 * 1024 * 1024 + 1;
        // Only 16 bytes are sent and the connection then stays open, so the client has to decide
        // from the declared length and cannot wait for the excess to arrive.
        reply.holdAfter = 16;
        return reply;
    });
    Texts::UICulture::SetChain({"en-US", "en"});
    ApiSendOptions options;
    options.Anonymous = true;
    options.Retry = true;
    const ApiRsp<JWTEntity> rsp =
        LumoraTest::Await(connection.SendAsync<JWTEntity>({}, "GET", QStringLiteral("api/huge"), options));
    Texts::UICulture::SetChain({});
    EXPECT_EQ(rsp.Code, ApiRspCode::ClientException);
    EXPECT_EQ(server.Hits("/api/huge"), 1);
    EXPECT_TRUE(waits.empty());
    EXPECT_TRUE(platform.toasts ==
                QStringList{QStringLiteral("The service's answer is larger than 64 MiB and was refused")})
        << platform.toasts.join(u'|').toStdString();
}

// How the pipeline reads each failure: asked again only when asking again can mend it (under the
// retry policy and the one resend of a GET), and said once in the person's words, the library's
// and decoder's own words going to the log.
TEST_F(ApiConnectionTest, FailuresAreRetriedOnlyWhenARetryCanMendThemAndSaidInWords)
{
    const QByteArray envelope = ToQBytes(CompactSerializer::Serialize(std::optional(TokenRsp(Token("a", "r")))));
    const auto redirect = [](QByteArray location) {
        HttpTestReply reply = Reply(302, "text/plain", "moved");
        reply.headers.append(std::pair<QByteArray, QByteArray>("Location", std::move(location)));
        return reply;
    };
    struct Case {
        const char* name;
        std::function<HttpTestReply(const HttpTestRequest&)> answer;
        // The number of requests the server must see: 1 for a failure that is final, 12 for one
        // worth repeating.
        int asked;
        const char* said;
        // A word of the failure's detail, found in the log and never in what is said.
        const char* detail;
    };
    const Case cases[] = {
        {"gzip that is not gzip",
         [&](const HttpTestRequest&) {
             // The bytes are a valid envelope; only the header is wrong, so the failure comes from
             // unpacking and not from the decoder.
             HttpTestReply reply = Reply(200, "application/x-memorypack", envelope);
             reply.headers.append(std::pair<QByteArray, QByteArray>("Content-Encoding", "gzip"));
             return reply;
         },
         1, "The service's answer could not be read", "Content"},
        {"an encrypted answer to a plain request",
         [](const HttpTestRequest&) { return Reply(200, "application/vnd.zorb+x-memorypack", QByteArray(32, 'x')); }, 1,
         "The service's answer could not be read", "'aes'"},
        {"a body that does not decode",
         [](const HttpTestRequest&) { return Reply(200, "application/x-memorypack", "\x03\x01"); }, 1,
         "The service's answer could not be read", "decoded"},
        {"an answer in no form the client reads", [](const HttpTestRequest&) { return Reply(200, "text/plain", "hi"); },
         1, "The service's answer could not be read", nullptr},
        {"a redirect to a file", [&](const HttpTestRequest&) { return redirect("file:///etc/passwd"); }, 1,
         "The request was sent on to an address that is not a web address (file:) and was not followed", "/etc/passwd"},
        {"a redirect to the program's own scheme",
         [&](const HttpTestRequest&) { return redirect("lmr://args/shutdown"); }, 1,
         "The request was sent on to an address that is not a web address (lmr:) and was not followed",
         "args/shutdown"},
        {"a redirect to itself", [&](const HttpTestRequest& request) { return redirect(request.target); }, 1,
         "The service sent the request on in a loop, and it was not followed", "already made"},
        {"the service's own refusal", [](const HttpTestRequest&) { return Reply(503, "text/plain", "busy"); }, 1,
         "Server-side error 503", nullptr},
        {"a transfer that breaks off",
         [&](const HttpTestRequest&) {
             HttpTestReply reply = Reply(200, "application/x-memorypack", envelope);
             // The envelope arrives complete but the promised length does not. This is the one
             // case that a new attempt may mend, so it takes the first request, ten retries and
             // the resend.
             reply.declaredLength = envelope.size() + 1000;
             return reply;
         },
         12, "The connection to the service broke off", nullptr},
    };
    Texts::UICulture::SetChain({"en"});
    ApiSendOptions options;
    options.Retry = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.On("/api/case", c.answer);
        // The server's list grows over the whole test, so each case is counted as the difference
        // from here.
        const std::size_t asked = server.Requests().size();
        // Messages and waits are emptied for each case, since the checks below compare the full
        // lists and not just their ends.
        platform.toasts.clear();
        waits.clear();
        const ApiRsp<JWTEntity> rsp =
            LumoraTest::Await(connection.SendAsync<JWTEntity>({}, "GET", QStringLiteral("api/case"), options));
        EXPECT_FALSE(rsp.IsSuccess());
        EXPECT_EQ(server.Requests().size() - asked, static_cast<std::size_t>(c.asked));
        // Waits belong to the ten retries alone; the first request and the last resend happen
        // without one.
        EXPECT_EQ(waits.size(), c.asked > 1 ? 10u : 0u);
        EXPECT_EQ(platform.toasts, QStringList{QString::fromUtf8(c.said)});
        // A case without a detail skips both checks: there is no library text to look for behind
        // its message.
        if (c.detail != nullptr) {
            EXPECT_TRUE(AllLogs().contains(QLatin1String(c.detail))) << AllLogs().toStdString();
            EXPECT_FALSE(platform.toasts.value(0).contains(QLatin1String(c.detail)));
        }
    }
    // Gives the default language back to the tests that run after this one in the same process.
    Texts::UICulture::SetChain({});
}

} // namespace

TEST_F(ApiConnectionTest, AStalledDownloadEndsAsATransportFailureUnderTheIdleLimit)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("stalled.download_cache"));
    server.On("/files/stalled", [](const HttpTestRequest&) {
        HttpTestReply reply;
        // The server takes the request and stays silent, so the connection is neither refused nor
        // closed and only a time limit can end it.
        reply.hold = true;
        return reply;
    });
    ApiConnection::DownloadTimeouts timeouts;
    // This second passes in real time: the fixture's delay hook replaces the pauses between
    // retries, not the limits of a transfer.
    timeouts.Idle = std::chrono::milliseconds(1000);
    connection.SetDownloadTimeouts(timeouts);

    // Retry is off, so the first stall is returned to the caller instead of starting another wait.
    const ApiRsp<> rsp = LumoraTest::Await(connection.DownloadAsync(
        {}, QString::fromLatin1(server.Base() + "/files/stalled"), target, {}, false, std::nullopt, false));

    // 1006 with the transport's error, so that the retry policy would repeat it.
    EXPECT_EQ(rsp.Code, ApiRspCode::ClientException);
    ASSERT_TRUE(rsp.ClientException);
    EXPECT_THROW(std::rethrow_exception(rsp.ClientException), HttpRequestException);
    EXPECT_FALSE(QFile::exists(target));
}
