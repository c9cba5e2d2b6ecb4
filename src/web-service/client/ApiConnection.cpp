// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/client/ApiConnection.h"

#include "common/base/fileformat/FileFormat.h"
#include "common/base/serialization/JsonReader.h"
#include "common/base/system/Exceptions.h"
#include "common/base/system/File.h"
#include "common/base/system/StringExtensions.h"
#include "common/core/common/ExceptionExtensions.h"
#include "common/core/security/AESUtils.h"
#include "common/core/security/RSAUtils.h"
#include "web-service/models/ApiRspExtensions.h"
#include "web-service/models/ResponseStrings.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotimer.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

namespace Veyra::Zentrix::WebService {

namespace {

// The platform part of the referrer: this build's own platform.
constexpr const char* ApiConnectionPlatformName()
{
#if defined(__linux__)
    return "Linux";
#elif defined(__APPLE__)
    return "macOS";
#else
    return "Windows";
#endif
}

QByteArray MediaTypeOf(const Common::HttpResponseMessage& response)
{
    const std::optional<QByteArray> contentType = response.Headers.Value(QByteArrayLiteral("Content-Type"));
    if (!contentType) {
        return {};
    }
    // Parameters are cut off, so "application/json; charset=utf-8" gives "application/json". The
    // caller compares the result with the known types exactly.
    return contentType->split(';').value(0).trimmed();
}

// Headers every request of this client carries: the user's languages (when known) and the referrer naming
// this build.
void AddClientHeaders(Common::HttpRequestMessage& request, const QString& acceptLanguage, const QByteArray& referrer)
{
    // With no known language the header is left out rather than sent empty.
    if (!acceptLanguage.isEmpty()) {
        request.Headers.Add("Accept-Language", acceptLanguage.toUtf8());
    }
    request.Headers.Set("Referer", referrer);
}

// The service marks answers to builds it no longer serves; such an answer ends the call whatever its status.
void ThrowIfAppObsolete(const Common::HttpResponseMessage& response)
{
    // The header may occur more than once, so each value is looked at, without regard to case or
    // surrounding blanks. FromException later turns the exception into the response's code, with
    // no log entry.
    for (const QByteArray& value : response.Headers.Values("App-Obsolete")) {
        if (value.trimmed().compare("True", Qt::CaseInsensitive) == 0) {
            throw ApiRspCodeException(ApiRspCode::AppObsolete);
        }
    }
}

// A size in MiB as the texts show it: whole when it is, else with one decimal.
std::string Mebibytes(std::int64_t bytes)
{
    constexpr std::int64_t MiB = 1024 * 1024;
    // 2097152 bytes give "2" and 1572864 bytes give "1.5". The whole case stays in integers, so no
    // ".0" is shown.
    if (bytes % MiB == 0) {
        return std::to_string(bytes / MiB);
    }
    return QString::number(static_cast<double>(bytes) / MiB, 'f', 1).toStdString();
}

using Texts = MicroServices::Primitives::R::Strings;

// What the person is told of a request refused by our own rules, in their language.
std::string RefusalMessage(const Common::HttpRefusedException& refused)
{
    switch (refused.Why()) {
    case Common::HttpRefusedException::Reason::Redirect: {
        // Scheme, host and port are all that remains of the address, so user names, paths and
        // queries of a redirect target do not reach the message.
        const QString where = refused.Address().toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                                                         QUrl::RemoveFragment);
        std::string shown = where.toStdString();
        BoundDisplayText(shown, 256);
        return Common::StringExtensions::Format(Texts::RedirectRefused_(), shown);
    }
    case Common::HttpRefusedException::Reason::Scheme: {
        // Only the kind of address ("file:"): its path is the sender's and says nothing here.
        std::string scheme = refused.Address().scheme().toStdString();
        BoundDisplayText(scheme, 32);
        return Common::StringExtensions::Format(Texts::RedirectNotWeb_(), scheme + ':');
    }
    case Common::HttpRefusedException::Reason::Loop:
        return Texts::RedirectLoop();
    case Common::HttpRefusedException::Reason::TooLarge:
        // The size refusal leaves the switch and gets its text from the return at the end, which
        // names the limit in MiB.
        break;
    }
    return Common::StringExtensions::Format(Texts::ResponseTooLarge_(), Mebibytes(refused.Limit()));
}

// True when the failure is a time-out (a cancellation that no caller asked for).
bool IsTimeout(const std::exception_ptr& failure)
{
    // Walks from the outer exception inwards, because a time-out may be wrapped in a cancellation.
    // An exception without an inner one makes current null and ends the loop with false; the depth
    // limit ends overlong chains.
    std::exception_ptr current = failure;
    for (int depth = 0; current && depth < 32; ++depth) {
        try {
            std::rethrow_exception(current);
        } catch (const Common::TimeoutException&) {
            return true;
        } catch (const Common::Exception& e) {
            current = e.InnerException();
        } catch (...) {
            return false;
        }
    }
    return false;
}

// The hops of a call to the service: https anywhere; plain http only on the host the call was
// addressed to, the one the person configured. A hop that leaves it over plain http could answer
// in the service's name.
std::function<bool(const QUrl&)> ServiceHopRule(const QUrl& first)
{
    // Only the first address decides whether plain http is possible at all. Scheme and host are
    // copied into the returned function, which is used after this call has ended.
    const bool plain = first.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
    return [plain, host = first.host()](const QUrl& target) {
        if (target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
            return !target.host().isEmpty();
        }
        // If the call began with http on host A, then http on A and https on any host pass, while
        // http on host B is refused. If it began with https, every http target is refused. Ports
        // are not compared.
        return plain && target.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 &&
               target.host().compare(host, Qt::CaseInsensitive) == 0;
    };
}

} // namespace

std::chrono::milliseconds ApiConnection::RetryDelay(int retryNumber) noexcept
{
    // The last digit doubles the milliseconds and each full ten adds a second: retry 3 waits 8 ms,
    // retry 9 waits 512 ms, retry 10 waits 1001 ms and retry 19 waits 1512 ms. The remainder keeps
    // the shift below ten; the number must not be negative.
    return std::chrono::milliseconds(1LL << (retryNumber % 10)) + std::chrono::seconds(retryNumber / 10);
}

std::chrono::milliseconds ApiConnection::DownloadRetryDelay(int retryNumber) noexcept
{
    // Retries count from 1 and wait 1, 2, 4 and 8 seconds, then 15 seconds each. A number below 1
    // would shift by a negative count, which is undefined.
    return retryNumber <= 4 ? std::chrono::milliseconds(1000LL << (retryNumber - 1)) : std::chrono::seconds(15);
}

ApiConnection::ApiConnection(std::shared_ptr<Common::ILogger> logger, IApiConnectionPlatformHelper& platform,
                             std::shared_ptr<Common::IHttpPlatformHelperService> httpPlatform,
                             std::shared_ptr<Common::IModelValidator> validator)
    : logger_(std::move(logger)), platform_(platform), httpPlatform_(std::move(httpPlatform)),
      validator_(std::move(validator)),
      referrer_(QByteArrayLiteral("lmr://") + ApiConnectionPlatformName() + QByteArrayLiteral("/3.4.0.0")),
      delay_([](std::chrono::milliseconds wait) -> QCoro::Task<void> { co_await QCoro::sleepFor(wait); }),
      now_([] { return Common::DateTimeOffset::Now(); })
{
    // The members are tested, not the parameters, which have already been moved from. With both
    // missing, the logger is the one named.
    if (!logger_ || !httpPlatform_) {
        throw Common::ArgumentNullException(!logger_ ? "logger" : "httpPlatformHelper");
    }
}

