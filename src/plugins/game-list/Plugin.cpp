// SPDX-License-Identifier: GPL-3.0-or-later
// Identity of the game-library plugin, and its wiring into the host.
#include "plugins/game-list/Plugin.h"

#include "plugins/game-list/qml/GameListViews.h"
#include "plugins/game-list/services/GameLibraryService.h"
#include "plugins/game-list/services/GameLibrarySettings.h"
#include "plugins/game-list/services/GameListTexts.h"
#include "plugins/game-list/services/GameSaveServices.h"
#include "plugins/game-list/services/SteamCacheWatch.h"
#include "plugins/game-list/viewmodels/AppWindowViewModels.h"
#include "plugins/game-list/viewmodels/GameListEnvironment.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/common/TaskExtensions.h"
#include "common/core/http/ImageHttpClientService.h"
#include "common/core/toast/IToast.h"
#include "common/core/utils/Browser.h"
#include "common/core/utils/FilePicker.h"
#include "common/core/utils/MessageBox.h"
#include "plugin-api/AppMainWindow.h"
#include "plugin-api/IDesktopServices.h"
#include "plugin-api/IPartialGameLibrarySettings.h"
#include "plugin-api/IPluginHost.h"
#include "plugin-api/PluginSettingsEntry.h"
#include "plugin-api/PluginTexts.h"
#include "steam-client/bridge/SteamworksLocalApiService.h"
#include "steam-client/connect/SteamConnectService.h"
#include "steam-client/local/SteamInstall.h"
#include "steam-client/local/SteamServiceImpl.h"
#include "steam-client/settings/SteamSettings.h"
#include "ui-kit/texts/ResourceService.h"
#include "ui-kit/view-models/Dialogs.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QWindow>

#include <limits>
#include <stdexcept>

