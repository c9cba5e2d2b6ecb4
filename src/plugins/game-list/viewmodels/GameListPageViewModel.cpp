// SPDX-License-Identifier: GPL-3.0-or-later
#include "game-list-viewmodels/GameListPageViewModel.h"

#include "game-list-services/GameLibraryService.h"
#include "game-list-services/GameLibrarySettings.h"
#include "game-list-services/GameListTexts.h"
#include "game-list-viewmodels/EditAppInfoPageViewModel.h"
#include "game-list-viewmodels/GameDetailPageViewModel.h"
#include "game-list-viewmodels/GameListEnvironment.h"
#include "game-list-viewmodels/HideAppsPageViewModel.h"
#include "game-list-viewmodels/SteamAppActions.h"

#include "common/TaskExtensions.h"

#include <QVariantMap>

#include <algorithm>

namespace Veyra::Zentrix::Plugins::GameList {

using Client::GameLibrarySettings;
using SteamClient::SteamAppType;
using UI::ViewModels::GameListDisplayHelper;

namespace {

// Started from the UI; its failures are logged, never thrown at the caller.
void LaunchListTask(QCoro::Task<> task)
{
    Veyra::Common::TaskExtensions::ForgetAndDispose(std::move(task));
}

} // namespace

GameListPageViewModel::GameListPageViewModel(QObject* parent) : QObject(parent)
{
    if (const auto types = GameLibrarySettings::GameTypeFiltres().Value()) {
        for (SteamAppType type : *types)
            enabledTypes_.insert(type);
    }
    installedFilter_ = GameLibrarySettings::GameInstalledFilter().Value();
    cloudFilter_ = GameLibrarySettings::GameCloudArchiveFilter().Value();
    layoutIndex_ = GameListDisplayHelper::LayoutTypeToIndex(GameLibrarySettings::GameLibraryLayoutType().Value());
    appliedSearch_ = searchText_;

    searchTimer_.setSingleShot(true);
    searchTimer_.setInterval(SearchDelayMs);
    connect(&searchTimer_, &QTimer::timeout, this, [this] {
        appliedSearch_ = searchText_;
        Refilter();
    });
    countTimer_.setSingleShot(true);
    countTimer_.setInterval(SearchDelayMs);
    connect(&countTimer_, &QTimer::timeout, this, [this] { RecountTypes(); });

    if (GameLibraryService* library = GameListEnvironment::Current().Library) {
        const auto changed = [this] {
            Refilter();
            countTimer_.start();
        };
        connect(library, &GameLibraryService::AppsReset, this, changed);
        connect(library, &GameLibraryService::AppRemoved, this, changed);
        connect(library, &GameLibraryService::AppChanged, this, changed);
        connect(library, &GameLibraryService::IsLoadingGameListChanged, this, &GameListPageViewModel::IsLoadingChanged);
    }
    connect(&apps_, &GameAppListModel::CountChanged, this, &GameListPageViewModel::FoundTextChanged);
    Refilter();
    RecountTypes();
}

GameListPageViewModel::~GameListPageViewModel() = default;

QString GameListPageViewModel::Name() const
{
    return GameListTexts::Get(u"GameList", u"Library");
}

void GameListPageViewModel::SetSearchText(const QString& text)
{
    if (text == searchText_)
        return;
    searchText_ = text;
    emit SearchTextChanged();
    searchTimer_.start();
}

QStringList GameListPageViewModel::SortOptions() const
{
    return {GameListTexts::Get(u"GameList_SortByName", u"Name"), GameListTexts::Get(u"GameList_SortByAppId", u"App ID"),
            GameListTexts::Get(u"GameList_SortBySize", u"Disk size"),
            GameListTexts::Get(u"GameList_SortByLastUpdated", u"Last updated")};
}

void GameListPageViewModel::SetSortIndex(int index)
{
    if (index == sortIndex_)
        return;
    sortIndex_ = index;
    emit SortIndexChanged();
    Refilter();
}

void GameListPageViewModel::SetLayoutIndex(int index)
{
    if (index == layoutIndex_)
        return;
    layoutIndex_ = index;
    emit LayoutIndexChanged();
    GameLibrarySettings::GameLibraryLayoutType().SetValue(GameListDisplayHelper::LayoutIndexToType(index));
    emit LayoutType();
}

QVariantList GameListPageViewModel::AppTypeFiltres() const
{
    QVariantList entries;
    for (int value = 0; value <= static_cast<int>(SteamAppType::Beta); ++value) {
        const auto type = static_cast<SteamAppType>(value);
        QVariantMap entry;
        entry.insert(QStringLiteral("value"), value);
        entry.insert(QStringLiteral("localizationName"), GameAppListModel::TypeName(type));
        entry.insert(QStringLiteral("enable"), enabledTypes_.count(type) > 0);
        entry.insert(QStringLiteral("count"), TypeCount(type));
        entries.append(entry);
    }
    return entries;
}

std::vector<SteamAppType> GameListPageViewModel::EnabledTypes() const
{
    return {enabledTypes_.begin(), enabledTypes_.end()};
}

QString GameListPageViewModel::TypeFilterString() const
{
    QStringList names;
    for (SteamAppType type : enabledTypes_)
        names.append(GameAppListModel::TypeName(type));
    return names.join(QLatin1Char(','));
}

void GameListPageViewModel::setTypeEnabled(int typeValue, bool enabled)
{
    if (typeValue < 0 || typeValue > static_cast<int>(SteamAppType::Beta))
        return;
    const auto type = static_cast<SteamAppType>(typeValue);
    if ((enabledTypes_.count(type) > 0) == enabled)
        return;
    if (enabled)
        enabledTypes_.insert(type);
    else
        enabledTypes_.erase(type);
    auto stored = std::make_shared<Client::GameLibrarySettingsDetail::AppTypeSet>();
    for (SteamAppType each : enabledTypes_)
        stored->Add(each);
    GameLibrarySettings::GameTypeFiltres().SetValue(std::move(stored));
    emit AppTypeFiltresChanged();
    Refilter();
}

void GameListPageViewModel::SetIsInstalledFilter(bool on)
{
    if (on == installedFilter_)
        return;
    installedFilter_ = on;
    GameLibrarySettings::GameInstalledFilter().SetValue(on);
    emit IsInstalledFilterChanged();
    Refilter();
}

void GameListPageViewModel::SetIsCloudArchiveFilter(bool on)
{
    if (on == cloudFilter_)
        return;
    cloudFilter_ = on;
    GameLibrarySettings::GameCloudArchiveFilter().SetValue(on);
    emit IsCloudArchiveFilterChanged();
    Refilter();
}

bool GameListPageViewModel::IsLoading() const
{
    const GameLibraryService* library = GameListEnvironment::Current().Library;
    return library && library->IsLoadingGameList();
}

QString GameListPageViewModel::FoundText() const
{
    return GameListTexts::Format(u"GameList_FindAppsText", u"{0} applications found", {QString::number(apps_.Count())});
}

int GameListPageViewModel::TypeCount(SteamAppType type) const
{
    const auto found = typeCounts_.find(type);
    return found == typeCounts_.end() ? 0 : found->second;
}

void GameListPageViewModel::Refilter()
{
    ++filterPasses_;
    std::vector<GameAppListModel::AppPtr> shown;
    const GameLibraryService* library = GameListEnvironment::Current().Library;
    if (library) {
        const std::string language = GameListEnvironment::Current().Language();
        for (const auto& app : library->Apps()) {
            const SteamClient::SteamApp& data = app->App();
            // The cheap tests first, the search last.
            if (!enabledTypes_.count(data.Type))
                continue;
            if (installedFilter_ && !data.IsInstalled())
                continue;
            if (cloudFilter_ && !data.IsCloudArchive())
                continue;
            if (!GameListDisplayHelper::MatchesSearch(&data, appliedSearch_, pinyin_, language))
                continue;
            shown.push_back(app);
        }
        const auto compare = GameListDisplayHelper::CreateSortComparer(sortIndex_, language);
        std::stable_sort(shown.begin(), shown.end(), [&](const auto& a, const auto& b) {
            const int c = compare(a->App(), b->App());
            return c != 0 ? c < 0 : a->AppId() < b->AppId();
        });
    }
    apps_.SetApps(std::move(shown));
    emit FoundTextChanged();
}

void GameListPageViewModel::RecountTypes()
{
    typeCounts_.clear();
    if (const GameLibraryService* library = GameListEnvironment::Current().Library) {
        for (const auto& app : library->Apps())
            ++typeCounts_[app->App().Type];
    }
    emit AppTypeFiltresChanged();
}

void GameListPageViewModel::FlushPendingForTesting()
{
    if (searchTimer_.isActive()) {
        searchTimer_.stop();
        appliedSearch_ = searchText_;
        Refilter();
    }
    if (countTimer_.isActive()) {
        countTimer_.stop();
        RecountTypes();
    }
}

void GameListPageViewModel::activation()
{
    const bool first = !activated_;
    activated_ = true;
    GameLibraryService* library = GameListEnvironment::Current().Library;
    if (first && library && library->Count() == 0)
        LaunchListTask(library->RefreshGamesListAsync(true));
}

void GameListPageViewModel::refresh()
{
    if (GameLibraryService* library = GameListEnvironment::Current().Library)
        LaunchListTask(library->RefreshGamesListAsync(true));
}

std::shared_ptr<SteamClient::SteamAppObject> GameListPageViewModel::Find(int appId) const
{
    const GameLibraryService* library = GameListEnvironment::Current().Library;
    return library && appId > 0 ? library->Find(static_cast<std::uint32_t>(appId)) : nullptr;
}

QObject* GameListPageViewModel::DetailObject() const
{
    return detail_.get();
}

QObject* GameListPageViewModel::EditorObject() const
{
    return editor_.get();
}

QObject* GameListPageViewModel::HiddenAppsObject() const
{
    return hiddenApps_.get();
}

void GameListPageViewModel::showAppDetail(int appId)
{
    const auto app = Find(appId);
    if (!app)
        return;
    detail_ = std::make_unique<GameDetailPageViewModel>(app);
    emit DialogsChanged();
}

void GameListPageViewModel::closeDetail()
{
    if (!detail_)
        return;
    const auto app = detail_->App();
    const int request = detail_->RequestedAction();
    // Dropped after the page let go of it (it may be the sender of this call).
    detail_.release()->deleteLater();
    emit DialogsChanged();
    if (request == 1)
        editAppInfo(static_cast<int>(app->AppId()));
    else if (request == 2)
        unlockAchievement(static_cast<int>(app->AppId()));
}

void GameListPageViewModel::editAppInfo(int appId)
{
    const auto app = Find(appId);
    if (!app)
        return;
    editor_ = std::make_unique<EditAppInfoPageViewModel>(app);
    emit DialogsChanged();
}

void GameListPageViewModel::closeEditor(bool save)
{
    LaunchListTask(CloseEditorAsync(save));
}

QCoro::Task<> GameListPageViewModel::CloseEditorAsync(bool save)
{
    if (!editor_)
        co_return;
    std::unique_ptr<EditAppInfoPageViewModel> editor = std::move(editor_);
    emit DialogsChanged();
    editor->OnClosing();
    if (save)
        co_await editor->SaveEditAppInfoAsync();
    editor->DisposeEditor();
    editor.release()->deleteLater();
}

void GameListPageViewModel::showHiddenApps()
{
    hiddenApps_ = std::make_unique<HideAppsPageViewModel>();
    emit DialogsChanged();
}

void GameListPageViewModel::closeHiddenApps()
{
    if (hiddenApps_) {
        hiddenApps_.release()->deleteLater();
        emit DialogsChanged();
    }
}

void GameListPageViewModel::addHideApp(int appId)
{
    const auto app = Find(appId);
    if (!app)
        return;
    GameLibrarySettings::HideGameList().Add(app->AppId(), app->DisplayName());
    if (GameLibraryService* library = GameListEnvironment::Current().Library)
        library->RemoveKey(app->AppId());
    GameListEnvironment::Current().ShowToast(ToastKind::Success,
                                             GameListTexts::Get(u"GameList_HideAppsSuccess", u"Game Hidden"));
}

void GameListPageViewModel::addIdleApp(int appId)
{
    LaunchListTask(AddIdleAppAsync(static_cast<std::uint32_t>(appId)));
}

QCoro::Task<> GameListPageViewModel::AddIdleAppAsync(std::uint32_t appId)
{
    const auto app = Find(static_cast<int>(appId));
    if (!app)
        co_return;
    const auto& env = GameListEnvironment::Current();
    const std::size_t count = GameLibrarySettings::AFKAppList().Count();
    if (count >= MaxIdleApps) {
        const QString text =
            GameListTexts::Format(u"GameList_AddAFKAppsMaxCountTips",
                                  u"Idle Play waitlist capacity of maximum {0} games reached. Please remove some "
                                  u"games from the waitlist first.",
                                  {QString::number(MaxIdleApps)});
        if (env.Confirm)
            co_await env.Confirm(text, false);
        co_return;
    }
    if (count == 30) {
        const QString text = GameListTexts::Format(
            u"GameList_AddAFKAppsWarningCountTips",
            u"Warning: Steam only allow maximum {0} games running simultaneously. Putting more than {1} games on Idle "
            u"Play Mode may cause games to freeze or crash upon launch.",
            {QString::number(MaxIdleApps), QString::number(MaxIdleApps)});
        if (env.Confirm && !co_await env.Confirm(text, true))
            co_return;
    }
    if (!GameLibrarySettings::AFKAppList().ContainsKey(appId))
        GameLibrarySettings::AFKAppList().Add(appId, app->DisplayName());
    env.ShowToast(ToastKind::Success,
                  GameListTexts::Get(u"GameList_AddAFKAppsSuccess", u"Idle Play Mode enabled for waitlisted games"));
}

void GameListPageViewModel::installOrStartApp(int appId)
{
    if (const auto app = Find(appId))
        SteamAppActions::InstallOrStartApp(app->App());
}

void GameListPageViewModel::navAppToSteamView(int appId)
{
    if (const auto app = Find(appId))
        SteamAppActions::NavAppToSteamView(app->App());
}

void GameListPageViewModel::navAppScreenshotToSteamView(int appId)
{
    if (const auto app = Find(appId))
        SteamAppActions::NavAppScreenshotToSteamView(app->App());
}

void GameListPageViewModel::openFolder(int appId)
{
    if (const auto app = Find(appId))
        SteamAppActions::OpenFolder(app->App());
}

void GameListPageViewModel::manageCloudArchive(int appId)
{
    if (const auto app = Find(appId))
        SteamAppActions::ManageCloudArchive(app->App());
}

void GameListPageViewModel::unlockAchievement(int appId)
{
    if (const auto app = Find(appId))
        LaunchListTask(SteamAppActions::UnlockAchievementAsync(app->App()));
}

void GameListPageViewModel::openUrl(const QString& url)
{
    const auto& env = GameListEnvironment::Current();
    if (env.OpenUrl && !url.isEmpty())
        env.OpenUrl(url);
}

void GameListPageViewModel::openAppLink(int appId, const QString& tag)
{
    openUrl(GameListDisplayHelper::AppLinkUrl(tag, static_cast<std::uint32_t>(appId)));
}

} // namespace Veyra::Zentrix::Plugins::GameList
