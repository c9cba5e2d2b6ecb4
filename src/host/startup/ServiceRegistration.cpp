// SPDX-License-Identifier: GPL-3.0-or-later
// The host's registrations per process role.
#include "host/startup/ServiceRegistration.h"

#include "common/core/common/IOPath.h"
#include "common/core/settings/IOptionsMonitor.h"
#include "host/logging/HostLogging.h"
#include "host/platform/CompletionAction.h"
#include "host/settings/GeneralSettings.h"
#include "host/settings/SteamWebSettings.h"
#include "host/settings/UISettings.h"
#include "host/startup/IApplication.h"
#include "host/startup/ProcessEnvironment.h"
#include "host/startup/ProcessSetUp.h"
#include "host/startup/Startup.h"
#include "plugin-api/IPartialGameAccountSettings.h"
#include "plugin-api/IPartialGameLibrarySettings.h"
#include "plugin-api/IPlugin.h"
#include "steam-client/connect/SteamConnectService.h"
#include "steam-client/local/SteamAppObject.h"
#include "steam-client/local/SteamInstall.h"
#include "steam-client/local/SteamLocalFiles.h"
#include "steam-client/local/SteamServiceImpl.h"
#include "steam-client/settings/SteamSettings.h"
#include "web-service/client/AdvertiseService.h"
#include "web-service/client/ClientHttpPlatformHelperService.h"
#include "web-service/client/MicroServiceClient.h"
#include "web-service/client/NoticeService.h"
#include "web-service/client/RequestCacheRepository.h"
#include "web-service/client/UserManager.h"
#include "web-service/client/UserService.h"
#include "web-service/client/WebServiceSettings.h"

#include "common/core/common/ArchitectureFlags.h"
#include "common/core/common/ILogger.h"
#include "common/core/common/IOPath.h"
#include "common/core/common/Ioc.h"
#include "common/core/common/Log.h"
#include "common/core/common/TaskExtensions.h"
#include "common/core/essentials/IPreferencesPlatformService.h"
#include "common/core/essentials/MainThreadPlatformServiceImpl.h"
#include "common/core/http/ImageHttpClientService.h"
#include "common/core/ipc/IpcProvider.h"
#include "common/core/modelvalidator/ModelValidator.h"
#include "common/core/mvvm/FusilladeHttpClientFactory.h"
#include "common/core/pinyin/Pinyin.h"
#include "common/core/preferences/PreferencesPlatformServiceImpl.h"
#include "common/core/security/EmbeddedAesDataProtectionProvider.h"
#include "common/core/security/LocalDataProtectionProvider.h"
#include "common/core/security/SecurityServiceCollectionExtensions.h"
#include "common/core/sqlite/RepositorySecureStorage.h"
#include "common/core/toast/IToast.h"
#include "common/core/toast/Toast.h"
#include "common/core/utils/Browser.h"
#include "common/core/utils/ClipboardPlatformService.h"
#include "common/core/utils/DeviceInfo.h"
#include "common/core/utils/MessageBox.h"
#include "host/ipc/IPCMainProcessServiceImpl.h"
#include "host/ipc/IPCToastServiceImpl.h"
#include "host/ipc/IpcRemoteInterfaces.h"
#include "host/platform/CpuSchedulingService.h"
#include "host/platform/DesktopNotificationService.h"
#include "host/platform/DesktopOperations.h"
#include "host/platform/HostsFileServiceImpl.h"
#include "host/platform/PlatformServiceImpl.h"
#include "host/platform/SystemProxyService.h"
#include "host/platform/SystemSessionEnding.h"
#include "host/platform/UserVerification.h"
#include "host/resources/ProxyStrings.h"
#include "host/update/AppUpdateService.h"
#include "host/update/UpdateSwitch.h"
#include "steam-client/web/SteamAccountService.h"
#include "steam-client/web/SteamIdleCardService.h"
#include "steam-client/web/SteamSessionService.h"
#include "steam-client/web/SteamWebLookups.h"
#include "telemetry/Analytics.h"
#include "ui-kit/texts/ResourceService.h"
#include "ui-kit/texts/Strings.h"
#include "ui-kit/view-models/Dialogs.h"
#include "ui-kit/view-models/WindowManager.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSysInfo>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <unistd.h>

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

// The elevated process's hosts-file service, reached through the main process's channel hub
// (the elevated process is started on this first need).
// The question before a reset of the hosts file and its outcome: the host's task dialog where
// the UI shows one (the plain box elsewhere), and a toast.
HostsFileServiceImpl::ResetDialogs HostsResetDialogs()
{
    using Resources::Strings;
    HostsFileServiceImpl::ResetDialogs dialogs;
    dialogs.Confirm = [](const QString& backupPath) {
        const QString text = Strings::Format(u"CommunityFix_ResetHostsFileAsk_", backupPath);
        if (const auto presenter = Veyra::Common::Ioc::Get_Nullable<IDialogPresenter>()) {
            Veyra::Zentrix::Client::MessageBox box(*presenter);
            return box.Show(text, Strings::Warning(), Veyra::Zentrix::Client::MessageBoxButton::OKCancel,
                            Veyra::Zentrix::Client::MessageBoxImage::Warning) ==
                   Veyra::Zentrix::Client::MessageBoxResult::OK;
        }
        return Veyra::Common::MessageBox::ShowCore(false, text, Strings::Warning(),
                                                   static_cast<std::int32_t>(Veyra::Common::MessageBoxButton::OKCancel),
                                                   static_cast<std::int32_t>(Veyra::Common::MessageBoxImage::Warning),
                                                   static_cast<std::int32_t>(Veyra::Common::MessageBoxResult::Cancel),
                                                   0) == Veyra::Common::MessageBoxResult::OK;
    };
    dialogs.Report = [](bool done, const QString& detail) {
        const auto toast = Veyra::Common::Ioc::Get_Nullable<Veyra::Common::IToast>();
        if (!toast) {
            return;
        }
        if (done) {
            toast->Show(Veyra::Common::ToastIcon::Success,
                        Strings::Format(u"CommunityFix_ResetHostsFileDone_", detail));
        } else {
            toast->Show(Veyra::Common::ToastIcon::Error,
                        Strings::Format(u"CommunityFix_ResetHostsFileCatchTip_", detail));
        }
    };
    return dialogs;
}

