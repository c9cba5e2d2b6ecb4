// SPDX-License-Identifier: GPL-3.0-or-later
// Identity of the web-acceleration plugin.
#include "plugins/accelerator/Plugin.h"
#include "common/core/common/ApplicationFile.h"

#include "plugin-api/IPluginHost.h"
#include "plugin-api/PluginSettingsEntry.h"
#include "plugin-api/PluginTexts.h"

#include "plugins/accelerator/user-scripts/records/ScriptStrings.h"
#include "plugins/accelerator/user-scripts/services/ScriptListService.h"
#include "plugins/accelerator/user-scripts/services/ScriptManager.h"
#include "plugins/accelerator/user-scripts/services/ScriptRepository.h"
#include "plugins/accelerator/user-scripts/services/ScriptWorkshopWebService.h"
#include "plugins/accelerator/web-acceleration/services/ProxyScriptScopeSettings.h"
#include "plugins/accelerator/web-acceleration/services/ProxySettings.h"

// Game accelerator.
#include "plugins/accelerator/game-acceleration/services/BackendAcceleratorServiceImpl.h"
#include "plugins/accelerator/game-acceleration/services/GameAcceleratorService.h"
#include "plugins/accelerator/game-acceleration/services/GameAcceleratorSettings.h"
#include "plugins/accelerator/game-acceleration/viewmodels/GameAcceleratorViewModels.h"

#include "common/core/common/ExceptionExtensions.h"
#include "common/core/common/ILogger.h"
#include "common/core/common/Ioc.h"
#include "plugin-api/IChannelHub.h"
#include "plugin-api/IDesktopServices.h"
#include "plugin-api/ISystemProxy.h"
#include "plugins/accelerator/web-acceleration/controller/CertificateFailurePresenter.h"
#include "plugins/accelerator/web-acceleration/controller/ProxyService.h"
#include "plugins/accelerator/web-acceleration/controller/WebServiceSources.h"
#include "plugins/accelerator/web-acceleration/services/AcceleratorRemote.h"
#include "plugins/accelerator/web-acceleration/services/NetworkTestService.h"
#include "web-service/client/UserService.h"

#include "common/core/common/Log.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/common/ServiceProvider.h"
#include "common/core/common/TaskExtensions.h"
#include "common/core/http/HttpClientFactory.h"
#include "common/core/http/KdeProxySettings.h"
#include "common/core/toast/IToast.h"
#include "common/core/utils/Browser.h"
#include "telemetry/Analytics.h"
#include "web-service/client/AdvertiseService.h"
#include "web-service/client/IUserManager.h"
#include "web-service/client/MicroServiceClient.h"
#include "web-service/client/WebServiceSettings.h"

#include "plugins/accelerator/user-scripts/qml/UserScriptsPage.h"

#include "plugins/accelerator/web-acceleration/viewmodels/WebAccelerationViewModel.h"

#include "common/base/system/Exceptions.h"
#include "common/core/ipc/IPCSubProcessService.h"
#include "plugin-api/TrayMenus.h"
#include "ui-kit/view-models/Dialogs.h"
#include "ui-kit/view-models/WindowManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {

using ToastFunction = std::function<void(Veyra::Common::ToastIcon, const QString&)>;

// The vertical banners the advertisement service has now, while it may show them.
const std::vector<Veyra::Zentrix::WebService::AdvertisementDTO>*
ShownVerticalBanners(const std::shared_ptr<Veyra::Zentrix::WebService::AdvertiseService>& advertisements)
{
    if (!advertisements || !advertisements->IsShowAdvertise() || !advertisements->VerticalBannerAdvertisements()) {
        return nullptr;
    }
    return &*advertisements->VerticalBannerAdvertisements();
}

// A message box over the main window with its OK button; a toast where no window can take it.
QCoro::Task<> ShowMessageBoxAsync(std::weak_ptr<Veyra::Zentrix::Client::IWindowManager> windows, ToastFunction toast,
                                  QString title, QString text, Veyra::Common::ToastIcon icon)
{
    bool shown = false;
    if (const auto manager = windows.lock()) {
        try {
            auto box = std::make_shared<Veyra::Zentrix::Client::MessageBoxWindowViewModel>();
            box->Content = text;
            Veyra::Zentrix::Client::TaskDialogOptions options;
            options.Title = title;
            options.Content = text;
            QCoro::Task<bool> dialog = manager->ShowTaskDialogAsync(box, std::move(options));
            co_await std::move(dialog);
            shown = true;
        } catch (...) {
            Veyra::Common::Log::Warn(
                QStringLiteral("AcceleratorPageViewModel"),
                QStringLiteral("No message box: ") +
                    QString::fromStdString(Veyra::Common::ExceptionExtensions::ToString(std::current_exception())));
        }
    }
    if (!shown) {
        toast(icon, title + QStringLiteral("\n") + text);
    }
}

// The container's toast while it lives.
ToastFunction ToastOf(std::weak_ptr<Veyra::Common::IToast> toast)
{
    return [toast](Veyra::Common::ToastIcon icon, const QString& text) {
        if (const auto alive = toast.lock()) {
            alive->Show(icon, text);
        }
    };
}

// A start's certificate failure as a message box over the main window (a toast without one).
std::function<QCoro::Task<>(StartProxyResultCode)>
CertificateFailureShower(std::weak_ptr<Veyra::Zentrix::Client::IWindowManager> windows, ToastFunction toast)
{
    return [windows, toast](StartProxyResultCode code) -> QCoro::Task<> {
        auto show = [windows, toast](CertificateFailureMessage message) {
            return ShowMessageBoxAsync(windows, toast, message.Title, message.Content, Veyra::Common::ToastIcon::Error);
        };
        QCoro::Task<> shown = CertificateFailurePresenter::ShowAsync(code, std::move(show));
        co_await std::move(shown);
    };
}

} // namespace

std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> Plugin::GetMenuTabItems()
{
    return {}; // the plugin's pages come with its own view models
}

