// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/http/HttpClient.h"

namespace Veyra::Common {

HttpClient::HttpClient(std::shared_ptr<HttpMessageHandler> handler) : handler_(std::move(handler))
{
    if (!handler_) {
        throw ArgumentNullException("handler");
    }
}

HttpClient::~HttpClient()
{
    Dispose();
}

void HttpClient::CheckNotStarted() const
{
    if (started_.load()) {
        throw InvalidOperationException("This instance has already started one or more requests. Properties can "
                                        "only be modified before sending the first request.");
    }
}

std::chrono::milliseconds HttpClient::Timeout() const
{
    std::lock_guard lock(mutex_);
    return timeout_;
}

void HttpClient::SetTimeout(std::chrono::milliseconds timeout)
{
    if (timeout.count() <= 0) {
        throw ArgumentOutOfRangeException("value");
    }
    std::lock_guard lock(mutex_);
    CheckNotStarted();
    timeout_ = timeout;
}

std::int64_t HttpClient::MaxResponseContentBufferSize() const
{
    std::lock_guard lock(mutex_);
    return maxBuffer_;
}

void HttpClient::SetMaxResponseContentBufferSize(std::int64_t bytes)
{
    if (bytes <= 0) {
        throw ArgumentOutOfRangeException("value");
    }
    std::lock_guard lock(mutex_);
    CheckNotStarted();
    maxBuffer_ = bytes;
}

QCoro::Task<HttpResponsePtr> HttpClient::SendAsync(HttpRequestPtr request, CancellationToken cancellation)
{
    if (!request) {
        throw ArgumentNullException("request");
    }
    if (disposed_.load()) {
        throw ObjectDisposedException("System.Net.Http.HttpClient");
    }
    HttpSendLimits limits;
    {
        std::lock_guard lock(mutex_);
        started_.store(true);
        limits.Timeout = request->Timeout.value_or(timeout_);
        limits.MaxResponseContentBufferSize = maxBuffer_;
    }
    limits.ClientLifetime = lifetime_.Token();
    for (const auto& [name, value] : defaultHeaders_.Entries()) {
        if (!request->Headers.Contains(name)) {
            request->Headers.Add(name, value);
        }
    }
    co_return co_await handler_->SendAsync(std::move(request), std::move(limits), std::move(cancellation));
}

QCoro::Task<HttpResponsePtr> HttpClient::GetAsync(const QUrl& uri, CancellationToken cancellation)
{
    auto request = std::make_shared<HttpRequestMessage>(QByteArrayLiteral("GET"), uri);
    UseDefault(*request);
    return SendAsync(std::move(request), std::move(cancellation));
}

QCoro::Task<QByteArray> HttpClient::GetByteArrayAsync(const QUrl& uri, CancellationToken cancellation)
{
    HttpResponsePtr response = co_await GetAsync(uri, std::move(cancellation));
    response->EnsureSuccessStatusCode();
    co_return std::move(response->Content);
}

void HttpClient::Dispose()
{
    if (!disposed_.exchange(true)) {
        lifetime_.Cancel();
    }
}

} // namespace Veyra::Common
