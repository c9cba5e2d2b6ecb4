// SPDX-License-Identifier: GPL-3.0-or-later
// Identity of the card-farming-bot plugin.
#include "plugins/card-farming-bot/Plugin.h"

#include "plugin-api/ContainerPage.h"
#include "plugin-api/IPluginHost.h"
#include "plugin-api/PluginTexts.h"

#include "plugins/card-farming-bot/services/ArchiSteamFarmService.h"
#include "plugins/card-farming-bot/services/BotReleaseDownloader.h"
#include "plugins/card-farming-bot/services/BotTexts.h"
#include "plugins/card-farming-bot/services/VUZSettings.h"
#include "plugins/card-farming-bot/viewmodels/DozevAvevuViveZiziPageViewModel.h"
#include "plugins/card-farming-bot/viewmodels/VUZService.h"
#include "plugins/card-farming-bot/viewmodels/VUZSettingsPageViewModel.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/http/CurlHttpHandler.h"
#include "common/core/http/HttpClientFactory.h"
#include "common/core/repositories/ISecureStorage.h"
#include "common/core/toast/IToast.h"
#include "common/core/utils/Browser.h"
#include "common/core/utils/FilePicker.h"
#include "common/core/utils/MessageBox.h"
#include "plugin-api/IDesktopServices.h"
#include "plugin-api/INotificationService.h"
#include "plugin-api/PluginSettingsEntry.h"
#include "ui-kit/view-models/Dialogs.h"

#include <QDesktopServices>
#include <QUrl>

