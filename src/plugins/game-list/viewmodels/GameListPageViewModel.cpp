// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-list/viewmodels/GameListPageViewModel.h"

#include "plugins/game-list/services/GameLibraryService.h"
#include "plugins/game-list/services/GameLibrarySettings.h"
#include "plugins/game-list/services/GameListTexts.h"
#include "plugins/game-list/viewmodels/EditAppInfoPageViewModel.h"
#include "plugins/game-list/viewmodels/GameDetailPageViewModel.h"
#include "plugins/game-list/viewmodels/GameListEnvironment.h"
#include "plugins/game-list/viewmodels/HideAppsPageViewModel.h"
#include "plugins/game-list/viewmodels/SteamAppActions.h"

#include "common/core/common/ExceptionExtensions.h"
#include "common/core/common/Log.h"
#include "common/core/common/TaskExtensions.h"
#include "common/core/common/ThreadPoolWork.h"

#include <qcoro/qcorofuture.h>

#include <QPointer>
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
    // Keeps a filtered, sorted app list and per-type counts in step with the library, with the
    // filtering and counting left to runners. A changed search, sort, filter or library leads to a
    // request holding copied fields; its result reaches the list only if no newer run has started
    // since. Typed search text and recounts wait behind single-shot timers, while the other
    // filters rerun at once. The remaining code opens and closes the detail, editor and
    // hidden-apps view models and passes app commands on, mostly after looking the id up in the
    // library.
    Veyra::Common::TaskExtensions::ForgetAndDispose(std::move(task));
}

const QString Tag = QStringLiteral("GameListPageViewModel");

// What the filter and the sorts read of an app; the rest (artwork, launch items, raw records)
// stays behind.
SteamClient::SteamApp SearchedFields(const SteamClient::SteamApp& app)
{
    // FilterApps sees only this copy, including in IsInstalled, IsCloudArchive, the search and the
    // sort. A new test that reads another field needs that field copied here, or it works on the
    // default value.
    SteamClient::SteamApp copy;
    copy.AppId = app.AppId;
    copy.Name = app.Name;
    copy.BaseName = app.BaseName;
    copy.LocalizedNames = app.LocalizedNames;
    copy.OriginalEdit = app.OriginalEdit;
    copy.IsEdited = app.IsEdited;
    copy.Type = app.Type;
    copy.StateFlags = app.StateFlags;
    copy.CloudQuota = app.CloudQuota;
    copy.SizeOnDisk = app.SizeOnDisk;
    copy.LastUpdatedUnixSeconds = app.LastUpdatedUnixSeconds;
    return copy;
}

// Calls done with the finished future on the context's thread; at once when it has finished
// already. Nothing is called once the context is gone. The wait takes no result (ResultOf does,
// and logs a failure), so a run that ends without one is handed over like any other.
template <class T, class Done>
QCoro::Task<> WhenFinished(QPointer<QObject> context, QFuture<T> future, Done done)
{
    // The context, future and callback are taken by value so that they live in the coroutine
    // frame; references could dangle once the caller has returned and the wait is still going on.
    QFuture<void> finished(future);
    try {
        co_await finished;
    } catch (...) {
        // The run's failure; ResultOf reads and logs it.
    }
    // The context may have been destroyed during the wait. The callbacks passed in capture a raw
    // this, so they must not run once the QPointer is null.
    if (context)
        done(future);
}

// The result of a finished run, or nothing (its failure is logged).
template <class T>
std::optional<T> ResultOf(const QFuture<T>& done, const char* what)
{
    // The result count is checked first because result() must not be called on a finished future
    // that holds none. For such a future waitForFinished rethrows the stored exception into the
    // catch below; it is called on a copy, which shares the same state, because done is const.
    try {
        if (done.resultCount() > 0)
            return done.result();
        QFuture<T>(done).waitForFinished();
    } catch (...) {
        Veyra::Common::Log::Error(Tag, std::current_exception(), QString::fromLatin1(what));
    }
    // Reached after a logged failure, but also without a log entry when the run was cancelled and
    // stored no exception.
    return std::nullopt;
}

} // namespace

