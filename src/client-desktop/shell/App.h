// SPDX-License-Identifier: GPL-3.0-or-later
// The application object of the desktop UI: the IApplication that services reach, backed by the
// Qt Quick main window once the UI loop runs. Install() hooks the shell into the host's start:
// a widgets Qt application when a graphical session is reachable, this object as the
// application, and the UI loop that shows the splash screen, runs the start-up tasks and then
// the main view.
#pragma once

#include "shell/ReactiveAppWindow.h"

#include "startup/IApplication.h"

#include <QPointer>
#include <QWindow>

#include <atomic>
#include <functional>
#include <mutex>

class QQmlApplicationEngine;
class QWindow;

namespace Veyra::Zentrix::Client {

class Startup;
class ShellController;

class App final : public IApplication
{
public:
    // The running instance (null before the UI loop made one and after it ended).
    static App* Instance();

    App();
    ~App() override;

    // Shows, un-minimises and raises the main window. UI thread.
    void RestoreMainWindow() override;
    // Posts the end of the event loop; false without a Qt application. Any thread.
    bool Shutdown(int exitCode) override;

    AppTheme Theme() const override { return theme_.load(); }
    // Stores the theme and applies it to the views (posted to the UI thread).
    void SetTheme(AppTheme theme) override;
    // From the desktop's palette: light when its window colour is light.
    std::optional<bool> IsLightOrDarkTheme() const override;

    // The window and the view state, set by the UI loop while it runs. UI thread.
    void Attach(QWindow* window, ShellController* controller);
    void Detach();
    QWindow* MainWindow() const { return window_; }

    // Applies ActualTheme() to the views. UI thread.
    void ApplyTheme();

    // Hooks the shell into the host's start (see the file's comment). Before Program::Main.
    static void Install();

    // The UI loop: the main window with its splash screen, the start-up tasks, then the main
    // view; the loop's exit code. UI thread.
    static int RunDesktopUI(Startup& startup, IApplication& application);

    // Loads the main window's views into the engine, bound to the controller, with its window
    // base keeping placements in `placements` (none kept with an empty store), and shows it
    // unless `show` is false (a start in the tray); the window, or null (with the engine's
    // warnings logged) when the views could not be created. UI thread.
    static QWindow* LoadMainWindow(QQmlApplicationEngine& engine, ShellController& controller,
                                   WindowPlacementStore placements = {}, bool show = true);
    // The window base of a window loaded by LoadMainWindow; null for another window.
    static ReactiveAppWindow* WindowBaseOf(QWindow* window);

private:
    std::atomic<AppTheme> theme_{AppTheme::FollowingSystem};
    QPointer<QWindow> window_;
    QPointer<ShellController> controller_;
};

} // namespace Veyra::Zentrix::Client