namespace Veyra::Zentrix::Plugins::DozevAvevuViveZizi {

namespace {

// Where the outside bot program is published.
constexpr const char* ReleaseApiUrl = "https://api.github.com/repos/JustArchiNET/ArchiSteamFarm/releases/latest";
constexpr const char* WikiUrl = "https://github.com/JustArchiNET/ArchiSteamFarm/wiki/Home-zh-CN";
constexpr const char* RepoUrl = "https://github.com/JustArchiNET/ArchiSteamFarm";
constexpr const char* ConfigGeneratorUrl = "https://justarchinet.github.io/ASF-WebConfigGenerator/";

QCoro::Task<std::optional<QString>> PickOneFile(QString typeName, QStringList patterns)
{
    auto filter = std::make_shared<Veyra::Zentrix::Client::DesktopFilePickerFileTypeFilter>();
    filter->Items.push_back({std::move(typeName), std::move(patterns), std::nullopt, std::nullopt});
    Veyra::Common::PickOptions options;
    options.FileTypes = std::move(filter);
    QCoro::Task<std::shared_ptr<Veyra::Common::IFileResult>> picking = Veyra::Common::FilePicker::PickAsync(options);
    const std::shared_ptr<Veyra::Common::IFileResult> file = co_await std::move(picking);
    if (!file) {
        co_return std::nullopt;
    }
    co_return file->FullPath();
}

QCoro::Task<QStringList> PickFiles(QString typeName, QStringList patterns)
{
    auto filter = std::make_shared<Veyra::Zentrix::Client::DesktopFilePickerFileTypeFilter>();
    filter->Items.push_back({std::move(typeName), std::move(patterns), std::nullopt, std::nullopt});
    Veyra::Common::PickOptions options;
    options.FileTypes = std::move(filter);
    QCoro::Task<std::optional<std::vector<std::shared_ptr<Veyra::Common::IFileResult>>>> picking =
        Veyra::Common::FilePicker::PickMultipleAsync(options);
    const auto files = co_await std::move(picking);
    QStringList paths;
    if (files) {
        for (const auto& file : *files) {
            if (file) {
                paths.append(file->FullPath());
            }
        }
    }
    co_return paths;
}

// The masked one-line dialog for the bot's crypt key; nothing when cancelled or without dialogs.
QCoro::Task<std::optional<QString>> AskCryptKey()
{
    const auto presenter = Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::Client::IDialogPresenter>();
    if (!presenter) {
        co_return std::nullopt;
    }
    Veyra::Zentrix::Client::TextBoxWindowViewModel input;
    input.SetTitle(PluginTexts::Get(u"VUZ_SetCryptKey", u"Set up a custom key"));
    input.Placeholder = QStringLiteral("VUZ_CRYPTKEY");
    input.InputType = 1;
    co_return Veyra::Zentrix::Client::TextBoxWindowViewModel::ShowDialog(*presenter, input);
}

// The masked one-line dialog for the bot's plain IPC password, saying why it is asked for;
// nothing when cancelled or without dialogs.
QCoro::Task<std::optional<QString>> AskIPCPassword(QString why)
{
    const auto presenter = Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::Client::IDialogPresenter>();
    if (!presenter) {
        co_return std::nullopt;
    }
    Veyra::Zentrix::Client::TextBoxWindowViewModel input;
    input.SetTitle(Veyra::Zentrix::Services::BotTexts::EnterIPCPassword());
    input.Description = std::move(why);
    input.Placeholder = QStringLiteral("IPCPassword");
    input.InputType = 1;
    co_return Veyra::Zentrix::Client::TextBoxWindowViewModel::ShowDialog(*presenter, input);
}

QCoro::Task<QString> DownloadRelease(QString dataDirectory, QString userAgent, QString runtimeId,
                                     std::function<void(int)> progress)
{
    auto client = std::make_shared<Veyra::Common::HttpClient>(std::make_shared<Veyra::Common::CurlHttpHandler>());
    Veyra::Zentrix::Services::BotDownloadOptions options;
    options.LatestReleaseUrl = QUrl(QString::fromLatin1(ReleaseApiUrl));
    options.UserAgent = userAgent.isEmpty() ? QStringLiteral("Lumora") : userAgent;
    Veyra::Zentrix::Services::BotReleaseDownloader downloader(client, dataDirectory, options);
    QCoro::Task<QString> download = downloader.DownloadAsync(std::move(runtimeId), std::move(progress));
    QString executable = co_await std::move(download);
    co_return executable;
}

} // namespace

std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> Plugin::GetMenuTabItems()
{
    return {}; // the plugin's pages come with its own view models
}

std::vector<Abstractions::PluginPage> Plugin::GetPages()
{
    using namespace Veyra::Zentrix::UI::ViewModels;
    // Null where the process has no Steam services (the bot service is registered with them).
    const auto page = [](const char* type) { return QString::fromUtf8(type); };
    const auto view = [](const char* file) {
        return QUrl(QStringLiteral("qrc:/Lumora/Vuz/") + QString::fromUtf8(file));
    };
    auto console = Abstractions::ContainerPage<DozevAvevuViveZiziPageViewModel>(page("VuzConsolePage"),
                                                                                view("VuzConsolePage.qml"));
    console.TabName = QStringLiteral("DozevAvevuViveZizi");
    console.TabIconKey = QStringLiteral("list");
    return {
        std::move(console),
        Abstractions::ContainerPage<DozevAvevuViveZiziPageViewModel>(page("VuzBotPage"), view("VuzBotPage.qml")),
        Abstractions::ContainerPage<VUZSettingsPageViewModel>(page("VuzSettingsPage"), view("VuzSettingsPage.qml"))};
}

std::vector<Abstractions::PluginSettingsEntry> Plugin::GetConfiguration(bool directoryExists)
{
    using Veyra::Zentrix::Settings::VUZSettings_;
    return {Veyra::Zentrix::Client::LoadPluginSettings<VUZSettings_>(directoryExists, AppDataDirectory())};
}

void Plugin::ConfigureDemandServices(Veyra::Common::ServiceCollection& services, Abstractions::IPluginHost& host)
{
    using Veyra::Zentrix::Services::ArchiSteamFarmServiceImpl;
    using Veyra::Zentrix::Services::ArchiSteamFarmWebApiServiceImpl;
    if (!host.GetHasSteam())
        return;
    services.AddSingleton<ArchiSteamFarmWebApiServiceImpl>([](Veyra::Common::IServiceProvider& provider) {
        // The bot listens on 127.0.0.1 only: no proxy, no cookies.
        Veyra::Common::CurlHttpHandlerOptions options;
        options.UseProxy = false;
        options.UseCookies = false;
        auto client = std::make_shared<Veyra::Common::HttpClient>(
            std::make_shared<Veyra::Common::CurlHttpHandler>(std::move(options)));
        client->SetTimeout(std::chrono::seconds(45));
        std::weak_ptr<Veyra::Common::IToast> toast = provider.GetService<Veyra::Common::IToast>();
        return std::make_shared<ArchiSteamFarmWebApiServiceImpl>(
            client, [toast](const QString&, const Veyra::Zentrix::WebService::ApiRsp<>& response) {
                if (auto shown = toast.lock())
                    shown->Show(Veyra::Common::ToastIcon::Error,
                                QString::fromStdString(response.InternalMessage.value_or(std::string())));
            });
    });
    services.AddSingleton<ArchiSteamFarmServiceImpl>(
        [dataDirectory = AppDataDirectory()](Veyra::Common::IServiceProvider& provider) {
            std::weak_ptr<Veyra::Common::IToast> toast = provider.GetService<Veyra::Common::IToast>();
            Veyra::Zentrix::Services::BotProcessHooks hooks;
            hooks.ErrorToast = [toast](const QString& text) {
                if (auto shown = toast.lock())
                    shown->Show(Veyra::Common::ToastIcon::Error, text);
            };
            hooks.InfoToast = [toast](const QString& text) {
                if (auto shown = toast.lock())
                    shown->Show(Veyra::Common::ToastIcon::Info, text);
            };
            hooks.LogError = [](const QString& text) { qWarning("VUZ: %s", qPrintable(text)); };
            hooks.AskCryptKey = [] { return AskCryptKey(); };
            hooks.AskIPCPassword = [](QString why) { return AskIPCPassword(std::move(why)); };
            hooks.CheckExecutable = [](const QString& executable) -> QCoro::Task<bool> {
                co_return Veyra::Zentrix::Services::BotReleaseDownloader::VerifyExecutable(executable);
            };
            Veyra::Zentrix::Services::BotProcessOptions options;
            options.RunningRecordPath = dataDirectory + QStringLiteral("/RunningBot.json");
            return std::make_shared<ArchiSteamFarmServiceImpl>(
                provider.GetRequiredService<ArchiSteamFarmWebApiServiceImpl>(),
                provider.GetService<Veyra::Common::ISecureStorage>(), std::move(hooks), std::move(options));
        });
    // The pages' shared bot service and their view models (one each, made on first use).
    services.AddSingleton<Veyra::Zentrix::Services::VUZService>([dataDirectory = AppDataDirectory()](
                                                                    Veyra::Common::IServiceProvider& provider) {
        std::weak_ptr<Veyra::Common::IToast> toast = provider.GetService<Veyra::Common::IToast>();
        Veyra::Zentrix::Services::VUZServiceHooks hooks;
        hooks.Toast = [toast](int icon, const QString& text) {
            if (auto shown = toast.lock())
                shown->Show(static_cast<Veyra::Common::ToastIcon>(icon), text);
        };
        hooks.OpenFolder = [](const QString& folder) {
            if (const auto desktop = Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::Client::IDesktopServices>())
                desktop->OpenFolder(folder);
        };
        hooks.OpenUrl = [](const QString& url) { Veyra::Common::Browser::Open(url); };
        hooks.LogError = [](const QString& text) { qWarning("VUZ: %s", qPrintable(text)); };
        hooks.WikiUrl = QString::fromLatin1(WikiUrl);
        hooks.RepoUrl = QString::fromLatin1(RepoUrl);
        hooks.ConfigGeneratorUrl = QString::fromLatin1(ConfigGeneratorUrl);
        hooks.PickFile = [](QString typeName, QStringList patterns) {
            return PickOneFile(std::move(typeName), std::move(patterns));
        };
        hooks.PickFiles = [](QString typeName, QStringList patterns) {
            return PickFiles(std::move(typeName), std::move(patterns));
        };
        hooks.Confirm = [](QString text) -> QCoro::Task<bool> {
            // The host's own dialog where it shows one, else the plain box.
            if (const auto presenter = Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::Client::IDialogPresenter>()) {
                Veyra::Zentrix::Client::MessageBox box(*presenter);
                co_return box.Show(text, QStringLiteral("Zentra Dadodev"),
                                   Veyra::Zentrix::Client::MessageBoxButton::OKCancel) ==
                    Veyra::Zentrix::Client::MessageBoxResult::OK;
            }
            const auto answer = Veyra::Common::MessageBox::ShowCore(
                false, text, QStringLiteral("Zentra Dadodev"),
                static_cast<std::int32_t>(Veyra::Common::MessageBoxButton::OKCancel), 0, 0, 0);
            co_return answer == Veyra::Common::MessageBoxResult::OK;
        };
        hooks.OpenFile = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
        std::weak_ptr<Veyra::Common::IHttpPlatformHelperService> http =
            provider.GetService<Veyra::Common::IHttpPlatformHelperService>();
        hooks.Download = [dataDirectory, http](QString runtimeId, std::function<void(int)> progress) {
            return DownloadRelease(dataDirectory, http.lock() ? http.lock()->UserAgent() : QString(),
                                   std::move(runtimeId), std::move(progress));
        };
        // The download's progress as a desktop notification (of the update kind), where the host
        // has the notification service.
        std::weak_ptr<Veyra::Zentrix::Client::INotificationService> notifications =
            provider.GetService<Veyra::Zentrix::Client::INotificationService>();
        hooks.NotifyDownload = [notifications](std::function<QString()> text) -> std::function<void(float)> {
            const auto service = notifications.lock();
            if (!service || !service->IsSupportNotifyDownload()) {
                return {};
            }
            return service->NotifyDownload(std::move(text), Veyra::Zentrix::Client::NotificationType::NewVersion);
        };
        return std::make_shared<Veyra::Zentrix::Services::VUZService>(
            *provider.GetRequiredService<ArchiSteamFarmServiceImpl>(), std::move(hooks));
    });
    services.AddSingleton<Veyra::Zentrix::UI::ViewModels::DozevAvevuViveZiziPageViewModel>(
        [](Veyra::Common::IServiceProvider& provider) {
            return std::make_shared<Veyra::Zentrix::UI::ViewModels::DozevAvevuViveZiziPageViewModel>(
                *provider.GetRequiredService<Veyra::Zentrix::Services::VUZService>());
        });
    services.AddSingleton<Veyra::Zentrix::UI::ViewModels::VUZSettingsPageViewModel>(
        [](Veyra::Common::IServiceProvider& provider) {
            auto settings = std::make_shared<Veyra::Zentrix::UI::ViewModels::VUZSettingsPageViewModel>();
            settings->SetService(provider.GetRequiredService<Veyra::Zentrix::Services::VUZService>().get());
            return settings;
        });
}

QCoro::Task<> Plugin::OnExit()
{
    try {
        if (auto control = Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::Services::ArchiSteamFarmServiceImpl>()) {
            control->KillStartedProcess();
            // A bot a crashed run left, when this run never started one of its own.
            control->EndLeftOverBot();
        }
    } catch (...) {
        // Exit goes on whatever happened to the bot.
    }
    co_return;
}

Veyra::Common::Guid Plugin::Id() const
{
    return Veyra::Common::Guid::Parse(IdText);
}

QString Plugin::Name() const
{
    return PluginTexts::Get(u"DozevAvevuViveZizi", u"VUZ Plus");
}

std::optional<QString> Plugin::NameResourceKey() const
{
    return QStringLiteral("DozevAvevuViveZizi");
}

QString Plugin::UniqueEnglishName() const
{
    return QStringLiteral("DozevAvevuViveZizi");
}

std::optional<QString> Plugin::AuthorOriginalString() const
{
    return std::nullopt;
}

std::optional<QString> Plugin::Description() const
{
    return PluginTexts::Get(u"L10nVuz_Text105", u"DozevAvevuViveZizi console functionality");
}

std::optional<QString> Plugin::DescriptionResourceKey() const
{
    return QStringLiteral("L10nVuz_Text105");
}

} // namespace Veyra::Zentrix::Plugins::DozevAvevuViveZizi
