// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/App.h"
#include "shell/shell/AccountMenu.h"
#include "shell/shell/AccountShortcuts.h"
#include "shell/shell/ColorSchemeWatcher.h"
#include "shell/shell/DesktopFilePicker.h"
#include "shell/shell/DesktopWindowManager.h"
#include "shell/shell/DisplayLoss.h"
#include "shell/shell/HostPages.h"
#include "shell/shell/NativeDialogs.h"

#include "shell/pages/BackgroundImageProvider.h"
#include "shell/pages/SettingsPageViewModel.h"
#include "shell/shell/MainWindowOpening.h"
#include "shell/shell/MainWindowViewModel.h"
#include "shell/shell/NavigationService.h"
#include "shell/shell/PageWalk.h"
#include "shell/shell/RendererChoice.h"
#include "shell/shell/SceneItemDeletion.h"
#include "shell/shell/ShellController.h"
#include "shell/shell/ShellExtensions.h"
#include "shell/shell/ShellQmlTypes.h"
#include "shell/shell/StartupTasks.h"
#include "shell/shell/TrayIcon.h"
#include "shell/shell/TrayPanelWindow.h"
#include "telemetry/Analytics.h"
#include "ui-kit/controls/ViewEngine.h"
#include "ui-kit/view-models/ViewModelManager.h"

#include "plugin-api/TrayMenus.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/Log.h"
#include "common/core/common/TaskExtensions.h"
#include "common/core/toast/IToast.h"
#include "common/core/toast/Toast.h"
#include "host/platform/DesktopEntries.h"
#include "host/platform/DesktopOperations.h"
#include "host/platform/PlatformServiceImpl.h"
#include "host/settings/GeneralSettings.h"
#include "host/settings/UISettings.h"
#include "host/startup/ProcessSetUp.h"
#include "host/startup/Program.h"
#include "host/startup/ServiceRegistration.h"
#include "host/startup/Startup.h"
#include "host/startup/StartupTexts.h"
#include "host/startup/VisualStudioAppCenterSDK.h"
#include "plugin-api/AppMainWindow.h"
#include "plugin-api/IShellNavigation.h"
#include "steam-client/connect/SteamConnectService.h"
#include "steam-client/service/ISteamService.h"
#include "steam-client/settings/SteamSettings.h"
#include "ui-kit/texts/Strings.h"
#include "web-service/client/UserService.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QMetaObject>
#include <QPalette>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <cstdio>
#include <utility>

