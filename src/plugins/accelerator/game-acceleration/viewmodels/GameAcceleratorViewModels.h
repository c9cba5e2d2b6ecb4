// SPDX-License-Identifier: GPL-3.0-or-later
// The view models of the game accelerator's pages: the my-games tab (search, All / Recent,
// counts, quick picks of popular games, the game library dialog) and the game library dialog
// (hot or all games of the partner's catalogue, search by name or pinyin, add, add and
// accelerate). They own no game data: everything comes from GameAcceleratorService. UI thread.
#pragma once

#include "common/core/common/LifetimeGuard.h"
#include "plugins/accelerator/game-acceleration/services/GameAcceleratorService.h"
#include "ui-kit/view-models/ViewModels.h"

#include <QAbstractListModel>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <qcoro/qcorotask.h>

namespace Veyra::Zentrix::Plugins::Accelerator {

// One game of the library's catalogue as its card shows it. The dialog makes it on the UI thread
// when it builds the catalogue, owns it, and shows the same object in every filter result until
// the catalogue is built again; only IsAdded changes after construction (isAddedChanged announces
// isAdded and isNotAdded together). UI thread only: filter runs never see it.
class GameLibraryItemViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int id READ Id CONSTANT)
    Q_PROPERTY(QString name READ Name CONSTANT)
    Q_PROPERTY(QString iconUrl READ IconUrl CONSTANT)
    Q_PROPERTY(bool isHot READ IsHot CONSTANT)
    Q_PROPERTY(bool isAdded READ IsAdded NOTIFY isAddedChanged)
    Q_PROPERTY(bool isNotAdded READ IsNotAdded NOTIFY isAddedChanged)

public:
    GameLibraryItemViewModel(const GameAcceleratorCatalogHelper::CatalogEntry& entry, bool added,
                             QObject* parent = nullptr);

    const Tessaly::Models::XunYouGame& Game() const noexcept { return game_; }
    int Id() const noexcept { return game_.Id; }
    // The record's name and icon address, empty when it has none.
    QString Name() const;
    QString IconUrl() const;
    bool IsHot() const noexcept { return hot_; }
    bool IsAdded() const noexcept { return added_; }
    bool IsNotAdded() const noexcept { return !added_; }
    void SetIsAdded(bool added);

signals:
    void isAddedChanged();

private:
    Tessaly::Models::XunYouGame game_;
    bool hot_ = false;
    bool added_ = false;
};

// The cards the library shows, in display order, as a list model with one role, "item" (the
// GameLibraryItemViewModel). Assigning a new list changes only the rows that differ: rows whose
// item left are removed, items still shown are moved into place, new ones are inserted; a card
// whose item stays keeps its delegate. It never owns the items.
class GameLibraryItemList final : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int ItemRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<GameLibraryItemViewModel*>& Items() const noexcept { return items_; }
    void Assign(const QList<GameLibraryItemViewModel*>& next);

private:
    QList<GameLibraryItemViewModel*> items_;
};

// The library's filtering runs on the thread pool over a snapshot of plain data (the catalogue
// entries, the added ids, the category, hide-added and the search): a typed search waits for a
// 120 ms pause, category and hide-added switches filter at once, and a newer request stops the
// run in progress, whose result is never shown. A run hands back game ids; the UI thread maps
// them to the dialog's items, so adding a game changes its card at once and in place.
class GameLibraryDialogViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString searchText READ SearchText WRITE SetSearchText NOTIFY searchChanged)
    Q_PROPERTY(bool hasSearchText READ HasSearchText NOTIFY searchChanged)
    Q_PROPERTY(bool hasFilteredItems READ HasFilteredItems NOTIFY itemsChanged)
    Q_PROPERTY(int selectedCategoryIndex READ CategoryIndex WRITE SetCategoryIndex NOTIFY categoryChanged)
    Q_PROPERTY(bool hideAdded READ HideAdded WRITE SetHideAdded NOTIFY hideAddedChanged)
    Q_PROPERTY(QAbstractItemModel* filteredItems READ FilteredItemsModel CONSTANT)
    Q_PROPERTY(QString countSummary READ CountText NOTIFY itemsChanged)
    Q_PROPERTY(bool isLoading READ IsLoading NOTIFY loadingChanged)
    Q_PROPERTY(bool isEmpty READ IsEmpty NOTIFY itemsChanged)
    Q_PROPERTY(bool catalogFailed READ CatalogFailed NOTIFY itemsChanged)

