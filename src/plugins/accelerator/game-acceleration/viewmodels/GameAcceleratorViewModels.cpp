// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/game-acceleration/viewmodels/GameAcceleratorViewModels.h"

#include "common/core/common/PropertyValue.h"
#include "common/core/common/TaskExtensions.h"
#include "common/core/common/ThreadPoolWork.h"

#include <QFutureWatcher>

#include <QLocale>
#include <QSet>
#include <QVariantMap>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <unordered_set>

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {

// Holds the state behind the game library dialog and the my-games tab. The dialog merges the
// service's lists into a catalogue with one item object per game. A change of search, category,
// hide-added or added games starts a filter run on a pool thread over shared snapshots; its ids
// come back to the dialog's own thread, where the newest run alone is applied to the list model.
// The tab filters and sorts the service's own entries directly, opens the dialog, and starts the
// game chosen there once the dialog has closed.
QString GameNameText(const Tessaly::Models::Text& name)
{
    // The icon address goes through here too. An unset value becomes a null string, so callers
    // need no check of their own.
    return name ? QString::fromStdString(*name) : QString();
}

} // namespace

// ---- library items ----

GameLibraryItemViewModel::GameLibraryItemViewModel(const GameAcceleratorCatalogHelper::CatalogEntry& entry, bool added,
                                                   QObject* parent)
    : QObject(parent), game_(entry.Game), hot_(entry.IsHot()), added_(added)
{
}

QString GameLibraryItemViewModel::Name() const
{
    return GameNameText(game_.Name);
}

QString GameLibraryItemViewModel::IconUrl() const
{
    return GameNameText(game_.IconUrl);
}

void GameLibraryItemViewModel::SetIsAdded(bool added)
{
    // SetProperty tells whether the value differed, so marking an item twice sends one signal.
    // AddGame counts on this, since the service's signal may have marked the item already.
    if (Veyra::Common::SetProperty(added_, added)) {
        emit isAddedChanged();
    }
}