std::shared_ptr<IHostsFileService> MainProcessHostsFileService(Veyra::Common::IServiceProvider& provider)
{
    const std::weak_ptr<IPCMainProcessServiceImpl> hub = provider.GetService<IPCMainProcessServiceImpl>();
    return std::make_shared<HostsFileServiceImpl>(
        HostsFileServiceImpl::SystemHostsPath(),
        [hub]() -> QCoro::Task<HostsFileServiceImpl::Elevated> {
            const std::shared_ptr<IPCMainProcessServiceImpl> service = hub.lock();
            if (!service) {
                co_return HostsFileServiceImpl::Elevated{
                    nullptr,
                    IPCMainProcessServiceImpl::UnavailableText(IPCMainProcessServiceImpl::Unavailable::ChannelDown)};
            }
            QString error;
            if (co_await service->AdministratorAsync(&error) == nullptr) {
                co_return HostsFileServiceImpl::Elevated{nullptr, error};
            }
            co_return HostsFileServiceImpl::Elevated{
                MakeHostsFileServiceProxy([hub]() -> IpcPeer* {
                    const auto alive = hub.lock();
                    IpcEndpoint* endpoint = alive ? alive->Endpoint() : nullptr;
                    return endpoint ? endpoint->Peer(endpoint->PeerNameOf(QStringLiteral("Administrator"))) : nullptr;
                }),
                QString()};
        },
        HostsResetDialogs());
}

// The web-service client's settings as loaded at start-up, or their defaults in a process that
// loaded none.
WebServiceSettings_ LoadedWebServiceSettings(Veyra::Common::IServiceProvider& provider)
{
    const auto monitor = provider.GetService<OptionsMonitor<WebServiceSettings_>>();
    const std::shared_ptr<WebServiceSettings_> current = monitor ? monitor->CurrentValue() : nullptr;
    return current ? *current : WebServiceSettings_();
}

// The web-service client of the process with its platform helper, model validator and user
// store. Its address and the service's key are settings; without an address the client is
// registered all the same and reports itself unavailable.
void AddWebServiceClient(ServiceCollection& services)
{
    using namespace Veyra::Zentrix::WebService;
    services.TryAddSingleton<Veyra::Common::IHttpPlatformHelperService>([](Veyra::Common::IServiceProvider&) {
        return std::make_shared<ClientHttpPlatformHelperService>(
            [] { return Veyra::Zentrix::Services::ResourceService::AcceptLanguage(); });
    });
    services.TryAddSingleton<Veyra::Common::IModelValidator>(
        [](Veyra::Common::IServiceProvider&) { return std::make_shared<Veyra::Common::ModelValidator>(); });
    services.AddSingleton<IUserManager>([](Veyra::Common::IServiceProvider& provider) {
        return std::make_shared<UserManager>(provider.GetRequiredService<Veyra::Common::ILoggerFactory>(),
                                             provider.GetRequiredService<Veyra::Common::ISecureStorage>(),
                                             std::make_shared<UserRepository>(),
                                             provider.GetRequiredService<Veyra::Common::ISecurityService>());
    });
    // The response cache of the caching HTTP handlers ("cache.dbf" and "Http/" in the cache folder).
    services.AddSingleton<IRequestCacheRepository>([](Veyra::Common::IServiceProvider&) {
        return std::make_shared<RequestCacheRepository>(Veyra::Common::IOPath::CacheDirectory());
    });
    services.AddSingleton<MicroServiceClient>([](Veyra::Common::IServiceProvider& provider) {
        MicroServiceClientOptions options = WebServiceSettings::ClientOptions(LoadedWebServiceSettings(provider));
        auto ids = std::make_shared<WebServiceDeviceIds>(
            provider.GetService<Veyra::Common::IPreferencesPlatformService>(), QStringLiteral("/etc/machine-id"));
        options.DeviceIds = [ids] { return std::optional<DeviceIdentifiers>(ids->Get()); };
        return std::make_shared<MicroServiceClient>(
            provider.GetRequiredService<Veyra::Common::ILoggerFactory>(),
            provider.GetRequiredService<Veyra::Common::IHttpClientFactory>(),
            provider.GetRequiredService<Veyra::Common::IHttpPlatformHelperService>(),
            provider.GetRequiredService<IUserManager>(), provider.GetService<Veyra::Common::IToast>(),
            provider.GetService<Veyra::Common::IModelValidator>(), std::move(options));
    });
}

// The notices and the banner advertisements of the main process's UI, created on the UI thread by
// their first user (the shell's notices button, the advertisement control) and reachable as
// their Current() from then on. The notices' last look and pop-up switch are general settings;
// who may hide advertisements follows the signed-in user's kind from the user store.
void AddWebServiceNotices(ServiceCollection& services)
{
    using namespace Veyra::Zentrix::WebService;
    services.AddSingleton<NoticeService>([](Veyra::Common::IServiceProvider& provider) {
        NoticeService::Options options;
        const std::weak_ptr<MicroServiceClient> client = provider.GetService<MicroServiceClient>();
        options.Client = [client] {
            const std::shared_ptr<MicroServiceClient> current = client.lock();
            return current && current->IsAvailable() ? current.get() : nullptr;
        };
        options.Platform = static_cast<ClientPlatform>(IApplication::ClientPlatform());
        options.LastLook = [] { return GeneralSettings::LastLookNoticeDateTime().Value(); };
        options.SetLastLook = [](const Veyra::Common::DateTimeOffset& value) {
            GeneralSettings::LastLookNoticeDateTime().SetValue(value);
        };
        options.PopupEnabled = [] { return GeneralSettings::MessagePopupNotification().Value(); };
        options.Track = [](const QString& name) { Veyra::Telemetry::Analytics::TrackEvent(name.toStdString()); };
        const std::weak_ptr<DesktopNotificationService> notifications =
            provider.GetService<DesktopNotificationService>();
        options.ShowNotification = [notifications](const QString& title, const QString& text) {
            if (const std::shared_ptr<DesktopNotificationService> service = notifications.lock()) {
                [](std::shared_ptr<DesktopNotificationService> shown, QString body, QString heading) -> QCoro::Task<> {
                    const quint32 id = co_await shown->NotifyAsync(std::move(body), NotificationType::Announcement,
                                                                   true, std::move(heading));
                    Q_UNUSED(id);
                }(service, text, title);
            }
        };
        options.OpenBrowser = [](const QUrl& url) { Veyra::Common::Browser::Open(url.toString()); };
        const std::weak_ptr<Veyra::Common::IToast> toast = provider.GetService<Veyra::Common::IToast>();
        options.ShowWarning = [toast](const QString&) {
            if (const std::shared_ptr<Veyra::Common::IToast> shown = toast.lock()) {
                shown->Show(Veyra::Common::ToastIcon::Warning,
                            Veyra::Zentrix::Client::Resources::Strings::L10nApp_OpenLinkFailed());
            }
        };
        options.Logger =
            provider.GetRequiredService<Veyra::Common::ILoggerFactory>()->CreateLogger(QStringLiteral("NoticeService"));
        auto service = std::make_shared<NoticeService>(std::move(options));
        NoticeService::SetCurrent(service.get());
        return service;
    });
    services.AddSingleton<INoticeService>([](Veyra::Common::IServiceProvider& provider) {
        return std::static_pointer_cast<INoticeService>(provider.GetRequiredService<NoticeService>());
    });
    services.AddSingleton<AdvertiseService>([](Veyra::Common::IServiceProvider& provider) {
        AdvertiseService::Options options;
        const std::weak_ptr<MicroServiceClient> client = provider.GetService<MicroServiceClient>();
        options.Client = [client] {
            const std::shared_ptr<MicroServiceClient> current = client.lock();
            return current && current->IsAvailable() ? current.get() : nullptr;
        };
        options.ShowSetting = [] { return UISettings::IsShowAdvertisement().Value(); };
        options.OpenBrowser = [](const QUrl& url) { Veyra::Common::Browser::Open(url.toString()); };
        options.Logger = provider.GetRequiredService<Veyra::Common::ILoggerFactory>()->CreateLogger(
            QStringLiteral("AdvertiseService"));
        auto service = std::make_shared<AdvertiseService>(std::move(options));
        AdvertiseService::SetCurrent(service.get());
        return service;
    });
}

