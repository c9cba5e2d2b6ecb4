// SPDX-License-Identifier: GPL-3.0-or-later
// The system's client factory: one shared client per (name, category), each on the handler of
// its category - Default the base handler, Speculative (5 MiB budget), UserInitiated and
// Background merging and caching handlers over the base handler, Offline the cache-only
// handler. Thread-safe; clients live until the factory is disposed.
#pragma once

#include "common/core/http/CurlHttpHandler.h"
#include "common/core/http/HttpClientFactory.h"
#include "common/core/mvvm/RateLimitedHttpMessageHandler.h"

#include <QHash>

#include <array>
#include <memory>
#include <mutex>

namespace Veyra::Common {

class FusilladeHttpClientFactory final : public IHttpClientFactory
{
public:
    static constexpr std::int64_t SpeculativeBudgetBytes = 5242880;

    // Without a base handler the merging handlers get a default libcurl handler each.
    explicit FusilladeHttpClientFactory(std::shared_ptr<HttpMessageHandler> baseHandler);
    ~FusilladeHttpClientFactory() override;

    // The base handler the host builds: no cookies, every body coding decoded.
    static std::shared_ptr<CurlHttpHandler> CreateHandler();
    // A client over the handler with a 45-second time-out.
    static std::shared_ptr<HttpClient> CreateClient(std::shared_ptr<HttpMessageHandler> handler);

    std::shared_ptr<HttpClient> CreateClient(const QString& name, HttpHandlerCategory category) override;

    // The handler that serves a category (for tests and diagnostics).
    std::shared_ptr<HttpMessageHandler> HandlerFor(HttpHandlerCategory category) const;

    void Dispose();

private:
    std::shared_ptr<HttpMessageHandler> base_;
    std::shared_ptr<RateLimitedHttpMessageHandler> speculative_;
    std::shared_ptr<RateLimitedHttpMessageHandler> userInitiated_;
    std::shared_ptr<RateLimitedHttpMessageHandler> background_;
    std::shared_ptr<OfflineHttpMessageHandler> offline_;
    std::mutex mutex_;
    QHash<QPair<QString, int>, std::shared_ptr<HttpClient>> clients_;
    bool disposed_ = false;
};

} // namespace Veyra::Common
