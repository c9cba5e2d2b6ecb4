// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/client/MicroServiceClient.h"

#include "web-service/client/ServiceRsaKey.h"

#include "common/base/system/Exceptions.h"
#include "common/core/http/CurlHttpHandler.h"

#include <QHostAddress>

namespace Veyra::Zentrix::WebService {

namespace {

QString Number(std::int64_t value)
{
    return QString::number(value);
}

ApiSendOptions Switches(bool encrypted, bool signedIn, bool allowEmpty, bool retry,
                        std::optional<QString> errorAppendText = std::nullopt)
{
    ApiSendOptions options;
    options.Encrypted = encrypted;
    options.Anonymous = !signedIn;
    options.ShowError = true;
    options.ErrorAppendText = std::move(errorAppendText);
    options.AllowEmptyContent = allowEmpty;
    options.Retry = retry;
    return options;
}

QUrl ParseBaseAddress(const QString& text)
{
    QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
        return QUrl();
    }
    // Relative request paths resolve below the base address's own path.
    if (!url.path().endsWith(QLatin1Char('/'))) {
        url.setPath(url.path() + QLatin1Char('/'));
    }
    return url;
}

} // namespace

MicroServiceClient::MicroServiceClient(std::shared_ptr<Common::ILoggerFactory> loggerFactory,
                                       std::shared_ptr<Common::IHttpClientFactory> clientFactory,
                                       std::shared_ptr<Common::IHttpPlatformHelperService> httpPlatform,
                                       std::shared_ptr<IUserManager> userManager, std::shared_ptr<Common::IToast> toast,
                                       std::shared_ptr<Common::IModelValidator> validator,
                                       MicroServiceClientOptions options)
    : Common::GeneralHttpClientFactory(loggerFactory->CreateLogger(QStringLiteral("MicroServiceClient")), httpPlatform,
                                       std::move(clientFactory), ClientName()),
      userManager_(std::move(userManager)), toast_(std::move(toast)),
      platformLogger_(loggerFactory->CreateLogger(QStringLiteral("ApiConnectionPH"))), options_(std::move(options)),
      baseAddress_(ParseBaseAddress(options_.ApiBaseUrl)),
      connection_(loggerFactory->CreateLogger(QStringLiteral("ApiConnection")), *this, std::move(httpPlatform),
                  std::move(validator))
{
    if (!userManager_) {
        throw Common::ArgumentNullException("userManager");
    }
    if (!options_.Now) {
        options_.Now = [] { return Common::DateTime::Now(); };
    }
    if (!options_.CreateEchoClient) {
        options_.CreateEchoClient = [] {
            return std::make_shared<Common::HttpClient>(std::make_shared<Common::CurlHttpHandler>());
        };
    }
}

// ---- the pipeline's platform role ----

std::shared_ptr<Common::HttpClient> MicroServiceClient::CreateClient(Common::HttpHandlerCategory)
{
    if (!IsAvailable()) {
        throw Common::ArgumentNullException("uriString", "The web service's address is not configured.");
    }
    std::shared_ptr<Common::HttpClient> client = Common::GeneralHttpClientFactory::CreateClient(
        std::optional(ClientName()), Common::HttpHandlerCategory::Default);
    if (!client) {
        throw Common::InvalidOperationException("No HTTP client for the web service.");
    }
    // A shared client: its defaults are set before its first request only.
    const QByteArray agent = http_->UserAgent().toUtf8();
    if (!agent.isEmpty() && !client->DefaultRequestHeaders().Contains("User-Agent")) {
        client->DefaultRequestHeaders().Set("User-Agent", agent);
    }
    client->SetDefaultRequestVersion(Common::HttpVersion{2, 0});
    return client;
}