namespace Veyra::Zentrix::Client {

namespace {
std::atomic<App*> running{nullptr};

// A developer's override of the theme setting, for screenshots: "light", "dark" or
// "high-contrast" in LUMORA_THEME.
std::optional<AppTheme> ThemeOverride()
{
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

// The tray's Steam action: closes Steam while it runs, else starts it with the user's start
// parameters. A failure is logged and shown.
QCoro::Task<> RunSteamTrayActionAsync()
{
    try {
        const auto steam = Veyra::Common::Ioc::Get_Nullable<ISteamService>();
        if (!steam) {
            co_return;
        }
        const auto connect = Veyra::Common::Ioc::Get_Nullable<SteamConnectService>();
        if (connect && connect->IsRunningSteamProcess()) {
            co_await steam->TryKillSteamProcess();
        } else {
            steam->StartSteam(SteamSettings::SteamStratParameter().Value());
        }
    } catch (...) {
        Veyra::Common::Toast::LogAndShow(std::current_exception(), QStringLiteral("App"),
                                         QStringLiteral("CreateSteamTrayAction"));
    }
}

// The main window's navigation as plugins ask for it: the running application's, looked up at
// each call.
class AppNavigation final : public IShellNavigation
{
public:
    void ShowPage(const QString& page) override
    {
        auto* app = App::Instance();
        if (app == nullptr) {
            return;
        }
        app->RestoreMainWindow();
        if (auto* shell = app->Controller()) {
            shell->navigate(page);
        }
    }
};

QCoro::Task<> ApplyBootAutoStartAsync(std::shared_ptr<PlatformServiceImpl> platform, bool on, bool turned)
{
    try {
        const QString name = QString::fromLatin1(DesktopEntries::AutoStartName);
        const QString failure = co_await platform->SetBootAutoStart(on, name, turned);
        if (failure.isEmpty()) {
            co_return;
        }
        // Said as a failed save of a setting is, with the file the person can look at.
        const QString path = DesktopEntries::AutoStartPath(name);
        Veyra::Common::Log::Error(QStringLiteral("App"),
                                  (on ? QStringLiteral("The start-at-logon entry could not be written: ")
                                      : QStringLiteral("The start-at-logon entry could not be removed: ")) +
                                      path + QStringLiteral(": ") + failure);
        if (const auto toast = Veyra::Common::Ioc::Get_Nullable<Veyra::Common::IToast>()) {
            toast->Show(Veyra::Common::ToastIcon::Error,
                        Resources::Strings::Format(u"Settings_SaveFailed__", path, failure));
        }
        // A turn of the switch that could not be carried out goes back. The value found at start
        // is the person's wish and stays: a disk full or read-only for a while loses nothing, and
        // the next start writes the entry.
        if (App* app = App::Instance(); app != nullptr && turned) {
            app->PutBootAutoStartBack(!on);
        }
    } catch (...) {
        Veyra::Common::Toast::LogAndShow(std::current_exception(), QStringLiteral("App"),
                                         QStringLiteral("SetBootAutoStart"));
    }
}
} // namespace

std::function<void()> App::CreateSteamTrayAction()
{
    return [] {
        // Not awaited: the action runs on by itself.
        Veyra::Common::TaskExtensions::ForgetAndDispose(RunSteamTrayActionAsync());
    };
}

QMetaObject::Connection App::ObserveSteamRunning(QObject& context, std::function<void(bool)> apply)
{
    const auto connect = Veyra::Common::Ioc::Get_Nullable<SteamConnectService>();
    if (!connect) {
        apply(false);
        return {};
    }
    apply(connect->IsRunningSteamProcess());
    // The service may say so from its watcher's thread: the context's thread applies it.
    const std::weak_ptr<SteamConnectService> weak = connect;
    return QObject::connect(connect.get(), &SteamConnectService::IsRunningSteamProcessChanged, &context,
                            [weak, apply = std::move(apply)] {
                                if (const auto service = weak.lock()) {
                                    apply(service->IsRunningSteamProcess());
                                }
                            });
}

App* App::Instance()
{
    return running.load();
}

App::App() = default;

App::~App()
{
    App* self = this;
    running.compare_exchange_strong(self, nullptr);
}

void App::RestoreMainWindow()
{
    // The console trace of a show request (a second start hands it over to this process).
    std::fputs("RestoreMainWindow: showing the main window.\n", stdout);
    std::fflush(stdout);
    if (window_ == nullptr) {
        return;
    }
    if (window_->visibility() == QWindow::Minimized) {
        window_->showNormal();
    } else if (ReactiveAppWindow* base = WindowBaseOf(window_)) {
        base->Show(); // the first show of a window started in the tray restores its placement
    } else {
        window_->show();
    }
    window_->raise();
    window_->requestActivate();
}

bool App::Shutdown(int exitCode)
{
    return PostExit(exitCode);
}

std::optional<bool> App::AnyWindowNotMinimized(const std::vector<WindowState>& windows,
                                               const std::vector<QRect>& screens)
{
    for (const WindowState& window : windows) {
        if (window.Minimized || window.Size.width() <= 0 || window.Size.height() <= 0) {
            continue;
        }
        const qint64 w = window.Size.width();
        const qint64 h = window.Size.height();
        for (const QRect& screen : screens) {
            const qint64 sx = screen.x();
            const qint64 sy = screen.y();
            if (0 < sx + screen.width() && w > sx && 0 < sy + screen.height() && h > sy) {
                return true;
            }
        }
    }
    return std::nullopt;
}

std::optional<bool> App::IsAnyWindowNotMinimized() const
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return std::nullopt;
    }
    std::vector<WindowState> windows;
    for (const QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible()) {
            windows.push_back({window->visibility() == QWindow::Minimized, window->size()});
        }
    }
    std::vector<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect bounds = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        screens.emplace_back(qRound(bounds.x() * ratio), qRound(bounds.y() * ratio), qRound(bounds.width() * ratio),
                             qRound(bounds.height() * ratio));
    }
    return AnyWindowNotMinimized(windows, screens);
}

std::optional<QSize> App::GetScreenSize() const
{
    if (window_ == nullptr) {
        return std::nullopt;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return std::nullopt;
    }
    return (QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize();
}

std::optional<IApplication::ScreenFigures> App::GetScreenFigures() const
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (window_ == nullptr || primary == nullptr) {
        return std::nullopt;
    }
    ScreenFigures figures;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QSize size = (QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize();
        ++figures.Count;
        figures.SumWidth += size.width();
        figures.SumHeight += size.height();
        if (screen == primary) {
            figures.PrimaryPixelDensity = screen->devicePixelRatio();
            figures.PrimaryWidth = size.width();
            figures.PrimaryHeight = size.height();
        }
    }
    return figures;
}

ThemeVariant App::VariantOf(AppTheme value)
{
    switch (value) {
    case AppTheme::Light:
        return ThemeVariant::Light;
    case AppTheme::HighContrast:
        return ThemeVariant::HighContrast;
    default:
        return ThemeVariant::Dark;
    }
}

