// SPDX-License-Identifier: GPL-3.0-or-later
#include "client-desktop/shell/HostPages.h"
#include "client-desktop/shell/NavigationService.h"
#include "client-desktop/shell/ShellController.h"
#include "ui-kit/view-models/AppCommands.h"
#include "ui-kit/view-models/Dialogs.h"

#include "client-desktop/pages/AboutPageViewModel.h"
#include "client-desktop/pages/DebugPageViewModel.h"
#include "client-desktop/pages/HomePageViewModel.h"
#include "client-desktop/pages/SettingsPageViewModel.h"

#include "client/platform/DesktopNotificationService.h"
#include "client/platform/DesktopOperations.h"
#include "client/plugin-host/PluginsCore.h"
#include "client/settings/GeneralSettings.h"
#include "client/settings/UISettings.h"
#include "client/startup/IApplication.h"
#include "client/startup/Program.h"
#include "client/startup/Startup.h"
#include "client/update/AppUpdateService.h"
#include "common/core/common/IOPath.h"
#include "common/core/common/Ioc.h"
#include "common/core/common/QStringExtensions.h"
#include "common/core/common/TaskExtensions.h"
#include "common/core/toast/IToast.h"
#include "common/core/utils/FilePicker.h"
#include "steam-client/settings/SteamSettings.h"
#include "ui-kit/texts/Strings.h"
#include "web-service/client/UserService.h"

#include <QObject>

