// SPDX-License-Identifier: GPL-3.0-or-later
// What each process role registers, and the order and guarding of the registration steps.
#include "AwaitTask.h"
#include "HostTestSupport.h"

#include "host/startup/IApplication.h"
#include "host/startup/ProcessSetUp.h"
#include "host/startup/ServiceRegistration.h"
#include "steam-client/connect/SteamConnectService.h"

#include "common/core/common/ILogger.h"
#include "common/core/essentials/IMainThreadPlatformService.h"
#include "common/core/essentials/IPreferencesPlatformService.h"
#include "common/core/ipc/IpcProvider.h"
#include "common/core/repositories/ISecureStorage.h"
#include "common/core/security/ISecurityService.h"
#include "common/core/security/LocalDataProtectionProvider.h"
#include "common/core/sqlite/Repository.h"
#include "common/core/toast/IToastIntercept.h"
#include "host/ipc/IPCMainProcessServiceImpl.h"
#include "host/ipc/IpcRemoteInterfaces.h"
#include "host/platform/DesktopNotificationService.h"
#include "host/platform/PlatformServiceImpl.h"
#include "host/platform/SystemProxyService.h"
#include "host/platform/SystemSessionEnding.h"
#include "steam-client/web/SteamAccountService.h"
#include "steam-client/web/SteamIdleCardService.h"
#include "steam-client/web/SteamSessionService.h"
#include "steam-client/web/SteamWebLookups.h"
#include "web-service/client/ClientHttpPlatformHelperService.h"
#include "web-service/client/MicroServiceClient.h"
#include "web-service/client/UserService.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using HostTest::TestStartup;
using Veyra::Common::ServiceCollection;
using Veyra::Zentrix::Client::AppServicesLevel;
using Veyra::Zentrix::Client::ProcessSetUp;
using Veyra::Zentrix::Client::ServiceRegistration;

class ServiceRegistrationTest : public HostTest::HostFixture
{
protected:
    ServiceCollection Registered(TestStartup& startup, std::optional<AppServicesLevel> level)
    {
        ProcessSetUp::ApplyServiceFlags(startup, level);
        ServiceCollection services;
        ServiceRegistration::ConfigureServices(startup, services);
        return services;
    }

    static void ExpectRequiredServices(const ServiceCollection& services)
    {
        EXPECT_TRUE(services.Contains<Veyra::Zentrix::Client::IApplication>());
        EXPECT_TRUE(services.Contains<Veyra::Zentrix::Client::Startup>());
        EXPECT_TRUE(services.Contains<Veyra::Common::ILoggerFactory>());
        EXPECT_TRUE(services.Contains<Veyra::Common::ISecureStorage>());
        EXPECT_TRUE(services.Contains<Veyra::Common::IPreferencesPlatformService>());
        EXPECT_TRUE(services.Contains<Veyra::Common::IMainThreadPlatformService>());
        EXPECT_TRUE(services.Contains<Veyra::Common::ISecurityService>());
        EXPECT_TRUE(services.Contains<Veyra::Common::IProtectedData>());
        EXPECT_TRUE(services.Contains<Veyra::SteamClient::ISteamSessionService>());
        EXPECT_TRUE(services.Contains<Veyra::SteamClient::SteamAccountService>());
    }
};

TEST_F(ServiceRegistrationTest, ElevatedServiceProcessCarriesNoUIServices)
{
    TestStartup startup;
    const ServiceCollection services = Registered(startup, static_cast<AppServicesLevel>(0x110));
    ExpectRequiredServices(services);
    EXPECT_FALSE(services.Contains<Veyra::Common::IToastIntercept>());
    // It serves its hosts-file service on the channel; it is no channel hub itself.
    EXPECT_FALSE(services.Contains<Veyra::Zentrix::Client::IPCMainProcessServiceImpl>());
    EXPECT_FALSE(services.Contains<Veyra::Zentrix::Client::IChannelHub>());
    EXPECT_FALSE(services.Contains<Veyra::Zentrix::Client::IHostsFileService>());
}

