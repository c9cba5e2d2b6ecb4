// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up object: one per process (Startup::Instance()), built by the entry point with the
// command line. It holds the process's role flags, the service flags of its AppServicesLevel,
// the loaded plugins and the completion signals, and runs the start sequence: argument list,
// compatibility checks, file-system roots, logging, failure handler, the command tree, the exit
// steps. `Program` derives from it and supplies the UI start.
//
// Threads: the start thread (the process's main thread, which becomes the UI thread) runs the
// start sequence and the chosen command. The fields are written on that thread before other
// threads exist, unless a field says otherwise.
#pragma once

#include "host/startup/AppServicesLevel.h"
#include "host/startup/CommandLineParser.h"
#include "host/startup/CompletionSignal.h"
#include "host/startup/OnOffToggle.h"

#include "plugin-api/IPluginHost.h"

#include "common/core/common/ServiceCollection.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

class QTextStream;

namespace Veyra::Zentrix::Plugins {
class PluginResultSet;
namespace Abstractions {
class IPlugin;
} // namespace Abstractions
} // namespace Veyra::Zentrix::Plugins

namespace Veyra::Zentrix::Client {

class IApplication;
using IPlugin = Veyra::Zentrix::Plugins::Abstractions::IPlugin;
class SingleInstancePipeline;

// Implements the plugins' view of the host (IPluginHost) over the public state below.
class Startup : public Veyra::Zentrix::Plugins::Abstractions::IPluginHost
{
public:
    // Yields the line that a second start hands to the running instance, or nothing ("show").
    using MessageProvider = std::function<std::optional<QString>(SingleInstancePipeline&)>;
    using ConfigureServicesStep = std::function<void(Veyra::Common::ServiceCollection&)>;

    // The message-box values of the start-up errors (the Windows constants).
    enum class MessageBoxButton : int { OK = 0, OKCancel = 1, YesNoCancel = 3, YesNo = 4 };
    enum class MessageBoxResult : int { None = 0, OK = 1, Cancel = 2, Yes = 6, No = 7 };

    // Stores the arguments (without the executable path; nothing = read the process's own), and
    // becomes Startup::Instance().
    explicit Startup(std::optional<QStringList> arguments = std::nullopt);
    ~Startup() override;
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;

    // The start-up object; NullReferenceException "Startup init fail." when none exists.
    static Startup& Instance();
    static Startup* TryInstance() noexcept;

    // ---- state ----
    std::optional<QStringList> CommandLine;
    QString ProtocolUrl; // a sign-in address for the running main instance
    QString ModuleName; // "Administrator" in the elevated service process
    // The UI application object; AppReady completes with it once it exists.
    std::shared_ptr<IApplication> App;
    std::optional<ConfigureServicesStep> SettingsRegistrations;
    QSet<QString> FailedSettings;
    // Of those, the ones whose file was set aside: settings name to the kept copy's path.
    std::map<QString, QString> SettingsSetAside;
    // Plugins dropped for a duplicate id (key 5) or a duplicate name (key 6).
    std::optional<std::map<int, std::map<QString, std::shared_ptr<IPlugin>>>> PluginConflicts;
    // The loaded (enabled) plugins of this process, in plugin order.
    std::vector<std::shared_ptr<IPlugin>> Plugins;
    // Every plugin result of PluginsCore::InitPlugins, disabled ones included; null when none.
    std::shared_ptr<Veyra::Zentrix::Plugins::PluginResultSet> AllPlugins;
    CompletionSignal<bool> ServicesReady; // completes with true
    CompletionSignal<std::shared_ptr<IApplication>> AppReady;
    std::unique_ptr<SingleInstancePipeline> SingleInstance;

    bool IsMainProcess = false;
    // The process got no argument at all (not even a sign-in address); telemetry runs only then.
    bool StartedWithoutArguments = false;
    // What the command line asked for when it named no command (a stray word, a refused link):
    // the start says so and ends.
    QString UnknownCommandLine;
    bool IsCLTProcess = false;
    bool IsDesignMode = false;
    bool IsSteamRun = false;
    bool IsMinimize = false;
    bool IsProxyService = false;
    OnOffToggle ProxyStatus = OnOffToggle::Toggle;
    bool IsPackaged = false; // never on this platform