bool ApiConnection::IsResendable(const QByteArray& method) noexcept
{
    // These methods only read by the rules of HTTP, so sending one twice changes nothing on the
    // service; a POST could take effect twice.
    return method.compare("GET", Qt::CaseInsensitive) == 0 || method.compare("HEAD", Qt::CaseInsensitive) == 0 ||
           method.compare("OPTIONS", Qt::CaseInsensitive) == 0;
}

void ApiConnection::ThrowIfUnpackedTooLarge(const Common::MessagePackSerializationException& e)
{
    // The size failure is recognised by its text, compared with a freshly made exception of that
    // kind. Any other failure returns normally, and the caller goes on handling it.
    if (std::string_view(e.what()) == Common::MessagePackSerializationException::Lz4LengthExceedsMaximum().what()) {
        const auto limit = static_cast<std::int64_t>(ApiMessagePack::Options().MaximumDecompressedLength);
        throw Common::HttpRefusedException(Common::HttpRefusedException::Reason::TooLarge,
                                           "The service's answer unpacks to more than " +
                                               std::to_string(limit / (1024 * 1024)) + " MiB and was refused.",
                                           QUrl(), limit);
    }
}

std::exception_ptr ApiConnection::AsUnreadable(std::exception_ptr failure)
{
    // Rethrowing is the way to find the type behind an exception_ptr. Failures that already have
    // wording of their own in ReadFailure pass through unchanged; anything else is wrapped, with
    // the original handed along as its cause.
    try {
        std::rethrow_exception(failure);
    } catch (const Common::HttpRefusedException&) {
        return failure;
    } catch (const DataTextTooLongException&) {
        return failure;
    } catch (const AnswerUnreadableException&) {
        return failure;
    } catch (...) {
    }
    return std::make_exception_ptr(AnswerUnreadableException("The service's answer cannot be decoded.", failure));
}

std::string ApiConnection::UnreadableText()
{
    return Texts::AnswerUnreadable();
}

bool ApiConnection::IsMendable(const ApiRsp<>& rsp) noexcept
{
    // Both tests must hold: the response as a whole allows a retry, and the failure behind it is
    // one that another attempt may cure.
    return IsRetryable(rsp) && ReadFailure(rsp.ClientException).Mendable;
}

QCoro::Task<std::optional<ApiRsp<>>> ApiConnection::BeforeInterceptAsync()
{
    // An empty result means that the request may go on. A response means that it ends here, before
    // anything is sent.
    if (co_await httpPlatform_->IsConnectedAsync()) {
        co_return std::nullopt;
    }
    co_return ApiRsp<>(ApiRspCode::NetworkConnectionInterruption, Texts::NetworkConnectionInterruption());
}

// Gives the words for a person and tells whether a repeat may help, from one reading of the
// exception, so PersonFacingFailure, IsMendable and FromException cannot disagree. No exception,
// or one of no known kind, yields an empty reading.
ApiConnection::FailureReading ApiConnection::ReadFailure(const std::exception_ptr& failure) noexcept
{
    if (!failure) {
        return {};
    }
    try {
        // The inner try sorts the failure, the outer one catches what the sorting itself throws,
        // such as a failed text lookup. The method is noexcept, so an escaping exception would end
        // the process.
        try {
            std::rethrow_exception(failure);
        } catch (const Common::HttpRefusedException& e) {
            return {RefusalMessage(e), false};
        } catch (const DataTextTooLongException& e) {
            return {AnswerValueTooLongMessage(e.Member()), false};
        } catch (const AnswerUnreadableException&) {
            return {Texts::AnswerUnreadable(), false};
        } catch (const Common::HttpRequestException& e) {
            // Failures to connect, and connections that broke, may pass and are marked as
            // mendable. A bad certificate or an undecodable body would most likely come back the
            // same, so those are not.
            switch (e.Error()) {
            case Common::HttpRequestError::NameResolutionError:
            case Common::HttpRequestError::ConnectionError:
                return {Texts::ServiceUnreachable(), true};
            case Common::HttpRequestError::SecureConnectionError:
                return {Texts::ServiceSecureConnectionFailed(), true};
            case Common::HttpRequestError::ResponseEnded:
                return {Texts::ServiceConnectionBroken(), true};
            case Common::HttpRequestError::CertificateError:
                return {Texts::ServiceSecureConnectionFailed(), false};
            case Common::HttpRequestError::ContentDecodingError:
                return {Texts::AnswerUnreadable(), false};
            case Common::HttpRequestError::Unknown:
                break;
            }
        } catch (...) {
            // This asks about the original failure, since a time-out may sit some levels down in
            // the chain. It is not mendable, so a download that timed out is not repeated.
            if (IsTimeout(failure)) {
                return {Texts::ServiceTimedOut(), false};
            }
        }
    } catch (...) {
        // (A text table that cannot be read leaves the failure without words.)
    }
    return {};
}

std::optional<std::string> ApiConnection::PersonFacingFailure(const ApiRsp<>& rsp)
{
    // Without a ClientException the service itself answered, and there is no local failure to put
    // into words. The result may also be empty for a failure that ReadFailure does not know.
    if (rsp.IsSuccess() || !rsp.ClientException) {
        return std::nullopt;
    }
    return ReadFailure(rsp.ClientException).Words;
}

// Turns any exception into a response, so that callers of this class see codes instead of throws.
// The exception stays in ClientException, where IsMendable and PersonFacingFailure read it again.
ApiRsp<> ApiConnection::FromException(std::exception_ptr failure, const QString& path) const
{
    ApiRsp<> rsp;
    rsp.ClientException = failure;
    try {
        // A failure that already carries a service code keeps it and returns at once, without log
        // entry or text.
        std::rethrow_exception(failure);
    } catch (const ApiRspCodeException& e) {
        rsp.Code = e.Code();
        return rsp;
    } catch (...) {
    }
    // The address without its query only: no header, token, key, body or search text goes into
    // the log. The failure's own words (the transport's, a decoder's) go there with it.
    const auto log = [&](int code, const QString& name) {
        // The path is cut at the first question mark: "/a/b?q=x" is logged as "/a/b".
        logger_->Log(Common::LogLevel::Error, {}, failure, QStringLiteral("ApiConn Fail({0} - {1})，Url：{2}"),
                     Common::MakeLogArguments(code, name, path.section(QLatin1Char('?'), 0, 0)));
    };
    switch (Common::ExceptionExtensions::GetKnownType(failure)) {
    case Common::ExceptionKnownType::TaskCanceled:
        rsp.Code = ApiRspCode::TaskCanceled;
        // A time-out is the service's silence, not a caller's cancellation: said and logged.
        if (IsTimeout(failure)) {
            log(static_cast<int>(ApiRspCode::TaskCanceled), QStringLiteral("TaskCanceled"));
            rsp.InternalMessage = Texts::ServiceTimedOut();
        }
        return rsp;
    case Common::ExceptionKnownType::OperationCanceled:
        rsp.Code = ApiRspCode::OperationCanceled;
        return rsp;
    default:
        break;
    }
    // Whatever was neither a service code nor a cancellation arrives here and is logged as a
    // client failure.
    log(static_cast<int>(ApiRspCode::ClientException), QStringLiteral("ClientException"));
    rsp.Code = ApiRspCode::ClientException;
    // What a person reads says what happened in their language, never a library's or our own
    // internal words.
    rsp.InternalMessage = ReadFailure(failure).Words.value_or(Texts::ServiceRequestFailed());
    return rsp;
}