int GameLibraryItemList::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is one of its rows, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant GameLibraryItemList::data(const QModelIndex& index, int role) const
{
    // The index check refuses rows past the end and indexes of other models, which keeps the
    // access below in range.
    if (role != ItemRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    return QVariant::fromValue(static_cast<QObject*>(items_.at(index.row())));
}

QHash<int, QByteArray> GameLibraryItemList::roleNames() const
{
    return {{ItemRole, QByteArrayLiteral("item")}};
}

// Turns the shown rows into next by removing, moving and inserting instead of resetting the model,
// so views keep the rows that stay. An item may be in next only once. For example, A B C D to C A
// E removes D, then B, moves C to the front and inserts E at the end.
void GameLibraryItemList::Assign(const QList<GameLibraryItemViewModel*>& next)
{
    // Rows whose item is not in the next list leave first, a run of them at a time, from the end.
    const QSet<GameLibraryItemViewModel*> kept(next.begin(), next.end());
    // Going backwards, a removal does not shift the rows still to be checked.
    for (qsizetype row = items_.size() - 1; row >= 0; --row) {
        if (kept.contains(items_.at(row))) {
            continue;
        }
        // If rows 2 to 4 have to go, last stays 4 while row walks down to 2, and one removal takes
        // all three. The loop then goes on with row 1.
        const qsizetype last = row;
        while (row > 0 && !kept.contains(items_.at(row - 1))) {
            --row;
        }
        beginRemoveRows({}, static_cast<int>(row), static_cast<int>(last));
        items_.remove(row, last - row + 1);
        endRemoveRows();
    }
    // What is left is all in the next list. Row by row the next list's item comes into place:
    // already there, moved up from below, or, with the new items after it, inserted.
    QSet<GameLibraryItemViewModel*> present(items_.begin(), items_.end());
    // At the start of each round the rows before this one already equal next.
    for (qsizetype row = 0; row < next.size(); ++row) {
        GameLibraryItemViewModel* item = next.at(row);
        if (row < items_.size() && items_.at(row) == item) {
            continue;
        }
        if (present.contains(item)) {
            // The rows above are settled and this row holds another item, so the item is found
            // further down and moves go upwards only. For an upward move the destination given to
            // beginMoveRows is the final row itself.
            const qsizetype from = items_.indexOf(item, row);
            beginMoveRows({}, static_cast<int>(from), static_cast<int>(from), {}, static_cast<int>(row));
            items_.move(from, row);
            endMoveRows();
            continue;
        }
        qsizetype end = row + 1;
        // Collects neighbouring new items up to the next one already in the list, so views get one
        // insertion for the whole run.
        while (end < next.size() && !present.contains(next.at(end))) {
            ++end;
        }
        beginInsertRows({}, static_cast<int>(row), static_cast<int>(end - 1));
        for (qsizetype i = row; i < end; ++i) {
            items_.insert(i, next.at(i));
            present.insert(next.at(i));
        }
        endInsertRows();
        // The loop's own increment then continues with the first row after the run.
        row = end - 1;
    }
}

// ---- library dialog ----

GameLibraryDialogViewModel::GameLibraryDialogViewModel(GameAcceleratorService* service, QString query, int category,
                                                       QObject* parent, FilterRunner runner)
    : QObject(parent), service_(service), runner_(std::move(runner)), search_(std::move(query)),
      catalog_(std::make_shared<const std::vector<CatalogEntry>>()),
      added_(std::make_shared<const std::unordered_set<int>>())
{
    // The default runner moves the request into the closure, so the work on the pool thread reads
    // its own data and never this object, which may be gone before the work ends.
    if (!runner_) {
        runner_ = [](FilterRequest request, std::stop_token stop) {
            return Veyra::Common::RunOnThreadPool<FilterResult>(
                [request = std::move(request), stop] { return FilterItems(request, stop); });
        };
    }
    // Assigned directly, because SetCategoryIndex could start a filter run before the catalogue is
    // built.
    category_ = std::clamp(category, 0, 1);
    searchPause_.setSingleShot(true);
    searchPause_.setInterval(SearchPause);
    connect(&searchPause_, &QTimer::timeout, this, &GameLibraryDialogViewModel::RequestFilter);
    if (service_) {
        // Has to come before RebuildCatalog, which gives each new item its added mark from this
        // set.
        added_ = std::make_shared<const std::unordered_set<int>>(MyGameIds());
        connect(service_, &GameAcceleratorService::catalogChanged, this, &GameLibraryDialogViewModel::RebuildCatalog);
        connect(service_, &GameAcceleratorService::loadingChanged, this, [this] {
            emit loadingChanged();
            emit itemsChanged();
        });
        connect(service_, &GameAcceleratorService::myGamesChanged, this, &GameLibraryDialogViewModel::SyncAddedGames);
    }
    // Shows at once what the service already holds. It also starts the first filter run, so a
    // query passed to the constructor takes effect without the typing pause.
    RebuildCatalog();
    if (service_) {
        // Called after the connections are made, so that the signals of this load are not missed.
        // Nothing waits for the task itself.
        Veyra::Common::TaskExtensions::ForgetAndDispose(service_->EnsureCatalogLoadedAsync(false));
    }
}

GameLibraryDialogViewModel::~GameLibraryDialogViewModel()
{
    // Asks the work on the pool thread to end early. Its watcher is a child of this object, so no
    // result arrives after destruction.
    if (running_) {
        running_->request_stop();
    }
}

void GameLibraryDialogViewModel::SetSearchText(const QString& text)
{
    if (text == search_) {
        return;
    }
    search_ = text;
    emit searchChanged();
    // Typing filters once, after the last key of a burst.
    searchPause_.start();
}

// Runs a waiting search now instead of at the end of the pause. If none is waiting, nothing is
// filtered again.
void GameLibraryDialogViewModel::EndSearchPause()
{
    if (searchPause_.isActive()) {
        searchPause_.stop();
        RequestFilter();
    }
}

void GameLibraryDialogViewModel::SetCategoryIndex(int index)
{
    // Clamped before the comparison: with category 1 shown, an index of 7 becomes 1 and counts as
    // no change.
    index = std::clamp(index, 0, 1);
    if (index != category_) {
        category_ = index;
        emit categoryChanged();
        RequestFilter();
    }
}

void GameLibraryDialogViewModel::SetHideAdded(bool value)
{
    if (value != hideAdded_) {
        hideAdded_ = value;
        emit hideAddedChanged();
        RequestFilter();
    }
}

bool GameLibraryDialogViewModel::IsLoading() const
{
    return service_ && service_->IsLoadingCatalog();
}

bool GameLibraryDialogViewModel::CatalogFailed() const
{
    // While a load is running the previous failure is held back, since this load may still bring
    // the missing list.
    return service_ && !service_->IsLoadingCatalog() && service_->CatalogFailed();
}

void GameLibraryDialogViewModel::RebuildCatalog()
{
    if (service_) {
        const auto& all = service_->AllGames();
        const auto& hot = service_->HotGames();
        // The result goes into a new vector, never into the old one, because a filter run on
        // another thread may still be reading that.
        catalog_ = std::make_shared<const std::vector<CatalogEntry>>(
            GameAcceleratorCatalogHelper::BuildCatalogEntries(all ? &*all : nullptr, hot ? &*hot : nullptr));
    }
    // New items for the new catalogue; the old ones stay alive while cards still show them.
    for (const auto& [id, item] : items_) {
        retired_.push_back(item);
    }
    items_.clear();
    for (const auto& entry : *catalog_) {
        // Checked before the item is created: for a repeated id emplace would refuse the entry and
        // leave a new item that the map does not know.
        if (!items_.contains(entry.Game.Id)) {
            items_.emplace(entry.Game.Id, new GameLibraryItemViewModel(entry, added_->contains(entry.Game.Id), this));
        }
    }
    RequestFilter();
}

GameLibraryItemViewModel* GameLibraryDialogViewModel::Item(int gameId) const
{
    // An id can be absent, for example when a game in the my-games list is not in the catalogue,
    // so callers have to handle null.
    const auto found = items_.find(gameId);
    return found != items_.end() ? found->second : nullptr;
}

std::unordered_set<int> GameLibraryDialogViewModel::MyGameIds() const
{
    std::unordered_set<int> ids;
    // Reads service_ without a check, so callers must make sure there is one.
    for (const auto* game : service_->MyGames()) {
        ids.insert(game->Id());
    }
    return ids;
}

void GameLibraryDialogViewModel::SyncAddedGames()
{
    if (!service_) {
        return;
    }
    std::unordered_set<int> added = MyGameIds();
    // A signal that leaves the ids as they were costs no filter run.
    if (added == *added_) {
        return;
    }
    // The cards change at once; the counts and hide-added follow with the filter run.
    for (const int id : added) {
        // With 1 and 2 marked before and 2 and 3 listed now, this loop marks 3, the next one
        // unmarks 1, and 2 is left alone.
        if (auto* item = Item(id); item && !added_->contains(id)) {
            item->SetIsAdded(true);
        }
    }
    for (const int id : *added_) {
        if (auto* item = Item(id); item && !added.contains(id)) {
            item->SetIsAdded(false);
        }
    }
    // Replaced after both loops, which still compare with the old set. It is a new object because
    // a running filter may hold the old one.
    added_ = std::make_shared<const std::unordered_set<int>>(std::move(added));
    RequestFilter();
}

void GameLibraryDialogViewModel::RequestFilter()
{
    // A search still waiting for its pause is part of this run.
    searchPause_.stop();
    // Stopping is only a request: the old run may still end with a result, which is then
    // recognised by its run number and ignored.
    if (running_) {
        running_->request_stop();
    }
    // A stop source that was used cannot be reset, so each run gets a new one.
    running_.emplace();
    const std::uint64_t run = ++filterRun_;
    QFuture<FilterResult> future =
        runner_(FilterRequest{catalog_, added_, category_, hideAdded_, search_, pinyin_}, running_->get_token());
    auto* watcher = new QFutureWatcher<FilterResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, run] {
        watcher->deleteLater();
        // This check has to come before running_ is cleared: an outdated run would otherwise throw
        // away the stop source of the run now in progress.
        if (run != filterRun_) {
            return; // a newer run took over
        }
        running_.reset();
        QFuture<FilterResult> done = watcher->future();
        if (done.resultCount() > 0) {
            Apply(done.result());
            return;
        }
        // Stopped or failed: the items shown stay.
        try {
            // A stopped or failed run keeps its exception in the future, and waiting rethrows it.
            // It is caught here so that it does not leave the slot.
            done.waitForFinished();
        } catch (const std::exception&) {
        }
    });
    // Watching starts here, after the connection is made, so a future that has already finished is
    // still reported.
    watcher->setFuture(future);
}

