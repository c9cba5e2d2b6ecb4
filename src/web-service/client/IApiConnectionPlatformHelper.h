// SPDX-License-Identifier: GPL-3.0-or-later
// What the request pipeline needs of the web-service client object that owns it: HTTP clients,
// the service's RSA public key, the signed-in user's token pair (read, refresh, save, sign out),
// the recording of sign-ins and the display of failed answers. The client object implements it;
// tests implement it over a local server. Members may be called from any coroutine of the
// pipeline; implementations must not block.
#pragma once

#include "web-service/client/ApiRspCodeException.h"

#include "common/base/primitives/JWTEntity.h"
#include "common/core/common/ILogger.h"
#include "common/core/http/HttpClient.h"
#include "common/core/http/HttpClientFactory.h"
#include "web-service/models/AccountRecords.h"
#include "web-service/models/ApiRsp.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string>

namespace Veyra::Zentrix::WebService {

// An RSA public key by its big-endian modulus and exponent.
struct RsaPublicKey {
    QByteArray Modulus;
    QByteArray Exponent;
};

// The identifiers of this device that requests carrying them send (filled in before encoding).
struct DeviceIdentifiers {
    Common::Guid G;
    std::string R;
    std::string N;
};

// A request address on the service: an absolute address as it is; a path, with or without a
// leading slash, below the base address's own path ("/identity/x" on "http://host/api/" is
// "http://host/api/identity/x", not the host's root).
QUrl ServiceAddress(const QUrl& base, const QString& path);

class IApiConnectionPlatformHelper
{
public:
    virtual ~IApiConnectionPlatformHelper() = default;

    // The client for one request of the category; its base address is the web service's.
    virtual std::shared_ptr<Common::HttpClient> CreateClient(Common::HttpHandlerCategory category) = 0;
    // The web service's base address (a setting); request addresses are resolved against it.
    virtual QUrl BaseAddress() const = 0;

    // The service's public key; ApiRspCodeException with IsNotOfficialChannelPackage (1018) when
    // it cannot be loaded.
    virtual RsaPublicKey RSA() = 0;

    // The signed-in user's token pair, or nothing when nobody is signed in.
    virtual QCoro::Task<std::optional<Common::JWTEntity>> GetAuthTokenAsync() = 0;
    // Forgets the signed-in user locally (also when the service is unreachable).
    virtual QCoro::Task<void> SignOutAsync() = 0;
    // Stores a new token pair for the signed-in user.
    virtual QCoro::Task<void> SaveAuthTokenAsync(Common::JWTEntity token) = 0;
    // Records a completed sign-in (stores the user and its token pair) before the caller of the
    // request sees the answer.
    virtual QCoro::Task<void> OnLoginedAsync(LoginOrRegisterResponse response) = 0;
    // The service's token refresh for this refresh token.
    virtual QCoro::Task<ApiRsp<Common::JWTEntity>> RefreshTokenAsync(QString refreshToken) = 0;

    // The identifiers for a request that carries them; nothing sends the record as given.
    virtual std::optional<DeviceIdentifiers> GetDeviceIds() { return std::nullopt; }

    // "Bearer <access token>" for a usable pair, else nothing.
    virtual std::optional<QByteArray> GetAuthenticationHeaderValue(const std::optional<Common::JWTEntity>& token);

    // Shows a failed answer as an error toast and logs it (address without its query, never a
    // header or body); envelopes with code 1007 are neither shown nor logged.
    virtual void ShowResponseErrorMessage(const QString& requestUri, const ApiRsp<>& rsp,
                                          const std::optional<QString>& errorAppendText, bool untypedEnvelope);

protected:
    // The toast of ShowResponseErrorMessage (error icon, no explicit duration).
    virtual void ShowErrorToast(const QString& message) = 0;
    // The logger of the category "ApiConnectionPH".
    virtual Common::ILogger& PlatformLogger() = 0;
};

} // namespace Veyra::Zentrix::WebService