TEST_F(ServiceRegistrationTest, MainProcessCarriesTheChannelHubAndThePlatformServices)
{
    TestStartup startup;
    startup.IsMainProcess = true;
    const ServiceCollection services = Registered(startup, std::nullopt);
    EXPECT_TRUE(services.Contains<Veyra::Zentrix::Client::IPCMainProcessServiceImpl>());
    EXPECT_TRUE(services.Contains<Veyra::Zentrix::Client::IChannelHub>());
    EXPECT_TRUE(services.Contains<Veyra::Zentrix::Client::IHostsFileService>());
    EXPECT_TRUE(services.Contains<Veyra::Zentrix::Client::DesktopNotificationService>());
    EXPECT_TRUE(services.Contains<Veyra::Zentrix::Client::SystemProxyService>());
    EXPECT_TRUE(services.Contains<Veyra::Zentrix::Client::ISystemProxy>());
    EXPECT_TRUE(services.Contains<Veyra::Zentrix::Client::PlatformServiceImpl>());
    EXPECT_TRUE(services.Contains<Veyra::Zentrix::Client::SystemSessionEnding>());
}

TEST_F(ServiceRegistrationTest, PluginsRegisterTheirChannelMembersAndOneFailureStopsNoOther)
{
    TestStartup startup;
    auto failing = std::make_shared<HostTest::ScriptedPlugin>();
    failing->name = QStringLiteral("Failing");
    failing->ipcServices = [](Veyra::Zentrix::Client::IpcProvider&) { throw std::runtime_error("no endpoint"); };
    auto serving = std::make_shared<HostTest::ScriptedPlugin>();
    serving->ipcServices = [](Veyra::Zentrix::Client::IpcProvider& provider) {
        provider.Services().Add(QStringLiteral("IScripted.Ping"),
                                [](nlohmann::json) -> QCoro::Task<nlohmann::json> { co_return true; });
    };
    startup.Plugins = {failing, serving};
    startup.HasPlugins = true;
    auto table = std::make_shared<Veyra::Zentrix::Client::IpcServiceTable>();
    Veyra::Zentrix::Client::IpcProvider provider(table, QStringLiteral("ipc_test"));

    ServiceRegistration::ConfigurePluginIpcServices(startup, provider);
    EXPECT_NE(table->Find("IScripted.Ping"), nullptr);
    bool logged = false;
    for (const auto& entry : logs->Entries()) {
        logged = logged || entry.rendered.contains(QLatin1String("Plugin Failing IPC registration failed."));
    }
    EXPECT_TRUE(logged);
}

TEST_F(ServiceRegistrationTest, PerAppChildAndMainProcessCarryTheUIServices)
{
    for (const std::optional<AppServicesLevel> level :
         {std::optional<AppServicesLevel>(static_cast<AppServicesLevel>(0x4C)), std::optional<AppServicesLevel>()}) {
        TestStartup startup;
        startup.IsMainProcess = !level.has_value();
        const ServiceCollection services = Registered(startup, level);
        ExpectRequiredServices(services);
        EXPECT_TRUE(services.Contains<Veyra::Common::IToastIntercept>());
    }
}

TEST_F(ServiceRegistrationTest, SteamProcessesGetTheLocalApiAndOnlyTheMainProcessTheConnectService)
{
    for (const bool mainProcess : {true, false}) {
        SCOPED_TRACE(mainProcess ? "main process" : "per-app child");
        TestStartup startup;
        startup.IsMainProcess = mainProcess;
        const ServiceCollection services = Registered(
            startup, mainProcess ? std::nullopt : std::optional<AppServicesLevel>(static_cast<AppServicesLevel>(0x4C)));
        EXPECT_TRUE(services.Contains<Veyra::SteamClient::Bridge::ISteamworksLocalApiService>());
        EXPECT_EQ(services.Contains<Veyra::Zentrix::Client::SteamConnectService>(), mainProcess);
    }
}

