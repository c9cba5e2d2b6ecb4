// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/web/SteamAccountService.h"

#include "common/base/serialization/JsonReader.h"
#include "steam-client/web/SteamPasswordCipher.h"
#include "steam-client/web/SteamTokens.h"

#include "common/core/common/Log.h"
#include "common/core/http/CookiesHelper.h"
#include "common/core/http/HttpClientUseCookiesServices.h"
#include "steam-client/formats/SteamStrings.h"

#include <QLocale>
#include <QUuid>

#include <qcoro/qcorotimer.h>

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

#include <charconv>
#include <cmath>

namespace Veyra::SteamClient {

using Common::CancellationToken;
using Common::HttpRequestMessage;
using Common::HttpResponsePtr;
using Models::SteamLoginState;

namespace {

const QString LogTag = QStringLiteral("SteamAccountService");
constexpr const char* BrowserDeviceName = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, "
                                          "like Gecko) Chrome/107.0.0.0 Safari/537.36 Edg/107.0.1418.62";
constexpr const char* MissingEResult = "Steam authentication response is missing a valid EResult.";

QByteArray Base64Of(const google::protobuf::MessageLite& message)
{
    std::string bytes;
    message.SerializeToString(&bytes);
    return QByteArray::fromStdString(bytes).toBase64();
}

template <class M>
M ParseMessage(const QByteArray& body)
{
    M message;
    if (!message.ParseFromArray(body.constData(), static_cast<int>(body.size()))) {
        throw Common::InvalidDataException("The Steam reply is not a valid " + message.GetTypeName() + " message.");
    }
    return message;
}

QByteArray FormBody(std::initializer_list<std::pair<const char*, QByteArray>> fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty()) {
            body += '&';
        }
        body += QByteArray(name) + '=' + QUrl::toPercentEncoding(QString::fromUtf8(value));
    }
    return body;
}

QByteArray ProtoForm(const google::protobuf::MessageLite& message)
{
    return FormBody({{"input_protobuf_encoded", Base64Of(message)}});
}

QByteArray DeviceCheckForm(std::uint64_t clientId, const QByteArray& steamId)
{
    return FormBody({{"clientid", QByteArray::number(static_cast<qulonglong>(clientId))}, {"steamid", steamId}});
}

QByteArray FinalizeForm(const std::string& nonce, const std::string& sessionId, const QByteArray& redir)
{
    return FormBody({{"nonce", QByteArray::fromStdString(nonce)},
                     {"sessionid", QByteArray::fromStdString(sessionId)},
                     {"redir", redir}});
}

QByteArray TransferForm(const Models::TransferInfo& entry, const std::string& steamId)
{
    return FormBody(
        {{"nonce", entry.Params ? QByteArray::fromStdString(entry.Params->Nonce.value_or("")) : QByteArray()},
         {"auth", entry.Params ? QByteArray::fromStdString(entry.Params->Auth.value_or("")) : QByteArray()},
         {"steamID", QByteArray::fromStdString(steamId)}});
}

QByteArray RefreshForm(const std::string& refreshToken, std::uint64_t steamId)
{
    return FormBody({{"refresh_token", QByteArray::fromStdString(refreshToken)},
                     {"steamid", QByteArray::number(static_cast<qulonglong>(steamId))}});
}

QByteArray AccessTokenForm(const std::string& accessToken)
{
    return FormBody({{"access_token", QByteArray::fromStdString(accessToken)}});
}

const char* QrResultKey(int eresult)
{
    return eresult == 15   ? "QrRejected"
           : eresult == 27 ? "QrExpired"
           : eresult == 84 ? "RequestTooFrequent"
                           : "QrRequestFailed";
}

std::shared_ptr<HttpRequestMessage> FormPost(const QUrl& url, QByteArray body)
{
    auto request = std::make_shared<HttpRequestMessage>("POST", url);
    request->Headers.Set("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
    request->Content = std::move(body);
    return request;
}

// The reason phrase of a status, or its number when it has none.
std::string StatusName(const Common::HttpResponseMessage& response)
{
    if (!response.ReasonPhrase.isEmpty()) {
        QByteArray name = response.ReasonPhrase;
        name.replace(' ', "");
        return name.toStdString();
    }
    return std::to_string(response.StatusCode);
}

void EnsureSuccess(const Common::HttpResponseMessage& response, const std::string& message = {})
{
    if (!response.IsSuccessStatusCode()) {
        throw SteamHttpStatusException(response.StatusCode, message.empty()
                                                                ? "Response status code does not indicate success: " +
                                                                      std::to_string(response.StatusCode) + "."
                                                                : message);
    }
}

// The EResult of the header: nothing when absent, -1 when present but not plain decimal digits
// that fit a 32-bit number.
std::optional<int> ReadEResult(const Common::HttpResponseMessage& response)
{
    const QList<QByteArray> values = response.Headers.Values("X-eresult");
    if (values.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray& text = values.first();
    int value = 0;
    const auto [end, error] = std::from_chars(text.constData(), text.constData() + text.size(), value);
    if (text.isEmpty() || values.size() != 1 || text[0] < '0' || text[0] > '9' || error != std::errc() ||
        end != text.constData() + text.size()) {
        return -1;
    }
    return value;
}

bool IsAscii(const std::string& text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > 0x7F) {
            return false;
        }
    }
    return true;
}

bool IsBlank(const std::optional<std::string>& text)
{
    return !text || text->find_first_not_of(" \t\r\n") == std::string::npos;
}

