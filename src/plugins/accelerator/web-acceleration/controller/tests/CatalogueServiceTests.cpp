// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue from a stand-in web service on 127.0.0.1 through the program's web-service
// client, into the controller; the cache file serves the next start when the service is down.
#include "ControllerFixture.h"

#include "plugins/accelerator/web-acceleration/controller/WebServiceSources.h"

#include "web-service/client/MicroServiceClient.h"

#include "RecordingLogger.h"
#include "StandInService.h"

namespace ControllerTest {
namespace {

using LumoraTest::HttpTestRequest;

class NoUser final : public WebService::IUserManager
{
public:
    QCoro::Task<std::optional<WebService::CurrentUser>> GetCurrentUserAsync(bool) override { co_return std::nullopt; }
    QCoro::Task<void> SetCurrentUserAsync(std::optional<WebService::CurrentUser>) override { co_return; }
    QCoro::Task<std::optional<WebService::IdentityUserInfoDTO>> GetCurrentUserInfoAsync() override
    {
        co_return std::nullopt;
    }
    QCoro::Task<void> SetCurrentUserInfoAsync(std::optional<WebService::IdentityUserInfoDTO>, bool) override
    {
        co_return;
    }
    QCoro::Task<std::optional<Common::JWTEntity>> GetAuthTokenAsync() override { co_return std::nullopt; }
    QCoro::Task<void> SignOutAsync() override { co_return; }
};

TEST(CatalogueServiceTest, TheStandInsCatalogueIsLoadedAndCachedForTheNextStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    World world(dir.path());
    LumoraTest::LocalHttpServer server;
    int asked = 0;
    server.On("/accelerator/projectgroups", [&](const HttpTestRequest& request) {
        ++asked;
        const WebService::ApiRsp<std::vector<WebService::AccelerateProjectGroupDTO>> answer{
            std::vector<WebService::AccelerateProjectGroupDTO>(Catalogue())};
        const QByteArray envelope = LumoraTest::ToQBytes(Common::CompactSerializer::Serialize(std::optional(answer)));
        const QByteArray hex = request.Header("App-SKey-Hex");
        if (!hex.isEmpty()) {
            return LumoraTest::Reply(200, "application/vnd.zorb+x-memorypack",
                                     LumoraTest::ServiceKey::Instance().Unwrap(hex).Encrypt(envelope));
        }
        return LumoraTest::Reply(200, "application/x-memorypack", envelope);
    });
    LumoraTest::RecordingLoggerFactory logs;
    WebService::MicroServiceClientOptions options;
    options.ApiBaseUrl = QString::fromLatin1(server.Base() + "/");
    options.RSASecret = LumoraTest::ServiceKey::Instance().CompactPublic();
    auto client = std::make_shared<WebService::MicroServiceClient>(
        std::shared_ptr<Common::ILoggerFactory>(&logs, [](auto*) {}),
        std::make_shared<LumoraTest::DirectClientFactory>(), std::make_shared<LumoraTest::FakeHttpPlatform>(),
        std::make_shared<NoUser>(), nullptr, nullptr, std::move(options));
    client->Connection().SetDelay([](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; });

    world.catalogue.reset();
    ProxyService& online = world.Make(
        [&](ProxyService::Dependencies& deps) { deps.LoadCatalogue = WebServiceSources::Catalogue(client); });
    Await(online.InitializeAsync());
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(online.Groups().size(), 2u);
    EXPECT_EQ(online.Groups().front().Name, std::optional<std::string>("Steam community"));
    EXPECT_EQ(online.GetEnableProxyDomains().size(), 1u);

    // The service answers no more: the cache file written by the first start serves.
    client.reset();
    ProxyService& offline = world.Make([&](ProxyService::Dependencies& deps) {
        deps.LoadCatalogue = WebServiceSources::Catalogue(std::weak_ptr<WebService::MicroServiceClient>());
    });
    Await(offline.InitializeAsync());
    ASSERT_EQ(offline.Groups().size(), 2u);
    EXPECT_EQ(offline.GetEnableProxyDomains().size(), 1u);
    EXPECT_EQ(asked, 1);
}

} // namespace
} // namespace ControllerTest
