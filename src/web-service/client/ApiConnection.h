// SPDX-License-Identifier: GPL-3.0-or-later
// The one request pipeline to the web service. A call names an HTTP method, an address relative
// to the service's base address, an optional request record and its switches; the answer is
// always an envelope: transport failures, time-outs, refused keys, undecodable bodies and the
// service's "App-Obsolete" signal become response codes, never exceptions (only the sign-out
// and token-saving failures of the platform helper reach the caller).
//
// One call: validation of the record (1014), the network check (1015), then attempts. An
// attempt encodes the body in the compact binary object form, encrypts it with a fresh
// AES-256-CBC key when asked (the key block wrapped with RSA-OAEP-SHA256 in "App-SKey-Hex"),
// attaches the bearer token unless anonymous, sends, and decodes the answer by its media type
// (plain or encrypted compact, MessagePack or JSON). A 401 to a signed call starts the one token
// refresh that every concurrent caller shares, and the call is repeated once with the new token;
// a refused refresh signs the user out. Unencrypted GET, HEAD and OPTIONS calls that got no
// answer (a failure that asking again can mend) are sent once more; with `Retry` such a failure
// is retried up to ten times with short waits, and nothing else is: a redirect that is refused
// or goes round in a loop, an answer that cannot be read or is too large would fail the same way.
// A failed call shows one message, at the end, worded from the text tables in the UI language
// ("The service cannot be reached", "The service's answer could not be read"), with the
// library's or decoder's own detail in the log only. Answers are
// decoded on the thread pool, and a compressed one may unpack to at most four times the body cap;
// the texts of every answer reach the caller bounded for the views, and an answer whose address,
// domain list or token is longer than any such value is refused (DisplayText.h).
//
// Threads: the connection's coroutines run on the thread of the event loop that drives the HTTP
// client; the shared token refresh is the only state shared between calls. Tokens, keys and
// bodies are never logged.
#pragma once

#include "web-service/client/ApiRspCodeException.h"
#include "web-service/client/DisplayText.h"
#include "web-service/client/IApiConnectionPlatformHelper.h"

#include "common/base/primitives/IExplicitHasValue.h"
#include "common/base/serialization/CompactSerializer.h"
#include "common/base/serialization/MessagePackSerializer.h"
#include "common/base/serialization/SerializationExceptions.h"
#include "common/base/system/DateTimeOffset.h"
#include "common/base/system/Exceptions.h"
#include "common/base/system/Guid.h"
#include "common/core/common/CancellationToken.h"
#include "common/core/common/ILogger.h"
#include "common/core/common/ThreadPoolWork.h"
#include "common/core/http/HttpClientFactory.h"
#include "common/core/modelvalidator/ModelValidator.h"
#include "web-service/models/ApiJsonSerializerContext.h"
#include "web-service/models/ApiMessagePack.h"
#include "web-service/models/ApiRsp.h"
#include "web-service/models/ApiRspHelper.h"
#include "web-service/models/UploadFileSource.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QString>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <concepts>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Veyra::Zentrix::WebService {

// An answer that came but cannot be read: a body that does not decode, one that is encrypted
// while the request was not, or one that does not decrypt. Asking again gets the same answer.
// The decoder's own failure is the inner one (for the log).
class AnswerUnreadableException : public Common::InvalidDataException
{
public:
    using Common::InvalidDataException::InvalidDataException;
};

// The serialized form of a request body.
enum class SerializableImplType : std::uint8_t {
    MessagePack = 1,
    Json = 2,
    MemoryPack = 3,
};

// The switches of one call.
struct ApiSendOptions {
    // When false, a successful typed answer without content (1000) or whose content reports no
    // value (1001) is a failure.
    bool AllowEmptyContent = true;
    // Encrypts the body and expects an encrypted answer.
    bool Encrypted = false;
    // Sends no bearer token; a 401 then neither refreshes nor signs out.
    bool Anonymous = false;
    // Shows a failed result to the user and logs it (once per call).
    bool ShowError = true;
    std::optional<QString> ErrorAppendText;
    // Retries transport failures (1006 without an answer) under the retry policy.
    bool Retry = false;
    // The body's form; the endpoints always send the compact binary object form.
    SerializableImplType RequestForm = SerializableImplType::MemoryPack;
};

