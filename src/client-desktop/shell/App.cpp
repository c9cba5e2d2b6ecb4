// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/App.h"
#include "shell/DesktopWindowManager.h"
#include "shell/NativeDialogs.h"

#include "shell/MainWindowViewModel.h"
#include "shell/NavigationService.h"
#include "shell/ShellController.h"
#include "shell/StartupTasks.h"
#include "shell/TrayIcon.h"

#include "resources/Strings.h"
#include "settings/GeneralSettings.h"
#include "settings/UISettings.h"
#include "startup/ProcessSetUp.h"
#include "startup/Program.h"
#include "startup/Startup.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPalette>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace Veyra::Zentrix::Client {

namespace {
// Registers the graphical application with the startup code, then builds the main window, tray
// icon and services, runs the event loop and takes them down again. Install comes first;
// RunDesktopUI later attaches the window and controller to the App and detaches them after the
// loop. This pointer names the attached App, so a queued call can find it or see that it is gone.
// Theme changes are stored atomically and applied through the event loop.
std::atomic<App*> running{nullptr};

// Any theme other than Dark and HighContrast is drawn as Light.
ThemeVariant VariantOf(AppTheme theme)
{
    switch (theme) {
    case AppTheme::Dark:
        return ThemeVariant::Dark;
    case AppTheme::HighContrast:
        return ThemeVariant::HighContrast;
    default:
        return ThemeVariant::Light;
    }
}

// A developer's override of the theme setting, for screenshots: "light", "dark" or
// "high-contrast" in LUMORA_THEME.
std::optional<AppTheme> ThemeOverride()
{
    // Spaces and case do not matter, so " Dark " works. Unset or unknown text gives no override,
    // and the theme setting counts.
    const QString value = qEnvironmentVariable("LUMORA_THEME").trimmed().toLower();
    if (value == QLatin1String("light")) {
        return AppTheme::Light;
    }
    if (value == QLatin1String("dark")) {
        return AppTheme::Dark;
    }
    if (value == QLatin1String("high-contrast")) {
        return AppTheme::HighContrast;
    }
    return std::nullopt;
}
} // namespace

App* App::Instance()
{
    return running.load();
}

App::App() = default;

App::~App()
{
    App* self = this;
    // Clears the pointer if it still names this object; another App attached since then stays. The
    // exchange writes the value it finds into its first argument, hence the local copy.
    running.compare_exchange_strong(self, nullptr);
}

void App::RestoreMainWindow()
{
    // The console trace of a show request (a second start hands it over to this process).
    std::fputs("RestoreMainWindow: showing the main window.\n", stdout);
    // Flushed so that the trace appears at once even when the output goes to a pipe.
    std::fflush(stdout);
    // Before Attach and after Detach there is no window, and the request ends with the trace.
    if (window_ == nullptr) {
        return;
    }
    // A minimized window counts as shown already, so it needs its normal state back and not a
    // first show.
    if (window_->visibility() == QWindow::Minimized) {
        window_->showNormal();
    } else if (ReactiveAppWindow* base = WindowBaseOf(window_)) {
        base->Show(); // the first show of a window started in the tray restores its placement
    } else {
        window_->show();
    }
    // Raising changes the stacking and activation asks for the focus; a window that was already
    // visible but covered needs both.
    window_->raise();
    window_->requestActivate();
}

bool App::Shutdown(int exitCode)
{
    return PostExit(exitCode);
}

void App::SetTheme(AppTheme theme)
{
    // Stored before the call is queued, so the call sees this value or a newer one. Without an
    // application object it is just stored, and Attach applies it.
    theme_.store(theme);
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            application,
            [] {
                // Looked up when the call runs instead of capturing this: the App may have been
                // detached or destroyed while the call was waiting.
                if (App* app = App::Instance()) {
                    app->ApplyTheme();
                }
            },
            Qt::QueuedConnection);
    }
}

std::optional<bool> App::IsLightOrDarkTheme() const
{
    // The palette belongs to a graphical application; a console run has no answer to give.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return std::nullopt;
    }
    // True means light. Lightness runs from 0 to 255, so a window colour of #202020, with
    // lightness 32, counts as dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() >= 128;
}

void App::Attach(QWindow* window, ShellController* controller)
{
    window_ = window;
    controller_ = controller;
    // Published after both pointers are set, so whoever finds the App through Instance finds it
    // complete.
    running.store(this);
    // A theme set earlier had no controller to go to, so it is applied now.
    ApplyTheme();
}

void App::Detach()
{
    window_ = nullptr;
    controller_ = nullptr;
    App* self = this;
    running.compare_exchange_strong(self, nullptr);
}

void App::ApplyTheme()
{
    if (controller_ != nullptr) {
        // The override is read on each call and wins over a theme changed while the program runs.
        controller_->SetThemeVariant(VariantOf(ThemeOverride().value_or(ActualTheme())));
    }
}

// Nothing is created here: the factories and the runner are stored for the startup code to call,
// so this has to run before the application object is made.
void App::Install()
{
    Program::SetQtApplicationFactory([](int& argc, char** argv) -> std::unique_ptr<QCoreApplication> {
        if (!ProcessSetUp::CanInteractWithUser()) {
            return nullptr; // the plain application of a console run
        }
        // Our controls are drawn on Qt Quick Controls' Basic style; a style chosen by the
        // environment would not match the theme.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        auto application = std::make_unique<QApplication>(argc, argv);
        application->setApplicationDisplayName(QStringLiteral("Zentra Dadodev"));
        NativeDialogs::Install();
        return application;
    });
    // RunDesktopUI casts the application it is given back to App and refuses any other type.
    ProcessSetUp::SetApplicationFactory([] { return std::make_shared<App>(); });
    ProcessSetUp::SetDesktopUIRunner(&App::RunDesktopUI);
}