public:
    using CatalogEntry = GameAcceleratorCatalogHelper::CatalogEntry;

    // What one filter run reads: plain values only, none of them changed once taken (a rebuild
    // or a sync installs new ones).
    struct FilterRequest {
        std::shared_ptr<const std::vector<CatalogEntry>> Catalog;
        std::shared_ptr<const std::unordered_set<int>> Added;
        int Category = 0;
        bool HideAdded = false;
        QString Search;
        std::shared_ptr<PinyinCache> Pinyin;
    };

    struct FilterResult {
        // The game ids of the entries that passed, in display order.
        std::vector<int> Ids;
        // Of the chosen category before the search and hide-added: its games, and those added.
        int CategoryTotalCount = 0;
        int AddedCount = 0;
    };

    // Starts one filter run and hands its result back; the token asks it to stop.
    using FilterRunner = std::function<QFuture<FilterResult>(FilterRequest, std::stop_token)>;

    static constexpr std::chrono::milliseconds SearchPause{120};

    // Without a runner the runs go to the global thread pool.
    GameLibraryDialogViewModel(GameAcceleratorService* service, QString query, int category, QObject* parent = nullptr,
                               FilterRunner runner = {});
    ~GameLibraryDialogViewModel() override;

    // The filtering itself; throws when `stop` is requested before it ends.
    static FilterResult FilterItems(const FilterRequest& request, std::stop_token stop);

    QString SearchText() const { return search_; }
    void SetSearchText(const QString& text);
    bool HasSearchText() const { return !search_.trimmed().isEmpty(); }
    bool HasFilteredItems() const { return !filtered_.Items().isEmpty(); }
    int CategoryIndex() const noexcept { return category_; }
    // 0 hot games, 1 all games; other values are clamped to these.
    void SetCategoryIndex(int index);
    bool HideAdded() const noexcept { return hideAdded_; }
    void SetHideAdded(bool value);
    // The cards shown, in display order.
    const QList<GameLibraryItemViewModel*>& FilteredItems() const noexcept { return filtered_.Items(); }
    QAbstractItemModel* FilteredItemsModel() { return &filtered_; }
    // The same as plain values, each {id, name, iconUrl, isHot, isAdded}.
    // The item of a game of the catalogue, none for another id.
    GameLibraryItemViewModel* Item(int gameId) const;
    QString CountText() const;
    bool IsLoading() const;
    bool IsEmpty() const { return !IsLoading() && filtered_.Items().isEmpty(); }
    // The catalogue could not be read from the partner library (shown instead of an empty search).
    bool CatalogFailed() const;
    // The game chosen with "Add & Accelerate", none otherwise.
    XunYouGameViewModel* ChosenGame() const { return chosen_; }
    // A typed search waiting for its pause to end.
    bool IsSearchPending() const { return searchPause_.isActive(); }
    // Ends the pause of a waiting search now (the timer's own end, for tests).
    void EndSearchPause();
    // A filter run whose result has not come yet.
    bool IsFiltering() const noexcept { return running_.has_value(); }

    // Adds the item's game to my games (the toast only when it was not added yet), marks the item
    // added at once and returns the user's entry; none for no item.
    XunYouGameViewModel* AddGame(GameLibraryItemViewModel* item);

    Q_INVOKABLE void add(int gameId);
    Q_INVOKABLE void addAndAccelerate(int gameId);
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void close();
    Q_INVOKABLE void clearSearch() { SetSearchText(QString()); }

signals:
    void searchChanged();
    void categoryChanged();
    void hideAddedChanged();
    void itemsChanged();
    void loadingChanged();
    void requestClose();

private:
    void RebuildCatalog();
    void SyncAddedGames();
    std::unordered_set<int> MyGameIds() const;
    void RequestFilter();
    void Apply(const FilterResult& result);

    QPointer<GameAcceleratorService> service_;
    FilterRunner runner_;
    QString search_;
    int category_ = 0;
    bool hideAdded_ = false;
    std::shared_ptr<const std::vector<CatalogEntry>> catalog_;
    std::shared_ptr<const std::unordered_set<int>> added_;
    std::shared_ptr<PinyinCache> pinyin_ = std::make_shared<PinyinCache>();
    // Game id to its item, one per catalogue entry; the items are children of the dialog. Items of
    // an older catalogue wait in retired_ until a result of the new one is shown.
    std::unordered_map<int, GameLibraryItemViewModel*> items_;
    std::vector<GameLibraryItemViewModel*> retired_;
    GameLibraryItemList filtered_;
    int categoryTotal_ = 0;
    int addedCount_ = 0;
    QTimer searchPause_;
    // The newest run: its number and the source that stops it.
    std::uint64_t filterRun_ = 0;
    std::optional<std::stop_source> running_;
    QPointer<XunYouGameViewModel> chosen_;
};

