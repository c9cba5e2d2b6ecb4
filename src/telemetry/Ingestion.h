// SPDX-License-Identifier: GPL-3.0-or-later
// Ingestion: one batch of logs posted as JSON to the analytics endpoint, the answer turned into
// a body or a failure that says whether trying again can help, and the retry layer that repeats
// recoverable failures after three growing, randomised waits. The waits go through an injected
// delay so that tests check them without a clock. Requests run on the thread that awaits them.
#pragma once

#include "telemetry/LogRecords.h"

#include "common/CancellationToken.h"
#include "http/HttpMessageHandler.h"

#include <QUrl>
#include <qcoro/qcorotask.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Common {
class HttpClient;
}

namespace Veyra::Telemetry {

class IngestionException : public AppCenterException
{
public:
    using AppCenterException::AppCenterException;
    virtual bool IsRecoverable() const { return false; }
};

// Transport failures, time-outs and the offline mode: worth another try.
class NetworkIngestionException : public IngestionException
{
public:
    using IngestionException::IngestionException;
    bool IsRecoverable() const override { return true; }
};

class HttpIngestionException : public IngestionException
{
public:
    HttpIngestionException(std::string summary, std::string method, std::string requestUri, std::string requestContent,
                           std::string responseContent, int statusCode);
    // Server errors and 408 may pass on another try; other statuses will not.
    bool IsRecoverable() const override { return StatusCode >= 500 || StatusCode == 408; }

    std::string Method;
    std::string RequestUri;
    std::string RequestContent;
    std::string ResponseContent;
    int StatusCode = 0;
};

// The secret with all but its last 8 characters replaced by "*" (8 or fewer shown whole), the
// only form in which it may reach a log line.
std::string RedactSecret(std::string_view secret);

class IngestionHttp
{
public:
    static constexpr const char* LogsPath = "/bigdataanalysis/logs";
    static constexpr const char* UserAgent = "AppCenterSDK v5.0.6.1";

    // `networkRequestsAllowed` is asked before every call; `timeout` bounds each request so a
    // hung server never holds a batch for good.
    IngestionHttp(std::shared_ptr<Veyra::Common::HttpMessageHandler> handler, QUrl baseAddress,
                  std::function<bool()> networkRequestsAllowed,
                  std::chrono::milliseconds timeout = std::chrono::seconds(60));
    ~IngestionHttp();

    bool IsEnabled() const { return networkRequestsAllowed_(); }

    // The response body of a 2xx answer; IngestionException (or a derived one) otherwise.
    QCoro::Task<std::string> CallAsync(std::string appSecret, Veyra::Common::Guid installId,
                                       std::vector<std::shared_ptr<Log>> logs,
                                       Veyra::Common::CancellationToken cancellation = {});

private:
    std::shared_ptr<Veyra::Common::HttpClient> client_;
    QUrl base_;
    std::function<bool()> networkRequestsAllowed_;
};

class RetryableIngestion
{
public:
    using Delay = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
    // A uniform whole number in [0, bound).
    using Random = std::function<std::int64_t(std::int64_t bound)>;

    // The waits (10 s, 30 s, 20 min, each drawn once into [base/2, base)) serve every call.
    RetryableIngestion(std::shared_ptr<IngestionHttp> inner, Delay delay = {}, Random random = {});

    const std::array<std::chrono::milliseconds, 3>& Delays() const noexcept { return delays_; }

    // Sends at most four times: once, then after each wait while the failure is recoverable.
    QCoro::Task<std::string> CallAsync(std::string appSecret, Veyra::Common::Guid installId,
                                       std::vector<std::shared_ptr<Log>> logs,
                                       Veyra::Common::CancellationToken cancellation = {});

private:
    std::shared_ptr<IngestionHttp> inner_;
    Delay delay_;
    std::array<std::chrono::milliseconds, 3> delays_{};
};

} // namespace Veyra::Telemetry