// A record that carries this device's identifiers, filled in before it is encoded.
template <class T>
concept CarriesDeviceId = requires(T& record)
{
    record.DeviceIdG = Common::Guid();
    record.DeviceIdR = std::optional<std::string>();
    record.DeviceIdN = std::optional<std::string>();
};

// The media types the pipeline speaks.
namespace ApiMediaTypes {
inline constexpr const char* MemoryPack = "application/x-memorypack";
inline constexpr const char* MemoryPackEncrypted = "application/vnd.zorb+x-memorypack";
inline constexpr const char* MessagePack = "application/x-msgpack";
inline constexpr const char* MessagePackEncrypted = "application/vnd.zorb+x-msgpack";
inline constexpr const char* Json = "application/json";
inline constexpr const char* JsonEncrypted = "application/vnd.zorb+x-json";
} // namespace ApiMediaTypes

// What the caller knows of a file before it downloads it.
struct DownloadExpectation {
    // The size the caller was told: the body must be exactly this long; a longer one is cut
    // off as soon as it passes the size. Without it the answer's own declared size caps it.
    std::optional<std::int64_t> Length;
    // The digest computed while the body is written (see DownloadReceipt).
    QCryptographicHash::Algorithm Digest = QCryptographicHash::Sha256;
    // An earlier run left part of this same file at the path, fetched under this validator (the
    // answer's ETag or Last-Modified): the download continues after those bytes when the server
    // still has that file (Range with If-Range) and starts over when it has not. Empty: the
    // download starts with a fresh file.
    QByteArray ResumeValidator;
    // Told (on the thread of the call) of the validator of an answer that a later run could
    // resume, so that the caller can keep it with the file.
    std::function<void(const QByteArray& validator)> Resumable;
};
// What a successful download wrote.
struct DownloadReceipt {
    std::int64_t Length = 0;
    // Lower-case hexadecimal.
    QByteArray DigestHex;
    // A failed download whose bytes stay at the path for a later call to continue (with
    // ResumeValidator set to the validator that Resumable was told): the transfer broke off and
    // the server allows ranges of a file it names by a validator. Otherwise a failure leaves no
    // file behind.
    bool KeptToContinue = false;
};

class ApiConnection
{
public:
    // The wait before retry number n (from 1): 2^(n mod 10) ms plus (n div 10) s.
    using DelayFunction = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;
    // What a failure of a request is, for the retry and for the person: the words that say it in
    // the UI culture (none where only "the request to the service failed" fits), and whether
    // asking again can mend it (no connection yet, a transfer that broke off, a TLS handshake
    // that failed). A refusal by our own rules (a redirect to an address that is not followed or
    // that goes round in a loop, an answer too large), an answer that cannot be read and a
    // refused certificate come out the same every time.
    struct FailureReading {
        std::optional<std::string> Words;
        bool Mendable = false;
    };
    static FailureReading ReadFailure(const std::exception_ptr& failure) noexcept;
    // ReadFailure's words for a failed request's envelope; none for any other failure (whose
    // detail stays in the log).
    static std::optional<std::string> PersonFacingFailure(const ApiRsp<>& rsp);
    static std::chrono::milliseconds RetryDelay(int retryNumber) noexcept;
    static constexpr int MaxRetries = 10;
    // A download's retries wait longer, so that one spans a network drop of many seconds (a
    // router restarting, a Wi-Fi hand-over): 1, 2, 4 and 8 s, then 15 s each, about 75 s in all,
    // the bytes that arrived kept and continued wherever the server allows ranges.
    static std::chrono::milliseconds DownloadRetryDelay(int retryNumber) noexcept;
    static constexpr int MaxDownloadRetries = 8;