GameListPageViewModel::GameListPageViewModel(QObject* parent, Runners runners)
    : QObject(parent), runners_(std::move(runners)), pinyin_(std::make_shared<UI::ViewModels::PinyinCache>())
{
    // Only empty runners get the thread pool default, so a caller can supply its own for either
    // job. Both must be set before the Refilter and RecountTypes calls at the end of the
    // constructor.
    if (!runners_.Filter) {
        runners_.Filter = [](FilterRequest request) {
            // The request is moved into the work item and FilterApps gets nothing else, so the
            // worker does not touch the view model and may outlast it.
            return Veyra::Common::RunOnThreadPool<FilterResult>(
                [request = std::move(request)] { return FilterApps(request); });
        };
    }
    if (!runners_.Count) {
        runners_.Count = [](std::vector<SteamAppType> types) {
            return Veyra::Common::RunOnThreadPool<TypeCounts>([types = std::move(types)] { return CountTypes(types); });
        };
    }
    if (const auto types = GameLibrarySettings::GameTypeFiltres().Value()) {
        for (SteamAppType type : *types)
            enabledTypes_.insert(type);
    }
    // The stored values go straight into the fields. The setters would write them back to the
    // settings and start a filter run for each one.
    installedFilter_ = GameLibrarySettings::GameInstalledFilter().Value();
    cloudFilter_ = GameLibrarySettings::GameCloudArchiveFilter().Value();
    layoutIndex_ = GameListDisplayHelper::LayoutTypeToIndex(GameLibrarySettings::GameLibraryLayoutType().Value());
    // searchText_ is what has been typed, appliedSearch_ is what the filter uses. The second
    // catches up only when the timer fires, so a sort change in between still filters with the
    // older text.
    appliedSearch_ = searchText_;

    // Each change of the text calls start() again, which restarts a running timer. Fast typing
    // thus gives one filter run, SearchDelayMs after the last change.
    searchTimer_.setSingleShot(true);
    searchTimer_.setInterval(SearchDelayMs);
    connect(&searchTimer_, &QTimer::timeout, this, [this] {
        appliedSearch_ = searchText_;
        Refilter();
    });
    countTimer_.setSingleShot(true);
    countTimer_.setInterval(SearchDelayMs);
    connect(&countTimer_, &QTimer::timeout, this, [this] { RecountTypes(); });

    // The library is read once for the connections. One assigned to the environment after this
    // constructor would be used by Refilter, but its signals would not arrive here.
    if (GameLibraryService* library = GameListEnvironment::Current().Library) {
        // The filter reruns on each signal, stopping the run before it, while the count waits
        // until SearchDelayMs has passed without a further signal.
        const auto changed = [this] {
            Refilter();
            countTimer_.start();
        };
        connect(library, &GameLibraryService::AppsReset, this, changed);
        connect(library, &GameLibraryService::AppRemoved, this, changed);
        connect(library, &GameLibraryService::AppChanged, this, changed);
        connect(library, &GameLibraryService::IsLoadingGameListChanged, this, &GameListPageViewModel::IsLoadingChanged);
        connect(library, &GameLibraryService::ReadFailureChanged, this, &GameListPageViewModel::ReadFailureChanged);
        connect(library, &GameLibraryService::EditsWaitForSteamChanged, this, &GameListPageViewModel::SteamWaitChanged);
        connect(library, &GameLibraryService::EditsStoreNoticeChanged, this, &GameListPageViewModel::EditsStoreChanged);
    }
    connect(&apps_, &GameAppListModel::CountChanged, this, &GameListPageViewModel::FoundTextChanged);
    // These come last because a runner may return a future that is already finished, and its
    // result is then applied inside this call. Settings, runners and connections have to be in
    // place by then.
    Refilter();
    RecountTypes();
}

GameListPageViewModel::~GameListPageViewModel()
{
    // Only makes a running filter end sooner. The worker shares ownership of the flag, the copied
    // apps and the pinyin cache, so they stay valid after this object is gone.
    if (filterStop_)
        filterStop_->store(true);
}

QString GameListPageViewModel::Name() const
{
    return GameListTexts::Get(u"GameList", u"Library");
}

QString GameListPageViewModel::Subtitle()
{
    return GameListEnvironment::Current().AuthorLine();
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
    // An option's position is its sort index, which Refilter passes on to CreateSortComparer.
    // Reordering or inserting entries here has to be matched there.
    return {GameListTexts::Get(u"GameList_SortByName", u"Name"), GameListTexts::Get(u"GameList_SortByAppId", u"App ID"),
            GameListTexts::Get(u"GameList_SortBySize", u"Disk size"),
            GameListTexts::Get(u"GameList_SortByLastUpdated", u"Last updated")};
}