void GameLibraryDialogViewModel::Apply(const FilterResult& result)
{
    QList<GameLibraryItemViewModel*> items;
    items.reserve(static_cast<qsizetype>(result.Ids.size()));
    for (const int id : result.Ids) {
        // The ids are looked up among the present items. RebuildCatalog always starts a new run,
        // so a result that gets this far was made from the same catalogue.
        if (auto* item = Item(id)) {
            items.append(item);
        }
    }
    filtered_.Assign(items);
    categoryTotal_ = result.CategoryTotalCount;
    addedCount_ = result.AddedCount;
    // Every item shown now is of the current catalogue: the older ones can go.
    for (auto* item : retired_) {
        // Deleted through the event loop, after the rows that showed them have been taken out
        // above.
        item->deleteLater();
    }
    retired_.clear();
    emit itemsChanged();
}

// Uses nothing but the request, so it can run on any thread. A stop ends it by an exception from
// the filter call, and the caller then gets no partial result.
GameLibraryDialogViewModel::FilterResult GameLibraryDialogViewModel::FilterItems(const FilterRequest& request,
                                                                                 std::stop_token stop)
{
    FilterResult result;
    const auto category = GameAcceleratorCatalogHelper::SelectCategory(*request.Catalog, request.Category);
    // Both counts cover the whole category, before the search and hide-added are applied, so
    // typing does not change them.
    result.CategoryTotalCount = static_cast<int>(category.size());
    result.AddedCount = static_cast<int>(std::count_if(
        category.begin(), category.end(), [&](const auto& entry) { return request.Added->contains(entry.Game.Id); }));
    // The category is chosen already: the filter takes it as it is (the all-games category).
    for (const auto& entry : GameAcceleratorCatalogHelper::FilterCatalogEntries(
             category, 1, request.HideAdded, *request.Added, request.Search, request.Pinyin.get(), stop)) {
        result.Ids.push_back(entry.Game.Id);
    }
    return result;
}

