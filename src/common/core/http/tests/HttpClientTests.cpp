// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/http/CurlHttpHandler.h"
#include "common/core/http/CurlMultiDriver.h"
#include "common/core/http/HttpClient.h"
#include "common/core/http/SystemProxy.h"

#include <QTcpServer>

#include "AwaitTask.h"
#include "LocalHttpServer.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <zstd.h>

#include <string>

using namespace Veyra::Common;
using LumoraTest::Await;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;
using LumoraTest::LocalHttpServer;

namespace {

QByteArray Brotli(const QByteArray& input)
{
    std::size_t size = BrotliEncoderMaxCompressedSize(static_cast<std::size_t>(input.size()));
    QByteArray out(static_cast<qsizetype>(size), '\0');
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                          static_cast<std::size_t>(input.size()), reinterpret_cast<const uint8_t*>(input.constData()),
                          &size, reinterpret_cast<uint8_t*>(out.data()));
    out.resize(static_cast<qsizetype>(size));
    return out;
}

QByteArray Zstd(const QByteArray& input)
{
    QByteArray out(static_cast<qsizetype>(ZSTD_compressBound(static_cast<std::size_t>(input.size()))), '\0');
    const std::size_t size = ZSTD_compress(out.data(), static_cast<std::size_t>(out.size()), input.constData(),
                                           static_cast<std::size_t>(input.size()), 3);
    out.resize(static_cast<qsizetype>(size));
    return out;
}

HttpTestReply Body(QByteArray body, QList<std::pair<QByteArray, QByteArray>> headers = {})
{
    HttpTestReply reply;
    reply.body = std::move(body);
    reply.headers = std::move(headers);
    return reply;
}

HttpTestReply Redirect(QByteArray location, QList<std::pair<QByteArray, QByteArray>> headers = {})
{
    HttpTestReply reply;
    reply.status = 302;
    reply.reason = "Found";
    reply.headers = std::move(headers);
    reply.headers.append({"Location", std::move(location)});
    return reply;
}

std::shared_ptr<HttpClient> NewClient(CurlHttpHandlerOptions options = {})
{
    options.UseProxy = false;
    return std::make_shared<HttpClient>(std::make_shared<CurlHttpHandler>(std::move(options)));
}

} // namespace

TEST(HttpClientTests, EncodedBodiesAreDecoded)
{
    LocalHttpServer server;
    const QByteArray text = QByteArray("lumora body ").repeated(200);
    server.On("/br", [&](const HttpTestRequest&) { return Body(Brotli(text), {{"Content-Encoding", "br"}}); });
    server.On("/zstd", [&](const HttpTestRequest&) { return Body(Zstd(text), {{"Content-Encoding", "zstd"}}); });
    auto client = NewClient();
    for (const char* path : {"/br", "/zstd"}) {
        SCOPED_TRACE(path);
        HttpResponsePtr response = Await(client->GetAsync(server.Url(path)));
        EXPECT_EQ(response->StatusCode, 200);
        EXPECT_EQ(response->Content, text);
    }
    const QByteArray offered = server.Requests().front().Header("Accept-Encoding");
    EXPECT_TRUE(offered.contains("br") && offered.contains("zstd")) << offered.constData();
}

TEST(HttpClientTests, ErrorStatusIsAResponseNotAFailure)
{
    LocalHttpServer server;
    auto client = NewClient();
    // A request built by hand takes the client's version rules.
    client->SetDefaultRequestVersion(HttpVersion{1, 1});
    client->SetDefaultVersionPolicy(HttpVersionPolicy::RequestVersionExact);
    HttpRequestMessage byHand("GET", server.Url("/missing"));
    client->UseDefault(byHand);
    EXPECT_EQ(byHand.Version, (HttpVersion{1, 1}));
    EXPECT_EQ(byHand.VersionPolicy, HttpVersionPolicy::RequestVersionExact);
    HttpResponsePtr response = Await(client->GetAsync(server.Url("/missing")));
    EXPECT_EQ(response->StatusCode, 404);
    EXPECT_EQ(response->Content, "not found");
    EXPECT_FALSE(response->IsSuccessStatusCode());
    EXPECT_THROW(Await(client->GetByteArrayAsync(server.Url("/missing"))), HttpRequestException);
}

