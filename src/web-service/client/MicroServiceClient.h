// SPDX-License-Identifier: GPL-3.0-or-later
// The one web-service client object of the process: it owns the request pipeline, plays the
// pipeline's platform role (HTTP clients, the service's RSA key, the signed-in user's tokens,
// sign-in bookkeeping, device identifiers, the display of failures) and offers one operation per
// endpoint of the service with the endpoint's fixed method, path and switches.
//
// Configuration, never code: the service's base address and its RSA public key come from the
// options (the host reads them from the settings). Without a base address the client is
// unavailable: it is still created, IsAvailable() is false, and every call ends with a failed
// envelope (1006, "uriString") instead of reaching the network; without a usable key every
// encrypted call ends with 1018.
//
// Threads: every operation may be called from any coroutine of the thread that drives the HTTP
// clients; none blocks and none throws for a service, network or decoding failure (only the user
// store's own failures, and an upload answer that does not match its files, reach the caller).
#pragma once

#include "web-service/client/ApiConnection.h"
#include "web-service/client/AuthMessageClientHelper.h"
#include "web-service/client/IApiConnectionPlatformHelper.h"
#include "web-service/client/IUserManager.h"

#include "common/base/primitives/PagedModel.h"
#include "common/base/system/DateTime.h"
#include "common/base/system/Guid.h"
#include "common/base/system/PlatformEnums.h"
#include "common/core/common/ILogger.h"
#include "common/core/http/HttpClientFactory.h"
#include "common/core/toast/IToast.h"
#include "web-service/models/AccountRecords.h"
#include "web-service/models/ApiRsp.h"
#include "web-service/models/BasicRecords.h"
#include "web-service/models/CatalogueRecords.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Veyra::Zentrix::WebService {

struct MicroServiceClientOptions {
    // Absolute base address of the web service ("https://host/"); empty: the client is
    // unavailable.
    QString ApiBaseUrl;
    // The service's RSA public key in the compact binary form of RSA parameters; empty: encrypted
    // calls fail with 1018.
    QByteArray RSASecret;
    // The address-echo endpoints of GetMyIP (one answering over IPv4, one over IPv6).
    QUrl MyIPv4Url;
    QUrl MyIPv6Url;
    std::chrono::milliseconds MyIPTimeout{7750};
    // The device identifiers filled into requests that carry them; nothing leaves them as given.
    std::function<std::optional<DeviceIdentifiers>()> DeviceIds;
    // The clock of the SMS throttle (local time).
    std::function<Common::DateTime()> Now;
    // The client of GetMyIP's one-off requests; by default a new client over a new handler.
    std::function<std::shared_ptr<Common::HttpClient>()> CreateEchoClient;
};

class MicroServiceClient final : public Common::GeneralHttpClientFactory, public IApiConnectionPlatformHelper
{
public:
    // "MicroServiceClient": the name of this client's HTTP clients in the factory.
    static QString ClientName() { return QStringLiteral("MicroServiceClient"); }

    // The toast may be null (processes without a UI); the validator may be null.
    MicroServiceClient(std::shared_ptr<Common::ILoggerFactory> loggerFactory,
                       std::shared_ptr<Common::IHttpClientFactory> clientFactory,
                       std::shared_ptr<Common::IHttpPlatformHelperService> httpPlatform,
                       std::shared_ptr<IUserManager> userManager, std::shared_ptr<Common::IToast> toast,
                       std::shared_ptr<Common::IModelValidator> validator, MicroServiceClientOptions options);

    // True with a configured, absolute base address.
    bool IsAvailable() const noexcept { return baseAddress_.isValid() && !baseAddress_.isRelative(); }

    ApiConnection& Connection() noexcept { return connection_; }
    IUserManager& UserManager() noexcept { return *userManager_; }
    AuthMessageClientHelper& SmsThrottle() noexcept { return smsThrottle_; }