// With 50 games in the category, 3 of them added, and a search that leaves 2, the text reads
// "Showing 2 of 50 · 3 added". Numbers are written in the user's locale.
QString GameLibraryDialogViewModel::CountText() const
{
    return GameText(u"GameAccelerator_Library_CountFormat", u"Showing {0} of {1} · {2} added")
        .replace(QStringLiteral("{0}"), QLocale().toString(static_cast<int>(filtered_.Items().size())))
        .replace(QStringLiteral("{1}"), QLocale().toString(categoryTotal_))
        .replace(QStringLiteral("{2}"), QLocale().toString(addedCount_));
}

XunYouGameViewModel* GameLibraryDialogViewModel::AddGame(GameLibraryItemViewModel* item)
{
    // A null item is an ordinary case here: add and addAndAccelerate pass on whatever Item finds
    // for the id.
    if (item == nullptr || !service_) {
        return nullptr;
    }
    // The my-games list announces the addition at once, which marks the item; this only covers
    // a game the list already had.
    XunYouGameViewModel* entry = service_->AddOrGetMyGame(item->Game(), nullptr, !item->IsAdded());
    // Comes after the service call, whose last argument still needs the old mark: a toast is asked
    // for only when the item was not added before.
    item->SetIsAdded(true);
    return entry;
}

void GameLibraryDialogViewModel::add(int gameId)
{
    AddGame(Item(gameId));
}

void GameLibraryDialogViewModel::addAndAccelerate(int gameId)
{
    // One game only: a second click while the dialog closes does nothing.
    if (chosen_) {
        return;
    }
    // Stays null for an unknown id, so the dialog remains open and another game can still be
    // chosen.
    chosen_ = AddGame(Item(gameId));
    if (chosen_) {
        emit requestClose();
    }
}

void GameLibraryDialogViewModel::refresh()
{
    if (service_) {
        // True loads again even when both lists are held. What comes of it arrives through the
        // service's signals.
        Veyra::Common::TaskExtensions::ForgetAndDispose(service_->EnsureCatalogLoadedAsync(true));
    }
}

void GameLibraryDialogViewModel::close()
{
    emit requestClose();
}

// ---- my-games tab ----

GameAcceleratorPageViewModel::GameAcceleratorPageViewModel(GameAcceleratorService* service, QObject* parent)
    : QObject(parent), TabItemViewModel(QStringLiteral("GameAccelerator")), service_(service)
{
    if (service_) {
        // The entries may have changed, so the connections are renewed first. Refilter then
        // rebuilds the shown list, which leaves no pointer to an entry that is gone from the
        // service's list.
        connect(service_, &GameAcceleratorService::myGamesChanged, this, [this] {
            WatchGames();
            Refilter();
        });
        connect(service_, &GameAcceleratorService::loadingChanged, this, &GameAcceleratorPageViewModel::gamesChanged);
        connect(service_, &GameAcceleratorService::catalogChanged, this,
                &GameAcceleratorPageViewModel::RefreshQuickPicks);
    }
    WatchGames();
    Refilter();
    RefreshQuickPicks();
}

