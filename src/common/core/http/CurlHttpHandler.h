// SPDX-License-Identifier: GPL-3.0-or-later
// The handler that puts requests on the wire, through libcurl on the calling thread's event loop
// (CurlMultiDriver). HTTP/2 where the server offers it over TLS, TLS 1.2 or newer checked
// against the system's CA store, gzip/deflate/br/zstd bodies decoded, the proxy asked per
// request, cookies kept in the handler's CookieJar.
//
// Redirects are followed here, not by libcurl, so that every hop is checked: only http and https
// targets are followed (any other scheme fails the request with HttpRefusedException, Reason::
// Scheme); a redirect that would repeat a request already made (no cookie set in between), or
// one past the hop limit, fails it (Reason::Loop) without asking again; an https page is never
// redirected to plain http (the redirect response is returned instead); the Authorization field
// is dropped when the host changes; cookies are taken in and sent per hop; and a request that
// names a rule for its hops (RedirectAllowed) fails with HttpRefusedException at the first hop
// outside it.
//
// A body kept in memory is held to the client's limit: an answer that declares a longer one is
// refused from its head, before any of the body is read, and one that grows past the limit is
// cut off; both fail with HttpRefusedException (Reason::TooLarge).
#pragma once

#include "common/core/http/CookieJar.h"
#include "common/core/http/HttpMessageHandler.h"
#include "common/core/http/WebProxy.h"

#include <memory>

namespace Veyra::Common {

struct CurlHttpHandlerOptions {
    bool UseCookies = true;
    // The cookies of the handler; a fresh jar when left empty and UseCookies is set.
    std::shared_ptr<CookieJar> CookieContainer;
    bool AutomaticDecompression = true;
    bool AllowAutoRedirect = true;
    int MaxAutomaticRedirections = 50;
    bool UseProxy = true;
    // The proxy of this handler; the process-wide default (DefaultWebProxy) when empty.
    std::shared_ptr<IWebProxy> Proxy;
    // The time the cookies are judged by (UTC); the system clock when empty. For tests.
    std::function<DateTime()> Clock;
    // Certificate authorities (PEM) trusted instead of the system's CA store; empty: the system's.
    // For tests with a local TLS peer and for networks with their own authority.
    QByteArray CaCertificatesPem;
};

class CurlHttpHandler final : public HttpMessageHandler
{
public:
    explicit CurlHttpHandler(CurlHttpHandlerOptions options = {});

    const CurlHttpHandlerOptions& Options() const noexcept { return options_; }
    const std::shared_ptr<CookieJar>& Cookies() const noexcept { return options_.CookieContainer; }
    // Replaces the proxy of the handler; only before its first request.
    void SetProxy(std::shared_ptr<IWebProxy> proxy, bool useProxy = true)
    {
        options_.Proxy = std::move(proxy);
        options_.UseProxy = useProxy;
    }

    QCoro::Task<HttpResponsePtr> SendAsync(HttpRequestPtr request, HttpSendLimits limits,
                                           CancellationToken cancellation) override;

private:
    QCoro::Task<HttpResponsePtr> SendOnceAsync(const HttpRequestMessage& request, const HttpSendLimits& limits,
                                               const CancellationToken& cancellation, std::int64_t remainingMs);

    CurlHttpHandlerOptions options_;
};

} // namespace Veyra::Common