TEST_F(ServiceRegistrationTest, ContainerHandsOutTheStartupObjectAndOneApplication)
{
    TestStartup startup;
    ProcessSetUp::ApplyServiceFlags(startup, static_cast<AppServicesLevel>(0x4C));
    ServiceCollection services;
    ServiceRegistration::ConfigureServices(startup, services);
    const auto provider = services.BuildServiceProvider();

    EXPECT_EQ(provider->GetService<Veyra::Zentrix::Client::Startup>().get(), &startup);
    const auto app = provider->GetService<Veyra::Zentrix::Client::IApplication>();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app, startup.App);
    const auto all = provider->GetServices<Veyra::Zentrix::Client::IApplication>();
    ASSERT_EQ(all.size(), 2U); // the demand and the required registration share the one object
    EXPECT_EQ(all[0], all[1]);
    EXPECT_NE(provider->GetService<Veyra::Common::IToastIntercept>(), nullptr);
    // Without the Steam web settings loaded, the Steam web services use Steam's own sites.
    const auto accounts = provider->GetService<Veyra::SteamClient::SteamAccountService>();
    ASSERT_NE(accounts, nullptr);
    EXPECT_EQ(accounts->Hosts().WebApi, QUrl(QStringLiteral("https://api.steampowered.com")));
    EXPECT_NE(provider->GetService<Veyra::SteamClient::ISteamIdleCardService>(), nullptr);
    EXPECT_NE(provider->GetService<Veyra::SteamClient::ISteamGridDBWebApiServiceImpl>(), nullptr);
    EXPECT_NE(provider->GetService<Veyra::SteamClient::ISteamworksWebApiService>(), nullptr);
    EXPECT_NE(provider->GetService<Veyra::SteamClient::ISteamDbWebApiService>(), nullptr);
    provider->Dispose();
}

TEST_F(ServiceRegistrationTest, ServerApiBringsTheWebServiceClientUnavailableWithoutAnAddress)
{
    QTemporaryDir data;
    Veyra::Common::Repository<>::ResetConnectionsForTesting();
    Veyra::Common::Repository<>::SetDataBaseDirectory(data.path());
    TestStartup startup;
    ProcessSetUp::ApplyServiceFlags(startup, static_cast<AppServicesLevel>(0x02));
    ASSERT_TRUE(startup.HasServerApi);
    ServiceCollection services;
    ServiceRegistration::ConfigureServices(startup, services);
    const auto provider = services.BuildServiceProvider();

    const auto client = provider->GetService<Veyra::Zentrix::WebService::MicroServiceClient>();
    ASSERT_NE(client, nullptr);
    EXPECT_FALSE(client->IsAvailable());
    EXPECT_EQ(provider->GetService<Veyra::Zentrix::WebService::IUserManager>().get(), &client->UserManager());
    const auto http = provider->GetService<Veyra::Common::IHttpPlatformHelperService>();
    ASSERT_NE(http, nullptr);
    EXPECT_EQ(http->UserAgent(), Veyra::Zentrix::WebService::ClientHttpPlatformHelperService::LinuxUserAgent());
    provider->Dispose();
    Veyra::Common::Repository<>::ResetConnectionsForTesting();
    Veyra::Common::Repository<>::SetDataBaseDirectory(QString());
}

