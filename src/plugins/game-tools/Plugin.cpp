// SPDX-License-Identifier: GPL-3.0-or-later
// Identity of the game-tools plugin.
#include "plugins/game-tools/Plugin.h"

#include "plugins/game-tools/GameWindowToolsSettings.h"
#include "plugins/game-tools/rules-file/HeldRulesFile.h"

#include "plugin-api/ContainerPage.h"
#include "plugin-api/IPluginHost.h"
#include "plugin-api/PluginSettingsEntry.h"
#include "plugin-api/PluginTexts.h"

#include "plugins/game-tools/cpu-tool/CpuSchedulingRules.h"
#include "plugins/game-tools/cpu-tool/page/CpuSchedulingPageViewModel.h"
#include "plugins/game-tools/header/GameToolsHeader.h"
#include "plugins/game-tools/shader-cache/page/ShaderCachePageViewModel.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/Log.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/settings/ISettings.h"
#include "common/core/toast/IToast.h"
#include "common/core/utils/Browser.h"
#include "common/core/window-tools/WindowToolsAudio.h"
#include "common/core/window-tools/WindowToolsController.h"
#include "common/core/window-tools/WindowToolsNative.h"
#include "plugin-api/CpuScheduling.h"
#include "plugin-api/IDesktopServices.h"
#include "plugins/game-tools/processes/GameProcesses.h"
#include "plugins/game-tools/window-tool/BorderlessGamePageViewModel.h"
#include "steam-client/local/SteamLocalFiles.h"
#include "steam-client/local/SteamServiceImpl.h"
#include "steam-client/service/ISteamService.h"
#include "ui-kit/view-models/Dialogs.h"
#include "ui-kit/view-models/WindowManager.h"

#include <QDir>
#include <QFileInfo>

#include <set>