RsaPublicKey MicroServiceClient::RSA()
{
    std::lock_guard lock(rsaMutex_);
    if (!rsa_) {
        try {
            rsa_ = ServiceRsaKey::FromCompact(options_.RSASecret);
        } catch (...) {
            platformLogger_->Log(Common::LogLevel::Error, {}, std::current_exception(),
                                 QStringLiteral("IsNotOfficialChannelPackage"), {});
            throw ApiRspCodeException(ApiRspCode::IsNotOfficialChannelPackage);
        }
    }
    return *rsa_;
}

QCoro::Task<std::optional<Common::JWTEntity>> MicroServiceClient::GetAuthTokenAsync()
{
    std::optional<Common::JWTEntity> token = co_await userManager_->GetAuthTokenAsync();
    co_return token;
}

QCoro::Task<void> MicroServiceClient::SignOutAsync()
{
    co_await userManager_->SignOutAsync();
}

QCoro::Task<void> MicroServiceClient::SaveAuthTokenAsync(Common::JWTEntity token)
{
    std::optional<CurrentUser> user = co_await userManager_->GetCurrentUserAsync(true);
    if (!user) {
        co_return;
    }
    user->AuthToken = std::move(token);
    co_await userManager_->SetCurrentUserAsync(std::move(user));
}

QCoro::Task<void> MicroServiceClient::OnLoginedAsync(LoginOrRegisterResponse response)
{
    std::optional<std::string> phone = response.PhoneNumber;
    co_await OnLoginedAsync(std::move(phone), std::move(response));
}

QCoro::Task<void> MicroServiceClient::OnLoginedAsync(std::optional<std::string> phoneNumber,
                                                     LoginOrRegisterResponse response)
{
    if (response.User) {
        co_await userManager_->SetCurrentUserInfoAsync(response.User, true);
    }
    CurrentUser user;
    user.UserId = response.User ? response.User->Id : Common::Guid();
    user.AuthToken = response.AuthToken;
    user.PhoneNumber = phoneNumber.value_or(std::string());
    co_await userManager_->SetCurrentUserAsync(std::move(user));
}

QCoro::Task<ApiRsp<Common::JWTEntity>> MicroServiceClient::RefreshTokenAsync(QString refreshToken)
{
    if (refreshToken.isEmpty()) {
        throw Common::ArgumentNullException("refresh_token");
    }
    ApiRsp<Common::JWTEntity> rsp = co_await RefreshToken(std::move(refreshToken));
    co_return rsp;
}

std::optional<DeviceIdentifiers> MicroServiceClient::GetDeviceIds()
{
    if (!options_.DeviceIds) {
        return std::nullopt;
    }
    return options_.DeviceIds();
}

void MicroServiceClient::ShowErrorToast(const QString& message)
{
    if (toast_) {
        toast_->Show(Common::ToastIcon::Error, message);
    }
}

// ---- endpoints ----

QCoro::Task<ApiRsp<Common::PagedModel<ArticleItemDTO>>>
MicroServiceClient::Order(std::optional<Common::Guid> id, std::int32_t n1, std::int32_t n2, std::int32_t n3)
{
    QString path = QStringLiteral("basic/article/order/") + Number(n1) + QLatin1Char('/') + Number(n2) +
                   QLatin1Char('/') + Number(n3);
    if (id) {
        path += QLatin1Char('/') + QString::fromStdString(id->ToString('D'));
    }
    // The home page shows a failure beside its articles: no toast says it again.
    ApiSendOptions options = Switches(false, false, true, false);
    options.ShowError = false;
    co_return co_await connection_.SendAsync<Common::PagedModel<ArticleItemDTO>>({}, "GET", std::move(path),
                                                                                 std::move(options));
}