// The boundary where exceptions of a single exchange end: the result either has Outcome set, or
// carries Form and Body still to be decoded by the caller.
QCoro::Task<ApiConnection::Exchange> ApiConnection::ExchangeAsync(const Common::CancellationToken& cancellation,
                                                                  const QByteArray& method, const QString& path,
                                                                  const Prepared& prepared, bool encrypted,
                                                                  bool anonymous, Common::HttpHandlerCategory category)
{
    Exchange exchange;
    try {
        // The last argument permits one token refresh; the repeat inside passes false.
        exchange =
            co_await ExchangeOnceAsync(cancellation, method, path, prepared, encrypted, anonymous, category, true);
    } catch (...) {
        exchange.Outcome = FromException(std::current_exception(), path);
    }
    co_return exchange;
}

// Sends one request and sorts its answer. The order matters: the key is made first, the body is
// encrypted with it, the key is wrapped for the service, and the same key later opens the answer.
// Failures leave as exceptions and become an Outcome in ExchangeAsync.
QCoro::Task<ApiConnection::Exchange>
ApiConnection::ExchangeOnceAsync(const Common::CancellationToken& cancellation, const QByteArray& method,
                                 const QString& path, const Prepared& prepared, bool encrypted, bool anonymous,
                                 Common::HttpHandlerCategory category, bool mayRefresh)
{
    // A fresh key and IV for this exchange only; a repeat after a refresh makes a new one.
    std::optional<Common::AesCipher> aes;
    // When encryption is off, aes stays empty, and each later step tests that instead of the flag
    // where it needs the key.
    if (encrypted) {
        aes = Common::AESUtils::Create(256, Common::PaddingMode::PKCS7, Common::CipherMode::CBC);
    }

    std::shared_ptr<Common::HttpClient> client = platform_.CreateClient(category);
    if (!client) {
        throw Common::InvalidOperationException("No HTTP client for the web service.");
    }
    auto request = std::make_shared<Common::HttpRequestMessage>();
    request->Method = method;
    request->RequestUri = ServiceAddress(platform_.BaseAddress(), path);
    // The rule is built from the final address, so redirects are judged against the host that the
    // request really goes to.
    request->RedirectAllowed = ServiceHopRule(request->RequestUri);

    if (prepared.Body) {
        // A multipart body keeps its own media type, whose boundary the service needs to split the
        // parts. The key headers below are sent all the same, so the answer to an upload can come
        // back encrypted.
        if (aes && !prepared.Multipart) {
            request->Content = aes->Encrypt(*prepared.Body);
            request->Headers.Set("Content-Type", prepared.EncryptedMediaType);
        } else {
            request->Content = *prepared.Body;
            request->Headers.Set("Content-Type", prepared.MediaType);
        }
    }
    // Asks for the encrypted form only when a key goes along, since nothing else could open the
    // answer.
    request->Headers.Add("Accept", encrypted ? ApiMediaTypes::MemoryPackEncrypted : ApiMediaTypes::MemoryPack);

    if (aes) {
        // The AES parameters travel in a header, encrypted with the service's public RSA key and
        // written as upper-case hex. The service needs them both to read the body and to encrypt
        // its answer.
        const QByteArray block = Common::AESUtils::Parameters::FromCipher(*aes).ToByteArray();
        const RsaPublicKey key = platform_.RSA();
        const QByteArray wrapped = Common::RSAUtils::Encrypt(key.Modulus, key.Exponent, block);
        request->Headers.Add("App-SKey-Hex", wrapped.toHex().toUpper());
        request->Headers.Add("App-SKey-Padding", "SHA256");
    }

    // Set only when an Authorization header was really made. A 401 without it says nothing about a
    // token, so no refresh is tried then.
    std::optional<Common::JWTEntity> token;
    if (!anonymous) {
        std::optional<Common::JWTEntity> current = co_await platform_.GetAuthTokenAsync();
        if (std::optional<QByteArray> header = platform_.GetAuthenticationHeaderValue(current)) {
            request->Headers.Set("Authorization", *header);
            token = std::move(current);
        }
    }

    AddClientHeaders(*request, httpPlatform_->AcceptLanguage(), referrer_);
    client->UseDefault(*request);

    const Common::HttpResponsePtr response = co_await client->SendAsync(request, cancellation);

    // Checked before status and body, so an obsolete build neither refreshes its token nor decodes
    // the answer.
    ThrowIfAppObsolete(*response);

    // All four conditions are needed: the call is not anonymous, no refresh was made for it yet,
    // the service said 401, and a token was sent. If the refresh returns false, the 401 is handled
    // below like any other answer.
    if (!anonymous && mayRefresh && response->StatusCode == 401 && token) {
        if (co_await RefreshToken(*token)) {
            // One repeat with the new token; a second 401 is decoded as it is.
            co_return co_await ExchangeOnceAsync(cancellation, method, path, prepared, encrypted, anonymous,
                                                 Common::HttpHandlerCategory::UserInitiated, false);
        }
    }

    Exchange exchange;
    // With no body there is nothing to decode, and the HTTP status becomes the code: an empty 204
    // gives code 204.
    if (!response->HasContent || response->Content.isEmpty()) {
        exchange.Outcome = ApiRsp<>(static_cast<ApiRspCode>(response->StatusCode));
        co_return exchange;
    }
    const QByteArray mediaType = MediaTypeOf(*response);
    bool encryptedBody = false;
    // Each known type sets the form, and the encrypted ones also the flag. The comparison is
    // exact, so a type in another letter case falls through to the last two branches.
    if (mediaType == ApiMediaTypes::MessagePackEncrypted) {
        exchange.Form = BodyForm::MessagePack;
        encryptedBody = true;
    } else if (mediaType == ApiMediaTypes::MemoryPack) {
        exchange.Form = BodyForm::Compact;
    } else if (mediaType == ApiMediaTypes::MemoryPackEncrypted) {
        exchange.Form = BodyForm::Compact;
        encryptedBody = true;
    } else if (mediaType == ApiMediaTypes::MessagePack) {
        exchange.Form = BodyForm::MessagePack;
    } else if (mediaType == ApiMediaTypes::Json) {
        exchange.Form = BodyForm::Json;
    } else if (mediaType == ApiMediaTypes::JsonEncrypted) {
        exchange.Form = BodyForm::Json;
        // An unknown type on a success status is an error of its own, because the caller expects
        // content that cannot be read. On a failed status the status itself says more and is kept.
        encryptedBody = true;
    } else if (response->IsSuccessStatusCode()) {
        exchange.Outcome = ApiRsp<>(ApiRspCode::UnsupportedResponseMediaType, Texts::AnswerUnreadable());
        co_return exchange;
    } else {
        exchange.Outcome = ApiRsp<>(static_cast<ApiRspCode>(response->StatusCode));
        co_return exchange;
    }
    if (encryptedBody) {
        // Without a request key there is nothing to decrypt with. The inner exception records
        // which value was missing.
        if (!aes) {
            throw AnswerUnreadableException("The answer is encrypted, the request was not.",
                                            std::make_exception_ptr(Common::ArgumentNullException("aes")));
        }
        // Any decryption failure is turned into an unreadable answer with its cause attached,
        // which ReadFailure gives a text and marks as not mendable.
        try {
            exchange.Body = aes->Decrypt(response->Content);
        } catch (...) {
            throw AnswerUnreadableException("The answer cannot be decrypted with the request's key.",
                                            std::current_exception());
        }
    } else {
        exchange.Body = response->Content;
    }
    co_return exchange;
}