    ApiConnection(std::shared_ptr<Common::ILogger> logger, IApiConnectionPlatformHelper& platform,
                  std::shared_ptr<Common::IHttpPlatformHelperService> httpPlatform,
                  std::shared_ptr<Common::IModelValidator> validator);

    // "lmr://<client platform>/3.4.0.0", sent as Referer.
    const QByteArray& Referrer() const noexcept { return referrer_; }

    // Replaces the waits of the retry policy (tests pass one that does not wait).
    void SetDelay(DelayFunction delay) { delay_ = std::move(delay); }
    // The limits of one download attempt: connecting, the longest stretch without a byte (each a
    // transport failure, 1006, so the retry policy applies) and the whole transfer, which a
    // large file needs longer than the client's time-out of ordinary calls.
    struct DownloadTimeouts {
        std::chrono::milliseconds Connect{15000};
        std::chrono::milliseconds Idle{30000};
        std::chrono::milliseconds Whole{std::chrono::hours(2)};
    };
    void SetDownloadTimeouts(DownloadTimeouts timeouts) { downloadTimeouts_ = timeouts; }
    const DownloadTimeouts& GetDownloadTimeouts() const noexcept { return downloadTimeouts_; }
    // Replaces the clock by which the shop token's expiry is computed (local time).
    void SetClock(std::function<Common::DateTimeOffset()> now) { now_ = std::move(now); }

    using DownloadExpectation = WebService::DownloadExpectation;
    using DownloadReceipt = WebService::DownloadReceipt;
    // The longest body accepted when neither the caller nor the answer declares a size.
    static constexpr std::int64_t MaxUndeclaredDownloadLength = 4LL * 1024 * 1024 * 1024;

    // Downloads an address into `cacheFilePath`, streaming the body to the file (never holding it
    // in memory) while reporting the received fraction and computing its digest. Success exactly
    // when the whole body was written; on failure the file is removed. A transport failure
    // (1006 with the exception) is retried under the retry policy with `retry`, resuming from the
    // bytes already written when the server accepts ranges. Only https addresses are fetched
    // (plain http only from 127.0.0.1), and a redirect is followed only to such an address. An
    // answer that declares more than is expected is refused from its head and not retried. A
    // failure is shown once when `showError`, a refusal in the person's language.
    QCoro::Task<ApiRsp<>> DownloadAsync(Common::CancellationToken cancellation, QString requestUri,
                                        QString cacheFilePath, std::function<void(double)> progress, bool showError,
                                        std::optional<QString> errorAppendText, bool retry,
                                        DownloadExpectation expectation = {},
                                        std::shared_ptr<DownloadReceipt> receipt = nullptr);

    // The signed-in user's token for the maker's shop site ("/identity/loginshop/token", a plain
    // JSON answer of the shop). The token is treated as expiring an hour early and carries the
    // refresh token "RefreshToken" so that the pair counts as usable.
    QCoro::Task<ApiRsp<Common::JWTEntity>> GetShopUserTokenAsync(Common::CancellationToken cancellation);

    // The shop's token answer (JSON {"Status", "Msg", "Data": {"token", "expires_in"}}) as an
    // envelope: code 200 when the shop accepted, `status` otherwise; a token pair that expires an
    // hour before the shop says, counted from `now`. Bytes that are not such a JSON object raise.
    static ApiRsp<Common::JWTEntity> ParseShopTokenAnswer(QByteArrayView body, ApiRspCode status,
                                                          const Common::DateTimeOffset& now);

    // A call with a request record (nullptr for none). The record is encoded before this
    // returns, so it need not outlive the call.
    template <class TResponse = void, class TRequest = std::nullptr_t>
    QCoro::Task<ApiRsp<TResponse>> SendAsync(Common::CancellationToken cancellation, QByteArray method, QString path,
                                             const TRequest* request, ApiSendOptions options = {})
    {
        Prepared prepared = Prepare(request, options.RequestForm);
        return SendCoreAsync<TResponse>(std::move(cancellation), std::move(method), std::move(path),
                                        std::move(prepared), std::move(options));
    }

