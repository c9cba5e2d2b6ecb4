// SPDX-License-Identifier: GPL-3.0-or-later
// The set-up of every command that needs services: service flags, the host's settings, plugins,
// the single instance, the web proxy, the container and, in the UI main process, the UI.
#include "host/startup/Startup.h"

#include "host/startup/ProcessEnvironment.h"
#include "host/startup/ProcessSetUp.h"
#include "host/startup/SettingsSecretProtector.h"
#include "host/startup/SingleInstancePipeline.h"
#include "host/update/UpdateSwitch.h"

#include "ui-kit/texts/ResourceService.h"

#include "common/core/settings/ISettings.h"
#include "common/core/settings/SettingsFileIO.h"
#include "host/settings/GeneralSettings.h"
#include "host/settings/SteamWebSettings.h"
#include "host/settings/TelemetrySettings.h"
#include "host/settings/UISettings.h"
#include "steam-client/settings/SteamSettings.h"
#include "web-service/client/WebServiceSettings.h"

#include "common/core/common/IOPath.h"
#include "common/core/common/Log.h"
#include "host/platform/DesktopEntries.h"

#include <QDir>
#include <QFileInfo>

#include <vector>

namespace Veyra::Zentrix::Client {

namespace {

// Loads one settings class; its registration step joins `steps`, and its name FailedSettings
// when it runs on its defaults.
template <typename TSettings>
std::shared_ptr<OptionsMonitor<TSettings>> LoadSettings(Startup& startup, bool directoryExists,
                                                        std::vector<Startup::ConfigureServicesStep>& steps)
{
    ISettings::ConfigureServices configure;
    std::shared_ptr<OptionsMonitor<TSettings>> monitor;
    if (ISettings::Load<TSettings>(directoryExists, configure, monitor)) {
        const QString name =
            QString::fromLatin1(TSettings::Name.data(), static_cast<qsizetype>(TSettings::Name.size()));
        startup.FailedSettings.insert(name);
        if (const auto kept = SettingsStoreDetail::KeptAtLoad(name)) {
            startup.SettingsSetAside[name] = *kept;
        }
    }
    if (configure) {
        steps.push_back(std::move(configure));
    }
    return monitor;
}

} // namespace

void Startup::RunUIApplication(std::optional<AppServicesLevel> level, const MessageProvider& provider,
                               const QStringList& filter)
{
    // Every role that gets here may run for long: a shutdown signal ends it in order.
    ProcessSetUp::HandleShutdownSignals(*this);

    // 1. Service flags.
    ProcessSetUp::ApplyServiceFlags(*this, level);

    // 2. The settings folder. The elevated helper's data folder is root's own, not the person's:
    // it reads what is there and writes nothing (its settings are the defaults, held in memory).
    if (ModuleName == QLatin1String("Administrator")) {
        KeepSettingsInMemory();
    }
    const QString settingsFolder = QDir(Veyra::Common::IOPath::AppDataDirectory()).filePath(QStringLiteral("Settings"));
    const bool settingsFolderExisted = QFileInfo(settingsFolder).isDir();
    if (!settingsFolderExisted && !SettingsKeptInMemory()) {
        QDir().mkpath(settingsFolder);
    }

    // 3. The general and UI settings; the protector of their secret fields comes first, so a
    // stored protected value is never taken for the secret itself.
    LocalSettingsSecretProtector::InstallDefault();
    std::vector<ConfigureServicesStep> steps;
    const auto general = LoadSettings<GeneralSettings_>(*this, settingsFolderExisted, steps);
    const auto ui = LoadSettings<UISettings_>(*this, settingsFolderExisted, steps);
    const std::shared_ptr<GeneralSettings_> generalModel =
        general ? general->CurrentValue() : std::make_shared<GeneralSettings_>();

    // 4. The UI language, once per process, before any window exists.
    Veyra::Zentrix::Services::ResourceService::InitializeLanguage(ui ? ui->CurrentValue()->Language : std::nullopt);

    // 5. Plugins.
    if (IsMainProcess || HasIPCSubProcess || !filter.isEmpty()) {
        std::optional<QSet<QString>> disabled;
        if (generalModel->DisablePlugins) {
            disabled.emplace();
            for (const QString& key : *generalModel->DisablePlugins) {
                disabled->insert(key);
            }
        }
        ProcessSetUp::LoadPlugins(*this, disabled, filter);
    }

    // 6. One UI main process per installation. An update installed by the last run takes over
    // first (this process is replaced by the new version's, with this process's arguments; never
    // as root); the new version counts as started once it is up (ProcessSetUp). The arguments are read as they are:
    // choosing the role from them again would undo the role that the "c" and "devtools" commands set.
    if (IsMainProcess) {
        Update::UpdateSwitch::SwitchAtStart(Veyra::Common::IOPath::AppDataDirectory(),
                                            CommandLine.value_or(QStringList()));
        if (!InitSingleInstancePipeline(provider)) {
            // The running instance took the request: a new version that got this far is not one
            // that failed to come up.
            Update::UpdateSwitch::HandedOverAtStart(Veyra::Common::IOPath::AppDataDirectory());
            return;
        }
        SingleInstance->AddMessageReceived([this](const QString& line) { OnMessageReceived(line); });
        // A start that carried a request for the instance and became it does the request itself.
        if (IsProxyService) {
            ApplyOwnProxyRequest();
        }
        // The desktop's entries show the program's icon; the application menu has its launcher;
        // the "lmr:" links open this executable.
        // What a start killed while it wrote them left beside them goes first.
        DesktopEntries::RemoveKilledWrites(QString::fromLatin1(DesktopEntries::AutoStartName));
        DesktopEntries::InstallIcon(QStringLiteral(":/Lumora/Controls/images/AppLogo_256.png"));
        if (!DesktopEntries::EnsureLauncher(ProcessEnvironment::ExecutablePath())) {
            Veyra::Common::Log::Error(QStringLiteral("Startup"),
                                      QStringLiteral("The application menu's launcher could not be written."));
        }
        if (!DesktopEntries::RegisterUrlScheme(ProcessEnvironment::ExecutablePath())) {
            Veyra::Common::Log::Error(QStringLiteral("Startup"),
                                      QStringLiteral("The lmr URL scheme could not be registered: \"lmr:\" links do "
                                                     "not reach the program."));
        }
    }

    // 7. The web proxy of the process's HTTP stack.
    if (HasHttpClientFactory || HasHttpProxy) {
        ProcessSetUp::SetWebProxyMode(generalModel->WebProxyMode, *generalModel);
    }

    // 8. The Steam settings, and the web-service client's where it has one.
    LoadSettings<SteamSettings_>(*this, settingsFolderExisted, steps);
    LoadSettings<SteamWebSettings_>(*this, settingsFolderExisted, steps);
    if (HasServerApi) {
        LoadSettings<WebServiceSettings_>(*this, settingsFolderExisted, steps);
    }

    // The telemetry's configuration and the user's switch, read by the UI main process only.
    if (IsMainProcess) {
        LoadSettings<TelemetrySettings_>(*this, settingsFolderExisted, steps);
    }

    // 9. The plugins' settings.
    ProcessSetUp::LoadPluginSettings(*this, steps);

    // 10. The combined registration steps.
    SettingsRegistrations = [steps = std::move(steps)](Veyra::Common::ServiceCollection& services) {
        for (const ConfigureServicesStep& step : steps) {
            step(services);
        }
    };

    // 11. The container.
    ProcessSetUp::LoadLogicApplication(*this);

    // 12. The UI, in the UI main process (returns when the UI has ended).
    if (IsMainProcess && !IsDesignMode) {
        StartUIApplication();
    }
}

} // namespace Veyra::Zentrix::Client