namespace Veyra::Zentrix::Plugins::GameList {

using Client::GameLibrarySettings;

namespace {

// The host's view of the library settings, read at each call.
class PartialGameLibrarySettings final : public Client::IPartialGameLibrarySettings
{
public:
    // The value is fetched from the settings on each call and nothing is cached here, so a changed
    // setting shows at the host's next question.
    bool IsAutoAFKApps() const override { return GameLibrarySettings::IsAutoAFKApps().Value(); }
    std::vector<std::pair<std::uint32_t, QString>> AFKAppList() const override
    {
        std::vector<std::pair<std::uint32_t, QString>> apps;
        // The stored list can be null, in which case the host gets an empty vector. Otherwise the
        // pairs are copied out in the list's own order.
        if (const auto list = GameLibrarySettings::AFKAppList().Value()) {
            for (const auto& [id, name] : *list)
                apps.emplace_back(id, name);
        }
        return apps;
    }
    std::map<std::uint32_t, std::string> HideGameList() const override { return GameLibrarySettings::HiddenApps(); }
};

// A window choice for the per-app child process. Mode 0 with app id 0 is the state before any
// command has been accepted.
struct ChosenWindow {
    int Mode = 0;
    int AppId = 0;
};

// One instance for the whole process, made on first use. OnCommandRun writes it and the two
// ForTesting accessors read it back.
ChosenWindow& Chosen()
{
    static ChosenWindow chosen;
    return chosen;
}

// Null both when no Steam service is registered and when the registered one is not a
// SteamServiceImpl, so callers must test the result. It is looked up anew on each call, which lets
// the environment's functions hold no pointer of their own.
std::shared_ptr<SteamClient::SteamServiceImpl> SteamService()
{
    return std::dynamic_pointer_cast<SteamClient::SteamServiceImpl>(Common::Ioc::Get_Nullable<Client::ISteamService>());
}

// The signed-in user of the running Steam, else the most recent of Steam's remembered accounts.
std::optional<SteamClient::SteamUser> CurrentSteamUser()
{
    if (const auto connect = Common::Ioc::Get_Nullable<Client::SteamConnectService>()) {
        // An id of 0 counts as nobody signed in, so the search goes on to the remembered accounts.
        if (const auto user = connect->CurrentSteamUser(); user && user->SteamId64 != 0) {
            // Just the id is filled in on this path and the other fields keep their defaults. A
            // caller that needs more than SteamId64 can't count on finding it here.
            SteamClient::SteamUser steamUser;
            steamUser.SteamId64 = static_cast<std::int64_t>(user->SteamId64);
            return steamUser;
        }
    }
    const auto steam = SteamService();
    std::vector<SteamClient::SteamUser> users;
    // No Steam service and an unreadable account list end alike in an empty result. So does a list
    // in which no account is marked most recent.
    if (!steam || !SteamClient::TryGetRememberUserList(steam->SteamDirPath(), users))
        return std::nullopt;
    for (const auto& user : users) {
        if (user.MostRecent)
            return user;
    }
    return std::nullopt;
}

constexpr auto MessageBoxTitle = u"Zentra Dadodev";

// The host's message box with its "don't ask again" box, which keeps the choice where the host
// keeps it (its UI settings). Where the host shows no dialogs of its own, the plain box asks
// (without the check box) unless the choice was remembered before.
QCoro::Task<bool> ConfirmRemembered(QString text, Client::DontPromptType key)
{
    const auto remembered = Common::Ioc::Get_Nullable<Client::DontPromptStore>();
    // Without a registered store a default one stands in. Its Contains may then be empty, which is
    // why it is tested before the call further down.
    const Client::DontPromptStore store = remembered ? *remembered : Client::DontPromptStore{};
    if (const auto presenter = Common::Ioc::Get_Nullable<Client::IDialogPresenter>()) {
        Client::MessageBox box(*presenter, nullptr, store);
        // Anything but OK is a no, so a cancelled box returns false.
        co_return box.Show(text, QString::fromUtf16(MessageBoxTitle), Client::MessageBoxButton::OKCancel,
                           Client::MessageBoxImage::None, key) == Client::MessageBoxResult::OK;
    }
    // A remembered choice answers yes at once. The plain box below gets no key, so an answer given
    // there is not stored.
    if (store.Contains && store.Contains(key))
        co_return true;
    const auto result =
        Common::MessageBox::ShowCore(false, text, QString::fromUtf16(MessageBoxTitle),
                                     static_cast<std::int32_t>(Common::MessageBoxButton::OKCancel), 0, 0, 0);
    co_return result == Common::MessageBoxResult::OK;
}

// Fills the shared environment through which the view models reach the host. Most entries look
// their service up when they are called, so a missing service gives false, an empty value or no
// action instead of a failure. Library, Connect and SteamGrid are taken once, here, so those
// services must be available before this runs.
void FillEnvironment(const QString& appDataDirectory)
{
    auto& env = GameListEnvironment::Current();
    env.Library = GameLibraryService::Current();
    // The environment gets a bare pointer and the temporary shared pointer ends with this
    // statement, so the container has to keep the service alive.
    env.Connect = Common::Ioc::Get_Nullable<Client::SteamConnectService>().get();
    env.Toast = [](ToastKind kind, const QString& text) {
        // The kind is turned into an icon by its number alone, so ToastKind and ToastIcon must
        // keep matching values.
        if (const auto toast = Common::Ioc::Get_Nullable<Common::IToast>())
            toast->Show(static_cast<Common::ToastIcon>(kind), text);
    };
    // The text is taken by value because this is a coroutine: its parameters live in the
    // coroutine's frame, while a reference could dangle after a suspension. The lambda captures
    // nothing for the same reason.
    env.Confirm = [](QString text, bool withCancel) -> QCoro::Task<bool> {
        // The host's own dialog where it shows one, else the plain box.
        if (const auto presenter = Common::Ioc::Get_Nullable<Client::IDialogPresenter>()) {
            Client::MessageBox box(*presenter);
            co_return box.Show(text, QString::fromUtf16(MessageBoxTitle),
                               withCancel ? Client::MessageBoxButton::OKCancel : Client::MessageBoxButton::OK) ==
                Client::MessageBoxResult::OK;
        }
        const auto button = withCancel ? Common::MessageBoxButton::OKCancel : Common::MessageBoxButton::OK;
        const auto result = Common::MessageBox::ShowCore(false, text, QString::fromUtf16(MessageBoxTitle),
                                                         static_cast<std::int32_t>(button), 0, 0, 0);
        co_return result == Common::MessageBoxResult::OK;
    };
    env.ConfirmRemembered = &ConfirmRemembered;
    env.OpenUrl = [](const QString& url) { return Common::Browser::Open(url); };
    env.OpenFolder = [](const QString& path) {
        const auto desktop = Common::Ioc::Get_Nullable<Client::IDesktopServices>();
        // False when there is no desktop service as well as when opening the folder fails.
        return desktop && desktop->OpenFolder(path);
    };
    env.CopyText = [](const QString& text) {
        // The clipboard write is started and not awaited, so the caller goes on at once and hears
        // nothing of its outcome.
        Common::TaskExtensions::ForgetAndDispose(Common::Clipboard::SetTextAsync(text));
    };
    env.IsSteamRunning = [] {
        const auto steam = SteamService();
        // Steam counts as running when a process id other than 0 is found for its directory.
        // Without a Steam service the answer is false.
        return steam && SteamClient::GetSteamProcessPid(steam->SteamDirPath()) != 0;
    };
    env.StartAppChild = [](std::uint32_t appId, int mode) {
        auto child = SteamClient::SteamAppObject::StartChild(appId, mode);
        if (!child)
            return false;
        // The child outlives this handle: it is a window of its own.
        child->setParent(nullptr);
        child.release()->deleteLater();
        return true;
    };
    env.EndSteam = []() -> QCoro::Task<bool> {
        const auto steam = SteamService();
        if (!steam)
            co_return false;
        co_return co_await steam->TryKillSteamProcess();
    };
    env.SaveEditsToSteam = [] {
        const auto steam = SteamService();
        return steam && steam->SaveAppInfosToSteam();
    };
    env.StartSteam = [] {
        if (const auto steam = SteamService())
            steam->StartSteam(Client::SteamSettings::SteamStratParameter().Value());
    };
    env.SteamDirectory = [] {
        const auto steam = SteamService();
        return steam ? steam->SteamDirPath() : std::string();
    };
    env.CurrentSteamUser = &CurrentSteamUser;
    // The path is worked out once and captured as a copy, since the lambda outlives the
    // appDataDirectory reference.
    const std::string backups = QDir(appDataDirectory).filePath(QStringLiteral("ArtworkBackups")).toStdString();
    env.ArtworkBackupDirectory = [backups] { return backups; };
    env.DownloadImage = [](QString url, Common::CancellationToken cancel) -> QCoro::Task<std::optional<QByteArray>> {
        const auto images = Common::Ioc::Get_Nullable<Common::IImageHttpClientService>();
        if (!images)
            co_return std::nullopt;
        co_return co_await images->GetImageMemoryStreamAsync(std::move(url), true, false, false,
                                                             Common::HttpHandlerCategory::UserInitiated, cancel);
    };
    env.SteamGrid = Common::Ioc::Get_Nullable<SteamClient::ISteamGridDBWebApiServiceImpl>();
    // The site address is set just when the service exists and gives a valid URL; otherwise the
    // field keeps the value it had.
    if (env.SteamGrid && env.SteamGrid->Site().isValid()) {
        env.SteamGridDBSite = env.SteamGrid->Site().toString(QUrl::FullyEncoded);
    }
    env.PickSaveFile = [](QString suggested) -> QCoro::Task<std::optional<QString>> {
        const auto dialog = Common::Ioc::Get_Nullable<Common::ISaveFileDialogService>();
        if (!dialog)
            co_return std::nullopt;
        Common::PickOptions options;
        options.SuggestedName = suggested;
        const auto chosen = co_await dialog->PlatformSaveAsync(options);
        // An empty result covers both a missing dialog service and a dialog closed without a
        // choice, and the caller can't tell them apart.
        if (!chosen)
            co_return std::nullopt;
        co_return chosen->FilePath();
    };
    env.PickOpenFile = []() -> QCoro::Task<std::optional<QString>> {
        const auto dialog = Common::Ioc::Get_Nullable<Common::IOpenFileDialogService>();
        if (!dialog)
            co_return std::nullopt;
        const auto chosen = co_await dialog->PlatformPickAsync(std::nullopt, false);
        // The dialog can give no result, an empty list or a null first entry, and all three count
        // as nothing chosen. Of several files the first is used.
        if (!chosen || chosen->empty() || !chosen->front())
            co_return std::nullopt;
        co_return chosen->front()->FullPath();
    };
    env.SteamLanguage = [] { return Services::ResourceService::CurrentSteamLanguage().toStdString(); };
}

// Holds the watch for the life of the plugin. StartCacheWatch fills it and OnExit empties it, so
// the watch is not left to static destruction at process end, when what its callbacks use may be
// gone.
std::unique_ptr<SteamCacheWatch>& CacheWatch()
{
    static std::unique_ptr<SteamCacheWatch> watch;
    return watch;
}

// Steam's rewrites of its cache drop the edits: they are written back once Steam is closed.
void StartCacheWatch()
{
    GameLibraryService* library = GameLibraryService::Current();
    const auto steam = SteamService();
    // Without the library or the Steam service there is nothing to watch, which is also the case
    // where the library service was not registered.
    if (!library || !steam)
        return;
    // A write into Steam's cache that a kill cut off is cleared before anything reads the cache.
    steam->RecoverAppInfoCache();
    // So are the temporaries of an edits save that a kill cut off.
    steam->RemoveEditsStoreLeftovers();
    SteamCacheWatch::Dependencies deps;
    // The callbacks hold the Steam service by shared pointer, so it lives at least as long as the
    // watch that calls them.
    deps.SteamDirectory = [steam] { return steam->SteamDirPath(); };
    deps.IsSteamRunning = [steam] { return SteamClient::GetSteamProcessPid(steam->SteamDirPath()) != 0; };
    deps.HasStoredEdits = [steam] { return !steam->GetAppInfoEdits().empty(); };
    deps.WriteEdits = [steam] { return steam->SaveAppInfosToSteam(); };
    deps.Reapplied = [] {
        // The library is looked up again when the edits have been written, and is null once OnExit
        // has cleared it.
        GameLibraryService* current = GameLibraryService::Current();
        if (current)
            current->MarkWrittenToSteam();
        GameListEnvironment::Current().ShowToast(
            ToastKind::Success,
            GameListTexts::Get(u"L10nGames_EditsReappliedAfterSteamRewrite",
                               u"Steam rewrote its game data: your game edits were applied again."));
    };
    CacheWatch() = std::make_unique<SteamCacheWatch>(std::move(deps));
    SteamCacheWatch* watch = CacheWatch().get();
    // The library is the context object, so Qt drops the connection when it is destroyed and the
    // captured pointer is not used after that. Connecting before Start means that a change
    // signalled during the start is seen as well.
    QObject::connect(watch, &SteamCacheWatch::WaitingChanged, library,
                     [library, watch] { library->SetEditsWaitForSteam(watch->IsWaitingForSteam()); });
    CacheWatch()->Start();
}

} // namespace

std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> Plugin::GetMenuTabItems()
{
    return {}; // the plugin's page comes with GetPages
}

std::vector<Abstractions::PluginPage> Plugin::GetPages()
{
    // The types must be known before the host loads the page's QML. Calling this here, in
    // OnInitializeAsync and in the window callback is harmless, as the registration runs once per
    // process.
    RegisterGameListTypes();
    Abstractions::PluginPage page;
    page.PageType = QStringLiteral("MainFramePage");
    page.View = QUrl(QStringLiteral("qrc:/Lumora/GameList/MainFramePage.qml"));
    // No view model of its own: each section of the frame makes its own.
    page.TabName = QStringLiteral("GameList");
    page.TabIconKey = QStringLiteral("steam");
    return {std::move(page)};
}

std::vector<Abstractions::PluginSettingsEntry> Plugin::GetConfiguration(bool directoryExists)
{
    using Veyra::Zentrix::Client::GameLibrarySettings_;
    return {Veyra::Zentrix::Client::LoadPluginSettings<GameLibrarySettings_>(directoryExists, AppDataDirectory())};
}

// The settings view and the game-save services are registered in every process. The library
// service follows only in the main process with a UI, so code elsewhere must cope with its
// absence, as StartCacheWatch does.
void Plugin::ConfigureRequiredServices(Veyra::Common::ServiceCollection& services, Abstractions::IPluginHost& host)
{
    services.AddSingleton<Client::IPartialGameLibrarySettings>(
        [](Common::IServiceProvider&) { return std::make_shared<PartialGameLibrarySettings>(); });
    services.AddSingleton<GameSaveSettingsStore>(
        [](Common::IServiceProvider&) { return std::make_shared<GameSaveSettingsStore>(); });
    services.AddSingleton<GameSaveScanner>(
        [](Common::IServiceProvider&) { return std::make_shared<GameSaveScanner>(); });
    services.AddSingleton<GameSaveBackupService>(
        [](Common::IServiceProvider&) { return std::make_shared<GameSaveBackupService>(); });
    if (!host.GetIsMainProcess() || !host.GetHasUI())
        return;
    services.AddSingleton<GameLibraryService>([](Common::IServiceProvider& provider) {
        const auto steam =
            std::dynamic_pointer_cast<SteamClient::SteamServiceImpl>(provider.GetService<Client::ISteamService>());
        GameLibraryService::Dependencies deps;
        if (steam) {
            // The default set is built from a plain reference to the service. The main reads and
            // the save are then replaced by lambdas that share its ownership.
            deps = GameLibraryService::DependenciesFor(*steam);
            // The reads and the store keep the installation service alive while they run.
            deps.ReadApps = [steam]() { return steam->GetAppInfos(false); };
            deps.ReadManifests = [steam]() { return GameLibraryService::ReadManifestsOf(steam->SteamDirPath()); };
            deps.ReadEdits = [steam] { return steam->GetAppInfoEdits(); };
            deps.SaveEdits = [steam](SteamClient::SteamAppEdits edits) {
                return steam->SaveLocalAppInfoEditsAsync(std::move(edits));
            };
            deps.EditsSetAside = [steam] { return steam->EditsSetAsidePath(); };
        }
        deps.ShowSuccess = [](const QString& text) {
            if (const auto toast = Common::Ioc::Get_Nullable<Common::IToast>())
                toast->Show(Common::ToastIcon::Success, text);
        };
        auto library = std::make_shared<GameLibraryService>(std::move(deps));
        // SetCurrent gets a bare pointer, while the returned shared pointer is what keeps the
        // library alive. OnExit therefore clears the pointer.
        GameLibraryService::SetCurrent(library.get());
        return library;
    });
}

// The order matters. Making the library sets GameLibraryService::Current, which FillEnvironment
// copies and StartCacheWatch needs. The environment comes before the watch because the watch
// reports its work through the environment's toast.
QCoro::Task<> Plugin::OnInitializeAsync()
{
    if (Common::Ioc::Provider())
        static_cast<void>(Common::Ioc::Get_Nullable<GameLibraryService>()); // made here, on the UI thread
    FillEnvironment(AppDataDirectory());
    GameListEnvironment::Current().PluginAuthor = Author();
    RegisterGameListTypes();
    StartCacheWatch();
    co_return;
}

// Takes things down in reverse. The watch goes first, since its callbacks use the environment and
// the current library, then the environment with its pointers, and last the current library.
QCoro::Task<> Plugin::OnExit()
{
    CacheWatch().reset();
    GameListEnvironment::Current() = GameListEnvironment{};
    GameLibraryService::SetCurrent(nullptr);
    co_return;
}

QCoro::Task<> Plugin::OnCommandRun(QStringList arguments)
{
    if (arguments.size() != 2)
        co_return;
    int appId = 0;
    // A null first argument skips the parsing and leaves app id 0. An empty but non-null one is
    // not a number and is refused below.
    if (!arguments[0].isNull()) {
        // The whole text is the number (blanks around it and a sign allowed): "12abc" is refused.
        const QString text = arguments[0].trimmed();
        bool digits = !text.isEmpty();
        // A sign counts just in first place and with something after it: "+570" passes, while "+"
        // alone and "5-70" are refused.
        for (qsizetype i = 0; i < text.size() && digits; ++i)
            digits = text[i].isDigit() || (i == 0 && (text[i] == u'+' || text[i] == u'-') && text.size() > 1);
        if (!digits)
            throw std::invalid_argument("Input string was not in a correct format.");
        bool fits = false;
        // The text has the shape of a number by now, so a failure here is reported as one of
        // range: "3000000000" lies above 2147483647 and throws out_of_range.
        const int parsed = text.toInt(&fits);
        if (!fits)
            throw std::out_of_range("Value was either too large or too small for an Int32.");
        appId = parsed;
    }
    int mode = 0;
    // The number is checked before this word, so {"12abc", "other"} throws although the word alone
    // would have been ignored. {"570", "achievement"} gives mode 1 for app 570.
    if (arguments[1] == QStringLiteral("achievement"))
        mode = 1;
    else if (arguments[1] == QStringLiteral("cloudmanager"))
        mode = 2;
    else
        co_return;
    // Stored after both arguments have been accepted, so a refused command leaves an earlier
    // choice as it was.
    Chosen() = {mode, appId};
    // The callback gets the engine from the host and copies appId and mode, because these locals
    // end with the coroutine.
    AppMainWindow::Subscribe([appId, mode](QQmlEngine& engine) -> QWindow* {
        RegisterGameListTypes();
        engine.addImportPath(QStringLiteral("qrc:/"));
        auto* viewModel = new AppWindowViewModel(
            appId, mode, Common::Ioc::Get_Nullable<SteamClient::Bridge::ISteamworksLocalApiService>().get(), &engine);
        QQmlComponent component(&engine);
        // A small window is written inline around AppWindowPage. Its viewModel property is an
        // alias of the page's, so the initial property set below reaches the page itself. It
        // starts invisible and showing it is left to whoever receives it.
        component.setData("import QtQuick\nimport QtQuick.Window\nimport Lumora.GameList\n"
                          "Window { width: 720; height: 560; visible: false; property alias viewModel: page.viewModel\n"
                          "  title: page.viewModel ? page.viewModel.title : \"\"\n"
                          "  AppWindowPage { id: page; anchors.fill: parent } }",
                          QUrl(QStringLiteral("qrc:/Lumora/GameList/AppWindow.qml")));
        // The view model is there before the page completes (which loads it), never after.
        QObject* created = component.createWithInitialProperties(
            {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(viewModel))}});
        auto* window = qobject_cast<QWindow*>(created);
        // Covers both a failed creation, where created is null and the delete does nothing, and a
        // root object that is no window.
        if (!window) {
            delete created;
            return nullptr;
        }
        return window;
    });
}