    // A call without a request record.
    template <class TResponse = void>
    QCoro::Task<ApiRsp<TResponse>> SendAsync(Common::CancellationToken cancellation, QByteArray method, QString path,
                                             ApiSendOptions options = {})
    {
        return SendAsync<TResponse, std::nullptr_t>(std::move(cancellation), std::move(method), std::move(path),
                                                    nullptr, std::move(options));
    }

private:
    enum class BodyForm { Compact, MessagePack, Json };

    // The request as the attempts send it: its encoded body with its plain and encrypted media
    // types, or the outcome that ends every attempt before the network (validation or encoding
    // failure). A multipart body (an upload) is never encrypted.
    struct Prepared {
        std::optional<QByteArray> Body;
        QByteArray MediaType;
        QByteArray EncryptedMediaType;
        bool Multipart = false;
        // The number of files of an upload, checked against the answer's entries.
        std::optional<std::size_t> UploadCount;
        std::optional<ApiRsp<>> Outcome;
    };

    // One exchange with the service: either an outcome decided without decoding, or a body to
    // decode in a form (already decrypted).
    struct Exchange {
        std::optional<ApiRsp<>> Outcome;
        BodyForm Form = BodyForm::Compact;
        QByteArray Body;
    };

    struct SharedRefresh {
        bool Done = false;
        bool Result = false;
        std::exception_ptr Failure;
        std::vector<std::coroutine_handle<>> Waiters;
    };
    struct SharedRefreshAwaiter {
        std::shared_ptr<SharedRefresh> State;
        std::mutex* Mutex;
        bool await_ready() const
        {
            std::lock_guard lock(*Mutex);
            return State->Done;
        }
        bool await_suspend(std::coroutine_handle<> handle)
        {
            std::lock_guard lock(*Mutex);
            if (State->Done) {
                return false;
            }
            State->Waiters.push_back(handle);
            return true;
        }
        bool await_resume() const
        {
            if (State->Failure) {
                std::rethrow_exception(State->Failure);
            }
            return State->Result;
        }
    };

    template <class TRequest>
    Prepared Prepare(const TRequest* request, SerializableImplType form)
    {
        Prepared prepared;
        if constexpr (!std::is_same_v<TRequest, std::nullptr_t>) {
            if (request == nullptr) {
                return prepared;
            }
            if constexpr (std::is_base_of_v<Common::IModelColumn, TRequest>) {
                if (validator_) {
                    std::optional<QString> message;
                    if (!validator_->Validate(*request, message)) {
                        prepared.Outcome = ApiRsp<>(ApiRspCode::RequestModelValidateFail,
                                                    message ? std::optional(message->toStdString()) : std::nullopt);
                        return prepared;
                    }
                }
            }
            try {
                if constexpr (std::is_same_v<TRequest, UploadFileSource>) {
                    prepared = PrepareUpload({request});
                } else if constexpr (IsUploadList<TRequest>) {
                    std::vector<const IUploadFileSource*> sources;
                    for (const auto& source : *request) {
                        sources.push_back(source ? &*source : nullptr);
                    }
                    prepared = PrepareUpload(sources);
                } else if constexpr (CarriesDeviceId<TRequest>) {
                    TRequest filled = *request;
                    if (std::optional<DeviceIdentifiers> ids = platform_.GetDeviceIds()) {
                        filled.DeviceIdG = ids->G;
                        filled.DeviceIdR = std::move(ids->R);
                        filled.DeviceIdN = std::move(ids->N);
                    }
                    Encode(prepared, filled, form);
                } else {
                    Encode(prepared, *request, form);
                }
            } catch (...) {
                prepared = Prepared();
                prepared.Outcome = FromException(std::current_exception(), QString());
            }
        }
        return prepared;
    }

    template <class T>
    static constexpr bool IsUploadList = requires(const T& list)
    {
        {
            *std::begin(list)
            } -> std::convertible_to<const std::shared_ptr<IUploadFileSource>&>;
    };

    static QByteArray ToBytes(const std::vector<std::byte>& bytes)
    {
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    }