    // ---- endpoints ----
    QCoro::Task<ApiRsp<Common::PagedModel<ArticleItemDTO>>> Order(std::optional<Common::Guid> id, std::int32_t n1,
                                                                  std::int32_t n2, std::int32_t n3);
    QCoro::Task<ApiRsp<AppVersionDTO>> CheckUpdate(Common::Platform platform, Common::DeviceIdiom idiom,
                                                   std::int32_t major, std::int32_t minor, std::int32_t build,
                                                   std::int32_t a, std::uint8_t c);
    QCoro::Task<ApiRsp<Common::PagedModel<OfficialMessageItemDTO>>> GetMessage(std::optional<ClientPlatform> platform,
                                                                               std::optional<OfficialMessageType> type,
                                                                               std::int32_t current,
                                                                               std::int32_t pageSize);
    QCoro::Task<ApiRsp<>> Record(ActiveUserRecordDTO record);
    QCoro::Task<ApiRsp<LoginOrRegisterResponse>> LoginOrRegister(LoginOrRegisterRequest request);
    QCoro::Task<ApiRsp<Common::JWTEntity>> RefreshToken(QString refreshToken);
    QCoro::Task<ApiRsp<Common::JWTEntity>> GenerateServerSideProxyToken(Common::CancellationToken cancellation);
    QCoro::Task<ApiRsp<>> SignOut();
    QCoro::Task<ApiRsp<IdentityUserInfoDTO>> RefreshUserInfo();
    QCoro::Task<ApiRsp<XunYouVipEndTimeResponse>> GetXunYouVipEndTime();
    QCoro::Task<ApiRsp<>> SendSmsCore(SendSmsRequest request);
    // Through the SMS throttle: inside its window after a success, the same number and code type
    // is answered at once without the service.
    QCoro::Task<ApiRsp<>> SendSms(SendSmsRequest request);
    QCoro::Task<ApiRsp<std::vector<AccelerateProjectGroupDTO>>> All();
    QCoro::Task<ApiRsp<std::vector<AdvertisementDTO>>> All(AdvertisementType type);
    // The search text is percent-encoded into the path.
    QCoro::Task<ApiRsp<Common::PagedModel<ScriptDTO>>> Query(QString name, std::int32_t n1, std::int32_t n2,
                                                             std::optional<QString> errorAppendText);
    // No request and an empty list for no identifiers.
    QCoro::Task<ApiRsp<std::vector<ScriptInfoDTO>>> GetInfoByIds(std::optional<QString> errorAppendText,
                                                                 std::vector<Common::Guid> ids);
    QCoro::Task<ApiRsp<ScriptDTO>> GM(std::optional<QString> errorAppendText);
    // The public address from the echo service (IPv4 preferred when both are wanted); a reply
    // that is not an address is a success without content, a failed request a failed envelope.
    QCoro::Task<ApiRsp<std::string>> GetMyIP(bool ipv4, bool ipv6);
    QCoro::Task<ApiRsp<std::vector<UserAuthenticatorResponse>>> GetAuthenticators();
    QCoro::Task<ApiRsp<UserAuthenticatorPushResponse>> SyncAuthenticatorsToCloud(UserAuthenticatorPushRequest request);
    QCoro::Task<ApiRsp<>> SetIndependentPassword(UserAuthenticatorIndependentPasswordSetRequest request);
    QCoro::Task<ApiRsp<>> ResetIndependentPassword(UserAuthenticatorIndependentPasswordResetRequest request);
    QCoro::Task<ApiRsp<bool>> VerifyIndependentPassword(UserAuthenticatorIndependentPasswordVerifyRequest request);
    QCoro::Task<ApiRsp<std::string>> GetIndependentPasswordQuestion();
    QCoro::Task<ApiRsp<std::vector<UserAuthenticatorDeleteBackupResponse>>> GetAuthenticatorDeleteBackups();
    QCoro::Task<ApiRsp<>> RecoverAuthenticatorsFromDeleteBackups(UserAuthenticatorDeleteBackupRecoverRequest request);
    QCoro::Task<ApiRsp<Common::JWTEntity>> GetShopUserTokenAsync();

    // ---- the pipeline's platform role ----
    std::shared_ptr<Common::HttpClient> CreateClient(Common::HttpHandlerCategory category) override;
    using Common::GeneralHttpClientFactory::CreateClient;
    QUrl BaseAddress() const override { return baseAddress_; }
    RsaPublicKey RSA() override;
    QCoro::Task<std::optional<Common::JWTEntity>> GetAuthTokenAsync() override;
    QCoro::Task<void> SignOutAsync() override;
    QCoro::Task<void> SaveAuthTokenAsync(Common::JWTEntity token) override;
    QCoro::Task<void> OnLoginedAsync(LoginOrRegisterResponse response) override;
    // Records a sign-in whose phone number comes from another holder (the sign-in window).
    QCoro::Task<void> OnLoginedAsync(std::optional<std::string> phoneNumber, LoginOrRegisterResponse response);
    QCoro::Task<ApiRsp<Common::JWTEntity>> RefreshTokenAsync(QString refreshToken) override;
    std::optional<DeviceIdentifiers> GetDeviceIds() override;

protected:
    void ShowErrorToast(const QString& message) override;
    Common::ILogger& PlatformLogger() override { return *platformLogger_; }

private:
    std::shared_ptr<IUserManager> userManager_;
    std::shared_ptr<Common::IToast> toast_;
    std::shared_ptr<Common::ILogger> platformLogger_;
    MicroServiceClientOptions options_;
    QUrl baseAddress_;
    AuthMessageClientHelper smsThrottle_;
    std::mutex rsaMutex_;
    std::optional<RsaPublicKey> rsa_;
    ApiConnection connection_;
};

} // namespace Veyra::Zentrix::WebService
