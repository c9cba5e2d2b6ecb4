// SPDX-License-Identifier: GPL-3.0-or-later
// Identity of the game-tools plugin.
#include "game-tools/Plugin.h"

#include "game-tools/GameWindowToolsSettings.h"

#include "plugin-api/IPluginHost.h"
#include "plugin-api/PluginTexts.h"

#include "cpu-tool/CpuSchedulingRules.h"

#include "common/Ioc.h"
#include "common/ServiceCollection.h"
#include "game-window-tool/BorderlessGamePageViewModel.h"
#include "platform/DesktopOperations.h"
#include "toast/IToast.h"
#include "utils/Browser2.h"
#include "window-tools/WindowToolsAudio.h"
#include "window-tools/WindowToolsController.h"

#include <QDir>
#include <QFileInfo>

namespace Veyra::Zentrix::Plugins::GameTools {

std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> Plugin::GetMenuTabItems()
{
    return {}; // the plugin's pages come with its own view models
}

std::vector<Abstractions::PluginPage> Plugin::GetPages()
{
    Abstractions::PluginPage page;
    page.PageType = QStringLiteral("BorderlessGamePage");
    page.View = QUrl(QStringLiteral("qrc:/Lumora/GameTools/WindowTool/BorderlessGamePage.qml"));
    page.ViewModel = []() -> QObject* {
        // Asked for from a view's binding: a failure leaves the page without a view model.
        try {
            return Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::UI::ViewModels::BorderlessGamePageViewModel>()
                .get();
        } catch (...) {
            return nullptr;
        }
    };
    page.TabName = QStringLiteral("L10nGames_BorderlessTitle");
    page.TabIconKey = QStringLiteral("maximize");
    return {std::move(page)};
}

std::vector<Abstractions::PluginSettingsEntry> Plugin::GetConfiguration(bool directoryExists)
{
    using Veyra::Zentrix::Client::GameWindowToolsSettings_;
    using Veyra::Zentrix::Client::ISettings;
    ISettings::ConfigureServices configure;
    std::shared_ptr<Veyra::Zentrix::Client::OptionsMonitor<GameWindowToolsSettings_>> monitor;
    const bool fellBack =
        ISettings::Load<GameWindowToolsSettings_>(directoryExists, configure, monitor, AppDataDirectory());
    Abstractions::PluginSettingsEntry entry;
    entry.SettingsName = QStringLiteral("GameWindowToolsSettings");
    entry.FellBackToDefaults = fellBack;
    entry.ConfigureServices = std::move(configure);
    return {std::move(entry)};
}

namespace {

using Veyra::Zentrix::Client::WindowTools::WindowToolsController;

// The engine once created, so that exit shuts it down without creating it.
std::weak_ptr<WindowToolsController>& CreatedEngine()
{
    static std::weak_ptr<WindowToolsController> engine;
    return engine;
}

QString JournalPath(const QString& appDataDirectory)
{
    return QDir(appDataDirectory).filePath(QStringLiteral("WindowToolsJournal.json"));
}

} // namespace

// CPU scheduling rules: the watcher runs in the UI main process only.
namespace {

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
    if (auto rules = Veyra::Zentrix::Services::GameTools::CpuSchedulingRules::CreatedInstance())
        rules->StopAsync();
}

} // namespace

void Plugin::ConfigureRequiredServices(Veyra::Common::ServiceCollection& services, Abstractions::IPluginHost& host)
{
    RunsInMainProcess() = host.GetIsMainProcess();
    if (!host.GetIsMainProcess())
        return;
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
        for (const QString& failure : engine->RecoveryFailures())
            if (auto shown = toast.lock())
                shown->Show(Veyra::Common::ToastIcon::Error, failure);
        CreatedEngine() = engine;
        return engine;
    });
    services.AddSingleton<Veyra::Zentrix::UI::ViewModels::BorderlessGamePageViewModel>(
        [](Veyra::Common::IServiceProvider& provider) {
            using Veyra::Zentrix::Client::GameWindowToolsSettings;
            return std::make_shared<Veyra::Zentrix::UI::ViewModels::BorderlessGamePageViewModel>(
                provider.GetService<WindowToolsController>(), provider.GetService<Veyra::Common::IToast>(),
                GameWindowToolsSettings::Rules().Items(),
                [](const std::vector<Veyra::Zentrix::Models::NativeWindowRule>& rules) {
                    GameWindowToolsSettings::Rules().SetItems(rules);
                },
                [](QString text) { return Veyra::Common::Clipboard2::SetTextAsync(std::move(text)); },
                [](const QString& path) { return Veyra::Zentrix::Client::DesktopOperations::OpenFolder(path); });
        });
}

QCoro::Task<> Plugin::OnInitializeAsync()
{
    const auto provider = Veyra::Common::Ioc::Provider();
    if (!provider)
        co_return;
    const auto rules = Veyra::Zentrix::Client::GameWindowToolsSettings::Rules().Value();
    const bool hasRules = rules && !rules->empty();
    std::shared_ptr<WindowToolsController> engine;
    if (hasRules || QFileInfo::exists(JournalPath(AppDataDirectory())))
        engine = provider->GetService<WindowToolsController>();
    if (engine && hasRules)
        engine->SetRules(*rules);
    StartCpuRuleWatcher(AppDataDirectory());
    co_return;
}

QCoro::Task<> Plugin::OnExit()
{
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
    return PluginTexts::Get(u"GameRelated", u"Gaming tools");
}

std::optional<QString> Plugin::NameResourceKey() const
{
    return QStringLiteral("GameRelated");
}

QString Plugin::UniqueEnglishName() const
{
    return QStringLiteral("GameTools");
}

std::optional<QString> Plugin::AuthorOriginalString() const
{
    return std::nullopt;
}

std::optional<QString> Plugin::Description() const
{
    return PluginTexts::Get(u"L10nGames_ToolsDescription", u"General game tools");
}

std::optional<QString> Plugin::DescriptionResourceKey() const
{
    return QStringLiteral("L10nGames_ToolsDescription");
}

} // namespace Veyra::Zentrix::Plugins::GameTools