TEST(HttpClientTests, RedirectsFollowOnlyHttpSchemes)
{
    LocalHttpServer server;
    server.On("/hop", [&](const HttpTestRequest&) { return Redirect("/final", {{"Set-Cookie", "hop=1; Path=/"}}); });
    server.On("/final", [](const HttpTestRequest& request) { return Body("cookie:" + request.Header("Cookie")); });
    auto client = NewClient();

    HttpResponsePtr followed = Await(client->GetAsync(server.Url("/hop")));
    EXPECT_EQ(followed->StatusCode, 200);
    EXPECT_EQ(followed->Content, "cookie:hop=1"); // the cookie of the redirect reached the next hop
    EXPECT_EQ(followed->RequestUri, server.Url("/final"));
}

// A redirect that the client does not follow fails the request at once, and says why: another
// scheme than http(s), or a hop that would repeat a request already made (round and round). A
// hop to itself that sets a cookie is no loop: the next request carries the cookie.
TEST(HttpClientTests, RedirectsToOtherSchemesOrRoundInALoopAreRefusedAtOnce)
{
    LocalHttpServer server;
    server.On("/to-file", [](const HttpTestRequest&) { return Redirect("file:///etc/passwd"); });
    server.On("/to-ftp", [](const HttpTestRequest&) { return Redirect("ftp://127.0.0.1/x"); });
    server.On("/to-lmr", [](const HttpTestRequest&) { return Redirect("lmr://args/shutdown"); });
    server.On("/self", [](const HttpTestRequest& request) { return Redirect(request.target); });
    server.On("/ping", [](const HttpTestRequest&) { return Redirect("/pong"); });
    server.On("/pong", [](const HttpTestRequest&) { return Redirect("/ping#again"); });
    server.On("/cookie-check", [](const HttpTestRequest& request) {
        return request.Header("Cookie").isEmpty() ? Redirect("/cookie-check", {{"Set-Cookie", "seen=1; Path=/"}})
                                                  : Body("welcome");
    });
    int hops = 0;
    server.On("/count", [&](const HttpTestRequest&) { return Redirect("/count?" + QByteArray::number(++hops)); });
    struct Case {
        const char* path;
        HttpRefusedException::Reason why;
        int asked;
    };
    const Case cases[] = {
        {"/to-file", HttpRefusedException::Reason::Scheme, 1}, {"/to-ftp", HttpRefusedException::Reason::Scheme, 1},
        {"/to-lmr", HttpRefusedException::Reason::Scheme, 1},  {"/self?q=1", HttpRefusedException::Reason::Loop, 1},
        {"/ping", HttpRefusedException::Reason::Loop, 2},      {"/count", HttpRefusedException::Reason::Loop, 6},
    };
    CurlHttpHandlerOptions options;
    options.MaxAutomaticRedirections = 5;
    auto client = NewClient(options);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::size_t before = server.Requests().size();
        try {
            Await(client->GetAsync(server.Url(c.path)));
            ADD_FAILURE() << "the redirect was followed";
        } catch (const HttpRefusedException& e) {
            EXPECT_EQ(e.Why(), c.why);
            EXPECT_NE(std::string(e.what()).find("redirect"), std::string::npos) << e.what();
        }
        EXPECT_EQ(server.Requests().size() - before, static_cast<std::size_t>(c.asked));
    }
    const HttpResponsePtr welcomed = Await(client->GetAsync(server.Url("/cookie-check")));
    EXPECT_EQ(welcomed->Content, "welcome");
}

