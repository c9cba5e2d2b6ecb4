// SPDX-License-Identifier: GPL-3.0-or-later
// Bases of services that keep one cookie jar, one handler and one lazily created client per
// service object, so that the cookies of a web session live exactly as long as the service.
// The client is created once even under concurrent first use, and then used from any thread.
#pragma once

#include "common/core/common/ILogger.h"
#include "common/core/http/CurlHttpHandler.h"
#include "common/core/http/HttpClient.h"

#include <functional>
#include <memory>
#include <mutex>

namespace Veyra::Common {

class HttpClientUseCookiesServiceBaseImpl
{
public:
    using HandlerBuilder = std::function<std::shared_ptr<HttpMessageHandler>(const std::shared_ptr<CookieJar>&)>;

    HttpClientUseCookiesServiceBaseImpl();
    explicit HttpClientUseCookiesServiceBaseImpl(const HandlerBuilder& handlerBuilder);
    virtual ~HttpClientUseCookiesServiceBaseImpl();
    HttpClientUseCookiesServiceBaseImpl(const HttpClientUseCookiesServiceBaseImpl&) = delete;
    HttpClientUseCookiesServiceBaseImpl& operator=(const HttpClientUseCookiesServiceBaseImpl&) = delete;

    // The libcurl handler with cookies from the jar, every body coding decoded, redirects
    // followed and the process-wide default proxy.
    static std::shared_ptr<CurlHttpHandler> CreateHandler(const std::shared_ptr<CookieJar>& cookieContainer);

    const std::shared_ptr<CookieJar>& CookieContainer() const noexcept { return cookieContainer_; }
    const std::shared_ptr<HttpMessageHandler>& Handler() const noexcept { return handler_; }
    // The client of this object, created on first use.
    std::shared_ptr<HttpClient> Client();

    void Dispose();

protected:
    // A new client over the handler, no time-out or default headers set here.
    virtual std::shared_ptr<HttpClient> GetHttpClient();

private:
    std::shared_ptr<CookieJar> cookieContainer_ = std::make_shared<CookieJar>();
    std::shared_ptr<HttpMessageHandler> handler_;
    std::once_flag clientOnce_;
    std::shared_ptr<HttpClient> client_;
    bool disposed_ = false;
};

// A proxy whose inner proxy can be replaced while requests read it.
class DynamicWebProxy final : public IWebProxy
{
public:
    explicit DynamicWebProxy(std::shared_ptr<IWebProxy> inner) : inner_(std::move(inner)) {}
    std::shared_ptr<IWebProxy> InnerProxy() const;
    void SetInnerProxy(std::shared_ptr<IWebProxy> inner);

    std::optional<NetworkCredential> Credentials() const override { return InnerProxy()->Credentials(); }
    void SetCredentials(std::optional<NetworkCredential> credentials) override
    {
        InnerProxy()->SetCredentials(std::move(credentials));
    }
    std::optional<QUrl> GetProxy(const QUrl& destination) const override { return InnerProxy()->GetProxy(destination); }
    bool IsBypassed(const QUrl& destination) const override { return InnerProxy()->IsBypassed(destination); }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<IWebProxy> inner_;
};

class HttpClientUseCookiesWithProxyServiceImpl : public HttpClientUseCookiesServiceBaseImpl
{
public:
    using ClientBuilder = std::function<std::shared_ptr<HttpClient>(const std::shared_ptr<CurlHttpHandler>&)>;

    // Proxy options given to a service: a host, a port and optional credentials.
    struct ProxyOptions {
        QString ProxyHost;
        int ProxyPort = 0;
        QString UserName;
        QString Password;
    };

    HttpClientUseCookiesWithProxyServiceImpl(ClientBuilder clientBuilder, std::shared_ptr<ILogger> logger);
    HttpClientUseCookiesWithProxyServiceImpl(const HandlerBuilder& handlerBuilder, std::shared_ptr<ILogger> logger);

    const std::shared_ptr<IWebProxy>& Proxy() const noexcept { return proxy_; }

protected:
    std::shared_ptr<HttpClient> GetHttpClient() override;

    std::shared_ptr<ILogger> logger_;
    ClientBuilder clientBuilder_;
    std::shared_ptr<IWebProxy> proxy_;
};

// Follows the proxy that was the process-wide default when the service was created (direct, a
// fixed proxy or the system proxy reader, which itself follows later system changes).
class HttpClientUseCookiesWithDynamicProxyServiceImpl : public HttpClientUseCookiesWithProxyServiceImpl
{
public:
    explicit HttpClientUseCookiesWithDynamicProxyServiceImpl(std::shared_ptr<ILogger> logger,
                                                             std::optional<ProxyOptions> options = std::nullopt);
    HttpClientUseCookiesWithDynamicProxyServiceImpl(ClientBuilder clientBuilder, std::shared_ptr<ILogger> logger);
    HttpClientUseCookiesWithDynamicProxyServiceImpl(const HandlerBuilder& handlerBuilder,
                                                    std::shared_ptr<ILogger> logger);

    // The process-wide default proxy, or the shared HttpNoProxy.
    static std::shared_ptr<IWebProxy> GetDefaultProxy();
    // A proxy at http://host:port from the options (credentials only with both user name and
    // password), or the default proxy when the options name no host.
    static std::shared_ptr<IWebProxy> GetWebProxy(const std::optional<ProxyOptions>& options);

    // Points the options' proxy (or the default) at a new value.
    void OnProxyOptionsChanged(const std::optional<ProxyOptions>& options);

private:
    void SetHandler();

    bool useDynamicProxy_ = false;
    std::shared_ptr<DynamicWebProxy> dynamicProxy_;
};

} // namespace Veyra::Common
