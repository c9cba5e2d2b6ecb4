// SPDX-License-Identifier: GPL-3.0-or-later
// The set-up steps of a process that needs services.
#include "host/startup/ProcessSetUp.h"

#include "host/update/AppUpdateService.h"
#include "host/update/UpdateSwitch.h"

#include "web-service/client/MicroServiceClient.h"
#include "web-service/client/UserService.h"

#include "common/core/modelvalidator/ModelValidator.h"
#include "common/core/settings/SettingsFileIO.h"

#include "host/plugin-host/PluginsCore.h"
#include "host/startup/HeadlessApplication.h"
#include "host/startup/IApplication.h"
#include "host/startup/ServiceRegistration.h"
#include "host/startup/ShutdownSignals.h"
#include "host/startup/StartupTexts.h"
#include "host/startup/VisualStudioAppCenterSDK.h"
#include "plugin-api/IPlugin.h"
#include "steam-client/connect/SteamConnectService.h"
#include "steam-client/service/ISteamService.h"

#include "common/core/settings/ISettings.h"
#include "host/settings/UISettings.h"
#include "steam-client/settings/SteamSettings.h"

#include "common/base/platform-values/MemoryPackFormatters.h"
#include "common/base/system/Guid.h"
#include "common/core/common/IOPath.h"
#include "common/core/common/Ioc.h"
#include "common/core/common/TaskExtensions.h"
#include "common/core/essentials/MainThreadPlatformServiceImpl.h"
#include "common/core/http/CurlMultiDriver.h"
#include "common/core/http/WebProxy.h"
#include "common/core/toast/IToast.h"
#include "common/core/utils/MessageBox.h"
#include "ui-kit/texts/Strings.h"
#include "ui-kit/view-models/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QTimer>
#include <QtGlobal>

#include <mutex>
#include <variant>