    bool HasTrayIcon = false;
    bool HasUI = false;
    bool HasServerApi = false;
    bool HasLocalRepositories = false;
    bool HasSteam = false;
    bool HasHttpClientFactory = false;
    bool HasHttpProxy = false;
    bool HasHosts = false;
    bool HasIPCSubProcess = false;
    bool HasPlugins = false;
    std::optional<int> LogLevelOverride;
    // Set by a step that refused the start for a reason it reported to the user: the exit code of
    // the process instead of the command's.
    std::optional<int> RefusedExitCode;

    // ---- the plugins' view (IPluginHost): the fields above ----

    std::optional<QStringList> GetCommandLine() const override { return CommandLine; }
    QString GetModuleName() const override { return ModuleName; }
    bool GetIsMainProcess() const override { return IsMainProcess; }
    bool GetIsCLTProcess() const override { return IsCLTProcess; }
    bool GetIsDesignMode() const override { return IsDesignMode; }
    bool GetIsProxyService() const override { return IsProxyService; }
    bool GetHasTrayIcon() const override { return HasTrayIcon; }
    bool GetHasUI() const override { return HasUI; }
    bool GetHasServerApi() const override { return HasServerApi; }
    bool GetHasLocalRepositories() const override { return HasLocalRepositories; }
    bool GetHasSteam() const override { return HasSteam; }
    bool GetHasHttpClientFactory() const override { return HasHttpClientFactory; }
    bool GetHasHttpProxy() const override { return HasHttpProxy; }
    bool GetHasHosts() const override { return HasHosts; }
    bool GetHasIPCSubProcess() const override { return HasIPCSubProcess; }

    // ---- start sequence ----

    // Runs the start sequence and the chosen command; the exit code. The entry point drives it
    // to completion on the start thread.
    QCoro::Task<int> StartAsync();

    // The folder lies inside the user's temporary folder, or inside a folder
    // that an archive program unpacks into ("Rar$EX...", "7zO...", "BNZ.<hex>", "360zip..."),
    // compared by whole path elements: "/home/bnzhang" or "/opt/7zip-tools" is no such folder.
    static bool IsInTempPath(const QString& folder);
    // The running version as the version history records it: four dotted parts.
    static QString RunningVersion();
    static bool IsInTempPath(const QString& folder, const QString& tempFolder);

    // A start-up error. Without a desktop UI it goes to the console (standard error) and the
    // answer is read from standard input; see the source for the accepted answers.
    static MessageBoxResult ShowErrMessageBox(const QString& text, MessageBoxButton buttons);
    // The console form over given streams (exposed for tests).
    static MessageBoxResult ShowErrMessageBoxOnConsole(const QString& text, MessageBoxButton buttons, QTextStream& out,
                                                       QTextStream& in);

    // Disposes App (asynchronously when it can). Failures reach the caller.
    QCoro::Task<> DisposeAppAsync();

    // ---- argument list and URL scheme ----

    // The argument list for the command tree, or nothing for "-clt main" (end at once). Sets
    // CommandLine, ProtocolUrl, IsMainProcess and IsCLTProcess.
    std::optional<QStringList> GetCommandLineArgs();
    static std::optional<QStringList> GetArgsByCustomUrlScheme(const QString& text);
    static bool TryDecodeSchemePayload(const QString& text, const QString& prefix, QString& payload);
    static QStringList GetArgsByCustomUrlSchemeCore(const QString& text);
    static bool IsMainProcessProtocolUrl(const QString& text);
    static QStringList SplitCommandLineArguments(const QString& text);
    // A Steam account name that an address may carry: 1 to 64 of A-Z, a-z, 0-9 and "_".
    static bool IsValidSteamAccountName(const QString& name);

    // ---- command tree ----

