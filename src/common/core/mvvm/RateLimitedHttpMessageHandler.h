// SPDX-License-Identifier: GPL-3.0-or-later
// A delegating handler that merges identical concurrent reads (GET, HEAD, OPTIONS with the same
// key) into one network request, can stop speculative downloads after a byte budget, and saves
// what it fetches into the request cache so that the Offline category can answer later.
//
// Every merged caller receives the same response object. A caller that cancels leaves at once
// (observed within CancelPollInterval); the network request is cancelled when the last caller
// has left. Callers may be on any thread: each is resumed on its own thread's event loop.
//
// What is cached: responses with a body to requests without an Authorization field, saved with
// the status they came with, so that an error page read back offline is still an error.
#pragma once

#include "common/core/http/HttpMessageHandler.h"
#include "common/core/mvvm/RequestCache.h"

#include <QHash>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Veyra::Common {

class InflightRequest;

class RateLimitedHttpMessageHandler final : public DelegatingHandler
{
public:
    using CacheFunction =
        std::function<QCoro::Task<void>(HttpRequestPtr, HttpResponsePtr, QString key, CancellationToken)>;

    static constexpr std::chrono::milliseconds CancelPollInterval{100};

    RateLimitedHttpMessageHandler(std::shared_ptr<HttpMessageHandler> inner, int priority,
                                  std::optional<std::int64_t> maxBytesToRead = std::nullopt,
                                  CacheFunction cacheResult = {});
    ~RateLimitedHttpMessageHandler() override;

    // The category's scheduling weight. Every fetch would run alone in a queue of its own, where
    // an order among queued items never arises, so fetches start at once and the weight is kept
    // only for callers that report it; merging and the byte budget are what limit the traffic.
    int Priority() const noexcept { return priority_; }
    // What is left of the byte budget; nothing when unlimited.
    std::optional<std::int64_t> RemainingBytes() const;

    QCoro::Task<HttpResponsePtr> SendAsync(HttpRequestPtr request, HttpSendLimits limits,
                                           CancellationToken cancellation) override;

    // SHA-384 (upper-case hex) over the address, method, Accept, Accept-Encoding, referrer,
    // User-Agent and, when present, the Authorization field's parameter and scheme.
    static QString UniqueKeyForRequest(const QString& url, const HttpRequestMessage& request);
    static QString UniqueKeyForRequest(const HttpRequestMessage& request);

    // Requests in flight (merged ones count once).
    std::size_t InflightCount() const;

private:
    // What a fetch needs beyond the handler's life: the in-flight map and the byte budget.
    struct State {
        std::optional<std::int64_t> maxBytes;
        std::atomic<std::int64_t> remainingBytes{0};
        std::mutex mutex;
        QHash<QString, std::shared_ptr<InflightRequest>> inflight;

        void RemoveInflight(const QString& key, const InflightRequest* entry);
    };

    static QCoro::Task<void> FetchAsync(std::shared_ptr<State> state, std::shared_ptr<HttpMessageHandler> inner,
                                        std::shared_ptr<InflightRequest> entry, HttpRequestPtr request,
                                        HttpSendLimits limits, QString key, CacheFunction cache);

    int priority_;
    CacheFunction cacheResult_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The cache-only handler: answers from the installed request cache, 503 when it holds nothing.
class OfflineHttpMessageHandler final : public HttpMessageHandler
{
public:
    QCoro::Task<HttpResponsePtr> SendAsync(HttpRequestPtr request, HttpSendLimits limits,
                                           CancellationToken cancellation) override;
};

} // namespace Veyra::Common
