// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/http/ImageHttpClientService.h"

#include "common/base/fileformat/FileFormat.h"

#include <qcoro/qcorotimer.h>

namespace Veyra::Common {

namespace {

// Fetches a picture through a named HTTP client and gives back its bytes only when they carry an
// image signature. GetImageMemoryStreamAsync drives the work: it picks cache or retry mode, then
// calls FetchOnlineAsync and FetchOfflineAsync, which both wrap GetImageMemoryStreamCoreAsync and
// turn its exceptions into a logged warning and an empty result. An error status also becomes an
// empty result, but without a warning. The signature check comes after the fetches, so bytes that
// are no image do not cause a retry.
QString CategoryName(HttpHandlerCategory category)
{
    switch (category) {
    case HttpHandlerCategory::Default:
        return QStringLiteral("Default");
    case HttpHandlerCategory::Speculative:
        return QStringLiteral("Speculative");
    case HttpHandlerCategory::UserInitiated:
        return QStringLiteral("UserInitiated");
    case HttpHandlerCategory::Background:
        return QStringLiteral("Background");
    case HttpHandlerCategory::Offline:
        return QStringLiteral("Offline");
    }
    // A value outside the enumeration still gets a readable log entry, as its number.
    return QString::number(static_cast<int>(category));
}

} // namespace

// A null logger factory is allowed: the logger is then null and Warn does nothing.
ImageHttpClientService::ImageHttpClientService(const std::shared_ptr<ILoggerFactory>& loggerFactory,
                                               std::shared_ptr<IHttpPlatformHelperService> http,
                                               std::shared_ptr<IHttpClientFactory> clientFactory)
    : GeneralHttpClientFactory(loggerFactory ? loggerFactory->CreateLogger(QLatin1String(ClientName)) : nullptr,
                               std::move(http), std::move(clientFactory)),
      delay_([](std::chrono::milliseconds wait) -> QCoro::Task<void> { co_await QCoro::sleepFor(wait); })
{
}

void ImageHttpClientService::Warn(const std::exception_ptr& error, const QString& messageTemplate,
                                  HttpHandlerCategory category) const
{
    if (logger_) {
        logger_->LogWarning(error, messageTemplate, CategoryName(category));
    }
}

std::chrono::milliseconds ImageHttpClientService::PollyRetryAttempt(int attempt)
{
    // Retry 1 waits 2 + 0 = 2 ms and retry 2 waits 1 + 1000 = 1001 ms.
    return std::chrono::milliseconds((1 << (attempt % 2)) + (attempt / 2) * 1000);
}

bool ImageHttpClientService::IsImageStream(const std::optional<QByteArray>& bytes)
{
    if (!bytes || bytes->size() <= 4) {
        return false;
    }
    return FileFormat::IsImage(std::as_bytes(std::span(bytes->constData(), static_cast<std::size_t>(bytes->size()))))
        .has_value();
}

QCoro::Task<std::optional<QByteArray>>
ImageHttpClientService::GetImageMemoryStreamCoreAsync(QString requestUri, HttpHandlerCategory category,
                                                      CancellationToken cancellation)
{
    const QUrl uri(requestUri, QUrl::StrictMode);
    // An empty address gets past this check, although an empty QUrl is invalid too;
    // GetImageMemoryStreamAsync stops it earlier by its scheme test.
    if (!requestUri.isEmpty() && !uri.isValid()) {
        throw FormatException("Invalid URI: The format of the URI could not be determined.");
    }
    auto request = std::make_shared<ImageHttpRequestMessage>(QByteArrayLiteral("GET"), uri);
    request->OriginalRequestUri = requestUri;
    request->Headers.Add("Accept", http_->AcceptImages().toUtf8());
    request->Headers.Add("User-Agent", http_->UserAgent().toUtf8());
    std::shared_ptr<HttpClient> client = CreateClient(QString::fromLatin1(ClientName), category);
    try {
        client->SetMaxResponseContentBufferSize(MaxImageBytes);
    } catch (const InvalidOperationException&) {
        // The shared client has sent before and keeps the limit it was given then.
    }
    HttpResponsePtr response = co_await client->SendAsync(request, cancellation);
    // Nothing is thrown here, so the caller sees an error status just as it sees a failed
    // transfer, and may retry it.
    if (!response->IsSuccessStatusCode()) {
        co_return std::nullopt;
    }
    co_return response->Content;
}

// The parameters are references into the caller's coroutine frame. They stay valid because the
// caller awaits this task at once; a task kept for later would outlive them.
QCoro::Task<std::optional<QByteArray>> ImageHttpClientService::FetchOnlineAsync(const QString& uri,
                                                                                HttpHandlerCategory category,
                                                                                const CancellationToken& cancellation)
{
    try {
        co_return co_await GetImageMemoryStreamCoreAsync(uri, category, cancellation);
    } catch (...) {
        Warn(std::current_exception(), QStringLiteral("_GetImageMemoryStreamCoreAsync fail, category: {category}."),
             category);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> ImageHttpClientService::FetchOfflineAsync(const QString& uri,
                                                                                 HttpHandlerCategory category,
                                                                                 const CancellationToken& cancellation)
{
    try {
        // The request goes out as Offline, while the warning names the category the caller asked
        // for, as in "UserInitiated(Offline)".
        co_return co_await GetImageMemoryStreamCoreAsync(uri, HttpHandlerCategory::Offline, cancellation);
    } catch (...) {
        Warn(std::current_exception(),
             QStringLiteral("_GetImageMemoryStreamCoreByOfflineAsync fail, category: {category}(Offline)."), category);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>>
ImageHttpClientService::GetImageMemoryStreamAsync(QString requestUri, bool useRetry, bool useCache, bool cacheFirst,
                                                  HttpHandlerCategory category, CancellationToken cancellation)
{
    if (!requestUri.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !requestUri.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        co_return std::nullopt;
    }
    // Cache and retry exclude each other. Without the cache the caller's category is replaced by
    // Default, so an Offline request stays offline only when useCache is set.
    if (useCache) {
        useRetry = false;
    } else {
        category = HttpHandlerCategory::Default;
    }
    const bool offline = category == HttpHandlerCategory::Offline;
    if (useCache && cacheFirst && !offline) {
        std::optional<QByteArray> cached = co_await FetchOfflineAsync(requestUri, category, cancellation);
        // Cached bytes that are no image are dropped, and the network is asked instead.
        if (IsImageStream(cached)) {
            co_return cached;
        }
    }
    std::optional<QByteArray> result;
    try {
        result = co_await FetchOnlineAsync(requestUri, category, cancellation);
        if (useRetry && !offline) {
            // At most three fetches in all. The loop looks only at whether there is a result: an
            // empty body with a success status ends it too.
            for (int attempt = 1; attempt <= RetryCount && !result; ++attempt) {
                co_await delay_(PollyRetryAttempt(attempt));
                result = co_await FetchOnlineAsync(requestUri, category, cancellation);
            }
        }
    } catch (...) {
        // FetchOnlineAsync swallows the failures of the transfer itself, so this mainly catches
        // what the delay function throws.
        Warn(std::current_exception(), QStringLiteral("GetImageMemoryStreamAsync fail, category: {category}."),
             category);
        result.reset();
    }
    // The fallback runs only when the network gave nothing; with cacheFirst the cache has already
    // been asked.
    if (useCache && !cacheFirst && !result && !offline) {
        result = co_await FetchOfflineAsync(requestUri, category, cancellation);
    }
    if (IsImageStream(result)) {
        co_return result;
    }
    co_return std::nullopt;
}

} // namespace Veyra::Common