std::vector<Abstractions::PluginSettingsEntry> Plugin::GetConfiguration(bool directoryExists)
{
    using Veyra::Zentrix::Client::LoadPluginSettings;
    return {LoadPluginSettings<ProxySettingsFile_>(directoryExists, AppDataDirectory()),
            // ---- Game accelerator: its settings class ----
            LoadPluginSettings<GameAcceleratorSettings_>(directoryExists, AppDataDirectory())};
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
        // No menu tab of its own: the frame's second tab shows it.
        pages.push_back(std::move(scripts));
    }
    // The menu tab: the frame with web acceleration and the user scripts.
    {
        Abstractions::PluginPage frame;
        frame.PageType = QString::fromLatin1(FramePageType);
        frame.View = QUrl(QStringLiteral("qrc:/Lumora/WebAcceleration/AcceleratorFramePage.qml"));
        // The routing page needs the accelerator: shown, it starts it.
        frame.ViewModel = [this]() -> QObject* {
            RequestAccelerator();
            try {
                return Veyra::Common::Ioc::Get_Nullable<WebAccelerationViewModel>().get();
            } catch (...) {
                return nullptr;
            }
        };
        frame.TabName = QStringLiteral("CommunityFix");
        frame.TabIconKey = QStringLiteral("globe");
        pages.insert(pages.begin(), std::move(frame));
    }
    // The single-screen layout of web acceleration: no tab, shown by its page type only.
    {
        Abstractions::PluginPage classic;
        classic.PageType = QStringLiteral("AcceleratorPage");
        classic.View = QUrl(QStringLiteral("qrc:/Lumora/WebAcceleration/ClassicAcceleratorPage.qml"));
        classic.ViewModel = [this]() -> QObject* {
            RequestAccelerator();
            try {
                return Veyra::Common::Ioc::Get_Nullable<WebAccelerationViewModel>().get();
            } catch (...) {
                return nullptr;
            }
        };
        pages.push_back(std::move(classic));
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
    // The network probes of the network check and of the DNS pre-check.
    services.AddSingleton<INetworkTestService>([](IServiceProvider&) {
        NetworkTestOptions options;
        options.ProxyModeValue = [] { return ProxySettings::ProxyModeValue(); };
        return std::make_shared<NetworkTestService>(std::move(options));
    });
    // The script keys of the accelerator's settings, as the script screens use them.
    services.AddSingleton<IScriptScopeSettings>(
        [](IServiceProvider&) { return std::make_shared<ProxyScriptScopeSettings>(); });
    services.AddSingleton<ScriptListService>([](IServiceProvider& provider) {
        ScriptListOptions options;
        options.IsAutoCheckScriptUpdate = [] { return ProxySettings::IsAutoCheckScriptUpdate().Value(); };
        options.CoreScriptConsent = [] { return ProxySettings::CoreScriptConsent().Value(); };
        options.RecordCoreScriptConsent = [] { ProxySettings::CoreScriptConsent().SetValue(true); };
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
        deps.ShowSignIn = [] {
            if (const auto users = Ioc::Get_Nullable<Veyra::Zentrix::WebService::UserService>())
                users->ShowWindow();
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
        if (const auto client = provider.GetService<WebService::MicroServiceClient>();
            client && client->IsAvailable()) {
            deps.GetVipEndTime = [weak = std::weak_ptr<WebService::MicroServiceClient>(client)]()
                -> QCoro::Task<std::optional<WebService::ApiRsp<WebService::XunYouVipEndTimeResponse>>> {
                const auto alive = weak.lock();
                if (!alive) {
                    co_return std::nullopt;
                }
                auto request = alive->GetXunYouVipEndTime();
                WebService::ApiRsp<WebService::XunYouVipEndTimeResponse> response = co_await std::move(request);
                co_return response;
            };
        }
        auto service = std::make_shared<GameAcceleratorService>(std::move(deps));
        GameAcceleratorService::SetCurrent(service.get());
        // The membership follows the signed-in user, from its value now on.
        if (const auto users = Ioc::Get_Nullable<Veyra::Zentrix::WebService::UserService>()) {
            QObject::connect(users.get(), &Veyra::Zentrix::WebService::UserService::UserChanged, service.get(),
                             [raw = service.get()] {
                                 Veyra::Common::TaskExtensions::ForgetAndDispose(raw->RefreshVipEndTimeAsync());
                             });
        }
        Veyra::Common::TaskExtensions::ForgetAndDispose(service->RefreshVipEndTimeAsync());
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
                provider.GetService<IToast>(), Version(), Author(),
                [] {
                    const auto users = Ioc::Get_Nullable<Veyra::Zentrix::WebService::UserService>();
                    return users && users->User().has_value();
                },
                [] {
                    if (const auto users = Ioc::Get_Nullable<Veyra::Zentrix::WebService::UserService>())
                        users->ShowWindow();
                });
        });
        services.AddSingleton<WebAccelerationViewModel>(
            [this](IServiceProvider& provider) { return MakeWebAccelerationViewModel(provider); });
    }
}

