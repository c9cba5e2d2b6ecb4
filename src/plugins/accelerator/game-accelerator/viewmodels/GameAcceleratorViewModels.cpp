// SPDX-License-Identifier: GPL-3.0-or-later
#include "game-viewmodels/GameAcceleratorViewModels.h"

#include "common/TaskExtensions.h"

#include <QLocale>
#include <QVariantMap>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <unordered_set>

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {

// Turns the accelerator service's games into lists for two views, the library dialog and the
// my-games page. Both keep their search and filter settings themselves and rebuild their lists
// from the service whenever it signals a change or a setting changes. The page opens the dialog
// from a coroutine, waits for its requestClose, and then accelerates the game chosen there, if
// there is one. A null service is accepted throughout and gives empty lists.
QString GameNameText(const Tessaly::Models::Text& name)
{
    return name ? QString::fromStdString(*name) : QString();
}

} // namespace

// ---- library dialog ----

GameLibraryDialogViewModel::GameLibraryDialogViewModel(GameAcceleratorService* service, QString query, int category,
                                                       QObject* parent)
    : QObject(parent), service_(service), search_(std::move(query)), category_(category)
{
    if (service_) {
        connect(service_, &GameAcceleratorService::catalogChanged, this, &GameLibraryDialogViewModel::Rebuild);
        connect(service_, &GameAcceleratorService::loadingChanged, this, &GameLibraryDialogViewModel::changed);
        connect(service_, &GameAcceleratorService::myGamesChanged, this, &GameLibraryDialogViewModel::Rebuild);
        // Started after the connections, so signals raised during the load reach this dialog. The
        // task is not awaited; its outcome arrives through catalogChanged and loadingChanged.
        Veyra::Common::TaskExtensions::ForgetAndDispose(service_->EnsureCatalogLoadedAsync(false));
    }
    // Shows what the service already holds without waiting for the load.
    Rebuild();
}

void GameLibraryDialogViewModel::SetSearchText(const QString& text)
{
    if (text != search_) {
        search_ = text;
        Rebuild();
    }
}

void GameLibraryDialogViewModel::SetCategoryIndex(int index)
{
    if (index != category_) {
        category_ = index;
        Rebuild();
    }
}

void GameLibraryDialogViewModel::SetHideAdded(bool value)
{
    if (value != hideAdded_) {
        hideAdded_ = value;
        Rebuild();
    }
}

bool GameLibraryDialogViewModel::IsLoading() const
{
    return service_ && service_->IsLoadingCatalog();
}

// Rebuilds the catalogue, the counts and the rows together, so that they describe the same state
// when changed is emitted. Each setter calls it only for a new value.
void GameLibraryDialogViewModel::Rebuild()
{
    std::unordered_set<int> added;
    if (service_) {
        const auto& all = service_->AllGames();
        const auto& hot = service_->HotGames();
        // Either list may not be loaded yet and is then passed as null.
        catalog_ = GameAcceleratorCatalogHelper::BuildCatalogEntries(all ? &*all : nullptr, hot ? &*hot : nullptr);
        for (const auto* game : service_->MyGames()) {
            added.insert(game->Id());
        }
    }
    entries_.clear();
    const auto category = GameAcceleratorCatalogHelper::SelectCategory(catalog_, category_);
    // Both counts are taken from the whole category, before the search and hideAdded_ apply. With
    // 50 games, 3 of them added and 12 rows left, CountText reads "Showing 12 of 50 · 3 added".
    categoryTotal_ = static_cast<int>(category.size());
    addedCount_ = static_cast<int>(std::count_if(category.begin(), category.end(),
                                                 [&](const auto& entry) { return added.contains(entry.Game.Id); }));
    for (const auto& entry : GameAcceleratorCatalogHelper::FilterCatalogEntries(catalog_, category_, hideAdded_, added,
                                                                                search_, &pinyin_)) {
        QVariantMap item;
        item.insert(QStringLiteral("id"), entry.Game.Id);
        item.insert(QStringLiteral("name"), GameNameText(entry.Game.Name));
        item.insert(QStringLiteral("iconUrl"), GameNameText(entry.Game.IconUrl));
        item.insert(QStringLiteral("isHot"), entry.IsHot());
        item.insert(QStringLiteral("isAdded"), added.contains(entry.Game.Id));
        entries_.append(item);
    }
    emit changed();
}

QString GameLibraryDialogViewModel::CountText() const
{
    return GameText(u"GameAccelerator_Library_CountFormat", u"Showing {0} of {1} · {2} added")
        .replace(QStringLiteral("{0}"), QLocale().toString(static_cast<int>(entries_.size())))
        .replace(QStringLiteral("{1}"), QLocale().toString(categoryTotal_))
        .replace(QStringLiteral("{2}"), QLocale().toString(addedCount_));
}