App::ThemeChange App::DecideTheme(AppTheme old, AppTheme next, std::optional<bool> systemIsLight)
{
    ThemeChange change;
    change.Value = next;
    if (next == old) {
        return change;
    }
    const auto shows = [&](AppTheme fixed) {
        return systemIsLight &&
               ((*systemIsLight && fixed == AppTheme::Light) || (!*systemIsLight && fixed == AppTheme::Dark));
    };
    if (next != AppTheme::FollowingSystem) {
        if (old == AppTheme::FollowingSystem) {
            change.FollowSystem = false;
            if (shows(next)) {
                return change; // the desktop shows this look already
            }
        }
        change.Apply = true;
        return change;
    }
    if (!systemIsLight) {
        change.Apply = true; // unknown: FollowingSystem's own look
        return change;
    }
    change.FollowSystem = true;
    if (!shows(old)) {
        change.Apply = true;
        change.Value = *systemIsLight ? AppTheme::Light : AppTheme::Dark;
    }
    return change;
}

void App::SetTheme(AppTheme theme)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || application->thread() == QThread::currentThread()) {
        ChangeTheme(theme);
        return;
    }
    QMetaObject::invokeMethod(
        application,
        [theme] {
            if (App* app = App::Instance()) {
                app->ChangeTheme(theme);
            }
        },
        Qt::QueuedConnection);
}

void App::ChangeTheme(AppTheme theme)
{
    const AppTheme old = theme_.load();
    if (old == theme) {
        return;
    }
    const bool needsSystem = old == AppTheme::FollowingSystem || theme == AppTheme::FollowingSystem;
    const ThemeChange change = DecideTheme(old, theme, needsSystem ? IsLightOrDarkTheme() : std::nullopt);
    if (change.FollowSystem) {
        FollowSystem(*change.FollowSystem);
    }
    if (change.Apply) {
        SetThemeNotChangeValue(change.Value);
    }
    theme_.store(theme);
}

void App::SetThemeNotChangeValue(AppTheme value)
{
    if (controller_ != nullptr) {
        controller_->SetThemeVariant(VariantOf(ThemeOverride().value_or(value)));
    }
}

void App::FollowSystem(bool follow)
{
    if (!follow) {
        watcher_.reset();
        return;
    }
    if (watcher_ == nullptr && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        watcher_ = std::make_unique<ColorSchemeWatcher>();
        QObject::connect(watcher_.get(), &ColorSchemeWatcher::Changed, watcher_.get(), [this](bool light) {
            if (theme_.load() == AppTheme::FollowingSystem) {
                SetThemeNotChangeValue(light ? AppTheme::Light : AppTheme::Dark);
            }
        });
        watcher_->Start();
    }
}

std::optional<bool> App::IsLightOrDarkTheme() const
{
    if (SystemTheme) {
        return SystemTheme();
    }
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return std::nullopt;
    }
    // What the desktop said (its portal, or GNOME's key); until it answers, Qt's own palette. The
    // watcher's answer, when it comes, sets the look.
    switch (watcher_ ? watcher_->Current() : LightOrDark::Unknown) {
    case LightOrDark::Light:
        return true;
    case LightOrDark::Dark:
        return false;
    case LightOrDark::Unknown:
        break;
    }
    return QGuiApplication::palette().color(QPalette::Window).lightness() >= 128;
}

App::AccentChoice App::ParseAccent(const QString& text)
{
    if (text.isEmpty()) {
        return {};
    }
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        return {AccentChoice::Kind::System, QColor()};
    }
    if (QColor::isValidColor(text)) {
        return {AccentChoice::Kind::Custom, QColor(text)};
    }
    return {};
}

void App::SetThemeAccent(const QString& text)
{
    const AccentChoice choice = ParseAccent(text);
    if (choice.Kind == AccentChoice::Kind::Ignore || controller_ == nullptr) {
        return;
    }
    controller_->SetCustomAccent(choice.Kind == AccentChoice::Kind::Custom ? std::optional<QColor>(choice.Color)
                                                                           : std::nullopt);
}

