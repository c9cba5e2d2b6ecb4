// SPDX-License-Identifier: GPL-3.0-or-later
// Downloads of pictures into memory: retries empty results, can prefer or fall back to the
// offline request cache, checks that the bytes are an image, and never lets a network failure
// escape - the caller gets the bytes or nothing. Failures are logged as warnings under
// "ImageHttpClient". Thread-safe; each download runs on the thread that awaits it.
#pragma once

#include "common/core/http/HttpClientFactory.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace Veyra::Common {

class IImageHttpClientService
{
public:
    virtual ~IImageHttpClientService() = default;
    virtual QCoro::Task<std::optional<QByteArray>>
    GetImageMemoryStreamAsync(QString requestUri, bool useRetry = true, bool useCache = false, bool cacheFirst = false,
                              HttpHandlerCategory category = HttpHandlerCategory::UserInitiated,
                              CancellationToken cancellation = {}) = 0;
};

class ImageHttpClientService final : public GeneralHttpClientFactory, public IImageHttpClientService
{
public:
    static constexpr const char* ClientName = "ImageHttpClient";
    static constexpr int RetryCount = 2;
    // The largest picture kept in memory.
    static constexpr std::int64_t MaxImageBytes = 32LL * 1024 * 1024;

    using DelayFunction = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

    ImageHttpClientService(const std::shared_ptr<ILoggerFactory>& loggerFactory,
                           std::shared_ptr<IHttpPlatformHelperService> http,
                           std::shared_ptr<IHttpClientFactory> clientFactory);

    QCoro::Task<std::optional<QByteArray>>
    GetImageMemoryStreamAsync(QString requestUri, bool useRetry = true, bool useCache = false, bool cacheFirst = false,
                              HttpHandlerCategory category = HttpHandlerCategory::UserInitiated,
                              CancellationToken cancellation = {}) override;

    // One fetch; failures propagate. Nothing for an error status.
    QCoro::Task<std::optional<QByteArray>>
    GetImageMemoryStreamCoreAsync(QString requestUri, HttpHandlerCategory category, CancellationToken cancellation);

    // More than 4 bytes that begin with an image signature.
    static bool IsImageStream(const std::optional<QByteArray>& bytes);
    // The wait before retry n: 2^(n mod 2) ms plus (n div 2) s.
    static std::chrono::milliseconds PollyRetryAttempt(int attempt);

    // The waits between retries go through this function (a timer on the event loop by default).
    void SetDelayForTesting(DelayFunction delay) { delay_ = std::move(delay); }

private:
    QCoro::Task<std::optional<QByteArray>> FetchOnlineAsync(const QString& uri, HttpHandlerCategory category,
                                                            const CancellationToken& cancellation);
    QCoro::Task<std::optional<QByteArray>> FetchOfflineAsync(const QString& uri, HttpHandlerCategory category,
                                                             const CancellationToken& cancellation);
    void Warn(const std::exception_ptr& error, const QString& messageTemplate, HttpHandlerCategory category) const;

    DelayFunction delay_;
};

} // namespace Veyra::Common