// The file a download writes, the digest so far and what the server said of ranges: kept across
// the attempts of one call, so that a retry after a broken connection can continue.
struct ApiConnection::DownloadState {
    // The algorithm is fixed for the whole call; a restart clears the digest but does not change
    // its kind.
    explicit DownloadState(QCryptographicHash::Algorithm algorithm) : Hash(algorithm) {}

    // File, Hash and Written belong together: Hash covers exactly the first Written bytes of File,
    // and File stands at their end. Changing one without the others makes the digest or the next
    // range wrong.
    QFile File;
    QCryptographicHash Hash;
    // The length that the caller demands; when empty, the length declared by the server is used.
    std::optional<std::int64_t> Expected;
    std::function<void(double)> Progress;
    std::int64_t Written = 0;
    // The size of the whole file as the answer declared it, or -1.
    std::int64_t Total = -1;
    // True once the server has offered byte ranges or Resume has taken up old bytes. While it is
    // false, a new attempt begins at byte zero.
    bool RangesAllowed = false;
    // The entity tag or date that a resumed request sends as If-Range.
    QByteArray Validator;
    // Why the body was refused (a size over the cap, a write error).
    std::exception_ptr Refused;
    // Told of the validator of an answer that a later run could resume.
    std::function<void(const QByteArray&)> Resumable;

    void Restart()
    {
        // The size is cut before seeking, so no tail of a longer earlier attempt can stay behind
        // the new bytes. RangesAllowed and Validator are left to the caller.
        File.resize(0);
        File.seek(0);
        Hash.reset();
        Written = 0;
    }

    // Takes up the bytes an earlier run left at `path`, fetched under `validator`: the digest is
    // brought up to them and the next request asks for the rest. Leaves the file closed (a fresh
    // start) when there is nothing to take up: no such regular file (a link or a FIFO put there is
    // not opened), an empty one, or one longer than expected. Runs on the thread pool.
    void Resume(const QString& path, const QByteArray& validator)
    {
        const QByteArray native = QFile::encodeName(path);
        // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from waiting on a
        // FIFO. The type is then checked on the open descriptor, so it is the opened object that
        // is judged, not whatever the path names by then.
        const int fd = ::open(native.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            return;
        }
        struct stat info {
        };
        File.setFileName(path);
        // The conditions run left to right, and File.open comes last because it hands the
        // descriptor over to File. If any of them fails, the descriptor still belongs to this
        // method and is closed here.
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
            (Expected && info.st_size > *Expected) ||
            !File.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return;
        }
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        std::int64_t read = 0;
        // Reads the kept bytes back in blocks of up to 1 MiB to rebuild the digest. A read that
        // gives nothing or fails ends the loop early.
        while (read < info.st_size) {
            const qint64 got = File.read(buffer.data(), buffer.size());
            if (got <= 0) {
                break;
            }
            Hash.addData(QByteArrayView(buffer.constData(), static_cast<qsizetype>(got)));
            read += got;
        }
        // Fewer bytes than the measured size mean that the file changed or could not be read. The
        // closed file tells DownloadAsync to begin afresh, and the digest must be emptied for
        // that.
        if (read != info.st_size) {
            File.close();
            Hash.reset();
            return;
        }
        // After the loop the file stands behind its last byte, so the next write appends. With
        // 1000 bytes read, the next request asks from byte 1000.
        Written = read;
        RangesAllowed = true;
        Validator = validator;
    }
};

namespace {

// Plain http is only for a service on this machine: anything else could swap the package.
bool IsAllowedDownloadAddress(const QUrl& address)
{
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return !address.host().isEmpty();
    }
    return scheme == QLatin1String("http") && address.host() == QLatin1String("127.0.0.1");
}

std::int64_t HeaderNumber(const Common::HttpResponseMessage& head, const char* name)
{
    const std::optional<QByteArray> value = head.Headers.Value(name);
    if (!value) {
        // The result -1 stands for a missing, unreadable or negative number alike, so callers need
        // only test for zero or more.
        return -1;
    }
    bool ok = false;
    const qlonglong number = value->trimmed().toLongLong(&ok);
    return ok && number >= 0 ? number : -1;
}

// "bytes <first>-<last>/<total>" of a 206 answer; false when it is not of that form.
bool ParseContentRange(const QByteArray& text, std::int64_t& first, std::int64_t& total)
{
    const QByteArray trimmed = text.trimmed();
    if (!trimmed.startsWith("bytes ")) {
        return false;
    }
    const QByteArray range = trimmed.mid(6);
    const qsizetype dash = range.indexOf('-');
    const qsizetype slash = range.indexOf('/');
    if (dash <= 0 || slash <= dash) {
        return false;
    }
    bool okFirst = false;
    first = range.left(dash).toLongLong(&okFirst);
    const QByteArray totalText = range.mid(slash + 1);
    bool okTotal = true;
    total = totalText == "*" ? -1 : totalText.toLongLong(&okTotal);
    return okFirst && okTotal && first >= 0;
}

} // namespace