std::shared_ptr<WebAccelerationViewModel>
Plugin::MakeWebAccelerationViewModel(Veyra::Common::IServiceProvider& provider)
{
    using namespace Veyra::Common;
    const std::shared_ptr<ProxyService> service = provider.GetService<ProxyService>();
    const ToastFunction showToast = ToastOf(provider.GetService<IToast>());
    const QString logDirectory =
        Veyra::Zentrix::Client::IPCSubProcessService::GetLogDirPath(QStringLiteral("Accelerator"), AppDataDirectory());
    auto openFolder = [](const QString& path) {
        if (const auto desktop = Ioc::Get_Nullable<Veyra::Zentrix::Client::IDesktopServices>()) {
            desktop->OpenFolder(path);
        }
    };

    AcceleratorFrameViewModel::Dependencies frame;
    const std::weak_ptr<ProxyService> weakService = service;
    frame.State = [weakService] {
        const auto alive = weakService.lock();
        if (!alive || alive->IsInitialized()) {
            return alive ? AcceleratorFrameViewModel::ServicesState::Ready
                         : AcceleratorFrameViewModel::ServicesState::Failed;
        }
        return alive->InitializationException() ? AcceleratorFrameViewModel::ServicesState::Failed
                                                : AcceleratorFrameViewModel::ServicesState::Pending;
    };
    frame.Reinitialize = [this]() -> QCoro::Task<> { co_await OnInitializeAsync(); };
    frame.LogError = [](const QString& message) { Log::Error(QStringLiteral("MainFramePage"), message); };
    frame.ViewLogs = [openFolder, logDirectory] { openFolder(logDirectory); };
    // A missing or unrunnable accelerator program is said at once, not after the wait.
    frame.Obstacle = [this] { return SubProcessMissingText().value_or(QString()); };
    auto frameModel = std::make_unique<AcceleratorFrameViewModel>(std::move(frame));
    if (service) {
        AcceleratorFrameViewModel* raw = frameModel.get();
        QObject::connect(service.get(), &ProxyService::IsInitializedChanged, raw,
                         [raw] { raw->ServicesStateChanged(); });
        QObject::connect(service.get(), &ProxyService::InitializationExceptionChanged, raw,
                         [raw] { raw->ServicesStateChanged(); });
    }

    AcceleratorPageViewModel::Dependencies page;
    page.Service = service.get();
    page.Proxy = provider.GetService<IReverseProxyService>();
    page.Certificates = provider.GetService<ICertificateManager>();
    page.Hosts = provider.GetService<Veyra::Zentrix::Client::IHostsFileService>();
    page.Toast = showToast;
    const std::weak_ptr<Veyra::Zentrix::Client::IWindowManager> windows =
        provider.GetService<Veyra::Zentrix::Client::IWindowManager>();
    auto showMessage = [windows, showToast](const QString& title, const QString& text, ToastIcon icon) {
        return ShowMessageBoxAsync(windows, showToast, title, text, icon);
    };
    page.ShowCertificateFailure = CertificateFailureShower(windows, showToast);
    page.ShowMessage = [showMessage](const QString& title, const QString& text) {
        TaskExtensions::ForgetAndDispose(showMessage(title, text, ToastIcon::Info));
    };
    page.Confirm = [windows](const QString& title, const QString& text) -> QCoro::Task<bool> {
        const auto manager = windows.lock();
        if (!manager) {
            co_return false;
        }
        auto box = std::make_shared<Veyra::Zentrix::Client::MessageBoxWindowViewModel>();
        box->Content = text;
        Veyra::Zentrix::Client::TaskDialogOptions options;
        options.Title = title;
        options.Content = text;
        options.ShowCancel = true;
        QCoro::Task<bool> dialog = manager->ShowTaskDialogAsync(box, std::move(options));
        co_return co_await std::move(dialog);
    };
    page.OpenFolder = openFolder;
    page.LogDirectory = logDirectory;
    page.LoadGames = [] {
        if (const auto games = Ioc::Get_Nullable<GameAcceleratorService>()) {
            games->LoadGames();
        }
    };
    page.NetworkCheck.Tester = provider.GetService<INetworkTestService>();
    const std::weak_ptr<WebService::MicroServiceClient> client = provider.GetService<WebService::MicroServiceClient>();
    auto ipv6 = WebServiceSources::Ipv6(client);
    page.NetworkCheck.QueryIpv6 = [ipv6]() -> QCoro::Task<std::optional<QString>> {
        auto query = ipv6();
        const std::optional<std::string> address = co_await std::move(query);
        if (!address) {
            co_return std::nullopt;
        }
        co_return QString::fromStdString(*address);
    };
    page.NetworkCheck.LogError = [](const QString& tag, const QString& message) { Log::Error(tag, message); };
    page.GameSupported = Tessaly::XunYouSDK::IsSupported();
    page.GamePageUrl = QUrl(QStringLiteral("qrc:/Lumora/Accelerator/Game/GameAcceleratorPage.qml"));
    page.GamePageViewModel = []() -> QObject* {
        try {
            return Ioc::Get_Nullable<GameAcceleratorPageViewModel>().get();
        } catch (...) {
            return nullptr;
        }
    };
    // The game accelerator's side-pane section and the game tab's toolbar.
    page.ShowZentraAccelerator = [] {
        if (auto* games = GameAcceleratorService::Current()) {
            TaskExtensions::ForgetAndDispose(games->ShowXunYouWindow(true));
        }
    };
    page.InstallZentraAccelerator = [] {
        if (auto* games = GameAcceleratorService::Current()) {
            TaskExtensions::ForgetAndDispose(games->InstallAcceleratorCommandAsync());
        }
    };
    page.UninstallZentraAccelerator = [] {
        if (auto* games = GameAcceleratorService::Current()) {
            TaskExtensions::ForgetAndDispose(games->UninstallAccelerator());
        }
    };
    page.OpenGameLibrary = [] {
        if (const auto games = Ioc::Get_Nullable<GameAcceleratorPageViewModel>()) {
            games->openGameLibrary();
        }
    };
    page.SupportAddress = Veyra::Zentrix::Client::WebServiceSettings::OfficialSiteUrl().Value().value_or(QString());
    page.OpenBrowser = [](const QString& address) { Veyra::Common::Browser::Open(address); };
    const std::weak_ptr<ScriptListService> scriptList = provider.GetService<ScriptListService>();
    page.ActiveScripts = [scriptList] {
        std::vector<WebService::ScriptDTO> scripts;
        if (const auto list = scriptList.lock()) {
            for (const ScriptRecord& script : list->EnableProxyScripts()) {
                if (script) {
                    scripts.push_back(*script);
                }
            }
        }
        return scripts;
    };
    page.PluginVersion = Version();
    page.PluginAuthor = Author();
    const std::shared_ptr<WebService::AdvertiseService> advertise = provider.GetService<WebService::AdvertiseService>();
    const std::weak_ptr<WebService::AdvertiseService> advertisements = advertise;
    page.Advertisements = [advertisements] {
        std::vector<AcceleratorPageViewModel::Advertisement> banners;
        const auto service = advertisements.lock();
        const auto* shown = ShownVerticalBanners(service);
        if (!shown) {
            return banners;
        }
        for (const WebService::AdvertisementDTO& banner : *shown) {
            const std::optional<QUrl> image = service->ImageUrl(banner);
            if (!image) {
                return std::vector<AcceleratorPageViewModel::Advertisement>{}; // no web service: no banners
            }
            banners.push_back({QString::fromStdString(banner.Name.value_or(std::string())), *image});
        }
        return banners;
    };
    page.OpenAdvertisement = [advertisements](int index) {
        const auto service = advertisements.lock();
        const auto* shown = ShownVerticalBanners(service);
        if (shown && index >= 0 && static_cast<std::size_t>(index) < shown->size()) {
            service->ClickAdvertisement(&(*shown)[static_cast<std::size_t>(index)]);
        }
    };
    auto pageModel = std::make_unique<AcceleratorPageViewModel>(std::move(page));
    if (advertise) {
        AcceleratorPageViewModel* raw = pageModel.get();
        QObject::connect(advertise.get(), &WebService::AdvertiseService::AdvertisementsChanged, raw,
                         [raw] { raw->ReloadAdvertisements(); });
        QObject::connect(advertise.get(), &WebService::AdvertiseService::IsShowAdvertiseChanged, raw,
                         [raw] { raw->ReloadAdvertisements(); });
    }
    auto settings = std::make_unique<ProxySettingsWindowViewModel>(showToast);
    return std::make_shared<WebAccelerationViewModel>(
        std::move(frameModel), std::move(pageModel), std::move(settings), &DnsListEditorViewModel::Instance(),
        QUrl(QStringLiteral("qrc:/Lumora/Accelerator/Scripts/UserScriptsPage.qml")), []() -> QObject* {
            try {
                return Ioc::Get_Nullable<UserScriptsPageViewModel>().get();
            } catch (...) {
                return nullptr;
            }
        });
}