// A body that is not in the coding its head declares is a failure of its own kind (not one of the
// network's): asking again would get the same bytes.
TEST(HttpClientTests, ABodyThatIsNotTheGzipItClaimsIsAContentDecodingError)
{
    LocalHttpServer server;
    server.On("/not-gzip", [](const HttpTestRequest&) { return Body("plain bytes", {{"Content-Encoding", "gzip"}}); });
    auto client = NewClient();
    try {
        Await(client->GetAsync(server.Url("/not-gzip")));
        ADD_FAILURE() << "the body was taken";
    } catch (const HttpRequestException& e) {
        EXPECT_EQ(e.Error(), HttpRequestError::ContentDecodingError) << e.what();
    }
}

// A request with a rule for its hops: a redirect to plain http on another host (127.0.0.2 is
// another host on the same machine) is not followed, and that host is never asked.
TEST(HttpClientTests, AHopOutsideTheRequestsRuleIsRefusedBeforeItIsAsked)
{
    LocalHttpServer server;
    LocalHttpServer other(std::nullopt, QHostAddress(QStringLiteral("127.0.0.2")));
    ASSERT_NE(other.Port(), 0);
    other.On("/pkg", [](const HttpTestRequest&) { return Body("swapped"); });
    server.On("/pkg", [&](const HttpTestRequest&) { return Redirect(other.Base() + "/pkg"); });
    server.On("/near", [](const HttpTestRequest&) { return Redirect("/pkg-here"); });
    server.On("/pkg-here", [](const HttpTestRequest&) { return Body("ours"); });
    auto client = NewClient();
    const auto sameHost = [](const QUrl& target) { return target.host() == QLatin1String("127.0.0.1"); };

    auto near = std::make_shared<HttpRequestMessage>("GET", server.Url("/near"));
    near->RedirectAllowed = sameHost;
    EXPECT_EQ(Await(client->SendAsync(near))->Content, "ours");

    auto request = std::make_shared<HttpRequestMessage>("GET", server.Url("/pkg"));
    request->RedirectAllowed = sameHost;
    try {
        Await(client->SendAsync(request));
        ADD_FAILURE() << "the redirect was followed";
    } catch (const HttpRefusedException& e) {
        EXPECT_EQ(e.Why(), HttpRefusedException::Reason::Redirect);
        EXPECT_EQ(e.Address(), other.Url("/pkg"));
    }
    EXPECT_TRUE(other.Requests().empty());
    // Without a rule the hop is taken, as before.
    EXPECT_EQ(Await(client->GetAsync(server.Url("/pkg")))->Content, "swapped");
}

TEST(HttpClientTests, SlowServerHitsTheClientTimeout)
{
    LocalHttpServer server;
    server.On("/slow", [](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.hold = true;
        return reply;
    });
    auto client = NewClient();
    client->SetTimeout(std::chrono::milliseconds(300));
    try {
        Await(client->GetAsync(server.Url("/slow")));
        FAIL() << "no time-out";
    } catch (const TaskCanceledException& e) {
        EXPECT_STREQ(e.what(), "The request was canceled due to the configured HttpClient.Timeout of 0.3 seconds "
                               "elapsing.");
        EXPECT_TRUE(e.InnerException());
    }
    // The time-out cannot be changed once the client has sent.
    EXPECT_THROW(client->SetTimeout(std::chrono::seconds(1)), InvalidOperationException);
}

TEST(HttpClientTests, CookiesSetByTheServerAreSentBackByTheSameHandlerOnly)
{
    LocalHttpServer server;
    server.On("/login", [](const HttpTestRequest&) {
        return Body("ok", {{"Set-Cookie", "session=abc; Path=/; HttpOnly"},
                           {"Set-Cookie", "secure-only=1; Secure"},
                           {"Set-Cookie", "other=1; Domain=example.com"},
                           {"Set-Cookie", "wide=1; Domain=1"}});
    });
    server.On("/me", [](const HttpTestRequest& request) { return Body(request.Header("Cookie")); });
    auto client = NewClient();
    Await(client->GetAsync(server.Url("/login")));
    // Neither the https-only cookie over http nor the cookie for a foreign domain.
    EXPECT_EQ(Await(client->GetAsync(server.Url("/me")))->Content, "session=abc");
    auto stranger = NewClient();
    EXPECT_EQ(Await(stranger->GetAsync(server.Url("/me")))->Content, "");
}