QCoro::Task<ApiRsp<AppVersionDTO>> MicroServiceClient::CheckUpdate(Common::Platform platform, Common::DeviceIdiom idiom,
                                                                   std::int32_t major, std::int32_t minor,
                                                                   std::int32_t build, std::int32_t a, std::uint8_t c)
{
    const QString path = QStringLiteral("basic/versions/") + Number(static_cast<std::int32_t>(platform)) +
                         QLatin1Char('/') + Number(static_cast<std::int32_t>(idiom)) + QLatin1Char('/') + Number(a) +
                         QLatin1Char('/') + Number(major) + QLatin1Char('/') + Number(minor) + QLatin1Char('/') +
                         Number(build) + QLatin1Char('/') + Number(c);
    co_return co_await connection_.SendAsync<AppVersionDTO>({}, "GET", path, Switches(false, false, true, false));
}

QCoro::Task<ApiRsp<Common::PagedModel<OfficialMessageItemDTO>>>
MicroServiceClient::GetMessage(std::optional<ClientPlatform> platform, std::optional<OfficialMessageType> type,
                               std::int32_t current, std::int32_t pageSize)
{
    const QString path = QStringLiteral("basic/officialmessage/message?clientPlatform=") +
                         (platform ? Number(static_cast<std::int64_t>(*platform)) : QString()) +
                         QStringLiteral("&messageType=") +
                         (type ? Number(static_cast<std::int64_t>(*type)) : QString()) + QStringLiteral("&current=") +
                         Number(current) + QStringLiteral("&pageSize=") + Number(pageSize);
    co_return co_await connection_.SendAsync<Common::PagedModel<OfficialMessageItemDTO>>(
        {}, "GET", path, Switches(false, false, false, true));
}

QCoro::Task<ApiRsp<>> MicroServiceClient::Record(ActiveUserRecordDTO record)
{
    co_return co_await connection_.SendAsync<void>({}, "POST", QStringLiteral("bigdataanalysis/activeusers"), &record,
                                                   Switches(true, false, true, false));
}

QCoro::Task<ApiRsp<LoginOrRegisterResponse>> MicroServiceClient::LoginOrRegister(LoginOrRegisterRequest request)
{
    co_return co_await connection_.SendAsync<LoginOrRegisterResponse>(
        {}, "POST", QStringLiteral("identity/v1/account/loginorregister"), &request,
        Switches(true, false, false, false));
}

QCoro::Task<ApiRsp<Common::JWTEntity>> MicroServiceClient::RefreshToken(QString refreshToken)
{
    RefreshTokenRequest request;
    request.RefreshToken = refreshToken.toStdString();
    // The pipeline's refresh behind a refused call: it shows nothing itself, as the call it
    // serves shows its own failure (one failure, one message).
    ApiSendOptions options = Switches(true, false, true, false);
    options.ShowError = false;
    co_return co_await connection_.SendAsync<Common::JWTEntity>(
        {}, "POST", QStringLiteral("identity/account/refreshtoken"), &request, std::move(options));
}

QCoro::Task<ApiRsp<Common::JWTEntity>>
MicroServiceClient::GenerateServerSideProxyToken(Common::CancellationToken cancellation)
{
    co_return co_await connection_.SendAsync<Common::JWTEntity>(
        std::move(cancellation), "POST", QStringLiteral("identity/v1/account/serversideproxytoken"),
        Switches(true, true, false, false));
}

QCoro::Task<ApiRsp<>> MicroServiceClient::SignOut()
{
    co_return co_await connection_.SendAsync<void>({}, "GET", QStringLiteral("identity/manage/signout"),
                                                   Switches(false, true, true, false));
}

QCoro::Task<ApiRsp<IdentityUserInfoDTO>> MicroServiceClient::RefreshUserInfo()
{
    co_return co_await connection_.SendAsync<IdentityUserInfoDTO>(
        {}, "GET", QStringLiteral("identity/v1/manage/refreshuserinfo"), Switches(true, true, false, false));
}

QCoro::Task<ApiRsp<XunYouVipEndTimeResponse>> MicroServiceClient::GetXunYouVipEndTime()
{
    co_return co_await connection_.SendAsync<XunYouVipEndTimeResponse>(
        {}, "GET", QStringLiteral("identity/v1/manage/xunyouvipendtime"), Switches(true, true, false, false));
}