// ---- web acceleration controller ----

namespace {

const QString AcceleratorModule = QStringLiteral("Accelerator");

// The hosts mode's ports; other ones only in test builds.
std::uint16_t HostsHttpsPort = 443;
std::uint16_t HostsHttpPort = 80;
QString UpstreamTrustFile;

// The accelerator's peer on the channel, looked up at each call (it may have reconnected).
Veyra::Zentrix::Client::IpcPeer* AcceleratorPeer()
{
    const auto hub = Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::Client::IChannelHub>();
    Veyra::Zentrix::Client::IpcEndpoint* endpoint = hub ? hub->Endpoint() : nullptr;
    return endpoint ? endpoint->Peer(endpoint->PeerNameOf(AcceleratorModule)) : nullptr;
}

} // namespace

void Plugin::SetUpstreamTrustForTesting(const QString& file)
{
    UpstreamTrustFile = file;
}

void Plugin::SetHostsPortsForTesting(std::uint16_t https, std::uint16_t http)
{
    HostsHttpsPort = https;
    HostsHttpPort = http;
}

void Plugin::HostsListeners::Close()
{
    for (const int fd : Fds) {
        ::close(fd);
    }
    Fds.clear();
}

Plugin::HostsListeners::~HostsListeners()
{
    Close();
}