// Prepares the file, runs the attempts and decides what becomes of the file afterwards. Success
// fills the receipt with length and digest; the digest is only reported here, and comparing it is
// left to the caller.
QCoro::Task<ApiRsp<>> ApiConnection::DownloadAsync(Common::CancellationToken cancellation, QString requestUri,
                                                   QString cacheFilePath, std::function<void(double)> progress,
                                                   bool showError, std::optional<QString> errorAppendText, bool retry,
                                                   DownloadExpectation expectation,
                                                   std::shared_ptr<DownloadReceipt> receipt)
{
    const QUrl address = ServiceAddress(platform_.BaseAddress(), requestUri);
    // Shared ownership, because the thread-pool job and the attempts use the same state across
    // suspensions.
    auto state = std::make_shared<DownloadState>(expectation.Digest);
    state->Expected = expectation.Length;
    state->Progress = std::move(progress);
    state->Resumable = std::move(expectation.Resumable);
    ApiRsp<> rsp;
    std::exception_ptr refused;
    try {
        // Checked before the file is touched, so a refused address leaves an existing file at the
        // path alone.
        if (!IsAllowedDownloadAddress(address)) {
            throw Common::NotSupportedException(
                "Downloads go over https only: " +
                address.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo).toStdString());
        }
        // Without a validator from an earlier run, old bytes are not taken up, as nothing could
        // show that they belong to the present file. Hashing them may take long, hence the thread
        // pool.
        if (!expectation.ResumeValidator.isEmpty()) {
            QFuture<void> resuming =
                Common::RunOnThreadPool<void>([state, cacheFilePath, validator = expectation.ResumeValidator] {
                    state->Resume(cacheFilePath, validator);
                });
            co_await resuming;
        }
        // Still closed when no resumption was asked for or when Resume found nothing to use.
        if (!state->File.isOpen()) {
            // A fresh file: whatever lies at the path (a leftover, a link planted there) is
            // removed first and never written through.
            QFile::remove(cacheFilePath);
            state->File.setFileName(cacheFilePath);
            // Unbuffered: what arrived is in the file, also when the run is killed.
            if (!state->File.open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered)) {
                throw Common::IOException("Cannot create '" + cacheFilePath.toStdString() +
                                          "': " + state->File.errorString().toStdString());
            }
        }
    } catch (...) {
        // The exception is only stored here, because co_await is not allowed inside a catch block
        // and later steps have to run in any case.
        refused = std::current_exception();
    }
    if (refused) {
        rsp = FromException(refused, requestUri);
    } else if (state->Expected && state->Written == *state->Expected) {
        // An earlier run had it all and was ended before it could say so; the digest tells.
        if (state->Progress) {
            state->Progress(1.0);
        }
        rsp = ApiRsp<>(ApiRspCode::OK);
    } else {
        rsp = co_await DownloadOnceAsync(cancellation, address, state);
        // The first attempt is not counted, so there are up to MaxDownloadRetries more. IsMendable
        // reads the latest response each time, so the loop ends on success or on a failure that a
        // repeat would not cure.
        for (int attempt = 1; retry && attempt <= MaxDownloadRetries && IsMendable(rsp); ++attempt) {
            // Tested before the wait, so a cancelled call does not sit through another delay.
            if (cancellation.IsCancellationRequested()) {
                break;
            }
            co_await delay_(DownloadRetryDelay(attempt));
            rsp = co_await DownloadOnceAsync(cancellation, address, state);
        }
    }
    // Closed before the file may be removed below, and before the caller opens it.
    if (state->File.isOpen()) {
        state->File.close();
    }
    // What arrived of a file that the server can hand out in ranges stays for the next call.
    const bool keep = !rsp.IsSuccess() && !refused && IsMendable(rsp) && state->Written > 0 && state->RangesAllowed &&
                      !state->Validator.isEmpty() && state->Resumable;
    // The receipt is optional. It gets length and digest on success only, and after a failure at
    // most the mark that the bytes were kept.
    if (rsp.IsSuccess()) {
        if (receipt) {
            receipt->Length = state->Written;
            receipt->DigestHex = state->Hash.result().toHex();
        }
    } else if (keep) {
        if (receipt) {
            receipt->KeptToContinue = true;
        }
    } else if (!refused) {
        // Partial bytes that cannot be continued are deleted. When the preparation failed, no
        // attempt has run, and the path is left as it is.
        QFile::remove(cacheFilePath);
    }
    if (!rsp.IsSuccess() && showError) {
        platform_.ShowResponseErrorMessage(requestUri, rsp, errorAppendText, true);
    }
    co_return rsp;
}