void App::InitSettingSubscribe()
{
    const auto apply = [this] {
        SetThemeAccent(UISettings::UseSystemThemeAccent().Value()
                           ? QStringLiteral("True")
                           : UISettings::ThemeAccent().Value().value_or(QString()));
    };
    subscriptions_.push_back(GeneralSettings::TrayIcon().Subscribe([this](const bool& on) { InitTrayIcon(on); }));
    subscriptions_.push_back(UISettings::UseSystemThemeAccent().Subscribe([apply](const bool&) { apply(); }, true));
    subscriptions_.push_back(
        UISettings::ThemeAccent().Subscribe([apply](const std::optional<QString>&) { apply(); }, true));
    const auto background = [this] { ApplyBackground(); };
    subscriptions_.push_back(
        UISettings::WindowBackgroundCustomImage().Subscribe([background](const bool&) { background(); }, true));
    subscriptions_.push_back(UISettings::WindowBackgroundCustomImagePath().Subscribe(
        [background](const std::optional<QString>&) { background(); }));
    subscriptions_.push_back(
        UISettings::WindowBackgroundCustomImageOpacity().Subscribe([background](const double&) { background(); }));
    subscriptions_.push_back(UISettings::WindowBackgroundCustomImageStretch().Subscribe(
        [background](const ImageStretchMode&) { background(); }));
    // Every text style follows the person's font at once.
    subscriptions_.push_back(UISettings::FontName().Subscribe(
        [this](const std::optional<QString>& font) {
            if (controller_ != nullptr) {
                const QString family = font.value_or(QString()).trimmed();
                controller_->SetFontFamily(family == u"Default" ? QString() : family);
            }
        },
        true));
    // The value found at start keeps an entry of the person's that starts this program; a turn
    // of the switch writes it.
    auto atStart = std::make_shared<bool>(true);
    subscriptions_.push_back(GeneralSettings::AutoRunOnStartup().Subscribe(
        [this, atStart](const bool& on) {
            const bool turned = !std::exchange(*atStart, false);
            if (BootAutoStart && !puttingBootAutoStartBack_) {
                BootAutoStart(on, turned);
            }
        },
        true));
}

void App::SetBootAutoStart(bool on, bool turned)
{
    const auto platform = Veyra::Common::Ioc::Get_Nullable<PlatformServiceImpl>();
    if (!platform) {
        return;
    }
    // Not awaited: the entry is written by itself, and a failure is logged and shown.
    Veyra::Common::TaskExtensions::ForgetAndDispose(ApplyBootAutoStartAsync(platform, on, turned));
}

void App::PutBootAutoStartBack(bool on)
{
    puttingBootAutoStartBack_ = true;
    GeneralSettings::AutoRunOnStartup().SetValue(on);
    puttingBootAutoStartBack_ = false;
}

void App::Attach(QWindow* window, ShellController* controller)
{
    window_ = window;
    controller_ = controller;
    QObject::disconnect(trayEntries_);
    trayEntries_ =
        QObject::connect(&TrayMenus::Instance(), &TrayMenus::Changed, controller, [this] { RefreshTrayMenu(); });
    running.store(this);
    ApplyTheme();
}

void App::ApplyBackground()
{
    if (controller_ == nullptr) {
        return;
    }
    QString image;
    if (UISettings::WindowBackgroundCustomImage().Value()) {
        // The built-in picture is a resource; a person's own picture a regular file that holds
        // one: a named pipe there would hold the image reader, and the quit with it, for good.
        const QString path = UISettings::WindowBackgroundCustomImagePath().Value().value_or(QString());
        const Pages::BackgroundImageSource source = Pages::ResolveBackgroundImage(path);
        image = source.Url;
        if (source.Unreadable && path != unreadableBackground_) {
            unreadableBackground_ = path; // said once for each path, not at every setting change
            Veyra::Common::Log::Warn(QStringLiteral("App"),
                                     QStringLiteral("The window background picture cannot be read: ") + path);
            if (const auto toast = Veyra::Common::Ioc::Get_Nullable<Veyra::Common::IToast>()) {
                toast->Show(Veyra::Common::ToastIcon::Warning,
                            Resources::Strings::Format(u"Settings_UI_CustomBackgroundImage_Unreadable", path));
            }
        }
    }
    controller_->SetBackground(
        {{QStringLiteral("image"), image},
         {QStringLiteral("imageOpacity"), UISettings::WindowBackgroundCustomImageOpacity().Value()},
         {QStringLiteral("stretch"), static_cast<int>(UISettings::WindowBackgroundCustomImageStretch().Value())}});
}

TrayPanelWindow* App::ShowTrayPanel(std::optional<QPoint> anchor)
{
    if (trayPanel_ != nullptr && !trayPanel_->IsClosed()) {
        trayPanel_->Show(); // at most one panel: the open one comes to the front
        return trayPanel_.get();
    }
    trayPanel_.reset();
    if (engine_ == nullptr) {
        return nullptr;
    }
    auto viewModel = std::make_unique<TrayPanelViewModel>(CreateSteamTrayAction());
    TrayPanelViewModel* model = viewModel.get();
    ObserveSteamRunning(*model, [model](bool running) { model->SetSteamRunning(running); });
    TrayPanelWindow::Actions actions;
    actions.RestoreMainWindow = [this] { RestoreMainWindow(); };
    actions.Exit = [this] { Shutdown(0); };
    trayPanel_ = {new TrayPanelWindow(*engine_, std::move(viewModel), anchor, std::move(actions)),
                  [](TrayPanelWindow* panel) { panel->deleteLater(); }};
    TrayPanelWindow* panel = trayPanel_.get();
    QObject::connect(panel, &TrayPanelWindow::Closed, panel, [this, panel] {
        if (trayPanel_.get() == panel) {
            trayPanel_.reset(); // a closed panel is never shown again
        }
    });
    UpdateTrayPanel(*panel);
    panel->Show();
    return panel;
}

