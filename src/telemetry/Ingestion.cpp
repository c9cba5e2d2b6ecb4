// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/Ingestion.h"

#include "telemetry/AppCenterLog.h"

#include "common/base/system/Exceptions.h"
#include "common/core/http/HttpClient.h"
#include "common/core/http/HttpMessages.h"
#include "common/core/utils/DeviceInfo.h"

#include <QNetworkInformation>
#include <QPromise>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <random>

namespace Veyra::Telemetry {

using Veyra::Common::Guid;

// Sends batches of logs over HTTP through layers that share the CallAsync signature, so each can
// wrap another. IngestionHttp makes one POST and turns transport errors and unsuccessful statuses
// into ingestion exceptions. RetryableIngestion repeats recoverable failures after randomized
// waits, and NetworkStateIngestion parks calls while the adapter reports no network. The adapter's
// change handler releases parked calls, which then go on to the inner ingestion. Caller
// cancellation travels as its own exception type and is not retried.
HttpIngestionException::HttpIngestionException(std::string summary, std::string method, std::string requestUri,
                                               std::string requestContent, std::string responseContent, int statusCode)
    : IngestionException(std::move(summary)), Method(std::move(method)), RequestUri(std::move(requestUri)),
      RequestContent(std::move(requestContent)), ResponseContent(std::move(responseContent)), StatusCode(statusCode)
{
}

// Keeps the last eight characters and masks the rest one for one, so a 12-character secret shows
// as four asterisks and its last eight characters.
std::string RedactSecret(std::string_view secret)
{
    if (secret.size() <= 8)
        return std::string(secret);
    return std::string(secret.size() - 8, '*') + std::string(secret.substr(secret.size() - 8));
}

IngestionHttp::IngestionHttp(std::shared_ptr<Veyra::Common::HttpMessageHandler> handler, QUrl baseAddress,
                             std::function<bool()> networkRequestsAllowed, std::chrono::milliseconds timeout)
    : client_(std::make_shared<Veyra::Common::HttpClient>(std::move(handler))), base_(std::move(baseAddress)),
      networkRequestsAllowed_(std::move(networkRequestsAllowed))
{
    // When this limit expires, the client reports it as a cancellation, which CallAsync tells
    // apart from the caller's own with IsTimeout.
    client_->SetTimeout(timeout);
}

IngestionHttp::~IngestionHttp()
{
    client_->Dispose();
}

namespace {

// Whether a cancellation of the HTTP stack was its own time-out rather than the caller's.
bool IsTimeout(const Veyra::Common::TaskCanceledException& e)
{
    if (!e.InnerException())
        return false;
    // An exception_ptr does not reveal its type, so the inner exception is rethrown and sorted by
    // the catch clauses. Any inner type other than TimeoutException counts as not a time-out.
    try {
        std::rethrow_exception(e.InnerException());
    } catch (const Veyra::Common::TimeoutException&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

QCoro::Task<std::string> IngestionHttp::CallAsync(std::string appSecret, Guid installId,
                                                  std::vector<std::shared_ptr<Log>> logs,
                                                  Veyra::Common::CancellationToken cancellation)
{
    // Asked on every call, before anything is serialized, so a changed answer takes effect with
    // the next attempt.
    if (!networkRequestsAllowed_())
        throw NetworkIngestionException("The ingestion operation failed: SDK is in offline mode.");

    LogContainer batch;
    batch.Logs = std::move(logs);
    // The serialized text is kept because it is used three times: in the verbose log, as the
    // request content and in the exception for an unsuccessful status.
    const std::string body = LogSerializer::Serialize(batch);

    const QString base = base_.toString(QUrl::StripTrailingSlash);
    AppCenterLog::VerboseMessage(AppCenterLog::Tag, "Calling " + base.toStdString() + LogsPath + "...");
    // The secret reaches the log only redacted.
    AppCenterLog::VerboseMessage(AppCenterLog::Tag, "Headers: App-Secret=" + RedactSecret(appSecret) + ", " +
                                                        "Install-ID=" + installId.ToString());
    AppCenterLog::VerboseMessage(AppCenterLog::Tag, body);
    QUrl uri(base + QString::fromLatin1(LogsPath));
    auto request = std::make_shared<Veyra::Common::HttpRequestMessage>(QByteArrayLiteral("POST"), uri);
    request->Headers.Add("App-Secret", QByteArray::fromStdString(appSecret));
    request->Headers.Add("Install-ID", QByteArray::fromStdString(installId.ToString()));
    request->Headers.Add("User-Agent", UserAgent);
    request->Headers.Add("Content-Type", "application/json; charset=utf-8");
    request->Content = QByteArray::fromStdString(body);

    Veyra::Common::HttpResponsePtr response;
    try {
        response = co_await client_->SendAsync(request, cancellation);
    } catch (const Veyra::Common::TaskCanceledException& e) {
        // A cancellation by the caller passes through unchanged, so the retry layer, which catches
        // only IngestionException, does not repeat it. A time-out is reported as a network failure
        // instead.
        if (!IsTimeout(e))
            throw;
        throw NetworkIngestionException(std::string("The ingestion operation failed: ") + e.what());
    } catch (const Veyra::Common::HttpRequestException& e) {
        throw NetworkIngestionException(std::string("The ingestion operation failed: ") + e.what());
    } catch (const Veyra::Common::InvalidOperationException& e) {
        throw IngestionException(std::string("The ingestion operation failed: ") + e.what());
    }
    if (!response)
        throw IngestionException("Null response received");

    std::string content = response->HasContent ? response->Content.toStdString() : "(null)";
    auto type = response->Headers.Value("Content-Type");
    // Only the log text and exception summary depend on this. A missing type counts as text, as
    // does anything under application/, while image/png shows as "<binary>". The returned or
    // thrown content stays complete either way.
    bool textual = !type || type->startsWith("text/") || type->startsWith("application/");
    std::string summary = "HTTP response status=" + std::to_string(response->StatusCode) + " (" +
                          response->ReasonPhrase.toStdString() +
                          ") payload=" + (textual ? content : std::string("<binary>"));
    AppCenterLog::VerboseMessage(AppCenterLog::Tag, summary);
    if (response->IsSuccessStatusCode())
        co_return content;
    // Reached for every unsuccessful status. The exception carries the request and response, so
    // the layers above can judge the failure without the response object.
    throw HttpIngestionException(std::move(summary), "POST", uri.toString().toStdString(), body, content,
                                 response->StatusCode);
}

// An empty delay or random falls back to a QCoro sleep and a per-thread generator. A supplied
// random must return a value from 0 up to, but not including, its bound.
RetryableIngestion::RetryableIngestion(std::shared_ptr<IIngestion> inner, Delay delay, Random random)
    : inner_(std::move(inner)), delay_(std::move(delay))
{
    if (!delay_)
        delay_ = [](std::chrono::milliseconds wait) -> QCoro::Task<> { co_await QCoro::sleepFor(wait); };
    if (!random) {
        random = [](std::int64_t bound) {
            static thread_local std::mt19937_64 engine{std::random_device{}()};
            return std::uniform_int_distribution<std::int64_t>(0, bound - 1)(engine);
        };
    }
    using namespace std::chrono;
    // Each wait is half its base plus a random part below the other half: 10 s gives 5000 to 9999
    // ms, 30 s gives 15000 to 29999 ms, and 20 min gives 600000 to 1199999 ms. They are drawn once
    // here, so all calls through this object use the same waits.
    const std::array<milliseconds, 3> bases{seconds(10), seconds(30), minutes(20)};
    for (std::size_t i = 0; i < bases.size(); ++i) {
        std::int64_t half = bases[i].count() / 2;
        delays_[i] = milliseconds(half + random(half));
    }
}

QCoro::Task<std::string> RetryableIngestion::CallAsync(std::string appSecret, Guid installId,
                                                       std::vector<std::shared_ptr<Log>> logs,
                                                       Veyra::Common::CancellationToken cancellation)
{
    for (std::size_t attempt = 0;; ++attempt) {
        // Checked before every attempt, so a token cancelled during the preceding wait stops the
        // next request from going out.
        cancellation.ThrowIfCancellationRequested();
        try {
            // The secret and logs are passed as copies, not moved, because a later attempt needs
            // them again.
            co_return co_await inner_->CallAsync(appSecret, installId, logs, cancellation);
        } catch (const IngestionException& e) {
            // With three delays a call is tried at most four times: failures of attempts 0 to 2
            // lead to a wait, and a failure of attempt 3 is rethrown to the caller.
            if (!e.IsRecoverable() || attempt >= delays_.size())
                throw;
            AppCenterLog::Warn(AppCenterLog::Tag, "Try #" + std::to_string(attempt + 1) +
                                                      " failed and will be retried in " +
                                                      std::to_string(delays_[attempt].count()) + " ms");
        }
        // The wait stands after the try block because C++ does not allow co_await inside a catch
        // handler.
        co_await delay_(delays_[attempt]);
    }
}

// The mutex and handler slot are held by shared_ptr because the signal's lambda keeps its own
// shares and does not refer to the adapter itself.
struct NetworkStateAdapter::Connection {
    QMetaObject::Connection Signal;
    std::shared_ptr<std::mutex> Mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::function<void()>> Handler = std::make_shared<std::function<void()>>();
};

NetworkStateAdapter::NetworkStateAdapter() : connection_(std::make_unique<Connection>())
{
    QNetworkInformation* information = QNetworkInformation::instance();
    // instance() stays null until a backend has been loaded. If none offers reachability, no
    // signal is connected and no change is reported, while IsConnected still works because it asks
    // another service.
    if (!information && QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        information = QNetworkInformation::instance();
    if (!information)
        return;
    auto mutex = connection_->Mutex;
    auto handler = connection_->Handler;
    connection_->Signal = QObject::connect(information, &QNetworkInformation::reachabilityChanged, information,
                                           [mutex, handler](QNetworkInformation::Reachability) {
                                               std::function<void()> call;
                                               {
                                                   // The handler is copied under the lock and called
                                                   // after it is released, so a handler that calls
                                                   // SetNetworkStatusChanged does not deadlock on this
                                                   // mutex.
                                                   std::lock_guard lock(*mutex);
                                                   call = *handler;
                                               }
                                               if (call)
                                                   call();
                                           });
}

NetworkStateAdapter::~NetworkStateAdapter()
{
    QObject::disconnect(connection_->Signal);
}

bool NetworkStateAdapter::IsConnected() const
{
    try {
        // 1: the system reports no network; unknown (0) and every kind of reachability count as
        // connected.
        return Veyra::Common::ConnectivityPlatformServiceImpl().NetworkAccess() != 1;
    } catch (...) {
        AppCenterLog::Error(AppCenterLog::Tag, "An error occurred while checking network state.",
                            std::current_exception());
        // A failed check counts as no network, so NetworkStateIngestion parks the call instead of
        // trying it.
        return false;
    }
}

void NetworkStateAdapter::SetNetworkStatusChanged(std::function<void()> handler)
{
    std::lock_guard lock(*connection_->Mutex);
    *connection_->Handler = std::move(handler);
}

struct NetworkStateIngestion::Parked {
    QPromise<bool> Released; // true: cancelled
};

NetworkStateIngestion::NetworkStateIngestion(std::shared_ptr<IIngestion> inner,
                                             std::shared_ptr<INetworkStateAdapter> network)
    : inner_(std::move(inner)), network_(std::move(network))
{
    network_->SetNetworkStatusChanged([this] { OnNetworkStatusChanged(); });
}

// The handler is detached first because it captures this. Parked calls are then ended as
// cancelled; they throw straight after their wait, without reading a member.
NetworkStateIngestion::~NetworkStateIngestion()
{
    network_->SetNetworkStatusChanged(nullptr);
    CancelAllCalls();
}

QCoro::Task<std::string> NetworkStateIngestion::CallAsync(std::string appSecret, Guid installId,
                                                          std::vector<std::shared_ptr<Log>> logs,
                                                          Veyra::Common::CancellationToken cancellation)
{
    if (!network_->IsConnected()) {
        auto parked = std::make_shared<Parked>();
        parked->Released.start();
        // The future is taken before the call is published in parked_, since another thread may
        // complete the promise from then on. The lock is dropped before the co_await, so it is not
        // held while suspended.
        QFuture<bool> released = parked->Released.future();
        {
            std::lock_guard lock(mutex_);
            parked_.push_back(parked);
        }
        const bool cancelled = co_await released;
        if (cancelled)
            throw Veyra::Common::OperationCanceledException("The operation was canceled.");
    }
    // A token cancelled while the call was parked ends it here once the network returns, before
    // the inner ingestion is reached.
    cancellation.ThrowIfCancellationRequested();
    co_return co_await inner_->CallAsync(std::move(appSecret), installId, std::move(logs), cancellation);
}

void NetworkStateIngestion::Release(bool cancelled)
{
    std::vector<std::shared_ptr<Parked>> parked;
    {
        // Swapping empties the list under the lock, and the promises are completed outside it, so
        // woken code can take mutex_ again. A call parked meanwhile lands in the new list and
        // waits for the next release.
        std::lock_guard lock(mutex_);
        parked.swap(parked_);
    }
    for (const auto& call : parked) {
        // The result must be added before finish, because a finished promise accepts no more
        // results and the waiting call reads this value.
        call->Released.addResult(cancelled);
        call->Released.finish();
    }
}

void NetworkStateIngestion::OnNetworkStatusChanged()
{
    // A change that still leaves no network releases nothing; the parked calls keep waiting for a
    // later change.
    if (network_->IsConnected())
        Release(false);
}

// Ends only the calls parked at this moment. Calls already passed to the inner ingestion go on,
// and later calls may park again.
void NetworkStateIngestion::CancelAllCalls()
{
    Release(true);
}

std::size_t NetworkStateIngestion::ParkedCalls() const
{
    std::lock_guard lock(mutex_);
    return parked_.size();
}

} // namespace Veyra::Telemetry