// The observable signed-in user of the main process's UI (the account menu, the pages and the
// features that need an account), made on the UI thread by its first user and reachable as its
// Current() from then on. Its first profile comes from the local store; the sign-in window is the
// desktop UI's (Startup::ShowSignInWindowAsync). The main and shop sites are settings.
void AddWebServiceUser(Startup& startup, ServiceCollection& services)
{
    using namespace Veyra::Zentrix::WebService;
    Startup* host = &startup;
    services.AddSingleton<UserService>([host](Veyra::Common::IServiceProvider& provider) {
        const std::shared_ptr<MicroServiceClient> client = provider.GetRequiredService<MicroServiceClient>();
        const std::shared_ptr<UserManager> users =
            std::dynamic_pointer_cast<UserManager>(provider.GetRequiredService<IUserManager>());
        if (!users) {
            throw std::logic_error("The user service needs the host's user store.");
        }
        const WebServiceSettings_ settings = LoadedWebServiceSettings(provider);
        UserService::Options options;
        options.OfficialSite = QUrl(settings.OfficialSiteUrl.value_or(QString()).trimmed());
        options.ShopSite = QUrl(settings.ShopSiteUrl.value_or(QString()).trimmed());
        options.OpenBrowser = [](const QUrl& url) { Veyra::Common::Browser::Open(url.toString()); };
        options.UnboundText = Resources::Strings::GetString(u"Unbound").value_or(options.UnboundText);
        const std::weak_ptr<Veyra::Common::IToast> toast = provider.GetService<Veyra::Common::IToast>();
        options.ShowErrorToast = [toast](const QString& text) {
            if (const std::shared_ptr<Veyra::Common::IToast> shown = toast.lock()) {
                shown->Show(Veyra::Common::ToastIcon::Error, text);
            }
        };
        options.ShowSignInWindow = [host]() -> QCoro::Task<void> {
            const std::function<QCoro::Task<>()> show = host->ShowSignInWindowAsync;
            if (show) {
                co_await show();
            }
        };
        // The host's task dialog where the UI shows one (the plain box elsewhere).
        options.ConfirmSignOut = []() -> QCoro::Task<bool> {
            const QString text = Resources::Strings::GetString(u"User_SignOutTip").value_or(QString());
            if (const auto presenter = Veyra::Common::Ioc::Get_Nullable<IDialogPresenter>()) {
                Veyra::Zentrix::Client::MessageBox box(*presenter);
                co_return box.Show(
                    text, QStringLiteral("Zentra Dadodev"), Veyra::Zentrix::Client::MessageBoxButton::OKCancel,
                    Veyra::Zentrix::Client::MessageBoxImage::None) == Veyra::Zentrix::Client::MessageBoxResult::OK;
            }
            co_return Veyra::Common::MessageBox::ShowCore(false, text, QStringLiteral("Zentra Dadodev"), 1, 0, 1, 0) ==
                Veyra::Common::MessageBoxResult::OK;
        };
        const std::weak_ptr<Veyra::Common::IImageHttpClientService> images =
            provider.GetService<Veyra::Common::IImageHttpClientService>();
        options.LoadImage = [images](QUrl address) -> QCoro::Task<std::optional<QByteArray>> {
            const std::shared_ptr<Veyra::Common::IImageHttpClientService> loader = images.lock();
            if (!loader || !address.isValid()) {
                co_return std::nullopt;
            }
            std::optional<QByteArray> image = co_await loader->GetImageMemoryStreamAsync(address.toString());
            co_return image;
        };
        const std::weak_ptr<Veyra::SteamClient::ISteamworksWebApiService> steamWeb =
            provider.GetService<Veyra::SteamClient::ISteamworksWebApiService>();
        options.GetSteamAvatar = [steamWeb](std::int64_t steamId) -> QCoro::Task<std::optional<QUrl>> {
            const std::shared_ptr<Veyra::SteamClient::ISteamworksWebApiService> web = steamWeb.lock();
            if (!web || steamId <= 0) {
                co_return std::nullopt;
            }
            std::optional<QUrl> avatar;
            try {
                const Veyra::SteamClient::SteamWebUser user =
                    co_await web->GetUserInfo(static_cast<std::uint64_t>(steamId));
                if (user.AvatarFull && !user.AvatarFull->empty()) {
                    avatar = QUrl(QString::fromStdString(*user.AvatarFull));
                }
            } catch (const std::exception&) {
                // An id the lookup cannot take (or a failed lookup) shows no Steam avatar.
            }
            co_return avatar;
        };
        // The service holds the client and the store by reference: they live as long as it does.
        std::shared_ptr<UserService> service(new UserService(*client, *users, std::move(options)),
                                             [client, users](UserService* gone) { delete gone; });
        UserService::SetCurrent(service.get());
        Veyra::Common::TaskExtensions::ForgetAndDispose(service->RefreshUserAsync(true));
        return service;
    });
}

// The application's name and version as the common library's dialogs and version tracking read
// them.
class HostApplicationVersionService final : public Veyra::Common::IApplicationVersionService
{
public:
    QString ApplicationName() const override { return QStringLiteral("Zentra Dadodev"); }
    QString VersionString() const override { return QStringLiteral(LUMORA_VERSION ".0"); }
};

