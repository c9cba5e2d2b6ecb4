// SPDX-License-Identifier: GPL-3.0-or-later
// Ingestion: one batch of logs posted as JSON to the analytics endpoint, the answer turned into
// a body or a failure that says whether trying again can help, and the retry layer that repeats
// recoverable failures after three growing, randomised waits. The waits go through an injected
// delay so that tests check them without a clock. Requests run on the thread that awaits them.
#pragma once

#include "telemetry/LogRecords.h"

#include "common/core/common/CancellationToken.h"
#include "common/core/http/HttpMessageHandler.h"

#include <QUrl>
#include <qcoro/qcorotask.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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

// One layer of the ingestion chain: posts a batch and gives the answer's body, or fails with an
// IngestionException (IsRecoverable tells whether another try may pass) or a cancellation.
class IIngestion
{
public:
    virtual ~IIngestion() = default;
    virtual QCoro::Task<std::string> CallAsync(std::string appSecret, Veyra::Common::Guid installId,
                                               std::vector<std::shared_ptr<Log>> logs,
                                               Veyra::Common::CancellationToken cancellation = {}) = 0;
    // False when network requests are not allowed: a channel then sends nothing at all.
    virtual bool IsEnabled() const = 0;
};

// The secret with all but its last 8 characters replaced by "*" (8 or fewer shown whole), the
// only form in which it may reach a log line.
std::string RedactSecret(std::string_view secret);

class IngestionHttp final : public IIngestion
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

    bool IsEnabled() const override { return networkRequestsAllowed_(); }

    // The response body of a 2xx answer; IngestionException (or a derived one) otherwise.
    QCoro::Task<std::string> CallAsync(std::string appSecret, Veyra::Common::Guid installId,
                                       std::vector<std::shared_ptr<Log>> logs,
                                       Veyra::Common::CancellationToken cancellation = {}) override;

private:
    std::shared_ptr<Veyra::Common::HttpClient> client_;
    QUrl base_;
    std::function<bool()> networkRequestsAllowed_;
};

class RetryableIngestion final : public IIngestion
{
public:
    using Delay = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
    // A uniform whole number in [0, bound).
    using Random = std::function<std::int64_t(std::int64_t bound)>;

    // The waits (10 s, 30 s, 20 min, each drawn once into [base/2, base)) serve every call.
    RetryableIngestion(std::shared_ptr<IIngestion> inner, Delay delay = {}, Random random = {});

    const std::array<std::chrono::milliseconds, 3>& Delays() const noexcept { return delays_; }

    // Sends at most four times: once, then after each wait while the failure is recoverable.
    // A cancellation during a wait ends the call before the next try.
    QCoro::Task<std::string> CallAsync(std::string appSecret, Veyra::Common::Guid installId,
                                       std::vector<std::shared_ptr<Log>> logs,
                                       Veyra::Common::CancellationToken cancellation = {}) override;
    bool IsEnabled() const override { return inner_->IsEnabled(); }

private:
    std::shared_ptr<IIngestion> inner_;
    Delay delay_;
    std::array<std::chrono::milliseconds, 3> delays_{};
};

// Whether the machine has a network, and a notification when that may have changed. The
// notification may come on any thread.
class INetworkStateAdapter
{
public:
    virtual ~INetworkStateAdapter() = default;
    virtual bool IsConnected() const = 0;
    // Replaces an earlier handler; null removes it.
    virtual void SetNetworkStatusChanged(std::function<void()> handler) = 0;
};

// The system's view through Qt's network information (NetworkManager). Without a backend, or
// when the reachability is unknown, the machine counts as connected: a call is then tried and
// fails as a recoverable transport failure instead of waiting for a notice that never comes.
class NetworkStateAdapter final : public INetworkStateAdapter
{
public:
    NetworkStateAdapter();
    ~NetworkStateAdapter() override;
    bool IsConnected() const override;
    void SetNetworkStatusChanged(std::function<void()> handler) override;

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

// While the machine has no network, calls wait here and go on when the network is back (or end
// cancelled when their token is cancelled meanwhile or the layer is disposed). Calls resume on
// the thread that awaits them.
class NetworkStateIngestion final : public IIngestion
{
public:
    NetworkStateIngestion(std::shared_ptr<IIngestion> inner, std::shared_ptr<INetworkStateAdapter> network);
    ~NetworkStateIngestion() override;

    QCoro::Task<std::string> CallAsync(std::string appSecret, Veyra::Common::Guid installId,
                                       std::vector<std::shared_ptr<Log>> logs,
                                       Veyra::Common::CancellationToken cancellation = {}) override;
    bool IsEnabled() const override { return inner_->IsEnabled(); }

    // Ends every waiting call cancelled.
    void CancelAllCalls();
    // Calls waiting now (for diagnostics and tests).
    std::size_t ParkedCalls() const;

private:
    struct Parked;
    void OnNetworkStatusChanged();
    void Release(bool cancelled);

    std::shared_ptr<IIngestion> inner_;
    std::shared_ptr<INetworkStateAdapter> network_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Parked>> parked_;
};

} // namespace Veyra::Telemetry