// Searches the whole catalogue, not just the rows shown, and returns null for an unknown id.
const Tessaly::Models::XunYouGame* GameLibraryDialogViewModel::Find(int id) const
{
    for (const auto& entry : catalog_) {
        if (entry.Game.Id == id) {
            return &entry.Game;
        }
    }
    return nullptr;
}

// Leaves the dialog open, so several games can be added in a row. An unknown id does nothing.
void GameLibraryDialogViewModel::add(int gameId)
{
    if (const auto* game = Find(gameId); game && service_) {
        service_->AddOrGetMyGame(*game, nullptr, true);
    }
}

void GameLibraryDialogViewModel::addAndAccelerate(int gameId)
{
    if (const auto* game = Find(gameId); game && service_) {
        // chosen_ must be set before requestClose, because the waiting page reads it as soon as
        // that signal resumes it.
        chosen_ = service_->AddOrGetMyGame(*game, nullptr, false);
        emit requestClose();
    }
}

void GameLibraryDialogViewModel::refresh()
{
    if (service_) {
        Veyra::Common::TaskExtensions::ForgetAndDispose(service_->EnsureCatalogLoadedAsync(true));
    }
}

// Closes without touching chosen_, so the page finds no game to accelerate unless one was picked
// before.
void GameLibraryDialogViewModel::close()
{
    emit requestClose();
}

// ---- my-games tab ----

GameAcceleratorPageViewModel::GameAcceleratorPageViewModel(GameAcceleratorService* service, QObject* parent)
    : QObject(parent), service_(service)
{
    if (service_) {
        connect(service_, &GameAcceleratorService::myGamesChanged, this, [this] {
            // The set of games may have changed, so the watches are renewed before the list is
            // filtered again.
            WatchGames();
            Refilter();
        });
        // The two empty states depend on the loading flag as well, so a loading change has to
        // reach the view even though the filtered list stays the same.
        connect(service_, &GameAcceleratorService::loadingChanged, this, &GameAcceleratorPageViewModel::gamesChanged);
        connect(service_, &GameAcceleratorService::catalogChanged, this,
                &GameAcceleratorPageViewModel::RefreshQuickPicks);
    }
    WatchGames();
    Refilter();
    RefreshQuickPicks();
}

// OpenGameLibraryAsync may still be suspended and holds its own reference to this flag. Clearing
// it tells the coroutine not to touch the page's members when it resumes.
GameAcceleratorPageViewModel::~GameAcceleratorPageViewModel()
{
    *alive_ = false;
}

QString GameAcceleratorPageViewModel::Name() const
{
    return GameText(u"GameAccelerator", u"Game Acceleration");
}

void GameAcceleratorPageViewModel::WatchGames()
{
    // Games that stay in the list would otherwise be connected a second time and refilter once
    // more for each change.
    for (const auto& connection : gameConnections_) {
        disconnect(connection);
    }
    gameConnections_.clear();
    if (!service_) {
        return;
    }
    for (XunYouGameViewModel* game : service_->MyGames()) {
        gameConnections_.append(connect(game, &XunYouGameViewModel::propertyChanged, this, [this](const QString& name) {
            // These are the properties behind IsRecentGame, and the time also concerns the sort
            // order. Other changes do not need a new list.
            if (name == QLatin1String("IsAccelerating") || name == QLatin1String("IsAccelerated") ||
                name == QLatin1String("LastAccelerateTime")) {
                Refilter();
            }
        }));
    }
}

// A game counts as recent while it is being accelerated, while it is accelerated, or once it has a
// last time recorded.
bool GameAcceleratorPageViewModel::IsRecentGame(const XunYouGameViewModel& game)
{
    return game.IsAccelerating() || game.IsAccelerated() || game.LastAccelerateTime().has_value();
}

void GameAcceleratorPageViewModel::Refilter()
{
    filtered_.clear();
    if (service_) {
        for (XunYouGameViewModel* game : service_->MyGames()) {
            // Only index 1 narrows the list to recent games; any other index lets them all through
            // to the search.
            if (filter_ == 1 && !IsRecentGame(*game)) {
                continue;
            }
            if (!GameAcceleratorCatalogHelper::MatchesQuery(game->Name(), search_, &pinyin_)) {
                continue;
            }
            filtered_.append(game);
        }
    }
    // Stable, so games that compare equal keep the service's order and do not swap places between
    // refreshes.
    std::stable_sort(filtered_.begin(), filtered_.end(), LastAccelerateTimeComparer{});
    emit gamesChanged();
}