QCoro::Task<ApiRsp<>> MicroServiceClient::SendSmsCore(SendSmsRequest request)
{
    co_return co_await connection_.SendAsync<void>({}, "POST", QStringLiteral("identity/vcodes/sms"), &request,
                                                   Switches(true, true, true, false));
}

QCoro::Task<ApiRsp<>> MicroServiceClient::SendSms(SendSmsRequest request)
{
    co_return co_await smsThrottle_.SendSms(options_.Now(), std::move(request),
                                            [this](SendSmsRequest r) { return SendSmsCore(std::move(r)); });
}

QCoro::Task<ApiRsp<std::vector<AccelerateProjectGroupDTO>>> MicroServiceClient::All()
{
    GetAccelerateProjectGroupRequest request;
    co_return co_await connection_.SendAsync<std::vector<AccelerateProjectGroupDTO>>(
        {}, "POST", QStringLiteral("accelerator/projectgroups"), &request, Switches(false, true, false, true));
}

QCoro::Task<ApiRsp<std::vector<AdvertisementDTO>>> MicroServiceClient::All(AdvertisementType type)
{
    GetAccelerateProjectGroupRequest request;
    request.ADType = type;
    request.Version = 3;
    // The home page shows a failure in the banners' place: no toast says it again.
    ApiSendOptions options = Switches(false, true, false, true);
    options.ShowError = false;
    co_return co_await connection_.SendAsync<std::vector<AdvertisementDTO>>(
        {}, "POST", QStringLiteral("accelerator/projectgroups"), &request, std::move(options));
}

QCoro::Task<ApiRsp<Common::PagedModel<ScriptDTO>>>
MicroServiceClient::Query(QString name, std::int32_t n1, std::int32_t n2, std::optional<QString> errorAppendText)
{
    // The user's search text stays one path segment: "/", "?", "#" and "%" cannot change the
    // address that is requested.
    const QString path = QStringLiteral("accelerator/scripts/") + Number(n1) + QLatin1Char('/') + Number(n2) +
                         QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(name));
    co_return co_await connection_.SendAsync<Common::PagedModel<ScriptDTO>>(
        {}, "GET", path, Switches(false, true, false, true, std::move(errorAppendText)));
}

QCoro::Task<ApiRsp<std::vector<ScriptInfoDTO>>> MicroServiceClient::GetInfoByIds(std::optional<QString> errorAppendText,
                                                                                 std::vector<Common::Guid> ids)
{
    if (ids.empty()) {
        co_return ApiRsp<std::vector<ScriptInfoDTO>>(std::vector<ScriptInfoDTO>());
    }
    co_return co_await connection_.SendAsync<std::vector<ScriptInfoDTO>>(
        {}, "POST", QStringLiteral("accelerator/scripts"), &ids,
        Switches(false, false, false, true, std::move(errorAppendText)));
}

QCoro::Task<ApiRsp<ScriptDTO>> MicroServiceClient::GM(std::optional<QString> errorAppendText)
{
    co_return co_await connection_.SendAsync<ScriptDTO>(
        {}, "GET", QStringLiteral("accelerator/scripts/gm"),
        Switches(false, false, false, true, std::move(errorAppendText)));
}

