// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/ApiConnection.h"

#include "common/ExceptionExtensions.h"
#include "models/ApiRspExtensions.h"
#include "models/ResponseStrings.h"
#include "security/AESUtils.h"
#include "security/RSAUtils.h"
#include "system/Exceptions.h"

#include <qcoro/qcorotimer.h>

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
    return contentType->split(';').value(0).trimmed();
}

} // namespace

std::chrono::milliseconds ApiConnection::RetryDelay(int retryNumber) noexcept
{
    return std::chrono::milliseconds(1LL << (retryNumber % 10)) + std::chrono::seconds(retryNumber / 10);
}

ApiConnection::ApiConnection(std::shared_ptr<Common::ILogger> logger, IApiConnectionPlatformHelper& platform,
                             std::shared_ptr<Common::IHttpPlatformHelperService> httpPlatform,
                             std::shared_ptr<Common::IModelValidator> validator)
    : logger_(std::move(logger)), platform_(platform), httpPlatform_(std::move(httpPlatform)),
      validator_(std::move(validator)),
      referrer_(QByteArrayLiteral("lmr://") + ApiConnectionPlatformName() + QByteArrayLiteral("/3.4.0.0")),
      delay_([](std::chrono::milliseconds wait) -> QCoro::Task<void> { co_await QCoro::sleepFor(wait); })
{
    if (!logger_ || !httpPlatform_) {
        throw Common::ArgumentNullException(!logger_ ? "logger" : "httpPlatformHelper");
    }
}

bool ApiConnection::IsResendable(const QByteArray& method) noexcept
{
    return method.compare("GET", Qt::CaseInsensitive) == 0 || method.compare("HEAD", Qt::CaseInsensitive) == 0 ||
           method.compare("OPTIONS", Qt::CaseInsensitive) == 0;
}

QCoro::Task<std::optional<ApiRsp<>>> ApiConnection::BeforeInterceptAsync(const QString& path, bool showError,
                                                                         const std::optional<QString>& errorAppendText)
{
    if (co_await httpPlatform_->IsConnectedAsync()) {
        co_return std::nullopt;
    }
    ApiRsp<> rsp(ApiRspCode::NetworkConnectionInterruption,
                 MicroServices::Primitives::R::Strings::NetworkConnectionInterruption());
    if (showError) {
        platform_.ShowResponseErrorMessage(path, rsp, errorAppendText, true);
    }
    co_return rsp;
}

ApiRsp<> ApiConnection::FromException(std::exception_ptr failure, const QString& path) const
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiRspCodeException& e) {
        ApiRsp<> rsp(e.Code());
        rsp.ClientException = failure;
        return rsp;
    } catch (...) {
    }
    ApiRsp<> rsp;
    switch (Common::ExceptionExtensions::GetKnownType(failure)) {
    case Common::ExceptionKnownType::TaskCanceled:
        rsp.Code = ApiRspCode::TaskCanceled;
        break;
    case Common::ExceptionKnownType::OperationCanceled:
        rsp.Code = ApiRspCode::OperationCanceled;
        break;
    default: {
        // The address without its query only: no header, token, key, body or search text goes
        // into the log.
        logger_->Log(
            Common::LogLevel::Error, {}, failure, QStringLiteral("ApiConn Fail({0} - {1})，Url：{2}"),
            Common::MakeLogArguments(1006, QStringLiteral("ClientException"), path.section(QLatin1Char('?'), 0, 0)));
        rsp.Code = ApiRspCode::ClientException;
        rsp.InternalMessage = ApiRspExtensions::GetMessage(
            ApiRspCode::ClientException, Common::ExceptionExtensions::GetAllMessage(failure).toStdString());
        break;
    }
    }
    rsp.ClientException = failure;
    return rsp;
}

QCoro::Task<ApiConnection::Exchange> ApiConnection::ExchangeAsync(const Common::CancellationToken& cancellation,
                                                                  const QByteArray& method, const QString& path,
                                                                  const std::optional<QByteArray>& body, bool encrypted,
                                                                  bool anonymous, Common::HttpHandlerCategory category)
{
    Exchange exchange;
    try {
        exchange = co_await ExchangeOnceAsync(cancellation, method, path, body, encrypted, anonymous, category, true);
    } catch (...) {
        exchange.Outcome = FromException(std::current_exception(), path);
    }
    co_return exchange;
}