// A Steam account's web profile, looked up on the main thread (the HTTP client runs on its event
// loop) while the calling thread waits; none when there is no lookup service, the lookup fails,
// it takes longer than 30 s or the token is cancelled. Never on the main thread.
std::optional<SteamWebProfile> LookUpWebProfile(std::uint64_t steamId64, const Veyra::Common::CancellationToken& cancel)
{
    using Veyra::SteamClient::ISteamworksWebApiService;
    const auto web = Veyra::Common::Ioc::Get_Nullable<ISteamworksWebApiService>();
    if (!web) {
        return std::nullopt;
    }
    struct Lookup {
        std::mutex Lock;
        std::condition_variable Done;
        bool Finished = false;
        std::optional<SteamWebProfile> Profile;
    };
    auto lookup = std::make_shared<Lookup>();
    QMetaObject::invokeMethod(QCoreApplication::instance(), [web, steamId64, lookup] {
        auto run = [](std::shared_ptr<ISteamworksWebApiService> service, std::uint64_t id,
                      std::shared_ptr<Lookup> into) -> QCoro::Task<> {
            std::optional<SteamWebProfile> found;
            try {
                // The account number is the id's unsigned low 32 bits: 2^31 and above are
                // ordinary accounts.
                auto profileTask = service->GetUserMiniProfile(static_cast<std::int64_t>(id & 0xFFFFFFFFULL));
                const auto profile = co_await profileTask;
                if (profile) {
                    SteamWebProfile web;
                    if (profile->PersonaName) {
                        web.NickName =
                            QString::fromStdString(Veyra::SteamClient::DecodeHtmlEntities(*profile->PersonaName));
                    }
                    web.AvatarFull = web.AvatarMedium =
                        QString::fromStdString(profile->AvatarUrl.value_or(std::string()));
                    found = std::move(web);
                }
            } catch (...) {
                Veyra::Common::Log::Error(QStringLiteral("SteamConnectService"), std::current_exception(),
                                          QStringLiteral("GetUserInfo Error"));
            }
            {
                std::lock_guard lock(into->Lock);
                into->Profile = std::move(found);
                into->Finished = true;
            }
            into->Done.notify_all();
        };
        Veyra::Common::TaskExtensions::ForgetAndDispose(run(web, steamId64, lookup));
    });
    std::unique_lock lock(lookup->Lock);
    // Looked at in short slices so that a cancellation (the service ending) is seen soon.
    for (int slice = 0; slice < 300 && !lookup->Finished && !cancel.IsCancellationRequested(); ++slice) {
        lookup->Done.wait_for(lock, std::chrono::milliseconds(100), [&] { return lookup->Finished; });
    }
    return lookup->Finished ? lookup->Profile : std::nullopt;
}

// The running Steam client's local functions (the native library, loaded from the installation
// service's Steam folder), and in the main process the connect service over them; the desktop
// start-up starts its watch once the plugins are up (ProcessSetUp::OnStartup).
void AddSteamClientBridge(ServiceCollection& services,
                          const std::shared_ptr<Veyra::SteamClient::SteamServiceImpl>& steamService, bool isMainProcess)
{
    using Veyra::SteamClient::Bridge::ISteamworksLocalApiService;
    std::weak_ptr<Veyra::SteamClient::SteamServiceImpl> weakSteam = steamService;
    auto localApi = std::make_shared<Veyra::SteamClient::Bridge::SteamworksLocalApiServiceImpl>(
        [weakSteam]() -> std::optional<std::string> {
            const auto steam = weakSteam.lock();
            return steam ? std::optional<std::string>(steam->SteamDirPath()) : std::nullopt;
        });
    services.AddSingleton<ISteamworksLocalApiService>(std::static_pointer_cast<ISteamworksLocalApiService>(localApi));
    if (!isMainProcess) {
        return;
    }
    services.AddSingleton<SteamConnectService>([localApi, weakSteam](Veyra::Common::IServiceProvider&) {
        SteamConnectService::Dependencies deps;
        deps.UserWebProfile = &LookUpWebProfile;
        deps.IsAutoRunSteam = [] { return SteamSettings::IsAutoRunSteam().Value(); };
        deps.StartSteam = [weakSteam] {
            if (const auto steam = weakSteam.lock()) {
                steam->StartSteam(SteamSettings::SteamStratParameter().Value());
            }
        };
        deps.ReadAppInfosInBatches = [weakSteam](const auto& onBatch, const Veyra::Common::CancellationToken& cancel) {
            if (const auto steam = weakSteam.lock()) {
                steam->ReadAppInfosInBatches(onBatch, cancel);
            }
        };
        deps.ReadAppInfoEdits = [weakSteam] {
            const auto steam = weakSteam.lock();
            return steam ? steam->GetAppInfoEdits() : Veyra::SteamClient::SteamAppEdits{};
        };
        deps.SaveAppInfoEdits = [weakSteam](const Veyra::SteamClient::SteamAppEdits& edits) {
            if (const auto steam = weakSteam.lock()) {
                steam->SaveLocalAppInfoEdits(edits);
            }
        };
        // Loads, the watch and the manifest callbacks run on threads of their own: toasts are
        // shown from the main thread.
        deps.ShowToast = [](SteamToastKind kind, const QString& text) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [kind, text] {
                if (const auto toast = Veyra::Common::Ioc::Get_Nullable<Veyra::Common::IToast>()) {
                    toast->Show(static_cast<Veyra::Common::ToastIcon>(kind), text);
                }
            });
        };
        deps.LogAndShow = [](std::exception_ptr failure, const QString& operation) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [failure, operation] {
                Veyra::Common::Toast::LogAndShow(failure, QStringLiteral("SteamConnectService"), operation);
            });
        };
        deps.AccountRemark = [](const QString& key) -> std::optional<QString> {
            const auto accounts = Veyra::Common::Ioc::Get_Nullable<IPartialGameAccountSettings>();
            return accounts ? accounts->AccountRemark(key) : std::nullopt;
        };
        deps.UpdateAccountShortcuts = [](std::vector<SteamAccountShortcutEntry> shortcuts) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [shortcuts = std::move(shortcuts)] {
                if (const auto sink = Veyra::Common::Ioc::Get_Nullable<SteamAccountShortcutSink>()) {
                    sink->Update(shortcuts);
                }
            });
        };
        deps.LocalApi = localApi.get();
        deps.SteamProcessPid = [weakSteam] {
            const auto steam = weakSteam.lock();
            return steam ? Veyra::SteamClient::GetSteamProcessPid(steam->SteamDirPath()) : 0;
        };
        deps.IsSteamChinaLauncher = [weakSteam] {
            const auto steam = weakSteam.lock();
            return steam && Veyra::SteamClient::IsSteamChinaLauncher(steam->SteamDirPath());
        };
        deps.IsLaunchNotificationEnabled = [] { return SteamSettings::IsEnableSteamLaunchNotification().Value(); };
        // The watch and the manifest callbacks run on threads of their own: shown from the main
        // thread.
        deps.Notify = [](const QString& text) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [text] {
                if (const auto toast = Veyra::Common::Ioc::Get_Nullable<Veyra::Common::IToast>()) {
                    toast->Show(Veyra::Common::ToastIcon::Info, text);
                }
            });
        };
        deps.Text = [](QStringView key) { return Resources::Strings::GetString(key); };
        deps.IdleStartedText = [](int started) {
            return Resources::Strings::FormatCount(u"L10nCore_SteamIdleStarted", started, started);
        };
        deps.CompletionActionSetting = [] {
            return static_cast<DownloadCompleteAction>(SteamSettings::DownloadCompleteSystemEndMode().Value());
        };
        auto operations = std::make_shared<DesktopOperations>();
        // The requests finish on the main thread's event loop; their tasks are kept until then.
        auto running = std::make_shared<std::vector<QCoro::Task<bool>>>();
        deps.RunCompletionAction = [operations, running](DownloadCompleteAction action) {
            std::erase_if(*running, [](const QCoro::Task<bool>& task) { return task.isReady(); });
            running->push_back(RunCompletionActionThroughLogind(*operations, action));
        };
        deps.SteamDirectory = [weakSteam] {
            const auto steam = weakSteam.lock();
            return steam ? steam->SteamDirPath() : std::string();
        };
        deps.AutoIdleApps = []() -> std::optional<std::vector<std::pair<std::uint32_t, QString>>> {
            const auto library = Veyra::Common::Ioc::Get_Nullable<IPartialGameLibrarySettings>();
            if (!library || !library->IsAutoAFKApps())
                return std::nullopt;
            return library->AFKAppList();
        };
        deps.ReadRememberedUsers = [weakSteam](std::vector<Veyra::SteamClient::SteamUser>& users) {
            const auto steam = weakSteam.lock();
            return steam && Veyra::SteamClient::TryGetRememberUserList(steam->SteamDirPath(), users);
        };
        // The service stays for the life of the container; the idle children it started end
        // with it.
        auto connect = std::make_shared<SteamConnectService>(std::move(deps));
        std::weak_ptr<SteamConnectService> weakConnect = connect;
        SteamSettings::SetSteamProgramPathChangedHandler([weakConnect] {
            if (const auto service = weakConnect.lock()) {
                service->OnSteamProgramPathChanged();
            }
        });
        return connect;
    });
}

