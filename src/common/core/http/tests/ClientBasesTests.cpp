// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/http/CookiesHelper.h"
#include "common/core/http/HttpClientFactory.h"
#include "common/core/http/HttpClientUseCookiesServices.h"

#include "AwaitTask.h"
#include "LocalHttpServer.h"

#include <gtest/gtest.h>

using namespace Veyra::Common;
using LumoraTest::Await;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;
using LumoraTest::LocalHttpServer;

namespace {

class SessionService : public HttpClientUseCookiesWithDynamicProxyServiceImpl
{
public:
    SessionService() : HttpClientUseCookiesWithDynamicProxyServiceImpl(std::shared_ptr<ILogger>()) {}
};

// Hands out one client per name and records what it was asked for.
class RecordingFactory final : public IHttpClientFactory
{
public:
    std::shared_ptr<HttpClient> CreateClient(const QString& name, HttpHandlerCategory category) override
    {
        names.push_back(name);
        categories.push_back(category);
        if (!client) {
            client = std::make_shared<HttpClient>(std::make_shared<CurlHttpHandler>());
        }
        return client;
    }
    std::shared_ptr<HttpClient> client;
    std::vector<QString> names;
    std::vector<HttpHandlerCategory> categories;
};

class UnnamedFactory final : public GeneralHttpClientFactory
{
public:
    using GeneralHttpClientFactory::GeneralHttpClientFactory;
};

class FixedHelper final : public HttpPlatformHelperService
{
public:
    QString UserAgent() const override { return QStringLiteral("ua"); }
    QString AcceptLanguage() const override { return QStringLiteral("en"); }
    bool IsConnected() const override { return connected; }
    bool connected = false;
};

// Sets the process-wide default proxy for one test.
struct DefaultProxyScope {
    explicit DefaultProxyScope(std::shared_ptr<IWebProxy> proxy) { DefaultWebProxy::Set(std::move(proxy)); }
    ~DefaultProxyScope() { DefaultWebProxy::Set(nullptr); }
};

} // namespace

TEST(ClientBasesTests, CookiesLiveAsLongAsTheServiceObject)
{
    LocalHttpServer server;
    server.On("/login", [](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.headers.append(std::pair<QByteArray, QByteArray>("Set-Cookie", "steamLoginSecure=abc; Path=/"));
        return reply;
    });
    server.On("/me", [](const HttpTestRequest& request) {
        HttpTestReply reply;
        reply.body = request.Header("Cookie");
        return reply;
    });
    SessionService first;
    SessionService second;
    EXPECT_EQ(first.Client(), first.Client()); // created once
    Await(first.Client()->GetAsync(server.Url("/login")));
    EXPECT_EQ(Await(first.Client()->GetAsync(server.Url("/me")))->Content, "steamLoginSecure=abc");
    EXPECT_EQ(Await(second.Client()->GetAsync(server.Url("/me")))->Content, "");

    // The session cookie as the sign-in services read it.
    EXPECT_EQ(
        CookiesHelper::GetCookieValue(first.CookieContainer(), server.Url("/"), QStringLiteral("steamLoginSecure")),
        QStringLiteral("abc"));
    EXPECT_FALSE(
        CookiesHelper::GetCookieValue(first.CookieContainer(), server.Url("/"), QStringLiteral("SteamLoginSecure")));
    EXPECT_FALSE(
        CookiesHelper::GetCookieValue(second.CookieContainer(), server.Url("/"), QStringLiteral("steamLoginSecure")));
    EXPECT_THROW(CookiesHelper::GetCookieValue(nullptr, server.Url("/"), QStringLiteral("x")), ArgumentNullException);
    EXPECT_THROW(CookiesHelper::GetCookieValue(first.CookieContainer(), server.Url("/"), QString()),
                 ArgumentNullException);
}

TEST(ClientBasesTests, DynamicProxyServiceKeepsTheDefaultOfItsCreation)
{
    SessionService direct; // created while no default is set: connects directly
    auto fixed = std::make_shared<WebProxy>(QUrl(QStringLiteral("http://proxy.test:3128")), false);
    DefaultProxyScope scope(fixed);
    SessionService proxied;
    const QUrl target(QStringLiteral("https://store.example/"));
    EXPECT_FALSE(direct.Proxy()->GetProxy(target).has_value());
    EXPECT_EQ(proxied.Proxy()->GetProxy(target), QUrl(QStringLiteral("http://proxy.test:3128")));

    // Options with a host give a fixed proxy with credentials only when both parts are given.
    HttpClientUseCookiesWithProxyServiceImpl::ProxyOptions options{QStringLiteral("p"), 8080, QStringLiteral("u"), {}};
    auto fromOptions = HttpClientUseCookiesWithDynamicProxyServiceImpl::GetWebProxy(options);
    EXPECT_EQ(fromOptions->GetProxy(target), QUrl(QStringLiteral("http://p:8080")));
    EXPECT_FALSE(fromOptions->Credentials().has_value());
    options.ProxyHost = QStringLiteral("  ");
    EXPECT_EQ(HttpClientUseCookiesWithDynamicProxyServiceImpl::GetWebProxy(options), fixed);
}

TEST(ClientBasesTests, GeneralFactoryNamesAndTimesOutItsClients)
{
    LocalHttpServer server;
    auto factory = std::make_shared<RecordingFactory>();
    UnnamedFactory general(std::shared_ptr<ILogger>(), std::make_shared<FixedHelper>(), factory);
    auto client = general.CreateClient(std::nullopt, HttpHandlerCategory::Background);
    EXPECT_EQ(factory->names.back(), QString());
    EXPECT_EQ(factory->categories.back(), HttpHandlerCategory::Background);
    EXPECT_EQ(client->Timeout(), GeneralHttpClientFactory::Timeout);
    Await(client->GetAsync(server.Url("/x")));
    // The shared client has sent: the second assignment is refused silently.
    EXPECT_NO_THROW(general.CreateClient(QStringLiteral("n"), HttpHandlerCategory::Default));
    EXPECT_EQ(client->Timeout(), GeneralHttpClientFactory::Timeout);
}

TEST(ClientBasesTests, PlatformHelperAndUserAgent)
{
    FixedHelper helper;
    helper.connected = true;
    auto connected = helper.IsConnectedAsync();
    EXPECT_TRUE(connected.isReady());
    EXPECT_TRUE(Await(std::move(connected)));
    EXPECT_EQ(helper.AcceptImages(), QStringLiteral("image/png, image/*; q=0.8"));

    ConsoleRandomGetUserAgentServiceImpl agents;
    const QString chosen = agents.GetUserAgent();
    EXPECT_TRUE(chosen == QLatin1String(ConsoleRandomGetUserAgentServiceImpl::Candidates()[0]) ||
                chosen == QLatin1String(ConsoleRandomGetUserAgentServiceImpl::Candidates()[1]));
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(agents.GetUserAgent(), chosen);
    }
}
