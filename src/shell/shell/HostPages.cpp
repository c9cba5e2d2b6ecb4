// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/HostPages.h"
#include "shell/shell/ContentWindow.h"
#include "shell/shell/DesktopWindowManager.h"
#include "shell/shell/NavigationService.h"
#include "shell/shell/ShellController.h"
#include "ui-kit/view-models/AppCommands.h"
#include "ui-kit/view-models/Dialogs.h"
#include "ui-kit/view-models/ViewModelManager.h"

#include "shell/pages/AboutPageViewModel.h"
#include "shell/pages/DebugPageViewModel.h"
#include "shell/pages/HomePageViewModel.h"
#include "shell/pages/SettingsPageViewModel.h"

#include "common/core/common/IOPath.h"
#include "common/core/common/Ioc.h"
#include "common/core/common/QStringExtensions.h"
#include "common/core/common/TaskExtensions.h"
#include "common/core/settings/ISettings.h"
#include "common/core/toast/IToast.h"
#include "common/core/utils/FilePicker.h"
#include "host/platform/DesktopNotificationService.h"
#include "host/platform/DesktopOperations.h"
#include "host/plugin-host/PluginsCore.h"
#include "host/settings/GeneralSettings.h"
#include "host/settings/TelemetrySettings.h"
#include "host/settings/UISettings.h"
#include "host/startup/IApplication.h"
#include "host/startup/Program.h"
#include "host/startup/Startup.h"
#include "host/update/AppUpdateService.h"
#include "steam-client/settings/SteamSettings.h"
#include "ui-kit/texts/Strings.h"
#include "web-service/client/MicroServiceClient.h"
#include "web-service/client/UserService.h"
#include "web-service/client/WebServiceSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QObject>

#include <atomic>