bool RetryWorthy(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SteamHttpStatusException& e) {
        return e.StatusCode() >= 500;
    } catch (const Common::HttpRequestException&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::vector<std::uint8_t> BytesOf(const std::string& bytes)
{
    return {bytes.begin(), bytes.end()};
}

std::string StringOf(const std::optional<std::vector<std::uint8_t>>& bytes)
{
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

} // namespace

SteamAuthenticationException::SteamAuthenticationException(int result)
    : InvalidOperationException("Steam authentication request was rejected (EResult " + std::to_string(result) + ")."),
      result_(result)
{
}

SteamHttpStatusException::SteamHttpStatusException(int statusCode, std::string message)
    : HttpRequestException(std::move(message)), statusCode_(statusCode)
{
}

// One sign-in attempt's jar and the client over it; the jar's cookies go back into the state
// when the round ends, however it ends.
struct SteamAccountService::Attempt {
    std::shared_ptr<Common::CookieJar> Jar;
    std::shared_ptr<Common::HttpClient> Client;
    SteamLoginState* State = nullptr;

    ~Attempt()
    {
        if (State) {
            Common::CookieCollection cookies;
            const Common::CookieContainer held = Jar->Snapshot();
            for (const Common::Cookie& cookie : held.GetAllCookies()) {
                cookies.Add(cookie);
            }
            State->Cookies = std::move(cookies);
        }
    }
};

SteamAccountService::SteamAccountService(std::shared_ptr<ISteamSessionService> sessions, Options options)
    : sessions_(std::move(sessions)), options_(std::move(options))
{
    if (!options_.MakeHandler) {
        options_.MakeHandler = [](const std::shared_ptr<Common::CookieJar>& jar) {
            return std::static_pointer_cast<Common::HttpMessageHandler>(
                Common::HttpClientUseCookiesServiceBaseImpl::CreateHandler(jar));
        };
    }
    if (!options_.Now) {
        options_.Now = [] { return std::chrono::steady_clock::now(); };
    }
    if (!options_.UnixNow) {
        options_.UnixNow = [] {
            return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
    }
    if (!options_.Culture) {
        options_.Culture = [] { return QLocale().name().replace(QLatin1Char('_'), QLatin1Char('-')).toStdString(); };
    }
    plainClient_ = std::make_shared<Common::HttpClient>(options_.MakeHandler(std::make_shared<Common::CookieJar>()));
}

SteamAccountService::~SteamAccountService() = default;

std::shared_ptr<SteamAccountService::Attempt> SteamAccountService::BeginAttempt(SteamLoginState& state) const
{
    auto attempt = std::make_shared<Attempt>();
    attempt->Jar = std::make_shared<Common::CookieJar>();
    if (state.Cookies) {
        for (const Common::Cookie& cookie : *state.Cookies) {
            try {
                attempt->Jar->Add(cookie);
            } catch (const Common::Exception&) {
                // A cookie without a domain cannot be sent anywhere; it is dropped.
            }
        }
    }
    attempt->Client = std::make_shared<Common::HttpClient>(options_.MakeHandler(attempt->Jar));
    attempt->State = &state;
    return attempt;
}

std::string SteamAccountService::Text(std::string_view key) const
{
    return SteamStrings::Get(key, options_.Culture());
}

std::string SteamAccountService::Text(std::string_view key, std::initializer_list<std::string_view> arguments) const
{
    return SteamStrings::Format(key, options_.Culture(), arguments);
}

QCoro::Task<> SteamAccountService::WaitAsync(std::chrono::milliseconds delay, CancellationToken cancellation) const
{
    if (options_.Wait) {
        co_await options_.Wait(delay, cancellation);
        co_return;
    }
    // Slices, so that a cancellation ends the wait early.
    const auto until = std::chrono::steady_clock::now() + delay;
    while (!cancellation.IsCancellationRequested() && std::chrono::steady_clock::now() < until) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        co_await QCoro::sleepFor(std::min(left, std::chrono::milliseconds(100)));
    }
}

template <class Step>
auto SteamAccountService::RetryAsync(const char* operation, Step step, CancellationToken cancellation)
    -> decltype(step())
{
    for (int retry = 1;; ++retry) {
        std::exception_ptr failure;
        try {
            co_return co_await step();
        } catch (...) {
            failure = std::current_exception();
        }
        if (retry > 3 || !RetryWorthy(failure) || cancellation.IsCancellationRequested()) {
            std::rethrow_exception(failure);
        }
        Common::Log::Error(LogTag, failure, QStringLiteral("Retry {0} of {1}."), retry, QString::fromLatin1(operation));
        co_await WaitAsync(std::chrono::seconds(retry), cancellation);
        cancellation.ThrowIfCancellationRequested();
    }
}

bool SteamAccountService::IsAccessTokenValid(const std::string& accessToken) const
{
    return SteamClient::IsAccessTokenValid(accessToken, options_.UnixNow());
}

QCoro::Task<> SteamAccountService::EnsureStoreSessionIdAsync(Attempt& attempt, SteamLoginState& state, bool retry,
                                                             CancellationToken cancellation)
{
    const QUrl store = SteamWebHosts::Join(options_.Hosts.Store, QStringLiteral("/"));
    auto read = [&] {
        const auto value = Common::CookiesHelper::GetCookieValue(attempt.Jar, store, QStringLiteral("sessionid"));
        state.SessionId = value ? std::optional<std::string>(value->toStdString()) : std::nullopt;
    };
    read();
    if (state.SessionId && !state.SessionId->empty()) {
        co_return;
    }
    auto fetch = [&]() -> QCoro::Task<int> {
        auto request = std::make_shared<HttpRequestMessage>(
            "GET", SteamWebHosts::Join(options_.Hosts.Store, QStringLiteral("/login/")));
        const HttpResponsePtr response = co_await attempt.Client->SendAsync(request, cancellation);
        EnsureSuccess(*response);
        co_return 0;
    };
    if (retry) {
        co_await RetryAsync("DoLoginV2Async", fetch, cancellation);
    } else {
        co_await fetch();
    }
    read();
}

QCoro::Task<std::pair<std::string, std::uint64_t>> SteamAccountService::GetRSAkeyV2Async(Attempt& attempt,
                                                                                         const std::string& account,
                                                                                         std::string& password,
                                                                                         CancellationToken cancellation)
{
    Proto::CAuthentication_GetPasswordRSAPublicKey_Request request;
    request.set_account_name(account);
    const QByteArray encoded = Base64Of(request);
    const auto reply = co_await RetryAsync(
        "GetRSAkeyV2Async",
        [&]() -> QCoro::Task<Proto::CAuthentication_GetPasswordRSAPublicKey_Response> {
            QUrl url = SteamWebHosts::Join(options_.Hosts.WebApi,
                                           QStringLiteral("/IAuthenticationService/GetPasswordRSAPublicKey/v1"));
            url.setQuery(QStringLiteral("input_protobuf_encoded=") +
                             QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(encoded))),
                         QUrl::StrictMode);
            const HttpResponsePtr response =
                co_await attempt.Client->SendAsync(std::make_shared<HttpRequestMessage>("GET", url), cancellation);
            EnsureSuccess(*response, Text("RsaKeyError", {StatusName(*response)}));
            co_return ParseMessage<Proto::CAuthentication_GetPasswordRSAPublicKey_Response>(response->Content);
        },
        cancellation);
    std::string encrypted;
    try {
        encrypted = SteamPasswordCipher::Encrypt(reply.publickey_mod(), reply.publickey_exp(), password);
    } catch (...) {
        Common::Log::Error(LogTag, std::current_exception(), QStringLiteral("The password could not be encrypted."));
        throw;
    }
    co_return std::make_pair(std::move(encrypted), reply.timestamp());
}

