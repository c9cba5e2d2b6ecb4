// SPDX-License-Identifier: GPL-3.0-or-later
// The QObject faces of the script view models for the QML views: the script list page and the
// workshop page, each with a list model of its visible rows. They hold no decisions of their
// own: every property reads the view model, every invokable calls it, and one `changed` signal
// follows the view model's announcements. UI thread only.
#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

namespace Veyra::Zentrix::Plugins::Accelerator {

// Declared only: moc reads this header, and the record headers behind the view models are more
// than it can parse.
class ScriptPageViewModel;
class ScriptStorePageViewModel;
class ScriptAddAndInspectViewModel;

// Rows from a getter of role values; reset whenever its owner announces a change of the list.
class ScriptRowsModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    using Rows = std::function<int()>;
    using Value = std::function<QVariant(int row, const QByteArray& role)>;
    ScriptRowsModel(QList<QByteArray> roles, Rows rows, Value value, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void Reset();

private:
    QList<QByteArray> roles_;
    Rows rows_;
    Value value_;
};

class ScriptPageAdapter final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* rows READ Rows CONSTANT)
    Q_PROPERTY(QStringList filterTabs READ FilterTabs CONSTANT)
    Q_PROPERTY(QString searchText READ SearchText WRITE SetSearchText NOTIFY changed)
    Q_PROPERTY(int selectedFilterIndex READ SelectedFilterIndex WRITE SetSelectedFilterIndex NOTIFY changed)
    Q_PROPERTY(QString totalCountText READ TotalCountText NOTIFY changed)
    Q_PROPERTY(QString enabledCountText READ EnabledCountText NOTIFY changed)
    Q_PROPERTY(QString updatesCountText READ UpdatesCountText NOTIFY changed)
    Q_PROPERTY(bool hasAvailableUpdates READ HasAvailableUpdates NOTIFY changed)
    Q_PROPERTY(QString updateBannerMessage READ UpdateBannerMessage NOTIFY changed)
    Q_PROPERTY(bool isCompletelyEmpty READ IsCompletelyEmpty NOTIFY changed)
    Q_PROPERTY(bool isFilteredEmpty READ IsFilteredEmpty NOTIFY changed)
    Q_PROPERTY(bool showRestartProxyHint READ ShowRestartProxyHint NOTIFY changed)
    Q_PROPERTY(bool canRunBatch READ CanRunBatch NOTIFY changed)
public:
    explicit ScriptPageAdapter(std::shared_ptr<ScriptPageViewModel> viewModel, QObject* parent = nullptr);

    QAbstractItemModel* Rows() { return rows_; }
    QStringList FilterTabs() const;
    QString SearchText() const;
    void SetSearchText(const QString& text);
    int SelectedFilterIndex() const;
    void SetSelectedFilterIndex(int index);
    QString TotalCountText() const;
    QString EnabledCountText() const;
    QString UpdatesCountText() const;
    bool HasAvailableUpdates() const;
    QString UpdateBannerMessage() const;
    bool IsCompletelyEmpty() const;
    bool IsFilteredEmpty() const;
    bool ShowRestartProxyHint() const;
    bool CanRunBatch() const;

    // The UI text of a key.
    Q_INVOKABLE QString text(const QString& key) const;
    Q_INVOKABLE void checkAllUpdates();
    Q_INVOKABLE void updateAll();
    Q_INVOKABLE void refreshAll();
    Q_INVOKABLE void clearFilter();
    Q_INVOKABLE void setRowEnabled(int row, bool enabled);

signals:
    void changed();

private:
    std::shared_ptr<ScriptPageViewModel> viewModel_;
    ScriptRowsModel* rows_;
};