void GameListPageViewModel::SetSortIndex(int index)
{
    if (index == sortIndex_)
        return;
    // Unlike the layout and the filters, the sort order is not written to the settings, so it
    // lasts only as long as this object.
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
    // Saved before LayoutType is emitted, so a listener that reads the setting finds the new
    // value. No filter run is needed, as the layout does not change which apps are shown.
    GameLibrarySettings::GameLibraryLayoutType().SetValue(GameListDisplayHelper::LayoutIndexToType(index));
    emit LayoutType();
}

QVariantList GameListPageViewModel::AppTypeFiltres() const
{
    QVariantList entries;
    // Relies on the enum running without gaps from 0 to Beta. A type added after Beta would be
    // counted by CountTypes, yet not offered here, and setTypeEnabled would refuse it.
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
    return GameListTexts::JoinList(names);
}

void GameListPageViewModel::setTypeEnabled(int typeValue, bool enabled)
{
    // The value arrives as a plain int, so anything outside 0 to Beta, such as -1, is dropped
    // before the cast and never gets into the stored set.
    if (typeValue < 0 || typeValue > static_cast<int>(SteamAppType::Beta))
        return;
    const auto type = static_cast<SteamAppType>(typeValue);
    if ((enabledTypes_.count(type) > 0) == enabled)
        return;
    if (enabled)
        enabledTypes_.insert(type);
    else
        enabledTypes_.erase(type);
    // The setting receives a newly built set rather than an edit of the one it handed out, so
    // anyone still holding the earlier set sees it unchanged.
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

QString GameListPageViewModel::ReadFailureText() const
{
    const GameLibraryService* library = GameListEnvironment::Current().Library;
    return library ? library->ReadFailure() : QString();
}

QString GameListPageViewModel::EditsStoreText() const
{
    const GameLibraryService* library = GameListEnvironment::Current().Library;
    return library ? library->EditsStoreNotice() : QString();
}

QString GameListPageViewModel::SteamWaitText() const
{
    const GameLibraryService* library = GameListEnvironment::Current().Library;
    if (!library || !library->EditsWaitForSteam())
        return {};
    return GameListTexts::Get(u"L10nGames_EditsWaitForSteam",
                              u"Steam is running and rewrote its game data: your game edits are applied again once "
                              u"Steam is closed.");
}

QString GameListPageViewModel::FoundText() const
{
    const auto count = static_cast<std::uint64_t>(apps_.Count());
    return GameListTexts::FormatCount(u"GameList_FindAppsText", count, u"{0} application found",
                                      u"{0} applications found", {QString::number(count)});
}

int GameListPageViewModel::TypeCount(SteamAppType type) const
{
    // A type without apps has no entry in the map and reads as 0, as do all types until the first
    // count has been applied.
    const auto found = typeCounts_.find(type);
    return found == typeCounts_.end() ? 0 : found->second;
}

void GameListPageViewModel::Refilter()
{
    // The number decides whose result counts. If run 5 starts while run 4 is still computing, run
    // 4 later reaches ApplyFilter with 4 against a filterRun_ of 5 and is dropped, whichever
    // finishes first.
    const std::uint64_t run = ++filterRun_;
    if (filterStop_)
        filterStop_->store(true); // superseded: its result would be dropped anyway
    // Each run needs its own flag. Setting the old one back to false would let the superseded
    // worker carry on.
    filterStop_ = std::make_shared<std::atomic_bool>(false);
    FilterRequest request;
    request.Stop = filterStop_;
    // The fields are copied here, before the runner starts, so that the worker does not read app
    // objects which the library may change in the meantime.
    auto apps = std::make_shared<std::vector<SteamClient::SteamApp>>();
    if (const GameLibraryService* library = GameListEnvironment::Current().Library) {
        const auto all = library->Apps();
        apps->reserve(all.size());
        for (const auto& app : all)
            apps->push_back(SearchedFields(app->App()));
    }
    request.Apps = std::move(apps);
    request.Types = enabledTypes_;
    request.InstalledOnly = installedFilter_;
    request.CloudOnly = cloudFilter_;
    request.Search = appliedSearch_;
    request.SortIndex = sortIndex_;
    // Read now, so the environment's language callback runs on this thread and the whole run uses
    // one language.
    request.Language = GameListEnvironment::Current().Language();
    // The cache is kept from run to run. A superseded run may still be using it when the next one
    // starts, so it has to allow use from two threads.
    request.Pinyin = pinyin_;
    QFuture<FilterResult> future = runners_.Filter(std::move(request));
    // Capturing a raw this is possible because WhenFinished checks its QPointer before calling
    // apply.
    auto apply = [this, run](const QFuture<FilterResult>& done) { ApplyFilter(run, done); };
    LaunchListTask(WhenFinished(QPointer<QObject>(this), std::move(future), std::move(apply)));
}

GameListPageViewModel::FilterResult GameListPageViewModel::FilterApps(const FilterRequest& request)
{
    // Relaxed order is enough: the flag publishes no other data, and seeing it late costs only
    // some extra work.
    const auto stopped = [&request] { return request.Stop && request.Stop->load(std::memory_order_relaxed); };
    std::vector<const SteamClient::SteamApp*> shown;
    if (request.Apps) {
        for (const SteamClient::SteamApp& app : *request.Apps) {
            // This empty result looks the same as "nothing matched". It cannot clear the list,
            // because the flag is set only when a newer run exists or the view model is being
            // destroyed.
            if (stopped())
                return {};
            // The cheap tests first, the search last.
            if (!request.Types.count(app.Type))
                continue;
            if (request.InstalledOnly && !app.IsInstalled())
                continue;
            if (request.CloudOnly && !app.IsCloudArchive())
                continue;
            // Without a pinyin cache the search test is skipped and the app stays in, whatever the
            // search text is.
            if (request.Pinyin &&
                !GameListDisplayHelper::MatchesSearch(&app, request.Search, *request.Pinyin, request.Language))
                continue;
            // These pointers lead into request.Apps, which the request keeps alive for the whole
            // call, so sorting moves pointers instead of whole apps.
            shown.push_back(&app);
        }
    }
    // The last chance to stop, as the sort below does not look at the flag.
    if (stopped())
        return {};
    const auto compare = GameListDisplayHelper::CreateSortComparer(request.SortIndex, request.Language);
    std::sort(shown.begin(), shown.end(), [&](const SteamClient::SteamApp* a, const SteamClient::SteamApp* b) {
        const int c = compare(*a, *b);
        // std::sort may place equal elements in any order, so the app id settles ties and keeps
        // them from jumping between runs. Two apps of the same name with ids 40 and 12 compare as
        // 0 and are listed as 12, then 40.
        return c != 0 ? c < 0 : a->AppId < b->AppId;
    });
    // Ids are returned because the copies go away with the request; ApplyFilter turns them back
    // into the library's own objects.
    FilterResult ids;
    ids.reserve(shown.size());
    for (const SteamClient::SteamApp* app : shown)
        ids.push_back(app->AppId);
    return ids;
}

void GameListPageViewModel::ApplyFilter(std::uint64_t run, const QFuture<FilterResult>& done)
{
    if (run != filterRun_)
        return; // a newer run took over
    // Set before the result is read, so a run that failed also counts as applied.
    appliedFilterRun_ = run;
    const std::optional<FilterResult> ids = ResultOf(done, "Refilter");
    // Only a missing result keeps the old list. An empty id list is a valid answer and clears it.
    if (!ids)
        return; // the list shown stays
    std::vector<GameAppListModel::AppPtr> shown;
    shown.reserve(ids->size());
    if (const GameLibraryService* library = GameListEnvironment::Current().Library) {
        // Apps removed while the run computed are left out.
        for (std::uint32_t id : *ids) {
            if (auto app = library->Find(id))
                shown.push_back(std::move(app));
        }
    }
    apps_.SetApps(std::move(shown));
    emit FoundTextChanged();
}

void GameListPageViewModel::RecountTypes()
{
    // Counts have their own run number, so a new filter run does not discard a pending count. All
    // apps of the library are counted, whatever filters are on, and a superseded count is not
    // stopped, only ignored.
    const std::uint64_t run = ++countRun_;
    std::vector<SteamAppType> types;
    if (const GameLibraryService* library = GameListEnvironment::Current().Library) {
        const auto all = library->Apps();
        types.reserve(all.size());
        for (const auto& app : all)
            types.push_back(app->App().Type);
    }
    QFuture<TypeCounts> future = runners_.Count(std::move(types));
    auto apply = [this, run](const QFuture<TypeCounts>& done) { ApplyCounts(run, done); };
    LaunchListTask(WhenFinished(QPointer<QObject>(this), std::move(future), std::move(apply)));
}

GameListPageViewModel::TypeCounts GameListPageViewModel::CountTypes(const std::vector<SteamAppType>& types)
{
    TypeCounts counts;
    // A missing key starts at 0, so two apps of type Beta give Beta 2, and types that do not occur
    // get no entry.
    for (SteamAppType type : types)
        ++counts[type];
    return counts;
}

void GameListPageViewModel::ApplyCounts(std::uint64_t run, const QFuture<TypeCounts>& done)
{
    if (run != countRun_)
        return;
    appliedCountRun_ = run;
    // A failed count leaves the previous numbers standing. On success the type entries are
    // announced as changed, since each entry carries its count.
    if (std::optional<TypeCounts> counts = ResultOf(done, "CalcTypeCount")) {
        typeCounts_ = std::move(*counts);
        emit AppTypeFiltresChanged();
    }
}

void GameListPageViewModel::ReportFailure(const std::exception_ptr& failure, const QString& memberName) const
{
    // The text to display comes back through the callback and becomes an error toast. With no
    // toast callback set, ShowToast drops it.
    Veyra::Common::ExceptionExtensions::LogAndShowCore(
        failure, [](const QString& text) { GameListEnvironment::Current().ShowToast(ToastKind::Error, text); }, Tag,
        nullptr, Veyra::Common::LogLevel::Error, memberName, QString(), std::nullopt);
}

void GameListPageViewModel::FlushPendingForTesting()
{
    // Does at once what the timer would do later, and stops the timer first so that the run is not
    // repeated. Results still arrive through the runner's future.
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
    // The flag is set even when no refresh follows, so a library that stays empty is not read
    // again on each later activation.
    const bool first = !activated_;
    activated_ = true;
    GameLibraryService* library = GameListEnvironment::Current().Library;
    if (first && library && library->Count() == 0)
        refresh();
}

void GameListPageViewModel::setShown(bool shown)
{
    shown_ = shown;
}

void GameListPageViewModel::refresh()
{
    // The refresh may outlast the page, hence the QPointer: the callback answers false once the
    // page is gone or not shown.
    if (GameLibraryService* library = GameListEnvironment::Current().Library)
        LaunchListTask(library->RefreshGamesListAsync(
            true, [self = QPointer<GameListPageViewModel>(this)] { return self && self->shown_; }));
}

std::shared_ptr<SteamClient::SteamAppObject> GameListPageViewModel::Find(int appId) const
{
    const GameLibraryService* library = GameListEnvironment::Current().Library;
    // Ids come in as signed numbers. Zero and negative ones are refused before the cast, which
    // would turn -1 into 4294967295.
    return library && appId > 0 ? library->Find(static_cast<std::uint32_t>(appId)) : nullptr;
}

QString GameListPageViewModel::DetailHeader()
{
    return GameListTexts::Get(u"GameList_AppDetail", u"Game details");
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
    // Both values are read before the release, which leaves detail_ null. The page then hears that
    // the detail is closed before a follow-up dialog opens.
    const auto app = detail_->App();
    const int request = detail_->RequestedAction();
    // Dropped after the page let go of it (it may be the sender of this call).
    detail_.release()->deleteLater();
    emit DialogsChanged();
    // Request 1 opens the editor and 2 the achievements; any other value just closes. Both look
    // the app up again, so nothing opens if it has left the library by now.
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
    // Moved out before the first wait, so a second closeEditor call finds no editor and returns
    // instead of saving twice. The coroutine frame keeps the editor alive during the save, and no
    // member of this object is used after the signal below.
    std::unique_ptr<EditAppInfoPageViewModel> editor = std::move(editor_);
    emit DialogsChanged();
    editor->OnClosing();
    if (save)
        co_await editor->SaveEditAppInfoAsync();
    // Has to follow the awaited save, which still works on the editor.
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

namespace {

// Adds or replaces one entry of an app list setting and saves it. When the save fails the entry
// is put back as it was (announced, not saved again) and the failure is passed on.
template <class Property>
void AddSaved(Property& list, std::uint32_t appId, const QString& name)
{
    // No value means the entry did not exist. If 10 was "A" and saving "B" fails, "A" is put back;
    // if 10 was not listed, it is removed again.
    const std::optional<QString> before = list.TryGetValue(appId);
    try {
        list.Add(appId, name);
    } catch (...) {
        if (before)
            list.Add(appId, *before, true, true);
        else
            list.Remove(appId, true, true);
        throw;
    }
}

} // namespace

void GameListPageViewModel::addHideApp(int appId)
{
    const auto app = Find(appId);
    if (!app)
        return;
    try {
        // The setting is saved before the app leaves the library. If the save throws, the catch
        // below reports it and the app stays in the list.
        AddSaved(GameLibrarySettings::HideGameList(), app->AppId(), app->DisplayName());
        if (GameLibraryService* library = GameListEnvironment::Current().Library)
            library->RemoveKey(app->AppId());
        GameListEnvironment::Current().ShowToast(ToastKind::Success,
                                                 GameListTexts::Get(u"GameList_HideAppsSuccess", u"Game Hidden"));
    } catch (...) {
        ReportFailure(std::current_exception(), QStringLiteral("AddHideAppList"));
    }
}

void GameListPageViewModel::addIdleApp(int appId)
{
    LaunchListTask(AddIdleAppAsync(static_cast<std::uint32_t>(appId)));
}

QCoro::Task<> GameListPageViewModel::AddIdleAppAsync(std::uint32_t appId)
{
    // Casting back restores the number the view passed, so a negative id is refused by Find here
    // as well.
    const auto app = Find(static_cast<int>(appId));
    if (!app)
        co_return;
    try {
        const auto& env = GameListEnvironment::Current();
        const std::size_t count = GameLibrarySettings::AFKAppList().Count();
        if (count >= MaxIdleApps) {
            const QString text =
                GameListTexts::FormatCount(u"GameList_AddAFKAppsMaxCountTips", std::uint64_t{MaxIdleApps},
                                           u"The Idle Play waitlist holds at most {0} game. Remove it from the "
                                           u"waitlist first.",
                                           u"The Idle Play waitlist holds at most {0} games. Remove some games from "
                                           u"the waitlist first.",
                                           {QString::number(MaxIdleApps)});
            // The answer does not matter, as the box only informs. The method ends here even when
            // no Confirm callback is set.
            if (env.Confirm)
                co_await env.Confirm(text, false);
            co_return;
        }
        if (count == 30) {
            const QString text = GameListTexts::FormatCount(
                u"GameList_AddAFKAppsWarningCountTips", std::uint64_t{MaxIdleApps},
                u"Warning: Steam runs at most {0} game at once. Putting more than {1} game on Idle Play may make "
                u"games freeze or crash at launch.",
                u"Warning: Steam runs at most {0} games at once. Putting more than {1} games on Idle Play may make "
                u"games freeze or crash at launch.",
                {QString::number(MaxIdleApps), QString::number(MaxIdleApps)});
            // Cancel ends the method with nothing added. Without a Confirm callback the app is
            // added unasked.
            if (env.Confirm) {
                const bool confirmed = co_await env.Confirm(text, true);
                if (!confirmed)
                    co_return;
            }
        }
    } catch (...) {
        ReportFailure(std::current_exception(), QStringLiteral("AddAFKAppList"));
        co_return;
    }
    try {
        // Checked only now because the list may have changed while the box was open. An app
        // already listed keeps its stored name, and success is reported all the same.
        if (!GameLibrarySettings::AFKAppList().ContainsKey(appId))
            AddSaved(GameLibrarySettings::AFKAppList(), appId, app->DisplayName());
        GameListEnvironment::Current().ShowToast(
            ToastKind::Success,
            GameListTexts::Get(u"GameList_AddAFKAppsSuccess", u"Idle Play Mode enabled for waitlisted games"));
    } catch (...) {
        ReportFailure(std::current_exception(), QStringLiteral("AddAFKAppListFunc"));
    }
}

void GameListPageViewModel::installOrStartApp(int appId)
{
    // An id that the library does not hold is ignored without a message; the app commands down to
    // unlockAchievement do the same.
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
    // The callback's false, meaning that nothing took the address, is not passed on to the caller.
    if (env.OpenUrl && !url.isEmpty())
        env.OpenUrl(url);
}

void GameListPageViewModel::openAppLink(int appId, const QString& tag)
{
    // There is no library lookup, so this also works for an app that is not listed. An empty
    // address would be dropped by openUrl.
    openUrl(GameListDisplayHelper::AppLinkUrl(tag, static_cast<std::uint32_t>(appId)));
}

} // namespace Veyra::Zentrix::Plugins::GameList