QCoro::Task<Proto::CAuthentication_PollAuthSessionStatus_Response>
SteamAccountService::PollAuthSessionStatusAsync(Attempt& attempt, std::uint64_t clientId, const std::string& requestId,
                                                CancellationToken cancellation)
{
    Proto::CAuthentication_PollAuthSessionStatus_Request request;
    request.set_client_id(clientId);
    request.set_request_id(requestId);
    const QByteArray body = ProtoForm(request);
    co_return co_await RetryAsync(
        "PollAuthSessionStatusAsync",
        [&]() -> QCoro::Task<Proto::CAuthentication_PollAuthSessionStatus_Response> {
            const HttpResponsePtr response = co_await attempt.Client->SendAsync(
                FormPost(SteamWebHosts::Join(options_.Hosts.WebApi,
                                             QStringLiteral("/IAuthenticationService/PollAuthSessionStatus/v1")),
                         body),
                cancellation);
            EnsureSuccess(*response, Text("PollError", {StatusName(*response)}));
            co_return ParseMessage<Proto::CAuthentication_PollAuthSessionStatus_Response>(response->Content);
        },
        cancellation);
}

QCoro::Task<std::optional<Models::FinalizeLoginStatus>>
SteamAccountService::FinalizeLoginAsync(Attempt& attempt, const std::string& nonce, const std::string& sessionId,
                                        CancellationToken cancellation)
{
    const QUrl community = SteamWebHosts::Join(options_.Hosts.Community, QStringLiteral("/login/home/"));
    const QByteArray body = FinalizeForm(nonce, sessionId, community.toEncoded() + "?goto=");
    co_return co_await RetryAsync(
        "FinalizeLoginAsync",
        [&]() -> QCoro::Task<std::optional<Models::FinalizeLoginStatus>> {
            auto request =
                FormPost(SteamWebHosts::Join(options_.Hosts.Login, QStringLiteral("/jwt/finalizelogin")), body);
            request->Headers.Add("Origin", options_.Hosts.Login.adjusted(QUrl::RemovePath).toEncoded());
            const HttpResponsePtr response = co_await attempt.Client->SendAsync(request, cancellation);
            EnsureSuccess(*response, Text("FinalizeError", {StatusName(*response)}));
            auto status = Models::FinalizeLoginStatus::FromJson(response->Content.toStdString());
            if (!status) {
                throw Common::HttpRequestException(Text("FinalizeError", {""}));
            }
            co_return status;
        },
        cancellation);
}

QCoro::Task<> SteamAccountService::TransferCookiesAsync(Attempt& attempt, const Models::FinalizeLoginStatus& status,
                                                        bool retry, CancellationToken cancellation)
{
    if (!status.TransferInfo) {
        co_return;
    }
    for (const Models::TransferInfo& entry : *status.TransferInfo) {
        if (!entry.Url) {
            throw Common::InvalidOperationException(Text("WebMissingTransferUrl"));
        }
        const QUrl url(QString::fromStdString(*entry.Url));
        if (!url.isValid() || url.isRelative()) {
            throw Common::InvalidOperationException(Text("WebMissingTransferUrl"));
        }
        const QString host = url.host();
        if (host.compare(options_.Hosts.HelpHost, Qt::CaseInsensitive) == 0 ||
            host.compare(options_.Hosts.BroadcastHost, Qt::CaseInsensitive) == 0) {
            continue;
        }
        const QByteArray body = TransferForm(entry, status.SteamId.value_or(""));
        auto post = [&]() -> QCoro::Task<int> {
            auto request = FormPost(url, body);
            request->Headers.Set("User-Agent", QByteArray::fromStdString(options_.UserAgent));
            const HttpResponsePtr response = co_await attempt.Client->SendAsync(request, cancellation);
            EnsureSuccess(*response);
            co_return 0;
        };
        if (retry) {
            co_await RetryAsync("DoLoginV2Async", post, cancellation);
        } else {
            co_await post();
        }
    }
}