class ScriptStoreAdapter final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* rows READ Rows CONSTANT)
    Q_PROPERTY(QStringList filterTabs READ FilterTabs CONSTANT)
    Q_PROPERTY(QString searchText READ SearchText WRITE SetSearchText NOTIFY changed)
    Q_PROPERTY(int selectedFilterIndex READ SelectedFilterIndex WRITE SetSelectedFilterIndex NOTIFY changed)
    Q_PROPERTY(QString countSummary READ CountSummary NOTIFY changed)
    Q_PROPERTY(bool isLoading READ IsLoading NOTIFY changed)
    Q_PROPERTY(bool hasError READ HasError NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ ErrorMessage NOTIFY changed)
    Q_PROPERTY(bool showEmptyState READ ShowEmptyState NOTIFY changed)
public:
    explicit ScriptStoreAdapter(std::shared_ptr<ScriptStorePageViewModel> viewModel, QObject* parent = nullptr);

    QAbstractItemModel* Rows() { return rows_; }
    QStringList FilterTabs() const;
    QString SearchText() const;
    void SetSearchText(const QString& text);
    int SelectedFilterIndex() const;
    void SetSelectedFilterIndex(int index);
    QString CountSummary() const;
    bool IsLoading() const;
    bool HasError() const;
    QString ErrorMessage() const;
    bool ShowEmptyState() const;

    Q_INVOKABLE QString text(const QString& key) const;
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void download(int row);

signals:
    void changed();

private:
    std::shared_ptr<ScriptStorePageViewModel> viewModel_;
    ScriptRowsModel* rows_;
};

// The add-and-inspect dialog: what the script will do, before it is installed.
class ScriptInspectorAdapter final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString dialogTitle READ DialogTitle NOTIFY changed)
    Q_PROPERTY(QString scriptName READ ScriptName NOTIFY changed)
    Q_PROPERTY(QString scriptVersion READ ScriptVersion NOTIFY changed)
    Q_PROPERTY(QString scriptAuthor READ ScriptAuthor NOTIFY changed)
    Q_PROPERTY(QString sourceOriginLabel READ SourceOriginLabel NOTIFY changed)
    Q_PROPERTY(QString installModeBadge READ InstallModeBadge NOTIFY changed)
    Q_PROPERTY(QString sizeDisplay READ SizeDisplay NOTIFY changed)
    Q_PROPERTY(QString runAt READ RunAt NOTIFY changed)
    Q_PROPERTY(QVariantList warnings READ Warnings NOTIFY changed)
    Q_PROPERTY(QStringList matchRules READ MatchRules NOTIFY changed)
    Q_PROPERTY(QStringList excludeRules READ ExcludeRules NOTIFY changed)
    Q_PROPERTY(QStringList grants READ Grants NOTIFY changed)
    Q_PROPERTY(QStringList connects READ Connects NOTIFY changed)
    Q_PROPERTY(QStringList requires READ Requires NOTIFY changed)
    Q_PROPERTY(QString confirmButtonText READ ConfirmButtonText NOTIFY changed)
    Q_PROPERTY(bool canConfirmInstall READ CanConfirmInstall NOTIFY changed)
public:
    explicit ScriptInspectorAdapter(std::shared_ptr<ScriptAddAndInspectViewModel> viewModel, QObject* parent = nullptr);

    QString DialogTitle() const;
    QString ScriptName() const;
    QString ScriptVersion() const;
    QString ScriptAuthor() const;
    QString SourceOriginLabel() const;
    QString InstallModeBadge() const;
    QString SizeDisplay() const;
    QString RunAt() const;
    // Each warning as {severity: 0 info, 1 warning, 2 critical; title; detail}.
    QVariantList Warnings() const;
    QStringList MatchRules() const;
    QStringList ExcludeRules() const;
    QStringList Grants() const;
    QStringList Connects() const;
    QStringList Requires() const;
    QString ConfirmButtonText() const;
    bool CanConfirmInstall() const;
    Q_INVOKABLE QString text(const QString& key) const;

signals:
    void changed();

private:
    std::shared_ptr<ScriptAddAndInspectViewModel> viewModel_;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