QCoro::Task<QString> Plugin::ProvideHostsListenersAsync(QString address, std::vector<std::uint16_t> ports)
{
    // The hub's own failures come as the person's sentence; these are the plugin's.
    const auto failed = [&ports](std::u16string_view key, std::u16string_view english) {
        QStringList numbers;
        for (const std::uint16_t port : ports) {
            numbers.append(QString::number(port));
        }
        return PluginTexts::Get(u"L10nAccel_HostsPortsFailed__",
                                u"The acceleration service could not get ports {0}: {1}. Try again, or use system "
                                u"proxy or PAC mode.")
            .replace(QStringLiteral("{0}"), numbers.join(QStringLiteral(", ")))
            .replace(QStringLiteral("{1}"),
                     PluginTexts::Get(QStringView(key.data(), static_cast<qsizetype>(key.size())),
                                      QStringView(english.data(), static_cast<qsizetype>(english.size()))));
    };
    const auto hub = Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::Client::IChannelHub>();
    if (!hub) {
        co_return failed(u"Elevation_ChannelDown", u"the program's inter-process channel is not running");
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const std::shared_ptr<HostsListeners> held = hostsListeners_;
    if (held->Address != address || held->Ports != ports) {
        held->Close();
        held->HandedToPid = 0;
    }
    QProcess* running = hub->SubProcess(AcceleratorModule);
    if (held->HandedToPid != 0 && running && running->state() != QProcess::NotRunning &&
        running->processId() == held->HandedToPid) {
        co_return QString(); // the running accelerator holds them already
    }
    held->HandedToPid = 0;
    if (held->Fds.empty()) {
        QString error;
        std::vector<int> fds = co_await hub->BindHostsPortsAsync(address, ports, &error);
        if (!alive) {
            for (const int fd : fds) {
                ::close(fd);
            }
            co_return QStringLiteral("the program is ending");
        }
        if (fds.empty()) {
            co_return error;
        }
        held->Address = address;
        held->Ports = ports;
        held->Fds = std::move(fds);
        held->HandedToPid = 0;
    }
    // The accelerator takes listening sockets only at its start: it is started again with them
    // (the hub restarts it once its connection breaks) and awaited back.
    running = hub->SubProcess(AcceleratorModule);
    if (!running || running->state() == QProcess::NotRunning) {
        co_return failed(u"L10nAccel_AcceleratorNotRunning", u"the accelerator is not running");
    }
    auto back = std::make_shared<Veyra::Common::TaskCompletionSource<bool>>();
    reconnected_ = back;
    QTimer::singleShot(connectWatch_, [back] { back->TrySetResult(false); });
    running->terminate();
    QCoro::Task<bool> waiting = back->Task();
    const bool connected = co_await std::move(waiting);
    if (!alive) {
        co_return QStringLiteral("the program is ending");
    }
    running = hub->SubProcess(AcceleratorModule);
    if (!connected || !running || running->processId() != held->HandedToPid) {
        co_return failed(u"L10nAccel_AcceleratorNotBack", u"the accelerator did not come back with the ports");
    }
    // The accelerator holds them now; a copy here would keep the ports bound after it gave them up.
    held->Close();
    co_return QString();
}

QString Plugin::SubProcessPath()
{
    try {
        return QDir(Veyra::Common::ApplicationDirPath())
            .filePath(QStringLiteral("modules/Accelerator/Lumora.Accelerator"));
    } catch (...) {
        return QString();
    }
}

QString Plugin::AcceleratorPath() const
{
    return pathForTesting_.isEmpty() ? SubProcessPath() : pathForTesting_;
}

bool Plugin::SubProcessExists() const
{
    const QString path = AcceleratorPath();
    const QFileInfo file(path);
    return !path.trimmed().isEmpty() && file.isFile() && file.isExecutable();
}

std::optional<QString> Plugin::SubProcessMissingText() const
{
    if (SubProcessExists()) {
        return std::nullopt;
    }
    const QString path = AcceleratorPath();
    const QString reason = QFileInfo(path).isFile()
                               ? PluginTexts::Get(u"CommunityFix_SubProcessFileNotExecutable",
                                                  u"The network acceleration subprocess file is not executable")
                               : PluginTexts::Get(u"CommunityFix_SubProcessFileNotExist",
                                                  u"The network acceleration subprocess file does not exist");
    return reason + QStringLiteral(": ") + QDir::toNativeSeparators(path);
}

void Plugin::ConfigureRequiredServices(Veyra::Common::ServiceCollection& services, Abstractions::IPluginHost& host)
{
    using namespace Veyra::Common;
    if (!host.GetIsMainProcess()) {
        return;
    }
    services.AddSingleton<IReverseProxyService>(
        [](IServiceProvider&) { return MakeReverseProxyServiceProxy([] { return AcceleratorPeer(); }); });
    services.AddSingleton<ICertificateManager>(
        [](IServiceProvider&) { return MakeCertificateManagerProxy([] { return AcceleratorPeer(); }); });
    // "proxy" or "proxy -on" at launch starts acceleration; "proxy -off" does not.
    const QStringList arguments = host.GetCommandLine().value_or(QStringList());
    const bool launchStartsProxy = host.GetIsProxyService() && !arguments.contains(QStringLiteral("-off"));
    services.AddSingleton<ProxyService>([this, launchStartsProxy](IServiceProvider& provider) {
        ProxyService::Dependencies deps;
        deps.CommandLineStartsProxy = [launchStartsProxy] { return launchStartsProxy; };
        deps.Proxy = provider.GetRequiredService<IReverseProxyService>();
        deps.Certificates = provider.GetRequiredService<ICertificateManager>();
        deps.Hosts = provider.GetService<Veyra::Zentrix::Client::IHostsFileService>();
        deps.SystemProxy = provider.GetService<Veyra::Zentrix::Client::ISystemProxy>();
        // The settings System and PAC modes replace: KDE's kioslaverc in a KDE session, GNOME's
        // keys where their schema is, else the environment's.
        deps.ReadDesktopProxy = [] {
            const auto names = [](const Veyra::Common::ProxySettings& settings) {
                return settings.UseProxy || settings.SocksProxy || settings.AutoConfigUrl || settings.AutoDetect;
            };
            const auto environment = [](const char* name) { return qEnvironmentVariable(name); };
            if (Veyra::Common::KdeProxy::IsSession()) {
                QString error;
                const auto kde = Veyra::Common::KdeProxy::ReadSessionSettings(environment, &error);
                if (!kde) {
                    Veyra::Common::Log::Warn(QStringLiteral("ProxyService"), error);
                } else if (names(*kde)) {
                    return *kde;
                }
            }
            Veyra::Common::ProxySettings gnome = Veyra::Common::ProxySettings::FromGsettings();
            if (names(gnome)) {
                return gnome;
            }
            return Veyra::Common::ProxySettings::FromEnvironment(environment);
        };
        deps.DesktopProxyLockedIn = []() -> std::optional<QString> {
            if (!Veyra::Common::KdeProxy::IsSession()) {
                return std::nullopt;
            }
            return Veyra::Common::KdeProxy::LockedBySystem();
        };
        deps.DataDirectory = AppDataDirectory();
        deps.HostsPort = HostsHttpsPort;
        deps.HostsPlainPort = HostsHttpPort;
        // Without root the ports below 1024 come from the elevated helper.
        if (::geteuid() != 0) {
            const Veyra::Common::LifetimeWatch alive = alive_.Watch();
            deps.ProvideHostsListeners = [this, alive](QString address,
                                                       std::vector<std::uint16_t> ports) -> QCoro::Task<QString> {
                if (!alive) {
                    co_return QStringLiteral("the program is ending");
                }
                QCoro::Task<QString> provided = ProvideHostsListenersAsync(std::move(address), std::move(ports));
                co_return co_await std::move(provided);
            };
            deps.HostsListenersReleased = [held = hostsListeners_] {
                held->Close();
                held->HandedToPid = 0;
            };
        }
        deps.Tray = &Veyra::Zentrix::Client::TrayMenus::Instance();
        // The accelerator's own process, as the channel's owner started it (it is our child, so
        // its id names no other process until we collect it); SIGKILL, as a stopped or hung one
        // does not act on SIGTERM. The owner starts it again once its connection breaks.
        deps.EndAccelerator = [] {
            const auto hub = Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::Client::IChannelHub>();
            QProcess* running = hub ? hub->SubProcess(AcceleratorModule) : nullptr;
            if (running && running->state() != QProcess::NotRunning) {
                Veyra::Common::Log::Warn(QStringLiteral("Plugin"),
                                         QStringLiteral("Ending the accelerator (process %1): it did not answer.")
                                             .arg(running->processId()));
                running->kill();
            }
        };
        const std::weak_ptr<WebService::MicroServiceClient> client =
            provider.GetService<WebService::MicroServiceClient>();
        deps.LoadCatalogue = WebServiceSources::Catalogue(client);
        deps.UnsetServiceAddressFile = [client]() -> std::optional<QString> {
            if (const auto service = client.lock(); service && service->IsAvailable()) {
                return std::nullopt;
            }
            return QDir::toNativeSeparators(Veyra::Zentrix::Client::SettingsStoreDetail::FileLocation(
                typeid(Veyra::Zentrix::Client::WebServiceSettings_), Veyra::Zentrix::Client::WebServiceSettings_::Name,
                std::nullopt));
        };
        deps.ServiceAddress = [client]() -> QString {
            const auto service = client.lock();
            return service ? service->BaseAddress().toString(QUrl::RemoveUserInfo) : QString();
        };
        deps.QueryIpv6 = WebServiceSources::Ipv6(client);
        deps.RequestServerSideToken = WebServiceSources::ServerSideToken(client, {});
        deps.CurrentUser = WebServiceSources::CurrentUser(provider.GetService<WebService::IUserManager>());
        // The DNS pre-check gives up after 15 s in all.
        deps.CheckDnsServers = [](QStringList servers) -> QCoro::Task<bool> {
            const auto tester = Ioc::Get_Nullable<INetworkTestService>();
            if (!tester) {
                co_return true;
            }
            CancellationTokenSource limit;
            QTimer timer;
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, [limit]() mutable { limit.Cancel(); });
            timer.start(std::chrono::seconds(15));
            const CancellationToken token = limit.Token();
            // The check and its task are named: a lambda with captures inside a co_await
            // expression is destroyed twice by this compiler.
            auto check = [tester, token](QString server, quint16 port, bool overHttps) -> QCoro::Task<bool> {
                token.ThrowIfCancellationRequested();
                const QString host = QString::fromLatin1(ProxyService::DnsCheckHost);
                // Not a conditional expression around co_await: this compiler corrupts its result.
                DnsTestResult result;
                if (overHttps) {
                    result = co_await tester->TestDNSOverHttpsAsync(host, server, DnsRecordType::A, token);
                } else {
                    result = co_await tester->TestDNSAsync(host, server, port, DnsRecordType::A, token);
                }
                co_return !result.Addresses.empty();
            };
            QCoro::Task<bool> checked = ProxyService::CheckDnsServersWith(servers, std::move(check));
            co_return co_await std::move(checked);
        };
        // The scripts of a start come from the script list, which also tracks what the running
        // proxy holds.
        struct ScriptStart {
            std::int64_t Version = 0;
        };
        auto scriptStart = std::make_shared<ScriptStart>();
        const std::weak_ptr<ScriptListService> scriptList = provider.GetService<ScriptListService>();
        deps.EnabledScripts = [scriptList,
                               scriptStart]() -> QCoro::Task<std::optional<std::vector<WebService::ScriptIPCDTO>>> {
            const auto list = scriptList.lock();
            if (!list) {
                co_return std::nullopt;
            }
            scriptStart->Version = list->ScriptConfigurationVersion();
            std::vector<WebService::ScriptIPCDTO> scripts;
            for (ScriptListService::ProxyStartScript& script : co_await list->PrepareProxyStartAsync()) {
                scripts.push_back(std::move(script.Ipc));
            }
            co_return scripts;
        };
        deps.InitializeScripts = [scriptList]() -> QCoro::Task<> {
            if (const auto list = scriptList.lock()) {
                co_await list->InitializeScriptAsync();
            }
        };
        deps.ScriptsStarted = [scriptList, scriptStart] {
            if (const auto list = scriptList.lock()) {
                list->CommitProxyStart(scriptStart->Version,
                                       list->GetEnableProxyScripts().value_or(std::vector<ScriptRecord>()));
            }
        };
        deps.Toast = ToastOf(provider.GetService<IToast>());
        deps.ShowCertificateFailure =
            CertificateFailureShower(provider.GetService<Veyra::Zentrix::Client::IWindowManager>(), deps.Toast);
        deps.ConfirmCertificateTrust =
            [windows = std::weak_ptr<Veyra::Zentrix::Client::IWindowManager>(
                 provider.GetService<Veyra::Zentrix::Client::IWindowManager>())]() -> QCoro::Task<bool> {
            const auto manager = windows.lock();
            if (!manager) {
                co_return false; // no window to ask in: nothing is added
            }
            auto box = std::make_shared<Veyra::Zentrix::Client::MessageBoxWindowViewModel>();
            Veyra::Zentrix::Client::TaskDialogOptions options;
            options.Title = PluginTexts::Get(u"L10nAccel_TrustTitle", u"Trust the acceleration certificate?");
            options.Content = PluginTexts::Get(
                u"L10nAccel_TrustText",
                u"To accelerate the chosen sites the program answers them with a certificate of its own. It adds "
                u"its root certificate, which is valid only for those sites and for no IP address, to the "
                u"certificate stores of your browsers (Chromium, Chrome, Firefox, also as Snap or Flatpak). "
                u"Without it the browsers refuse the accelerated pages. Add it now?");
            box->Content = options.Content;
            options.ShowCancel = true;
            QCoro::Task<bool> dialog = manager->ShowTaskDialogAsync(box, std::move(options));
            co_return co_await std::move(dialog);
        };
        deps.FlushResolverCache = [] {
            // systemd-resolved's cache, where it runs; other systems keep no cache of ours.
            const QString resolvectl = QStandardPaths::findExecutable(QStringLiteral("resolvectl"));
            if (!resolvectl.isEmpty()) {
                QProcess::startDetached(resolvectl, {QStringLiteral("flush-caches")});
            }
        };
        auto service = std::make_shared<ProxyService>(std::move(deps));
        ProxyService* raw = service.get();
        // The usage event of every start, whatever asked for it.
        QObject::connect(raw, &ProxyService::ProxyStartingChanged, raw, [raw] {
            if (raw->ProxyStarting() && !raw->ProxyStopping()) {
                Veyra::Telemetry::Properties properties;
                properties.emplace("ProxyType",
                                   Veyra::Zentrix::Plugins::Accelerator::ToString(ProxySettings::ProxyMode().Value()));
                properties.emplace("ProxyScriptStatus", ProxySettings::IsEnableScript().Value() ? "True" : "False");
                Veyra::Telemetry::Analytics::TrackEvent("StartProxy", std::move(properties));
            }
        });
        QObject::connect(raw, &ProxyService::ProxyStatusChanged, raw, [raw, scriptList] {
            if (const auto list = scriptList.lock()) {
                list->SetProxyStatus(raw->ProxyStatus());
            }
        });
        return service;
    });
}

