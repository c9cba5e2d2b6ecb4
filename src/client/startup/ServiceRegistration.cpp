// SPDX-License-Identifier: GPL-3.0-or-later
// The host's registrations per process role.
#include "startup/ServiceRegistration.h"

#include "logging/HostLogging.h"
#include "plugin-api/IPlugin.h"
#include "startup/IApplication.h"
#include "startup/ProcessSetUp.h"
#include "startup/Startup.h"

#include "common/ILogger.h"
#include "essentials/MainThreadPlatformServiceImpl.h"
#include "http/ImageHttpClientService.h"
#include "mvvm/FusilladeHttpClientFactory.h"
#include "pinyin/Pinyin.h"
#include "preferences/PreferencesPlatformServiceImpl.h"
#include "security/EmbeddedAesDataProtectionProvider.h"
#include "security/LocalDataProtectionProvider.h"
#include "security/SecurityServiceCollectionExtensions.h"
#include "sqlite/RepositorySecureStorage.h"
#include "toast/Toast.h"
#include "utils/DeviceInfo2.h"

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
        services.TryAddSingleton<Veyra::Common::IPinyin, Veyra::Common::PinyinImpl>();
        // The font manager, the start-up toast interceptor and the toast service come with the
        // desktop UI shell.
        Veyra::Common::Toast::TryAddToastIntercept(services);
        services.AddSingleton<IApplication>(
            [&startup](Veyra::Common::IServiceProvider&) { return ProcessSetUp::GetOrCreateApplication(startup); });
        // The file pickers, window manager, navigation, desktop toasts and view-model manager
        // come with the desktop UI shell.
    }
    if (startup.HasHttpClientFactory || startup.HasServerApi) {
        // The web-service client registers its own platform helper earlier; this one serves
        // processes without it. Its request cache, once it has one, is installed with
        // NetCache::SetRequestCache by the web-service client.
        services.TryAddSingleton<Veyra::Common::IHttpPlatformHelperService>([](Veyra::Common::IServiceProvider&) {
            return std::make_shared<Veyra::Common::DefaultHttpPlatformHelperService>();
        });
        services.AddSingleton<Veyra::Common::IHttpClientFactory>([](Veyra::Common::IServiceProvider&) {
            return std::make_shared<Veyra::Common::FusilladeHttpClientFactory>(
                Veyra::Common::FusilladeHttpClientFactory::CreateHandler());
        });
        services.AddSingleton<Veyra::Common::IImageHttpClientService>([](Veyra::Common::IServiceProvider& provider) {
            return std::make_shared<Veyra::Common::ImageHttpClientService>(
                provider.GetRequiredService<Veyra::Common::ILoggerFactory>(),
                provider.GetRequiredService<Veyra::Common::IHttpPlatformHelperService>(),
                provider.GetRequiredService<Veyra::Common::IHttpClientFactory>());
        });
    }
    // HasServerApi: the web-service client, model validator and user manager come with the
    // web-service client; the user, notification and request-cache repositories with it as well.
    // IsMainProcess: the notification service comes with the platform services.
    // HasHosts / HasIPCSubProcess: the hosts-file service comes with the platform services.
    // HasSteam: the Steam services come with the local Steam integration.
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
    // 20-21. The common library's essentials: browser, connectivity and device information (the
    // application-version, clipboard and file-picker services come with the desktop UI shell).
    Veyra::Common::TryAddEssentials(services);
    // 22. The security service with the embedded and local providers.
    Veyra::Common::AddSecurityService<Veyra::Common::EmbeddedAesDataProtectionProvider,
                                      Veyra::Common::LocalDataProtectionProvider>(services);
    // 23. The main process's channel hub, or a sub-process's side of the channel, comes with the
    // inter-process channel.
}

} // namespace Veyra::Zentrix::Client