    template <class TRequest>
    static void Encode(Prepared& prepared, const TRequest& request, SerializableImplType form)
    {
        switch (form) {
        case SerializableImplType::MessagePack:
            prepared.Body = ToBytes(Common::MessagePackSerializer::Serialize(request, ApiMessagePack::Options()));
            prepared.MediaType = ApiMediaTypes::MessagePack;
            prepared.EncryptedMediaType = ApiMediaTypes::MessagePackEncrypted;
            return;
        case SerializableImplType::Json:
            prepared.Body = QByteArray::fromStdString(ApiJsonSerializerContext::Serialize(request));
            prepared.MediaType = QByteArrayLiteral("application/json; charset=utf-8");
            prepared.EncryptedMediaType = ApiMediaTypes::JsonEncrypted;
            return;
        case SerializableImplType::MemoryPack:
            prepared.Body = ToBytes(Common::CompactSerializer::Serialize(request));
            prepared.MediaType = ApiMediaTypes::MemoryPack;
            prepared.EncryptedMediaType = ApiMediaTypes::MemoryPackEncrypted;
            return;
        }
        throw Common::ArgumentOutOfRangeException("serializableImplType", std::to_string(static_cast<int>(form)));
    }

    // The multipart form of an upload: one part "file" per source with a path (blank ones are
    // skipped but counted for the index of a failure); 1005 for a file whose media type cannot
    // be sent, 1012 when no part remains.
    Prepared PrepareUpload(const std::vector<const IUploadFileSource*>& sources) const;

    template <class TResponse>
    QCoro::Task<ApiRsp<TResponse>> SendCoreAsync(Common::CancellationToken cancellation, QByteArray method,
                                                 QString path, Prepared prepared, ApiSendOptions options)
    {
        // The attempts never show anything: one failed call is one message, shown here.
        ApiRsp<TResponse> first = co_await AttemptAsync<TResponse>(cancellation, method, path, prepared, options,
                                                                   Common::HttpHandlerCategory::UserInitiated);
        // Only what asking again can mend is retried: an answer that cannot be read, a refused
        // redirect or an answer refused for its size would fail the same way every time.
        for (int retry = 1; options.Retry && retry <= MaxRetries && IsMendable(first); ++retry) {
            if (cancellation.IsCancellationRequested()) {
                break;
            }
            co_await delay_(RetryDelay(retry));
            first = co_await AttemptAsync<TResponse>(cancellation, method, path, prepared, options,
                                                     Common::HttpHandlerCategory::UserInitiated);
        }
        if (first.IsSuccess()) {
            co_return first;
        }
        // Only a request that never got an answer is sent again: a 404, 429 or 401 is the
        // service's answer and would only come once more (and a refused refresh sign out twice).
        if (!options.Encrypted && IsResendable(method) && IsMendable(first) &&
            !cancellation.IsCancellationRequested()) {
            ApiRsp<TResponse> second = co_await AttemptAsync<TResponse>(cancellation, method, path, prepared, options,
                                                                        Common::HttpHandlerCategory::Offline);
            if (second.IsSuccess()) {
                co_return second;
            }
        }
        if (options.ShowError) {
            platform_.ShowResponseErrorMessage(path, first, options.ErrorAppendText, std::is_void_v<TResponse>);
        }
        co_return first;
    }