// One attempt over the shared state. The body goes to the file piece by piece as it arrives; the
// first piece, or the end of an empty answer, triggers the checks of the headers. All failures
// come back as a response, which DownloadAsync tests for a retry.
QCoro::Task<ApiRsp<>> ApiConnection::DownloadOnceAsync(const Common::CancellationToken& cancellation,
                                                       const QUrl& address, const std::shared_ptr<DownloadState>& state)
{
    std::exception_ptr failure;
    ApiRsp<> rsp;
    // A refusal from the previous attempt must not be thrown again by this one.
    state->Refused = nullptr;
    try {
        std::shared_ptr<Common::HttpClient> client = platform_.CreateClient(Common::HttpHandlerCategory::UserInitiated);
        if (!client) {
            throw Common::InvalidOperationException("No HTTP client for the web service.");
        }
        auto request = std::make_shared<Common::HttpRequestMessage>();
        request->RequestUri = address;
        // Every hop by the rule of the first address.
        request->RedirectAllowed = IsAllowedDownloadAddress;
        request->ConnectTimeout = downloadTimeouts_.Connect;
        request->IdleTimeout = downloadTimeouts_.Idle;
        request->Timeout = downloadTimeouts_.Whole;
        // The bytes as they are stored: a resumed range must count in the file's own bytes.
        request->Headers.Set("Accept-Encoding", "identity");
        const bool resuming = state->Written > 0 && state->RangesAllowed;
        if (resuming) {
            // With 1000 bytes written this sends "bytes=1000-", everything from the first byte not
            // yet held.
            request->Headers.Set("Range", "bytes=" + QByteArray::number(static_cast<qlonglong>(state->Written)) + '-');
            if (!state->Validator.isEmpty()) {
                // If the file has changed on the server, If-Range makes it answer with the whole
                // new file instead of a part that would not fit the old bytes.
                request->Headers.Set("If-Range", state->Validator);
            }
        } else if (state->Written > 0) {
            // Bytes are there but cannot be continued, so file, digest and count go back to zero
            // before the request.
            state->Restart();
        }
        // The lambdas below hold references to started and limit. Both live in this coroutine's
        // frame and so last through the awaited send.
        bool started = false;
        std::int64_t limit = 0;
        DownloadState* download = state.get();
        // Runs once per attempt, on the headers of the answer, and settles where writing begins
        // and how much may come. It throws to refuse the answer before a byte is written.
        const auto begin = [download, &started, &limit, address](const Common::HttpResponseMessage& head) {
            started = true;
            std::int64_t first = 0;
            std::int64_t whole = -1;
            const std::optional<QByteArray> range = head.Headers.Value("Content-Range");
            // The part is accepted only if it begins exactly at the end of the file. After 1000
            // bytes, a range starting at 1000 is appended; one starting at 900 would put bytes in
            // twice.
            if (head.StatusCode == 206 && range && ParseContentRange(*range, first, whole) &&
                first == download->Written) {
                // Continues where the file ends.
            } else {
                // Any other answer carries the file from its first byte, so earlier bytes are
                // dropped. This happens when the server ignored the range or the file has changed.
                download->Restart();
                whole = HeaderNumber(head, "Content-Length");
                if (head.StatusCode == 206) {
                    // A range the file does not end at: start over without ranges.
                    download->RangesAllowed = false;
                    // ResponseEnded is among the errors that ReadFailure calls mendable, so the
                    // retry loop asks again, now without a range.
                    throw Common::HttpRequestException("The server answered another range than was asked for.", nullptr,
                                                       Common::HttpRequestError::ResponseEnded);
                }
                const std::optional<QByteArray> ranges = head.Headers.Value("Accept-Ranges");
                const std::optional<QByteArray> coding = head.Headers.Value("Content-Encoding");
                // Ranges count in the bytes as sent. With a content coding these are not the bytes
                // of the file, so such an answer cannot be continued later.
                download->RangesAllowed = ranges && ranges->trimmed().compare("bytes", Qt::CaseInsensitive) == 0 &&
                                          (!coding || coding->trimmed().compare("identity", Qt::CaseInsensitive) == 0);
                const std::optional<QByteArray> tag = head.Headers.Value("ETag");
                const std::optional<QByteArray> modified = head.Headers.Value("Last-Modified");
                // A strong entity tag is preferred, then the modification date. HTTP does not
                // allow a weak tag, one beginning with W/, in If-Range.
                download->Validator = tag && !tag->trimmed().startsWith("W/") ? tag->trimmed()
                                      : modified                              ? modified->trimmed()
                                                                              : QByteArray();
                // Reported before any byte is written, so the caller can store the validator and a
                // run that is killed midway can still be continued.
                if (download->Resumable && download->RangesAllowed && !download->Validator.isEmpty()) {
                    download->Resumable(download->Validator);
                }
            }
            download->Total = whole;
            const std::int64_t cap = download->Expected.value_or(MaxUndeclaredDownloadLength);
            // An undeclared size is -1 and passes; the limit then guards the body as it arrives.
            if (whole > cap) {
                // Refused from the head: a longer body is never what was asked for.
                throw Common::HttpRefusedException(Common::HttpRefusedException::Reason::TooLarge,
                                                   "The download declares " + std::to_string(whole) +
                                                       " bytes, more than the " + std::to_string(cap) + " expected.",
                                                   address, cap);
            }
            // Larger sizes were refused above, so this catches a declared size below the expected
            // one, without fetching a file that cannot be right.
            if (download->Expected && whole >= 0 && whole != *download->Expected) {
                throw Common::InvalidDataException("The download declares " + std::to_string(whole) + " bytes where " +
                                                   std::to_string(*download->Expected) + " were expected.");
            }
            // The caller's expectation comes first, then the declared size, then the general
            // maximum. With 500 expected the limit is 500; with nothing expected and 800 declared
            // it is 800.
            limit = download->Expected ? *download->Expected : whole >= 0 ? whole : MaxUndeclaredDownloadLength;
        };
        request->BodyReader = [download, &started, &limit, begin, address](const Common::HttpResponseMessage& head,
                                                                           const char* data, std::size_t size) {
            // No exception leaves the reader. It is kept in Refused, the return value false stops
            // the transfer, and the code after the send throws it again.
            try {
                if (!started) {
                    begin(head);
                }
                // Tested before writing, so the file never grows past the limit: with 900 of 1000
                // bytes held, a piece of 200 is refused whole.
                if (download->Written + static_cast<std::int64_t>(size) > limit) {
                    throw Common::HttpRefusedException(Common::HttpRefusedException::Reason::TooLarge,
                                                       "The download is longer than its declared " +
                                                           std::to_string(limit) + " bytes.",
                                                       address, limit);
                }
                if (download->File.write(data, static_cast<qint64>(size)) != static_cast<qint64>(size)) {
                    throw Common::IOException("Cannot write '" + download->File.fileName().toStdString() +
                                              "': " + download->File.errorString().toStdString());
                }
                // Digest and count move only after the whole piece is in the file, so they do not
                // claim bytes whose write failed.
                download->Hash.addData(QByteArrayView(data, static_cast<qsizetype>(size)));
                download->Written += static_cast<std::int64_t>(size);
                // A limit of zero would divide by zero. When no size is known, the share is of the
                // general maximum and stays low until the final 1.0.
                if (download->Progress && limit > 0) {
                    download->Progress(static_cast<double>(download->Written) / static_cast<double>(limit));
                }
                return true;
            } catch (...) {
                download->Refused = std::current_exception();
                return false;
            }
        };
        client->UseDefault(*request);
        Common::HttpResponsePtr response;
        std::exception_ptr sendFailure;
        try {
            response = co_await client->SendAsync(request, cancellation);
        } catch (...) {
            sendFailure = std::current_exception();
        }
        // The reader's own refusal goes first, because a send that fails after it is only the
        // consequence and would hide the real reason.
        if (state->Refused) {
            std::rethrow_exception(state->Refused);
        }
        if (sendFailure) {
            std::rethrow_exception(sendFailure);
        }
        if (!response->IsSuccessStatusCode()) {
            // Status 416 is worth another attempt only if bytes were held. With RangesAllowed
            // false, the next attempt restarts the file and sends no range.
            if (response->StatusCode == 416 && state->Written > 0) {
                // The range no longer fits the file (it changed): the next attempt starts over.
                state->RangesAllowed = false;
                throw Common::HttpRequestException("The server refused the range of a resumed download.", nullptr,
                                                   Common::HttpRequestError::ResponseEnded);
            }
            // The service's answer, not a broken transfer: no retry.
            co_return ApiRsp<>(static_cast<ApiRspCode>(response->StatusCode));
        }
        // An empty body never calls the reader, so the headers are checked here; this also
        // restarts the file and sets Total for the comparison below.
        if (!started) {
            begin(*response); // a success without a body
        }
        const std::int64_t whole = state->Expected ? *state->Expected : state->Total;
        // A connection may end early without an error. With 700 of 1000 bytes this counts as a
        // broken transfer, and the next attempt can ask for the rest. With no known size there is
        // nothing to compare.
        if (whole >= 0 && state->Written != whole) {
            throw Common::HttpRequestException("The download ended after " + std::to_string(state->Written) + " of " +
                                                   std::to_string(whole) + " bytes.",
                                               nullptr, Common::HttpRequestError::ResponseEnded);
        }
        if (!state->File.flush()) {
            throw Common::IOException("Cannot write '" + state->File.fileName().toStdString() + "'.");
        }
        if (state->Progress) {
            // An empty file has caused no progress call, and one of unknown size has not reached
            // the end, so the full value is reported here.
            state->Progress(1.0);
        }
        rsp = ApiRsp<>(ApiRspCode::OK);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The address goes on without query and user information, because FromException writes it
        // to the log.
        rsp = FromException(failure, address.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
    }
    co_return rsp;
}

// Runs the exchange, then the same interception steps on its result whether it succeeded or not.
// Each half has its own try, so a failure in one becomes a response and the method does not throw
// it.
QCoro::Task<ApiRsp<Common::JWTEntity>> ApiConnection::GetShopUserTokenAsync(Common::CancellationToken cancellation)
{
    const QString path = QStringLiteral("/identity/loginshop/token");
    ApiRsp<Common::JWTEntity> rsp;
    std::exception_ptr failure;
    try {
        // The texts of the answer are bounded before anything else reads them.
        rsp = BoundAnswerTexts(co_await ShopTokenExchangeAsync(cancellation));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        rsp = Typed<Common::JWTEntity>(FromException(failure, path));
    }
    std::exception_ptr interceptFailure;
    try {
        // The content step comes first. InterceptCoreAsync then records the address and may sign
        // the user out on a 401.
        co_await InterceptContentAsync(rsp, false, std::nullopt);
        co_await InterceptCoreAsync("GET", path, rsp, false);
    } catch (...) {
        interceptFailure = std::current_exception();
    }
    if (interceptFailure) {
        rsp = Typed<Common::JWTEntity>(FromException(interceptFailure, path));
        // The fresh response has no address yet, since the one set by InterceptCoreAsync belonged
        // to the response just replaced.
        rsp.Url = path.toStdString();
    }
    co_return rsp;
}

// A plain request outside ExchangeOnceAsync, because the shop answers in its own JSON form. It
// neither encrypts nor refreshes the token: a 401 comes back as the code.
QCoro::Task<ApiRsp<Common::JWTEntity>>
ApiConnection::ShopTokenExchangeAsync(const Common::CancellationToken& cancellation)
{
    std::shared_ptr<Common::HttpClient> client = platform_.CreateClient(Common::HttpHandlerCategory::UserInitiated);
    if (!client) {
        throw Common::InvalidOperationException("No HTTP client for the web service.");
    }
    auto request = std::make_shared<Common::HttpRequestMessage>();
    request->RequestUri = ServiceAddress(platform_.BaseAddress(), QStringLiteral("/identity/loginshop/token"));
    request->RedirectAllowed = ServiceHopRule(request->RequestUri);
    std::optional<Common::JWTEntity> current = co_await platform_.GetAuthTokenAsync();
    // Without a usable token the request goes out with no Authorization header, and the service
    // decides.
    if (std::optional<QByteArray> header = platform_.GetAuthenticationHeaderValue(current)) {
        request->Headers.Set("Authorization", *header);
    }
    AddClientHeaders(*request, httpPlatform_->AcceptLanguage(), referrer_);
    client->UseDefault(*request);
    const Common::HttpResponsePtr response = co_await client->SendAsync(request, cancellation);
    ThrowIfAppObsolete(*response);
    const ApiRspCode status = static_cast<ApiRspCode>(response->StatusCode);
    if (!response->HasContent || response->Content.isEmpty()) {
        co_return ApiRsp<Common::JWTEntity>(status);
    }
    ApiRsp<Common::JWTEntity> answer;
    try {
        // The current time is passed in, so the parser depends on its arguments alone and the
        // expiry can be computed for any given moment.
        answer = ParseShopTokenAnswer(response->Content, status, now_());
    } catch (...) {
        throw AnswerUnreadableException("The shop's token answer cannot be read.", std::current_exception());
    }
    co_return answer;
}

ApiRsp<Common::JWTEntity> ApiConnection::ParseShopTokenAnswer(QByteArrayView body, ApiRspCode status,
                                                              const Common::DateTimeOffset& now)
{
    // The nesting depth is limited, because a deeply nested answer could otherwise exhaust the
    // stack. Malformed text throws, and the caller wraps that as an unreadable answer.
    const nlohmann::json answer =
        Common::ParseJsonWithin<nlohmann::json>(std::string_view(body.data(), body.size()), Common::JsonReadDepth);
    // A JSON null counts like an empty body: the HTTP status with no content.
    if (answer.is_null()) {
        return ApiRsp<Common::JWTEntity>(status);
    }
    if (!answer.is_object()) {
        throw Common::FormatException("The shop's token answer is not a JSON object.");
    }
    // Member names match without regard to case, as the service's JSON reader does: the shop
    // writes "status" as well as "Status".
    const auto memberOf = [](const nlohmann::json& object, std::string_view name) -> const nlohmann::json* {
        // The exact spelling wins if both "Status" and "status" are present; only without it are
        // the other names compared.
        const auto exact = object.find(name);
        if (exact != object.end()) {
            return &*exact;
        }
        for (auto it = object.begin(); it != object.end(); ++it) {
            const std::string& key = it.key();
            if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                    // The cast is needed because tolower is undefined for negative values, which
                    // bytes above 127 would give where char is signed.
                    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                })) {
                return &*it;
            }
        }
        return nullptr;
    };
    const auto member = [&](const char* name) { return memberOf(answer, name); };
    const nlohmann::json* accepted = member("Status");
    // A true Status makes the response OK whatever the HTTP status was. If it is false, missing or
    // not a boolean, the HTTP status stands.
    ApiRsp<Common::JWTEntity> rsp(accepted && accepted->is_boolean() && accepted->get<bool>() ? ApiRspCode::OK
                                                                                              : status);
    if (const nlohmann::json* message = member("Msg"); message && message->is_string()) {
        rsp.InternalMessage = message->get<std::string>();
    }
    if (const nlohmann::json* data = member("Data"); data && data->is_object()) {
        Common::JWTEntity token;
        // Members of the wrong type are passed over, not refused, so a token may be created
        // without an access token.
        if (const nlohmann::json* access = memberOf(*data, "token"); access && access->is_string()) {
            token.AccessToken = access->get<std::string>();
        }
        double lifetime = 0;
        if (const nlohmann::json* expires = memberOf(*data, "expires_in"); expires && expires->is_number()) {
            lifetime = expires->get<double>();
        }
        // Beyond about ten thousand years either way the expiry is pinned: a hostile number must
        // not overflow the tick count.
        constexpr double Bound = 3.0e11;
        // The expiry is set one hour early: 7200 seconds give 3600, so the token is renewed while
        // the service still accepts it. A missing lifetime is 0 and gives -3600, which is already
        // expired.
        lifetime = std::isfinite(lifetime) ? std::clamp(lifetime - 3600.0, -Bound, Bound) : 0.0;
        token.ExpiresIn = ClampedExpiry(now, lifetime);
        token.RefreshToken = "RefreshToken";
        rsp.Content = std::move(token);
    }
    return rsp;
}

