// SPDX-License-Identifier: GPL-3.0-or-later
// The chain a request passes on its way out: handlers that send it (CurlHttpHandler), and
// delegating handlers that wrap another one (merging, caching). SendAsync runs on the thread
// that awaits it, which must run a Qt event loop; any thread may use its own chain.
#pragma once

#include "common/core/common/CancellationToken.h"
#include "common/core/http/HttpMessages.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace Veyra::Common {

// What the client sets on each request it sends, read by the handler that does the transfer.
struct HttpSendLimits {
    // The client's time-out for the whole exchange, redirects included.
    std::chrono::milliseconds Timeout{100000};
    // The largest body kept in memory; a longer one fails the request.
    std::int64_t MaxResponseContentBufferSize = 64LL * 1024 * 1024;
    // Cancelled when the client that sends the request is disposed.
    CancellationToken ClientLifetime;
};

class HttpMessageHandler
{
public:
    virtual ~HttpMessageHandler() = default;
    // The response, including error statuses; failures (network, time-out, cancellation) are
    // raised as HttpRequestException or TaskCanceledException.
    virtual QCoro::Task<HttpResponsePtr> SendAsync(HttpRequestPtr request, HttpSendLimits limits,
                                                   CancellationToken cancellation) = 0;
};

class DelegatingHandler : public HttpMessageHandler
{
public:
    explicit DelegatingHandler(std::shared_ptr<HttpMessageHandler> inner) : inner_(std::move(inner)) {}
    const std::shared_ptr<HttpMessageHandler>& InnerHandler() const noexcept { return inner_; }

    QCoro::Task<HttpResponsePtr> SendAsync(HttpRequestPtr request, HttpSendLimits limits,
                                           CancellationToken cancellation) override
    {
        return inner_->SendAsync(std::move(request), std::move(limits), std::move(cancellation));
    }

private:
    std::shared_ptr<HttpMessageHandler> inner_;
};

} // namespace Veyra::Common
