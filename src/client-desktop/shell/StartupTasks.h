// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up tasks that run behind the splash screen of the first main window: the host's
// data migrations, the main window view model with the host's and the plugins' tabs, the
// setting subscriptions, the host's after-start hook, the start page; then the splash screen
// closes. They run once per process.
//
// Threads: UI thread (the steps are short; the plugins' own initialisation is theirs).
#pragma once

#include "shell/MainWindowViewModel.h"

namespace Veyra::Zentrix::Client {

class Startup;
class IViewModelManager;
class ShellController;
class NavigationService;

class StartupTasks
{
public:
    StartupTasks(Startup& startup, IViewModelManager& viewModels, ShellController& shell,
                 NavigationService& navigation);

    // The host's own tabs: the home tab ("Welcome") and the footer's settings tab.
    static MenuTabList HostTabs();
    static MenuTabList HostFooterTabs();

    // The page to start on: the page of the first tab whose Id is `startPageId`, else the home
    // page.
    static QString StartPage(const MainWindowViewModel& viewModel, const std::optional<QString>& startPageId);

    // Runs the tasks once (later calls do nothing) and closes the splash screen.
    void Run();
    static bool HaveRun();

private:
    Startup& startup_;
    IViewModelManager& viewModels_;
    ShellController& shell_;
    NavigationService& navigation_;
};

} // namespace Veyra::Zentrix::Client