TEST(HttpClientTests, BodiesOverTheLimitFailAlsoWhenCompressed)
{
    LocalHttpServer server;
    const QByteArray big(4096, 'x');
    server.On("/plain", [&](const HttpTestRequest&) { return Body(big); });
    // A few dozen bytes on the wire that unpack to far more than the limit.
    server.On("/bomb", [&](const HttpTestRequest&) {
        return Body(Zstd(QByteArray(1 << 20, '\0')), {{"Content-Encoding", "zstd"}});
    });
    auto client = NewClient();
    client->SetMaxResponseContentBufferSize(1000);
    for (const char* path : {"/plain", "/bomb"}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(Await(client->GetAsync(server.Url(path))), HttpRequestException);
    }
}

// An answer that declares more than the client keeps is refused from its head: the server here
// sends the head and then nothing, so a client that waited for the body would wait for ever.
TEST(HttpClientTests, AnAnswerDeclaringMoreThanTheLimitIsRefusedFromItsHead)
{
    LocalHttpServer server;
    server.On("/huge", [](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.declaredLength = 1LL << 30;
        reply.holdAfter = 0;
        return reply;
    });
    server.On("/head", [](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.declaredLength = 1LL << 30;
        return reply;
    });
    auto client = NewClient();
    client->SetMaxResponseContentBufferSize(1000);
    client->SetTimeout(std::chrono::seconds(60));
    try {
        Await(client->GetAsync(server.Url("/huge")));
        ADD_FAILURE() << "the answer was taken";
    } catch (const HttpRefusedException& e) {
        EXPECT_EQ(e.Why(), HttpRefusedException::Reason::TooLarge);
        EXPECT_EQ(e.Limit(), 1000);
    }
    // The size a HEAD answer declares is the resource's: nothing is read, nothing refused.
    auto head = std::make_shared<HttpRequestMessage>("HEAD", server.Url("/head"));
    EXPECT_EQ(Await(client->SendAsync(head))->StatusCode, 200);
}

TEST(HttpClientTests, CancelledAndDisposedClientsFail)
{
    LocalHttpServer server;
    server.On("/ok", [](const HttpTestRequest&) { return Body("ok"); });
    server.On("/hold", [](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.hold = true;
        return reply;
    });
    auto client = NewClient();
    EXPECT_THROW(Await(client->GetAsync(server.Url("/ok"), CancellationToken::Canceled())), OperationCanceledException);
    // A request to a peer that never answers ends as soon as it is cancelled.
    CancellationTokenSource source;
    auto waiting = client->GetAsync(server.Url("/hold"), source.Token());
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return server.Hits("/hold") == 1; }));
    source.Cancel();
    EXPECT_THROW(Await(std::move(waiting)), TaskCanceledException);
    EXPECT_EQ(CurlMultiDriver::ForCurrentThread().ActiveTransfers(), 0u);
    client->Dispose();
    EXPECT_THROW(Await(client->GetAsync(server.Url("/ok"))), ObjectDisposedException);
}