    Cli::RootCommand BuildCommandTree();
    // The `app` command over a handler of (app id, achievement, cloud manager, silence). An app
    // id of 0 or less writes "-id must be a positive 32-bit Steam AppID." to standard error and
    // gives -1 without calling the handler.
    static Cli::Command CreateSteamAppCommand(
        std::function<QCoro::Task<int>(int appId, bool achievement, bool cloudManager, bool silence)> handler);

    // ---- single instance ----

    // True: this process is the instance and goes on; false: another instance took the request
    // (or could not be replaced) and this process ends.
    bool InitSingleInstancePipeline(const MessageProvider& provider);
    // The running instance's handler of one line; returns at its first wait. Any thread.
    void OnMessageReceived(const QString& line);
    void ProxyMessageReceived(const QString& word);
    // The proxy request of this start (ProxyStatus), once the application is ready: for a
    // "proxy" command that found no instance to hand it to.
    void ApplyOwnProxyRequest();

    // A sign-in line is acted on only while a sign-in through an external account is pending:
    // the sign-in flow opens the window for its payload before it sends the user to the browser
    // and closes it when it ends. Any thread.
    void BeginPendingSignIn() noexcept { signInPending_.fetch_add(1); }
    void EndPendingSignIn() noexcept;
    bool IsSignInPending() const noexcept { return signInPending_.load() > 0; }
    // Completes a sign-in with the payload of a sign-in line (set by the web-service client).
    std::function<QCoro::Task<>(QString payload)> SignInWithPayloadAsync;
    // Shows the sign-in window to the maker's web service and completes once it is shown (set by
    // the desktop UI; empty in a process without one). UI thread.
    std::function<QCoro::Task<>()> ShowSignInWindowAsync;
    // Switches the web proxy: start true/false, or toggle when nothing (set by the accelerator).
    // Completes with the empty text once routing is as asked, else what kept it from that.
    std::function<QCoro::Task<QString>(std::optional<bool> start)> StartOrStopProxyService;

    // ---- failures ----

    // The exit code of a start or a command that failed, once the user has been told why.
    static constexpr int FailureExitCode = 1;
    // A command line that names no command, or a link the program refuses: said on standard
    // error, nothing done.
    static constexpr int UnknownCommandExitCode = 2;
    // The exit status a shell sees for a code of the start sequence or a command: 0 and 1..125
    // as they are; the codes above that range or below 0 as one of the common exit statuses
    // (usage 64, bad data 65, unavailable 69, no permission 77, otherwise 1), so that none is cut
    // to its low byte nor mistaken for a signal's 126..255.
    static int ShellExitCode(int code);
    // Whether the command (the argument list after "-clt") runs as the UI main process or may
    // become it: only those open the databases and carry an older copy's over.
    static bool IsUIMainProcessCommand(const QStringList& arguments);
    // The text of a failure as the user reads it: its message and those of its inner failures,
    // one a line, without type names (the log keeps those).
    static QString FailureText(const std::exception_ptr& failure);
    // "lumora: <text>" on standard error, one line per line of the text.
    static void WriteFailure(const QString& text);
    // WriteFailure, and the same text as an error entry of the logger "Startup".
    static void ReportFailure(const QString& text);
    // A start of the UI main process that cannot come up (its data unreadable, the data disk
    // full, ...) is said where the person looks, beside standard error: in a window
    // (FailureWindow, a plain message box of the desktop build that needs nothing of the failed
    // start) or, where no window can show, as a desktop notification; the text names the file
    // and what to do. The other roles (commands for one task) have standard error only.
    void SayStartFailure(const std::exception_ptr& failure);
    // The caption and text in that window or, where none can show, as a desktop notification
    // (waited for a little); also the word of a UI start that cannot take the running program's
    // place, which may come from the application menu, where no terminal shows standard error.
    static void SayWhereThePersonLooks(const QString& caption, const QString& text);
    // The person's text for such a failure: why the program cannot start and what to do.
    static QString StartFailureText(const std::exception_ptr& failure, const QString& dataFolder);
    // Shows the caption and text in a window until the person closes it; false when no window
    // can show.
    using StartFailureWindow = std::function<bool(const QString& caption, const QString& text)>;
    static inline StartFailureWindow FailureWindow;
    // The process runs as the UI main process or may become it (IsUIMainProcessCommand).
    bool OpensData = false;

