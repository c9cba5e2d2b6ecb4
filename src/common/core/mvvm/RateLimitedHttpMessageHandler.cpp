// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/mvvm/RateLimitedHttpMessageHandler.h"

#include <QCryptographicHash>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <vector>

namespace Veyra::Common {

namespace {

// A QObject of the calling thread, through which coroutines waiting there are resumed.
QObject* ResumeContextOfThisThread()
{
    // One for each thread, because a queued call runs in the thread its QObject belongs to. That
    // thread needs a running event loop, or its waiting coroutines are not resumed.
    thread_local std::unique_ptr<QObject> context;
    if (!context) {
        context = std::make_unique<QObject>();
    }
    return context.get();
}

// Posts the resumption instead of running it at once, so the caller's code does not run inside
// Complete or the poll timer, nor on a foreign thread.
void ResumeOn(QObject* context, std::coroutine_handle<> handle)
{
    QMetaObject::invokeMethod(
        context, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

} // namespace

// One network request and the callers that wait for its response.
class InflightRequest
{
public:
    struct Awaiter;

    // Guards the outcome, the waiters and the reference count.
    std::mutex mutex;
    bool done = false;
    HttpResponsePtr response;
    std::exception_ptr error;
    // Pointers into the frames of suspended callers, valid only until their resumption is posted.
    std::vector<Awaiter*> waiters;
    // Counts callers from the moment they join, before they are in waiters, so one about to wait
    // keeps the request alive. The one is the caller that created the entry.
    int references = 1;
    // Cancels the network request itself. The callers' own tokens are not passed on, since one
    // caller leaving must not end the request for the others.
    CancellationTokenSource real;

    struct Awaiter {
        std::shared_ptr<InflightRequest> entry;
        CancellationToken cancellation;
        std::coroutine_handle<> handle;
        QObject* context = nullptr;
        // Set before the resumption is posted; tells await_resume to throw instead of reading an
        // outcome that may not exist yet.
        bool cancelled = false;

        bool await_ready()
        {
            std::lock_guard lock(entry->mutex);
            return entry->done;
        }
        bool await_suspend(std::coroutine_handle<> awaiting)
        {
            std::lock_guard lock(entry->mutex);
            // The request may have completed since await_ready. Without this second look the
            // caller would join a list that is no longer drained and wait forever.
            if (entry->done) {
                return false;
            }
            handle = awaiting;
            context = ResumeContextOfThisThread();
            entry->waiters.push_back(this);
            return true;
        }
        HttpResponsePtr await_resume()
        {
            if (cancelled) {
                throw TaskCanceledException("A task was canceled.");
            }
            std::lock_guard lock(entry->mutex);
            // The error comes before the response, so a failure after the response arrived still
            // reaches every caller. On success they all get the same response object.
            if (entry->error) {
                std::rethrow_exception(entry->error);
            }
            return entry->response;
        }
    };

    // Ends the wait of every caller with the outcome.
    void Complete(HttpResponsePtr result, std::exception_ptr failure)
    {
        // The list is taken over under the lock and resumed outside it, as await_resume locks the
        // same mutex.
        std::vector<Awaiter*> ready;
        {
            std::lock_guard lock(mutex);
            done = true;
            response = std::move(result);
            error = std::move(failure);
            ready.swap(waiters);
        }
        for (Awaiter* waiter : ready) {
            // The waiter is not touched after this, because its frame may be gone as soon as the
            // caller runs.
            ResumeOn(waiter->context, waiter->handle);
        }
    }

    // Lets go of the callers whose cancellation was requested; true when none is left.
    bool DropCancelledCallers()
    {
        std::vector<Awaiter*> leaving;
        bool noneLeft = false;
        {
            std::lock_guard lock(mutex);
            // The outcome is already on its way to everyone, so a late cancellation changes
            // nothing.
            if (done) {
                return false;
            }
            for (auto it = waiters.begin(); it != waiters.end();) {
                if ((*it)->cancellation.IsCancellationRequested()) {
                    (*it)->cancelled = true;
                    leaving.push_back(*it);
                    it = waiters.erase(it);
                    --references;
                } else {
                    ++it;
                }
            }
            // With two callers, the first cancellation takes the count from 2 to 1 and the request
            // goes on; the second takes it to 0 and the request can end.
            noneLeft = references <= 0;
        }
        for (Awaiter* waiter : leaving) {
            ResumeOn(waiter->context, waiter->handle);
        }
        return noneLeft;
    }
};

RateLimitedHttpMessageHandler::RateLimitedHttpMessageHandler(std::shared_ptr<HttpMessageHandler> inner, int priority,
                                                             std::optional<std::int64_t> maxBytesToRead,
                                                             CacheFunction cacheResult)
    : DelegatingHandler(std::move(inner)), priority_(priority), cacheResult_(std::move(cacheResult))
{
    state_->maxBytes = maxBytesToRead;
    // Zero is only a filler when there is no limit; readers test maxBytes first.
    state_->remainingBytes = maxBytesToRead.value_or(0);
}

RateLimitedHttpMessageHandler::~RateLimitedHttpMessageHandler()
{
    // Requests still in flight end as cancelled.
    std::lock_guard lock(state_->mutex);
    // The running fetches hold the state and their entry themselves, so they can finish after the
    // handler is gone.
    for (const auto& entry : std::as_const(state_->inflight)) {
        entry->real.Cancel();
    }
}

std::optional<std::int64_t> RateLimitedHttpMessageHandler::RemainingBytes() const
{
    if (!state_->maxBytes) {
        return std::nullopt;
    }
    return state_->remainingBytes.load();
}

std::size_t RateLimitedHttpMessageHandler::InflightCount() const
{
    std::lock_guard lock(state_->mutex);
    return static_cast<std::size_t>(state_->inflight.size());
}

// Compares the entry and not just the key: once an abandoned request is taken out, a new one may
// sit under the same key, and the old fetch ending later must not remove it.
void RateLimitedHttpMessageHandler::State::RemoveInflight(const QString& key, const InflightRequest* entry)
{
    std::lock_guard lock(mutex);
    const auto found = inflight.find(key);
    if (found != inflight.end() && found.value().get() == entry) {
        inflight.erase(found);
    }
}

QCoro::Task<HttpResponsePtr> RateLimitedHttpMessageHandler::SendAsync(HttpRequestPtr request, HttpSendLimits limits,
                                                                      CancellationToken cancellation)
{
    if (!request) {
        throw ArgumentNullException("request");
    }
    const QByteArray method = request->Method.toUpper();
    // Other methods may change something on the server, so they are neither merged nor cached, and
    // they do not count against the budget.
    if (method != "GET" && method != "HEAD" && method != "OPTIONS") {
        co_return co_await InnerHandler()->SendAsync(std::move(request), std::move(limits), std::move(cancellation));
    }
    // The function given to the constructor wins; the installed cache is used only without one.
    CacheFunction cache = cacheResult_;
    if (!cache) {
        if (std::shared_ptr<IRequestCache> installed = NetCache::RequestCache()) {
            cache = [installed](HttpRequestPtr r, HttpResponsePtr response, QString key, CancellationToken token) {
                return installed->SaveAsync(std::move(r), std::move(response), std::move(key), std::move(token));
            };
        }
    }
    // The budget is tested before a request and charged after it. With 5,242,880 bytes allowed,
    // reading exactly that many leaves 0 and one more request passes; below zero every further one
    // is refused, even if it could join a running request.
    if (state_->maxBytes && state_->remainingBytes.load() < 0) {
        throw TaskCanceledException("A task was canceled.");
    }
    cancellation.ThrowIfCancellationRequested();

    const QString key = UniqueKeyForRequest(*request);
    std::shared_ptr<InflightRequest> entry;
    bool fetch = false;
    {
        // Search and insertion share one lock, so two equal requests cannot both start a fetch.
        std::lock_guard lock(state_->mutex);
        const auto found = state_->inflight.constFind(key);
        if (found != state_->inflight.constEnd()) {
            entry = found.value();
            // Lock order is the state first, then the entry.
            std::lock_guard entryLock(entry->mutex);
            ++entry->references;
        } else {
            entry = std::make_shared<InflightRequest>();
            state_->inflight.insert(key, entry);
            fetch = true;
        }
    }
    // Started after the lock is released, because the fetch begins running at once and may reach
    // RemoveInflight, which takes the same mutex. The first caller's request and limits serve all
    // who join.
    if (fetch) {
        // Runs on its own; its outcome reaches every caller through the entry.
        FetchAsync(state_, InnerHandler(), entry, request, limits, key, std::move(cache));
    }
    // A named awaiter: it must stay in the frame while the caller waits.
    InflightRequest::Awaiter awaiter{entry, cancellation, {}, nullptr, false};
    // Goes straight on when the fetch has already finished.
    HttpResponsePtr response = co_await awaiter;
    co_return response;
}

// Takes its parameters by value and uses no member of the handler, as it may outlive both the
// handler and the caller that started it. Every failure is kept for the callers, so Complete is
// reached on each path.
QCoro::Task<void> RateLimitedHttpMessageHandler::FetchAsync(std::shared_ptr<State> state,
                                                            std::shared_ptr<HttpMessageHandler> inner,
                                                            std::shared_ptr<InflightRequest> entry,
                                                            HttpRequestPtr request, HttpSendLimits limits, QString key,
                                                            CacheFunction cache)
{
    // Lives in the coroutine's frame and fires in the event loop of the first caller's thread. A
    // caller's cancellation is noticed at the next tick, not at once.
    QTimer poll;
    poll.setInterval(CancelPollInterval);
    QObject::connect(&poll, &QTimer::timeout, [state, entry, key] {
        if (entry->DropCancelledCallers()) {
            entry->real.Cancel();
            // Taken out right away, so a new request with this key starts afresh instead of
            // joining a cancelled one.
            state->RemoveInflight(key, entry.get());
        }
    });
    poll.start();

    HttpResponsePtr response;
    std::exception_ptr failure;
    try {
        const CancellationToken real = entry->real.Token();
        response = co_await inner->SendAsync(request, limits, real);
        if (state->maxBytes && response->HasContent) {
            // A positive Content-Length is charged as it stands; when it is missing, zero or not a
            // number, the size of the content is used.
            const std::int64_t length =
                response->Headers.Value("Content-Length").value_or(QByteArray()).toLongLong() > 0
                    ? response->Headers.Value("Content-Length")->toLongLong()
                    : static_cast<std::int64_t>(response->Content.size());
            state->remainingBytes.fetch_sub(length);
        }
        // Responses to requests with an Authorization header are not stored.
        if (cache && response->HasContent && !request->Headers.Contains("Authorization")) {
            real.ThrowIfCancellationRequested();
            // Callers wait for the save as well, and an exception from it becomes their result in
            // place of the response.
            co_await cache(request, response, key, real);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    poll.stop();
    // Removed before the callers are told, so a request made from now on starts a new fetch. One
    // that joined earlier still gets this outcome, since it holds the entry.
    state->RemoveInflight(key, entry.get());
    entry->Complete(std::move(response), std::move(failure));
}

namespace {

// The values of a list field as the platform's header collections list them: the parts between
// commas outside quotes, trimmed.
QList<QByteArray> ListValues(const QList<QByteArray>& fields)
{
    QList<QByteArray> values;
    for (const QByteArray& field : fields) {
        QByteArray current;
        bool quoted = false;
        for (char c : field) {
            if (c == '"') {
                quoted = !quoted;
            }
            // A comma inside quotes belongs to the value: a,"b,c" gives the two values a and
            // "b,c", quotes kept.
            if (c == ',' && !quoted) {
                values.append(current.trimmed());
                current.clear();
            } else {
                current.append(c);
            }
        }
        // An empty last part is dropped, so "a," gives one value, but an empty first field still
        // yields one empty value.
        if (!current.trimmed().isEmpty() || values.isEmpty()) {
            values.append(current.trimmed());
        }
    }
    return values;
}

// The product tokens and parenthesised comments of User-Agent fields.
QList<QByteArray> ProductValues(const QList<QByteArray>& fields)
{
    QList<QByteArray> values;
    for (const QByteArray& field : fields) {
        qsizetype i = 0;
        while (i < field.size()) {
            while (i < field.size() && field[i] == ' ') {
                ++i;
            }
            if (i >= field.size()) {
                break;
            }
            qsizetype end = i;
            // Nested brackets stay in one value: "(x (y z)) w" gives "(x (y z))" and "w". A
            // comment left open runs to the end of the field.
            if (field[i] == '(') {
                int depth = 0;
                for (; end < field.size(); ++end) {
                    depth += field[end] == '(' ? 1 : field[end] == ')' ? -1 : 0;
                    if (depth == 0) {
                        ++end;
                        break;
                    }
                }
            } else {
                while (end < field.size() && field[end] != ' ') {
                    ++end;
                }
            }
            values.append(field.mid(i, end - i));
            // At least one character was taken, so the loop moves forward each time.
            i = end;
        }
    }
    return values;
}

// Each value is followed by the bar, the last one too: a and b give "a|b|", and no values give
// nothing.
void WriteValues(QByteArray& out, const QList<QByteArray>& values)
{
    for (const QByteArray& value : values) {
        out += value;
        out += '|';
    }
}

} // namespace

// The key covers the address, the method and five headers, in this fixed order. Requests that
// differ only in another header get the same key and so share one response. Changing the order or
// a separator changes every key, and entries stored under the old ones are no longer found.
QString RateLimitedHttpMessageHandler::UniqueKeyForRequest(const QString& url, const HttpRequestMessage& request)
{
    QByteArray stream;
    stream += url.toUtf8() + "\r\n" + request.Method.toUpper() + "\r\n";
    // Written from the parsed values, so "a, b" and "a,b" lead to the same key.
    WriteValues(stream, ListValues(request.Headers.Values("Accept")));
    stream += "\r\n";
    WriteValues(stream, ListValues(request.Headers.Values("Accept-Encoding")));
    stream += "\r\n";
    const std::optional<QByteArray> referrer = request.Headers.Value("Referer");
    // A missing Referer and an empty one both use the fixed address.
    stream += referrer && !referrer->isEmpty() ? *referrer : QByteArrayLiteral("http://example.com/");
    stream += "\r\n";
    WriteValues(stream, ProductValues(request.Headers.Values("User-Agent")));
    stream += "\r\n";
    // Credentials are part of the key, so requests with different ones are not merged. "Bearer
    // abc" is written as "abcBearer"; a value without a space counts as a scheme with no
    // parameter.
    if (const std::optional<QByteArray> authorization = request.Headers.Value("Authorization")) {
        const QByteArray value = authorization->trimmed();
        const qsizetype space = value.indexOf(' ');
        const QByteArray scheme = space < 0 ? value : value.left(space);
        const QByteArray parameter = space < 0 ? QByteArray() : value.mid(space + 1).trimmed();
        stream += parameter + scheme + "\r\n";
    }
    // 48 hash bytes become 96 upper-case hexadecimal digits.
    return QString::fromLatin1(QCryptographicHash::hash(stream, QCryptographicHash::Sha384).toHex().toUpper());
}

// Used both when a response is stored and when the offline handler looks one up, so the two agree
// on the key.
QString RateLimitedHttpMessageHandler::UniqueKeyForRequest(const HttpRequestMessage& request)
{
    return UniqueKeyForRequest(ImageHttpRequestMessage::GetOriginalRequestUri(request, QStringLiteral("/")), request);
}

QCoro::Task<HttpResponsePtr> OfflineHttpMessageHandler::SendAsync(HttpRequestPtr request, HttpSendLimits,
                                                                  CancellationToken cancellation)
{
    if (!request) {
        throw ArgumentNullException("request");
    }
    HttpResponsePtr cached;
    // Without an installed cache the answer is the same as for a miss.
    if (std::shared_ptr<IRequestCache> cache = NetCache::RequestCache()) {
        const QString key = RateLimitedHttpMessageHandler::UniqueKeyForRequest(*request);
        cached = co_await cache->FetchAsync(request, key, cancellation);
    }
    // A miss is an ordinary 503 response and not an exception, so callers handle it as they would
    // a failing server.
    if (!cached) {
        auto unavailable = std::make_shared<HttpResponseMessage>();
        unavailable->StatusCode = 503;
        unavailable->ReasonPhrase = "Service Unavailable";
        unavailable->RequestUri = request->RequestUri;
        co_return unavailable;
    }
    co_return cached;
}

} // namespace Veyra::Common