QCoro::Task<> SteamAccountService::DoLoginV2Async(std::shared_ptr<SteamLoginState> loginState,
                                                  std::optional<Proto::EAuthTokenPlatformType> platformType,
                                                  CancellationToken cancellation)
{
    if (!loginState) {
        throw Common::ArgumentNullException("loginState");
    }
    cancellation.ThrowIfCancellationRequested();
    SteamLoginState& state = *loginState;
    if (platformType == Proto::k_EAuthTokenPlatformType_MobileApp) {
        try {
            co_await DoMobileLoginAsync(loginState, cancellation);
        } catch (const SteamAuthenticationException& e) {
            if (e.Result() != 5 || state.ClientId) {
                throw;
            }
            state.ResetStatus();
            state.Message = Text("InvalidCredentials");
        }
        co_return;
    }
    if (platformType && *platformType != Proto::k_EAuthTokenPlatformType_WebBrowser) {
        throw Common::ArgumentOutOfRangeException(
            "platformType", "Credential login supports explicit WebBrowser or MobileApp platforms.");
    }
    state.Success = false;
    const auto attempt = BeginAttempt(state);
    bool waitForApproval = false;
    std::chrono::milliseconds pollInterval(1000);

    if (state.ClientId) {
        if (state.Requires2FA || state.RequiresEmailAuth) {
            Proto::CAuthentication_UpdateAuthSessionWithSteamGuardCode_Request request;
            request.set_client_id(*state.ClientId);
            request.set_steamid(state.SteamId);
            const Models::Text& code = state.Requires2FA ? state.TwofactorCode : state.EmailCode;
            if (!code) {
                throw Common::ArgumentNullException("value");
            }
            request.set_code(*code);
            request.set_code_type(state.Requires2FA ? Proto::k_EAuthSessionGuardType_DeviceCode
                                                    : Proto::k_EAuthSessionGuardType_EmailCode);
            // Not repeated: a code is good for one try.
            co_await attempt->Client->SendAsync(
                FormPost(SteamWebHosts::Join(
                             options_.Hosts.WebApi,
                             QStringLiteral("/IAuthenticationService/UpdateAuthSessionWithSteamGuardCode/v1")),
                         ProtoForm(request)),
                cancellation);
        } else {
            waitForApproval = true;
        }
    } else {
        if (!state.Username || state.Username->empty() || !state.Password || state.Password->empty()) {
            state.Message = Text("CredentialsRequired");
            co_return;
        }
        if (!IsAscii(*state.Username) || !IsAscii(*state.Password)) {
            state.Message = Text("CredentialsNotAscii");
            co_return;
        }
        co_await EnsureStoreSessionIdAsync(*attempt, state, true, cancellation);
        cancellation.ThrowIfCancellationRequested();

        std::pair<std::string, std::uint64_t> key;
        try {
            key = co_await GetRSAkeyV2Async(*attempt, *state.Username, *state.Password, cancellation);
        } catch (...) {
            state.ClearPassword();
            throw;
        }
        state.ClearPassword();
        if (key.first.empty()) {
            state.Message = Text("LoginRsaFailed");
            state.ResetStatus();
            co_return;
        }
        Proto::CAuthentication_BeginAuthSessionViaCredentials_Request request;
        request.set_device_friendly_name(BrowserDeviceName);
        request.set_account_name(*state.Username);
        request.set_encrypted_password(key.first);
        request.set_encryption_timestamp(key.second);
        request.set_remember_login(true);
        request.set_platform_type(platformType ? Proto::k_EAuthTokenPlatformType_WebBrowser
                                               : Proto::k_EAuthTokenPlatformType_MobileApp);
        request.set_persistence(Proto::k_ESessionPersistence_Persistent);
        request.set_website_id("Community");
        cancellation.ThrowIfCancellationRequested();
        // Never repeated: a second try would count as a second failed sign-in.
        auto post =
            FormPost(SteamWebHosts::Join(options_.Hosts.WebApi,
                                         QStringLiteral("/IAuthenticationService/BeginAuthSessionViaCredentials/v1")),
                     ProtoForm(request));
        post->Headers.Set("User-Agent", QByteArray::fromStdString(options_.UserAgent));
        const HttpResponsePtr response = co_await attempt->Client->SendAsync(post, cancellation);
        cancellation.ThrowIfCancellationRequested();
        const auto eresult = response->Headers.Value("X-eresult");
        const auto reply = ParseMessage<Proto::CAuthentication_BeginAuthSessionViaCredentials_Response>(
            response->IsSuccessStatusCode() ? response->Content : QByteArray());
        state.ClientId = reply.client_id();
        state.SteamId = reply.steamid();
        state.RequestId = BytesOf(reply.request_id());
        if (state.SteamId == 0) {
            const QByteArray code = eresult.value_or(QByteArray());
            if (code == "5") {
                state.Message = Text("InvalidCredentials");
            } else if (code == "20") {
                state.Message = Text("SteamCommunicationError");
            } else if (code == "84") {
                state.Message = Text("LoginTooManyFailures");
            } else {
                state.Message = Text("LoginUnknownError", {code.toStdString()});
            }
            state.ResetStatus();
            co_return;
        }
        if (reply.allowed_confirmations_size() > 0) {
            const auto type = reply.allowed_confirmations(0).confirmation_type();
            if (type == Proto::k_EAuthSessionGuardType_DeviceCode) {
                state.Message = Text("TwoFactorRequired");
                state.Requires2FA = true;
                state.Success = false;
                co_return;
            }
            if (type == Proto::k_EAuthSessionGuardType_EmailCode) {
                const QByteArray steamId = QByteArray::number(static_cast<qulonglong>(state.SteamId));
                auto check = FormPost(SteamWebHosts::Join(options_.Hosts.Login, QStringLiteral("/jwt/checkdevice/") +
                                                                                    QString::fromLatin1(steamId)),
                                      DeviceCheckForm(*state.ClientId, steamId));
                check->Headers.Set("User-Agent", QByteArray::fromStdString(options_.UserAgent));
                const HttpResponsePtr checked = co_await attempt->Client->SendAsync(check, cancellation);
                EnsureSuccess(*checked);
                state.Message = Text("EmailCodeRequired");
                state.RequiresEmailAuth = true;
                state.Success = false;
                co_return;
            }
        }
        waitForApproval = true;
        // Steam's own pace for polling, within reason.
        const float seconds = reply.interval();
        if (std::isfinite(seconds) && seconds > 0) {
            pollInterval = std::chrono::milliseconds(static_cast<std::int64_t>(std::min(seconds, 120.0F) * 1000.0F));
        }
    }

    // Poll: once after a code; on an interval until approved elsewhere or the time limit.
    Proto::CAuthentication_PollAuthSessionStatus_Response poll;
    const auto deadline = options_.Now() + options_.ConfirmationTimeLimit;
    while (true) {
        poll = co_await PollAuthSessionStatusAsync(*attempt, *state.ClientId, StringOf(state.RequestId), cancellation);
        cancellation.ThrowIfCancellationRequested();
        if (poll.new_client_id() != 0) {
            state.ClientId = poll.new_client_id();
        }
        if (!waitForApproval || !poll.refresh_token().empty() || options_.Now() >= deadline) {
            break;
        }
        co_await WaitAsync(pollInterval, cancellation);
        cancellation.ThrowIfCancellationRequested();
    }
    state.AccessToken = poll.access_token();
    state.RefreshToken = poll.refresh_token();
    if (state.RefreshToken->empty()) {
        state.Message = Text(waitForApproval ? "MobileConfirmationPending" : "LoginInvalidCode");
        if (!waitForApproval) {
            state.ResetStatus();
        }
        co_return;
    }

    co_await EnsureStoreSessionIdAsync(*attempt, state, true, cancellation);
    const auto status =
        co_await FinalizeLoginAsync(*attempt, *state.RefreshToken, state.SessionId.value_or(""), cancellation);
    if (!status || !status->SteamId || status->SteamId->empty()) {
        state.Message = Text("FinalizeLoginFailed");
        state.ResetStatus();
        co_return;
    }
    co_await TransferCookiesAsync(*attempt, *status, true, cancellation);
    cancellation.ThrowIfCancellationRequested();

    auto session = std::make_shared<Models::SteamSession>();
    session->SteamId = std::to_string(state.SteamId);
    session->AccessToken = *state.AccessToken;
    session->RefreshToken = *state.RefreshToken;
    session->CookieContainer = attempt->Jar;
    if (sessions_) {
        sessions_->AddOrSetSeesion(session);
    }
    state.Success = true;
    state.Requires2FA = false;
    state.RequiresEmailAuth = false;
    state.PendingFlag = false;
    state.Message.reset();
}