QCoro::Task<ApiConnection::Exchange>
ApiConnection::ExchangeOnceAsync(const Common::CancellationToken& cancellation, const QByteArray& method,
                                 const QString& path, const std::optional<QByteArray>& body, bool encrypted,
                                 bool anonymous, Common::HttpHandlerCategory category, bool mayRefresh)
{
    // A fresh key and IV for this exchange only; a repeat after a refresh makes a new one.
    std::optional<Common::AesCipher> aes;
    if (encrypted) {
        aes = Common::AESUtils::Create(256, Common::PaddingMode::PKCS7, Common::CipherMode::CBC);
    }

    std::shared_ptr<Common::HttpClient> client = platform_.CreateClient(category);
    if (!client) {
        throw Common::InvalidOperationException("No HTTP client for the web service.");
    }
    auto request = std::make_shared<Common::HttpRequestMessage>();
    request->Method = method;
    request->RequestUri = platform_.BaseAddress().resolved(QUrl(path));

    if (body) {
        if (aes) {
            request->Content = aes->Encrypt(*body);
            request->Headers.Set("Content-Type", ApiMediaTypes::MemoryPackEncrypted);
        } else {
            request->Content = *body;
            request->Headers.Set("Content-Type", ApiMediaTypes::MemoryPack);
        }
    }
    request->Headers.Add("Accept", encrypted ? ApiMediaTypes::MemoryPackEncrypted : ApiMediaTypes::MemoryPack);

    if (aes) {
        const QByteArray block = Common::AESUtils::Parameters::FromCipher(*aes).ToByteArray();
        const RsaPublicKey key = platform_.RSA();
        const QByteArray wrapped = Common::RSAUtils::Encrypt(key.Modulus, key.Exponent, block);
        request->Headers.Add("App-SKey-Hex", wrapped.toHex().toUpper());
        request->Headers.Add("App-SKey-Padding", "SHA256");
    }

    std::optional<Common::JWTEntity> token;
    if (!anonymous) {
        std::optional<Common::JWTEntity> current = co_await platform_.GetAuthTokenAsync();
        if (std::optional<QByteArray> header = platform_.GetAuthenticationHeaderValue(current)) {
            request->Headers.Set("Authorization", *header);
            token = std::move(current);
        }
    }

    const QString acceptLanguage = httpPlatform_->AcceptLanguage();
    if (!acceptLanguage.isEmpty()) {
        request->Headers.Add("Accept-Language", acceptLanguage.toUtf8());
    }
    request->Headers.Set("Referer", referrer_);
    client->UseDefault(*request);

    const Common::HttpResponsePtr response = co_await client->SendAsync(request, cancellation);

    for (const QByteArray& value : response->Headers.Values("App-Obsolete")) {
        if (value.trimmed().compare("True", Qt::CaseInsensitive) == 0) {
            throw ApiRspCodeException(ApiRspCode::AppObsolete);
        }
    }

    if (!anonymous && mayRefresh && response->StatusCode == 401 && token) {
        if (co_await RefreshToken(*token)) {
            // One repeat with the new token; a second 401 is decoded as it is.
            co_return co_await ExchangeOnceAsync(cancellation, method, path, body, encrypted, anonymous,
                                                 Common::HttpHandlerCategory::UserInitiated, false);
        }
    }

    Exchange exchange;
    if (!response->HasContent || response->Content.isEmpty()) {
        exchange.Outcome = ApiRsp<>(static_cast<ApiRspCode>(response->StatusCode));
        co_return exchange;
    }
    const QByteArray mediaType = MediaTypeOf(*response);
    bool encryptedBody = false;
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
        encryptedBody = true;
    } else {
        exchange.Outcome = ApiRsp<>(response->IsSuccessStatusCode() ? ApiRspCode::UnsupportedResponseMediaType
                                                                    : static_cast<ApiRspCode>(response->StatusCode));
        co_return exchange;
    }
    if (encryptedBody) {
        if (!aes) {
            throw Common::ArgumentNullException("aes");
        }
        exchange.Body = aes->Decrypt(response->Content);
    } else {
        exchange.Body = response->Content;
    }
    co_return exchange;
}

QCoro::Task<void> ApiConnection::InterceptCoreAsync(const QByteArray& method, const QString& path, ApiRsp<>& rsp,
                                                    bool anonymous)
{
    rsp.Url = path.toStdString();
    if (!rsp.IsSuccess() && rsp.Code == ApiRspCode::Unauthorized && !anonymous) {
        logger_->Log(Common::LogLevel::Critical, {}, nullptr,
                     QStringLiteral("Unauthorized method: {method}, requestUri: {requestUri}"),
                     Common::MakeLogArguments(QString::fromLatin1(method), path.section(QLatin1Char('?'), 0, 0)));
        co_await platform_.SignOutAsync();
    }
}

QCoro::Task<bool> ApiConnection::RefreshToken(Common::JWTEntity refused)
{
    std::shared_ptr<SharedRefresh> state;
    bool owner = false;
    {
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
        result = co_await RefreshTokenAndAutoSave(std::move(refused));
    } catch (...) {
        failure = std::current_exception();
    }
    std::vector<std::coroutine_handle<>> waiters;
    {
        std::lock_guard lock(refreshMutex_);
        state->Done = true;
        state->Result = result;
        state->Failure = failure;
        waiters.swap(state->Waiters);
        refresh_.reset();
    }
    for (std::coroutine_handle<> waiter : waiters) {
        waiter.resume();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return result;
}

QCoro::Task<bool> ApiConnection::RefreshTokenAndAutoSave(Common::JWTEntity refused)
{
    if (!refused.RefreshToken || refused.RefreshToken->empty()) {
        throw Common::ArgumentNullException("refresh_token");
    }
    ApiRsp<Common::JWTEntity> rsp = co_await platform_.RefreshTokenAsync(QString::fromStdString(*refused.RefreshToken));
    if (rsp.IsSuccess() && rsp.Content) {
        co_await platform_.SaveAuthTokenAsync(*rsp.Content);
        co_return true;
    }
    if (rsp.Code != ApiRspCode::Unauthorized) {
        logger_->Log(Common::LogLevel::Warning, {}, nullptr, QStringLiteral("RefreshToken fail, Code: {0}"),
                     Common::MakeLogArguments(static_cast<int>(rsp.Code)));
    }
    co_return false;
}

} // namespace Veyra::Zentrix::WebService