TEST(HttpClientTests, RequestsGoThroughTheProxyTheyAreGiven)
{
    LocalHttpServer proxyServer;
    proxyServer.On("http://site.invalid/page", [](const HttpTestRequest& request) {
        return Body("via proxy, auth " + request.Header("Proxy-Authorization"));
    });
    CurlHttpHandlerOptions options;
    options.Proxy = std::make_shared<WebProxy>(QUrl(QString::fromLatin1(proxyServer.Base())), false,
                                               NetworkCredential{QStringLiteral("u"), QStringLiteral("p"), {}});
    HttpClient client(std::make_shared<CurlHttpHandler>(std::move(options)));
    // The proxy object alone says what bypasses it: libcurl's own reading of no_proxy is not.
    const QByteArray noProxy = qgetenv("no_proxy");
    qputenv("no_proxy", "site.invalid");
    HttpResponsePtr response = Await(client.GetAsync(QUrl(QStringLiteral("http://site.invalid/page"))));
    qputenv("no_proxy", noProxy);
    EXPECT_EQ(response->Content, "via proxy, auth Basic dTpw"); // base64 of "u:p"

    // Through the direct-connection object the same address is not reached at all.
    CurlHttpHandlerOptions direct;
    direct.Proxy = HttpNoProxy::Instance();
    HttpClient directClient(std::make_shared<CurlHttpHandler>(std::move(direct)));
    EXPECT_THROW(Await(directClient.GetAsync(QUrl(QStringLiteral("http://site.invalid/page")))), HttpRequestException);
    EXPECT_EQ(proxyServer.Requests().size(), 1u);
}

TEST(HttpClientTests, UnreachableProxyIsSkippedForTheNextCandidate)
{
    LocalHttpServer proxyServer;
    proxyServer.On("http://site.invalid/p", [](const HttpTestRequest&) { return Body("second proxy"); });
    QTcpServer closed; // a port that is certainly free once closed
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 deadPort = closed.serverPort();
    closed.close();
    ProxySettings settings;
    settings.Proxy = QStringLiteral("127.0.0.1:%1;127.0.0.1:%2").arg(deadPort).arg(proxyServer.Port());
    settings.UseProxy = true;
    auto proxy = SystemProxySnapshot::TryCreate(settings);
    ASSERT_TRUE(proxy);
    CurlHttpHandlerOptions options;
    options.Proxy = proxy;
    HttpClient client(std::make_shared<CurlHttpHandler>(std::move(options)));
    EXPECT_EQ(Await(client.GetAsync(QUrl(QStringLiteral("http://site.invalid/p"))))->Content, "second proxy");
    EXPECT_GT(proxy->FailedProxies()->GetProxyRenewTicks(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(deadPort))), 0);

    // Progress reports reach the caller while the body arrives.
    std::int64_t received = 0;
    auto request = std::make_shared<HttpRequestMessage>("GET", QUrl(QStringLiteral("http://site.invalid/p")));
    request->Progress = [&](std::int64_t now, std::int64_t) { received = now; };
    Await(client.SendAsync(request));
    EXPECT_EQ(received, 12);
}

TEST(HttpClientTests, CookieDomainsMustCoverTheAnsweringHost)
{
    const QUrl origin(QStringLiteral("https://shop.example.com/cart/items"));
    const DateTime now(DateTime::UnixEpochTicks, DateTimeKind::Utc);
    const std::pair<const char*, const char*> cases[] = {
        {"a=1", "shop.example.com"}, // host only
        {"a=1; Domain=example.com", ".example.com"},
        {"a=1; Domain=.Example.COM", ".example.com"},
        {"a=1; Domain=other.com", nullptr}, // another site
        {"a=1; Domain=com", nullptr}, // a whole top-level domain
        {"a=1; Domain=hop.example.com", nullptr},
        {"=1", nullptr},
        {"$a=1", nullptr},
    };
    for (const auto& [field, domain] : cases) {
        const std::optional<Cookie> cookie = CookieJar::ParseSetCookie(origin, field, now);
        EXPECT_EQ(cookie.has_value(), domain != nullptr) << field;
        if (cookie && domain) {
            EXPECT_EQ(cookie->Domain(), domain) << field;
            EXPECT_EQ(cookie->Path(), "/cart");
        }
    }
    // Max-Age wins over Expires; a past expiry deletes.
    CookieJar jar;
    jar.SetCookies(origin, {"s=1; Max-Age=60; Expires=Thu, 01 Jan 1970 00:00:00 GMT"}, now);
    EXPECT_EQ(jar.GetCookieHeader(origin, now), "s=1");
    jar.SetCookies(origin, {"s=1; Max-Age=0"}, now);
    EXPECT_EQ(jar.GetCookieHeader(origin, now), "");
}
