// SPDX-License-Identifier: GPL-3.0-or-later
// The usage record that the start of the UI sends: against the stand-in web service, signed out
// and signed in (the profile is fetched and stored first), with the screens of the application.
#include "HostTestSupport.h"

#include "host/startup/IApplication.h"
#include "host/startup/ProcessSetUp.h"

#include "AwaitTask.h"
#include "MemorySecureStorage.h"
#include "QtTestSupport.h"
#include "SecurityTestSupport.h"
#include "StandInService.h"

#include "common/core/security/DeviceIdHelper.h"
#include "common/core/security/EmbeddedAesDataProtectionProvider.h"
#include "common/core/security/LinuxProtectedData.h"
#include "common/core/security/LocalDataProtectionProvider.h"
#include "common/core/security/LocalKeyStore.h"
#include "common/core/security/SecondaryPasswordDataProtectionProvider.h"
#include "common/core/security/SecurityService.h"
#include "common/core/sqlite/Repository.h"
#include "web-service/client/UserManager.h"
#include "web-service/client/UserService.h"

#include <gtest/gtest.h>

namespace {

using namespace Veyra::Zentrix::WebService;
using LumoraTest::HttpTestRequest;
using Veyra::Zentrix::Client::IApplication;
using Veyra::Zentrix::Client::ProcessSetUp;

class ScreensApplication final : public IApplication
{
public:
    void RestoreMainWindow() override {}
    bool Shutdown(int) override { return false; }
    Veyra::Zentrix::Client::AppTheme Theme() const override { return Veyra::Zentrix::Client::AppTheme::Light; }
    void SetTheme(Veyra::Zentrix::Client::AppTheme) override {}
    std::optional<ScreenFigures> GetScreenFigures() const override
    {
        return ScreenFigures{2, 1.5, 2560, 1440, 4480, 2520};
    }
};

class UsageRecordTest : public HostTest::HostFixture
{
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        Veyra::Common::Repository<>::ResetConnectionsForTesting();
        Veyra::Common::Repository<>::SetDataBaseDirectory(QDir(root.path()).filePath(QStringLiteral("db")));
        SecurityTest::WriteKeyConfiguration(keysPath, SecurityTest::GenerateKeys(1));
        auto store = std::make_shared<Veyra::Common::LocalKeyStore>(me.Options());
        auto local = std::make_shared<Veyra::Common::LocalDataProtectionProvider>(
            std::make_shared<Veyra::Common::LinuxProtectedData>(store),
            std::make_shared<Veyra::Common::LinuxDataProtectionProvider>(store),
            std::make_shared<Veyra::Common::DeviceIdHelper>(store));
        auto security = std::make_shared<Veyra::Common::SecurityService>(
            std::make_shared<Veyra::Common::EmbeddedAesDataProtectionProvider>(
                Veyra::Common::EmbeddedAesOptions{keysPath}),
            local, std::make_shared<Veyra::Common::SecondaryPasswordDataProtectionProvider>());
        users = std::make_shared<UserManager>(logs, std::make_shared<LumoraTest::MemorySecureStorage>(),
                                              std::make_shared<UserRepository>(), security);
        client = LumoraTest::StandInClient(server, *logs, std::make_shared<LumoraTest::FakeHttpPlatform>(), users);
        service = std::make_shared<UserService>(*client, *users, UserService::Options{});
        // The general settings on their defaults (the start reads the update check's switch).
        Veyra::Zentrix::Client::ISettings::ConfigureServices configure;
        std::shared_ptr<Veyra::Zentrix::Client::OptionsMonitor<Veyra::Zentrix::Client::GeneralSettings_>> monitor;
        Veyra::Zentrix::Client::ISettings::Load<Veyra::Zentrix::Client::GeneralSettings_>(false, configure, monitor);
        Veyra::Common::ServiceCollection services;
        configure(services);
        services.AddSingleton<MicroServiceClient>(client);
        services.AddSingleton<UserService>(service);
        Veyra::Common::Ioc::SetProvider(services.BuildServiceProvider());