void App::InitTrayIcon(bool on)
{
    if (!on || !TrayAllowed) {
        trayPanel_.reset();
        tray_.reset();
        return;
    }
    if (tray_ == nullptr) {
        tray_ = std::make_unique<TrayIcon>([this] { RestoreMainWindow(); }, [this] { Shutdown(0); }, nullptr,
                                           [this](std::optional<QPoint> anchor) { ShowTrayPanel(anchor); });
        TrayIcon* icon = tray_.get();
        icon->SetSteamAction(CreateSteamTrayAction());
        ObserveSteamRunning(*icon, [icon](bool running) { icon->SetSteamRunning(running); });
        RefreshTrayMenu();
        tray_->SetVisible(true);
    }
}

void App::RefreshTrayMenu()
{
    TrayMenus& menus = TrayMenus::Instance();
    if (tray_ != nullptr) {
        tray_->SetEntries(menus.Find(TrayMenus::AcceleratorKey()), menus.MenuEntries());
    }
    if (trayPanel_ != nullptr) {
        UpdateTrayPanel(*trayPanel_);
    }
}

void App::UpdateTrayPanel(TrayPanelWindow& panel)
{
    const TrayMenus& menus = TrayMenus::Instance();
    panel.ViewModel().SetAccelerator(menus.Find(TrayMenus::AcceleratorKey()), TrayToggleState::Unavailable);
    panel.ViewModel().SetAccounts(menus.Find(TrayMenus::GameAccountKey()));
    panel.SetOtherActions(menus.Find(TrayMenus::AuthenticatorKey()), menus.OtherEntries());
}

void App::Detach()
{
    QObject::disconnect(trayEntries_);
    // The loop may be over: a deferred deletion would never run.
    delete trayPanel_.release();
    tray_.reset();
    for (const auto& subscription : subscriptions_) {
        if (subscription) {
            subscription->Dispose();
        }
    }
    subscriptions_.clear();
    watcher_.reset();
    window_ = nullptr;
    controller_ = nullptr;
    App* self = this;
    running.compare_exchange_strong(self, nullptr);
}

void App::ApplyTheme()
{
    // The look of the current theme; following the desktop, its current preference (dark while
    // it is unknown), and its changes from now on.
    const AppTheme theme = theme_.load();
    if (theme == AppTheme::FollowingSystem) {
        const std::optional<bool> light = IsLightOrDarkTheme();
        SetThemeNotChangeValue(light ? (*light ? AppTheme::Light : AppTheme::Dark) : theme);
        FollowSystem(true);
    } else {
        SetThemeNotChangeValue(theme);
    }
}

void App::Install()
{
    Program::SetQtApplicationFactory([](int& argc, char** argv) -> std::unique_ptr<QCoreApplication> {
        if (!ProcessSetUp::CanInteractWithUser()) {
            return nullptr; // the plain application of a console run
        }
        // The elevated service process shows nothing and needs no display (pkexec gives it none):
        // one started under the session's display would otherwise end with it, before it takes
        // the program's block out of the hosts file.
        if (argc >= 3 && QByteArray(argv[1]).compare("-clt", Qt::CaseInsensitive) == 0 &&
            QByteArray(argv[2]) == "sudo") {
            return nullptr;
        }
        // Our controls are drawn on Qt Quick Controls' Basic style (through the program's style,
        // whose attached tooltips show plain text); a style chosen by the environment would not
        // match the theme.
        UseControlsStyle();
        auto application = std::make_unique<QApplication>(argc, argv);
        application->setApplicationDisplayName(QStringLiteral("Zentra Dadodev"));
        DisplayLoss::Install();
        NativeDialogs::Install();
        return application;
    });
    // A start that cannot come up says why in a plain window of its own, which needs nothing of
    // the failed start (no settings, no services, none of the program's views).
    Startup::FailureWindow = [](const QString& caption, const QString& text) {
        // On the offscreen platform nobody sees the window, which would wait for ever for its OK.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr ||
            QCoreApplication::closingDown() || QGuiApplication::platformName() == QLatin1String("offscreen")) {
            return false;
        }
        QQmlApplicationEngine engine;
        engine.setInitialProperties({{QStringLiteral("caption"), caption},
                                     {QStringLiteral("message"), text},
                                     {QStringLiteral("okText"), StartupTexts::Get("OK")}});
        // Qt Quick alone: the program's controls and their style are not loaded yet.
        engine.loadData(QByteArrayLiteral(R"(import QtQuick
Window {
    id: box
    required property string caption
    required property string message
    required property string okText
    title: caption
    visible: true
    width: 560
    height: Math.max(160, said.implicitHeight + ok.height + 48)
    color: palette.window
    Text {
        id: said
        objectName: "startFailureText"
        x: 16; y: 16; width: parent.width - 32
        text: box.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: palette.windowText
        font.pointSize: 11
    }
    Rectangle {
        id: ok
        objectName: "startFailureOk"
        anchors.right: parent.right; anchors.bottom: parent.bottom; anchors.margins: 16
        width: Math.max(88, label.implicitWidth + 32); height: 32
        radius: 4
        color: area.pressed ? palette.mid : palette.button
        border.color: palette.dark
        focus: true
        Keys.onReturnPressed: box.close()
        Keys.onEnterPressed: box.close()
        Keys.onEscapePressed: box.close()
        Text { id: label; anchors.centerIn: parent; text: box.okText; color: palette.buttonText; font.pointSize: 11 }
        MouseArea { id: area; anchors.fill: parent; onClicked: box.close() }
    }
})"));
        const QList<QObject*> roots = engine.rootObjects();
        auto* window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.front());
        if (window == nullptr) {
            return false;
        }
        QEventLoop loop;
        QObject::connect(window, &QWindow::visibleChanged, &loop, [&loop](bool visible) {
            if (!visible) {
                loop.quit();
            }
        });
        loop.exec();
        return true;
    };
    ProcessSetUp::SetApplicationFactory([] { return std::make_shared<App>(); });
    ProcessSetUp::SetDesktopUIRunner(&App::RunDesktopUI);
    ProcessSetUp::SetDesktopUIServices(&App::ConfigureServices);
}