namespace Veyra::Zentrix::Client {

namespace {
using Veyra::Zentrix::Plugins::Abstractions::PluginPage;

// The view is the one of the view model's type (the shell's view locator).
PluginPage HostPage(const QString& type, std::function<QObject*()> viewModel)
{
    // The function is only stored here, not called: listing the pages makes no view model, and one
    // comes into being when somebody first asks the page for it.
    PluginPage page;
    page.PageType = type;
    page.ViewModel = std::move(viewModel);
    return page;
}

// A page's view model, deleted once the event loop has run: its view may still read it while it
// goes.
std::atomic<bool>& LoopEnded()
{
    // Set once by EndOfLoop and never cleared. It is atomic and made at first use, so the deleters
    // in Shared can read it whenever they run.
    static std::atomic<bool> ended{false};
    return ended;
}

// Hands the view model to a shared pointer whose deleter chooses how it goes. While the event loop
// runs, the last owner to let go only posts the deletion; once the loop has ended or the
// application object is gone, nobody would carry out a posted deletion, so the object is deleted
// on the spot.
template <class T>
std::shared_ptr<T> Shared(std::unique_ptr<T> viewModel)
{
    return std::shared_ptr<T>(viewModel.release(), [](T* left) {
        if (LoopEnded().load() || QCoreApplication::instance() == nullptr) {
            delete left;
        } else {
            // The object outlives this call until control is back in the event loop, so bindings
            // of a view that is being torn down can still read it.
            left->deleteLater();
        }
    });
}

// A plain function without state, so that its address can be passed to the AppCommands calls
// below. The toast service is looked up at each call; where there is none the message is dropped
// without a sign.
void ShowHostToast(Veyra::Common::ToastIcon icon, const QString& text)
{
    if (const auto toast = Veyra::Common::Ioc::Get_Nullable<Veyra::Common::IToast>()) {
        toast->Show(icon, text);
    }
}
} // namespace

// Stores the references and makes nothing: the view models are built on first request. All five
// objects must outlive this one, because the callbacks handed to the view models reach them
// through it.
HostPages::HostPages(Startup& startup, NavigationService& navigation, IDialogPresenter& dialogs, ShellController& shell,
                     IViewModelManager& viewModels)
    : startup_(startup), navigation_(navigation), dialogs_(dialogs), shell_(shell), viewModels_(viewModels)
{
}

// To be called when the event loop has ended and while the application object still exists, since
// it delivers posted events itself.
void HostPages::EndOfLoop()
{
    // The flag comes first: a view model let go from now on is deleted at once, also one that is
    // released by a deletion carried out in the next line.
    LoopEnded().store(true);
    // A null receiver means every object: the deletions that Shared had already posted are carried
    // out now, as no loop is left to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Lets go of the view model of the page that was left, so the next visit asks for one again with
// freshly read options. The home page is not among the cases: its model, with the content it has
// loaded, stays for the next visit. An unknown name does nothing.
void HostPages::PageLeft(const QString& page)
{
    const auto release = [](auto& viewModel) {
        // Moving the pointer out empties the member before Dispose runs. A request for the page
        // during Dispose therefore does not get the model that is going, and leaving a page twice,
        // or one never opened, finds null and does nothing. The reference held here ends with this
        // block, after Dispose.
        if (auto left = std::move(viewModel)) {
            left->Dispose();
        }
    };
    if (page == SettingsPage()) {
        release(settings_);
    } else if (page == AboutPage()) {
        release(about_);
    } else if (page == DebugPage()) {
        release(debug_);
    }
}

// The settings, about and debug models still held are let go here through the deleter of Shared:
// deleted directly if EndOfLoop has run, otherwise only posted for deletion. EndOfLoop therefore
// belongs before this.
HostPages::~HostPages() = default;

// The four built-in pages. Each entry's function captures this object, so the returned pages must
// not be asked for a view model after it is gone. The functions return plain pointers; ownership
// stays with the members here.
std::vector<PluginPage> HostPages::Pages()
{
    return {HostPage(HomePage(), [this] { return Home(); }), HostPage(SettingsPage(), [this] { return Settings(); }),
            HostPage(AboutPage(), [this] { return About(); }), HostPage(DebugPage(), [this] { return Debug(); })};
}

QCoro::Task<> HostPages::RefreshHomeContent()
{
    // Before the home page has been asked for there is no model, and the task ends at once with
    // nothing loaded. No model is made for the sake of a refresh, because Home() starts a load
    // itself when it makes one.
    if (auto* home = qobject_cast<Pages::HomePageViewModel*>(home_.get())) {
        co_await home->GetServerContent();
    }
}

QObject* HostPages::Home()
{
    // Made at the first request and kept from then on. Whatever is read below outside a callback
    // (the client's availability, the two base addresses) is therefore read once and does not
    // follow later changes of the settings.
    if (!home_) {
        Pages::HomePageViewModel::Options options;
        // Unlike ShowHostToast, which looks the service up at every message, this model gets the
        // service found now, possibly none.
        options.Toast = Veyra::Common::Ioc::Get_Nullable<Veyra::Common::IToast>();
        options.Navigate = [this](const QString& page) { navigation_.Navigate(page); };
        // The articles and banners come from the web service's content endpoints; without a
        // configured service the page says so.
        const auto client = Veyra::Common::Ioc::Get_Nullable<WebService::MicroServiceClient>();
        // Without an available client Order and Advertisements stay unset, and that is how the
        // model can tell that no service is configured.
        if (client && client->IsAvailable()) {
            // The callbacks hold the client weakly: this model stays for as long as HostPages
            // keeps it and must not keep the client alive with it.
            const std::weak_ptr<WebService::MicroServiceClient> weak = client;
            options.Order =
                [weak]() -> QCoro::Task<WebService::ApiRsp<Veyra::Common::PagedModel<WebService::ArticleItemDTO>>> {
                // The locked pointer lives in the coroutine until the request is answered, so the
                // client cannot go in the middle of a call. If it has gone before, the answer is
                // the ClientException response below instead of a thrown error.
                if (const auto service = weak.lock()) {
                    co_return co_await service->Order(std::nullopt, 1, 1, 10);
                }
                co_return WebService::ApiRsp<Veyra::Common::PagedModel<WebService::ArticleItemDTO>>(
                    WebService::ApiRspCode::ClientException);
            };
            options.Advertisements = [weak](WebService::AdvertisementType type)
                -> QCoro::Task<WebService::ApiRsp<std::vector<WebService::AdvertisementDTO>>> {
                // The same pattern as in Order: locked for the length of the request, and an error
                // response when the client is gone.
                if (const auto service = weak.lock()) {
                    co_return co_await service->All(type);
                }
                co_return WebService::ApiRsp<std::vector<WebService::AdvertisementDTO>>(
                    WebService::ApiRspCode::ClientException);
            };
        }
        // A setting without a value reaches the model as an empty string, here and for the
        // website's address.
        options.ServiceBase = WebServiceSettings::ApiBaseUrl().Value().value_or(QString());
        options.WebsiteBase = WebServiceSettings::OfficialSiteUrl().Value().value_or(QString());
        options.OpenBrowser = [](const QString& url) {
            Veyra::Common::TaskExtensions::ForgetAndDispose(AppCommands::OpenBrowserCommandCore(url, &ShowHostToast));
        };
        options.ServiceSettingsFile = QDir::toNativeSeparators(
            SettingsStoreDetail::FileLocation(typeid(WebServiceSettings_), WebServiceSettings_::Name, std::nullopt));
        auto model = std::make_unique<Pages::HomePageViewModel>(std::move(options));
        // Asked for once, as part of making the model; later calls of Home() return the kept model
        // without loading again, and a new load goes through RefreshHomeContent.
        model->getServerContent();
        // This model does not go through Shared: PageLeft never releases it, so it has no view to
        // outlast while the loop runs.
        home_ = std::move(model);
    }
    return home_.get();
}

QObject* HostPages::Settings()
{
    if (!settings_) {
        // The view model manager is given a function that makes the model, not the model itself.
        // The options are put together inside it, so a model made after PageLeft sees the plugins
        // and settings of that moment.
        settings_ = viewModels_.Get<Pages::SettingsPageViewModel>([this] {
            auto model = std::make_unique<Pages::SettingsPageViewModel>(SettingsOptions());
            // The sponsors' switch follows the signed-in user.
            if (const auto users = Veyra::Common::Ioc::Get_Nullable<WebService::UserService>()) {
                // The model is the receiver of the connection, so Qt removes the connection when
                // the model is deleted and a user change after that reaches nobody. The
                // notification makes the page read its choices again, among them whether the
                // advertisement switch is available.
                QObject::connect(users.get(), &WebService::UserService::UserChanged, model.get(),
                                 &Pages::SettingsPageViewModel::NotifyChoicesChanged);
            }
            return Shared(std::move(model));
        });
    }
    return settings_.get();
}

// Puts together everything the settings page may read or change. Values are passed as pairs of
// functions that go to the setting at each call, so the page shows the current state and holds no
// copy. The plugin list is different: it is filled once, here. Several functions capture this
// object, which must outlive the model.
Pages::SettingsPageViewModel::Options HostPages::SettingsOptions()
{
    {
        Pages::SettingsPageViewModel::Options options;
        options.Toast = Veyra::Common::Ioc::Get_Nullable<Veyra::Common::IToast>();
        // Translates the page's folder names into paths. A name that is not one of the three falls
        // through to the program's own directory: "Logs" gives the log directory, while "Program"
        // or a misspelt "logs" gives the base directory.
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
        // A task only in form: there is no co_await, since Show returns with the answer after
        // waiting in its own event loop. Only OK counts as consent; any other way out of the box
        // gives false.
        options.Confirm = [this](QString text, QString caption) -> QCoro::Task<bool> {
            MessageBox box(dialogs_);
            co_return box.Show(text, caption, MessageBoxButton::OKCancel) == MessageBoxResult::OK;
        };
        // Offers one file type made of the given name and its patterns. No file picked gives an
        // empty optional, which the page must tell apart from a path.
        options.PickFile = [](QString filterName, QStringList patterns) -> QCoro::Task<std::optional<QString>> {
            Veyra::Common::PickOptions pick;
            pick.FileTypes = std::make_shared<Veyra::Common::FilePickerFileType>(
                std::vector<std::pair<QString, QStringList>>{{filterName, patterns}});
            const auto file = co_await Veyra::Common::FilePicker::PickAsync(pick);
            co_return file ? std::optional<QString>(file->FullPath()) : std::nullopt;
        };
        options.GetSteamProgramPath = [] { return SteamSettings::SteamProgramPath().Value(); };
        // The text is wrapped as a present value even when it is empty, so clearing the field
        // stores an empty string and not a missing value. The other text settings below are
        // written in the same way.
        options.SetSteamProgramPath = [](const QString& path) {
            SteamSettings::SteamProgramPath().SetValue(std::optional<QString>(path));
        };
        options.GetLanguage = [] { return UISettings::Language().Value(); };
        options.SetLanguage = [](const QString& culture) { UISettings::Language().SetValue(std::optional(culture)); };
        options.SetFontName = [](const QString& font) { UISettings::FontName().SetValue(std::optional(font)); };
        options.GetFontName = [] { return UISettings::FontName().Value(); };
        using Switch = Pages::SettingsPageViewModel::SwitchOption;
        using List = Pages::SettingsPageViewModel::ListOption;
        using Slider = Pages::SettingsPageViewModel::SliderOption;
        // The settings properties live as long as the program.
        const auto boolSetting = [](auto* property) {
            // The parameter is generic because the settings' property types differ; the two
            // function objects hide the type, so every switch has the same shape. Only the pointer
            // is captured, never the value, hence each read is current.
            return std::pair{std::function<bool()>([property] { return property->Value(); }),
                             std::function<void(bool)>([property](bool on) { property->SetValue(on); })};
        };
        // Appends one row. It holds `options` by reference and is meant for use within this method
        // only. The rows keep the order of the calls. `atNextStart` marks a setting that is read
        // only at the program's start: true for GPU, false for TrayIcon, which acts at once.
        const auto addSwitch = [&options, &boolSetting](QString key, QString section, QString label,
                                                        QString description, auto* property, bool atNextStart) {
            auto [get, set] = boolSetting(property);
            options.Switches.push_back(Switch{std::move(key), std::move(section), std::move(label),
                                              std::move(description), std::move(get), std::move(set), atNextStart});
        };
        // General: the telemetry is started with the program; the logon entry and the tray icon
        // follow their switches at once (App subscribes to them).
        addSwitch(QStringLiteral("SendUsageStatistics"), QStringLiteral("general"),
                  QString::fromLatin1(TelemetrySettings::SendUsageStatisticsLabelKey), QString(),
                  &TelemetrySettings::SendUsageStatistics(), true);
        addSwitch(QStringLiteral("AutoRunOnStartup"), QStringLiteral("general"),
                  QStringLiteral("Settings_General_StartAutoRun"), QString(), &GeneralSettings::AutoRunOnStartup(),
                  false);
        addSwitch(QStringLiteral("MinimizeOnStartup"), QStringLiteral("general"),
                  QStringLiteral("Settings_General_RuningMinimize"), QString(), &GeneralSettings::MinimizeOnStartup(),
                  false);
        addSwitch(QStringLiteral("TrayIcon"), QStringLiteral("general"),
                  QStringLiteral("Settings_General_EnableTrayIcon"),
                  QStringLiteral("Settings_General_EnableTrayIcon_Tip"), &GeneralSettings::TrayIcon(), false);
        addSwitch(QStringLiteral("AutoCheckAppUpdate"), QStringLiteral("general"),
                  QStringLiteral("Settings_General_AutoCheckUpdate"), QString(), &GeneralSettings::AutoCheckAppUpdate(),
                  true);
        addSwitch(QStringLiteral("GPU"), QStringLiteral("general"), QStringLiteral("Settings_General_UseGPURendering"),
                  QString(), &GeneralSettings::GPU(), true);
        // Display.
        addSwitch(QStringLiteral("UseSystemThemeAccent"), QStringLiteral("accent"),
                  QStringLiteral("Settings_UI_FollowSystemAccent"), QString(), &UISettings::UseSystemThemeAccent(),
                  false);
        // "Turn off all ads": the advertisement setting shown the other way round, for sponsors
        // only (signed in, with the sponsor's user type).
        addSwitch(QStringLiteral("IsShowAdvertisement"), QStringLiteral("display"),
                  QStringLiteral("Advertisement_NoShow"), QStringLiteral("Advertisement_NoShow_Tip"),
                  &UISettings::IsShowAdvertisement(), false);
        // back() is the row added just above. These two assignments must follow it directly: an
        // addSwitch in between would move the inversion and the sponsor condition to another
        // switch.
        options.Switches.back().Inverted = true;
        // Evaluated whenever the page asks, not once: signing in or out changes the answer, and
        // the UserChanged connection in Settings() makes the page ask again. No user service, no
        // signed-in user or another user type all give false.
        options.Switches.back().Available = [] {
            const auto users = Veyra::Common::Ioc::Get_Nullable<WebService::UserService>();
            return users && users->IsAuthenticated() && users->User() && static_cast<int>(users->User()->UserType) == 2;
        };
        addSwitch(QStringLiteral("WindowBackgroundCustomImage"), QStringLiteral("background"),
                  QStringLiteral("Settings_UI_CustomBackgroundImage"), QString(),
                  &UISettings::WindowBackgroundCustomImage(), false);
        // The item's text is read from the tables whenever the page reads its choices.
        const auto item = [](int value, const QString& key) {
            // A choice carries the number to be stored and the key of its text. With the key
            // instead of the text, a change of language needs no new list.
            return QVariant(QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("nameKey"), key}});
        };
        {
            List channel;
            channel.Key = QStringLiteral("UpdateChannel");
            channel.Section = QStringLiteral("general");
            channel.LabelKey = QStringLiteral("Settings_General_UpdateChannel");
            channel.AtNextStart = false;
            // The numbers are those of the stored enumeration, not positions in the list: the
            // fourth choice is 255, so Get returns 255 for it and Set expects 255, not 3. The
            // order here is only the order shown.
            channel.Items = {item(0, QStringLiteral("UpdateChannelType_Auto")),
                             item(1, QStringLiteral("UpdateChannelType_GitHub")),
                             item(2, QStringLiteral("UpdateChannelType_Gitee")),
                             item(255, QStringLiteral("UpdateChannelType_Official"))};
            channel.Get = [] { return static_cast<int>(GeneralSettings::UpdateChannel().Value()); };
            // The cast checks nothing, so only numbers from Items may come in. The same holds for
            // the other lists and for SetTheme.
            channel.Set = [](int value) {
                GeneralSettings::UpdateChannel().SetValue(static_cast<WebService::UpdateChannelType>(value));
            };
            options.Lists.push_back(std::move(channel));
        }
        {
            List material;
            material.Key = QStringLiteral("WindowBackgroundMaterial");
            material.Section = QStringLiteral("display");
            material.LabelKey = QStringLiteral("Settings_UI_WindowTransparencyMaterial");
            // No Linux desktop gives Mica, acrylic or blur behind a window of ours: the choice is
            // kept for the file's sake but shown switched off, with the reason.
            material.UnavailableKey = QStringLiteral("Settings_UI_MaterialUnavailable");
            // The choices come from the page's own table, so a material added there appears here
            // by itself. Its text key is the prefix followed by the entry's name, and a text under
            // that key has to exist in the tables.
            for (const QVariant& entry : Pages::SettingsPageViewModel::Materials()) {
                const QVariantMap map = entry.toMap();
                const int value = map.value(QStringLiteral("value")).toInt();
                material.Items.append(item(value, QStringLiteral("WindowBackgroundMaterial_") +
                                                      map.value(QStringLiteral("name")).toString()));
            }
            material.Get = [] { return static_cast<int>(UISettings::WindowBackgroundMaterial().Value()); };
            material.Set = [](int value) {
                UISettings::WindowBackgroundMaterial().SetValue(static_cast<WindowBackgroundMaterial>(value));
            };
            options.Lists.push_back(std::move(material));
        }
        {
            List stretch;
            stretch.Key = QStringLiteral("WindowBackgroundCustomImageStretch");
            stretch.Section = QStringLiteral("background");
            stretch.LabelKey = QStringLiteral("Settings_UI_BackgroundImageStretch");
            // Again number and position differ: Fill is shown first but has the value 1, None
            // comes second with the value 0. Sorting or renumbering the entries must keep each key
            // with its number.
            stretch.Items = {item(1, QStringLiteral("ImageStretchMode_Fill")),
                             item(0, QStringLiteral("ImageStretchMode_None")),
                             item(2, QStringLiteral("ImageStretchMode_Uniform")),
                             item(3, QStringLiteral("ImageStretchMode_UniformToFill"))};
            stretch.Get = [] { return static_cast<int>(UISettings::WindowBackgroundCustomImageStretch().Value()); };
            stretch.Set = [](int value) {
                UISettings::WindowBackgroundCustomImageStretch().SetValue(static_cast<ImageStretchMode>(value));
            };
            options.Lists.push_back(std::move(stretch));
        }
        // Opacity runs from 0 to 1 in steps of 0.05, which makes 20 steps from one end to the
        // other; 0.5 is the tenth. The same scale is used for the image's opacity below.
        options.Sliders.push_back(Slider{QStringLiteral("WindowBackgroundOpacity"), QStringLiteral("display"),
                                         QStringLiteral("Settings_UI_BackgroundOpacity"), 0, 1, 0.05,
                                         [] { return UISettings::WindowBackgroundOpacity().Value(); },
                                         [](double value) { UISettings::WindowBackgroundOpacity().SetValue(value); }});
        options.Sliders.push_back(
            Slider{QStringLiteral("WindowBackgroundCustomImageOpacity"), QStringLiteral("background"),
                   QStringLiteral("Settings_UI_BackgroundImageOpacity"), 0, 1, 0.05,
                   [] { return UISettings::WindowBackgroundCustomImageOpacity().Value(); },
                   [](double value) { UISettings::WindowBackgroundCustomImageOpacity().SetValue(value); }});
        options.GetTheme = [] { return static_cast<int>(UISettings::Theme().Value()); };
        options.SetTheme = [](int theme) { UISettings::Theme().SetValue(static_cast<AppTheme>(theme)); };
        options.GetAccent = [] { return UISettings::ThemeAccent().Value().value_or(QString()); };
        // Choosing a colour also ends following the system's accent. The switch is turned off
        // first, so whoever reacts to the change of ThemeAccent already reads that the person's
        // own colour applies.
        options.SetAccent = [](const QString& accent) {
            UISettings::UseSystemThemeAccent().SetValue(false);
            UISettings::ThemeAccent().SetValue(std::optional<QString>(accent));
        };
        // The tabs belong to the shell. The page asks for them at each call and moves them there
        // too, so it holds no order of its own that could differ from the menu.
        options.MenuTabs = [this] { return shell_.Tabs(); };
        options.MoveMenuTab = [this](int from, int to) { shell_.MoveTab(from, to); };
        options.GetStartPageId = [] { return UISettings::StartDefaultPageName().Value(); };
        options.SetStartPageId = [](const QString& id) {
            UISettings::StartDefaultPageName().SetValue(std::optional<QString>(id));
        };
        options.PluginsRoot = Program::BaseDirectory() + QStringLiteral("/Plugins");
        // Makes one row of the plugin list. The unique English name goes along beside the display
        // name, as a name that does not depend on the language.
        const auto entryOf = [](const Veyra::Zentrix::Plugins::Abstractions::IPlugin& plugin, bool disabled) {
            return Pages::SettingsPageViewModel::PluginEntry{QString::fromStdString(plugin.Id().ToString('D')),
                                                             plugin.Name(), plugin.AssemblyLocation(), disabled,
                                                             plugin.UniqueEnglishName()};
        };
        // Every plugin, the disabled ones too, when the plugin host kept them.
        if (startup_.AllPlugins) {
            for (const auto& result : *startup_.AllPlugins) {
                // An entry may be null or have no plugin in it; such an entry has nothing to show
                // and is left out. The disabled state comes from the result, not from the setting,
                // so it tells how the plugin was treated when it was loaded.
                if (result && result->Data()) {
                    options.Plugins.push_back(entryOf(*result->Data(), result->IsDisable()));
                }
            }
        } else {
            // Only the running plugins are known in this case, hence each is listed as not
            // disabled.
            for (const auto& plugin : startup_.Plugins) {
                if (plugin) {
                    options.Plugins.push_back(entryOf(*plugin, false));
                }
            }
        }
        // Changes the stored set of disabled plugins by one name. It touches only the setting: the
        // entries in options.Plugins and the plugins already loaded stay as they are.
        options.SetPluginDisabled = [](const QString& name, bool disable) {
            auto current = GeneralSettings::DisablePlugins().Value();
            // Works on a copy, since the setting hands out a pointer to its own set: adding to
            // that one would change the stored value before SetValue is called. A missing set
            // counts as empty.
            auto names =
                current ? std::make_shared<OrderedSet<QString>>(*current) : std::make_shared<OrderedSet<QString>>();
            // Add and Remove tell whether the set really changed, and only then is it written.
            // With {A} stored, disabling A changes nothing and writes nothing; disabling B writes
            // {A, B}, and enabling B again writes {A}.
            const bool changed = disable ? names->Add(name) : names->Remove(name);
            if (changed) {
                GeneralSettings::DisablePlugins().SetValue(names);
            }
        };
        options.GetSteamParameter = [] { return SteamSettings::SteamStratParameter().Value(); };
        options.SetSteamParameter = [](const QString& value) {
            SteamSettings::SteamStratParameter().SetValue(std::optional<QString>(value));
        };
        // ShowDialog waits for the answer, so `input` can live in this coroutine: the dialog
        // refers to it no longer than the call lasts. The present value is put in beforehand, so
        // the person edits it instead of typing it anew.
        options.EditText = [this](QString title, QString hint, QString value) -> QCoro::Task<std::optional<QString>> {
            TextBoxWindowViewModel input;
            input.SetTitle(title);
            input.Description = hint;
            input.Value = value;
            co_return TextBoxWindowViewModel::ShowDialog(dialogs_, input);
        };
        options.PickImage = []() -> QCoro::Task<std::optional<QString>> {
            Veyra::Common::PickOptions pick;
            // Which files count as images is the platform service's decision. Without that service
            // the file types stay unset and the picker opens without this filter.
            if (const auto picker = Veyra::Common::Ioc::Get_Nullable<Veyra::Common::IFilePickerPlatformService>()) {
                pick.FileTypes = picker->Images();
            }
            const auto file = co_await Veyra::Common::FilePicker::PickAsync(pick);
            co_return file ? std::optional<QString>(file->FullPath()) : std::nullopt;
        };
        // An empty optional means back to the default picture, and the default's path is then
        // written out as the value. A given path is stored as it is; the file is not looked at
        // here.
        options.SetBackgroundImage = [](const std::optional<QString>& path) {
            UISettings::WindowBackgroundCustomImagePath().SetValue(
                path ? path : std::optional<QString>(IUISettings::DefaultWindowBackgroundCustomImagePath()));
        };
        options.GetBackgroundImage = [] {
            return UISettings::WindowBackgroundCustomImagePath().Value().value_or(QString());
        };
        return options;
    }
}

