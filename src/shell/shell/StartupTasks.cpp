// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/StartupTasks.h"
#include "shell/shell/App.h"
#include "ui-kit/view-models/ViewModelManager.h"

#include "shell/shell/NavigationService.h"
#include "shell/shell/ShellController.h"

#include "shell/pages/DebugPageViewModel.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/Log.h"
#include "host/ipc/IPCMainProcessServiceImpl.h"
#include "host/plugin-host/PluginsCore.h"
#include "host/settings/UISettings.h"
#include "host/startup/Migrations.h"
#include "host/startup/ProcessSetUp.h"
#include "host/startup/Program.h"
#include "host/startup/Startup.h"
#include "plugin-api/IPlugin.h"
#include "web-service/client/AdvertiseService.h"
#include "web-service/client/NoticeService.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <atomic>

namespace Veyra::Zentrix::Client {

namespace {
std::atomic<bool> tasksHaveRun{false};

const QString splashTag = QStringLiteral("AppSplashScreen");

std::shared_ptr<MenuTabItemViewModel> HostTab(const char* key, const char* page, const char* icon)
{
    auto tab = std::make_shared<MenuTabItemViewModel>(QString::fromUtf8(key));
    tab->IsResourceKey = true;
    tab->SetPageType(QString::fromUtf8(page));
    tab->SetIconKey(QString::fromUtf8(icon));
    return tab;
}

// Runs the plugins' callbacks and reports the outcome to `done` unless the tasks are gone.
QCoro::Task<> ObservePlugins(std::function<QCoro::Task<>()> initialize, QPointer<QObject> context,
                             std::function<void(std::exception_ptr)> done)
{
    std::exception_ptr failure;
    try {
        if (initialize) {
            co_await initialize();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (context) {
        done(failure);
    }
}
} // namespace

StartupTasks::Steps StartupTasks::HostSteps(Startup& startup)
{
    Steps steps;
    if (startup.IsMainProcess) {
        steps.Migrate = [] { Migrations::Up(Program::BaseDirectory()); };
        // The hub listens from its creation: plugins' sub-processes can connect from now on.
        steps.StartChannel = [] { Veyra::Common::Ioc::Get_Nullable<IPCMainProcessServiceImpl>(); };
    }
    steps.LoadWebContent = [] {
        if (const auto advertisements =
                Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::WebService::AdvertiseService>())
            advertisements->InitAdvertise();
        if (const auto notices = Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::WebService::NoticeService>())
            notices->GetNews();
    };
    steps.SubscribeSettings = [&startup] {
        ProcessSetUp::InitSettingSubscribe(startup);
        if (App* app = App::Instance()) {
            app->InitSettingSubscribe();
        }
    };
    steps.AfterStart = [&startup] { ProcessSetUp::OnStartup(startup); };
    steps.InitializePlugins = [&startup]() -> QCoro::Task<> {
        if (startup.HasPlugins && !startup.Plugins.empty()) {
            co_await Veyra::Zentrix::Plugins::PluginsCore::InitializePluginsAsync(startup.Plugins);
        }
    };
    steps.StartWaitBound = [](QObject* context, std::function<void()> elapsed) {
        QTimer::singleShot(PluginWaitMilliseconds, context, std::move(elapsed));
    };
    steps.ReadTabOrder = [] { return UISettings::SortMenuTabs().Value(); };
    steps.SaveTabOrder = [](const OrderedSet<QString>& order) {
        UISettings::SortMenuTabs().SetValue(std::make_shared<OrderedSet<QString>>(order));
    };
    steps.ReadStartPageId = [] { return UISettings::StartDefaultPageName().Value(); };
    return steps;
}

StartupTasks::StartupTasks(Startup& startup, IViewModelManager& viewModels, ShellController& shell,
                           NavigationService& navigation)
    : StartupTasks(startup, viewModels, shell, navigation, HostSteps(startup))
{
}

StartupTasks::StartupTasks(Startup& startup, IViewModelManager& viewModels, ShellController& shell,
                           NavigationService& navigation, Steps steps)
    : startup_(startup), viewModels_(viewModels), shell_(shell), navigation_(navigation), steps_(std::move(steps))
{
}

StartupTasks::~StartupTasks()
{
    if (worker_.joinable()) {
        worker_.join();
    }
}

MenuTabList StartupTasks::HostTabs()
{
    return {HostTab("Welcome", "HomePage", "home")};
}

MenuTabList StartupTasks::PageTabs(const QString& plugin,
                                   const std::vector<Veyra::Zentrix::Plugins::Abstractions::PluginPage>& pages)
{
    MenuTabList tabs;
    for (const auto& page : pages) {
        if (page.TabName.isEmpty()) {
            continue;
        }
        auto tab = std::make_shared<MenuTabItemViewModel>(plugin, page.TabName);
        tab->IsResourceKey = page.TabNameIsResourceKey;
        tab->SetPageType(page.PageType);
        tab->SetIconKey(page.TabIconKey);
        tabs.push_back(std::move(tab));
    }
    return tabs;
}

MenuTabList StartupTasks::HostFooterTabs()
{
    MenuTabList tabs{HostTab("Settings", "SettingsPage", "settings"), HostTab("About", "AboutPage", "info")};
    // The developer console: its commands are for the program's own developers.
    if (Pages::DebugPageViewModel::IsDeveloperBuild()) {
        tabs.push_back(HostTab("Debug", "DebugPage", "code"));
    }
    return tabs;
}

QString StartupTasks::StartPage(const MainWindowViewModel& viewModel, const std::optional<QString>& startPageId)
{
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

void StartupTasks::ResetHaveRunForTesting()
{
    tasksHaveRun.store(false);
}

void StartupTasks::Run()
{
    if (started_) {
        return;
    }
    started_ = true;
    if (tasksHaveRun.load()) {
        shell_.SetStartupDone();
        return;
    }
    worker_ = std::thread([this] {
        std::exception_ptr failure;
        try {
            if (steps_.Migrate) {
                steps_.Migrate();
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // Posted to an object of this thread-bound task list: discarded when it is gone.
        QMetaObject::invokeMethod(
            &context_, [this, failure] { ContinueOnUIThread(failure); }, Qt::QueuedConnection);
    });
}

void StartupTasks::ContinueOnUIThread(std::exception_ptr migrationFailure)
{
    try {
        if (migrationFailure) {
            std::rethrow_exception(migrationFailure);
        }
        if (steps_.StartChannel) {
            steps_.StartChannel();
        }
        if (steps_.LoadWebContent) {
            steps_.LoadWebContent();
        }
        std::vector<PluginMenuTabs> plugins;
        for (const auto& plugin : startup_.Plugins) {
            if (plugin) {
                // Read where the main window view model reads the tabs, so that a plugin that
                // fails here is reported and left out like one whose tabs fail.
                plugins.push_back({plugin->UniqueEnglishName(), [this, plugin] {
                                       auto tabs = plugin->GetMenuTabItems();
                                       const auto pages = plugin->GetPages();
                                       shell_.AddPages(pages);
                                       for (auto& tab : PageTabs(plugin->UniqueEnglishName(), pages)) {
                                           tabs.push_back(std::move(tab));
                                       }
                                       return tabs;
                                   }});
            }
        }
        const auto saved = steps_.ReadTabOrder ? steps_.ReadTabOrder() : nullptr;
        auto viewModel = std::make_shared<MainWindowViewModel>(HostTabs(), HostFooterTabs(), plugins, saved.get());
        viewModel->SaveTabItemsSortTo = steps_.SaveTabOrder;
        viewModels_.SetMainWindow(viewModel);
        shell_.SetMainWindowViewModel(viewModel);
        viewModel->Activation();
        if (steps_.SubscribeSettings) {
            steps_.SubscribeSettings();
        }
        if (shell_.CurrentPage().isEmpty()) {
            navigation_.Navigate(
                StartPage(*viewModel, steps_.ReadStartPageId ? steps_.ReadStartPageId() : std::nullopt));
        }
        if (steps_.AfterStart) {
            steps_.AfterStart();
        }
    } catch (...) {
        Fail(std::current_exception());
        return;
    }
    if (steps_.StartWaitBound) {
        steps_.StartWaitBound(&context_, [this] { WaitElapsed(); });
    }
    ObservePlugins(steps_.InitializePlugins, &context_, [this](std::exception_ptr failure) { PluginsDone(failure); });
}

void StartupTasks::PluginsDone(std::exception_ptr failure)
{
    pluginsDone_ = true;
    if (splashClosed_) {
        if (failure) {
            Veyra::Common::Log::Error(
                splashTag, failure,
                QStringLiteral("Main window initialization failed after the splash screen closed."));
        }
        return;
    }
    if (failure) {
        Fail(failure);
        return;
    }
    if (const auto viewModel = std::dynamic_pointer_cast<MainWindowViewModel>(viewModels_.MainWindow())) {
        viewModel->MarkInitialized();
    }
    Finish();
}

void StartupTasks::WaitElapsed()
{
    if (!pluginsDone_ && !splashClosed_) {
        Finish(); // the callbacks go on; the window is usable meanwhile
    }
}

void StartupTasks::Finish()
{
    if (splashClosed_) {
        return;
    }
    splashClosed_ = true;
    tasksHaveRun.store(true);
    shell_.SetStartupDone();
}

void StartupTasks::Fail(const std::exception_ptr& failure)
{
    splashClosed_ = true; // nothing closes the splash screen any more
    Startup::GlobalExceptionHandler::Handler(failure, splashTag);
}

} // namespace Veyra::Zentrix::Client