namespace Veyra::Zentrix::Client {

namespace {
using Veyra::Zentrix::Plugins::Abstractions::PluginPage;

// The view is the one of the view model's type (the shell's view locator).
PluginPage HostPage(const QString& type, std::function<QObject*()> viewModel)
{
    // Only the type and the factory are filled in. The factory is not called here, so building the
    // list of pages makes no view model.
    PluginPage page;
    page.PageType = type;
    page.ViewModel = std::move(viewModel);
    return page;
}

// Looks the toast service up at each call, so a program without one drops the message quietly. It
// is a free function so that its address can also be handed to the commands of the about page as
// their way to report.
void ShowHostToast(Veyra::Common::ToastIcon icon, const QString& text)
{
    if (const auto toast = Veyra::Common::Ioc::Get_Nullable<Veyra::Common::IToast>()) {
        toast->Show(icon, text);
    }
}
} // namespace

// Only keeps the references; no view model is made and no service is looked up until a page's
// factory runs.
HostPages::HostPages(Startup& startup, NavigationService& navigation, IDialogPresenter& dialogs, ShellController& shell)
    : startup_(startup), navigation_(navigation), dialogs_(dialogs), shell_(shell)
{
}

// Defined here, where QObject is a complete type, so that the unique_ptr members can delete the
// view models through its virtual destructor.
HostPages::~HostPages() = default;

// The factories capture this object, so none of them may be called after it is gone. Asking for a
// page again yields the same view model, because Home(), Settings(), About() and Debug() each keep
// theirs.
std::vector<PluginPage> HostPages::Pages()
{
    return {HostPage(HomePage(), [this] { return Home(); }), HostPage(SettingsPage(), [this] { return Settings(); }),
            HostPage(AboutPage(), [this] { return About(); }), HostPage(DebugPage(), [this] { return Debug(); })};
}

// Makes the view model on the first call and returns the kept one afterwards. The caller gets a
// plain pointer while home_ stays the owner, so it must not delete it. The other three page
// methods follow the same pattern.
QObject* HostPages::Home()
{
    if (!home_) {
        Pages::HomePageViewModel::Options options;
        options.Toast = Veyra::Common::Ioc::Get_Nullable<Veyra::Common::IToast>();
        options.Navigate = [this](const QString& page) { navigation_.Navigate(page); };
        // The articles and banners come from the web service's content endpoints once the
        // client offers them; until then the lists stay empty.
        auto model = std::make_unique<Pages::HomePageViewModel>(std::move(options));
        // Called through the local pointer because home_ only knows a QObject. If this call threw,
        // home_ would still be empty and the next request for the page would start over.
        model->getServerContent();
        home_ = std::move(model);
    }
    return home_.get();
}

// The view model reaches the settings, the shell and the dialogs through the callbacks filled in
// here. The getters read the current value each time they are called, while the toast service, the
// plugin folder and the plugin list are taken once, when the page is first made.
QObject* HostPages::Settings()
{
    if (!settings_) {
        Pages::SettingsPageViewModel::Options options;
        options.Toast = Veyra::Common::Ioc::Get_Nullable<Veyra::Common::IToast>();
        // Maps a folder's name to its path. A name other than the three compared here, an empty
        // one included, falls through to the program's directory: "Logs" gives the log directory,
        // "Other" the base directory.
        options.FolderPath = [](const QString& name) -> QString {
            if (name == u"AppData") {
                return Veyra::Common::IOPath::AppDataDirectory();
            }
            if (name == u"Cache") {
                return Veyra::Common::IOPath::CacheDirectory();
            }
            if (name == u"Logs") {
                return IApplication::LogDirPath();
            }
            return Program::BaseDirectory();
        };
        options.OpenFolder = [](const QString& folder) { DesktopOperations::OpenFolder(folder); };
        // Show() hands back the result itself, so there is nothing to await before answering. A
        // result other than OK counts as a refusal.
        options.Confirm = [this](QString text, QString caption) -> QCoro::Task<bool> {
            MessageBox box(dialogs_);
            co_return box.Show(text, caption, MessageBoxButton::OKCancel) == MessageBoxResult::OK;
        };
        // The name and the patterns are taken by value so that they live in the coroutine's frame
        // while the picker is open. They become a single filter entry, for example "Programs" with
        // the pattern "*.sh". No picked file comes back as nullopt.
        options.PickFile = [](QString filterName, QStringList patterns) -> QCoro::Task<std::optional<QString>> {
            Veyra::Common::PickOptions pick;
            pick.FileTypes = std::make_shared<Veyra::Common::FilePickerFileType>(
                std::vector<std::pair<QString, QStringList>>{{filterName, patterns}});
            const auto file = co_await Veyra::Common::FilePicker::PickAsync(pick);
            co_return file ? std::optional<QString>(file->FullPath()) : std::nullopt;
        };
        options.GetSteamProgramPath = [] { return SteamSettings::SteamProgramPath().Value(); };
        // The path is always wrapped in an optional that holds a value: an empty path is passed on
        // as an empty string, not as "no value".
        options.SetSteamProgramPath = [](const QString& path) {
            SteamSettings::SteamProgramPath().SetValue(std::optional<QString>(path));
        };
        options.GetLanguage = [] { return UISettings::Language().Value(); };
        options.SetLanguage = [](const QString& culture) { UISettings::Language().SetValue(std::optional(culture)); };
        options.SetFontName = [](const QString& font) { UISettings::FontName().SetValue(std::optional(font)); };
        // The theme travels as the enum's number in both directions, so a number given to SetTheme
        // has to be one of AppTheme's values.
        options.GetTheme = [] { return static_cast<int>(UISettings::Theme().Value()); };
        options.SetTheme = [](int theme) { UISettings::Theme().SetValue(static_cast<AppTheme>(theme)); };
        // An accent that was never set is reported as an empty string.
        options.GetAccent = [] { return UISettings::ThemeAccent().Value().value_or(QString()); };
        options.SetAccent = [](const QString& accent) {
            // Choosing an accent also stops following the system's. The flag goes first, so
            // whoever reacts to the accent's change already finds it off.
            UISettings::UseSystemThemeAccent().SetValue(false);
            UISettings::ThemeAccent().SetValue(std::optional<QString>(accent));
        };
        // Both the list and the moves go through the shell, so this page keeps no tab order of its
        // own.
        options.MenuTabs = [this] { return shell_.Tabs(); };
        options.MoveMenuTab = [this](int from, int to) { shell_.MoveTab(from, to); };
        options.GetStartPageId = [] { return UISettings::StartDefaultPageName().Value(); };
        options.SetStartPageId = [](const QString& id) {
            UISettings::StartDefaultPageName().SetValue(std::optional<QString>(id));
        };
        options.PluginsRoot = Program::BaseDirectory() + QStringLiteral("/Plugins");
        // The disabled flag is a parameter because it comes from the plugin host's result, not
        // from the plugin; the loaded list below has no such flag.
        const auto entryOf = [](const Veyra::Zentrix::Plugins::Abstractions::IPlugin& plugin, bool disabled) {
            return Pages::SettingsPageViewModel::PluginEntry{QString::fromStdString(plugin.Id().ToString('D')),
                                                             plugin.Name(), plugin.AssemblyLocation(), disabled,
                                                             plugin.UniqueEnglishName()};
        };
        // Every plugin, the disabled ones too, when the plugin host kept them.
        if (startup_.AllPlugins) {
            for (const auto& result : *startup_.AllPlugins) {
                // A result that is null or carries no plugin has nothing to show and is skipped.
                if (result && result->Data()) {
                    options.Plugins.push_back(entryOf(*result->Data(), result->IsDisable()));
                }
            }
        } else {
            // Without the full list only the loaded plugins can be shown, each of them as enabled.
            for (const auto& plugin : startup_.Plugins) {
                if (plugin) {
                    options.Plugins.push_back(entryOf(*plugin, false));
                }
            }
        }
        options.SetPluginDisabled = [](const QString& name, bool disable) {
            auto current = GeneralSettings::DisablePlugins().Value();
            // The setting may hold no set yet, and a set it does hold is shared, so the change is
            // made on a copy or on a new, empty set. With {A} stored, disabling B builds {A, B}
            // and leaves the stored set as it was until SetValue.
            auto names =
                current ? std::make_shared<OrderedSet<QString>>(*current) : std::make_shared<OrderedSet<QString>>();
            const bool changed = disable ? names->Add(name) : names->Remove(name);
            // Adding a name already in the set or removing an absent one reports no change, and
            // then the setting is not written.
            if (changed) {
                GeneralSettings::DisablePlugins().SetValue(names);
            }
        };
        options.GetSteamParameter = [] { return SteamSettings::SteamStratParameter().Value(); };
        options.SetSteamParameter = [](const QString& value) {
            SteamSettings::SteamStratParameter().SetValue(std::optional<QString>(value));
        };
        // The dialog opens with the given value filled in, and its optional result goes back to
        // the caller unchanged.
        options.EditText = [this](QString title, QString hint, QString value) -> QCoro::Task<std::optional<QString>> {
            TextBoxWindowViewModel input;
            input.SetTitle(title);
            input.Description = hint;
            input.Value = value;
            co_return TextBoxWindowViewModel::ShowDialog(dialogs_, input);
        };
        options.PickImage = []() -> QCoro::Task<std::optional<QString>> {
            Veyra::Common::PickOptions pick;
            // Without the platform's picker service the file types stay unset and the picker is
            // still opened.
            if (const auto picker = Veyra::Common::Ioc::Get_Nullable<Veyra::Common::IFilePickerPlatformService>()) {
                pick.FileTypes = picker->Images();
            }
            const auto file = co_await Veyra::Common::FilePicker::PickAsync(pick);
            co_return file ? std::optional<QString>(file->FullPath()) : std::nullopt;
        };
        // No path means a return to the default image, so the setting receives that image's path
        // instead of an empty value.
        options.SetBackgroundImage = [](const std::optional<QString>& path) {
            UISettings::WindowBackgroundCustomImagePath().SetValue(
                path ? path : std::optional<QString>(IUISettings::DefaultWindowBackgroundCustomImagePath()));
        };
        // The options are moved into the view model, so everything has to be filled in before this
        // line.
        settings_ = std::make_unique<Pages::SettingsPageViewModel>(std::move(options));
    }
    return settings_.get();
}

QObject* HostPages::About()
{
    if (!about_) {
        Pages::AboutPageViewModel::Options options;
        options.OpenUrl = [](const QString& url) {
            // The callback returns nothing and cannot await, so the task is handed to
            // ForgetAndDispose; ShowHostToast goes along for the command's messages.
            Veyra::Common::TaskExtensions::ForgetAndDispose(AppCommands::OpenBrowserCommandCore(url, &ShowHostToast));
        };
        options.CheckUpdate = [] {
            // Without an update service the request does nothing.
            if (const auto updates = Veyra::Common::Ioc::Get_Nullable<Update::IAppUpdateService>()) {
                Veyra::Common::TaskExtensions::ForgetAndDispose(updates->CheckUpdateAsync(false, true));
            }
        };
        options.ShowMessage = [this](const QString& text, const QString& caption) {
            MessageBox(dialogs_).Show(text, caption);
        };
        // The signed-in user's id to the clipboard; without one, the sign-in is offered.
        options.CopyUserId = [this] {
            const auto users = Veyra::Common::Ioc::Get_Nullable<WebService::UserService>();
            // Both a missing user service and a service without a user lead to the sign-in path
            // below.
            if (users && users->User()) {
                Veyra::Common::TaskExtensions::ForgetAndDispose(AppCommands::CopyToClipboardCommandCore(
                    QString::fromStdString(users->User()->Id.ToString('D')), &ShowHostToast));
                // Ends here so that a successful copy is not followed by the sign-in hint and the
                // change of page.
                return;
            }
            // A missing text yields an empty format instead of stopping the navigation below.
            const QString format = Resources::Strings::GetString(u"YouNeedSignInToGetUID").value_or(QString());
            ShowHostToast(Veyra::Common::ToastIcon::Info,
                          Veyra::Common::QStringExtensions::Format(format, {QStringLiteral("Zentra Dadodev")}));
            navigation_.Navigate(QStringLiteral("LoginOrRegisterPage"));
        };
        about_ = std::make_unique<Pages::AboutPageViewModel>(std::move(options));
    }
    return about_.get();
}

QObject* HostPages::Debug()
{
    if (!debug_) {
        Pages::DebugPageViewModel::Options options;
        options.Toast = [](const QString& text) { ShowHostToast(Veyra::Common::ToastIcon::Info, text); };
        options.Notify = [](const QString& text) {
            // The service is looked up at the click, not when the page is made; without it nothing
            // is sent.
            if (const auto notifications = Veyra::Common::Ioc::Get_Nullable<DesktopNotificationService>()) {
                Veyra::Common::TaskExtensions::ForgetAndDispose(notifications->NotifyAsync(
                    text, NotificationType::Message, true, QStringLiteral("Zentra Dadodev")));
            }
        };
        options.ShowMessage = [this](const QString& text, const QString& caption) {
            MessageBox(dialogs_).Show(text, caption);
        };
        // Runs at each call, so it reflects the plugins loaded at that moment, unlike the settings
        // page's list, which is built once.
        options.LoadedPlugins = [this] {
            std::vector<Pages::DebugPageViewModel::LoadedPlugin> loaded;
            for (const auto& plugin : startup_.Plugins) {
                if (!plugin) {
                    continue;
                }
                QString file;
                try {
                    file = plugin->AssemblyLocation();
                } catch (...) {
                    // the process path is not known: the plugin is listed without its file
                }
                // The command holds its own copy of the plugin's pointer, not the loop's
                // reference, so it can still be run after this list has been returned.
                loaded.push_back({plugin->UniqueEnglishName(), file, [plugin](QStringList arguments) {
                                      return plugin->OnCommandRun(std::move(arguments));
                                  }});
            }
            return loaded;
        };
        debug_ = std::make_unique<Pages::DebugPageViewModel>(std::move(options));
    }
    return debug_.get();
}

} // namespace Veyra::Zentrix::Client