class GameAcceleratorPageViewModel final : public QObject, public Veyra::Zentrix::Client::TabItemViewModel
{
    Q_OBJECT
    Q_PROPERTY(QObject* service READ ServiceObject CONSTANT)
    Q_PROPERTY(bool isSupported READ IsSupported CONSTANT)
    Q_PROPERTY(QString name READ Name CONSTANT)
    Q_PROPERTY(QString searchText READ SearchText WRITE SetSearchText NOTIFY searchChanged)
    Q_PROPERTY(int selectedFilterIndex READ SelectedFilterIndex WRITE SetSelectedFilterIndex NOTIFY searchChanged)
    Q_PROPERTY(bool hasSearchText READ HasSearchText NOTIFY searchChanged)
    Q_PROPERTY(QVariantList filteredGames READ FilteredGames NOTIFY gamesChanged)
    Q_PROPERTY(int totalGamesCount READ TotalGamesCount NOTIFY gamesChanged)
    Q_PROPERTY(int recentGamesCount READ RecentGamesCount NOTIFY gamesChanged)
    Q_PROPERTY(bool hasAnyGames READ HasAnyGames NOTIFY gamesChanged)
    Q_PROPERTY(bool hasFilteredGames READ HasFilteredGames NOTIFY gamesChanged)
    Q_PROPERTY(bool isFilteredEmpty READ IsFilteredEmpty NOTIFY gamesChanged)
    Q_PROPERTY(bool isCompletelyEmpty READ IsCompletelyEmpty NOTIFY gamesChanged)
    Q_PROPERTY(QString allFilterLabel READ AllFilterLabel NOTIFY gamesChanged)
    Q_PROPERTY(QString recentFilterLabel READ RecentFilterLabel NOTIFY gamesChanged)
    Q_PROPERTY(QString summaryText READ SummaryText NOTIFY gamesChanged)
    Q_PROPERTY(QVariantList quickPickHotGames READ QuickPickHotGames NOTIFY quickPicksChanged)
    Q_PROPERTY(bool hasQuickPickHotGames READ HasQuickPickHotGames NOTIFY quickPicksChanged)
    Q_PROPERTY(QObject* gameLibrary READ GameLibrary NOTIFY gameLibraryChanged)

public:
    explicit GameAcceleratorPageViewModel(GameAcceleratorService* service, QObject* parent = nullptr);

    QObject* ServiceObject() const { return service_; }
    bool IsSupported() const { return service_ && service_->IsSupported(); }
    QString Name() const override;
    QString SearchText() const { return search_; }
    void SetSearchText(const QString& text);
    int SelectedFilterIndex() const noexcept { return filter_; }
    void SetSelectedFilterIndex(int index);
    bool HasSearchText() const { return !search_.trimmed().isEmpty(); }
    QVariantList FilteredGames() const;
    const QList<XunYouGameViewModel*>& FilteredGameList() const { return filtered_; }
    int TotalGamesCount() const;
    int RecentGamesCount() const;
    bool HasAnyGames() const { return TotalGamesCount() > 0; }
    bool HasFilteredGames() const { return !filtered_.isEmpty(); }
    bool IsFilteredEmpty() const;
    bool IsCompletelyEmpty() const;
    QString AllFilterLabel() const;
    QString RecentFilterLabel() const;
    QString SummaryText() const;
    // Each: {id, name}.
    QVariantList QuickPickHotGames() const { return quickPicks_; }
    bool HasQuickPickHotGames() const { return !quickPicks_.isEmpty(); }
    QObject* GameLibrary() const { return library_; }

    static bool IsRecentGame(const XunYouGameViewModel& game);

    // Opens the library dialog (the page shows `gameLibrary` while it is set) and starts the game
    // chosen there with "Add & Accelerate". One dialog at a time.
    void OpenGameLibrary(std::optional<QString> query, std::optional<int> category);

    // A UI text by key, else the English text given (for the views' fixed labels).
    Q_INVOKABLE QString text(const QString& key, const QString& english) const { return GameText(key, english); }

    Q_INVOKABLE void openGameLibrary();
    Q_INVOKABLE void searchCurrentQueryInLibrary();
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void clearFilter();
    Q_INVOKABLE void quickAddHotGame(int gameId);

signals:
    void searchChanged();
    void gamesChanged();
    void quickPicksChanged();
    void gameLibraryChanged();

private:
    void Refilter();
    void RefreshQuickPicks();
    void WatchGames();

    QPointer<GameAcceleratorService> service_;
    QString search_;
    int filter_ = 0;
    QList<XunYouGameViewModel*> filtered_;
    QVariantList quickPicks_;
    PinyinCache pinyin_;
    QPointer<GameLibraryDialogViewModel> library_;
    QList<QMetaObject::Connection> gameConnections_;
    Veyra::Common::LifetimeGuard alive_;

public:
    ~GameAcceleratorPageViewModel() override;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