void App::ConfigureServices(Startup&, Veyra::Common::ServiceCollection& services)
{
    using Veyra::Common::IServiceProvider;
    services.AddSingleton<DesktopToastServiceImpl>(std::make_shared<DesktopToastServiceImpl>());
    services.TryAddSingleton<Veyra::Common::IToast>([](IServiceProvider& provider) {
        return std::static_pointer_cast<Veyra::Common::IToast>(provider.GetRequiredService<DesktopToastServiceImpl>());
    });
    services.AddSingleton<DesktopFilePickerPlatformService>(
        [](IServiceProvider&) { return std::make_shared<DesktopFilePickerPlatformService>(); });
    services.AddSingleton<Veyra::Common::IFilePickerPlatformService>([](IServiceProvider& provider) {
        return std::static_pointer_cast<Veyra::Common::IFilePickerPlatformService>(
            provider.GetRequiredService<DesktopFilePickerPlatformService>());
    });
    services.AddSingleton<DesktopWindowManagerImpl>(
        [](IServiceProvider&) { return std::make_shared<DesktopWindowManagerImpl>(); });
    // The connect service's account shortcuts become the launcher's actions.
    auto shortcuts = std::make_shared<SteamAccountShortcutSink>();
    shortcuts->Update = [](const std::vector<SteamAccountShortcutEntry>& entries) {
        std::vector<SteamAccountShortcut> accounts;
        accounts.reserve(entries.size());
        for (const SteamAccountShortcutEntry& entry : entries) {
            accounts.push_back({entry.Title, entry.AccountName});
        }
        AccountShortcutServiceImpl::UpdateSteamAccounts(accounts);
    };
    services.AddSingleton<SteamAccountShortcutSink>(shortcuts);
    services.TryAddSingleton<IShellNavigation>([](IServiceProvider&) {
        return std::static_pointer_cast<IShellNavigation>(std::make_shared<AppNavigation>());
    });
    services.TryAddSingleton<IWindowManager>([](IServiceProvider& provider) {
        return std::static_pointer_cast<IWindowManager>(provider.GetRequiredService<DesktopWindowManagerImpl>());
    });
    // The message boxes and text inputs that view models and plugins show.
    services.TryAddSingleton<IDialogPresenter>([](IServiceProvider& provider) {
        return std::static_pointer_cast<IDialogPresenter>(provider.GetRequiredService<DesktopWindowManagerImpl>());
    });
}