GameAcceleratorPageViewModel::~GameAcceleratorPageViewModel()
{
    alive_.End();
}

QString GameAcceleratorPageViewModel::Name() const
{
    return GameText(u"GameAccelerator", u"Game Acceleration");
}

void GameAcceleratorPageViewModel::WatchGames()
{
    // All connections are dropped and made again. Otherwise a game that stays in the list would be
    // connected twice and filter twice for one change.
    for (const auto& connection : gameConnections_) {
        disconnect(connection);
    }
    gameConnections_.clear();
    if (!service_) {
        return;
    }
    for (XunYouGameViewModel* game : service_->MyGames()) {
        gameConnections_.append(connect(game, &XunYouGameViewModel::propertyChanged, this, [this](const QString& name) {
            // IsRecentGame reads exactly these three properties. Other changes, such as a new
            // ping, do not filter and sort the list again.
            if (name == QLatin1String("IsAccelerating") || name == QLatin1String("IsAccelerated") ||
                name == QLatin1String("LastAccelerateTime")) {
                Refilter();
            }
        }));
    }
}

bool GameAcceleratorPageViewModel::IsRecentGame(const XunYouGameViewModel& game)
{
    // A game on its first connection may have no time yet, so the two states are asked as well.
    return game.IsAccelerating() || game.IsAccelerated() || game.LastAccelerateTime().has_value();
}

void GameAcceleratorPageViewModel::Refilter()
{
    filtered_.clear();
    if (service_) {
        for (XunYouGameViewModel* game : service_->MyGames()) {
            if (filter_ == 1 && !IsRecentGame(*game)) {
                continue;
            }
            // An empty search lets through each game whose name is not blank. The page keeps its
            // own cache, so syllables are worked out once and not on each key.
            if (!GameAcceleratorCatalogHelper::MatchesQuery(game->Name(), search_, &pinyin_)) {
                continue;
            }
            filtered_.append(game);
        }
    }
    // Stable, so games the comparer ranks equal keep the order of the service's list.
    std::stable_sort(filtered_.begin(), filtered_.end(), LastAccelerateTimeComparer{});
    emit gamesChanged();
}

void GameAcceleratorPageViewModel::RefreshQuickPicks()
{
    quickPicks_.clear();
    if (service_ && service_->HotGames()) {
        std::unordered_set<int> seen;
        for (const auto& game : *service_->HotGames()) {
            // Counts the picks taken, not the games looked at: hot ids 5, 5, 6, 7, 8, 9 give 5, 6,
            // 7, 8, because the repeated 5 takes no place.
            if (quickPicks_.size() == 4) {
                break;
            }
            if (!seen.insert(game.Id).second) {
                continue;
            }
            QVariantMap item;
            item.insert(QStringLiteral("id"), game.Id);
            item.insert(QStringLiteral("name"), GameNameText(game.Name));
            quickPicks_.append(item);
        }
    }
    emit quickPicksChanged();
}

void GameAcceleratorPageViewModel::SetSearchText(const QString& text)
{
    if (text == search_) {
        return;
    }
    search_ = text;
    emit searchChanged();
    Refilter();
}

void GameAcceleratorPageViewModel::SetSelectedFilterIndex(int index)
{
    if (index == filter_) {
        return;
    }
    // Refilter narrows the list to recent games for 1 only; other values show all games.
    filter_ = index;
    // The filter index has no signal of its own here and shares the one for the search text.
    emit searchChanged();
    Refilter();
}

QVariantList GameAcceleratorPageViewModel::FilteredGames() const
{
    QVariantList list;
    // The entries stay with the service; the list carries plain pointers to them.
    for (XunYouGameViewModel* game : filtered_) {
        list.append(QVariant::fromValue(static_cast<QObject*>(game)));
    }
    return list;
}

int GameAcceleratorPageViewModel::TotalGamesCount() const
{
    return service_ ? static_cast<int>(service_->MyGames().size()) : 0;
}

// Counts over the whole list, not the shown one, so the number in the label does not change with
// the search.
int GameAcceleratorPageViewModel::RecentGamesCount() const
{
    if (!service_) {
        return 0;
    }
    const auto& games = service_->MyGames();
    return static_cast<int>(
        std::count_if(games.begin(), games.end(), [](const XunYouGameViewModel* game) { return IsRecentGame(*game); }));
}