// An address of the Steam web settings, or the built-in one when the setting is empty.
void UseSettingUrl(const std::optional<QString>& setting, QUrl& address)
{
    if (setting && !setting->trimmed().isEmpty()) {
        address = QUrl(setting->trimmed());
    }
}

// The Steam web settings when the process loaded them; the built-in addresses otherwise.
std::shared_ptr<SteamWebSettings_> SteamWebModel(Veyra::Common::IServiceProvider& provider)
{
    const auto monitor = provider.GetService<OptionsMonitor<SteamWebSettings_>>();
    return monitor ? monitor->CurrentValue() : std::make_shared<SteamWebSettings_>();
}

Veyra::SteamClient::SteamWebHosts SteamWebHostsOf(const SteamWebSettings_& settings)
{
    Veyra::SteamClient::SteamWebHosts hosts;
    UseSettingUrl(settings.SteamWebApiUrl, hosts.WebApi);
    UseSettingUrl(settings.SteamStoreUrl, hosts.Store);
    UseSettingUrl(settings.SteamLoginUrl, hosts.Login);
    UseSettingUrl(settings.SteamCommunityUrl, hosts.Community);
    return hosts;
}

void ShowSteamWebMessage(const std::string& text)
{
    if (const auto toast = Veyra::Common::Ioc::Get_Nullable<Veyra::Common::IToast>()) {
        toast->Show(Veyra::Common::ToastIcon::Warning, QString::fromStdString(text), std::nullopt);
    }
}