QCoro::Task<> Plugin::OnInitializeAsync()
{
    using Veyra::Zentrix::Client::IChannelHub;
    availability_->OnNext(true);
    HandPreliminaryTrayEntry();
    // Steering left by a run that crashed is undone first, whether or not the accelerator comes
    // up: the hosts block and the proxy settings need only the journal to be put back, and a
    // desktop proxy left pointing at a dead proxy stops all browsing.
    if (!leftoverSteeringRestored_) {
        if (const auto service = Veyra::Common::Ioc::Get_Nullable<ProxyService>()) {
            leftoverSteeringRestored_ = true;
            try {
                co_await service->RestoreLeftoverSteeringAsync();
            } catch (...) {
                Veyra::Common::Log::Error(
                    QStringLiteral("Plugin"),
                    QStringLiteral("Restoring the steering of an earlier run failed: ") +
                        QString::fromStdString(Veyra::Common::ExceptionExtensions::ToString(std::current_exception())));
            }
        }
    }
    const auto hub = Veyra::Common::Ioc::Get_Nullable<IChannelHub>();
    if (!hub || !hub->Endpoint()) {
        availability_->OnNext(false);
        co_return;
    }
    const QString path = AcceleratorPath();
    if (const std::optional<QString> missing = SubProcessMissingText();
        missing || !hub->Endpoint()->AdmitPeerExecutable(path)) {
        Veyra::Common::Log::Error(QStringLiteral("Plugin"),
                                  missing.value_or(QStringLiteral("The accelerator's program is refused: ") + path));
        availability_->OnNext(false);
        co_return;
    }
    if (!watchingBrokenConnection_) {
        watchingBrokenConnection_ = true;
        const Veyra::Common::LifetimeWatch alive = alive_.Watch();
        hub->WatchModuleBroken([this, alive](const QString& module) {
            if (module != AcceleratorModule || !alive) {
                return;
            }
            if (const auto service = Veyra::Common::Ioc::Get_Nullable<ProxyService>()) {
                Veyra::Common::TaskExtensions::ForgetAndDispose(service->OnAcceleratorLostAsync());
            }
            // The hub starts it again: it is expected back, within the watch.
            availability_->OnNext(true);
            Veyra::Common::TaskExtensions::ForgetAndDispose(ObserveTrayConnectionAsync());
        });
    }
    // Nothing needs the accelerator yet: its process starts when a feature first asks.
    const auto controller = Veyra::Common::Ioc::Get_Nullable<ProxyService>();
    if (!acceleratorWanted_ && !(controller && controller->IsProgramStartupRunProxy())) {
        acceleratorStartDeferred_ = true;
        availability_->OnNext(true);
        co_return;
    }
    acceleratorStartDeferred_ = false;
    // The starter and the task are named: a lambda with captures inside a co_await expression is
    // destroyed twice by this compiler.
    auto start = [path, held = hostsListeners_](IChannelHub& channel) -> QCoro::Task<std::unique_ptr<QProcess>> {
        QString error;
        QStringList arguments{QStringLiteral("--channel"), channel.Endpoint()->PipeName(), QStringLiteral("--parent"),
                              QString::number(QCoreApplication::applicationPid())};
        if (HostsHttpsPort != 443 || HostsHttpPort != 80) {
            arguments << QStringLiteral("--hosts-https-port") << QString::number(HostsHttpsPort)
                      << QStringLiteral("--hosts-http-port") << QString::number(HostsHttpPort);
        }
        if (!UpstreamTrustFile.isEmpty()) {
            arguments << QStringLiteral("--upstream-ca") << UpstreamTrustFile;
        }
        // The hosts mode's sockets from the elevated helper, the TLS one first.
        const char* kinds[] = {"https", "http"};
        for (std::size_t i = 0; i < held->Fds.size() && i < 2; ++i) {
            arguments << QStringLiteral("--listen-fd")
                      << QString::fromLatin1(kinds[i]) + QLatin1Char('=') + QString::number(held->Fds[i]);
        }
        auto started = channel.StartSubProcess(path, arguments, &error, held->Fds);
        held->HandedToPid = started && !held->Fds.empty() ? started->processId() : 0;
        co_return started;
    };
    QProcess* process = nullptr;
    try {
        auto added = hub->AddDaemonWithStartSubProcessAsync(AcceleratorModule, std::move(start));
        process = co_await std::move(added);
    } catch (...) {
        availability_->OnNext(false);
        throw;
    }
    if (!process) {
        Veyra::Common::Log::Error(QStringLiteral("Plugin"), QStringLiteral("The accelerator could not be started."));
        availability_->OnNext(false);
        co_return;
    }
    Veyra::Common::TaskExtensions::ForgetAndDispose(ObserveTrayConnectionAsync());
}

