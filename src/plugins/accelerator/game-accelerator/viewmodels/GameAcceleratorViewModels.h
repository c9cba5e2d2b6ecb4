// SPDX-License-Identifier: GPL-3.0-or-later
// The view models of the game accelerator's pages: the my-games tab (search, All / Recent,
// counts, quick picks of popular games, the game library dialog) and the game library dialog
// (hot or all games of the partner's catalogue, search by name or pinyin, add, add and
// accelerate). They own no game data: everything comes from GameAcceleratorService. UI thread.
#pragma once

#include "game-service/GameAcceleratorService.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <qcoro/qcorotask.h>

namespace Veyra::Zentrix::Plugins::Accelerator {

class GameLibraryDialogViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString searchText READ SearchText WRITE SetSearchText NOTIFY changed)
    Q_PROPERTY(bool hasSearchText READ HasSearchText NOTIFY changed)
    Q_PROPERTY(bool hasFilteredItems READ HasFilteredItems NOTIFY changed)
    Q_PROPERTY(int categoryIndex READ CategoryIndex WRITE SetCategoryIndex NOTIFY changed)
    Q_PROPERTY(bool hideAdded READ HideAdded WRITE SetHideAdded NOTIFY changed)
    Q_PROPERTY(QVariantList entries READ Entries NOTIFY changed)
    Q_PROPERTY(QString countText READ CountText NOTIFY changed)
    Q_PROPERTY(bool isLoading READ IsLoading NOTIFY changed)
    Q_PROPERTY(bool isEmpty READ IsEmpty NOTIFY changed)

public:
    GameLibraryDialogViewModel(GameAcceleratorService* service, QString query, int category, QObject* parent = nullptr);

    QString SearchText() const { return search_; }
    void SetSearchText(const QString& text);
    bool HasSearchText() const { return !search_.trimmed().isEmpty(); }
    bool HasFilteredItems() const { return !entries_.isEmpty(); }
    int CategoryIndex() const noexcept { return category_; }
    void SetCategoryIndex(int index);
    bool HideAdded() const noexcept { return hideAdded_; }
    void SetHideAdded(bool value);
    // Each entry: {id, name, iconUrl, isHot, isAdded}.
    QVariantList Entries() const { return entries_; }
    QString CountText() const;
    bool IsLoading() const;
    bool IsEmpty() const { return !IsLoading() && entries_.isEmpty(); }
    // The game chosen with "Add & Accelerate", none otherwise.
    XunYouGameViewModel* ChosenGame() const { return chosen_; }

    Q_INVOKABLE void add(int gameId);
    Q_INVOKABLE void addAndAccelerate(int gameId);
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void close();
    Q_INVOKABLE void clearSearch() { SetSearchText(QString()); }

signals:
    void changed();
    void requestClose();

private:
    void Rebuild();
    const Tessaly::Models::XunYouGame* Find(int id) const;

    QPointer<GameAcceleratorService> service_;
    QString search_;
    int category_;
    bool hideAdded_ = false;
    std::vector<GameAcceleratorCatalogHelper::CatalogEntry> catalog_;
    QVariantList entries_;
    // Of the chosen category before the search and hide-added: its games, and those already added.
    int categoryTotal_ = 0;
    int addedCount_ = 0;
    PinyinCache pinyin_;
    QPointer<XunYouGameViewModel> chosen_;
};

class GameAcceleratorPageViewModel final : public QObject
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
    QString Name() const;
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
    QCoro::Task<> OpenGameLibraryAsync(std::optional<QString> query, std::optional<int> category);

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
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

public:
    ~GameAcceleratorPageViewModel() override;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