namespace Veyra::Zentrix::Plugins::GameTools {

// Connects the tools to the host: it lists the pages and the settings entry, registers factories
// for the window engine and the page view models, and starts and stops the background work.
// ConfigureRequiredServices has to run before OnInitializeAsync, because it notes whether this is
// the main process and registers the engine that initialization asks for. The factories run later,
// when a service is first requested, so they capture paths by value and look up other services
// through the provider. OnExit works only with objects that already exist.
const char* const Plugin::InformationalVersion = LUMORA_VERSION;

std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> Plugin::GetMenuTabItems()
{
    return {}; // the plugin's pages come with its own view models
}

// Only the landing page carries a tab name and an icon. The other three are tied to a view model
// type, and each of those types is registered through ConfigureRequiredServices, so a further
// container page needs a registration there as well.
std::vector<Abstractions::PluginPage> Plugin::GetPages()
{
    using namespace Veyra::Zentrix::UI::ViewModels;
    Abstractions::PluginPage landing;
    landing.PageType = QStringLiteral("GameToolsPage");
    landing.View = QUrl(QStringLiteral("qrc:/Lumora/GameTools/GameToolsPage.qml"));
    landing.TabName = QStringLiteral("GameRelated");
    landing.TabIconKey = QStringLiteral("maximize");
    // The file is given relative to the resource prefix: "CpuTool/CpuSchedulingPage.qml" becomes
    // "qrc:/Lumora/GameTools/CpuTool/CpuSchedulingPage.qml".
    const auto view = [](const char* file) {
        return QUrl(QStringLiteral("qrc:/Lumora/GameTools/") + QString::fromUtf8(file));
    };
    return {std::move(landing),
            Abstractions::ContainerPage<BorderlessGamePageViewModel>(QStringLiteral("BorderlessGamePage"),
                                                                     view("WindowTool/BorderlessGamePage.qml")),
            Abstractions::ContainerPage<CpuSchedulingPageViewModel>(QStringLiteral("CpuSchedulingPage"),
                                                                    view("CpuTool/CpuSchedulingPage.qml")),
            Abstractions::ContainerPage<ShaderCachePageViewModel>(QStringLiteral("ShaderCachePage"),
                                                                  view("ShaderCache/ShaderCachePage.qml"))};
}

std::vector<Abstractions::PluginSettingsEntry> Plugin::GetConfiguration(bool directoryExists)
{
    using Veyra::Zentrix::Client::GameWindowToolsSettings_;
    return {Veyra::Zentrix::Client::LoadPluginSettings<GameWindowToolsSettings_>(directoryExists, AppDataDirectory())};
}

namespace {

using Veyra::Zentrix::Client::WindowTools::WindowToolsController;

// The engine once created, so that exit shuts it down without creating it.
std::weak_ptr<WindowToolsController>& CreatedEngine()
{
    // A weak pointer, so this record does not prolong the engine's life. Locking it gives null
    // both before the engine is created and after its last owner has let go. It is returned by
    // reference because the engine's factory assigns to it.
    static std::weak_ptr<WindowToolsController> engine;
    return engine;
}

// Opens a folder through the host's desktop services; false without them.
bool OpenFolderOnDesktop(const QString& path)
{
    const auto desktop = Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::Client::IDesktopServices>();
    return desktop && desktop->OpenFolder(path);
}

// Both the engine's configuration and the existence check in OnInitializeAsync take the path from
// here. If the two differed, a journal left by the last session would not cause the engine to be
// created at startup.
QString JournalPath(const QString& appDataDirectory)
{
    return QDir(appDataDirectory).filePath(QStringLiteral("WindowToolsJournal.json"));
}

} // namespace

namespace {

// The tools' questions and messages: the program's own dialog over the main window, answered on
// the UI thread. Without a window to take it, a question is answered no.
QCoro::Task<bool> AskInProgramDialog(QString title, QString text, QString confirmText)
{
    const auto windows = Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::Client::IWindowManager>();
    if (!windows)
        co_return false;
    auto box = std::make_shared<Veyra::Zentrix::Client::MessageBoxWindowViewModel>();
    // The text goes to the box and to the options. The copy has to come first, since the options
    // take the string by move below.
    box->Content = text;
    Veyra::Zentrix::Client::TaskDialogOptions options;
    options.Title = std::move(title);
    options.Content = std::move(text);
    options.ShowConfirm = true;
    options.ShowCancel = true;
    options.ConfirmText = std::move(confirmText);
    // The box and the strings belong to the coroutine's own frame, because the parameters are
    // taken by value. The caller's strings may therefore be gone while the dialog is still open.
    co_return co_await windows->ShowTaskDialogAsync(box, std::move(options));
}

QCoro::Task<> TellInProgramDialog(QString title, QString text)
{
    const auto windows = Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::Client::IWindowManager>();
    if (!windows)
        co_return;
    auto box = std::make_shared<Veyra::Zentrix::Client::MessageBoxWindowViewModel>();
    box->Content = text;
    Veyra::Zentrix::Client::TaskDialogOptions options;
    options.Title = std::move(title);
    options.Content = std::move(text);
    // No button options are set and the dialog's answer is dropped, as there is nothing to decide.
    co_await windows->ShowTaskDialogAsync(box, std::move(options));
}

// The cleaner's dialogs, under its own caption.
QString CleanerCaption()
{
    return PluginTexts::Get(u"GameTools_Shader_Title", u"Clean game caches");
}

// Steam's folder and app names as the Steam service knows them (none without the service).
void AddSteamAppNames(Veyra::Zentrix::UI::ViewModels::ShaderCachePageViewModel::Environment& environment)
{
    // The folder path is read from the concrete class, so the interface alone is not enough. The
    // cast gives null for a missing service as well as for another implementation, and one check
    // covers both.
    const auto steam = std::dynamic_pointer_cast<Veyra::SteamClient::SteamServiceImpl>(
        Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::Client::ISteamService>());
    if (!steam)
        return;
    const std::string folder = steam->SteamDirPath();
    // With no known folder the environment stays untouched: SteamFolder and both name sources keep
    // their defaults.
    if (folder.empty())
        return;
    environment.SteamFolder = QString::fromStdString(folder);
    // Both name sources hold their own copy of the folder, because they are called after this
    // function has returned. The app list is read again on each call, while the folder stays the
    // one found when the page was created.
    environment.AppNames.InstalledApps = [folder] {
        std::vector<std::pair<std::uint32_t, QString>> apps;
        for (const auto& app : Veyra::SteamClient::GetDownloadingAppList(folder))
            apps.emplace_back(app.AppId, QString::fromStdString(app.Name));
        return apps;
    };
    environment.AppNames.AppInfos = [folder](const std::function<void(std::uint32_t, const QString&)>& take,
                                             const Veyra::Common::CancellationToken& cancel) {
        const auto read =
            Veyra::SteamClient::ReadAppInfos(folder, false, {}, nullptr, [&](Veyra::SteamClient::SteamApp&& app) {
                // Checked before each app is passed on, so take receives nothing more once
                // cancellation has been requested.
                cancel.ThrowIfCancellationRequested();
                take(app.AppId, QString::fromStdString(app.Name));
            });
        // A partial read ends in an exception, but the names found before it have already gone to
        // take. The caller must expect some results followed by a failure.
        if (!read.Complete)
            throw std::runtime_error(read.Error);
    };
}

// Called for the main process only, from ConfigureRequiredServices. The view models receive
// everything they need from outside as functions in an Environment, so they do not reach for the
// host's services through this file's helpers themselves.
void RegisterToolPages(Veyra::Common::ServiceCollection& services, const QString& appDataDirectory)
{
    using namespace Veyra::Zentrix::UI::ViewModels;
    services.AddSingleton<CpuSchedulingPageViewModel>([appDataDirectory](Veyra::Common::IServiceProvider& provider) {
        CpuSchedulingPageViewModel::Environment environment;
        environment.ListProcesses = [] { return Veyra::Zentrix::Services::GameTools::GameProcesses::Snapshot(); };
        environment.ReadProcess =
            Veyra::Zentrix::Services::GameTools::CpuSchedulingRules::SystemEnvironment().ReadProcess;
        environment.Apply = Veyra::Zentrix::Services::GameTools::CpuSchedulingRules::SystemEnvironment().Apply;
        // Requested with the same directory as in StartCpuRuleWatcher, so that the page edits the
        // rules the watcher applies.
        environment.Rules = Veyra::Zentrix::Services::GameTools::CpuSchedulingRules::Instance(appDataDirectory);
        environment.CanRestoreLoweredPriority = WindowToolsController::CanRestoreLoweredPriority();
        // Turns a priority class into the nice value to ask about: AboveNormal asks for -5, High
        // for -10, and any other class for -20, the strongest priority Linux has. These numbers
        // must stay in step with those of the scheduling engine, or the page would offer a raise
        // that then fails, or withhold one that would work.
        environment.MayRaiseTo = [](std::int32_t priorityClass) {
            using namespace Veyra::Zentrix::Services::GameTools;
            // The nice values the scheduling engine gives these classes.
            const int nice = priorityClass == PriorityClass::AboveNormal ? -5
                             : priorityClass == PriorityClass::High      ? -10
                                                                         : -20;
            return GameProcesses::MayUseNice(nice);
        };
        environment.OpenFolder = [](const QString& path) { return OpenFolderOnDesktop(path); };
        // Windows through the X server's own records of their clients (no window title or
        // _NET_WM_PID is trusted for a process id); one connection, used by one refresh at a time.
        auto windows = std::make_shared<std::optional<Veyra::Zentrix::Client::WindowTools::WindowToolsNative>>();
        environment.WindowedProcessIds = [windows] {
            if (!*windows)
                windows->emplace();
            // A set, because one process can own several windows: two windows of process 4120 give
            // one entry. Windows without a known owner are left out, and without a working
            // connection the result is empty.
            std::set<std::int64_t> owners;
            if (!(*windows)->Ok())
                return owners;
            for (const auto window : (*windows)->ClientList())
                if (const auto owner = (*windows)->ProcessIdOf(window))
                    owners.insert(*owner);
            return owners;
        };
        // Asking for the engine here creates it if nothing has done so before, including the
        // recovery of the last session. The page then holds it weakly, so that an open page does
        // not keep the engine alive.
        std::weak_ptr<WindowToolsController> engine = provider.GetService<WindowToolsController>();
        environment.ProcessUnderPointer = [engine]() -> std::optional<std::int64_t> {
            const auto windows = engine.lock();
            const auto picked = windows ? windows->PickWindowUnderPointer() : std::nullopt;
            // A process id of 0 counts as unknown, the same as no window under the pointer or an
            // engine that is gone.
            if (!picked || picked->ProcessId() == 0)
                return std::nullopt;
            return static_cast<std::int64_t>(picked->ProcessId());
        };
        environment.IsOtherUsersProcess = [](std::int64_t processId) {
            return Veyra::Zentrix::Services::GameTools::GameProcesses::BelongsToAnotherUser(processId);
        };
        std::weak_ptr<Veyra::Common::IToast> toast = provider.GetService<Veyra::Common::IToast>();
        // The number is cast to ToastIcon without a check, so the view model must pass values of
        // that enumeration. Once the toast service is gone, messages are dropped silently.
        environment.Toast = [toast](int kind, const QString& text) {
            if (auto shown = toast.lock())
                shown->Show(static_cast<Veyra::Common::ToastIcon>(kind), text);
        };
        return std::make_shared<CpuSchedulingPageViewModel>(std::move(environment));
    });
    services.AddSingleton<ShaderCachePageViewModel>([](Veyra::Common::IServiceProvider& provider) {
        ShaderCachePageViewModel::Environment environment;
        // Runs when the page is first requested, so the Steam service has to be available by then
        // for the page to show app names.
        AddSteamAppNames(environment);
        // The flag is not used: each message gets the same dialog. This coroutine and the next
        // capture nothing, so they do not depend on the lambda object while they are suspended.
        environment.ShowMessage = [](QString text, bool) -> QCoro::Task<> {
            co_await TellInProgramDialog(CleanerCaption(), std::move(text));
        };
        environment.Confirm = [](QString text) -> QCoro::Task<bool> {
            co_return co_await AskInProgramDialog(CleanerCaption(), std::move(text),
                                                  PluginTexts::Get(u"GameTools_Shader_Clean", u"Clean selected"));
        };
        environment.OpenFolder = [](const QString& folder) { return OpenFolderOnDesktop(folder); };
        std::weak_ptr<Veyra::Common::IToast> toast = provider.GetService<Veyra::Common::IToast>();
        environment.ShowError = [toast](const QString& text) {
            if (auto shown = toast.lock())
                shown->Show(Veyra::Common::ToastIcon::Error, text);
        };
        return std::make_shared<ShaderCachePageViewModel>(std::move(environment));
    });
}

} // namespace

// CPU scheduling rules: the watcher runs in the UI main process only.
namespace {

// False until ConfigureRequiredServices has set it, so a watcher start before that does nothing.
bool& RunsInMainProcess()
{
    static bool main = false;
    return main;
}

void StartCpuRuleWatcher(const QString& appDataDirectory)
{
    if (!RunsInMainProcess())
        return;
    // Not awaited: the watcher's first update runs now, its scans on later ticks.
    Veyra::Zentrix::Services::GameTools::CpuSchedulingRules::Instance(appDataDirectory)->StartAsync();
}

void StopCpuRuleWatcher()
{
    // Asks for the existing instance only, so that exit does not create the rules just to stop
    // them.
    if (auto rules = Veyra::Zentrix::Services::GameTools::CpuSchedulingRules::CreatedInstance())
        rules->StopAsync();
}

} // namespace

void Plugin::ConfigureRequiredServices(Veyra::Common::ServiceCollection& services, Abstractions::IPluginHost& host)
{
    // The plugin lives as long as the process: its pages' headers read it when they are shown.
    Veyra::Zentrix::UI::GameToolsHeader::SetSource({[this] { return Author(); }, [this] { return Version(); }});
    // Set before the early return, so the other processes record their answer too and
    // StartCpuRuleWatcher stays idle there.
    RunsInMainProcess() = host.GetIsMainProcess();
    if (!host.GetIsMainProcess())
        return;
    // Worked out once now and copied into the factory, which runs later.
    const QString journal = JournalPath(AppDataDirectory());
    services.AddSingleton<WindowToolsController>([journal](Veyra::Common::IServiceProvider& provider) {
        WindowToolsController::Config config;
        config.JournalPath = journal.toStdString();
        config.Audio = std::make_shared<Veyra::Zentrix::Client::WindowTools::WindowToolsAudio>();
        std::weak_ptr<Veyra::Common::IToast> toast = provider.GetService<Veyra::Common::IToast>();
        config.OnFailure = [toast](const QString& text) {
            if (auto shown = toast.lock())
                shown->Show(Veyra::Common::ToastIcon::Error, text);
        };
        auto engine = std::make_shared<WindowToolsController>(std::move(config));
        // One word for all of it: the page says which and why.
        for (const auto& failure : engine->RecoveryFailures())
            Veyra::Common::Log::Warn(
                QStringLiteral("WindowToolsController"),
                QStringLiteral("Not put back after the last session: %1 %2").arg(failure.Subject, failure.Detail));
        if (!engine->RecoveryFailures().empty())
            if (auto shown = toast.lock())
                shown->Show(Veyra::Common::ToastIcon::Error,
                            PluginTexts::Get(u"GameTools_Win_RecoveryToast",
                                             u"Some changes of the last session could not be put back: the game "
                                             u"window page says which."));
        // Recorded before the engine is handed out, so OnExit can find it whichever caller caused
        // its creation.
        CreatedEngine() = engine;
        return engine;
    });
    services.AddSingleton<Veyra::Zentrix::UI::ViewModels::BorderlessGamePageViewModel>(
        [](Veyra::Common::IServiceProvider& provider) {
            using Veyra::Zentrix::Client::GameWindowToolsSettings;
            // The page starts with the rules stored at this moment and saves through the callback,
            // which replaces the whole list in the settings.
            auto page = std::make_shared<Veyra::Zentrix::UI::ViewModels::BorderlessGamePageViewModel>(
                provider.GetService<WindowToolsController>(), provider.GetService<Veyra::Common::IToast>(),
                GameWindowToolsSettings::Rules().Items(),
                [](const std::vector<Veyra::Zentrix::Models::NativeWindowRule>& rules) {
                    GameWindowToolsSettings::Rules().SetItems(rules);
                },
                [](QString text) { return Veyra::Common::Clipboard::SetTextAsync(std::move(text)); },
                [](const QString& path) { return OpenFolderOnDesktop(path); });
            using Monitor = Veyra::Zentrix::Client::OptionsMonitor<Veyra::Zentrix::Client::GameWindowToolsSettings_>;
            const auto monitor = Veyra::Common::Ioc::Get_Nullable<Monitor>();
            // Without a monitor the page gets no source for reading the rules file. Only the path
            // is captured, so the page does not hold on to the monitor.
            if (monitor) {
                const QString path = monitor->FullPath();
                page->SetRulesSource(
                    [path]() {
                        using Page = Veyra::Zentrix::UI::ViewModels::BorderlessGamePageViewModel;
                        using Veyra::Zentrix::Services::GameTools::RulesFileProblem;
                        Page::RulesOnDisk onDisk;
                        // The read is limited by the settings framework's own maximum file size.
                        // The problem is copied before the bytes are checked, so a file that gave
                        // no content still reports its reason.
                        auto read = Veyra::Zentrix::Services::GameTools::ReadRulesFile(
                            path, Veyra::Zentrix::Client::MaxSettingsFileSize);
                        onDisk.Problem = read.Problem;
                        if (!read.Bytes)
                            return onDisk;
                        try {
                            const auto model = Veyra::Zentrix::Client::SettingsExtensions::ReadFromBytes<
                                Veyra::Zentrix::Client::GameWindowToolsSettings_>(
                                QByteArray::fromStdString(*read.Bytes));
                            // Three outcomes are kept apart. No model leaves onDisk.Rules unset, a
                            // model with "Rules": null gives an empty list, and otherwise the
                            // stored list is copied.
                            if (model)
                                onDisk.Rules = model->Rules ? *model->Rules
                                                            : std::vector<Veyra::Zentrix::Models::NativeWindowRule>{};
                        } catch (const std::exception&) {
                            // Bytes that were read but cannot be parsed replace the earlier result
                            // of the read, so the page sees a damaged file and no exception.
                            onDisk.Problem = RulesFileProblem::Damaged;
                        }
                        return onDisk;
                    },
                    path);
            }
            page->SetAsker([](QString title, QString text) -> QCoro::Task<bool> {
                // The confirm button repeats the title. The copy must be taken before the title is
                // moved into the call.
                const QString confirm = title;
                co_return co_await AskInProgramDialog(std::move(title), std::move(text), confirm);
            });
            return page;
        });
    RegisterToolPages(services, AppDataDirectory());
}

QCoro::Task<> Plugin::OnInitializeAsync()
{
    // Without a provider nothing starts, the CPU rule watcher included.
    const auto provider = Veyra::Common::Ioc::Provider();
    if (!provider)
        co_return;
    const auto rules = Veyra::Zentrix::Client::GameWindowToolsSettings::Rules().Value();
    const bool hasRules = rules && !rules->empty();
    std::shared_ptr<WindowToolsController> engine;
    // The engine is created at startup only if there is work for it: rules to apply, or a journal
    // left by the last session. With neither, it waits until a page asks for it. With a journal
    // but no rules it is created for the recovery alone, and SetRules is skipped.
    if (hasRules || QFileInfo::exists(JournalPath(AppDataDirectory())))
        engine = provider->GetService<WindowToolsController>();
    if (engine && hasRules)
        engine->SetRules(*rules);
    // Independent of the window engine, so it runs even if there are no window rules.
    StartCpuRuleWatcher(AppDataDirectory());
    co_return;
}

QCoro::Task<> Plugin::OnExit()
{
    // The lock gives null if no rule, journal or page ever needed the engine, and then there is
    // nothing to shut down.
    if (auto engine = CreatedEngine().lock())
        engine->ShutDown();
    StopCpuRuleWatcher();
    co_return;
}

Veyra::Common::Guid Plugin::Id() const
{
    return Veyra::Common::Guid::Parse(IdText);
}

QString Plugin::Name() const
{
    // The key must match NameResourceKey below. The landing page uses the same key as its tab
    // name.
    return PluginTexts::Get(u"GameRelated", u"Gaming tools");
}

std::optional<QString> Plugin::NameResourceKey() const
{
    return QStringLiteral("GameRelated");
}

QString Plugin::UniqueEnglishName() const
{
    // A fixed string that does not go through the text lookup, so it stays the same in every
    // language.
    return QStringLiteral("GameTools");
}

std::optional<QString> Plugin::AuthorOriginalString() const
{
    return std::nullopt;
}

std::optional<QString> Plugin::Description() const
{
    // Uses the same key as DescriptionResourceKey, so the two have to be changed together.
    return PluginTexts::Get(u"L10nGames_ToolsDescription", u"General game tools");
}

std::optional<QString> Plugin::DescriptionResourceKey() const
{
    return QStringLiteral("L10nGames_ToolsDescription");
}

} // namespace Veyra::Zentrix::Plugins::GameTools