Common::DateTimeOffset ApiConnection::ClampedExpiry(const Common::DateTimeOffset& now, double seconds)
{
    // A tick is 100 nanoseconds, so 3600 seconds are 36,000,000,000 ticks. The sum is made in
    // floating point, where it cannot overflow as 64-bit integers could; the price is a rounding
    // of some ticks.
    const double ticks = seconds * 10'000'000.0;
    const double utc = static_cast<double>(now.UtcTicks()) + ticks;
    constexpr double Max = static_cast<double>(Common::DateTime::MaxTicks);
    // Both ends are tested before the cast, because converting a double outside the integer's
    // range is undefined. Results at or below zero become tick 0, and large ones the last valid
    // tick.
    const std::int64_t target = utc <= 0 ? 0 : utc >= Max ? Common::DateTime::MaxTicks : static_cast<std::int64_t>(utc);
    return Common::DateTimeOffset::FromUtcTicks(target, 0);
}

void ApiConnection::HandleUploadFiles(std::size_t files, std::size_t entries) const
{
    const std::string text =
        "Unequal Length Upload File request: " + std::to_string(files) + ", response: " + std::to_string(entries);
    // Entries can be matched to files only if there are as many of both. Three files with two
    // entries are logged and thrown, as it would be unclear which file lacks its entry.
    if (files != entries) {
        logger_->Log(Common::LogLevel::Error, {}, nullptr, QStringLiteral("{Text}"),
                     Common::MakeLogArguments(QString::fromStdString(text)));
        throw ApiRspCodeException(ApiRspCode::UnequalLengthUploadFile, text);
    }
}