QWindow* App::LoadMainWindow(QQmlApplicationEngine& engine, ShellController& controller,
                             WindowPlacementStore placements, bool show)
{
    InstallShellQml(engine);
    // The person's background picture (the window's and the settings page's preview), read and
    // checked anew at every request.
    engine.addImageProvider(QString::fromLatin1(Pages::BackgroundImageProvider::ProviderId),
                            new Pages::BackgroundImageProvider()); // the engine owns it
    // Created hidden: the saved placement applies before the first frame.
    engine.setInitialProperties(
        {{QStringLiteral("shell"), QVariant::fromValue(&controller)}, {QStringLiteral("visible"), false}});
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/Lumora/Controls/images/AppLogo_256.png")));
    engine.load(QUrl(QStringLiteral("qrc:/Lumora/Shell/MainWindow.qml")));
    if (engine.rootObjects().isEmpty()) {
        return nullptr;
    }
    auto* window = qobject_cast<QWindow*>(engine.rootObjects().constFirst());
    if (window == nullptr) {
        return nullptr;
    }
    // For the start-up benchmark: the wall-clock time of the main window's first drawn frame.
    if (auto* quick = qobject_cast<QQuickWindow*>(window);
        quick != nullptr && qEnvironmentVariableIsSet("LUMORA_REPORT_FIRST_FRAME")) {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(quick, &QQuickWindow::frameSwapped, quick, [connection] {
            QObject::disconnect(*connection);
            std::fprintf(stderr, "lumora: first frame at %lld ms\n",
                         static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            std::fflush(stderr);
        });
    }
    const bool keepsPlacement = static_cast<bool>(placements.Read);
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
    auto* app = dynamic_cast<App*>(&application);
    if (app == nullptr || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        Startup::ReportFailure(QStringLiteral("The desktop UI needs a graphical session."));
        return Startup::FailureExitCode;
    }
    // Before the first window: the settings are loaded by now.
    ApplyRendererChoice(GeneralSettings::GPU().Value());
    if (!startup.IsMainProcess) {
        // A per-app child: the window its plugin chose (OnCommandRun), and nothing of the shell.
        const auto initialize = Veyra::Zentrix::Plugins::AppMainWindow::Current();
        if (!initialize) {
            Startup::ReportFailure(
                QStringLiteral("The requested window (achievements or cloud saves) is not available."));
            return Startup::FailureExitCode;
        }
        QQmlApplicationEngine childEngine;
        const SceneItemDeletion itemDeletion;
        InstallShellQml(childEngine);
        QWindow* childWindow = initialize(childEngine);
        if (childWindow == nullptr) {
            Startup::ReportFailure(QStringLiteral("The requested window could not be created."));
            return Startup::FailureExitCode;
        }
        childWindow->show();
        return QCoreApplication::exec();
    }
    ValueConverters::SetSteamApp(startup.IsSteamRun);
    NavigationService navigation;
    ShellController controller(navigation);
    DesktopWindowManagerImpl windowManager(*app, controller);
    // The single-instance view models and the state of those left, for the host and the plugins.
    ViewModelManager viewModels;
    IViewModelManager::SetInstance(&viewModels);
    // The host's pages and their view models outlive the views that show them.
    HostPages hostPages(startup, navigation, windowManager, controller, viewModels);
    controller.PageLeft = [&hostPages](const QString& page) { hostPages.PageLeft(page); };
    controller.AddPages(hostPages.Pages());
    // The pages of the modules built on the shell (the sign-in window), kept while the loop runs.
    ShellContext extensionContext{startup, navigation, windowManager, controller};
    const std::vector<ShellExtension> extensions = MakeShellExtensions(extensionContext);
    for (const ShellExtension& extension : extensions) {
        controller.AddPages(extension.Pages);
    }
    AccountMenuViewModel account(AccountMenuViewModel::FromContainer(
        [&navigation] { navigation.Navigate(QStringLiteral("LoginOrRegisterPage")); }));
    if (const auto users = Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::WebService::UserService>()) {
        QObject::connect(users.get(), &Veyra::Zentrix::WebService::UserService::UserChanged, &account,
                         &AccountMenuViewModel::UserChanged);
        QObject::connect(users.get(), &Veyra::Zentrix::WebService::UserService::AvatarPathChanged, &account,
                         &AccountMenuViewModel::UserChanged);
    }
    controller.SetAccount(&account);
    QQmlApplicationEngine engine;
    const SceneItemDeletion itemDeletion;
    // A start in the tray (-silence, or the setting) creates the window hidden; the first show
    // request shows it. It always has the tray icon to come back by (for this run, whatever the
    // tray setting says); where no tray can be had, the window shows.
    const bool trayAllowed = startup.IsMainProcess && startup.HasTrayIcon && TrayIcon::IsAvailable();
    if (GeneralSettings::MinimizeOnStartup().Value()) {
        startup.IsMinimize = true; // as -silence does
    }
    if (startup.IsMinimize && !trayAllowed) {
        startup.IsMinimize = false;
    }
    QWindow* window = LoadMainWindow(engine, controller, WindowPlacementStore::UISettingsStore(), !startup.IsMinimize);
    if (window == nullptr) {
        Startup::ReportFailure(QStringLiteral("The main window could not be created."));
        return Startup::FailureExitCode;
    }
    app->Attach(window, &controller);
    app->SetViewEngine(&engine);
    // Without a tray to come back from, closing the window ends the program.
    app->TrayAllowed = trayAllowed;
    app->InitTrayIcon(GeneralSettings::TrayIcon().Value() || startup.IsMinimize);
    controller.HidesOnClose = [app] { return app->HasTrayIcon(); };
    // The container's toasts show in this window while the loop runs.
    const auto toasts = Veyra::Common::Ioc::Get_Nullable<DesktopToastServiceImpl>();
    if (toasts) {
        toasts->SetSnackbarHost(controller.Snackbars());
    }
    // The pages' activations are usage events of the analytics (nothing while telemetry is off).
    // The start page shows before the start-up tasks start telemetry: its activation waits.
    VisualStudioAppCenterSDK::HoldEventsUntilInit(startup);
    ItemViewModel::SetEventSink([](const QString& name, const std::map<QString, QString>& properties) {
        Veyra::Telemetry::Properties values;
        for (const auto& [key, value] : properties) {
            values.emplace(key.toStdString(), value.toStdString());
        }
        Veyra::Telemetry::Analytics::TrackEvent(name.toStdString(), values);
    });
    StartupTasks tasks(startup, viewModels, controller, navigation);
    const QString sample = qEnvironmentVariable("LUMORA_SAMPLE_DIALOG");
    if (!sample.isEmpty()) {
        // A developer's look at the pop-ups (screenshots): "tray" the tray panel at the screen's
        // bottom-right corner, anything else the hosts-file reset question as a task dialog over
        // a snackbar, with what it keeps behind its more-details button.
        QObject::connect(
            &controller, &ShellController::StartupDoneChanged, &controller, [&windowManager, &controller, app, sample] {
                if (sample == QLatin1String("tray")) {
                    if (QScreen* screen = QGuiApplication::primaryScreen()) {
                        const QRect area = screen->availableGeometry();
                        app->ShowTrayPanel(QPoint(area.right() - 40, area.bottom() - 4));
                    }
                    return;
                }
                controller.openLink(QVariant()); // a snackbar: "Failed to open link"
                TaskDialogOptions options;
                options.Title = Resources::Strings::GetString(u"CommunityFix_ResetHostsFile").value_or(QString());
                options.Content = Resources::Strings::GetString(u"CommunityFix_ResetHostsFileTip").value_or(QString());
                options.ShowCancel = true;
                options.RememberChoice = true;
                // What the reset keeps, behind the dialog's more-details button.
                options.FooterText = Resources::Strings::Format(u"CommunityFix_ResetHostsFileAsk_",
                                                                QStringLiteral("/etc/hosts.lmr.bak"));
                options.FooterVisibility = TaskDialogFooterVisibility::Auto;
                windowManager.OpenTaskDialog(nullptr, std::move(options));
            });
    }
    // A developer's look at one page (screenshots): LUMORA_SHOW_PAGE names its page type.
    if (const QString shown = qEnvironmentVariable("LUMORA_SHOW_PAGE"); !shown.isEmpty()) {
        QObject::connect(&controller, &ShellController::StartupDoneChanged, &controller,
                         [&navigation, shown] { navigation.Navigate(shown); });
    }
    std::unique_ptr<PageWalk> walk;
    if (PageWalk::Requested()) {
        walk = std::make_unique<PageWalk>(controller, engine, *window);
        walk->Start();
    }
    // Each later opening of the window (from the tray, or a start in the tray shown) fetches the
    // home content, advertisements and notices again when they are old, and offers an update
    // found meanwhile. The start-up tasks fetch them for the first.
    MainWindowOpening opening(MainWindowOpening::HostSteps(hostPages));
    opening.MarkRefreshed();
    QObject::connect(window, &QWindow::visibleChanged, &controller, [&opening](bool visible) {
        if (visible && StartupTasks::HaveRun()) {
            Veyra::Common::TaskExtensions::ForgetAndDispose(opening.OnOpened());
        }
    });
    // After the window's first frame (the splash screen): their work on this thread before it -
    // the main window's view model, the plugins' tabs, the start page - held that frame back and
    // made it heavier. A window that is not shown has no frame to wait for; one whose frame does
    // not come within a second starts them then.
    auto* quick = qobject_cast<QQuickWindow*>(window);
    if (quick != nullptr && window->isVisible()) {
        QObject::connect(
            quick, &QQuickWindow::frameSwapped, tasks.Context(), [&tasks] { tasks.Run(); },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        QTimer::singleShot(1000, tasks.Context(), [&tasks] { tasks.Run(); });
    } else {
        QTimer::singleShot(0, tasks.Context(), [&tasks] { tasks.Run(); });
    }
    const int exitCode = QCoreApplication::exec();
    // Ending through the tray or a shutdown closes no window: a shown window keeps its place.
    if (window->isVisible()) {
        if (ReactiveAppWindow* base = WindowBaseOf(window)) {
            base->SaveWindowPlacement();
        }
    }
    if (const auto viewModel = viewModels.MainWindow()) {
        viewModel->Deactivation();
    }
    ItemViewModel::SetEventSink(nullptr);
    controller.PageLeft = nullptr;
    HostPages::EndOfLoop();
    if (toasts) {
        toasts->SetSnackbarHost(nullptr);
    }
    app->Detach();
    return exitCode;
}

} // namespace Veyra::Zentrix::Client
