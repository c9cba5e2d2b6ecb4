// SPDX-License-Identifier: GPL-3.0-or-later
// The steps of the one set-up that every command needing services goes through
// (Startup::RunUIApplication): the service flags of the process's level, the host's settings, the
// plugins, the web proxy, the service container, and the UI start. Split out so that each step
// can be run and checked on its own.
//
// Threads: everything here runs on the start thread (the UI thread of the UI main process),
// except where a member says otherwise.
#pragma once

#include <map>
#include <typeindex>
#include <vector>

#include "host/startup/AppServicesLevel.h"
#include "host/startup/Startup.h"

#include "host/settings/GeneralSettings.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Client {

class IApplication;

class ProcessSetUp
{
public:
    ProcessSetUp() = delete;

    // Sets HasTrayIcon ... HasIPCSubProcess from the level; without one, 0xFE for the UI main
    // process and 0 for any other.
    static void ApplyServiceFlags(Startup& startup, std::optional<AppServicesLevel> level);

    // The plugins of the process: AllPlugins from the plugin host, Plugins its enabled ones,
    // HasPlugins; then drops the plugins with an id or a name seen before in plugin order, filing
    // them under PluginConflicts[5] (id as 32 hexadecimal digits with hyphens) or [6] (name).
    static void LoadPlugins(Startup& startup, const std::optional<QSet<QString>>& disabledKeys,
                            const QStringList& filter);

    // Each loaded plugin loads its settings from "Settings" under its data folder (the
    // application-data folder when it has none), created when missing. Names of classes on their
    // defaults go to FailedSettings; registration steps are appended to `steps`. A failing plugin
    // goes to the unhandled-failure handler as "<plugin name>GetConfiguration".
    static void LoadPluginSettings(Startup& startup, std::vector<Startup::ConfigureServicesStep>& steps);

    // Builds the container (host and plugin registrations), installs it in Ioc, applies
    // LogLevelOverride and completes ServicesReady.
    static void LoadLogicApplication(Startup& startup);

    // The default proxy of the process's HTTP stack, as the general settings choose it: no proxy,
    // a custom address (with its credentials) or the system's proxy settings. Kept for the HTTP
    // client factory, which reads DefaultWebProxy().
    // The HTTP stack's default proxy (DefaultWebProxy) is set to match.
    static AppWebProxy SetWebProxyMode(AppWebProxyMode mode, const GeneralSettings_& settings);

    // Start-up steps 6 to 8, once per process: the binary forms of platform values are registered
    // (the returned list holds the types announced), then the HTTP stack is set up.
    static const std::vector<std::type_index>& RegisterBinaryFormsAndHttpStack();
    static AppWebProxy DefaultWebProxy();

    // The application object of the process, created on first use (the object the container
    // hands out as IApplication). Any thread.
    static std::shared_ptr<IApplication> GetOrCreateApplication(Startup& startup);
    // The maker of that object: the desktop UI shell installs its own; HeadlessApplication
    // without one. Called under the application lock, at most once per start-up object.
    using ApplicationFactory = std::function<std::shared_ptr<IApplication>()>;
    static void SetApplicationFactory(ApplicationFactory factory);

    // Whether the process can show a UI: a graphical session is reachable (DISPLAY or
    // WAYLAND_DISPLAY is set) or a Qt platform is chosen (QT_QPA_PLATFORM).
    static bool CanInteractWithUser();
    static void SetCanInteractWithUserForTesting(std::optional<bool> value);

    // The desktop UI's run of the UI loop; its exit code. Installed by the desktop UI shell. Until
    // then the UI start keeps the Qt event loop running until the application is shut down.
    using DesktopUIRunner = std::function<int(Startup& startup, IApplication& application)>;
    static void SetDesktopUIRunner(DesktopUIRunner runner);
    // Whether a desktop UI shell has installed its runner (the windows exist).
    static bool HasDesktopUI();

    // The desktop UI shell's registrations in a UI process's container (its toasts, file picker,
    // window manager): installed by the shell before the container is built, made by the host's
    // UI demand services. Nothing is registered while none is installed.
    using DesktopUIServices = std::function<void(Startup& startup, Veyra::Common::ServiceCollection& services)>;
    static void SetDesktopUIServices(DesktopUIServices registration);
    static void ConfigureDesktopUIServices(Startup& startup, Veyra::Common::ServiceCollection& services);

    // The UI start: 0 at once when the process cannot interact with the user; otherwise creates
    // the application object, completes AppReady and runs the UI loop until it ends (0 at once
    // when the process was asked to end meanwhile).
    static int RunUILoop(Startup& startup);

    // The ordinary end of the process when it is asked to end from outside (a shutdown signal):
    // the application object's Shutdown(0) when it exists, so that the UI loop ends and the start
    // sequence runs its exit steps; a UI loop not started yet is not started. Start thread.
    static void RequestShutdown(Startup& startup);
    static bool IsShutdownRequested();
    // Routes the shutdown signals (SIGINT, SIGTERM, SIGHUP) to RequestShutdown, for every role
    // that runs for long. Start thread.
    static void HandleShutdownSignals(Startup& startup);

    // ---- once the UI has started (called by the desktop UI shell) ----

    // The start is over: notices held back during the start may now be shown. Telemetry, the
    // usage record and the update check join here with their subsystems.
    static void OnStartup(Startup& startup);
    // The usage record of the UI main process: with a signed-in user, the profile is fetched
    // and stored first; then the record (screens, sign-in state, kind) goes to the web service.
    // Nothing without a configured service; failures go to the unhandled-failure handler as
    // "ActiveUserRecordAsync". UI thread.
    static QCoro::Task<> ActiveUserRecordAsync(Startup& startup, int kind);
    static bool IsStartupOver();

    // Applies the UI setting Theme to the application object now and after every change, shows
    // the restart notice on changes of the general settings GPU and PluginSafeMode, and makes the
    // Steam service's detected program path the default of a blank SteamProgramPath. Needs the
    // container (the settings properties read their monitors from it).
    static void InitSettingSubscribe(Startup& startup);
    // Tells the person that a settings file could not be saved (the changed value holds in this
    // run): a toast naming the file and the reason. Any thread.
    static void ShowSaveFailure(const QString& path, const QString& reason);
    // A settings file found unreadable at a save and kept aside: a toast naming both files.
    static void ShowKeptAtSave(const QString& path, const QString& kept);

    // The toast "SettingsModifiedRestartThisSoft" (icon 1) through the container's IToast; nothing
    // while the start is not over or without a toast service.
    static void ShowRestartNotice();
    // The report of settings files that failed to load: the "invalid configuration file" text,
    // a blank line, then "<name>.json" and CR LF for every name that is not blank (in name
    // order); a file that was set aside is named with the path of the kept copy ("<name>.json
    // (reset to the defaults; the file as it was is kept as <path>)"). Empty for no names.
    static QString InvalidSettingsMessage(const QSet<QString>& names, const std::map<QString, QString>& setAside = {});

    // Tests only: forgets OnStartup, the settings subscriptions and a shutdown request.
    static void ResetStartupForTesting();
};

} // namespace Veyra::Zentrix::Client