// The session store (its remembered session in the secure storage), the sign-in service and the
// community, card-price, artwork and mini-profile lookups, all over the Steam web settings.
void AddSteamWebServices(ServiceCollection& services)
{
    using namespace Veyra::SteamClient;
    services.AddSingleton<ISteamSessionService>([](Veyra::Common::IServiceProvider& provider) {
        SteamSessionServiceImpl::Options options;
        options.Hosts = SteamWebHostsOf(*SteamWebModel(provider));
        options.ShowMessage = &ShowSteamWebMessage;
        auto store = std::make_shared<SteamSessionServiceImpl>(
            provider.GetRequiredService<Veyra::Common::ISecureStorage>(), std::move(options));
        store->SetAccountServiceResolver([&provider] { return provider.GetRequiredService<SteamAccountService>(); });
        return std::static_pointer_cast<ISteamSessionService>(store);
    });
    services.AddSingleton<SteamAccountService>([](Veyra::Common::IServiceProvider& provider) {
        SteamAccountService::Options options;
        options.Hosts = SteamWebHostsOf(*SteamWebModel(provider));
        return std::make_shared<SteamAccountService>(provider.GetRequiredService<ISteamSessionService>(),
                                                     std::move(options));
    });
    services.AddSingleton<ISteamIdleCardService>([](Veyra::Common::IServiceProvider& provider) {
        const auto settings = SteamWebModel(provider);
        SteamIdleCardServiceImpl::Options options;
        options.Hosts = SteamWebHostsOf(*settings);
        UseSettingUrl(settings->CardPriceServiceUrl, options.CardPriceService);
        return std::make_shared<SteamIdleCardServiceImpl>(provider.GetRequiredService<ISteamSessionService>(),
                                                          std::move(options));
    });
    const auto lookups = [](Veyra::Common::IServiceProvider& provider) {
        const auto settings = SteamWebModel(provider);
        SteamWebLookupOptions options;
        UseSettingUrl(settings->SteamGridDBUrl, options.SteamGridDB);
        UseSettingUrl(settings->SteamChatUrl, options.SteamChat);
        // Read on every lookup, so that a key the user enters applies at once.
        options.SteamGridDBApiKey = [&provider] {
            const auto key = SteamWebModel(provider)->SteamGridDBApiKey;
            return key ? key->trimmed().toStdString() : std::string();
        };
        return options;
    };
    services.AddSingleton<ISteamGridDBWebApiServiceImpl>([lookups](Veyra::Common::IServiceProvider& provider) {
        return std::make_shared<SteamGridDBWebApiServiceImpl>(lookups(provider));
    });
    services.AddSingleton<ISteamworksWebApiService>([lookups](Veyra::Common::IServiceProvider& provider) {
        return std::make_shared<SteamworksWebApiServiceImpl>(lookups(provider));
    });
    services.AddSingleton<ISteamDbWebApiService>([lookups](Veyra::Common::IServiceProvider& provider) {
        return std::make_shared<SteamDbWebApiServiceImpl>(lookups(provider));
    });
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

void ServiceRegistration::ConfigurePluginIpcServices(Startup& startup, IpcProvider& provider)
{
    if (!startup.HasPlugins) {
        return;
    }
    const std::vector<std::shared_ptr<IPlugin>> plugins = startup.Plugins;
    for (const std::shared_ptr<IPlugin>& plugin : plugins) {
        try {
            plugin->ConfigureServices(provider, startup);
        } catch (...) {
            QString name;
            try {
                name = plugin->UniqueEnglishName();
            } catch (...) {
            }
            Veyra::Common::Log::Error(QStringLiteral("IPCMainProcessServiceImpl"), std::current_exception(),
                                      QStringLiteral("Plugin {name} IPC registration failed."), name);
        }
    }
}

namespace {

// The kernel's release ("6.1.0-13-amd64") as the three numbers of the update check.
std::array<std::int32_t, 3> KernelVersionNumbers()
{
    std::array<std::int32_t, 3> numbers{};
    const QStringList parts = QSysInfo::kernelVersion().split(QLatin1Char('.'));
    for (std::size_t i = 0; i < numbers.size() && i < static_cast<std::size_t>(parts.size()); ++i) {
        QString digits;
        for (const QChar c : parts[static_cast<qsizetype>(i)]) {
            if (!c.isDigit()) {
                break;
            }
            digits.append(c);
        }
        numbers[i] = digits.toInt();
    }
    return numbers;
}

std::shared_ptr<Update::AppUpdateServiceBaseImpl> MakeAppUpdateService(Startup& startup,
                                                                       Veyra::Common::IServiceProvider& provider)
{
    Update::AppUpdateServiceBaseImpl::Options options;
    const std::shared_ptr<WebService::MicroServiceClient> client =
        provider.GetService<WebService::MicroServiceClient>();
    // Without a configured service address there is nothing to ask: no check runs (it used to
    // end in an error toast at every start).
    if (client && client->IsAvailable()) {
        options.CheckUpdate = [client]() {
            const std::array<std::int32_t, 3> os = KernelVersionNumbers();
            return client->CheckUpdate(Veyra::Common::Platform::Linux, Veyra::Common::DeviceInfo::Idiom(), os[0], os[1],
                                       os[2], 1, 0);
        };
        // The option lives as long as the service, so the coroutine may use its capture.
        options.Download =
            [client](Update::DownloadTarget target, std::function<void(double)> progress,
                     std::shared_ptr<Update::DownloadedFile> written) -> QCoro::Task<WebService::ApiRsp<>> {
            WebService::ApiConnection::DownloadExpectation expectation;
            expectation.Length = target.Length;
            expectation.Digest =
                target.Digest == Update::DigestKind::Sha384 ? QCryptographicHash::Sha384 : QCryptographicHash::Sha256;
            expectation.ResumeValidator = target.ResumeValidator.toLatin1();
            if (target.Resumable) {
                expectation.Resumable = [resumable = target.Resumable](const QByteArray& validator) {
                    resumable(QString::fromLatin1(validator));
                };
            }
            auto receipt = std::make_shared<WebService::ApiConnection::DownloadReceipt>();
            // The update service says a failed download in its own words; the pipeline logs it.
            auto download = client->Connection().DownloadAsync({}, target.Url, target.File, std::move(progress), false,
                                                               std::nullopt, true, expectation, receipt);
            WebService::ApiRsp<> rsp = co_await std::move(download);
            // On failure the update service shows the envelope's message: only words a person
            // can read (a refusal, a transport failure), never the transport's own.
            if (!rsp.IsSuccess()) {
                rsp.InternalMessage = WebService::ApiConnection::PersonFacingFailure(rsp);
            }
            written->Length = receipt->Length;
            written->DigestHex = receipt->DigestHex.toStdString();
            written->KeptToContinue = receipt->KeptToContinue;
            co_return rsp;
        };
        options.ServiceAddress = client->BaseAddress();
    }
    options.Toast = provider.GetService<Veyra::Common::IToast>();
    options.OpenUrl = [](const QString& url) { Veyra::Common::Browser::Open(url); };
    Startup* host = &startup;
    // The main window exists once the start is over, unless the program started into the tray.
    options.HasActiveWindow = [host] { return host->App && ProcessSetUp::IsStartupOver() && !host->IsMinimize; };
    // The new-version window is a dialog of the main window, which is shown when this is asked.
    options.AskToUpdate = [](QString title, QString text) -> QCoro::Task<bool> {
        const auto windows = Veyra::Common::Ioc::Get_Nullable<IWindowManager>();
        if (!windows) {
            co_return Veyra::Common::MessageBox::ShowCore(false, text, title, 1, 0, 1, 0) ==
                Veyra::Common::MessageBoxResult::OK;
        }
        auto box = std::make_shared<MessageBoxWindowViewModel>();
        box->Content = text;
        TaskDialogOptions dialog;
        dialog.Title = title;
        dialog.Content = text;
        dialog.ShowCancel = true;
        QCoro::Task<bool> answered = windows->ShowTaskDialogAsync(box, std::move(dialog));
        co_return co_await std::move(answered);
    };
    if (const auto notifications = provider.GetService<DesktopNotificationService>()) {
        options.Notify = [notifications](const QString& text) {
            Veyra::Common::TaskExtensions::ForgetAndDispose(
                notifications->NotifyAsync(text, NotificationType::NewVersion, true, QString()));
        };
        options.NotifyDownload = [notifications](std::function<QString()> text) {
            return notifications->NotifyDownload(std::move(text), NotificationType::NewVersion);
        };
    }
    options.UpdateChannel = [] { return GeneralSettings::UpdateChannel().Value(); };
    options.OwnVersion = QStringLiteral(LUMORA_FULL_VERSION);
    options.Architecture = Veyra::Common::ArchitectureEnumExtensions::TryConvert(
                               Veyra::Common::ArchitectureEnumExtensions::ProcessArchitecture())
                               .value_or(Veyra::Common::ArchitectureFlags::None);
    options.CacheDirectory = Veyra::Common::IOPath::CacheDirectory();
    options.DataDirectory = Veyra::Common::IOPath::AppDataDirectory();
    const QFileInfo executable(ProcessEnvironment::ExecutablePath());
    options.ProgramFolder = executable.absolutePath();
    options.ExecutableName = executable.fileName();
    // As root nothing of an update is installed either: a folder the user can write is never run
    // with root's rights.
    options.IsPackageManaged = Update::UpdateSwitch::IsSystemInstall(options.ProgramFolder) || ::geteuid() == 0;
    options.WebsiteBase = QStringLiteral(LUMORA_WEBSITE);
    return std::make_shared<Update::AppUpdateServiceBaseImpl>(std::move(options));
}

} // namespace

void ServiceRegistration::ConfigureDemandServices(Startup& startup, ServiceCollection& services)
{
    if (startup.HasUI) {
        services.TryAddSingleton<Veyra::Common::IPinyin, Veyra::Common::PinyinImpl>();
        // The session's clipboard; it needs the GUI application of a UI process.
        services
            .TryAddSingleton<Veyra::Common::IClipboardPlatformService, Veyra::Common::ClipboardPlatformServiceImpl>();
        // The font manager, the start-up toast interceptor and the toast service come with the
        // desktop UI shell.
        Veyra::Common::Toast::TryAddToastIntercept(services);
        services.AddSingleton<IApplication>(
            [&startup](Veyra::Common::IServiceProvider&) { return ProcessSetUp::GetOrCreateApplication(startup); });
        // The desktop UI shell's own: its toasts, file pickers and window manager (navigation and
        // the view-model manager belong to its UI loop).
        ProcessSetUp::ConfigureDesktopUIServices(startup, services);
    }
    if (startup.HasServerApi) {
        AddWebServiceClient(services);
    }
    if (startup.HasHttpClientFactory || startup.HasServerApi) {
        // The web-service client registers its own platform helper earlier; this one serves
        // processes without it. With the client, the caching handlers keep their responses in
        // its request cache, installed for the process when the factory is made.
        services.TryAddSingleton<Veyra::Common::IHttpPlatformHelperService>([](Veyra::Common::IServiceProvider&) {
            return std::make_shared<Veyra::Common::DefaultHttpPlatformHelperService>();
        });
        services.AddSingleton<Veyra::Common::IHttpClientFactory>([](Veyra::Common::IServiceProvider& provider) {
            if (auto cache = provider.GetService<Veyra::Zentrix::WebService::IRequestCacheRepository>())
                Veyra::Common::NetCache::SetRequestCache(std::move(cache));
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
    // HasServerApi: the notification repository comes with the notices.
    if (startup.HasServerApi && startup.IsMainProcess) {
        AddWebServiceNotices(services);
        if (startup.HasUI) {
            AddWebServiceUser(startup, services);
        }
    }
    if (startup.IsMainProcess) {
        services.AddSingleton<DesktopNotificationService>([&startup](Veyra::Common::IServiceProvider&) {
            auto notifications = std::make_shared<DesktopNotificationService>();
            // A click on one of the program's notifications brings the main window back.
            Startup* host = &startup;
            notifications->SetOnActivated([host] {
                if (const std::shared_ptr<IApplication> app = host->App) {
                    app->RestoreMainWindow();
                }
            });
            return notifications;
        });
        // The presence check before the authenticator shows a protected vault.
        services.AddSingleton<IUserVerification>(
            [](Veyra::Common::IServiceProvider&) { return std::make_shared<PolkitUserVerification>(); });
        services.AddSingleton<INotificationService>([](Veyra::Common::IServiceProvider& provider) {
            return std::static_pointer_cast<INotificationService>(
                provider.GetRequiredService<DesktopNotificationService>());
        });
        // The proxy settings belong to the user's session: switched from this process, never
        // from the elevated one.
        const bool hasServerApi = startup.HasServerApi;
        services.AddSingleton<SystemProxyService>([hasServerApi](Veyra::Common::IServiceProvider& provider) {
            // The web service's own host never goes through the proxy.
            QString apiHost;
            if (hasServerApi) {
                apiHost = QUrl(LoadedWebServiceSettings(provider).ApiBaseUrl.value_or(QString())).host();
            }
            return std::make_shared<SystemProxyService>(SystemProxyService::NoProxyHostNames(apiHost, {}));
        });
        // Plugins switch it through its interface: the same object.
        services.AddSingleton<ISystemProxy>([](Veyra::Common::IServiceProvider& provider) {
            return std::static_pointer_cast<ISystemProxy>(provider.GetRequiredService<SystemProxyService>());
        });
    }
    // HasHosts in the main process: the hosts-file service forwards its writes to the elevated
    // process; the elevated process serves its own on the channel (AdministratorSubProcess.cpp).
    if (startup.HasHosts && startup.IsMainProcess) {
        services.AddSingleton<IHostsFileService>(MainProcessHostsFileService);
    }
    if (startup.HasSteam) {
        Veyra::SteamClient::SteamServiceImpl::Settings steamSettings;
        steamSettings.SteamProgramPath = [] { return SteamSettings::SteamProgramPath().Value(); };
        steamSettings.SteamStartParameter = [] { return SteamSettings::SteamStratParameter().Value(); };
        steamSettings.AppDataDirectory = [] { return Veyra::Common::IOPath::AppDataDirectory(); };
        // Artwork file names follow the UI's Steam language; the game library's hidden apps are
        // left out of the app-info reads (its plugin registers its settings' host view).
        steamSettings.HiddenApps = [] {
            const auto library = Veyra::Common::Ioc::Get_Nullable<IPartialGameLibrarySettings>();
            return library ? library->HideGameList() : std::map<std::uint32_t, std::string>{};
        };
        steamSettings.SteamLanguage = [] {
            return Veyra::Zentrix::Services::ResourceService::CurrentSteamLanguage().toStdString();
        };
        Veyra::SteamClient::SteamAppObject::SetSteamLanguageSource(steamSettings.SteamLanguage);
        auto steamService = std::make_shared<Veyra::SteamClient::SteamServiceImpl>(std::move(steamSettings));
        services.AddSingleton<ISteamService>(std::static_pointer_cast<ISteamService>(steamService));
        AddSteamClientBridge(services, steamService, startup.IsMainProcess);
    }
    // IsMainProcess: the update service. It asks for Linux builds of this processor only, and
    // a copy of the system's package manager only hears of new versions.
    if (startup.IsMainProcess) {
        services.AddSingleton<Update::IAppUpdateService>([&startup](Veyra::Common::IServiceProvider& provider) {
            return std::static_pointer_cast<Update::IAppUpdateService>(MakeAppUpdateService(startup, provider));
        });
    }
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
    // 18. The Steam web session store and the Steam web access services.
    AddSteamWebServices(services);
    // 19. The main-thread service.
    services.AddSingleton<Veyra::Common::IMainThreadPlatformService, Veyra::Common::MainThreadPlatformServiceImpl>();
    // The desktop and CPU scheduling services that plugins use by their interfaces.
    services.AddSingleton<IDesktopServices, DesktopServices>();
    // The "don't ask again" choices of message boxes, kept in the UI settings, for the plugins'
    // boxes.
    services.AddSingleton<DontPromptStore>(std::make_shared<DontPromptStore>(
        DontPromptStore{[](DontPromptType key) { return UISettings::MessageBoxDontPrompts().Contains(key); },
                        [](DontPromptType key) { UISettings::MessageBoxDontPrompts().Add(key); }}));
    services.AddSingleton<ICpuScheduling, CpuSchedulingService>();
    // 20-21. The common library's essentials: application version, browser, connectivity, device
    // information, e-mail and permissions (the clipboard of a UI process is registered above).
    Veyra::Common::TryAddEssentials<HostApplicationVersionService>(services);
    // 22. The security service with the embedded and local providers.
    Veyra::Common::AddSecurityService<Veyra::Common::EmbeddedAesDataProtectionProvider,
                                      Veyra::Common::LocalDataProtectionProvider>(services);
    // 23. The main process's channel hub (a sub-process's side of the channel is its command's
    // entry). It listens from its creation; the elevated process starts on first need.
    if (startup.IsMainProcess) {
        Startup* host = &startup;
        // The platform members: here first, the elevated process's operations when this process
        // lacked the rights. The hub is looked up at each call, never while it is being built.
        services.AddSingleton<PlatformServiceImpl>([](Veyra::Common::IServiceProvider&) {
            const auto hub = [] { return Veyra::Common::Ioc::Get_Nullable<IPCMainProcessServiceImpl>(); };
            const auto peer = [hub]() -> IpcPeer* {
                const auto alive = hub();
                IpcEndpoint* endpoint = alive ? alive->Endpoint() : nullptr;
                return endpoint ? endpoint->Peer(endpoint->PeerNameOf(QStringLiteral("Administrator"))) : nullptr;
            };
            return std::make_shared<PlatformServiceImpl>(
                [hub, peer]() -> QCoro::Task<std::shared_ptr<IPCPlatformService>> {
                    const auto service = hub();
                    QString error;
                    if (!service || co_await service->AdministratorAsync(&error) == nullptr) {
                        co_return std::shared_ptr<IPCPlatformService>();
                    }
                    co_return MakeIPCPlatformServiceProxy(peer);
                },
                [peer]() -> std::shared_ptr<IPCPlatformService> {
                    return peer() ? MakeIPCPlatformServiceProxy(peer) : nullptr;
                },
                ProcessEnvironment::IsElevated());
        });
        // logind's announcement of a power-off or reboot; the application object installs its
        // handler, the channel asks it before it starts a sub-process.
        services.AddSingleton<SystemSessionEnding>([](Veyra::Common::IServiceProvider&) {
            auto ending = std::make_shared<SystemSessionEnding>();
            Veyra::Common::TaskExtensions::ForgetAndDispose(ending->RefreshAsync());
            return ending;
        });
        services.AddSingleton<IPCMainProcessServiceImpl>([host](Veyra::Common::IServiceProvider& provider) {
            auto served = std::make_shared<IpcServiceTable>();
            // Sub-processes have no window: their toasts are the main process's fixed texts.
            ServeIPCToastService(
                *served, std::make_shared<IPCToastServiceImpl>(
                             [](ToastText text) -> QString {
                                 using Resources::Strings;
                                 switch (text) {
                                 case ToastText::CreateCertificateFaild:
                                     return Strings::GetString(u"CreateCertificateFaild").value_or(QString());
                                 case ToastText::CommunityFix_DNSErrorNotify:
                                     return Strings::GetString(u"CommunityFix_DNSErrorNotify").value_or(QString());
                                 case ToastText::CommunityFix_OnRunCatch:
                                     return Strings::GetString(u"CommunityFix_OnRunCatch").value_or(QString());
                                 case ToastText::CommunityFix_DnsPollutionResponse:
                                     return Resources::ProxyStrings::DnsPollution();
                                 case ToastText::HostsWatchGivenUp:
                                     return Strings::GetString(u"Hosts_WatchGivenUp_").value_or(QString());
                                 }
                                 return QString();
                             },
                             [](std::int32_t icon, const QString& text, std::optional<std::int32_t> duration) {
                                 const auto toast = Veyra::Common::Ioc::Get_Nullable<Veyra::Common::IToast>();
                                 if (toast) {
                                     toast->Show(static_cast<Veyra::Common::ToastIcon>(icon), text, duration);
                                 }
                             }));
            auto hub = std::make_shared<IPCMainProcessServiceImpl>(served);
            hub->ConfigurePluginServices = [host](IpcProvider& provider) {
                ConfigurePluginIpcServices(*host, provider);
            };
            const std::weak_ptr<SystemSessionEnding> ending = provider.GetService<SystemSessionEnding>();
            hub->IsSystemShuttingDown = [ending] {
                const auto alive = ending.lock();
                return alive && alive->IsSystemShuttingDown();
            };
            hub->AppDataDirectory = Veyra::Common::IOPath::AppDataDirectory();
            hub->CacheDirectory = Veyra::Common::IOPath::CacheDirectory();
            if (const QString hosts = HostsFileServiceImpl::SystemHostsPath(); hosts != QLatin1String("/etc/hosts")) {
                hub->HostsPathForTesting = hosts;
            }
            // A plugin's module that connects is told to the plugin of that name; one plugin's
            // failure does not keep the others from being told.
            hub->OnModuleConnected = [host](QString module, bool reconnected) -> QCoro::Task<> {
                if (!host->HasPlugins) {
                    co_return;
                }
                const std::vector<std::shared_ptr<IPlugin>> plugins = host->Plugins;
                for (const std::shared_ptr<IPlugin>& plugin : plugins) {
                    if (plugin->UniqueEnglishName() != module) {
                        continue;
                    }
                    try {
                        co_await plugin->OnPeerConnected(reconnected);
                    } catch (const std::exception& exception) {
                        Veyra::Common::Log::Error(QStringLiteral("IPCMainProcessServiceImpl"),
                                                  QStringLiteral("IpcProvider_PeerConnected fail. ") +
                                                      QString::fromUtf8(exception.what()));
                    } catch (...) {
                        Veyra::Common::Log::Error(QStringLiteral("IPCMainProcessServiceImpl"),
                                                  QStringLiteral("IpcProvider_PeerConnected fail."));
                    }
                }
            };
            QString error;
            if (!hub->Run(&error)) {
                Veyra::Common::Log::Error(QStringLiteral("IPCMainProcessServiceImpl"),
                                          QStringLiteral("The inter-process channel could not start: ") + error);
            }
            return hub;
        });
        // Plugins reach the hub through its interface: the same object.
        services.AddSingleton<IChannelHub>([](Veyra::Common::IServiceProvider& provider) {
            return std::static_pointer_cast<IChannelHub>(provider.GetRequiredService<IPCMainProcessServiceImpl>());
        });
    }
}

} // namespace Veyra::Zentrix::Client