// The account menu, the pages and the features that need an account find the user service of
// the main process's UI; its sign-in window is the desktop UI's hook on the start-up object.
TEST_F(ServiceRegistrationTest, TheMainProcessUIHasTheUserServiceWithTheDesktopsSignInWindow)
{
    QTemporaryDir data;
    Veyra::Common::Repository<>::ResetConnectionsForTesting();
    Veyra::Common::Repository<>::SetDataBaseDirectory(data.path());
    using Veyra::Zentrix::WebService::UserService;
    for (const bool mainProcess : {false, true}) {
        SCOPED_TRACE(mainProcess ? "main process" : "per-app child");
        TestStartup startup;
        startup.IsMainProcess = mainProcess;
        const ServiceCollection services = Registered(
            startup, mainProcess ? std::nullopt : std::optional<AppServicesLevel>(static_cast<AppServicesLevel>(0x4E)));
        EXPECT_EQ(services.Contains<UserService>(), mainProcess);
    }
    TestStartup startup;
    startup.IsMainProcess = true;
    ServiceCollection services = Registered(startup, std::nullopt);
    ASSERT_TRUE(startup.HasServerApi && startup.HasUI);
    int shown = 0;
    startup.ShowSignInWindowAsync = [&shown]() -> QCoro::Task<> {
        ++shown;
        co_return;
    };
    const auto provider = services.BuildServiceProvider();
    const auto users = provider->GetService<UserService>();
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(UserService::Current(), users.get());
    EXPECT_EQ(provider->GetService<UserService>(), users);
    EXPECT_FALSE(users->IsAuthenticated());
    LumoraTest::Await(users->ShowWindowAsync());
    EXPECT_EQ(shown, 1);
    provider->Dispose();
    Veyra::Common::Repository<>::ResetConnectionsForTesting();
    Veyra::Common::Repository<>::SetDataBaseDirectory(QString());
}

TEST_F(ServiceRegistrationTest, SettingsComeFirstThenHostThenPluginsInPluginOrder)
{
    struct MarkerA {
    };
    struct MarkerB {
    };
    struct MarkerC {
    };
    std::vector<QString> calls;
    auto failing = Plugin(QStringLiteral("Failing"));
    failing->demand = [&](ServiceCollection&) {
        calls.push_back(QStringLiteral("Failing.demand"));
        throw Veyra::Common::InvalidOperationException("demand failed");
    };
    failing->required = [&](ServiceCollection& services) {
        calls.push_back(QStringLiteral("Failing.required"));
        services.AddSingleton<MarkerB>(std::make_shared<MarkerB>());
    };
    auto second = Plugin(QStringLiteral("Second"));
    second->demand = [&](ServiceCollection&) { calls.push_back(QStringLiteral("Second.demand")); };
    second->required = [&](ServiceCollection& services) {
        calls.push_back(QStringLiteral("Second.required"));
        services.AddSingleton<MarkerC>(std::make_shared<MarkerC>());
    };

    TestStartup startup;
    startup.Plugins = {failing, second};
    startup.HasPlugins = true;
    startup.SettingsRegistrations = [](ServiceCollection& services) {
        services.AddSingleton<MarkerA>(std::make_shared<MarkerA>());
    };
    const ServiceCollection services = Registered(startup, static_cast<AppServicesLevel>(0x04));

    ASSERT_FALSE(services.Descriptors().empty());
    EXPECT_EQ(services.Descriptors().front().ServiceType, std::type_index(typeid(MarkerA)));
    EXPECT_EQ(services.Descriptors()[services.Count() - 2].ServiceType, std::type_index(typeid(MarkerB)));
    EXPECT_EQ(services.Descriptors().back().ServiceType, std::type_index(typeid(MarkerC)));
    EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("Failing.demand"), QStringLiteral("Failing.required"),
                                           QStringLiteral("Second.demand"), QStringLiteral("Second.required")}));
    EXPECT_TRUE(Logged(QStringLiteral("name: Failing.ConfigureDemandServices")));
    // Both steps of every plugin are given the start-up object as their host.
    const std::vector<const Veyra::Zentrix::Plugins::Abstractions::IPluginHost*> host(2, &startup);
    EXPECT_EQ(failing->hosts, host);
    EXPECT_EQ(second->hosts, host);
}

} // namespace