        server.On("/identity/v1/manage/refreshuserinfo", [this](const HttpTestRequest& request) {
            paths.push_back(request.target);
            IdentityUserInfoDTO fresh;
            fresh.Id = userId;
            fresh.NickName = "Fresh";
            return LumoraTest::CompactReply(request, ApiRsp<IdentityUserInfoDTO>(fresh));
        });
        server.On("/bigdataanalysis/activeusers", [this](const HttpTestRequest& request) {
            paths.push_back(request.target);
            const Veyra::Common::AesCipher cipher =
                LumoraTest::ServiceKey::Instance().Unwrap(request.Header("App-SKey-Hex"));
            const QByteArray plain = cipher.Decrypt(request.body);
            const auto* begin = reinterpret_cast<const std::byte*>(plain.constData());
            record = Veyra::Common::CompactSerializer::Deserialize<std::optional<ActiveUserRecordDTO>>(
                std::vector<std::byte>(begin, begin + plain.size()));
            return LumoraTest::CompactReply(request, ApiRsp<>(ApiRspCode::OK));
        });
    }
    void TearDown() override
    {
        ProcessSetUp::ResetStartupForTesting();
        Veyra::Common::Ioc::SetProvider(nullptr);
        service.reset();
        client.reset();
        users.reset();
        Veyra::Common::Repository<>::ResetConnectionsForTesting();
        Veyra::Common::Repository<>::SetDataBaseDirectory(QString());
        HostFixture::TearDown();
    }

    void SignIn()
    {
        CurrentUser user;
        user.UserId = userId;
        Veyra::Common::JWTEntity token = LumoraTest::Token("access", "refresh");
        token.ExpiresIn = Veyra::Common::DateTimeOffset(2200, 1, 1, 0, 0, 0, Veyra::Common::TimeSpan());
        user.AuthToken = token;
        LumoraTest::Await(users->SetCurrentUserAsync(user));
        IdentityUserInfoDTO info;
        info.Id = userId;
        info.NickName = "Before";
        // Stored, but not yet loaded by the service: the start must not depend on that load.
        LumoraTest::Await(users->SetCurrentUserInfoAsync(info, true));
        ASSERT_FALSE(service->User());
    }

    SecurityTest::Sandbox sandbox;
    QString keysPath = sandbox.Path(QStringLiteral("appsettings.json"));
    QString machine = sandbox.Machine(QStringLiteral("a"), "0123456789abcdef0123456789abcdef");
    SecurityTest::Principal me = sandbox.User(QStringLiteral("me"), machine, 1000);
    Veyra::Common::Guid userId = Veyra::Common::Guid(3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3);
    LumoraTest::LocalHttpServer server;
    std::shared_ptr<UserManager> users;
    std::shared_ptr<MicroServiceClient> client;
    std::shared_ptr<UserService> service;
    std::vector<QByteArray> paths;
    std::optional<ActiveUserRecordDTO> record;
};

TEST_F(UsageRecordTest, TheStartOfTheUISendsOneRecordAfterRefreshingASignedInUser)
{
    for (const bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn ? "signed in" : "signed out");
        paths.clear();
        record.reset();
        if (signedIn) {
            SignIn();
        }
        // The start sequence goes as soon as the call returns, as when the program ends while the
        // record is still on its way: the record needs nothing of it after that.
        auto startup = std::make_unique<HostTest::TestStartup>();
        startup->IsMainProcess = true;
        startup->HasServerApi = true;
        startup->App = std::make_shared<ScreensApplication>();
        // The record holds the client while it runs: back to the test's own holders, it is over.
        const long idle = client.use_count();
        ProcessSetUp::OnStartup(*startup);
        startup.reset();
        ASSERT_TRUE(LumoraTest::WaitUntil([this] { return record.has_value(); }));
        ASSERT_TRUE(LumoraTest::WaitUntil([this, idle] { return client.use_count() == idle; }));

        const std::vector<QByteArray> expected =
            signedIn ? std::vector<QByteArray>{"/identity/v1/manage/refreshuserinfo", "/bigdataanalysis/activeusers"}
                     : std::vector<QByteArray>{"/bigdataanalysis/activeusers"};
        EXPECT_EQ(paths, expected);
        EXPECT_EQ(static_cast<int>(record->Type), 1);
        EXPECT_EQ(record->IsAuthenticated, std::optional<bool>(signedIn));
        EXPECT_EQ(record->ScreenCount, 2);
        EXPECT_EQ(record->PrimaryScreenPixelDensity, 1.5);
        EXPECT_EQ(record->PrimaryScreenWidth, 2560);
        EXPECT_EQ(record->PrimaryScreenHeight, 1440);
        EXPECT_EQ(record->SumScreenWidth, 4480);
        EXPECT_EQ(record->SumScreenHeight, 2520);
        if (signedIn) {
            // The fetched profile is the one shown and stored.
            EXPECT_EQ(service->NickName(), QStringLiteral("Fresh"));
            const std::optional<IdentityUserInfoDTO> stored = LumoraTest::Await(users->GetCurrentUserInfoAsync());
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->NickName, std::optional<std::string>("Fresh"));
        }
        ProcessSetUp::ResetStartupForTesting();
    }
}

} // namespace