QCoro::Task<QByteArray> SteamAccountService::SendQrLoginRequestAsync(Attempt& attempt, const char* method,
                                                                     const google::protobuf::MessageLite& request,
                                                                     CancellationToken cancellation)
{
    auto post =
        FormPost(SteamWebHosts::Join(options_.Hosts.WebApi, QStringLiteral("/IAuthenticationService/") +
                                                                QString::fromLatin1(method) + QStringLiteral("/v1/")),
                 ProtoForm(request));
    post->Headers.Set("User-Agent", QByteArray::fromStdString(options_.UserAgent));
    const HttpResponsePtr response = co_await attempt.Client->SendAsync(post, cancellation);
    if (!response->IsSuccessStatusCode()) {
        throw SteamHttpStatusException(response->StatusCode,
                                       Text("QrHttpError", {std::to_string(response->StatusCode)}));
    }
    const auto eresult = ReadEResult(*response);
    if (!eresult || *eresult < 0) {
        throw Common::InvalidOperationException(Text("QrInvalidResult"));
    }
    if (*eresult != 1) {
        throw Common::InvalidOperationException(
            Text("QrResultError", {Text(QrResultKey(*eresult)), std::to_string(*eresult)}));
    }
    co_return response->Content;
}

QCoro::Task<>
SteamAccountService::CompleteQrWebLoginAsync(Attempt& attempt, SteamLoginState& state,
                                             const Proto::CAuthentication_PollAuthSessionStatus_Response& poll,
                                             CancellationToken cancellation)
{
    co_await EnsureStoreSessionIdAsync(attempt, state, false, cancellation);
    const auto status =
        co_await FinalizeLoginAsync(attempt, poll.refresh_token(), state.SessionId.value_or(""), cancellation);
    std::uint64_t steamId = 0;
    const std::string text = status && status->SteamId ? *status->SteamId : std::string();
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), steamId);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || error != std::errc() ||
        end != text.data() + text.size() || steamId == 0) {
        throw Common::InvalidOperationException(Text("WebInvalidSteamId"));
    }
    co_await TransferCookiesAsync(attempt, *status, false, cancellation);
    cancellation.ThrowIfCancellationRequested();
    auto session = std::make_shared<Models::SteamSession>();
    session->SteamId = text;
    session->AccessToken = poll.access_token();
    session->RefreshToken = poll.refresh_token();
    session->CookieContainer = attempt.Jar;
    if (sessions_) {
        sessions_->AddOrSetSeesion(session);
    }
    state.SteamId = steamId;
    state.SteamIdText = text;
    state.Username = poll.account_name();
    state.AccessToken = poll.access_token();
    state.RefreshToken = poll.refresh_token();
    state.Message.reset();
    state.Success = true;
}