void GameAcceleratorPageViewModel::RefreshQuickPicks()
{
    quickPicks_.clear();
    if (service_ && service_->HotGames()) {
        std::unordered_set<int> seen;
        for (const auto& game : *service_->HotGames()) {
            // Counts accepted picks, not games looked at, so duplicates do not use up a place: ids
            // 1, 1, 2, 3, 4, 5 give 1, 2, 3, 4.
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
    filter_ = index;
    emit searchChanged();
    Refilter();
}

QVariantList GameAcceleratorPageViewModel::FilteredGames() const
{
    QVariantList list;
    for (XunYouGameViewModel* game : filtered_) {
        list.append(QVariant::fromValue(static_cast<QObject*>(game)));
    }
    return list;
}

int GameAcceleratorPageViewModel::TotalGamesCount() const
{
    return service_ ? static_cast<int>(service_->MyGames().size()) : 0;
}

// Counts over all of the user's games, whatever the search or filter, so the number on the filter
// label stays steady while typing.
int GameAcceleratorPageViewModel::RecentGamesCount() const
{
    if (!service_) {
        return 0;
    }
    const auto& games = service_->MyGames();
    return static_cast<int>(
        std::count_if(games.begin(), games.end(), [](const XunYouGameViewModel* game) { return IsRecentGame(*game); }));
}

// There are games, but none pass the search and filter, as when "zelda" matches none of three.
// While games are loading, both this and IsCompletelyEmpty are false, so no empty card shows too
// early.
bool GameAcceleratorPageViewModel::IsFilteredEmpty() const
{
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
    // The search text goes in last. If it were inserted first, a user typing "{1}" would see it
    // replaced by the count.
    return GameText(u"GameAccelerator_MyGames_SearchSummaryFormat", u"Found {1} of {2} for \"{0}\"")
        .replace(QStringLiteral("{1}"), count)
        .replace(QStringLiteral("{2}"), QLocale().toString(TotalGamesCount()))
        .replace(QStringLiteral("{0}"), search_.trimmed());
}

// Runs one library visit from opening to acceleration. The arguments are taken by value, so they
// live in the coroutine while it is suspended.
QCoro::Task<> GameAcceleratorPageViewModel::OpenGameLibraryAsync(std::optional<QString> query,
                                                                 std::optional<int> category)
{
    // library_ is set while a dialog is open, so a second request ends here instead of stacking
    // another dialog.
    if (library_ || !service_) {
        co_return;
    }
    // Copied before the first suspension, since the page may be destroyed while the dialog is open
    // and alive_ could then no longer be read through it.
    auto alive = alive_;
    // An explicit category wins. Otherwise a query with text in it opens category 1, and a missing
    // or blank one opens category 0.
    const int chosenCategory = category.value_or(query && !query->trimmed().isEmpty() ? 1 : 0);
    auto* dialog = new GameLibraryDialogViewModel(service_, query.value_or(QString()), chosenCategory, this);
    library_ = dialog;
    emit gameLibraryChanged();
    co_await qCoro(dialog, &GameLibraryDialogViewModel::requestClose);
    if (!*alive) {
        co_return;
    }
    // Read while the dialog still exists. The guarded pointer turns null if the game is deleted
    // during the signal below.
    QPointer<XunYouGameViewModel> game = dialog->ChosenGame();
    library_ = nullptr;
    // Deferred because this code may be running inside the dialog's own requestClose signal, where
    // deleting it directly would destroy the sender.
    dialog->deleteLater();
    emit gameLibraryChanged();
    // The game is null when the dialog was closed without a choice. One that is already
    // accelerated or on its way is not started again.
    if (game && service_ && !game->IsAccelerating() && !game->IsAccelerated()) {
        co_await service_->GameAccelerator(game);
    }
}

void GameAcceleratorPageViewModel::openGameLibrary()
{
    Veyra::Common::TaskExtensions::ForgetAndDispose(OpenGameLibraryAsync(std::nullopt, std::nullopt));
}

void GameAcceleratorPageViewModel::searchCurrentQueryInLibrary()
{
    // Category 1 is given explicitly, so it is used even when the current search is blank.
    Veyra::Common::TaskExtensions::ForgetAndDispose(OpenGameLibraryAsync(search_, 1));
}

void GameAcceleratorPageViewModel::clearSearch()
{
    SetSearchText(QString());
}

// Each setter skips a value that is already in place, so only what really changes causes a
// refilter.
void GameAcceleratorPageViewModel::clearFilter()
{
    SetSearchText(QString());
    SetSelectedFilterIndex(0);
}

void GameAcceleratorPageViewModel::quickAddHotGame(int gameId)
{
    if (!service_ || !service_->HotGames()) {
        return;
    }
    // The id is looked up in the current hot games, so a pick that has since left that list adds
    // nothing.
    for (const auto& game : *service_->HotGames()) {
        if (game.Id == gameId) {
            service_->AddOrGetMyGame(game, nullptr, true);
            return;
        }
    }
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
