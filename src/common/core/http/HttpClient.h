// SPDX-License-Identifier: GPL-3.0-or-later
// A client over a handler chain: default headers, a time-out and a body limit that apply to
// every request it sends. Time-out and limit can be changed only before the first request
// (InvalidOperationException afterwards), so a shared client keeps what its creator set.
// Disposing the client cancels the requests it still has in flight. Thread-safe; each request
// runs on the thread that awaits it.
#pragma once

#include "common/core/http/HttpMessageHandler.h"

#include <QUrl>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace Veyra::Common {

class HttpClient
{
public:
    static constexpr std::chrono::milliseconds DefaultTimeout{100000};
    static constexpr std::int64_t DefaultMaxResponseContentBufferSize = 64LL * 1024 * 1024;

    explicit HttpClient(std::shared_ptr<HttpMessageHandler> handler);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    std::chrono::milliseconds Timeout() const;
    void SetTimeout(std::chrono::milliseconds timeout);
    std::int64_t MaxResponseContentBufferSize() const;
    void SetMaxResponseContentBufferSize(std::int64_t bytes);
    // Added to every request that does not carry a field of the same name. Set them before
    // the first request; they are read concurrently afterwards.
    HttpHeaders& DefaultRequestHeaders() noexcept { return defaultHeaders_; }
    const std::shared_ptr<HttpMessageHandler>& Handler() const noexcept { return handler_; }
    // The version rules of the requests this client builds itself (GetAsync and the like).
    HttpVersion DefaultRequestVersion() const noexcept { return defaultVersion_; }
    void SetDefaultRequestVersion(HttpVersion version) noexcept { defaultVersion_ = version; }
    HttpVersionPolicy DefaultVersionPolicy() const noexcept { return defaultPolicy_; }
    void SetDefaultVersionPolicy(HttpVersionPolicy policy) noexcept { defaultPolicy_ = policy; }
    // Gives a request built by hand the client's version rules.
    void UseDefault(HttpRequestMessage& request) const noexcept
    {
        request.Version = defaultVersion_;
        request.VersionPolicy = defaultPolicy_;
    }

    QCoro::Task<HttpResponsePtr> SendAsync(HttpRequestPtr request, CancellationToken cancellation = {});
    QCoro::Task<HttpResponsePtr> GetAsync(const QUrl& uri, CancellationToken cancellation = {});
    // The body of a success status; HttpRequestException for any other status.
    QCoro::Task<QByteArray> GetByteArrayAsync(const QUrl& uri, CancellationToken cancellation = {});

    // Cancels the pending requests; later sends fail with ObjectDisposedException.
    void Dispose();

private:
    void CheckNotStarted() const;

    std::shared_ptr<HttpMessageHandler> handler_;
    HttpHeaders defaultHeaders_;
    HttpVersion defaultVersion_;
    HttpVersionPolicy defaultPolicy_ = HttpVersionPolicy::RequestVersionOrLower;
    mutable std::mutex mutex_;
    std::chrono::milliseconds timeout_ = DefaultTimeout;
    std::int64_t maxBuffer_ = DefaultMaxResponseContentBufferSize;
    std::atomic_bool started_{false};
    std::atomic_bool disposed_{false};
    CancellationTokenSource lifetime_;
};

} // namespace Veyra::Common
