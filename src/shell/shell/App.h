// SPDX-License-Identifier: GPL-3.0-or-later
// The application object of the desktop UI: the IApplication that services reach, backed by the
// Qt Quick main window once the UI loop runs. Install() hooks the shell into the host's start:
// a widgets Qt application when a graphical session is reachable, this object as the
// application, and the UI loop that shows the splash screen, runs the start-up tasks and then
// the main view.
#pragma once

#include "shell/shell/ReactiveAppWindow.h"
#include "shell/shell/ShellController.h"

#include "common/core/common/Disposable.h"
#include "common/core/common/ServiceCollection.h"
#include "host/startup/IApplication.h"

#include <QColor>
#include <QPointer>
#include <QQmlEngine>
#include <QRect>
#include <QSize>
#include <QWindow>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QQmlApplicationEngine;

class QWindow;

namespace Veyra::Zentrix::Client {

class Startup;
class ColorSchemeWatcher;
class TrayIcon;
class TrayPanelWindow;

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

    // The program's shown windows: true as soon as one is not minimised and its client
    // rectangle, taken from the origin (0, 0) with the window's size, overlaps a screen's pixel
    // bounds (touching edges do not count); nothing otherwise.
    std::optional<bool> IsAnyWindowNotMinimized() const override;
    std::optional<QSize> GetScreenSize() const override;
    std::optional<ScreenFigures> GetScreenFigures() const override;
    struct WindowState {
        bool Minimized = false;
        QSize Size;
    };
    static std::optional<bool> AnyWindowNotMinimized(const std::vector<WindowState>& windows,
                                                     const std::vector<QRect>& screens);

    AppTheme Theme() const override { return theme_.load(); }
    // Changes the theme (on the UI thread; from another thread the change is posted there):
    // a fixed theme stops following the desktop, FollowingSystem starts it, and the views
    // change only when the look differs from what they show (see DecideTheme).
    void SetTheme(AppTheme theme) override;
    // The desktop's colour-scheme preference, else its palette (light when its window colour
    // is light); nothing without a GUI application. SystemTheme replaces it (tests).
    std::optional<bool> IsLightOrDarkTheme() const override;
    std::function<std::optional<bool>()> SystemTheme;

    // What a theme change does: whether the views change and to which value, and whether the
    // desktop's preference is followed from now on (none: unchanged).
    struct ThemeChange {
        bool Apply = false;
        AppTheme Value = AppTheme::FollowingSystem;
        std::optional<bool> FollowSystem;
        bool operator==(const ThemeChange&) const = default;
    };
    static ThemeChange DecideTheme(AppTheme old, AppTheme next, std::optional<bool> systemIsLight);
    // The look of a theme value: Light light, HighContrast high contrast, any other dark.
    static ThemeVariant VariantOf(AppTheme value);
    // Shows the look of `value` without changing Theme() (the desktop switched while followed).
    void SetThemeNotChangeValue(AppTheme value);

    // An accent colour text: a colour ("#FF0078D7", "#0078D7", a colour name) becomes the
    // custom accent; "True" (any case) selects the desktop's accent (the theme's own, as the
    // desktop has none to read); any other text is ignored.
    struct AccentChoice {
        enum class Kind { Ignore, System, Custom } Kind = Kind::Ignore;
        QColor Color;
    };
    static AccentChoice ParseAccent(const QString& text);
    void SetThemeAccent(const QString& text);

    // The application's setting subscriptions (after the host's): the tray icon, the system
    // accent switch, the accent colour and start at logon (applied now and on every change).
    // UI thread; the subscriptions end with Detach.
    void InitSettingSubscribe();
    // Turns start at logon on or off without waiting (the platform service's autostart entry
    // "Lumora"); `turned` when the switch was just turned, false for the value found at start, where
    // an entry of the person's that starts this program stays as it is. A failure is said as a
    // failed save is, and the switch put back. Replaceable (tests).
    std::function<void(bool on, bool turned)> BootAutoStart = &App::SetBootAutoStart;
    static void SetBootAutoStart(bool on, bool turned);
    // Sets the switch to `on` without applying it: the entry is already so.
    void PutBootAutoStartBack(bool on);

    // The window and the view state, set by the UI loop while it runs. UI thread.
    void Attach(QWindow* window, ShellController* controller);
    void Detach();
    QWindow* MainWindow() const { return window_; }

    // Applies ActualTheme() to the views. UI thread.
    void ApplyTheme();
    // Hands the window background settings (custom image, its opacity and fitting) to the views.
    void ApplyBackground();

    // Hooks the shell into the host's start (see the file's comment). Before Program::Main.
    static void Install();

    // The shell's services in a UI process's container (installed by Install): the desktop
    // toasts (IToast unless one is registered; they show in the main window once the UI loop
    // runs), the file picker (IFilePickerPlatformService, whose dialogs the essentials resolve
    // through it) and the window manager (IWindowManager unless one is registered, working on
    // the running application). The concrete services resolve as themselves as well.
    static void ConfigureServices(Startup& startup, Veyra::Common::ServiceCollection& services);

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

    ShellController* Controller() const { return controller_; }

    // The notification-area icon follows the tray setting (on: the icon, and closing the main
    // window only hides it; off: no icon, closing ends the program) while the process may have
    // one (TrayAllowed: the main process on a desktop with a tray). UI thread.
    bool TrayAllowed = false;
    void InitTrayIcon(bool on);
    bool HasTrayIcon() const noexcept { return tray_ != nullptr; }

    // Opens the tray panel beside `anchor` (none: centred), or brings the one still open to the
    // front; the views come from `engine` (set by the UI loop). UI thread.
    void SetViewEngine(QQmlEngine* engine) { engine_ = engine; }
    QQmlEngine* ViewEngine() const { return engine_; }
    TrayPanelWindow* ShowTrayPanel(std::optional<QPoint> anchor);
    TrayPanelWindow* TrayPanel() const { return trayPanel_.get(); }
    // Hands the plugins' tray entries (TrayMenus) to the icon's menu and an open panel; run on
    // every change of the entries while a window is attached. UI thread.
    void RefreshTrayMenu();
    // Feeds the panel the entries: the acceleration switch, the saved accounts, the
    // authenticator's codes and the other plugins' actions.
    void UpdateTrayPanel(TrayPanelWindow& panel);
    // The tray's Steam action (closes Steam while it runs, else launches it), and whether Steam
    // runs: `apply` gets it now and, on the context's thread, after every change, for as long as
    // the context lives.
    static std::function<void()> CreateSteamTrayAction();
    static QMetaObject::Connection ObserveSteamRunning(QObject& context, std::function<void(bool)> apply);

private:
    void ChangeTheme(AppTheme theme);
    void FollowSystem(bool follow);

    std::atomic<AppTheme> theme_{AppTheme::FollowingSystem};
    QPointer<QWindow> window_;
    QPointer<ShellController> controller_;
    std::unique_ptr<ColorSchemeWatcher> watcher_;
    // The background picture last said to be unreadable.
    QString unreadableBackground_;
    QPointer<QQmlEngine> engine_;
    std::unique_ptr<TrayIcon> tray_;
    std::unique_ptr<TrayPanelWindow, void (*)(TrayPanelWindow*)> trayPanel_{nullptr, nullptr};
    std::vector<std::shared_ptr<Veyra::Common::IDisposable>> subscriptions_;
    QMetaObject::Connection trayEntries_;
    // While the start-at-logon switch is put back after a failure (not applied again).
    bool puttingBootAutoStartBack_ = false;
};

} // namespace Veyra::Zentrix::Client