QWindow* App::LoadMainWindow(QQmlApplicationEngine& engine, ShellController& controller,
                             WindowPlacementStore placements, bool show)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    // Created hidden: the saved placement applies before the first frame.
    engine.setInitialProperties(
        {{QStringLiteral("shell"), QVariant::fromValue(&controller)}, {QStringLiteral("visible"), false}});
    engine.load(QUrl(QStringLiteral("qrc:/Lumora/Shell/MainWindow.qml")));
    // The engine reports a failed load by having no root object.
    if (engine.rootObjects().isEmpty()) {
        return nullptr;
    }
    auto* window = qobject_cast<QWindow*>(engine.rootObjects().constFirst());
    if (window == nullptr) {
        return nullptr;
    }
    // Read before the store is moved from in the next statement; the order in which arguments are
    // evaluated is not fixed, so the test could otherwise see an empty store.
    const bool keepsPlacement = static_cast<bool>(placements.Read);
    // No pointer is kept here: WindowBaseOf finds the object again among the window's direct
    // children.
    auto* base = new ReactiveAppWindow(window, QStringLiteral("MainWindow"), keepsPlacement, std::move(placements));
    if (show) {
        base->Show();
    }
    return window;
}

ReactiveAppWindow* App::WindowBaseOf(QWindow* window)
{
    return window != nullptr ? window->findChild<ReactiveAppWindow*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

int App::RunDesktopUI(Startup& startup, IApplication& application)
{
    // Both conditions are needed: an App to attach to, and a Qt application that can show windows.
    auto* app = dynamic_cast<App*>(&application);
    if (app == nullptr || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        Startup::ReportFailure(QStringLiteral("The desktop UI needs a graphical session."));
        return Startup::FailureExitCode;
    }
    if (!startup.IsMainProcess) {
        Startup::ReportFailure(
            QStringLiteral("The requested window (achievements or cloud saves) is not available in this build yet."));
        return Startup::FailureExitCode;
    }
    // The order matters at the end: locals are destroyed in reverse, so the engine and its QML
    // objects go before the controller and navigation they use.
    NavigationService navigation;
    ShellController controller(navigation);
    QQmlApplicationEngine engine;
    // A start in the tray (-silence, or the setting) creates the window hidden; the first show
    // request shows it.
    if (GeneralSettings::MinimizeOnStartup().Value()) {
        startup.IsMinimize = true; // as -silence does
    }
    QWindow* window = LoadMainWindow(engine, controller, WindowPlacementStore::UISettingsStore(), !startup.IsMinimize);
    if (window == nullptr) {
        Startup::ReportFailure(QStringLiteral("The main window could not be created."));
        return Startup::FailureExitCode;
    }
    app->Attach(window, &controller);
    std::unique_ptr<TrayIcon> tray;
    // The start must ask for an icon, the setting must allow it and the desktop must offer a tray;
    // otherwise tray stays null.
    if (startup.HasTrayIcon && GeneralSettings::TrayIcon().Value() && TrayIcon::IsAvailable()) {
        tray = std::make_unique<TrayIcon>([app] { app->RestoreMainWindow(); }, [app] { app->Shutdown(0); });
        tray->SetVisible(true);
    }
    // Evaluated when asked, so a setting changed during the run counts. Without an icon the window
    // must not hide, as nothing would be left to bring it back.
    controller.HidesOnClose = [&tray] {
        return tray != nullptr && TrayIcon::HidesOnClose(GeneralSettings::TrayIcon().Value(), TrayIcon::IsAvailable());
    };
    DesktopWindowManagerImpl windowManager(*app, controller);
    ViewModelManager viewModels;
    StartupTasks tasks(startup, viewModels, controller, navigation);
    if (!qEnvironmentVariableIsEmpty("LUMORA_SAMPLE_DIALOG")) {
        // A developer's look at the task dialog (screenshots): the hosts-file reset question.
        QObject::connect(&controller, &ShellController::StartupDoneChanged, &controller, [&windowManager] {
            TaskDialogOptions options;
            options.Title = Resources::Strings::GetString(u"CommunityFix_ResetHostsFile").value_or(QString());
            options.Content = Resources::Strings::GetString(u"CommunityFix_ResetHostsFileTip").value_or(QString());
            options.ShowCancel = true;
            options.RememberChoice = true;
            windowManager.OpenTaskDialog(nullptr, std::move(options));
        });
    }
    // After the first frame of the splash screen has been queued.
    QTimer::singleShot(0, &controller, [&tasks] { tasks.Run(); });
    // Blocks until the program exits. The callbacks above hold references to locals of this
    // function, which stay alive during the loop.
    const int exitCode = QCoreApplication::exec();
    // Ending through the tray or a shutdown closes no window: a shown window keeps its place.
    if (window->isVisible()) {
        if (ReactiveAppWindow* base = WindowBaseOf(window)) {
            base->SaveWindowPlacement();
        }
    }
    // May be null, when no main view model was created before the exit.
    if (const auto viewModel = viewModels.MainWindow()) {
        viewModel->Deactivation();
    }
    // Done while the window and controller still exist; a theme change still queued then finds no
    // App and does nothing.
    app->Detach();
    return exitCode;
}

} // namespace Veyra::Zentrix::Client
