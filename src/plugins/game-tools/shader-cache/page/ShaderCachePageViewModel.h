// SPDX-License-Identifier: GPL-3.0-or-later
// The view model of the game cache cleaner page: the caches of the last scan as rows, three
// selection commands, and the guarded clean: check for programs that keep the chosen caches in
// use, ask for confirmation, check again, delete, sum up and scan again. One clean runs at a time
// in the whole process; a second page is told so and stays idle.
//
// Thread: the UI thread. The scan, each process check and the deletion run on the thread pool
// and come back to the UI thread; every property changes on the UI thread.
#pragma once

#include "plugins/game-tools/shader-cache/ShaderCacheDiscovery.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QObject>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::UI::ViewModels {

using Services::ShaderCacheLocation;
using Services::ShaderCacheScanEntry;
using Services::ShaderCacheStatistics;

// One cache of the last scan.
struct ShaderCacheRow {
    ShaderCacheLocation Location;
    ShaderCacheStatistics Statistics;
    bool IsSelected = false;

    bool CanSelect() const { return Statistics.LastWriteUtc.has_value(); }
    QString Name() const;
    QString Size() const;
    QString FileCount() const;
    QString LastModified() const;
};

class ShaderCacheRowsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        PathRole,
        SizeRole,
        FileCountRole,
        LastModifiedRole,
        CanSelectRole,
        IsSelectedRole
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Wired by the view model: the rows and the selection change.
    std::vector<ShaderCacheRow>* Rows = nullptr;
    std::function<void(int row, bool selected)> SetSelected;
    void Reset(std::vector<ShaderCacheRow> rows, std::vector<ShaderCacheRow>& storage);
    void RowChanged(int row);
};

class ShaderCachePageViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString statusText READ StatusText NOTIFY StatusTextChanged)
    Q_PROPERTY(bool isBusy READ IsBusy NOTIFY IsBusyChanged)
    Q_PROPERTY(bool isScanning READ IsScanning NOTIFY IsScanningChanged)
    Q_PROPERTY(bool canClean READ CanClean NOTIFY CanCleanChanged)
    Q_PROPERTY(int selectedRowCount READ SelectedRowCount NOTIFY CanCleanChanged)
    Q_PROPERTY(QAbstractItemModel* rows READ RowsModel CONSTANT)
    // The thresholds of the two selections; absent (an emptied box) counts as 0.
    Q_PROPERTY(QVariant minimumAgeDays READ MinimumAgeDaysValue WRITE SetMinimumAgeDaysValue NOTIFY ThresholdsChanged)
    Q_PROPERTY(QVariant minimumSizeMb READ MinimumSizeMbValue WRITE SetMinimumSizeMbValue NOTIFY ThresholdsChanged)

public:
    // What the view model needs from outside; tests hand in their own.
    struct Environment {
        // The Steam installation the program knows of.
        std::optional<QString> SteamFolder;
        // App names from the Steam service (none registered when empty).
        Services::ShaderCacheSteamAppNames AppNames;
        // This user's processes now (the real snapshot when empty).
        std::function<std::vector<Services::GameTools::GameProcess>()> Processes;
        // A message box (a warning when `warning`), completed when closed.
        std::function<QCoro::Task<>(QString text, bool warning)> ShowMessage;
        // The confirmation of the page's clean command.
        std::function<QCoro::Task<bool>(QString text)> Confirm;
        // Opens a folder in the file manager; false when it could not be started.
        std::function<bool(const QString& folder)> OpenFolder;
        // Shows an error to the user (a toast).
        std::function<void(const QString& text)> ShowError;
        std::function<QDateTime()> UtcNow;
    };

    explicit ShaderCachePageViewModel(Environment environment, QObject* parent = nullptr);
    ~ShaderCachePageViewModel() override;

    const QString& StatusText() const { return status_; }
    bool IsBusy() const { return busy_; }
    bool IsScanning() const { return scanning_; }
    bool CanClean() const { return !busy_ && selected_ != 0; }
    int SelectedRowCount() const { return selected_; }
    QAbstractItemModel* RowsModel() { return &model_; }
    const std::vector<ShaderCacheRow>& Rows() const { return rows_; }
    std::optional<double> MinimumAgeDays = 30;
    std::optional<double> MinimumSizeMb = 100;
    // The setters keep a threshold within 0 and these.
    static constexpr double MaximumAgeDays = 36500;
    static constexpr double MaximumSizeMb = 1000000;
    QVariant MinimumAgeDaysValue() const;
    void SetMinimumAgeDaysValue(const QVariant& value);
    QVariant MinimumSizeMbValue() const;
    void SetMinimumSizeMbValue(const QVariant& value);

    // Never fail: outcomes are in StatusText.
    QCoro::Task<> RescanAsync();
    QCoro::Task<> CleanAsync(std::function<QCoro::Task<bool>(QString)> confirm);

    Q_INVOKABLE void rescan();
    Q_INVOKABLE void clean();
    Q_INVOKABLE void cancelScan();
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void selectOldSteamCaches();
    Q_INVOKABLE void selectLargeCaches();
    Q_INVOKABLE void setSelected(int row, bool selected);
    Q_INVOKABLE void openCacheFolder(int row);

    static QString FormatSize(qint64 bytes);

signals:
    void StatusTextChanged();
    void IsBusyChanged();
    void IsScanningChanged();
    void CanCleanChanged();
    void ThresholdsChanged();

private:
    void SetStatus(const QString& text);
    void SetBusy(bool busy);
    void SetScanning(bool scanning);
    QCoro::Task<> ScanAsync();
    QCoro::Task<> ConfirmAndCleanAsync(std::vector<ShaderCacheLocation> locations, qint64 selectedBytes,
                                       std::function<QCoro::Task<bool>(QString)> confirm);
    QCoro::Task<Services::ShaderCacheProcessCheck>
    CheckProcessesAsync(const std::vector<ShaderCacheLocation>& locations);
    QCoro::Task<bool> CheckClientsStoppedAsync(const Services::ShaderCacheProcessCheck& check);
    QCoro::Task<> ShowBlockedAsync(const QString& format, const QStringList& processes);
    void Select(const std::function<bool(const ShaderCacheRow&)>& predicate);
    void OnSelectionChanged(bool selected);
    void ShowScanSummary();

    Environment environment_;
    std::shared_ptr<Services::ShaderCacheFileStore> store_;
    QString status_;
    bool busy_ = false;
    bool scanning_ = false;
    int selected_ = 0;
    std::vector<ShaderCacheRow> rows_;
    ShaderCacheRowsModel model_;
    QStringList libraries_;
    std::shared_ptr<Veyra::Common::CancellationTokenSource> scanCancellation_;
};

} // namespace Veyra::Zentrix::UI::ViewModels
