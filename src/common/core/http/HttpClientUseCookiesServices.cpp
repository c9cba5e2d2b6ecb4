// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/http/HttpClientUseCookiesServices.h"

namespace Veyra::Common {

HttpClientUseCookiesServiceBaseImpl::HttpClientUseCookiesServiceBaseImpl() : handler_(CreateHandler(cookieContainer_))
{
}

HttpClientUseCookiesServiceBaseImpl::HttpClientUseCookiesServiceBaseImpl(const HandlerBuilder& handlerBuilder)
    : handler_(handlerBuilder(cookieContainer_))
{
}

HttpClientUseCookiesServiceBaseImpl::~HttpClientUseCookiesServiceBaseImpl()
{
    Dispose();
}

std::shared_ptr<CurlHttpHandler>
HttpClientUseCookiesServiceBaseImpl::CreateHandler(const std::shared_ptr<CookieJar>& cookieContainer)
{
    CurlHttpHandlerOptions options;
    options.UseCookies = true;
    options.CookieContainer = cookieContainer;
    options.AutomaticDecompression = true;
    return std::make_shared<CurlHttpHandler>(std::move(options));
}

std::shared_ptr<HttpClient> HttpClientUseCookiesServiceBaseImpl::Client()
{
    std::call_once(clientOnce_, [this] { client_ = GetHttpClient(); });
    return client_;
}

std::shared_ptr<HttpClient> HttpClientUseCookiesServiceBaseImpl::GetHttpClient()
{
    return std::make_shared<HttpClient>(handler_);
}

void HttpClientUseCookiesServiceBaseImpl::Dispose()
{
    if (disposed_) {
        return;
    }
    disposed_ = true;
    if (client_) {
        client_->Dispose();
    }
}

std::shared_ptr<IWebProxy> DynamicWebProxy::InnerProxy() const
{
    std::lock_guard lock(mutex_);
    return inner_;
}

void DynamicWebProxy::SetInnerProxy(std::shared_ptr<IWebProxy> inner)
{
    std::lock_guard lock(mutex_);
    inner_ = std::move(inner);
}

HttpClientUseCookiesWithProxyServiceImpl::HttpClientUseCookiesWithProxyServiceImpl(ClientBuilder clientBuilder,
                                                                                   std::shared_ptr<ILogger> logger)
    : logger_(std::move(logger)), clientBuilder_(std::move(clientBuilder))
{
}

HttpClientUseCookiesWithProxyServiceImpl::HttpClientUseCookiesWithProxyServiceImpl(const HandlerBuilder& handlerBuilder,
                                                                                   std::shared_ptr<ILogger> logger)
    : HttpClientUseCookiesServiceBaseImpl(handlerBuilder), logger_(std::move(logger))
{
}

std::shared_ptr<HttpClient> HttpClientUseCookiesWithProxyServiceImpl::GetHttpClient()
{
    if (clientBuilder_) {
        if (auto curl = std::dynamic_pointer_cast<CurlHttpHandler>(Handler())) {
            return clientBuilder_(curl);
        }
    }
    return HttpClientUseCookiesServiceBaseImpl::GetHttpClient();
}

HttpClientUseCookiesWithDynamicProxyServiceImpl::HttpClientUseCookiesWithDynamicProxyServiceImpl(
    std::shared_ptr<ILogger> logger, std::optional<ProxyOptions> options)
    : HttpClientUseCookiesWithProxyServiceImpl(ClientBuilder(), std::move(logger))
{
    useDynamicProxy_ = true;
    dynamicProxy_ = std::make_shared<DynamicWebProxy>(HttpNoProxy::Instance());
    dynamicProxy_->SetInnerProxy(GetWebProxy(options));
    proxy_ = dynamicProxy_;
    SetHandler();
}

HttpClientUseCookiesWithDynamicProxyServiceImpl::HttpClientUseCookiesWithDynamicProxyServiceImpl(
    ClientBuilder clientBuilder, std::shared_ptr<ILogger> logger)
    : HttpClientUseCookiesWithProxyServiceImpl(std::move(clientBuilder), std::move(logger))
{
}

HttpClientUseCookiesWithDynamicProxyServiceImpl::HttpClientUseCookiesWithDynamicProxyServiceImpl(
    const HandlerBuilder& handlerBuilder, std::shared_ptr<ILogger> logger)
    : HttpClientUseCookiesWithProxyServiceImpl(handlerBuilder, std::move(logger))
{
}

void HttpClientUseCookiesWithDynamicProxyServiceImpl::SetHandler()
{
    if (!useDynamicProxy_) {
        return;
    }
    if (auto curl = std::dynamic_pointer_cast<CurlHttpHandler>(Handler())) {
        curl->SetProxy(dynamicProxy_, true);
    }
}

std::shared_ptr<IWebProxy> HttpClientUseCookiesWithDynamicProxyServiceImpl::GetDefaultProxy()
{
    return DefaultWebProxy::GetDefaultProxy();
}

std::shared_ptr<IWebProxy>
HttpClientUseCookiesWithDynamicProxyServiceImpl::GetWebProxy(const std::optional<ProxyOptions>& options)
{
    if (!options || options->ProxyHost.trimmed().isEmpty()) {
        return GetDefaultProxy();
    }
    std::optional<NetworkCredential> credentials;
    if (!options->UserName.isEmpty() && !options->Password.isEmpty()) {
        credentials = NetworkCredential{options->UserName, options->Password, QString()};
    }
    QUrl address(QStringLiteral("http://") + options->ProxyHost + QLatin1Char(':') +
                 QString::number(options->ProxyPort));
    return std::make_shared<WebProxy>(std::move(address), true, std::move(credentials));
}

void HttpClientUseCookiesWithDynamicProxyServiceImpl::OnProxyOptionsChanged(const std::optional<ProxyOptions>& options)
{
    if (dynamicProxy_) {
        dynamicProxy_->SetInnerProxy(GetWebProxy(options));
    }
}

} // namespace Veyra::Common
