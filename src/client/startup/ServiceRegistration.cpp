// SPDX-License-Identifier: GPL-3.0-or-later
// The host's registrations per process role.
#include "startup/ServiceRegistration.h"

#include "common/IOPath.h"
#include "local/SteamServiceImpl.h"
#include "logging/HostLogging.h"
#include "plugin-api/IPlugin.h"
#include "settings/SteamSettings.h"
#include "startup/IApplication.h"
#include "startup/ProcessSetUp.h"
#include "startup/Startup.h"

#include "common/ILogger.h"
#include "essentials/MainThreadPlatformServiceImpl.h"
#include "preferences/PreferencesPlatformServiceImpl.h"
#include "security/EmbeddedAesDataProtectionProvider.h"
#include "security/LocalDataProtectionProvider.h"
#include "security/SecurityServiceCollectionExtensions.h"
#include "sqlite/RepositorySecureStorage.h"
#include "toast/Toast.h"

namespace Veyra::Zentrix::Client {

using Veyra::Common::ServiceCollection;

namespace {

template <typename F>
void GuardedPluginStep(const IPlugin& plugin, const char* step, F&& registration)
{
    try {
        registration();
    } catch (...) {
        QString name;
        try {
            name = plugin.UniqueEnglishName();
        } catch (...) {
        }
        Startup::GlobalExceptionHandler::Handler(std::current_exception(), name + QLatin1String(step));
    }
}

} // namespace

void ServiceRegistration::ConfigureServices(Startup& startup, ServiceCollection& services)
{
    if (startup.SettingsRegistrations && *startup.SettingsRegistrations) {
        (*startup.SettingsRegistrations)(services);
    }
    ConfigureDemandServices(startup, services);
    ConfigureRequiredServices(startup, services);
    if (startup.HasPlugins) {
        for (const std::shared_ptr<IPlugin>& plugin : startup.Plugins) {
            GuardedPluginStep(*plugin, ".ConfigureDemandServices",
                              [&] { plugin->ConfigureDemandServices(services, startup); });
            GuardedPluginStep(*plugin, ".ConfigureRequiredServices",
                              [&] { plugin->ConfigureRequiredServices(services, startup); });
        }
    }
}

void ServiceRegistration::ConfigureDemandServices(Startup& startup, ServiceCollection& services)
{
    if (startup.HasUI) {
        // The pinyin service comes with the common library's text services, the font manager,
        // the start-up toast interceptor and the toast service with the desktop UI shell.
        Veyra::Common::Toast::TryAddToastIntercept(services);
        services.AddSingleton<IApplication>(
            [&startup](Veyra::Common::IServiceProvider&) { return ProcessSetUp::GetOrCreateApplication(startup); });
        // The file pickers, window manager, navigation, desktop toasts and view-model manager
        // come with the desktop UI shell.
    }
    // HasHttpClientFactory / HasServerApi: the HTTP platform helper, the caching HTTP client
    // factory (with this process's request cache) and the image client come with the HTTP
    // client; the web-service client, model validator and user manager with the web-service
    // client; the user, notification and request-cache repositories with it as well.
    // IsMainProcess: the notification service comes with the platform services.
    // HasHosts / HasIPCSubProcess: the hosts-file service comes with the platform services.
    if (startup.HasSteam) {
        Veyra::SteamClient::SteamServiceImpl::Settings steamSettings;
        steamSettings.SteamProgramPath = [] { return SteamSettings::SteamProgramPath().Value(); };
        steamSettings.SteamStartParameter = [] { return SteamSettings::SteamStratParameter().Value(); };
        steamSettings.AppDataDirectory = [] { return Veyra::Common::IOPath::AppDataDirectory(); };
        services.AddSingleton<ISteamService>(std::static_pointer_cast<ISteamService>(
            std::make_shared<Veyra::SteamClient::SteamServiceImpl>(std::move(steamSettings))));
    }
    // IsMainProcess: the update service comes with the updates.
}

void ServiceRegistration::ConfigureRequiredServices(Startup& startup, ServiceCollection& services)
{
    // 1. The application object, created on first use.
    services.AddSingleton<IApplication>(
        [&startup](Veyra::Common::IServiceProvider&) { return ProcessSetUp::GetOrCreateApplication(startup); });
    // 2. The start-up object itself (owned by the entry point, never disposed by the container).
    services.AddSingleton<Startup>(std::shared_ptr<Startup>(std::shared_ptr<Startup>(), &startup));
    // 3-7. The scheduled tasks, HTTP platform helper and platform services (IPlatformService,
    // IRegistryService) come with the platform services.
    // 8-9. The local data protection of this platform.
    Veyra::Common::AddPlatformDataProtection(services);
    // 10-13. The archive helper, notifications, jump list and account shortcuts come with the
    // platform services.
    // 14. Logging: the process's logger factory.
    services.AddSingleton<Veyra::Common::ILoggerFactory>(HostLogging::InstallFactory());
    // 15. The web-service client's settings come with the web-service client.
    // 16. The secure storage over the local repositories.
    services.TryAddSingleton<Veyra::Common::ISecureStorage, Veyra::Common::RepositorySecureStorage>();
    // 17. Preferences.
    services.AddSingleton<Veyra::Common::IPreferencesPlatformService, Veyra::Common::PreferencesPlatformServiceImpl>();
    // 18. The Steam session service comes with the local Steam integration.
    // 19. The main-thread service.
    services.AddSingleton<Veyra::Common::IMainThreadPlatformService, Veyra::Common::MainThreadPlatformServiceImpl>();
    // 20-21. The device information and the common library's essentials (with the host's
    // application-version service) come with the common library's platform essentials.
    // 22. The security service with the embedded and local providers.
    Veyra::Common::AddSecurityService<Veyra::Common::EmbeddedAesDataProtectionProvider,
                                      Veyra::Common::LocalDataProtectionProvider>(services);
    // 23. The main process's channel hub, or a sub-process's side of the channel, comes with the
    // inter-process channel.
}

} // namespace Veyra::Zentrix::Client