QCoro::Task<> SteamAccountService::DoLoginWithQRCodeAsync(std::shared_ptr<SteamLoginState> loginState,
                                                          QrDisplay display, Proto::EAuthTokenPlatformType platformType,
                                                          std::optional<std::string> deviceFriendlyName,
                                                          std::uint32_t gamingDeviceType, std::int32_t osType,
                                                          CancellationToken cancellation)
{
    if (!loginState) {
        throw Common::ArgumentNullException("loginState");
    }
    if (!display) {
        throw Common::ArgumentNullException("processSessionFunc");
    }
    if (platformType != Proto::k_EAuthTokenPlatformType_WebBrowser &&
        platformType != Proto::k_EAuthTokenPlatformType_MobileApp) {
        throw Common::ArgumentOutOfRangeException("platformType", "QR login supports WebBrowser or MobileApp tokens.");
    }
    SteamLoginState& state = *loginState;
    state.ResetStatus();
    state.AccessToken.reset();
    state.RefreshToken.reset();
    state.Cookies.reset();
    state.SteamIdText.reset();
    state.Message.reset();
    state.SteamId = 0;
    cancellation.ThrowIfCancellationRequested();
    const auto attempt = BeginAttempt(state);
    const auto deadline = options_.Now() + options_.ConfirmationTimeLimit;
    const auto timedOut = [&] { return options_.Now() >= deadline; };

    const std::string name =
        deviceFriendlyName ? *deviceFriendlyName : QUuid::createUuid().toString(QUuid::Id128).toStdString();
    Proto::CAuthentication_BeginAuthSessionViaQR_Request begin;
    begin.set_device_friendly_name(name);
    begin.set_platform_type(platformType);
    auto* details = begin.mutable_device_details();
    details->set_device_friendly_name(name);
    details->set_platform_type(platformType);
    details->set_os_type(osType);
    details->set_gaming_device_type(gamingDeviceType);
    auto session = ParseMessage<Proto::CAuthentication_BeginAuthSessionViaQR_Response>(
        co_await SendQrLoginRequestAsync(*attempt, "BeginAuthSessionViaQR", begin, cancellation));
    if (session.client_id() == 0 || session.request_id().empty() || IsBlank(session.challenge_url())) {
        state.Message = Text("QrSessionFailed");
        co_return;
    }
    state.ClientId = session.client_id();
    state.RequestId = BytesOf(session.request_id());
    cancellation.ThrowIfCancellationRequested();
    if (!co_await display(session)) {
        state.Message = Text("QrCanceled");
        co_return;
    }
    std::chrono::milliseconds interval(1000);
    const float seconds = session.interval();
    if (std::isfinite(seconds) && seconds > 0) {
        interval = std::chrono::milliseconds(static_cast<std::int64_t>(std::min(seconds, 120.0F) * 1000.0F));
    }
    while (true) {
        if (timedOut()) {
            state.Message = Text("QrTimeout");
            co_return;
        }
        Proto::CAuthentication_PollAuthSessionStatus_Request request;
        request.set_client_id(session.client_id());
        request.set_request_id(session.request_id());
        const auto poll = ParseMessage<Proto::CAuthentication_PollAuthSessionStatus_Response>(
            co_await SendQrLoginRequestAsync(*attempt, "PollAuthSessionStatus", request, cancellation));
        if (!poll.access_token().empty() && !poll.refresh_token().empty()) {
            co_await CompleteQrWebLoginAsync(*attempt, state, poll, cancellation);
            co_return;
        }
        bool changed = false;
        if (poll.new_client_id() != 0 && poll.new_client_id() != session.client_id()) {
            session.set_client_id(poll.new_client_id());
            state.ClientId = poll.new_client_id();
            changed = true;
        }
        if (!poll.new_challenge_url().empty() && poll.new_challenge_url() != session.challenge_url()) {
            session.set_challenge_url(poll.new_challenge_url());
            changed = true;
        }
        if (changed) {
            cancellation.ThrowIfCancellationRequested();
            if (!co_await display(session)) {
                state.Message = Text("QrCanceled");
                co_return;
            }
        }
        co_await WaitAsync(interval, cancellation);
        cancellation.ThrowIfCancellationRequested();
    }
}

