// SPDX-License-Identifier: GPL-3.0-or-later
// Identity of the web-acceleration plugin.
#include "accelerator/Plugin.h"

#include "plugin-api/IPluginHost.h"
#include "plugin-api/PluginTexts.h"
#include "settings/ISettings.h"

#include "scripts/ScriptStrings.h"
#include "services/ProxyScriptScopeSettings.h"
#include "services/ProxySettings.h"
#include "userscripts/ScriptListService.h"
#include "userscripts/ScriptManager.h"
#include "userscripts/ScriptRepository.h"
#include "userscripts/ScriptWorkshopWebService.h"

// Game accelerator.
#include "game-service/BackendAcceleratorServiceImpl.h"
#include "game-service/GameAcceleratorService.h"
#include "game-service/GameAcceleratorSettings.h"
#include "game-viewmodels/GameAcceleratorViewModels.h"

#include "client/UserService.h"
#include "common/ILogger.h"
#include "common/Ioc.h"
#include "common/ServiceCollection.h"
#include "common/ServiceProvider.h"
#include "http/HttpClientFactory.h"
#include "telemetry/Analytics.h"
#include "toast/IToast.h"

#include "qml/UserScriptsPage.h"

namespace Veyra::Zentrix::Plugins::Accelerator {

std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> Plugin::GetMenuTabItems()
{
    return {}; // the plugin's pages come with its own view models
}

std::vector<Abstractions::PluginSettingsEntry> Plugin::GetConfiguration(bool directoryExists)
{
    using Veyra::Zentrix::Client::ISettings;
    ISettings::ConfigureServices configure;
    std::shared_ptr<Veyra::Zentrix::Client::OptionsMonitor<ProxySettingsFile_>> monitor;
    const bool fellBack = ISettings::Load<ProxySettingsFile_>(directoryExists, configure, monitor, AppDataDirectory());
    Abstractions::PluginSettingsEntry entry;
    entry.SettingsName = QStringLiteral("ProxySettings");
    entry.FellBackToDefaults = fellBack;
    entry.ConfigureServices = std::move(configure);
    std::vector<Abstractions::PluginSettingsEntry> entries;
    entries.push_back(std::move(entry));

    // ---- Game accelerator: its settings class ----
    {
        ISettings::ConfigureServices configureGames;
        std::shared_ptr<Veyra::Zentrix::Client::OptionsMonitor<GameAcceleratorSettings_>> games;
        Abstractions::PluginSettingsEntry gameEntry;
        gameEntry.FellBackToDefaults =
            ISettings::Load<GameAcceleratorSettings_>(directoryExists, configureGames, games, AppDataDirectory());
        gameEntry.SettingsName = QStringLiteral("GameAcceleratorSettings");
        gameEntry.ConfigureServices = std::move(configureGames);
        entries.push_back(std::move(gameEntry));
    }
    return entries;
}

std::vector<Abstractions::PluginPage> Plugin::GetPages()
{
    std::vector<Abstractions::PluginPage> pages;
    {
        Abstractions::PluginPage scripts;
        scripts.PageType = QStringLiteral("UserScriptsPage");
        scripts.View = QUrl(QStringLiteral("qrc:/Lumora/Accelerator/Scripts/UserScriptsPage.qml"));
        scripts.ViewModel = []() -> QObject* {
            // Asked for from a view's binding: a failure leaves the page without a view model.
            try {
                return Veyra::Common::Ioc::Get_Nullable<UserScriptsPageViewModel>().get();
            } catch (...) {
                return nullptr;
            }
        };
        scripts.TabName = QStringLiteral("ScriptConfig");
        scripts.TabIconKey = QStringLiteral("code");
        pages.push_back(std::move(scripts));
    }
    // ---- Game accelerator: its page ----
    {
        Abstractions::PluginPage page;
        page.PageType = QStringLiteral("GameAcceleratorPage");
        page.View = QUrl(QStringLiteral("qrc:/Lumora/Accelerator/Game/GameAcceleratorPage.qml"));
        page.ViewModel = []() -> QObject* {
            // Asked for from a view's binding: a failure leaves the page without a view model.
            try {
                return Veyra::Common::Ioc::Get_Nullable<GameAcceleratorPageViewModel>().get();
            } catch (...) {
                return nullptr;
            }
        };
        page.TabName = QStringLiteral("GameAccelerator");
        page.TabIconKey = QStringLiteral("game");
        pages.push_back(std::move(page));
    }
    return pages;
}

void Plugin::ConfigureDemandServices(Veyra::Common::ServiceCollection& services, Abstractions::IPluginHost& host)
{
    using namespace Veyra::Common;
    // The script texts follow the host's UI language.
    ScriptStrings::SetLookup([](std::string_view key) -> std::optional<std::string> {
        if (auto text = PluginTexts::Find(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()))))
            return text->toStdString();
        return std::nullopt;
    });
    services.AddSingleton<Repositories::IScriptRepository>(
        [](IServiceProvider&) { return std::make_shared<Repositories::ScriptRepository>(); });
    // The workshop over the web-service client; without a client its calls fail with a message.
    services.AddSingleton<IScriptWorkshopService>([](IServiceProvider& provider) {
        return std::make_shared<ScriptWorkshopWebService>(
            provider.GetService<Veyra::Zentrix::WebService::MicroServiceClient>());
    });
    services.AddSingleton<ScriptManager>([this](IServiceProvider& provider) {
        ScriptManagerOptions options;
        options.DataDirectory = AppDataDirectory();
        options.CacheDirectory = CacheDirectory();
        return std::make_shared<ScriptManager>(
            options, provider.GetRequiredService<Repositories::IScriptRepository>(),
            provider.GetRequiredService<IHttpClientFactory>(), provider.GetService<IHttpPlatformHelperService>(),
            provider.GetService<IToast>(),
            provider.GetRequiredService<ILoggerFactory>()->CreateLogger(QStringLiteral("ScriptManager")),
            provider.GetService<IScriptWorkshopService>());
    });
    // The script keys of the accelerator's settings, as the script screens use them.
    services.AddSingleton<IScriptScopeSettings>(
        [](IServiceProvider&) { return std::make_shared<ProxyScriptScopeSettings>(); });
    services.AddSingleton<ScriptListService>([](IServiceProvider& provider) {
        ScriptListOptions options;
        options.IsAutoCheckScriptUpdate = [] { return ProxySettings::IsAutoCheckScriptUpdate().Value(); };
        options.MigrateScriptScope = [] { ProxySettings::MigrateScriptScope(); };
        return std::make_shared<ScriptListService>(
            provider.GetRequiredService<ScriptManager>(), provider.GetService<IToast>(),
            provider.GetRequiredService<ILoggerFactory>()->CreateLogger(QStringLiteral("ProxyService")),
            provider.GetService<IScriptWorkshopService>(), std::move(options));
    });

    // ---- Game accelerator: the back-end, its receiver of partner states, the service, the page ----
    services.AddSingleton<IXunYouAccelStateToFrontendCallback>(
        [](IServiceProvider&) { return std::make_shared<XunYouAccelStateToFrontendCallbackImpl>(); });
    services.AddSingleton<IAcceleratorService>([this](IServiceProvider&) {
        // The partner's numbers are configuration (the settings), not code.
        Tessaly::XunYouSDK::SetIdentity({GameAcceleratorSettings::XunYouPartnerId().Value(),
                                         GameAcceleratorSettings::XunYouStartNumber().Value(),
                                         GameAcceleratorSettings::XunYouChannelWord().Value().value_or(QString())});
        BackendAcceleratorServiceImpl::Options options;
        options.CacheDirectory = CacheDirectory();
        options.Frontend = [] { return Ioc::Get_Nullable<IXunYouAccelStateToFrontendCallback>(); };
        return std::make_shared<BackendAcceleratorServiceImpl>(std::move(options));
    });
    services.AddSingleton<GameAcceleratorService>([](IServiceProvider& provider) {
        GameAcceleratorService::Dependencies deps;
        deps.Backend = provider.GetRequiredService<IAcceleratorService>();
        deps.Toast = provider.GetService<IToast>();
        deps.CurrentUser = []() -> std::optional<GameAcceleratorService::User> {
            const auto users = Ioc::Get_Nullable<Veyra::Zentrix::WebService::UserService>();
            if (!users || !users->User()) {
                return std::nullopt;
            }
            const auto& user = *users->User();
            return GameAcceleratorService::User{QString::fromStdString(user.ZentraOpenId.value_or(std::string())),
                                                QString::fromStdString(user.NickName.value_or(std::string()))};
        };
        deps.AutoShowWindow = [] { return ProxySettings::AutoShowZentraAcceleratorWindow().Value(); };
        deps.Track = [](const QString& name, const QVariantMap& properties) {
            Veyra::Telemetry::Properties values;
            for (auto it = properties.begin(); it != properties.end(); ++it) {
                values.emplace(it.key().toStdString(), it.value().toString().toStdString());
            }
            Veyra::Telemetry::Analytics::TrackEvent(name.toStdString(),
                                                    values.empty() ? std::nullopt : std::optional(values));
        };
        auto service = std::make_shared<GameAcceleratorService>(std::move(deps));
        GameAcceleratorService::SetCurrent(service.get());
        return service;
    });
    services.AddSingleton<GameAcceleratorPageViewModel>([](IServiceProvider& provider) {
        return std::make_shared<GameAcceleratorPageViewModel>(
            provider.GetRequiredService<GameAcceleratorService>().get());
    });
    // The user-scripts page of the main window (the UI main process only).
    if (host.GetIsMainProcess()) {
        services.AddSingleton<UserScriptsPageViewModel>([this](IServiceProvider& provider) {
            return std::make_shared<UserScriptsPageViewModel>(
                provider.GetRequiredService<ScriptListService>(), provider.GetRequiredService<ScriptManager>(),
                provider.GetRequiredService<IScriptScopeSettings>(), provider.GetService<IScriptWorkshopService>(),
                provider.GetService<IToast>(), Version());
        });
    }
}

Veyra::Common::Guid Plugin::Id() const
{
    return Veyra::Common::Guid::Parse(IdText);
}

QString Plugin::Name() const
{
    return PluginTexts::Get(u"CommunityFix", u"Network routing");
}

std::optional<QString> Plugin::NameResourceKey() const
{
    return QStringLiteral("CommunityFix");
}

QString Plugin::UniqueEnglishName() const
{
    return QStringLiteral("Accelerator");
}

std::optional<QString> Plugin::AuthorOriginalString() const
{
    return std::nullopt;
}

std::optional<QString> Plugin::Description() const
{
    return PluginTexts::Get(u"L10nAccel_076", u"Accelerates gaming-related websites and provides script injection");
}

std::optional<QString> Plugin::DescriptionResourceKey() const
{
    return QStringLiteral("L10nAccel_076");
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