    template <class TResponse>
    QCoro::Task<ApiRsp<TResponse>> AttemptAsync(const Common::CancellationToken& cancellation, const QByteArray& method,
                                                const QString& path, const Prepared& prepared,
                                                const ApiSendOptions& options, Common::HttpHandlerCategory category)
    {
        if (prepared.Outcome) {
            co_return Typed<TResponse>(*prepared.Outcome);
        }
        if (std::optional<ApiRsp<>> offline = co_await BeforeInterceptAsync()) {
            co_return Typed<TResponse>(*offline);
        }
        Exchange exchange = co_await ExchangeAsync(cancellation, method, path, prepared, options.Encrypted,
                                                   options.Anonymous, category);
        ApiRsp<TResponse> rsp;
        if (exchange.Outcome) {
            rsp = Typed<TResponse>(*exchange.Outcome);
        } else {
            // Decoding (and unpacking a compressed body) runs on the thread pool, so that a large
            // answer never holds the thread of the caller, often the UI thread. Its texts leave
            // it bounded for the views, before anything stores or shows them (DisplayText.h).
            std::exception_ptr decodeFailure;
            try {
                QFuture<ApiRsp<TResponse>> decoding =
                    Common::RunOnThreadPool<ApiRsp<TResponse>>([form = exchange.Form, body = std::move(exchange.Body)] {
                        return BoundAnswerTexts(Decode<TResponse>(form, body));
                    });
                rsp = co_await decoding;
            } catch (...) {
                decodeFailure = std::current_exception();
            }
            if (decodeFailure) {
                rsp = Typed<TResponse>(FromException(AsUnreadable(decodeFailure), path));
            } else if (rsp.Code == ApiRspCode::ClientDeserializeFail && !rsp.InternalMessage) {
                rsp.InternalMessage = UnreadableText();
            }
        }
        // Nothing escapes the call: a failed sign-out or token save and an upload answer that does
        // not match its files become envelopes too.
        std::exception_ptr failure;
        try {
            co_await InterceptContentAsync(rsp, options.AllowEmptyContent, prepared.UploadCount);
            co_await InterceptCoreAsync(method, path, rsp, options.Anonymous);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            rsp = Typed<TResponse>(FromException(failure, path));
            rsp.Url = path.toStdString();
        }
        co_return rsp;
    }

    template <class TResponse>
    static ApiRsp<TResponse> Typed(const ApiRsp<>& rsp)
    {
        if constexpr (std::is_void_v<TResponse>) {
            return rsp;
        } else {
            ApiRsp<TResponse> typed(rsp.Code, rsp.InternalMessage);
            typed.ClientException = rsp.ClientException;
            return typed;
        }
    }

    template <class TResponse>
    static ApiRsp<TResponse> Decode(BodyForm form, const QByteArray& body)
    {
        const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(body.constData()),
                                               static_cast<std::size_t>(body.size()));
        switch (form) {
        case BodyForm::MessagePack:
            try {
                return ApiRspHelper::Deserialize<TResponse>(bytes);
            } catch (const Common::MessagePackSerializationException& e) {
                ThrowIfUnpackedTooLarge(e);
                throw;
            }
        case BodyForm::Json:
            return ApiRspHelper::JsonPackDeserialize<TResponse>(
                std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
        case BodyForm::Compact:
            break;
        }
        return ApiRspHelper::CompactDeserialize<TResponse>(bytes);
    }

    // Content that carries the signed-in user's token pair.
    template <class T>
    static constexpr bool IsTokenBearing = requires(const T& content)
    {
        {
            content.AuthToken
            } -> std::convertible_to<const std::optional<Common::JWTEntity>&>;
    };

    // Turns an empty success into a failure where the call asks for content, records sign-ins
    // and stores token pairs that arrive in answers.
    template <class TResponse>
    QCoro::Task<void> InterceptContentAsync(ApiRsp<TResponse>& rsp, bool allowEmptyContent,
                                            std::optional<std::size_t> uploadCount)
    {
        if constexpr (!std::is_void_v<TResponse>) {
            if (!rsp.IsSuccess()) {
                co_return;
            }
            using Content = typename ApiRsp<TResponse>::ContentType;
            if constexpr (!std::is_same_v<Content, TResponse>) {
                if (!rsp.Content) {
                    if (!allowEmptyContent) {
                        rsp.Code = ApiRspCode::NoResponseContent;
                    }
                    co_return;
                }
                if constexpr (std::is_base_of_v<Common::IExplicitHasValue, TResponse>) {
                    if (!allowEmptyContent && !rsp.Content->ExplicitHasValue()) {
                        rsp.Code = ApiRspCode::NoResponseContentValue;
                        co_return;
                    }
                }
                if constexpr (std::is_same_v<TResponse, LoginOrRegisterResponse>) {
                    co_await platform_.OnLoginedAsync(*rsp.Content);
                } else if constexpr (IsTokenBearing<TResponse>) {
                    if (rsp.Content->AuthToken && rsp.Content->AuthToken->ExplicitHasValue()) {
                        co_await platform_.SaveAuthTokenAsync(*rsp.Content->AuthToken);
                    }
                } else if constexpr (requires(const TResponse& list) { list.size(); }) {
                    if (uploadCount) {
                        HandleUploadFiles(*uploadCount, rsp.Content->size());
                    }
                }
            }
        }
        co_return;
    }