int Plugin::ChosenWindowModeForTesting()
{
    return Chosen().Mode;
}

int Plugin::ChosenWindowAppIdForTesting()
{
    return Chosen().AppId;
}

Veyra::Common::Guid Plugin::Id() const
{
    return Veyra::Common::Guid::Parse(IdText);
}

QString Plugin::Name() const
{
    // This key is the one NameResourceKey returns, so the two must change together.
    return PluginTexts::Get(u"GameList", u"Library");
}

std::optional<QString> Plugin::NameResourceKey() const
{
    return QStringLiteral("GameList");
}

QString Plugin::UniqueEnglishName() const
{
    // A fixed name that does not pass through the text table, so it stays the same in every
    // language.
    return QStringLiteral("GameList");
}

std::optional<QString> Plugin::AuthorOriginalString() const
{
    return std::nullopt;
}

std::optional<QString> Plugin::Description() const
{
    return PluginTexts::Get(u"L10nGames_ListDescription",
                            u"Manage Steam library game details. Load the current account library while Steam is "
                            u"running, or the local Steam cache otherwise.");
}

std::optional<QString> Plugin::DescriptionResourceKey() const
{
    // Must stay the key that Description looks up.
    return QStringLiteral("L10nGames_ListDescription");
}

} // namespace Veyra::Zentrix::Plugins::GameList
