// SPDX-License-Identifier: GPL-3.0-or-later
// Identity of the game-tools plugin.
#include "game-tools/Plugin.h"

#include "plugin-api/IPluginHost.h"
#include "plugin-api/PluginTexts.h"

#include "cpu-tool/CpuSchedulingRules.h"

#include "common/Ioc.h"
#include "common/ServiceCollection.h"
#include "toast/IToast.h"
#include "window-tools/GameWindowToolsSettings.h"
#include "window-tools/WindowToolsAudio.h"
#include "window-tools/WindowToolsController.h"

#include <QDir>
#include <QFileInfo>

namespace Veyra::Zentrix::Plugins::GameTools {

std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> Plugin::GetMenuTabItems()
{
    return {}; // the plugin's pages come with its own view models
}

std::vector<Abstractions::PluginSettingsEntry> Plugin::GetConfiguration(bool)
{
    return {}; // the plugin's settings classes come with its own services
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
}

QCoro::Task<> Plugin::OnInitializeAsync()
{
    const auto provider = Veyra::Common::Ioc::Provider();
    if (!provider)
        co_return;
    Veyra::Zentrix::Settings::GameWindowToolsSettings settings(
        QDir(AppDataDirectory()).filePath(QStringLiteral("Settings/GameWindowToolsSettings.json")));
    const bool loaded = settings.Load();
    const bool hasRules = loaded && settings.Rules() && !settings.Rules()->empty();
    std::shared_ptr<WindowToolsController> engine;
    if (hasRules || QFileInfo::exists(JournalPath(AppDataDirectory())))
        engine = provider->GetService<WindowToolsController>();
    if (engine && hasRules)
        engine->SetRules(*settings.Rules());
    if (!loaded)
        if (auto toast = provider->GetService<Veyra::Common::IToast>())
            toast->Show(Veyra::Common::ToastIcon::Error, settings.Failure());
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