// Builds the whole multipart body in memory, one part for each source with a path. One file that
// cannot be read or sent fails the whole upload, so nothing is sent in part.
ApiConnection::Prepared ApiConnection::PrepareUpload(const std::vector<const IUploadFileSource*>& sources) const
{
    // A new GUID for each upload makes it practically impossible for the boundary to occur inside
    // a file, where it would end the part too early.
    const QByteArray boundary = QByteArray::fromStdString(Common::Guid::NewGuid().ToString('N'));
    QByteArray body;
    std::size_t parts = 0;
    const std::vector<std::string_view>& accepted = Common::FileFormat::UploadMimeTypes();
    for (std::size_t index = 0; index < sources.size(); ++index) {
        const IUploadFileSource* source = sources[index];
        // Null sources and blank paths are skipped without an error; if nothing remains, the check
        // after the loop reports it.
        if (source == nullptr || QString::fromStdString(source->FilePath).trimmed().isEmpty()) {
            continue;
        }
        Common::FileResult<std::string> read = Common::ReadRegularFile(source->FilePath);
        if (!read) {
            Common::ThrowFileError(read.Error(), source->FilePath);
        }
        const std::string& bytes = read.Value();
        if (source->UploadFileType != UploadFileType::Image) {
            throw Common::ArgumentOutOfRangeException("UploadFileType",
                                                      std::to_string(static_cast<int>(source->UploadFileType)));
        }
        std::string mime;
        // The type stays empty unless the source allows sending the file unconverted. A declared
        // type must be on the accepted list, and if it is not, the content is not examined
        // instead; detection is only for sources that declare none.
        if (source->AllowUnconverted) {
            if (!source->MIME.empty()) {
                if (std::find(accepted.begin(), accepted.end(), source->MIME) != accepted.end()) {
                    mime = source->MIME;
                }
            } else if (const std::optional<Common::ImageFormat> format = Common::FileFormat::IsImage(
                           std::span(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()))) {
                const std::string_view type = Common::ImageFormatEnumExtensions::GetMIME(*format);
                if (std::find(accepted.begin(), accepted.end(), type) != accepted.end()) {
                    mime = std::string(type);
                }
            }
        }
        if (mime.empty()) {
            // No converter on this platform: a file that cannot be sent as it is fails the upload.
            const std::string text = "Unsupported Upload File MediaType, filePath: " + source->FilePath +
                                     ", index: " + std::to_string(index);
            logger_->Log(Common::LogLevel::Error, {}, nullptr, QStringLiteral("{Text}"),
                         Common::MakeLogArguments(QString::fromStdString(text)));
            throw ApiRspCodeException(ApiRspCode::UnsupportedUploadFileMediaType, text);
        }
        // The file name is quoted, with quotes and line breaks replaced, so that a path cannot
        // add header lines to the part; the exact name travels percent-encoded as filename*.
        const QString name = QFileInfo(QString::fromStdString(source->FilePath)).fileName();
        QByteArray plainName = name.toUtf8();
        for (char& c : plainName) {
            // These characters would end the quoted name or the header line. A file named a"b.png
            // is sent as a_b.png here.
            if (c == '"' || c == '\r' || c == '\n' || c == '\\') {
                c = '_';
            }
        }
        body += "--" + boundary + "\r\n";
        body += "Content-Type: " + QByteArray::fromStdString(mime) + "\r\n";
        body += "Content-Disposition: form-data; name=file; filename=\"" + plainName + "\"; filename*=utf-8''" +
                QUrl::toPercentEncoding(name) + "\r\n";
        // The second line break makes the empty line that separates the headers of a part from its
        // bytes.
        body += "Content-Length: " + QByteArray::number(static_cast<qulonglong>(bytes.size())) + "\r\n\r\n";
        body += QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
        body += "\r\n";
        ++parts;
    }
    if (parts == 0) {
        throw ApiRspCodeException(ApiRspCode::LackAvailableUploadFile);
    }
    // The two dashes after the boundary mark the end of the multipart body; without them a reader
    // would wait for another part.
    body += "--" + boundary + "--\r\n";
    Prepared prepared;
    prepared.Body = std::move(body);
    prepared.MediaType = "multipart/form-data; boundary=\"" + boundary + "\"";
    // Tells ExchangeOnceAsync to send the body as it is, with the media type above, even in an
    // encrypted exchange.
    prepared.Multipart = true;
    // Counts the parts really written, not the sources: three sources with one blank path give 2.
    prepared.UploadCount = parts;
    return prepared;
}

QCoro::Task<void> ApiConnection::InterceptCoreAsync(const QByteArray& method, const QString& path, ApiRsp<>& rsp,
                                                    bool anonymous)
{
    // Set for every response, successful or not, before the step that may suspend or throw.
    rsp.Url = path.toStdString();
    // A 401 on an anonymous call says nothing about the user's session, so only calls made in the
    // user's name lead to signing out.
    if (!rsp.IsSuccess() && rsp.Code == ApiRspCode::Unauthorized && !anonymous) {
        logger_->Log(Common::LogLevel::Critical, {}, nullptr,
                     QStringLiteral("Unauthorized method: {method}, requestUri: {requestUri}"),
                     Common::MakeLogArguments(QString::fromLatin1(method), path.section(QLatin1Char('?'), 0, 0)));
        co_await platform_.SignOutAsync();
    }
}

// Lets requests that meet a 401 at the same time share a single refresh. The first caller becomes
// the owner and does the work; the others wait for its result or its failure. Separate refreshes
// could use the same refresh token twice.
QCoro::Task<bool> ApiConnection::RefreshToken(Common::JWTEntity refused)
{
    std::shared_ptr<SharedRefresh> state;
    bool owner = false;
    {
        // Looking and creating happen under one lock, so two callers cannot both become owner. The
        // copy in state keeps the shared object alive after the owner has reset refresh_.
        std::lock_guard lock(refreshMutex_);
        if (!refresh_) {
            refresh_ = std::make_shared<SharedRefresh>();
            owner = true;
        }
        state = refresh_;
    }
    if (!owner) {
        // A named awaiter: gcc 12 destroys a temporary awaiter of a co_return co_await twice.
        SharedRefreshAwaiter awaiter{state, &refreshMutex_};
        const bool shared = co_await awaiter;
        co_return shared;
    }
    bool result = false;
    std::exception_ptr failure;
    try {
        // The owner's own token is the one used; those of the waiting callers are not looked at. A
        // failure is stored first, because the waiters must be woken in any case.
        result = co_await RefreshTokenAndAutoSave(std::move(refused));
    } catch (...) {
        failure = std::current_exception();
    }
    std::vector<std::coroutine_handle<>> waiters;
    {
        std::lock_guard lock(refreshMutex_);
        // Result, failure and the list of waiters change under one lock, so a caller joining at
        // this moment meets either the pending or the finished state, not a mixture.
        state->Done = true;
        state->Result = result;
        state->Failure = failure;
        waiters.swap(state->Waiters);
        // The next refusal starts a new refresh instead of receiving this old result.
        refresh_.reset();
    }
    // Resumed outside the lock, because resume runs the waiter at once on this thread, and it may
    // come back to RefreshToken and need the mutex itself.
    for (std::coroutine_handle<> waiter : waiters) {
        waiter.resume();
    }
    // Thrown only after the waiters have been resumed; earlier, they would stay suspended for
    // good.
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return result;
}

QCoro::Task<bool> ApiConnection::RefreshTokenAndAutoSave(Common::JWTEntity refused)
{
    // Without a refresh token there is nothing to exchange. The exception passes through
    // RefreshToken, which records it for the waiters too.
    if (!refused.RefreshToken || refused.RefreshToken->empty()) {
        throw Common::ArgumentNullException("refresh_token");
    }
    ApiRsp<Common::JWTEntity> rsp = co_await platform_.RefreshTokenAsync(QString::fromStdString(*refused.RefreshToken));
    if (rsp.IsSuccess() && rsp.Content) {
        // The new token is saved before true is returned, because the repeated request fetches its
        // token from the platform again and must find the new one.
        co_await platform_.SaveAuthTokenAsync(*rsp.Content);
        co_return true;
    }
    // A 401 is the service's plain refusal of the refresh token and is not logged here; any other
    // code is unexpected and leaves a warning. Both give false, and the first 401 then stands as
    // the answer.
    if (rsp.Code != ApiRspCode::Unauthorized) {
        logger_->Log(Common::LogLevel::Warning, {}, nullptr, QStringLiteral("RefreshToken fail, Code: {0}"),
                     Common::MakeLogArguments(static_cast<int>(rsp.Code)));
    }
    co_return false;
}

} // namespace Veyra::Zentrix::WebService