void Plugin::RequestAccelerator()
{
    acceleratorWanted_ = true;
    if (!acceleratorStartDeferred_) {
        return;
    }
    acceleratorStartDeferred_ = false;
    Veyra::Common::TaskExtensions::ForgetAndDispose([](Plugin* plugin) -> QCoro::Task<> {
        try {
            co_await plugin->OnInitializeAsync();
        } catch (...) {
            Veyra::Common::Log::Error(
                QStringLiteral("Plugin"),
                QStringLiteral("The accelerator could not be started: ") +
                    QString::fromStdString(Veyra::Common::ExceptionExtensions::ToString(std::current_exception())));
        }
    }(this));
}

QCoro::Task<> Plugin::ObserveTrayConnectionAsync()
{
    // The wait does not hold the channel: a quit during it ends the channel, whose end ends the
    // wait (held, the channel and this wait would keep each other for good).
    auto hub = Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::Client::IChannelHub>();
    if (!hub) {
        co_return;
    }
    const std::weak_ptr<Veyra::Zentrix::Client::IChannelHub> channel = hub;
    auto waiting = hub->GetPeerAsync(AcceleratorModule, connectWatch_);
    hub.reset();
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const std::shared_ptr<AvailabilitySubject> availability = availability_;
    Veyra::Zentrix::Client::IpcPeer* peer = co_await std::move(waiting);
    // A peer that came and went again within the watch is the broken connection's business.
    if (peer == nullptr && alive && !channel.expired() && AcceleratorPeer() == nullptr) {
        availability->OnNext(false);
        Veyra::Common::Log::Warn(QStringLiteral("Plugin"),
                                 QStringLiteral("Accelerator helper did not connect in time."));
    }
}