QCoro::Task<ApiRsp<std::string>> MicroServiceClient::GetMyIP(bool ipv4, bool ipv6)
{
    QUrl endpoint;
    if (ipv4) {
        endpoint = options_.MyIPv4Url;
    } else if (ipv6) {
        endpoint = options_.MyIPv6Url;
    } else {
        co_return ApiRsp<std::string>(ApiRspCode::OK);
    }
    std::exception_ptr failure;
    QByteArray reply;
    try {
        if (!endpoint.isValid() || endpoint.isRelative()) {
            throw Common::ArgumentNullException("uriString", "The address-echo service is not configured.");
        }
        std::shared_ptr<Common::HttpClient> client = options_.CreateEchoClient();
        client->SetTimeout(options_.MyIPTimeout);
        reply = co_await client->GetByteArrayAsync(endpoint);
        client->Dispose();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The caller of an address probe wants an answer, not an exception.
        ApiRsp<std::string> rsp(failure);
        co_return rsp;
    }
    const QString text = QString::fromUtf8(reply).trimmed();
    QHostAddress address;
    if (!text.isEmpty() && address.setAddress(text)) {
        co_return ApiRsp<std::string>(text.toStdString());
    }
    co_return ApiRsp<std::string>(ApiRspCode::OK);
}

QCoro::Task<ApiRsp<std::vector<UserAuthenticatorResponse>>> MicroServiceClient::GetAuthenticators()
{
    co_return co_await connection_.SendAsync<std::vector<UserAuthenticatorResponse>>(
        {}, "GET", QStringLiteral("authenticator/authenticators"), Switches(true, true, false, true));
}

QCoro::Task<ApiRsp<UserAuthenticatorPushResponse>>
MicroServiceClient::SyncAuthenticatorsToCloud(UserAuthenticatorPushRequest request)
{
    co_return co_await connection_.SendAsync<UserAuthenticatorPushResponse>(
        {}, "POST", QStringLiteral("authenticator/authenticators/synctocloud"), &request,
        Switches(true, true, false, false));
}

QCoro::Task<ApiRsp<>> MicroServiceClient::SetIndependentPassword(UserAuthenticatorIndependentPasswordSetRequest request)
{
    co_return co_await connection_.SendAsync<void>({}, "POST", QStringLiteral("/authenticator/independentpasswords"),
                                                   &request, Switches(true, true, true, false));
}

QCoro::Task<ApiRsp<>>
MicroServiceClient::ResetIndependentPassword(UserAuthenticatorIndependentPasswordResetRequest request)
{
    co_return co_await connection_.SendAsync<void>({}, "PUT", QStringLiteral("authenticator/independentpasswords"),
                                                   &request, Switches(true, true, true, false));
}

QCoro::Task<ApiRsp<bool>>
MicroServiceClient::VerifyIndependentPassword(UserAuthenticatorIndependentPasswordVerifyRequest request)
{
    co_return co_await connection_.SendAsync<bool>({}, "POST",
                                                   QStringLiteral("authenticator/independentpasswords/verify"),
                                                   &request, Switches(true, true, false, false));
}

QCoro::Task<ApiRsp<std::string>> MicroServiceClient::GetIndependentPasswordQuestion()
{
    co_return co_await connection_.SendAsync<std::string>(
        {}, "GET", QStringLiteral("authenticator/independentpasswords/getquestion"), Switches(true, true, false, true));
}

QCoro::Task<ApiRsp<std::vector<UserAuthenticatorDeleteBackupResponse>>>
MicroServiceClient::GetAuthenticatorDeleteBackups()
{
    co_return co_await connection_.SendAsync<std::vector<UserAuthenticatorDeleteBackupResponse>>(
        {}, "GET", QStringLiteral("authenticator/deletebackups"), Switches(true, true, false, true));
}

QCoro::Task<ApiRsp<>>
MicroServiceClient::RecoverAuthenticatorsFromDeleteBackups(UserAuthenticatorDeleteBackupRecoverRequest request)
{
    co_return co_await connection_.SendAsync<void>({}, "POST", QStringLiteral("authenticator/deletebackups/recover"),
                                                   &request, Switches(true, true, true, false));
}

QCoro::Task<ApiRsp<Common::JWTEntity>> MicroServiceClient::GetShopUserTokenAsync()
{
    co_return co_await connection_.GetShopUserTokenAsync({});
}

} // namespace Veyra::Zentrix::WebService
