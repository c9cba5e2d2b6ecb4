// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/http/CurlHttpHandler.h"

#include "common/core/http/CurlMultiDriver.h"
#include "common/core/http/SystemProxy.h"

#include <QElapsedTimer>

#include <cmath>
#include <cstring>

namespace Veyra::Common {

namespace {

// The kind of a failed transfer's result, for the words a person reads.
HttpRequestError RequestErrorOf(CURLcode result)
{
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpRequestError::NameResolutionError;
    case CURLE_COULDNT_CONNECT:
        return HttpRequestError::ConnectionError;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
        return HttpRequestError::SecureConnectionError;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return HttpRequestError::CertificateError;
    case CURLE_BAD_CONTENT_ENCODING:
        return HttpRequestError::ContentDecodingError;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return HttpRequestError::ResponseEnded;
    // CURLE_OPERATION_TIMEDOUT does not reach this default: SendOnceAsync throws for a time-out
    // before it asks for a kind.
    default:
        return HttpRequestError::Unknown;
    }
}

// What one transfer gathers while it runs; owned by the coroutine frame of the send.
struct TransferState {
    HttpResponseMessage response;
    std::int64_t maxBody = 0;
    bool bodyTooLarge = false;
    // The pointers here borrow SendOnceAsync's arguments; SendAsync keeps those objects in its own
    // frame while it awaits the hop.
    const CancellationToken* cancellation = nullptr;
    const CancellationToken* clientLifetime = nullptr;
    // Set by OnProgress or by the callback given to the driver, whichever notices first.
    bool cancelled = false;
    const HttpProgressCallback* progress = nullptr;
    const HttpRequestMessage* request = nullptr;
    // Needed because a refusing reader and an overfull buffer both reach libcurl as the same write
    // error.
    bool readerRefused = false;
    // The Content-Length of an answer that would be kept in memory beyond maxBody; -1 for none.
    std::int64_t declaredTooLarge = -1;
};

// True when the body of this answer goes into the response's Content (and so under the
// client's limit) rather than to the request's reader.
bool IsBuffered(const TransferState& state)
{
    // With a reader, a 206 body goes to the reader, while the body of a 404 or 302 is still kept
    // in Content. The answer depends on the status OnHeader has stored, so it holds only once the
    // status line is in.
    return !(state.request && state.request->BodyReader && state.response.StatusCode >= 200 &&
             state.response.StatusCode <= 299);
}

// libcurl's write callback, run for each piece of the body. Returning anything but the full byte
// count ends the transfer, so each refusal sets its flag first for SendOnceAsync to tell the
// cause.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* userp)
{
    auto* state = static_cast<TransferState*>(userp);
    const std::size_t bytes = size * count;
    state->response.HasContent = true;
    if (!IsBuffered(*state)) {
        if (!state->request->BodyReader(state->response, data, bytes)) {
            state->readerRefused = true;
            return 0;
        }
        return bytes;
    }
    // Checked before appending, so Content never grows past the limit: with maxBody 100 and 90
    // bytes held, a piece of 10 is taken and one of 11 is refused whole. The bytes counted are the
    // decoded ones, so a small compressed answer can still be refused here.
    if (static_cast<std::int64_t>(state->response.Content.size()) + static_cast<std::int64_t>(bytes) > state->maxBody) {
        state->bodyTooLarge = true;
        return 0; // makes libcurl end the transfer with a write error
    }
    state->response.Content.append(data, static_cast<qsizetype>(bytes));
    state->response.HasContent = true;
    return bytes;
}

// libcurl's header callback, run once per complete header line and once for the blank line that
// closes a head. One transfer can bring several heads, and the last one is what remains in the
// response.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* userp)
{
    auto* state = static_cast<TransferState*>(userp);
    const std::size_t bytes = size * count;
    QByteArray line(data, static_cast<qsizetype>(bytes));
    line = line.trimmed();
    if (line.isEmpty()) {
        // The end of the head: an answer that declares more than may be kept is refused now,
        // before any of its body is read.
        const int status = state->response.StatusCode;
        // These answers have no body to keep, even when they carry a Content-Length: a HEAD or 304
        // answer may state the size of the resource.
        const bool bodyless = status < 200 || status == 204 || status == 304 ||
                              (state->request && state->request->Method.compare("HEAD", Qt::CaseInsensitive) == 0);
        bool ok = false;
        // A missing or unreadable length leaves ok false and lets the answer through; OnBody then
        // enforces the limit as bytes arrive. With maxBody 1000, a declared 1000 passes and 1001
        // is refused.
        const qlonglong declared =
            state->response.Headers.Value("Content-Length").value_or(QByteArray()).trimmed().toLongLong(&ok);
        if (!bodyless && ok && IsBuffered(*state) && declared > state->maxBody) {
            state->declaredTooLarge = declared;
            return 0; // makes libcurl end the transfer
        }
        return bytes;
    }
    if (line.startsWith("HTTP/")) {
        // A new status line (after 100 Continue or a proxy's CONNECT reply): start over.
        state->response.Headers = HttpHeaders();
        // "HTTP/1.1 404 Not Found" gives 404 and "Not Found". "HTTP/2 200" has no second space, so
        // its reason stays empty. value(1) yields an empty array for a line without a status,
        // which becomes 0.
        const QList<QByteArray> parts = line.split(' ');
        state->response.StatusCode = parts.value(1).toInt();
        const qsizetype reasonAt = line.indexOf(' ', line.indexOf(' ') + 1);
        state->response.ReasonPhrase = reasonAt < 0 ? QByteArray() : line.mid(reasonAt + 1);
        return bytes;
    }
    const qsizetype colon = line.indexOf(':');
    // Splitting at the first colon keeps later ones in the value, as in a Location with a port. A
    // line without a colon, or with nothing before it, is ignored.
    if (colon > 0) {
        state->response.Headers.Add(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return bytes;
}

// libcurl's progress callback: a non-zero return aborts the transfer. Both the caller's token and
// the client's lifetime token can stop it.
int OnProgress(void* userp, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t)
{
    auto* state = static_cast<TransferState*>(userp);
    if ((state->cancellation && state->cancellation->IsCancellationRequested()) ||
        (state->clientLifetime && state->clientLifetime->IsCancellationRequested())) {
        state->cancelled = true;
        return 1;
    }
    // Reports downloads only, from the first body byte on. libcurl gives 0 for an unknown total,
    // which is passed on as -1.
    if (state->progress && *state->progress && dlnow > 0) {
        (*state->progress)(dlnow, dltotal > 0 ? dltotal : -1);
    }
    return 0;
}

// Owns the easy handle and its header list, so every way out of SendOnceAsync, exceptions
// included, frees both. Both free functions accept null, which covers a failed curl_easy_init and
// an empty list.
struct EasyHandle {
    CURL* easy = curl_easy_init();
    curl_slist* headers = nullptr;
    ~EasyHandle()
    {
        curl_slist_free_all(headers);
        curl_easy_cleanup(easy);
    }
};

// Other 3xx answers, such as 300 and 304, are handed to the caller as they are.
bool IsRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool IsHttpScheme(const QString& scheme)
{
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
           scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

long CurlHttpVersion(HttpVersion version, HttpVersionPolicy policy)
{
    const bool two = version.Major >= 2;
    if (two) {
        // Exactly 2 over TLS is negotiated too: libcurl then refuses a server without it only for
        // plain http, where it speaks HTTP/2 directly.
        return policy == HttpVersionPolicy::RequestVersionExact ? CURL_HTTP_VERSION_2_PRIOR_KNOWLEDGE
                                                                : CURL_HTTP_VERSION_2TLS;
    }
    // Version 1.1 with "or higher" offers HTTP/2 during the TLS handshake and stays on HTTP/1.1
    // when the server does not take it or the address is plain http.
    if (policy == HttpVersionPolicy::RequestVersionOrHigher) {
        return CURL_HTTP_VERSION_2TLS;
    }
    return version.Minor == 0 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1;
}

std::string TimeoutMessage(std::chrono::milliseconds timeout)
{
    const double seconds = static_cast<double>(timeout.count()) / 1000.0;
    char text[64];
    // 100000 ms reads "100" and 1500 ms reads "1.5". Whole seconds get their own format because %g
    // keeps six digits and would turn 1234567 into 1.23457e+06.
    if (std::floor(seconds) == seconds) {
        std::snprintf(text, sizeof text, "%.0f", seconds);
    } else {
        std::snprintf(text, sizeof text, "%g", seconds);
    }
    return std::string("The request was canceled due to the configured HttpClient.Timeout of ") + text +
           " seconds elapsing.";
}

} // namespace

// Fills the empty options once, so that SendOnceAsync can call Clock without a check. With
// UseCookies off and no jar given, CookieContainer stays null and Cookies() returns that null.
CurlHttpHandler::CurlHttpHandler(CurlHttpHandlerOptions options) : options_(std::move(options))
{
    InitializeHttpStack();
    if (options_.UseCookies && !options_.CookieContainer) {
        options_.CookieContainer = std::make_shared<CookieJar>();
    }
    if (!options_.Clock) {
        options_.Clock = [] { return DateTime::UtcNow(); };
    }
}

// Runs one SendOnceAsync per hop until an answer is final or a rule stops the chain. The
// parameters are taken by value because the coroutine outlives the call, and the hops change a
// copy, leaving the caller's request untouched.
QCoro::Task<HttpResponsePtr> CurlHttpHandler::SendAsync(HttpRequestPtr request, HttpSendLimits limits,
                                                        CancellationToken cancellation)
{
    if (!request) {
        throw ArgumentNullException("request");
    }
    if (!IsHttpScheme(request->RequestUri.scheme()) || request->RequestUri.host().isEmpty()) {
        throw NotSupportedException("The '" + request->RequestUri.scheme().toStdString() +
                                    "' scheme is not supported.");
    }
    QElapsedTimer elapsed;
    elapsed.start();
    // One budget in milliseconds for the whole chain: with a limit of 10000 and a first hop of
    // 4000, the second hop gets 6000.
    const std::int64_t deadline = limits.Timeout.count();

    HttpRequestMessage hop = *request;
    hop.Progress = request->Progress;
    // The requests made so far (method and address): a hop that would repeat one of them exactly
    // would get the same answer, round and round. A hop that sets a cookie changes what the next
    // request carries, so the requests before it no longer count.
    QList<std::pair<QByteArray, QUrl>> asked{{hop.Method.toUpper(), hop.RequestUri.adjusted(QUrl::RemoveFragment)}};
    for (int redirects = 0;; ++redirects) {
        // Stopping at zero also matters to the next step, since libcurl reads a time-out of 0 as
        // no limit at all.
        const std::int64_t remaining = deadline - elapsed.elapsed();
        if (remaining <= 0) {
            throw TaskCanceledException(TimeoutMessage(limits.Timeout),
                                        std::make_exception_ptr(TimeoutException("The operation was canceled.")));
        }
        HttpResponsePtr response = co_await SendOnceAsync(hop, limits, cancellation, remaining);
        if (!options_.AllowAutoRedirect || !IsRedirectStatus(response->StatusCode)) {
            co_return response;
        }
        const std::optional<QByteArray> location = response->Headers.Value("Location");
        // A redirect status without a target cannot be followed, so it counts as the final answer.
        if (!location || location->isEmpty()) {
            co_return response;
        }
        // Relative targets are resolved against the current hop, not the first address: from /a/b,
        // the Location "c" leads to /a/c.
        const QUrl target = hop.RequestUri.resolved(QUrl::fromEncoded(*location));
        // The text for error messages leaves out user info and query, which can carry credentials.
        const auto shown = [&target] {
            return target.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toStdString();
        };
        if (!IsHttpScheme(target.scheme()) || target.host().isEmpty()) {
            throw HttpRefusedException(
                HttpRefusedException::Reason::Scheme,
                "The redirect to '" + shown() + "' was refused: only http and https addresses are followed.", target);
        }
        // An empty RedirectAllowed means no rule. The rule is asked before the https check below,
        // so a forbidden plain http target throws instead of returning the redirect response.
        if (hop.RedirectAllowed && !hop.RedirectAllowed(target)) {
            throw HttpRefusedException(
                HttpRefusedException::Reason::Redirect,
                "The redirect to '" +
                    target.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery).toStdString() +
                    "' was refused: the request may not go there.",
                target);
        }
        if (hop.RequestUri.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
            target.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0) {
            co_return response; // never from https down to plain http
        }
        const int status = response->StatusCode;
        // A POST answered with 301, 302 or 303 goes on as a GET without body, so the field
        // describing that body goes too. A PUT keeps method and content on 301 or 302 but becomes
        // a GET on 303; 307 and 308 change nothing.
        if ((status == 303 && hop.Method != "HEAD") ||
            ((status == 301 || status == 302) && hop.Method.compare("POST", Qt::CaseInsensitive) == 0)) {
            hop.Method = "GET";
            hop.Content.reset();
            hop.Headers.Remove("Content-Type");
        }
        // Even when each hop sets a cookie and empties this list, the hop limit below still ends
        // the chain.
        if (options_.UseCookies && response->Headers.Contains("Set-Cookie")) {
            asked.clear();
        }
        // Built after the method change above, so a POST to /login that is sent with 303 to /login
        // is a new GET and not a loop. Fragments are dropped because they are never sent to the
        // server.
        const std::pair<QByteArray, QUrl> next{hop.Method.toUpper(), target.adjusted(QUrl::RemoveFragment)};
        if (asked.contains(next)) {
            throw HttpRefusedException(
                HttpRefusedException::Reason::Loop,
                "The redirect to '" + shown() + "' was refused: it leads back to a request already made.", target);
        }
        // With a limit of 50, fifty redirects are followed and the fifty-first throws; a limit of
        // 0 throws at the first.
        if (redirects >= options_.MaxAutomaticRedirections) {
            throw HttpRefusedException(HttpRefusedException::Reason::Loop,
                                       "The request was redirected more than " +
                                           std::to_string(options_.MaxAutomaticRedirections) + " times.",
                                       target);
        }
        asked.append(next);
        // Must run while hop.RequestUri is still the old address. port() is -1 when the address
        // names none, so an explicit 443 against an unstated one counts as a change and drops the
        // field.
        if (target.host().compare(hop.RequestUri.host(), Qt::CaseInsensitive) != 0 ||
            target.port() != hop.RequestUri.port()) {
            hop.Headers.Remove("Authorization");
        }
        hop.RequestUri = target;
    }
}

// Sends one hop: sets up an easy handle, awaits it on the thread's driver, then turns the outcome
// into a response or an exception. The state, buffers and handle live in the coroutine frame,
// because libcurl holds pointers to them until the transfer ends.
QCoro::Task<HttpResponsePtr> CurlHttpHandler::SendOnceAsync(const HttpRequestMessage& request,
                                                            const HttpSendLimits& limits,
                                                            const CancellationToken& cancellation,
                                                            std::int64_t remainingMs)
{
    cancellation.ThrowIfCancellationRequested();
    EasyHandle handle;
    if (!handle.easy) {
        throw HttpRequestException("The HTTP transfer could not be created.");
    }
    CURL* easy = handle.easy;
    TransferState state;
    state.maxBody = limits.MaxResponseContentBufferSize;
    state.cancellation = &cancellation;
    state.clientLifetime = &limits.ClientLifetime;
    state.progress = &request.Progress;
    state.request = &request;
    // libcurl writes details here during the transfer; an empty text means it had none to add.
    char errorText[CURL_ERROR_SIZE] = {};

    const QByteArray url = request.RequestUri.toEncoded();
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its time-outs, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CurlHttpVersion(request.Version, request.VersionPolicy));
    // This is the lowest version accepted, not the only one.
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to name the host; VERIFYPEER alone checks only the
    // chain.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.CaCertificatesPem.isEmpty()) {
        // With NOCOPY libcurl reads the PEM bytes where they lie in options_, so the handler has
        // to outlive the transfer.
        curl_blob authorities{const_cast<char*>(options_.CaCertificatesPem.constData()),
                              static_cast<std::size_t>(options_.CaCertificatesPem.size()), CURL_BLOB_NOCOPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &authorities);
    }
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(remainingMs));
    if (request.ConnectTimeout && request.ConnectTimeout->count() > 0) {
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.ConnectTimeout->count()));
    }
    if (request.IdleTimeout && request.IdleTimeout->count() > 0) {
        // Less than one byte a second for that long counts as a stalled transfer.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // libcurl counts whole seconds, so the limit is rounded up: 1500 ms becomes 2 and 1 ms
        // becomes 1. Rounding down could give 0, which switches the check off.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>((request.IdleTimeout->count() + 999) / 1000));
    }
    // The size a HEAD answer declares is the resource's, not a body to be kept.
    if (!request.BodyReader && request.Method.compare("HEAD", Qt::CaseInsensitive) != 0) {
        // libcurl's own size check ends with CURLE_FILESIZE_EXCEEDED, which is reported as
        // TooLarge below. It is left off with a reader, whose body is not kept in memory.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.MaxResponseContentBufferSize));
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state);
    // Progress reporting is off by default in libcurl; without this line OnProgress would never
    // run.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &state);
    if (options_.AutomaticDecompression) {
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, ""); // every coding this libcurl decodes
    }

    const QByteArray method = request.Method.toUpper();
    if (method == "HEAD") {
        // NOBODY tells libcurl that no body follows; merely renaming the method to HEAD would
        // leave it waiting for one.
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method == "GET" && !request.Content) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        // The body options below make the request a POST, and CUSTOMREQUEST replaces just the
        // method word. A GET with content also comes this way, and a POST without content sends an
        // empty body.
        if (method != "POST") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
        }
        const QByteArray& body = request.Content ? *request.Content : QByteArray();
        // The size has to be set first: COPYPOSTFIELDS copies that many bytes at once, and without
        // a size it would stop at the first zero byte.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.constData());
    }

    // Proxy: always set, so that libcurl never picks one from the environment on its own. A proxy
    // with several candidates moves on to the next when one cannot be reached.
    std::optional<QUrl> proxyUrl;
    std::optional<NetworkCredential> configuredCredentials;
    std::optional<MultiProxy> candidates;
    if (options_.UseProxy) {
        const std::shared_ptr<IWebProxy> proxy = options_.Proxy ? options_.Proxy : DefaultWebProxy::GetDefaultProxy();
        // For a bypassed address proxyUrl stays empty, which applyProxy turns into a direct
        // connection.
        if (!proxy->IsBypassed(request.RequestUri)) {
            if (const auto* multi = dynamic_cast<const IMultiWebProxy*>(proxy.get())) {
                candidates = multi->GetMultiProxy(request.RequestUri);
                QUrl first;
                bool isFinal = false;
                if (candidates->ReadNext(first, isFinal)) {
                    proxyUrl = first;
                }
            } else {
                proxyUrl = proxy->GetProxy(request.RequestUri);
            }
            configuredCredentials = proxy->Credentials();
        }
    }
    QByteArray proxyText;
    QByteArray proxyUser;
    QByteArray proxyPassword;
    // Run before every attempt, so it sets all proxy options anew and nothing of the previous
    // candidate remains.
    const auto applyProxy = [&] {
        proxyText.clear();
        std::optional<NetworkCredential> credentials = configuredCredentials;
        if (proxyUrl) {
            QUrl withoutUser = *proxyUrl;
            // Credentials set on the proxy object win over those written in the proxy's address.
            // The address is then passed on without its user info, as the name and password have
            // options of their own.
            if (!credentials && !withoutUser.userName().isEmpty()) {
                credentials = NetworkCredential{withoutUser.userName(), withoutUser.password(), {}};
            }
            withoutUser.setUserInfo({});
            proxyText = withoutUser.toEncoded();
        }
        // An empty text, unlike a null pointer, tells libcurl to use no proxy; constData() of a
        // cleared array still points to such a text.
        curl_easy_setopt(easy, CURLOPT_PROXY, proxyText.constData());
        // Which hosts bypass the proxy is the proxy object's to say: libcurl would otherwise
        // still read no_proxy from the environment and go around the proxy the desktop names.
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
        proxyUser = proxyUrl && credentials ? credentials->UserName.toUtf8() : QByteArray();
        proxyPassword = proxyUrl && credentials ? credentials->Password.toUtf8() : QByteArray();
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxyUrl && credentials ? proxyUser.constData() : nullptr);
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxyUrl && credentials ? proxyPassword.constData() : nullptr);
    };

    bool hasCookieField = false;
    for (const auto& [name, value] : request.Headers.Entries()) {
        // A Cookie field set by the caller replaces the jar's cookies for this request, so two
        // Cookie lines are never sent.
        if (name.compare("Cookie", Qt::CaseInsensitive) == 0) {
            hasCookieField = true;
        }
        // libcurl takes "Name:" without a value as an order to drop that header; the form "Name;"
        // makes it send the header with an empty value.
        const QByteArray line = value.isEmpty() ? QByteArray(name + ';') : QByteArray(name + ": " + value);
        handle.headers = curl_slist_append(handle.headers, line.constData());
    }
    if (options_.UseCookies && options_.CookieContainer && !hasCookieField) {
        const QByteArray cookies = options_.CookieContainer->GetCookieHeader(request.RequestUri, options_.Clock());
        if (!cookies.isEmpty()) {
            handle.headers = curl_slist_append(handle.headers, QByteArray("Cookie: " + cookies).constData());
        }
    }
    // Removes the "Expect: 100-continue" libcurl may add to larger bodies, and with it the wait
    // for the server's interim reply.
    handle.headers = curl_slist_append(handle.headers, "Expect:");
    // libcurl keeps only the pointer to the list, so the list must stay in handle until the
    // transfer is over.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, handle.headers);

    CURLcode result = CURLE_OK;
    while (true) {
        applyProxy();
        // A named awaiter: the driver points at it until the transfer ends.
        CurlMultiDriver::TransferAwaiter transfer = CurlMultiDriver::ForCurrentThread().Perform(easy, [&state] {
            // Returns true once either token is cancelled and records it, so that the outcome is
            // reported as a cancellation whatever code libcurl ends with.
            if (state.cancellation->IsCancellationRequested() || state.clientLifetime->IsCancellationRequested()) {
                state.cancelled = true;
            }
            return state.cancelled;
        });
        result = co_await transfer;
        const bool proxyUnreachable = result == CURLE_COULDNT_RESOLVE_PROXY || result == CURLE_COULDNT_CONNECT;
        QUrl next;
        bool isFinal = false;
        // ReadNext stands last so that a candidate is taken only when another attempt is really
        // due. Without a proxy, CURLE_COULDNT_CONNECT concerns the server itself and ends the
        // loop.
        if (!proxyUnreachable || !proxyUrl || !candidates || state.cancelled || !candidates->ReadNext(next, isFinal)) {
            break;
        }
        proxyUrl = next; // the failed one is skipped by later requests for a while
        state.response = HttpResponseMessage();
        errorText[0] = '\0';
    }

    // The flags are read before the curl code, because cancellation and refusals reach libcurl
    // only as a general abort or write error. Cancellation comes first and wins even over a
    // transfer that finished.
    if (state.cancelled) {
        throw TaskCanceledException("A task was canceled.");
    }
    if (state.readerRefused) {
        throw HttpRequestException("The body was refused by its reader.");
    }
    if (state.declaredTooLarge >= 0) {
        throw HttpRefusedException(HttpRefusedException::Reason::TooLarge,
                                   "The answer declares " + std::to_string(state.declaredTooLarge) +
                                       " bytes, more than the configured maximum buffer size of " +
                                       std::to_string(limits.MaxResponseContentBufferSize) + ".",
                                   request.RequestUri, limits.MaxResponseContentBufferSize);
    }
    if (state.bodyTooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        throw HttpRefusedException(HttpRefusedException::Reason::TooLarge,
                                   "Cannot write more bytes to the buffer than the configured maximum buffer size: " +
                                       std::to_string(limits.MaxResponseContentBufferSize) + ".",
                                   request.RequestUri, limits.MaxResponseContentBufferSize);
    }
    if (result == CURLE_OPERATION_TIMEDOUT && (request.ConnectTimeout || request.IdleTimeout)) {
        // The request's own connect or idle limit: a transport failure like a refused
        // connection, not the client's time-out.
        const std::string_view text(errorText);
        // Connect, idle and overall limits share one curl code, so the start of libcurl's message
        // tells them apart. Any other wording falls through to the client's time-out below.
        if (text.starts_with("Operation too slow") || text.starts_with("Connection timed out") ||
            text.starts_with("Failed to connect")) {
            throw HttpRequestException(std::string(text), nullptr,
                                       text.starts_with("Operation too slow") ? HttpRequestError::ResponseEnded
                                                                              : HttpRequestError::ConnectionError);
        }
    }
    if (result == CURLE_OPERATION_TIMEDOUT) {
        throw TaskCanceledException(TimeoutMessage(limits.Timeout),
                                    std::make_exception_ptr(TimeoutException("The operation was canceled.")));
    }
    if (result != CURLE_OK) {
        // Joins the general text for the code, libcurl's detail if there is one, and the host; the
        // path and query stay out of the message.
        std::string message = curl_easy_strerror(result);
        if (errorText[0] != '\0') {
            message += ": ";
            message += errorText;
        }
        throw HttpRequestException(message + " (" + request.RequestUri.host().toStdString() + ")", nullptr,
                                   RequestErrorOf(result));
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    auto response = std::make_shared<HttpResponseMessage>(std::move(state.response));
    response->StatusCode = static_cast<int>(status);
    response->RequestUri = request.RequestUri;
    // OnBody does not run for an empty body, so a 200 with length 0 gets its HasContent here.
    if (method != "HEAD" && status != 204 && status != 304) {
        response->HasContent = true;
    }
    // Each hop passes here before SendAsync looks at the redirect, so cookies set by a redirect
    // answer are in the jar when the next request is built.
    if (options_.UseCookies && options_.CookieContainer) {
        options_.CookieContainer->SetCookies(request.RequestUri, response->Headers.Values("Set-Cookie"),
                                             options_.Clock());
    }
    co_return response;
}

} // namespace Veyra::Common