    class GlobalExceptionHandler
    {
    public:
        GlobalExceptionHandler() = delete;
        // The source name of failures of the process-wide unhandled-failure hook.
        static constexpr const char* UnhandledExceptionSource = "AppDomain.CurrentDomain.UnhandledException";
        static constexpr const char* CrashCaption = "Application Crash - Zentra Dadodev";

        // Logs the failure once (the last three are remembered), passes it to the crash hook and
        // the plugins, and shows the crash box when isTerminating is true. Any thread; never
        // throws except a failure of the logging call itself.
        static void Handler(const std::exception_ptr& exception, const QString& name,
                            std::optional<bool> isTerminating = std::nullopt);
        // The crash report: to standard error on this platform (no desktop UI).
        static void ShowApplicationCrash(const QString& text);
        // Subscribes Handler to the process-wide failure hooks: std::terminate and the failures
        // of background actions (BackgroundTasks).
        static void Subscribe();
        // The telemetry SDK's crash hook, when it registers one.
        static inline std::function<void(const std::exception_ptr&)> CrashHook;
        // Tests only: forgets the remembered failures.
        static void ResetForTesting();
    };

    // ---- filled by the service-registration work (bodies in the files named for them) ----

    // Startup/RunUIApplication.cpp: service flags, settings, plugins, single instance, container;
    // in the UI main process also the UI (returns when it has ended).
    void RunUIApplication(std::optional<AppServicesLevel> level, const MessageProvider& provider,
                          const QStringList& filter);
    // Startup/StartUIApplication.cpp (Program): runs the UI loop; its exit code, which it also
    // keeps in UIExitCode for the command that started the UI.
    virtual int StartUIApplication() = 0;
    std::optional<int> UIExitCode;
    // Startup/TryRunHeadlessIdle.cpp: the headless `app` shortcut of the entry point.
    static bool TryRunHeadlessIdle(const QStringList& arguments, int& exitCode);
    // Startup/SteamCommands.cpp: the `steam` handler and the `app` handler of the full tree.
    QCoro::Task<int> RunSteamCommandAsync(std::optional<QString> account);
    QCoro::Task<int> RunSteamAppCommandAsync(int appId, bool achievement, bool cloudManager, bool silence);
    // Startup/AdministratorSubProcess.cpp (inter-process channel): the elevated service process's
    // child-side entry, after its hand-over checks.
    QCoro::Task<int> RunAdministratorSubProcessAsync(const QString& pipe, const QString& pid);
    // Startup/AdministratorSubProcess.cpp: the peer check of a main process id for `sudo`.
    bool CheckBePid(qint64 pid);
    // A test run may start the elevated service without elevation (never honoured as root).
    static bool UnelevatedServiceAllowedForTesting();

    // ---- calls into the loaded plugins (Startup/PluginCalls.cpp) ----

    // Each plugin's OnExit in plugin order; a failure goes to the handler as "<name>OnExit".
    QCoro::Task<> RunPluginsOnExitAsync();
    // Each plugin's OnUnhandledException; a plugin that fails is logged and the next follows.
    void NotifyPluginsOfUnhandledException(const std::exception_ptr& exception, const QString& name,
                                           std::optional<bool> isTerminating);
    // After the hand-over checks of `plugins`: 4040 without plugins, 4041 when no loaded plugin
    // has the module name (exact), else that plugin's sub-process entry.
    QCoro::Task<int> RunPluginSubProcessAsync(const QString& module, const QString& pipe, const QString& pid,
                                              const std::optional<QString>& args);

    // Tests only: forgets the instance so that another can be built.
    static void ResetInstanceForTesting() noexcept;

private:
    QCoro::Task<int> InvokeCommandTreeAsync(const QStringList& arguments);
    QCoro::Task<int> RunExitStepsAsync(int exitCode);
    void SetUpLogging();

    std::atomic<int> signInPending_{0};
};

} // namespace Veyra::Zentrix::Client