namespace Veyra::Zentrix::Client {

namespace {

struct ProcessState {
    std::mutex Mutex;
    AppWebProxy WebProxy;
    std::optional<bool> CanInteractForTesting;
    ProcessSetUp::DesktopUIRunner DesktopUI;
    ProcessSetUp::DesktopUIServices DesktopUIRegistrations;
    ProcessSetUp::ApplicationFactory MakeApplication;
    bool StartupOver = false;
    bool ShutdownRequested = false;
    std::vector<std::shared_ptr<Veyra::Common::IDisposable>> Subscriptions;
};

ProcessState& State()
{
    static ProcessState state;
    return state;
}

std::mutex& ApplicationMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

void ProcessSetUp::ApplyServiceFlags(Startup& startup, std::optional<AppServicesLevel> level)
{
    const auto value = static_cast<std::uint32_t>(
        level.value_or(startup.IsMainProcess ? AppServicesLevel::MainProcess : AppServicesLevel::Min));
    startup.HasTrayIcon = (value & 0x20U) != 0;
    startup.HasUI = (value & 0x04U) != 0;
    startup.HasServerApi = (value & 0x02U) != 0;
    startup.HasLocalRepositories = (value & 0x02U) != 0 || (value & 0x200U) != 0;
    startup.HasSteam = (value & 0x40U) != 0;
    startup.HasHttpClientFactory = (value & 0x40U) != 0 || (value & 0x08U) != 0;
    startup.HasHttpProxy = (value & 0x80U) != 0;
    startup.HasHosts = (value & 0x10U) != 0;
    startup.HasIPCSubProcess = (value & 0x100U) != 0;
}

void ProcessSetUp::LoadPlugins(Startup& startup, const std::optional<QSet<QString>>& disabledKeys,
                               const QStringList& filter)
{
    using Veyra::Zentrix::Plugins::PluginsCore;
    startup.AllPlugins = PluginsCore::InitPlugins(disabledKeys, filter);
    startup.Plugins =
        startup.AllPlugins ? startup.AllPlugins->ActivePlugins() : std::vector<std::shared_ptr<IPlugin>>();
    startup.HasPlugins = !startup.Plugins.empty();
    if (!startup.HasPlugins) {
        return;
    }
    QSet<QString> seenIds;
    QSet<QString> seenNames;
    const std::vector<std::shared_ptr<IPlugin>> walked = startup.Plugins;
    for (const std::shared_ptr<IPlugin>& plugin : walked) {
        const QString id = QString::fromStdString(plugin->Id().ToString('D'));
        const QString name = plugin->UniqueEnglishName();
        bool dropped = false;
        if (seenIds.contains(id)) {
            if (!startup.PluginConflicts) {
                startup.PluginConflicts.emplace();
            }
            (*startup.PluginConflicts)[5][id] = plugin;
            dropped = true;
        } else {
            seenIds.insert(id);
        }
        if (seenNames.contains(name)) {
            if (!startup.PluginConflicts) {
                startup.PluginConflicts.emplace();
            }
            (*startup.PluginConflicts)[6][name] = plugin;
            dropped = true;
        } else {
            seenNames.insert(name);
        }
        if (dropped) {
            startup.AllPlugins->Remove(plugin.get());
            std::erase(startup.Plugins, plugin);
        }
    }
    startup.HasPlugins = !startup.Plugins.empty();
    // The "proxy on|off|toggle" line of a second instance goes to the web accelerator.
    if (!startup.StartOrStopProxyService) {
        for (const std::shared_ptr<IPlugin>& plugin : startup.Plugins) {
            if (plugin->UniqueEnglishName() != QLatin1String("Accelerator")) {
                continue;
            }
            const std::weak_ptr<IPlugin> accelerator = plugin;
            startup.StartOrStopProxyService = [accelerator](std::optional<bool> start) -> QCoro::Task<QString> {
                const auto alive = accelerator.lock();
                if (!alive) {
                    co_return QString();
                }
                // Named, not written inside the co_await: GCC 12 destroys such a temporary twice.
                QCoro::Task<QString> request = alive->OnProxyRequestAsync(start);
                co_return co_await std::move(request);
            };
            break;
        }
    }
}

void ProcessSetUp::LoadPluginSettings(Startup& startup, std::vector<Startup::ConfigureServicesStep>& steps)
{
    if (!startup.HasPlugins) {
        return;
    }
    for (const std::shared_ptr<IPlugin>& plugin : startup.Plugins) {
        try {
            QString dataFolder = plugin->AppDataDirectory();
            if (dataFolder.isEmpty()) {
                dataFolder = Veyra::Common::IOPath::AppDataDirectory();
            }
            const QString settingsFolder = QDir(dataFolder).filePath(QStringLiteral("Settings"));
            const bool existed = QFileInfo(settingsFolder).isDir();
            if (!existed && !SettingsKeptInMemory()) {
                QDir().mkpath(settingsFolder);
            }
            for (auto& entry : plugin->GetConfiguration(existed)) {
                if (entry.FellBackToDefaults) {
                    startup.FailedSettings.insert(entry.SettingsName);
                    if (const auto kept = SettingsStoreDetail::KeptAtLoad(entry.SettingsName)) {
                        startup.SettingsSetAside[entry.SettingsName] = *kept;
                    }
                }
                if (entry.ConfigureServices) {
                    steps.push_back(std::move(entry.ConfigureServices));
                }
            }
        } catch (...) {
            QString name;
            try {
                name = plugin->UniqueEnglishName();
            } catch (...) {
            }
            Startup::GlobalExceptionHandler::Handler(std::current_exception(),
                                                     name + QStringLiteral("GetConfiguration"));
        }
    }
}

void ProcessSetUp::LoadLogicApplication(Startup& startup)
{
    // The web-service client validates its input records by these rules.
    if (startup.HasServerApi) {
        Veyra::Common::ModelValidatorProvider::Init();
    }
    Veyra::Common::ServiceCollection services;
    ServiceRegistration::ConfigureServices(startup, services);
    Veyra::Common::Ioc::SetProvider(services.BuildServiceProvider());
    if (startup.LogLevelOverride) {
        IApplication::SetLoggerMinLevel(*startup.LogLevelOverride);
    }
    startup.ServicesReady.Complete(true);
}

AppWebProxy ProcessSetUp::SetWebProxyMode(AppWebProxyMode mode, const GeneralSettings_& settings)
{
    const AppWebProxy proxy = GeneralSettings::ComputeWebProxy(
        mode, settings.CustomWebProxyModeHost, settings.CustomWebProxyModePort, settings.CustomWebProxyModeAddress,
        settings.CustomWebProxyModeBypassOnLocal, settings.CustomWebProxyModeCredentialUserName,
        settings.CustomWebProxyModeCredentialPassword, settings.CustomWebProxyModeCredentialDomain);
    // The HTTP stack's process-wide default proxy follows the same choice.
    switch (proxy.Mode) {
    case AppWebProxy::Kind::NoProxy:
        Veyra::Common::DefaultWebProxy::Set(Veyra::Common::HttpNoProxy::Instance());
        break;
    case AppWebProxy::Kind::Custom: {
        std::optional<Veyra::Common::NetworkCredential> credentials;
        if (proxy.Credential) {
            credentials = Veyra::Common::NetworkCredential{proxy.Credential->UserName, proxy.Credential->Password,
                                                           proxy.Credential->Domain};
        }
        Veyra::Common::DefaultWebProxy::Set(
            std::make_shared<Veyra::Common::WebProxy>(proxy.Address, proxy.BypassOnLocal, std::move(credentials)));
        break;
    }
    case AppWebProxy::Kind::System:
        Veyra::Common::DefaultWebProxy::SetFollowSystem();
        break;
    }
    ProcessState& state = State();
    std::lock_guard lock(state.Mutex);
    state.WebProxy = proxy;
    return proxy;
}

const std::vector<std::type_index>& ProcessSetUp::RegisterBinaryFormsAndHttpStack()
{
    static std::vector<std::type_index> types;
    static std::once_flag once;
    std::call_once(once, [] {
        // 6. The types whose binary forms the common library registers, collected by a hook that
        // is removed again afterwards.
        Veyra::Common::MemoryPackFormatters::OnRegistered = [](const std::type_info& type) {
            types.emplace_back(type);
        };
        Veyra::Common::MemoryPackFormatters::RegisterFormatter();
        Veyra::Common::MemoryPackFormatters::OnRegistered = nullptr;
        // 7. Code pages need no registration here: the encodings come from ICU on demand.
        // 8. The HTTP stack: libcurl's global state; every transfer allows TLS 1.2 and 1.3 only.
        Veyra::Common::InitializeHttpStack();
    });
    return types;
}

AppWebProxy ProcessSetUp::DefaultWebProxy()
{
    ProcessState& state = State();
    std::lock_guard lock(state.Mutex);
    return state.WebProxy;
}

std::shared_ptr<IApplication> ProcessSetUp::GetOrCreateApplication(Startup& startup)
{
    std::lock_guard lock(ApplicationMutex());
    if (!startup.App) {
        ApplicationFactory factory;
        {
            ProcessState& state = State();
            std::lock_guard stateLock(state.Mutex);
            factory = state.MakeApplication;
        }
        if (factory) {
            startup.App = factory();
        }
        if (!startup.App) {
            startup.App = std::make_shared<HeadlessApplication>();
        }
    }
    return startup.App;
}

void ProcessSetUp::SetApplicationFactory(ApplicationFactory factory)
{
    ProcessState& state = State();
    std::lock_guard lock(state.Mutex);
    state.MakeApplication = std::move(factory);
}

bool ProcessSetUp::CanInteractWithUser()
{
    {
        ProcessState& state = State();
        std::lock_guard lock(state.Mutex);
        if (state.CanInteractForTesting) {
            return *state.CanInteractForTesting;
        }
    }
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"); // a platform chosen explicitly (offscreen, vnc, ...)
}

void ProcessSetUp::SetCanInteractWithUserForTesting(std::optional<bool> value)
{
    ProcessState& state = State();
    std::lock_guard lock(state.Mutex);
    state.CanInteractForTesting = value;
}

void ProcessSetUp::SetDesktopUIRunner(DesktopUIRunner runner)
{
    ProcessState& state = State();
    std::lock_guard lock(state.Mutex);
    state.DesktopUI = std::move(runner);
}

bool ProcessSetUp::HasDesktopUI()
{
    ProcessState& state = State();
    std::lock_guard lock(state.Mutex);
    return static_cast<bool>(state.DesktopUI);
}

void ProcessSetUp::SetDesktopUIServices(DesktopUIServices registration)
{
    ProcessState& state = State();
    std::lock_guard lock(state.Mutex);
    state.DesktopUIRegistrations = std::move(registration);
}

void ProcessSetUp::ConfigureDesktopUIServices(Startup& startup, Veyra::Common::ServiceCollection& services)
{
    DesktopUIServices registration;
    {
        ProcessState& state = State();
        std::lock_guard lock(state.Mutex);
        registration = state.DesktopUIRegistrations;
    }
    // Called outside the lock: the shell's registrations may ask the set-up for its state.
    if (registration) {
        registration(startup, services);
    }
}

int ProcessSetUp::RunUILoop(Startup& startup)
{
    if (!CanInteractWithUser()) {
        return 0;
    }
    const std::shared_ptr<IApplication> application = GetOrCreateApplication(startup);
    // From here work posted to the UI thread waits for its loop (which the runner enters) instead
    // of running on the poster's thread: a second instance's "proxy" line, read on the
    // single-instance thread, must switch routing on the UI thread.
    if (const auto mainThread = Veyra::Common::Ioc::Get_Nullable<Veyra::Common::IMainThreadPlatformService>()) {
        if (auto* impl = dynamic_cast<Veyra::Common::MainThreadPlatformServiceImpl*>(mainThread.get())) {
            impl->SetUIStarted();
        }
    }
    startup.AppReady.Complete(application);
    // A new version that has run its UI loop for a while is up, whether its start-up tasks are
    // done or not (OnStartup).
    if (startup.IsMainProcess && QCoreApplication::instance() != nullptr) {
        QTimer::singleShot(std::chrono::milliseconds(Update::UpdateSwitch::UpAfterRunning),
                           QCoreApplication::instance(),
                           [] { Update::UpdateSwitch::MarkUpAtStart(Veyra::Common::IOPath::AppDataDirectory()); });
    }
    DesktopUIRunner runner;
    {
        ProcessState& state = State();
        std::lock_guard lock(state.Mutex);
        runner = state.DesktopUI;
    }
    if (IsShutdownRequested()) {
        return 0;
    }
    if (runner) {
        return runner(startup, *application);
    }
    if (auto* headless = dynamic_cast<HeadlessApplication*>(application.get())) {
        return headless->Run();
    }
    return 0;
}

void ProcessSetUp::RequestShutdown(Startup& startup)
{
    {
        ProcessState& state = State();
        std::lock_guard lock(state.Mutex);
        state.ShutdownRequested = true;
    }
    std::shared_ptr<IApplication> application;
    {
        std::lock_guard lock(ApplicationMutex());
        application = startup.App;
    }
    if (!application || !application->Shutdown(0)) {
        // No UI loop runs yet (RunUILoop will not start one); ends a plain event loop that runs.
        QCoreApplication::exit(0);
    }
}

bool ProcessSetUp::IsShutdownRequested()
{
    ProcessState& state = State();
    std::lock_guard lock(state.Mutex);
    return state.ShutdownRequested;
}

void ProcessSetUp::HandleShutdownSignals(Startup& startup)
{
    ShutdownSignals::Install([&startup](int) { RequestShutdown(startup); });
}

QCoro::Task<> ProcessSetUp::ActiveUserRecordAsync(Startup& startup, int kind)
{
    using namespace Veyra::Zentrix::WebService;
    // The screens are read here, on the UI thread, and the start sequence is not touched after
    // the first wait: the rest may go on on a worker's thread, and may outlive the start
    // sequence when the program ends early.
    std::optional<IApplication::ScreenFigures> screens;
    if (const std::shared_ptr<IApplication> app = startup.App) {
        screens = app->GetScreenFigures();
    }
    try {
        const std::shared_ptr<MicroServiceClient> client = Veyra::Common::Ioc::Get_Nullable<MicroServiceClient>();
        if (!client || !client->IsAvailable()) {
            co_return;
        }
        const std::shared_ptr<UserService> users = Veyra::Common::Ioc::Get_Nullable<UserService>();
        // The start-up load of the profile may still be running: ask for it, not for what is shown.
        bool signedIn = false;
        if (users) {
            const std::optional<IdentityUserInfoDTO> user = co_await users->LoadedUserAsync();
            signedIn = user.has_value();
        }
        if (signedIn) {
            const ApiRsp<IdentityUserInfoDTO> profile = co_await client->RefreshUserInfo();
            if (profile.IsSuccess() && profile.Content) {
                const IdentityUserInfoDTO fresh = *profile.Content;
                co_await users->SaveUserAsync(fresh);
            }
        }
        ActiveUserRecordDTO record;
        record.Type = static_cast<ActiveUserAnonymousStatisticType>(kind);
        record.Platform = Veyra::Common::Platform::Linux;
        record.OSVersion = QSysInfo::kernelVersion().section(QLatin1Char('-'), 0, 0).toStdString();
        record.IsAuthenticated = signedIn;
        if (screens) {
            record.ScreenCount = screens->Count;
            record.PrimaryScreenPixelDensity = screens->PrimaryPixelDensity;
            record.PrimaryScreenWidth = screens->PrimaryWidth;
            record.PrimaryScreenHeight = screens->PrimaryHeight;
            record.SumScreenWidth = screens->SumWidth;
            record.SumScreenHeight = screens->SumHeight;
        }
        const ApiRsp<> sent = co_await client->Record(std::move(record));
        Q_UNUSED(sent);
    } catch (...) {
        Startup::GlobalExceptionHandler::Handler(std::current_exception(), QStringLiteral("ActiveUserRecordAsync"));
    }
}

void ProcessSetUp::OnStartup(Startup& startup)
{
    {
        ProcessState& state = State();
        std::lock_guard lock(state.Mutex);
        state.StartupOver = true;
    }
    // The telemetry SDK; it hands its work to a thread of its own. The usage record starts here
    // once its subsystem exists.
    VisualStudioAppCenterSDK::Init(startup);
    if (startup.IsMainProcess && startup.HasServerApi) {
        Veyra::Common::TaskExtensions::ForgetAndDispose(ActiveUserRecordAsync(startup, 1));
    }
    // Settings files that failed to load are reported once the UI loop runs.
    // In the main window over its first page where the UI shows dialogs, else the plain box.
    if (startup.IsMainProcess && !startup.FailedSettings.isEmpty()) {
        const QString message = InvalidSettingsMessage(startup.FailedSettings, startup.SettingsSetAside);
        QTimer::singleShot(0, QCoreApplication::instance(), [message] {
            const QString caption = Veyra::Zentrix::Client::Resources::Strings::Error();
            if (const auto presenter = Veyra::Common::Ioc::Get_Nullable<IDialogPresenter>()) {
                Veyra::Zentrix::Client::MessageBox box(*presenter);
                box.Show(message, caption, Veyra::Zentrix::Client::MessageBoxButton::OK,
                         Veyra::Zentrix::Client::MessageBoxImage::Error);
                return;
            }
            Veyra::Common::MessageBox::ShowCore(false, message, caption, 0, 16, 1, 0);
        });
    }
    // A download an earlier run broke off is kept only while it can be continued; the automatic
    // update check, without waiting (its failures stay inside the update service), keeps only
    // the one of the package it finds.
    if (startup.IsMainProcess) {
        // The start-up tasks are done: a new version is up.
        Update::UpdateSwitch::MarkUpAtStart(Veyra::Common::IOPath::AppDataDirectory());
        if (const auto updates = Veyra::Common::Ioc::Get_Nullable<Update::IAppUpdateService>()) {
            updates->RemoveStaleDownloads();
            if (GeneralSettings::AutoCheckAppUpdate().Value()) {
                Veyra::Common::TaskExtensions::ForgetAndDispose(updates->CheckUpdateAsync());
            }
        }
    }
    // The Steam connect service's watch, in the main process once the plugins are up.
    if (startup.IsMainProcess && startup.HasSteam) {
        if (const auto connect = Veyra::Common::Ioc::Get_Nullable<SteamConnectService>()) {
            connect->Initialize();
        }
    }
}

bool ProcessSetUp::IsStartupOver()
{
    ProcessState& state = State();
    std::lock_guard lock(state.Mutex);
    return state.StartupOver;
}

void ProcessSetUp::InitSettingSubscribe(Startup& startup)
{
    std::vector<std::shared_ptr<Veyra::Common::IDisposable>> subscriptions;
    subscriptions.push_back(UISettings::Theme().Subscribe(
        [&startup](const AppTheme& theme) {
            if (startup.App) {
                startup.App->SetTheme(theme);
            }
        },
        true));
    GeneralSettings::SetRestartNoticeHandler(&ProcessSetUp::ShowRestartNotice);
    SettingsStoreDetail::SetSaveFailureHandler(&ProcessSetUp::ShowSaveFailure);
    SettingsStoreDetail::SetKeptAtSaveHandler(&ProcessSetUp::ShowKeptAtSave);
    const std::optional<QString> steamPath = SteamSettings::SteamProgramPath().Value();
    if (!steamPath || steamPath->trimmed().isEmpty()) {
        if (const auto steam = Veyra::Common::Ioc::Get_Nullable<ISteamService>()) {
            SteamSettings::SteamProgramPath().SetDefault(steam->SteamProgramPath());
        }
    }
    ProcessState& state = State();
    std::lock_guard lock(state.Mutex);
    for (auto& subscription : subscriptions) {
        state.Subscriptions.push_back(std::move(subscription));
    }
}

QString ProcessSetUp::InvalidSettingsMessage(const QSet<QString>& names, const std::map<QString, QString>& setAside)
{
    if (names.isEmpty()) {
        return {};
    }
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    QString message =
        Veyra::Zentrix::Client::Resources::Strings::Settings_InvalidConfigurationFile() + QStringLiteral("\r\n\r\n");
    for (const QString& name : sorted) {
        if (name.trimmed().isEmpty()) {
            continue;
        }
        const QString file = name + QStringLiteral(".json");
        const auto kept = setAside.find(name);
        // Values out of range went back to their defaults, the rest of the file stands.
        const QStringList reset = SettingsStoreDetail::ValuesResetAtLoad(name);
        if (const std::optional<QString> refused = SettingsStoreDetail::FileFailureAtLoad(name)) {
            // Not a damaged file: the system refused it or its folder, and the log's reason is
            // what the person needs to mend it.
            message += Veyra::Zentrix::Client::Resources::Strings::Format(u"Settings_FileRefused__", file, *refused);
        } else if (kept == setAside.end()) {
            message += file;
        } else if (!reset.isEmpty()) {
            message += Veyra::Zentrix::Client::Resources::Strings::Format(
                u"Settings_ValuesResetKeptAs__", file, reset.join(QStringLiteral(", ")), kept->second);
        } else {
            message +=
                Veyra::Zentrix::Client::Resources::Strings::Format(u"Settings_InvalidFileKeptAs_", file, kept->second);
        }
        message += QStringLiteral("\r\n");
    }
    return message;
}

void ProcessSetUp::ShowRestartNotice()
{
    if (!IsStartupOver()) {
        return;
    }
    const auto toast = Veyra::Common::Ioc::Get_Nullable<Veyra::Common::IToast>();
    if (!toast) {
        return;
    }
    QString text = StartupTexts::Get("SettingsModifiedRestartThisSoft");
    if (text == QLatin1String("SettingsModifiedRestartThisSoft")) {
        text = QStringLiteral("The settings have been modified and will take effect after restarting the software");
    }
    toast->Show(Veyra::Common::ToastIcon::Info, text);
}

void ProcessSetUp::ShowSaveFailure(const QString& path, const QString& reason)
{
    // Every settings class, the host's and each plugin's, saves through the same store: one word
    // for all of them, with the file the person can look at.
    const auto toast = Veyra::Common::Ioc::Get_Nullable<Veyra::Common::IToast>();
    if (!toast) {
        return;
    }
    toast->Show(Veyra::Common::ToastIcon::Error,
                Veyra::Zentrix::Client::Resources::Strings::Format(u"Settings_SaveFailed__", path, reason));
}

void ProcessSetUp::ShowKeptAtSave(const QString& path, const QString& kept)
{
    const auto toast = Veyra::Common::Ioc::Get_Nullable<Veyra::Common::IToast>();
    if (!toast) {
        return;
    }
    toast->Show(Veyra::Common::ToastIcon::Warning,
                Veyra::Zentrix::Client::Resources::Strings::Format(u"Settings_UnreadableKeptAtSave__", path, kept));
}

void ProcessSetUp::ResetStartupForTesting()
{
    std::vector<std::shared_ptr<Veyra::Common::IDisposable>> subscriptions;
    {
        ProcessState& state = State();
        std::lock_guard lock(state.Mutex);
        state.StartupOver = false;
        state.ShutdownRequested = false;
        subscriptions.swap(state.Subscriptions);
    }
    for (const auto& subscription : subscriptions) {
        subscription->Dispose();
    }
    GeneralSettings::SetRestartNoticeHandler(nullptr);
    SettingsStoreDetail::SetSaveFailureHandler(nullptr);
    SettingsStoreDetail::SetKeptAtSaveHandler(nullptr);
}

} // namespace Veyra::Zentrix::Client