QObject* HostPages::About()
{
    if (!about_) {
        // Made like the settings model: on request, through the manager, with the deleter of
        // Shared, and let go again in PageLeft.
        about_ = viewModels_.Get<Pages::AboutPageViewModel>(
            [this] { return Shared(std::make_unique<Pages::AboutPageViewModel>(AboutOptions())); });
    }
    return about_.get();
}

Pages::AboutPageViewModel::Options HostPages::AboutOptions()
{
    {
        Pages::AboutPageViewModel::Options options;
        // The task is started and not waited for, so the click returns at once; anything to be
        // reported reaches the person through the toast function.
        options.OpenUrl = [](const QString& url) {
            Veyra::Common::TaskExtensions::ForgetAndDispose(AppCommands::OpenBrowserCommandCore(url, &ShowHostToast));
        };
        // The check reports what it found (up to date, a new version, a failure); without an
        // update service the page says that none is configured.
        options.CheckUpdate = [] {
            // Both services are looked up at each click, so one that has become available since
            // the page was opened is used. The client is only asked whether a service can be
            // reached at all; the check itself is the update service's.
            const auto updates = Veyra::Common::Ioc::Get_Nullable<Update::IAppUpdateService>();
            const auto client = Veyra::Common::Ioc::Get_Nullable<WebService::MicroServiceClient>();
            if (!updates || !client || !client->IsAvailable()) {
                ShowHostToast(Veyra::Common::ToastIcon::Warning,
                              Resources::Strings::GetString(u"About_CheckUpdateNoService").value_or(QString()));
                return;
            }
            // The update service says "Checking for updates…", once per check.
            Veyra::Common::TaskExtensions::ForgetAndDispose(updates->CheckUpdateAsync(true, true));
        };
        options.WebsiteBase = WebServiceSettings::OfficialSiteUrl().Value().value_or(QString());
        // Show returns once the box has been answered, so the temporary MessageBox lives exactly
        // as long as it is needed. The dialog presenter is reached through this object, as in
        // Confirm.
        options.ShowMessage = [this](const QString& text, const QString& caption) {
            MessageBox(dialogs_).Show(text, caption);
        };
        // The signed-in user's id to the clipboard; without one, the sign-in is offered.
        options.CopyUserId = [this] {
            const auto users = Veyra::Common::Ioc::Get_Nullable<WebService::UserService>();
            // The test is for a user whose id can be copied, not for IsAuthenticated, because the
            // id is all that is needed. The user is read at each call, so the same button follows
            // a sign-in without a new model.
            if (users && users->User()) {
                Veyra::Common::TaskExtensions::ForgetAndDispose(AppCommands::CopyToClipboardCommandCore(
                    QString::fromStdString(users->User()->Id.ToString('D')), &ShowHostToast));
                return;
            }
            // The text holds a placeholder that Format fills in. If the tables lack the text, the
            // format is empty and the toast has no words, but the sign-in page still opens.
            const QString format = Resources::Strings::GetString(u"YouNeedSignInToGetUID").value_or(QString());
            ShowHostToast(Veyra::Common::ToastIcon::Info,
                          Veyra::Common::QStringExtensions::Format(format, {QStringLiteral("Zentra Dadodev")}));
            navigation_.Navigate(QStringLiteral("LoginOrRegisterPage"));
        };
        return options;
    }
}

