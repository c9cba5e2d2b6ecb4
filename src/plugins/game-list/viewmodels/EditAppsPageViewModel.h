// SPDX-License-Identifier: GPL-3.0-or-later
// The edited-apps page: every app of the library with a stored edit, one row each with what the
// edit changed (basic fields, launch items by position), filtered, searched and sorted; the
// explicit apply step into Steam's cache; export and import of ".stmbak" backups (an import that
// would replace local edits asks first and skips empty edits); and undoing one app's edit.
// UI thread.
#pragma once

#include "plugins/game-list/rules/AppEditComparison.h"
#include "plugins/game-list/services/AppEditTransfer.h"
#include "plugins/game-list/viewmodels/EditAppInfoPageViewModel.h"

#include "steam-client/local/SteamAppObject.h"

#include <QObject>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <set>
#include <vector>

namespace Veyra::Zentrix::Plugins::GameList {

// One row: the app and what its edit changed.
struct EditAppTreeItem {
    std::shared_ptr<SteamClient::SteamAppObject> App;
    QString DisplayName;
    UI::ViewModels::AppEditComparison Changes;
    QString Metadata;
    QString ChangeBadge;
    bool IsExpanded = false;
    bool Matches(const QString& text) const;
};

class EditAppsPageViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList filters READ Filters CONSTANT)
    Q_PROPERTY(int filterIndex READ FilterIndex WRITE SetFilterIndex NOTIFY Changed)
    Q_PROPERTY(QStringList sortOptions READ SortOptions CONSTANT)
    Q_PROPERTY(int sortIndex READ SortIndex WRITE SetSortIndex NOTIFY Changed)
    Q_PROPERTY(QString searchText READ SearchText WRITE SetSearchText NOTIFY Changed)
    Q_PROPERTY(QVariantList filteredGames READ FilteredGamesList NOTIFY Changed)
    Q_PROPERTY(bool hasVisibleGames READ HasVisibleGames NOTIFY Changed)
    Q_PROPERTY(QString gameCountSummary READ GameCountSummary NOTIFY Changed)
    Q_PROPERTY(QString changeCountSummary READ ChangeCountSummary NOTIFY Changed)
    Q_PROPERTY(QString emptyMessage READ EmptyMessage NOTIFY Changed)
    Q_PROPERTY(bool canApply READ CanApply NOTIFY Changed)
    Q_PROPERTY(bool isApplying READ IsApplying NOTIFY Changed)
    Q_PROPERTY(bool isExportingBackup READ IsExportingBackup NOTIFY Changed)
    // The editor of one row's app while it is open.
    Q_PROPERTY(QObject* editor READ EditorObject NOTIFY EditorChanged)

public:
    explicit EditAppsPageViewModel(QObject* parent = nullptr);
    ~EditAppsPageViewModel() override;

    QStringList Filters() const;
    int FilterIndex() const { return filterIndex_; }
    void SetFilterIndex(int index);
    QStringList SortOptions() const;
    int SortIndex() const { return sortIndex_; }
    void SetSortIndex(int index);
    QString SearchText() const { return searchText_; }
    void SetSearchText(const QString& text);
    const std::vector<EditAppTreeItem*>& FilteredGames() const { return filtered_; }
    QVariantList FilteredGamesList() const;
    bool HasVisibleGames() const { return !filtered_.empty(); }
    QString GameCountSummary() const;
    QString ChangeCountSummary() const;
    QString EmptyMessage() const;
    // Edited apps, or undone edits that Steam's cache still carries.
    bool CanApply() const;
    bool IsApplying() const { return applying_; }
    bool IsExportingBackup() const { return exporting_; }

    // Whether the page shows (its view says so): a refresh it asked for that ends once the person
    // has moved on shows no "Library refreshed".
    Q_INVOKABLE void setShown(bool shown) { shown_ = shown; }
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void applyToSteam();
    Q_INVOKABLE void exportBackup();
    Q_INVOKABLE void importBackup();
    Q_INVOKABLE void expandAll();
    Q_INVOKABLE void collapseAll();
    Q_INVOKABLE void setExpanded(int appId, bool expanded);
    // Asks (naming the game) before dropping every edit of the app.
    Q_INVOKABLE void undoEdit(int appId);
    // Drops one changed field of the app's edit: "Name", "SortAs", "Developer", "Publisher" or
    // "Launch" (the launch items).
    Q_INVOKABLE void undoField(int appId, const QString& field);
    // Opens the app's editor; closing it with save stores its edit.
    Q_INVOKABLE void editApp(int appId);
    Q_INVOKABLE void closeEditor(bool save);
    QObject* EditorObject() const;

    QCoro::Task<AppEditApplier::Result> ApplyToSteamAsync();
    // The number of edits written; none when nothing was exported.
    QCoro::Task<std::optional<int>> ExportAsync();
    // The number of apps whose edit was imported.
    QCoro::Task<int> ImportAsync();
    QCoro::Task<> UndoEditAsync(std::uint32_t appId);
    // The confirmation, then UndoEditAsync; a failure is logged and shown. False when nothing was
    // undone (declined, another undo still asking, or failed).
    QCoro::Task<bool> ConfirmAndUndoEditAsync(std::uint32_t appId);
    // False when the field was not changed or the store failed (shown).
    QCoro::Task<bool> UndoFieldAsync(std::uint32_t appId, QString field);
    void Rebuild();

signals:
    void Changed();
    void EditorChanged();

private:
    void Recompute();

    std::vector<std::unique_ptr<EditAppTreeItem>> rows_;
    std::vector<EditAppTreeItem*> filtered_;
    int filterIndex_ = 0;
    int sortIndex_ = 0;
    QString searchText_;
    bool shown_ = false;
    bool applying_ = false;
    bool exporting_ = false;
    bool undoing_ = false;
    AppEditApplier applier_;
    std::unique_ptr<EditAppInfoPageViewModel> editor_;
};

} // namespace Veyra::Zentrix::Plugins::GameList
