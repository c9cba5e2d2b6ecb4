// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up tasks that run behind the splash screen of the first main window, once per
// process: the host's data migrations on a worker thread (the UI keeps drawing the splash
// screen meanwhile), then on the UI thread the channel hub of the main process, the main window
// view model with the host's and the plugins' tabs, the setting subscriptions, the start page
// and the host's after-start hook; then the plugins' start-up callbacks, waited for at most a
// bound (3 seconds) before the splash screen closes. A callback still running then goes on;
// its late failure is only logged. A failure before the splash screen closes goes to the host's
// unhandled-failure handler and the splash screen stays.
//
// Threads: constructed, run and destroyed on the UI thread; Steps::Migrate runs on a worker
// thread that the destructor joins.
#pragma once

#include "shell/shell/MainWindowViewModel.h"

#include "plugin-api/IPlugin.h"

#include <qcoro/qcorotask.h>

#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <thread>

namespace Veyra::Zentrix::Client {

class Startup;
class IViewModelManager;
class ShellController;
class NavigationService;

class StartupTasks
{
public:
    // The steps that reach outside the shell; HostSteps gives the host's, tests their own.
    struct Steps {
        std::function<void()> Migrate; // worker thread
        std::function<void()> StartChannel; // UI thread, as the rest
        // Starts loading the advertisements and the notices; nothing waits for them.
        std::function<void()> LoadWebContent;
        std::function<void()> SubscribeSettings;
        std::function<void()> AfterStart;
        std::function<QCoro::Task<>()> InitializePlugins;
        // Calls `elapsed` on the UI thread when the wait for the plugins is over (unless
        // `context` is gone by then).
        std::function<void(QObject* context, std::function<void()> elapsed)> StartWaitBound;
        // The UI settings the tasks read and write: the saved tab order and the start page.
        std::function<std::shared_ptr<OrderedSet<QString>>()> ReadTabOrder;
        std::function<void(const OrderedSet<QString>&)> SaveTabOrder;
        std::function<std::optional<QString>()> ReadStartPageId;
    };
    static Steps HostSteps(Startup& startup);
    static constexpr int PluginWaitMilliseconds = 3000;

    StartupTasks(Startup& startup, IViewModelManager& viewModels, ShellController& shell,
                 NavigationService& navigation);
    StartupTasks(Startup& startup, IViewModelManager& viewModels, ShellController& shell, NavigationService& navigation,
                 Steps steps);
    ~StartupTasks();

    StartupTasks(const StartupTasks&) = delete;
    StartupTasks& operator=(const StartupTasks&) = delete;

    // The host's own tabs: the home tab ("Welcome"); in the footer the settings and about tabs, and
    // in developer builds the debug console's.
    static MenuTabList HostTabs();
    static MenuTabList HostFooterTabs();
    // A tab for each of a plugin's pages that names one, in order.
    static MenuTabList PageTabs(const QString& plugin,
                                const std::vector<Veyra::Zentrix::Plugins::Abstractions::PluginPage>& pages);

    // The page to start on: the page of the first tab whose Id is `startPageId`, else the home
    // page.
    static QString StartPage(const MainWindowViewModel& viewModel, const std::optional<QString>& startPageId);

    // Starts the tasks (later calls do nothing; when another window ran them already, the
    // splash screen closes at once). Returns before they are done.
    void Run();
    // An object that ends with the tasks, for calls queued to them.
    QObject* Context() { return &context_; }
    static bool HaveRun();
    static void ResetHaveRunForTesting();

private:
    void ContinueOnUIThread(std::exception_ptr migrationFailure);
    void PluginsDone(std::exception_ptr failure);
    void WaitElapsed();
    void Finish();
    void Fail(const std::exception_ptr& failure);

    Startup& startup_;
    IViewModelManager& viewModels_;
    ShellController& shell_;
    NavigationService& navigation_;
    Steps steps_;
    QObject context_; // queued continuations die with the tasks
    std::thread worker_;
    bool started_ = false;
    bool pluginsDone_ = false;
    bool splashClosed_ = false;
};

} // namespace Veyra::Zentrix::Client