bool GameAcceleratorPageViewModel::IsFilteredEmpty() const
{
    // Games exist but the search or filter hides them all. IsCompletelyEmpty covers having no
    // games, and both stay false while the list is loading.
    return service_ && !service_->IsLoadingGames() && HasAnyGames() && filtered_.isEmpty();
}

bool GameAcceleratorPageViewModel::IsCompletelyEmpty() const
{
    return service_ && !service_->IsLoadingGames() && !HasAnyGames();
}

QString GameAcceleratorPageViewModel::AllFilterLabel() const
{
    return GameText(u"GameAccelerator_Filter_All", u"All") + QStringLiteral(" (") +
           QLocale().toString(TotalGamesCount()) + QStringLiteral(")");
}

QString GameAcceleratorPageViewModel::RecentFilterLabel() const
{
    return GameText(u"GameAccelerator_Filter_Recent", u"Recent") + QStringLiteral(" (") +
           QLocale().toString(RecentGamesCount()) + QStringLiteral(")");
}

QString GameAcceleratorPageViewModel::SummaryText() const
{
    const QString count = QLocale().toString(static_cast<int>(filtered_.size()));
    if (!HasSearchText()) {
        return GameText(u"GameAccelerator_MyGames_SummaryFormat", u"My Games · {0}")
            .replace(QStringLiteral("{0}"), count);
    }
    // The search text is put in last. If it went in earlier, a search for "{1}" would have its own
    // text replaced by the count.
    return GameText(u"GameAccelerator_MyGames_SearchSummaryFormat", u"Found {1} of {2} for \"{0}\"")
        .replace(QStringLiteral("{1}"), count)
        .replace(QStringLiteral("{2}"), QLocale().toString(TotalGamesCount()))
        .replace(QStringLiteral("{0}"), search_.trimmed());
}

void GameAcceleratorPageViewModel::OpenGameLibrary(std::optional<QString> query, std::optional<int> category)
{
    // One library dialog at a time: while one is open, another request is ignored.
    if (library_ || !service_) {
        return;
    }
    // A category passed in wins. Without one, a query with text opens all games, and a missing or
    // blank query opens the hot ones.
    const int chosenCategory = category.value_or(query && !query->trimmed().isEmpty() ? 1 : 0);
    auto* dialog = new GameLibraryDialogViewModel(service_, query.value_or(QString()), chosenCategory, this);
    library_ = dialog;
    emit gameLibraryChanged();
    // What follows the dialog is a reaction to its closing, not a coroutine waiting on it: a
    // dialog still open when the page goes leaves nothing suspended behind.
    connect(
        dialog, &GameLibraryDialogViewModel::requestClose, this,
        [this, dialog] {
            // Runs once and through the event queue, so the dialog's own method has returned
            // before the dialog is deleted, and a second close request cannot clear a dialog
            // opened later. The choice is read first and held weakly, as the entry belongs to the
            // service.
            QPointer<XunYouGameViewModel> game = dialog->ChosenGame();
            // Cleared before the signal, so listeners find no dialog and a new one can be opened.
            library_ = nullptr;
            dialog->deleteLater();
            emit gameLibraryChanged();
            // The game is null when the dialog was closed without a choice. One that is already
            // connecting or connected is not started again.
            if (game && service_ && !game->IsAccelerating() && !game->IsAccelerated()) {
                Veyra::Common::TaskExtensions::ForgetAndDispose(service_->GameAccelerator(game));
            }
        },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

void GameAcceleratorPageViewModel::openGameLibrary()
{
    OpenGameLibrary(std::nullopt, std::nullopt);
}

void GameAcceleratorPageViewModel::searchCurrentQueryInLibrary()
{
    // Names category 1 itself, so even a blank search opens all games instead of the hot ones.
    OpenGameLibrary(search_, 1);
}

void GameAcceleratorPageViewModel::clearSearch()
{
    SetSearchText(QString());
}

void GameAcceleratorPageViewModel::clearFilter()
{
    // Each setter filters by itself when its value changes, so clearing both sends gamesChanged
    // twice.
    SetSearchText(QString());
    SetSelectedFilterIndex(0);
}

void GameAcceleratorPageViewModel::quickAddHotGame(int gameId)
{
    if (!service_ || !service_->HotGames()) {
        return;
    }
    // The quick picks carry just an id and a name, so the full record is looked up again. An id
    // that has left the hot list since then adds nothing.
    for (const auto& game : *service_->HotGames()) {
        if (game.Id == gameId) {
            service_->AddOrGetMyGame(game, nullptr, true);
            return;
        }
    }
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
