// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/StartupTasks.h"

#include "shell/NavigationService.h"
#include "shell/ShellController.h"

#include "common/Log.h"
#include "plugin-api/IPlugin.h"
#include "settings/UISettings.h"
#include "startup/Migrations.h"
#include "startup/ProcessSetUp.h"
#include "startup/Program.h"

#include <atomic>

namespace Veyra::Zentrix::Client {

namespace {
// Belongs to the process, not to one StartupTasks, so an object made later finds the work done.
std::atomic<bool> tasksHaveRun{false};

std::shared_ptr<MenuTabItemViewModel> HostTab(const char* key, const char* page, const char* icon)
{
    auto tab = std::make_shared<MenuTabItemViewModel>(QString::fromUtf8(key));
    // Marks the text given above as a resource key, not as the title itself.
    tab->IsResourceKey = true;
    tab->SetPageType(QString::fromUtf8(page));
    tab->SetIconKey(QString::fromUtf8(icon));
    return tab;
}
} // namespace

StartupTasks::StartupTasks(Startup& startup, IViewModelManager& viewModels, ShellController& shell,
                           NavigationService& navigation)
    : startup_(startup), viewModels_(viewModels), shell_(shell), navigation_(navigation)
{
}

MenuTabList StartupTasks::HostTabs()
{
    return {HostTab("Welcome", "HomePage", "home")};
}

MenuTabList StartupTasks::HostFooterTabs()
{
    return {HostTab("Settings", "SettingsPage", "settings")};
}

QString StartupTasks::StartPage(const MainWindowViewModel& viewModel, const std::optional<QString>& startPageId)
{
    // An unset or empty id, an id without a tab and a tab without a page type all end at the home
    // page.
    if (startPageId && !startPageId->isEmpty()) {
        if (const auto tab = viewModel.FindTab(*startPageId); tab && !tab->PageType().isEmpty()) {
            return tab->PageType();
        }
    }
    return QStringLiteral("HomePage");
}

bool StartupTasks::HaveRun()
{
    return tasksHaveRun.load();
}

void StartupTasks::Run()
{
    if (!tasksHaveRun.load()) {
        if (startup_.IsMainProcess) {
            // Runs before the settings below are read, and in the main process only.
            Migrations::Up(Program::BaseDirectory());
        }
        std::vector<PluginMenuTabs> plugins;
        for (const auto& plugin : startup_.Plugins) {
            if (plugin) {
                // The plugin's tabs are not asked for here; the view model gets a function that
                // does it.
                plugins.push_back({plugin->UniqueEnglishName(), [plugin] { return plugin->GetMenuTabItems(); }});
            }
        }
        // Kept in a local because the constructor is given only the raw pointer, which is null
        // when no order was saved.
        const auto saved = UISettings::SortMenuTabs().Value();
        auto viewModel = std::make_shared<MainWindowViewModel>(HostTabs(), HostFooterTabs(), plugins, saved.get());
        viewModel->SaveTabItemsSortTo = [](const OrderedSet<QString>& order) {
            UISettings::SortMenuTabs().SetValue(std::make_shared<OrderedSet<QString>>(order));
        };
        viewModels_.SetMainWindow(viewModel);
        shell_.SetMainWindowViewModel(viewModel);
        // Comes after the manager and the shell have the view model and its save callback is set.
        viewModel->Activation();
        ProcessSetUp::InitSettingSubscribe(startup_);
        // A page that is already open is kept.
        if (shell_.CurrentPage().isEmpty()) {
            navigation_.Navigate(StartPage(*viewModel, UISettings::StartDefaultPageName().Value()));
        }
        ProcessSetUp::OnStartup(startup_);
        // Stored last, so a step that throws leaves HaveRun() false.
        tasksHaveRun.store(true);
    }
    // Outside the condition, because a later window's shell has its own splash screen to close.
    shell_.SetStartupDone();
}

} // namespace Veyra::Zentrix::Client