QCoro::Task<QByteArray> SteamAccountService::SendQrAuthRequestAsync(Common::HttpClient& client, const char* method,
                                                                    const std::string* accessToken,
                                                                    const google::protobuf::MessageLite& request,
                                                                    CancellationToken cancellation)
{
    const QByteArray encoded = Base64Of(request);
    const bool get = std::string_view(method) == "GetPasswordRSAPublicKey";
    QUrl url = SteamWebHosts::Join(options_.Hosts.WebApi, QStringLiteral("/IAuthenticationService/") +
                                                              QString::fromLatin1(method) + QStringLiteral("/v1/"));
    auto message = std::make_shared<HttpRequestMessage>(get ? "GET" : "POST", url);
    if (get) {
        url.setQuery(QStringLiteral("origin=SteamMobile&input_protobuf_encoded=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(encoded))),
                     QUrl::StrictMode);
        message->RequestUri = url;
    } else {
        const QByteArray boundary = QByteArray::fromStdString(Models::GetRandomHexNumber(32));
        QByteArray body;
        const auto part = [&](const char* name, const QByteArray& value) {
            body +=
                "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
        };
        part("input_protobuf_encoded", encoded);
        if (accessToken) {
            part("access_token", QByteArray::fromStdString(*accessToken));
        }
        body += "--" + boundary + "--\r\n";
        message->Headers.Set("Content-Type", "multipart/form-data; boundary=" + boundary);
        message->Content = std::move(body);
    }
    message->Headers.Set("User-Agent", "okhttp/4.9.2");
    message->Headers.Set("Cookie", "mobileClient=android; mobileClientVersion=777777 3.10.3");
    const HttpResponsePtr response = co_await client.SendAsync(message, cancellation);
    if (!response->IsSuccessStatusCode()) {
        throw SteamHttpStatusException(response->StatusCode, "Steam authentication request failed (HTTP " +
                                                                 std::to_string(response->StatusCode) + ").");
    }
    const auto eresult = ReadEResult(*response);
    if (eresult) {
        if (*eresult < 0) {
            throw Common::InvalidOperationException(MissingEResult);
        }
        if (*eresult != 1) {
            throw SteamAuthenticationException(*eresult);
        }
    } else if (!get) {
        throw Common::InvalidOperationException(MissingEResult);
    }
    co_return response->Content;
}

QCoro::Task<> SteamAccountService::DoMobileLoginAsync(std::shared_ptr<SteamLoginState> loginState,
                                                      CancellationToken cancellation)
{
    if (!loginState) {
        throw Common::ArgumentNullException("loginState");
    }
    SteamLoginState& state = *loginState;
    state.Success = false;
    const auto attempt = BeginAttempt(state);
    Common::HttpClient& client = *attempt->Client;
    const auto hasType = [](const Proto::CAuthentication_BeginAuthSessionViaCredentials_Response& reply, int type) {
        for (const auto& confirmation : reply.allowed_confirmations()) {
            if (confirmation.confirmation_type() == type) {
                return true;
            }
        }
        return false;
    };
    if (!state.ClientId) {
        state.AccessToken.reset();
        state.RefreshToken.reset();
        if (IsBlank(state.Username) || !state.Password || state.Password->empty()) {
            state.Message = Text("CredentialsRequired");
            co_return;
        }
        if (!IsAscii(*state.Username) || !IsAscii(*state.Password)) {
            state.Message = Text("CredentialsNotAscii");
            co_return;
        }
        Proto::CAuthentication_GetPasswordRSAPublicKey_Request keyRequest;
        keyRequest.set_account_name(*state.Username);
        const auto key = ParseMessage<Proto::CAuthentication_GetPasswordRSAPublicKey_Response>(
            co_await SendQrAuthRequestAsync(client, "GetPasswordRSAPublicKey", nullptr, keyRequest, cancellation));
        if (key.publickey_exp().empty() || key.publickey_mod().empty() || key.timestamp() == 0) {
            state.ClearPassword();
            throw Common::InvalidOperationException("Steam did not return a valid password encryption key.");
        }
        std::string encrypted;
        try {
            encrypted = SteamPasswordCipher::Encrypt(key.publickey_mod(), key.publickey_exp(), *state.Password);
        } catch (...) {
            state.ClearPassword();
            throw;
        }
        state.ClearPassword();
        Proto::CAuthentication_BeginAuthSessionViaCredentials_Request request;
        request.set_account_name(*state.Username);
        request.set_encrypted_password(encrypted);
        request.set_encryption_timestamp(key.timestamp());
        request.set_website_id("Mobile");
        request.set_platform_type(Proto::k_EAuthTokenPlatformType_MobileApp);
        request.set_device_friendly_name("Android Device");
        auto* details = request.mutable_device_details();
        details->set_device_friendly_name("Android Device");
        details->set_platform_type(Proto::k_EAuthTokenPlatformType_MobileApp);
        details->set_os_type(-500);
        details->set_gaming_device_type(528);
        request.set_remember_login(true);
        request.set_persistence(Proto::k_ESessionPersistence_Persistent);
        const auto reply = ParseMessage<Proto::CAuthentication_BeginAuthSessionViaCredentials_Response>(
            co_await SendQrAuthRequestAsync(client, "BeginAuthSessionViaCredentials", nullptr, request, cancellation));
        if (reply.client_id() == 0 || reply.steamid() == 0 || reply.request_id().empty()) {
            throw Common::InvalidOperationException("Steam did not return a valid mobile login session.");
        }
        state.ClientId = reply.client_id();
        state.SteamId = reply.steamid();
        state.RequestId = BytesOf(reply.request_id());
        state.Requires2FA = hasType(reply, Proto::k_EAuthSessionGuardType_DeviceCode);
        state.RequiresEmailAuth = !state.Requires2FA && hasType(reply, Proto::k_EAuthSessionGuardType_EmailCode);
        const Models::Text& code = state.Requires2FA ? state.TwofactorCode : state.EmailCode;
        if ((state.Requires2FA || state.RequiresEmailAuth) && IsBlank(code) &&
            !hasType(reply, Proto::k_EAuthSessionGuardType_DeviceConfirmation) &&
            !hasType(reply, Proto::k_EAuthSessionGuardType_EmailConfirmation)) {
            state.Message = Text(state.Requires2FA ? "TwoFactorRequired" : "EmailCodeRequired");
            co_return;
        }
    }
    if (state.Requires2FA || state.RequiresEmailAuth) {
        const Models::Text& code = state.Requires2FA ? state.TwofactorCode : state.EmailCode;
        if (!IsBlank(code)) {
            Proto::CAuthentication_UpdateAuthSessionWithSteamGuardCode_Request request;
            request.set_client_id(*state.ClientId);
            request.set_steamid(state.SteamId);
            request.set_code(*code);
            request.set_code_type(state.Requires2FA ? Proto::k_EAuthSessionGuardType_DeviceCode
                                                    : Proto::k_EAuthSessionGuardType_EmailCode);
            co_await SendQrAuthRequestAsync(client, "UpdateAuthSessionWithSteamGuardCode", nullptr, request,
                                            cancellation);
            state.Requires2FA = false;
            state.RequiresEmailAuth = false;
        }
    }
    if (!state.RefreshToken || state.RefreshToken->empty()) {
        if (!state.RequestId || !state.ClientId) {
            throw Common::InvalidOperationException("Steam mobile login session is missing.");
        }
        Proto::CAuthentication_PollAuthSessionStatus_Request request;
        request.set_client_id(*state.ClientId);
        request.set_request_id(StringOf(state.RequestId));
        const auto poll = ParseMessage<Proto::CAuthentication_PollAuthSessionStatus_Response>(
            co_await SendQrAuthRequestAsync(client, "PollAuthSessionStatus", nullptr, request, cancellation));
        if (poll.new_client_id() != 0) {
            state.ClientId = poll.new_client_id();
        }
        if (poll.refresh_token().empty()) {
            state.Message = Text("MobileConfirmationPending");
            co_return;
        }
        state.RefreshToken = poll.refresh_token();
        state.AccessToken = poll.access_token();
    }
    state.Requires2FA = false;
    state.RequiresEmailAuth = false;
    if (!state.AccessToken || state.AccessToken->empty()) {
        Proto::CAuthentication_AccessToken_GenerateForApp_Request request;
        request.set_refresh_token(*state.RefreshToken);
        request.set_steamid(state.SteamId);
        const auto reply = ParseMessage<Proto::CAuthentication_AccessToken_GenerateForApp_Response>(
            co_await SendQrAuthRequestAsync(client, "GenerateAccessTokenForApp", nullptr, request, cancellation));
        state.AccessToken = reply.access_token();
    }
    if (ValidateQrAccessToken(*state.AccessToken, options_.UnixNow()) != state.SteamId) {
        throw Common::InvalidOperationException("Steam returned a mobile token for an unexpected account.");
    }
    state.Success = true;
    state.Message.reset();
}

QCoro::Task<Proto::CAuthentication_GetAuthSessionInfo_Response>
SteamAccountService::GetQrAuthSessionInfoAsync(std::string accessToken, Models::SteamLoginQrChallenge challenge,
                                               CancellationToken cancellation)
{
    ValidateQrChallenge(challenge);
    ValidateQrAccessToken(accessToken, options_.UnixNow());
    Proto::CAuthentication_GetAuthSessionInfo_Request request;
    request.set_client_id(challenge.ClientId);
    co_return ParseMessage<Proto::CAuthentication_GetAuthSessionInfo_Response>(
        co_await SendQrAuthRequestAsync(*plainClient_, "GetAuthSessionInfo", &accessToken, request, cancellation));
}

QCoro::Task<> SteamAccountService::ApproveQrAuthSessionAsync(std::string accessToken,
                                                             Models::SteamLoginQrChallenge challenge,
                                                             std::uint64_t steamId,
                                                             std::vector<std::uint8_t> sharedSecret, bool persistent,
                                                             bool confirm, CancellationToken cancellation)
{
    ValidateQrChallenge(challenge);
    if (steamId == 0 || ValidateQrAccessToken(accessToken, options_.UnixNow()) != steamId) {
        throw Common::ArgumentException("The mobile access token does not belong to the selected Steam account.",
                                        "steamId");
    }
    if (sharedSecret.empty()) {
        throw Common::ArgumentException("A Steam Guard shared secret is required.", "sharedSecret");
    }
    cancellation.ThrowIfCancellationRequested();
    auto signature = CreateQrAuthSignature(challenge, steamId, sharedSecret);
    OPENSSL_cleanse(sharedSecret.data(), sharedSecret.size());
    Proto::CAuthentication_UpdateAuthSessionWithMobileConfirmation_Request request;
    request.set_version(challenge.Version);
    request.set_client_id(challenge.ClientId);
    request.set_steamid(steamId);
    request.set_signature(signature.data(), signature.size());
    OPENSSL_cleanse(signature.data(), signature.size());
    request.set_confirm(confirm);
    request.set_persistence(persistent ? Proto::k_ESessionPersistence_Persistent
                                       : Proto::k_ESessionPersistence_Ephemeral);
    co_await SendQrAuthRequestAsync(*plainClient_, "UpdateAuthSessionWithMobileConfirmation", &accessToken, request,
                                    cancellation);
}

QCoro::Task<std::optional<std::string>> SteamAccountService::RefreshAccessToken(std::uint64_t steamId,
                                                                                std::string refreshToken)
{
    const HttpResponsePtr response = co_await plainClient_->SendAsync(
        FormPost(SteamWebHosts::Join(options_.Hosts.WebApi,
                                     QStringLiteral("/IAuthenticationService/GenerateAccessTokenForApp/v1/")),
                 RefreshForm(refreshToken, steamId)));
    nlohmann::json root;
    try {
        root = Common::ParseJsonWithin<nlohmann::json>(
            std::string_view(response->Content.constData(), response->Content.size()), Common::JsonReadDepth);
    } catch (const Common::JsonException& e) {
        throw Common::FormatException(std::string("The token refresh reply is not JSON: ") + e.what());
    }
    if (!root.is_object()) {
        co_return std::nullopt;
    }
    const auto inner = root.find("response");
    if (inner == root.end() || !inner->is_object()) {
        co_return std::nullopt;
    }
    const auto token = inner->find("access_token");
    if (token == inner->end() || !token->is_string() || IsBlank(token->get<std::string>())) {
        co_return std::nullopt;
    }
    co_return token->get<std::string>();
}

QCoro::Task<std::optional<bool>> SteamAccountService::CheckAccountPhoneStatus(std::string accessToken)
{
    const HttpResponsePtr response = co_await plainClient_->SendAsync(
        FormPost(SteamWebHosts::Join(options_.Hosts.WebApi, QStringLiteral("/IPhoneService/AccountPhoneStatus/v1")),
                 AccessTokenForm(accessToken)));
    if (!response->IsSuccessStatusCode()) {
        co_return std::nullopt;
    }
    nlohmann::json root;
    try {
        root = Common::ParseJsonWithin<nlohmann::json>(
            std::string_view(response->Content.constData(), response->Content.size()), Common::JsonReadDepth);
    } catch (const Common::JsonException& e) {
        throw Common::FormatException(std::string("The phone status reply is not JSON: ") + e.what());
    }
    const auto inner = root.is_object() ? root.find("response") : root.end();
    if (inner == root.end() || !inner->is_object()) {
        co_return false;
    }
    const auto verified = inner->find("verified_phone");
    if (verified == inner->end()) {
        co_return false;
    }
    if (!verified->is_boolean()) {
        throw Common::InvalidOperationException("\"verified_phone\" is not a JSON boolean.");
    }
    co_return verified->get<bool>();
}

} // namespace Veyra::SteamClient