    static bool IsRetryable(const ApiRsp<>& rsp) noexcept
    {
        return rsp.ClientException && rsp.Code == ApiRspCode::ClientException;
    }
    static bool IsResendable(const QByteArray& method) noexcept;
    // A clear refusal for a compressed answer that would unpack beyond the decoders' limit.
    static void ThrowIfUnpackedTooLarge(const Common::MessagePackSerializationException& e);
    // A failure that asking again can mend (ReadFailure).
    static bool IsMendable(const ApiRsp<>& rsp) noexcept;
    // A failure while an answer was decoded, as AnswerUnreadableException unless it is a refusal
    // by our own rules.
    static std::exception_ptr AsUnreadable(std::exception_ptr failure);
    // "The service's answer could not be read", in the UI culture.
    static std::string UnreadableText();

    // 1015 when the network is not usable (shown by the caller's outer level, not here).
    QCoro::Task<std::optional<ApiRsp<>>> BeforeInterceptAsync();
    QCoro::Task<Exchange> ExchangeAsync(const Common::CancellationToken& cancellation, const QByteArray& method,
                                        const QString& path, const Prepared& prepared, bool encrypted, bool anonymous,
                                        Common::HttpHandlerCategory category);
    QCoro::Task<Exchange> ExchangeOnceAsync(const Common::CancellationToken& cancellation, const QByteArray& method,
                                            const QString& path, const Prepared& prepared, bool encrypted,
                                            bool anonymous, Common::HttpHandlerCategory category, bool mayRefresh);
    // ApiRspCodeException 1013 (logged) when the answer lists another number of entries than
    // files were uploaded.
    void HandleUploadFiles(std::size_t files, std::size_t entries) const;
    // Signs the user out after a 401 to a signed call; sets the envelope's address.
    QCoro::Task<void> InterceptCoreAsync(const QByteArray& method, const QString& path, ApiRsp<>& rsp, bool anonymous);
    struct DownloadState;
    QCoro::Task<ApiRsp<>> DownloadOnceAsync(const Common::CancellationToken& cancellation, const QUrl& address,
                                            const std::shared_ptr<DownloadState>& state);
    QCoro::Task<ApiRsp<Common::JWTEntity>> ShopTokenExchangeAsync(const Common::CancellationToken& cancellation);
    // now + seconds, held inside the tick range.
    static Common::DateTimeOffset ClampedExpiry(const Common::DateTimeOffset& now, double seconds);
    QCoro::Task<bool> RefreshToken(Common::JWTEntity refused);
    QCoro::Task<bool> RefreshTokenAndAutoSave(Common::JWTEntity refused);
    // The envelope of a failure: its code, the words a person reads (ReadFailure, else "the
    // request to the service failed") and the failure itself; logged with its detail.
    ApiRsp<> FromException(std::exception_ptr failure, const QString& path) const;

    std::shared_ptr<Common::ILogger> logger_;
    IApiConnectionPlatformHelper& platform_;
    std::shared_ptr<Common::IHttpPlatformHelperService> httpPlatform_;
    std::shared_ptr<Common::IModelValidator> validator_;
    QByteArray referrer_;
    DownloadTimeouts downloadTimeouts_;
    DelayFunction delay_;
    std::function<Common::DateTimeOffset()> now_;
    std::mutex refreshMutex_;
    std::shared_ptr<SharedRefresh> refresh_;
};

} // namespace Veyra::Zentrix::WebService