QObject* HostPages::Debug()
{
    if (!debug_) {
        // Made on request and released in PageLeft like the settings and about models, so nothing
        // typed or listed on the debug page is kept between two visits.
        debug_ = viewModels_.Get<Pages::DebugPageViewModel>(
            [this] { return Shared(std::make_unique<Pages::DebugPageViewModel>(DebugOptions())); });
    }
    return debug_.get();
}

Pages::DebugPageViewModel::Options HostPages::DebugOptions()
{
    {
        Pages::DebugPageViewModel::Options options;
        options.Toast = [](const QString& text) { ShowHostToast(Veyra::Common::ToastIcon::Info, text); };
        options.Notify = [](const QString& text) {
            // Without a notification service the button does nothing; there is no toast in its
            // place. With one, the notification is sent without waiting for the result.
            if (const auto notifications = Veyra::Common::Ioc::Get_Nullable<DesktopNotificationService>()) {
                Veyra::Common::TaskExtensions::ForgetAndDispose(notifications->NotifyAsync(
                    text, NotificationType::Message, true, QStringLiteral("Zentra Dadodev")));
            }
        };
        options.ShowMessage = [this](const QString& text, const QString& caption) {
            MessageBox(dialogs_).Show(text, caption);
        };
        options.ShowTextDialog = [this](QString title, QString text,
                                        bool withOption) -> QCoro::Task<std::optional<QString>> {
            TextBoxWindowViewModel input;
            input.SetTitle(title);
            input.Description = text;
            // With the option on, the same text serves twice: as the description and as the hint
            // inside the empty field. The value stays unset either way, so the person starts with
            // an empty input.
            if (withOption) {
                input.Placeholder = text;
            }
            co_return TextBoxWindowViewModel::ShowDialog(dialogs_, input);
        };
        options.OpenSettingsWindow = []() -> QCoro::Task<> {
            // Asks for the concrete window manager, because ShowAsync belongs to it and not to the
            // dialog interface held here. The empty title leaves the window's title alone, and as
            // the window is not opened as a dialog the task does not wait for it to close. If such
            // a window is open already it comes to the front with its old view model, and the one
            // made here goes unused.
            if (const auto windows = Veyra::Common::Ioc::Get_Nullable<DesktopWindowManagerImpl>()) {
                co_await windows->ShowAsync(AppEndPoint::Content,
                                            std::make_shared<ContentWindowViewModel>(QStringLiteral("SettingsPage")),
                                            QString(), ResizeMode::CanResize);
            }
        };
        // Built anew at each call from the running plugins; the disabled ones, which the settings
        // page may list, are not part of it.
        options.LoadedPlugins = [this] {
            std::vector<Pages::DebugPageViewModel::LoadedPlugin> loaded;
            for (const auto& plugin : startup_.Plugins) {
                if (!plugin) {
                    continue;
                }
                // Declared outside the try block so that it is still there, and empty, after a
                // failed lookup: one plugin without a known path must not cost the whole list.
                QString file;
                try {
                    file = plugin->AssemblyLocation();
                } catch (...) {
                    // the process path is not known: the plugin is listed without its file
                }
                // The function captures its own copy of the pointer, not the loop's reference, so
                // the command can be run long after this loop has ended. The arguments are moved
                // on to the plugin, and its result is returned as it is.
                loaded.push_back({plugin->UniqueEnglishName(), file, [plugin](QStringList arguments) {
                                      return plugin->OnCommandRun(std::move(arguments));
                                  }});
            }
            return loaded;
        };
        return options;
    }
}

} // namespace Veyra::Zentrix::Client
