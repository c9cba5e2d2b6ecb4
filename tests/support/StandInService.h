// SPDX-License-Identifier: GPL-3.0-or-later
// The web-service client's side of the tests against a stand-in service: the HTTP platform, direct
// clients, a user store in memory and a client object of the stand-in; the service's side (its
// key pair and answers) is GameServiceStandIn.h.
#pragma once

#include "GameServiceStandIn.h"
#include "LocalHttpServer.h"

#include "common/core/http/CurlHttpHandler.h"
#include "common/core/http/HttpClientFactory.h"
#include "web-service/client/IApiConnectionPlatformHelper.h"
#include "web-service/client/IUserManager.h"
#include "web-service/client/MicroServiceClient.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace LumoraTest {

using namespace Veyra::Common;
using namespace Veyra::Zentrix::WebService;

inline JWTEntity Token(const char* access, const char* refresh)
{
    JWTEntity token;
    token.AccessToken = access;
    token.RefreshToken = refresh;
    return token;
}

class FakeHttpPlatform final : public HttpPlatformHelperService
{
public:
    QString UserAgent() const override { return QStringLiteral("lumora-test"); }
    QString AcceptLanguage() const override { return QStringLiteral("en-US"); }
    bool IsConnected() const override { return connected; }
    bool connected = true;
};

inline std::shared_ptr<HttpClient> DirectClient()
{
    CurlHttpHandlerOptions options;
    options.UseProxy = false;
    return std::make_shared<HttpClient>(std::make_shared<CurlHttpHandler>(std::move(options)));
}

// Shared clients by name, as the host's factory hands them out, without a proxy.
class DirectClientFactory final : public IHttpClientFactory
{
public:
    std::shared_ptr<HttpClient> CreateClient(const QString& name, HttpHandlerCategory category) override
    {
        std::shared_ptr<HttpClient>& client = clients_[{name, static_cast<int>(category)}];
        if (!client) {
            client = DirectClient();
        }
        return client;
    }

private:
    std::map<std::pair<QString, int>, std::shared_ptr<HttpClient>> clients_;
};

// The signed-in user in memory.
class MemoryUserManager final : public IUserManager
{
public:
    QCoro::Task<std::optional<CurrentUser>> GetCurrentUserAsync(bool) override
    {
        std::optional<CurrentUser> copy = user;
        co_return copy;
    }
    QCoro::Task<void> SetCurrentUserAsync(std::optional<CurrentUser> value) override
    {
        user = std::move(value);
        co_return;
    }
    QCoro::Task<std::optional<IdentityUserInfoDTO>> GetCurrentUserInfoAsync() override
    {
        std::optional<IdentityUserInfoDTO> copy = info;
        co_return copy;
    }
    QCoro::Task<void> SetCurrentUserInfoAsync(std::optional<IdentityUserInfoDTO> value, bool) override
    {
        info = std::move(value);
        co_return;
    }
    QCoro::Task<std::optional<JWTEntity>> GetAuthTokenAsync() override
    {
        std::optional<JWTEntity> token = user ? user->AuthToken : std::nullopt;
        co_return token;
    }
    QCoro::Task<void> SignOutAsync() override
    {
        user.reset();
        co_return;
    }

    std::optional<CurrentUser> user;
    std::optional<IdentityUserInfoDTO> info;
};

// A client object of the stand-in at `server`, with the test key, no toast and retries that do
// not wait.
inline std::unique_ptr<MicroServiceClient> StandInClient(LocalHttpServer& server, ILoggerFactory& logs,
                                                         std::shared_ptr<IHttpPlatformHelperService> http,
                                                         std::shared_ptr<IUserManager> users)
{
    MicroServiceClientOptions options;
    options.ApiBaseUrl = QString::fromLatin1(server.Base() + "/");
    options.RSASecret = ServiceKey::Instance().CompactPublic();
    auto made = std::make_unique<MicroServiceClient>(std::shared_ptr<ILoggerFactory>(&logs, [](auto*) {}),
                                                     std::make_shared<DirectClientFactory>(), std::move(http),
                                                     std::move(users), nullptr, nullptr, std::move(options));
    made->Connection().SetDelay([](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; });
    return made;
}

} // namespace LumoraTest