void Plugin::HandPreliminaryTrayEntry()
{
    using Veyra::Zentrix::Client::TrayMenus;
    using Veyra::Zentrix::Client::TrayToggleState;
    // Never in place of the controller's switch (a retry after it was registered).
    if (const auto service = Veyra::Common::Ioc::Get_Nullable<ProxyService>();
        service && service->IsTraySwitchRegistered()) {
        return;
    }
    auto entry = std::make_shared<Veyra::Zentrix::Client::TrayMenuItem>();
    entry->Name = PluginTexts::Get(u"CommunityFix", u"Network routing");
    entry->NameResourceKey = QStringLiteral("CommunityFix");
    const std::shared_ptr<AvailabilitySubject> availability = availability_;
    entry->ToggleState = [this, availability](std::function<void(TrayToggleState)> callback) {
        return availability->Subscribe([this, callback](bool available) {
            callback(available && acceleratorStartDeferred_ ? TrayToggleState::Off
                                                            : AvailabilitySubject::TrayState(available));
        });
    };
    entry->Command = [this] {
        // The command's words are made outside the coroutine: gcc cannot build a list of
        // literals inside one.
        Veyra::Common::TaskExtensions::ForgetAndDispose([](Plugin* plugin, QStringList toggle) -> QCoro::Task<> {
            try {
                co_await plugin->OnCommandRun(std::move(toggle));
            } catch (...) {
                Veyra::Common::Log::Error(QStringLiteral("Plugin"),
                                          QStringLiteral("The tray's routing switch failed."));
            }
        }(this, QStringList{QStringLiteral("proxy"), QStringLiteral("toggle")}));
    };
    TrayMenus::Instance().UpdateMenuItems(TrayMenus::AcceleratorKey(), std::move(entry));
}

QCoro::Task<> Plugin::OnPeerConnected(bool)
{
    availability_->OnNext(true);
    if (const auto waiting = std::exchange(reconnected_, nullptr)) {
        waiting->TrySetResult(true);
    }
    const auto service = Veyra::Common::Ioc::Get_Nullable<ProxyService>();
    if (!service) {
        co_return;
    }
    int expected = 0;
    if (!initializationState_.compare_exchange_strong(expected, 1)) {
        if (expected == 2) {
            co_await service->SyncWithAcceleratorAsync();
        }
        co_return;
    }
    co_await service->InitializeAsync();
    expected = 1;
    initializationState_.compare_exchange_strong(expected, service->IsInitialized() ? 2 : 0);
}

QCoro::Task<> Plugin::OnCommandRun(QStringList arguments)
{
    // "start"; "proxy on|off|toggle"; and the command line's own "proxy", "proxy -on" and
    // "proxy -off" as a second instance hands them over.
    std::optional<bool> start;
    const QString proxy = QStringLiteral("proxy");
    if (arguments == QStringList{QStringLiteral("start")} || arguments == QStringList{proxy} ||
        arguments == QStringList{proxy, QStringLiteral("on")} ||
        arguments == QStringList{proxy, QStringLiteral("-on")}) {
        start = true;
    } else if (arguments == QStringList{proxy, QStringLiteral("off")} ||
               arguments == QStringList{proxy, QStringLiteral("-off")}) {
        start = false;
    } else if (arguments != QStringList{proxy, QStringLiteral("toggle")}) {
        throw Veyra::Common::ArgumentException("Unknown accelerator command.", "commandParams");
    }
    co_await OnProxyRequestAsync(start);
}

QCoro::Task<QString> Plugin::OnProxyRequestAsync(std::optional<bool> start)
{
    // Routing asked for: the accelerator starts now if it has not yet.
    RequestAccelerator();
    const auto service = Veyra::Common::Ioc::Get_Nullable<ProxyService>();
    if (!service) {
        co_return PluginTexts::Get(u"L10nAccel_RoutingUnavailable", u"Network routing is not available.");
    }
    // A request that comes before the accelerator is up (the command line of the first
    // instance, at once) waits for the controller's initialization, which starts the
    // accelerator and, for that command line, the routing: switched earlier, the hosts mode's
    // port hand-over found no accelerator and the start failed unseen.
    if (!service->IsInitialized()) {
        auto ready = std::make_shared<Veyra::Common::TaskCompletionSource<bool>>();
        const QMetaObject::Connection initialized = QObject::connect(service.get(), &ProxyService::IsInitializedChanged,
                                                                     service.get(), [ready, raw = service.get()] {
                                                                         if (raw->IsInitialized()) {
                                                                             ready->TrySetResult(true);
                                                                         }
                                                                     });
        QTimer::singleShot(connectWatch_, service.get(), [ready] { ready->TrySetResult(false); });
        QCoro::Task<bool> waiting = ready->Task();
        co_await std::move(waiting);
        QObject::disconnect(initialized);
    }
    const bool target = start.value_or(!service->ProxyStatus());
    if (target != service->ProxyStatus()) {
        co_await service->StartOrStopProxyService(target);
    }
    // A request while another start runs leaves the outcome to that start.
    if (service->ProxyStatus() != target && !service->ProxyStarting()) {
        const QString failure = service->LastFailure();
        co_return failure.isEmpty()
            ? PluginTexts::Get(u"L10nAccel_RoutingNotSwitched", u"Network routing could not be switched.")
            : failure;
    }
    co_return QString();
}

QCoro::Task<> Plugin::OnExit()
{
    try {
        if (const auto service = Veyra::Common::Ioc::Get_Nullable<ProxyService>()) {
            co_await service->ExitAsync();
        }
    } catch (...) {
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
