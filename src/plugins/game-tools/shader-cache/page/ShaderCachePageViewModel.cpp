// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-tools/shader-cache/page/ShaderCachePageViewModel.h"

#include "common/core/common/Log.h"
#include "common/core/common/PropertyValue.h"
#include "common/core/common/QStringExtensions.h"
#include "plugin-api/PluginTexts.h"

#include <QLocale>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Veyra::Zentrix::UI::ViewModels {

namespace {

using Plugins::PluginTexts;
using Services::ShaderCacheKind;
using Veyra::Common::Log;
using Veyra::Common::QStringExtensions;

const QString LogTag = QStringLiteral("ShaderCachePageViewModel");

// One clean at a time in the whole process.
std::atomic_bool cleanupLock{false};

// The English wording is passed along with each key, so the text is readable in the code where it
// is used.
QString Text(QStringView key, QStringView english)
{
    return PluginTexts::Get(key, english);
}

// Joins process names one per line, to fill the {0} of a message box text.
QString Lines(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace

QString ShaderCacheRow::Name() const
{
    // Steam's temporary cache has one fixed title and ignores Location.Name. Driver caches fall to
    // the default branch and show their name as it is, without a translated pattern around it.
    switch (Location.Kind) {
    case ShaderCacheKind::SteamGame:
        return QStringExtensions::Format(Text(u"GameTools_Shader_SteamGame", u"Steam shader cache · {0}"),
                                         Location.Name);
    case ShaderCacheKind::SteamTemporary:
        return Text(u"GameTools_Shader_SteamTemporary", u"Steam temporary shader cache");
    case ShaderCacheKind::GameClient:
    case ShaderCacheKind::Game:
        return QStringExtensions::Format(Text(u"GameTools_Shader_ProductCache", u"{0} cache"), Location.Name);
    default:
        return Location.Name;
    }
}

QString ShaderCacheRow::Size() const
{
    // A row without a last write time cannot be selected, so its zero or partial byte count is
    // replaced by a word. FileCount shows a dash on the same condition, which keeps the columns
    // consistent with each other.
    return CanSelect() ? ShaderCachePageViewModel::FormatSize(Statistics.Bytes)
                       : Text(u"GameTools_Shader_Unavailable", u"Unavailable");
}

QString ShaderCacheRow::FileCount() const
{
    return CanSelect() ? QStringExtensions::Format(QStringLiteral("{0:N0}"), Statistics.Files) : QStringLiteral("—");
}

QString ShaderCacheRow::LastModified() const
{
    if (!Statistics.LastWriteUtc)
        return QStringLiteral("—");
    // The time is kept in UTC for the age comparison in selectOldSteamCaches and turned into local
    // time only here, for display.
    return QLocale().toString(Statistics.LastWriteUtc->toLocalTime(), QLocale::ShortFormat);
}

// --- rows model ---

int ShaderCacheRowsModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children. Before the view model has
    // set Rows the model counts as empty.
    return parent.isValid() || !Rows ? 0 : static_cast<int>(Rows->size());
}

QVariant ShaderCacheRowsModel::data(const QModelIndex& index, int role) const
{
    if (!Rows || !index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(Rows->size()))
        return {};
    const ShaderCacheRow& row = (*Rows)[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return row.Name();
    case PathRole:
        return row.Location.Path;
    case SizeRole:
        return row.Size();
    case FileCountRole:
        return row.FileCount();
    case LastModifiedRole:
        return row.LastModified();
    case CanSelectRole:
        return row.CanSelect();
    case IsSelectedRole:
        return row.IsSelected;
    default:
        return {};
    }
}

bool ShaderCacheRowsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Nothing is stored here. The change goes through SetSelected to the view model, which also
    // keeps the count of selected rows and then announces the change through RowChanged. Writing
    // IsSelected directly would leave that count behind.
    if (role != IsSelectedRole || !Rows || !index.isValid() || index.row() >= static_cast<int>(Rows->size()) ||
        !SetSelected)
        return false;
    SetSelected(index.row(), value.toBool());
    return true;
}

Qt::ItemFlags ShaderCacheRowsModel::flags(const QModelIndex& index) const
{
    // The flags are the same for every valid row, also for one that cannot be selected. Views
    // learn that from CanSelectRole, and setSelected refuses such a row.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::NoItemFlags;
}

QHash<int, QByteArray> ShaderCacheRowsModel::roleNames() const
{
    return {{NameRole, "name"},
            {PathRole, "path"},
            {SizeRole, "size"},
            {FileCountRole, "fileCount"},
            {LastModifiedRole, "lastModified"},
            {CanSelectRole, "canSelect"},
            {IsSelectedRole, "isSelected"}};
}

// `storage` is the vector that Rows points to. Moving new content into it keeps that pointer
// valid, and doing so between the begin and end calls makes views drop their old indexes before
// they read the new rows.
void ShaderCacheRowsModel::Reset(std::vector<ShaderCacheRow> rows, std::vector<ShaderCacheRow>& storage)
{
    beginResetModel();
    storage = std::move(rows);
    endResetModel();
}

void ShaderCacheRowsModel::RowChanged(int row)
{
    // Only the selection of a row changes between two scans; the other roles change with Reset.
    emit dataChanged(index(row), index(row), {IsSelectedRole});
}

// --- view model ---

ShaderCachePageViewModel::ShaderCachePageViewModel(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)),
      store_(std::make_shared<Services::ShaderCacheFileStore>([](const QString& path, const QString& error) {
          // This callback captures nothing of the page: worker threads share the store and may
          // still report errors after the page is gone.
          Log::Error(LogTag, std::make_exception_ptr(std::runtime_error(error.toStdString())),
                     QStringLiteral("Could not access game cache path %1.").arg(path));
      }))
{
    // The model borrows rows_ and this object. Both outlast it, because model_ is declared after
    // rows_ and members are destroyed in reverse order.
    model_.Rows = &rows_;
    model_.SetSelected = [this](int row, bool selected) { setSelected(row, selected); };
    if (!environment_.UtcNow)
        environment_.UtcNow = [] { return QDateTime::currentDateTimeUtc(); };
}

ShaderCachePageViewModel::~ShaderCachePageViewModel()
{
    // The destructor only asks the scan to stop and does not wait for it. The worker owns copies
    // of what it uses, and the suspended coroutines notice the closed page through their QPointer.
    if (scanCancellation_)
        scanCancellation_->Cancel();
}

// Units step by 1024 and the value is divided as a double to keep the fraction: 1536 bytes give
// 1.50 KB, and 1023 bytes stay whole bytes. Each limit belongs to the larger unit, so 1048576
// bytes are 1.00 MB.
QString ShaderCachePageViewModel::FormatSize(qint64 bytes)
{
    if (bytes < 1024)
        return QStringExtensions::Format(QStringLiteral("{0:N0} B"), bytes);
    if (bytes < 1048576)
        return QStringExtensions::Format(QStringLiteral("{0:N2} KB"), static_cast<double>(bytes) / 1024.0);
    if (bytes < 1073741824)
        return QStringExtensions::Format(QStringLiteral("{0:N2} MB"), static_cast<double>(bytes) / 1048576.0);
    return QStringExtensions::Format(QStringLiteral("{0:N2} GB"), static_cast<double>(bytes) / 1073741824.0);
}

QVariant ShaderCachePageViewModel::MinimumAgeDaysValue() const
{
    return MinimumAgeDays ? QVariant(*MinimumAgeDays) : QVariant();
}

void ShaderCachePageViewModel::SetMinimumAgeDaysValue(const QVariant& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    // An emptied box or text that is no number becomes an absent threshold, and so do NaN and
    // infinity. Other numbers are clamped: -5 becomes 0 and 40000 becomes 36500.
    MinimumAgeDays =
        ok && std::isfinite(number) ? std::optional<double>(std::clamp(number, 0.0, MaximumAgeDays)) : std::nullopt;
    // Sent even when the stored value stays the same, so that a bound box reads the value back and
    // shows the clamped number instead of what was typed.
    emit ThresholdsChanged();
}

QVariant ShaderCachePageViewModel::MinimumSizeMbValue() const
{
    return MinimumSizeMb ? QVariant(*MinimumSizeMb) : QVariant();
}

void ShaderCachePageViewModel::SetMinimumSizeMbValue(const QVariant& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    // The same rules as for the age: no finite number means absent, and 2000000 is clamped to
    // 1000000.
    MinimumSizeMb =
        ok && std::isfinite(number) ? std::optional<double>(std::clamp(number, 0.0, MaximumSizeMb)) : std::nullopt;
    emit ThresholdsChanged();
}

void ShaderCachePageViewModel::SetStatus(const QString& text)
{
    if (Veyra::Common::SetProperty(status_, text)) {
        emit StatusTextChanged();
    }
}

void ShaderCachePageViewModel::SetBusy(bool busy)
{
    if (Veyra::Common::SetProperty(busy_, busy)) {
        emit IsBusyChanged();
    }
    // CanClean is derived from busy_, so its readers must be told here as well as on a change of
    // the selection.
    emit CanCleanChanged();
}

void ShaderCachePageViewModel::SetScanning(bool scanning)
{
    if (Veyra::Common::SetProperty(scanning_, scanning)) {
        emit IsScanningChanged();
    }
}

// Sums all rows, not just the selected ones, and puts skipped files and folders into one number.
// The clean also calls it, to replace an outdated status with the totals of the last scan.
void ShaderCachePageViewModel::ShowScanSummary()
{
    if (rows_.empty()) {
        SetStatus(Text(u"GameTools_Shader_Empty", u"No game caches found."));
        return;
    }
    qint64 bytes = 0;
    qint64 skipped = 0;
    for (const ShaderCacheRow& row : rows_) {
        bytes += row.Statistics.Bytes;
        skipped += row.Statistics.SkippedFiles + row.Statistics.SkippedDirectories;
    }
    SetStatus(QStringExtensions::Format(
        Text(u"GameTools_Shader_Total", u"Total cache size {0}. Unreadable or skipped entries {1:N0}."),
        FormatSize(bytes), skipped));
}

void ShaderCachePageViewModel::rescan()
{
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs on
    // without its task object. The outcome reaches the page through the status text.
    RescanAsync();
}

void ShaderCachePageViewModel::clean()
{
    // With no Confirm in the environment the clean ends before anything is deleted; a missing
    // dialog never counts as consent.
    CleanAsync(environment_.Confirm);
}

// Reaches a running scan only, including the one after a clean. ScanAsync drops the source when it
// ends, and the deletion takes no token, so at other times this does nothing.
void ShaderCachePageViewModel::cancelScan()
{
    if (scanCancellation_)
        scanCancellation_->Cancel();
}

// busy_ keeps a scan from starting during another scan or a clean, which would replace the rows
// under it.
QCoro::Task<> ShaderCachePageViewModel::RescanAsync()
{
    if (busy_)
        co_return;
    SetBusy(true);
    QCoro::Task<> scan = ScanAsync();
    co_await std::move(scan);
    SetBusy(false);
}

// Expects the caller to have set busy_, and leaves it set. A cancelled or failed scan changes only
// the status: the earlier rows, selection and libraries stay.
QCoro::Task<> ShaderCachePageViewModel::ScanAsync()
{
    auto source = std::make_shared<Veyra::Common::CancellationTokenSource>();
    scanCancellation_ = source;
    SetScanning(true);
    SetStatus(Text(u"GameTools_Shader_Scanning", u"Scanning game caches…"));
    QPointer<ShaderCachePageViewModel> self(this);
    try {
        const auto token = source->Token();
        token.ThrowIfCancellationRequested();
        // The worker gets copies of these members, because the page may be destroyed while the
        // scan runs.
        const auto store = store_;
        const std::optional<QString> steam = environment_.SteamFolder;
        const Services::ShaderCacheSteamAppNames names = environment_.AppNames;
        // The future is a named local: temporaries inside a co_await expression are not safe here.
        QFuture<Services::ShaderCacheScanResult> scan = QtConcurrent::run(
            [store, steam, names, token] { return Services::ShaderCacheDiscovery(*store, steam, names).Scan(token); });
        Services::ShaderCacheScanResult result = co_await scan;
        // Checked before any member is touched: the page may have closed during the await.
        if (!self)
            co_return;
        // A cancel that arrives after the worker has finished, but before this point, still
        // discards the result.
        token.ThrowIfCancellationRequested();
        // CheckProcessesAsync needs the Steam libraries of the same scan that produced the rows.
        libraries_ = result.SteamLibraries;
        // New rows start unselected, so the count starts at 0 too. No await lies between this and
        // the Reset, so no other UI code runs while the two disagree.
        selected_ = 0;
        std::vector<ShaderCacheRow> rows;
        for (ShaderCacheScanEntry& entry : result.Caches)
            rows.push_back({std::move(entry.Location), entry.Statistics, false});
        model_.Reset(std::move(rows), rows_);
        emit CanCleanChanged();
        ShowScanSummary();
    } catch (const Veyra::Common::OperationCanceledException&) {
        if (self)
            SetStatus(Text(u"GameTools_Shader_ScanCancelled", u"Scan canceled."));
    } catch (...) {
        Log::Error(LogTag, std::current_exception(), QStringLiteral("Game cache scan failed."));
        if (self)
            SetStatus(Text(u"GameTools_Shader_ScanFailed", u"Scan failed. See the application log."));
    }
    if (!self)
        co_return;
    // Clears the source only if it is still the one of this scan.
    if (scanCancellation_ == source)
        scanCancellation_.reset();
    SetScanning(false);
}

// Takes a snapshot of the selection, holds the process-wide lock and leaves the checks and the
// deletion to ConfirmAndCleanAsync. The parameter is a copy, so it stays usable across the awaits.
QCoro::Task<> ShaderCachePageViewModel::CleanAsync(std::function<QCoro::Task<bool>(QString)> confirm)
{
    if (!CanClean())
        co_return;
    // Copied before the first await: the selection can still change while the dialog is open, but
    // what is deleted is what the user was asked about.
    std::vector<ShaderCacheLocation> locations;
    qint64 bytes = 0;
    for (const ShaderCacheRow& row : rows_) {
        if (row.IsSelected) {
            locations.push_back(row.Location);
            bytes += row.Statistics.Bytes;
        }
    }
    // Set before the first await, so a second click finds CanClean false.
    SetBusy(true);
    ShowScanSummary();
    QPointer<ShaderCachePageViewModel> self(this);
    bool expected = false;
    // The exchange fails at once instead of waiting, so the UI thread never blocks while another
    // page holds the lock, possibly with a dialog open.
    if (!cleanupLock.compare_exchange_strong(expected, true)) {
        SetStatus(Text(u"GameTools_Shader_CleanupInProgress", u"Another page is cleaning game caches."));
        SetBusy(false);
        co_return;
    }
    // From here on every path must reach the release of the lock below, so all exceptions end here
    // and there is no return in between. A lock left set would stop every page from cleaning until
    // the program restarts.
    try {
        QCoro::Task<> cleaning = ConfirmAndCleanAsync(std::move(locations), bytes, std::move(confirm));
        co_await std::move(cleaning);
    } catch (...) {
        Log::Error(LogTag, std::current_exception(), QStringLiteral("Game cache cleanup failed."));
        if (self)
            SetStatus(Text(u"GameTools_Shader_CleanFailed", u"Operation failed. See the application log."));
    }
    // Released before looking at `self`, since the lock belongs to the process and must be freed
    // even when the page has closed.
    cleanupLock.store(false);
    if (self)
        SetBusy(false);
}

QCoro::Task<Services::ShaderCacheProcessCheck>
ShaderCachePageViewModel::CheckProcessesAsync(const std::vector<ShaderCacheLocation>& locations)
{
    const QStringList libraries = libraries_;
    const auto processes = environment_.Processes;
    // The lambda owns copies of everything, including the locations that came in by reference, as
    // it runs on another thread. Without a process source `running` stays empty, which is
    // different from a list with no processes in it.
    QFuture<Services::ShaderCacheProcessCheck> check = QtConcurrent::run([locations, libraries, processes] {
        std::optional<std::vector<Services::GameTools::GameProcess>> running;
        if (processes)
            running = processes();
        return Services::ShaderCacheDiscovery::FindRunningProcesses(locations, libraries, running);
    });
    Services::ShaderCacheProcessCheck result = co_await check;
    co_return result;
}

// Both parameters are references, and the caller's format text is a temporary that is gone once
// this coroutine suspends. Read them only before the first await, as the Format call does.
QCoro::Task<> ShaderCachePageViewModel::ShowBlockedAsync(const QString& format, const QStringList& processes)
{
    if (environment_.ShowMessage) {
        QCoro::Task<> shown = environment_.ShowMessage(QStringExtensions::Format(format, Lines(processes)), true);
        co_await std::move(shown);
    }
    ShowScanSummary();
}

// Returns true when something is still running, that is, when the clean must stop; the user has
// then been told already. Driver processes are not looked at here, because they lead to a warning
// and not to a refusal.
QCoro::Task<bool> ShaderCachePageViewModel::CheckClientsStoppedAsync(const Services::ShaderCacheProcessCheck& check)
{
    // Merges both lists without regard to case: "steam" together with "Steam" and "launcher" gives
    // two names, in the spelling found first.
    QStringList all = check.Steam;
    for (const QString& client : check.GameClients) {
        if (!all.contains(client, Qt::CaseInsensitive))
            all.append(client);
    }
    if (all.isEmpty())
        co_return false;
    QCoro::Task<> shown =
        ShowBlockedAsync(Text(u"GameTools_Shader_ClientRunning",
                              u"Close these game clients or games before cleaning their caches.\n\n{0}"),
                         all);
    co_await std::move(shown);
    co_return true;
}

QCoro::Task<> ShaderCachePageViewModel::ConfirmAndCleanAsync(std::vector<ShaderCacheLocation> locations,
                                                             qint64 selectedBytes,
                                                             std::function<QCoro::Task<bool>(QString)> confirm)
{
    QPointer<ShaderCachePageViewModel> self(this);
    QCoro::Task<Services::ShaderCacheProcessCheck> checking = CheckProcessesAsync(locations);
    const Services::ShaderCacheProcessCheck before = co_await std::move(checking);
    if (!self)
        co_return;
    QCoro::Task<bool> stopped = CheckClientsStoppedAsync(before);
    if (co_await std::move(stopped))
        co_return;
    QString text = QStringExtensions::Format(
        Text(u"GameTools_Shader_Confirm", u"Delete the selected caches? The scan found {0} in total."),
        FormatSize(selectedBytes));
    // Programs that may use driver caches do not block the clean; they are named in the question
    // and the user decides.
    if (!before.Driver.isEmpty()) {
        text += QStringLiteral("\r\n\r\n") +
                QStringExtensions::Format(Text(u"GameTools_Shader_DriverRunning",
                                               u"These processes may be using driver caches. Close them first, or "
                                               u"choose Clean selected to continue.\n\n{0}"),
                                          Lines(before.Driver));
    }
    if (!confirm)
        co_return;
    QCoro::Task<bool> confirming = confirm(text);
    if (!co_await std::move(confirming) || !self)
        co_return;
    SetStatus(Text(u"GameTools_Shader_Cleaning", u"Cleaning game caches…"));
    // The dialog may have been open for a long time, so the processes are checked again right
    // before deleting.
    QCoro::Task<Services::ShaderCacheProcessCheck> checkingAgain = CheckProcessesAsync(locations);
    const Services::ShaderCacheProcessCheck after = co_await std::move(checkingAgain);
    if (!self)
        co_return;
    QCoro::Task<bool> stoppedAfter = CheckClientsStoppedAsync(after);
    if (co_await std::move(stoppedAfter))
        co_return;
    // Only names that were not in the question stop the clean. If A was listed and now A and B
    // run, the user has not agreed to B: the clean ends and the message lists both. If A has
    // closed meanwhile, nothing is in the way.
    for (const QString& name : after.Driver) {
        if (!before.Driver.contains(name, Qt::CaseInsensitive)) {
            QCoro::Task<> shown = ShowBlockedAsync(Text(u"GameTools_Shader_ProcessChanged",
                                                        u"More processes that may use driver caches appeared after "
                                                        u"confirmation. Review them and try again.\n\n{0}"),
                                                   after.Driver);
            co_await std::move(shown);
            co_return;
        }
    }
    const auto store = store_;
    // Captures the store and the locations but not the page, so a deletion that has begun runs to
    // its end even when the page closes.
    QFuture<ShaderCacheStatistics> cleaning = QtConcurrent::run([store, locations] {
        ShaderCacheStatistics sum;
        for (const ShaderCacheLocation& location : locations) {
            const ShaderCacheStatistics one = store->Inspect(location, true);
            sum.Bytes += one.Bytes;
            sum.Files += one.Files;
            sum.SkippedFiles += one.SkippedFiles;
            sum.SkippedDirectories += one.SkippedDirectories;
        }
        return sum;
    });
    const ShaderCacheStatistics result = co_await cleaning;
    // Logged before the check of `self`, so the result is on record even if nobody is left to see
    // the summary.
    Log::Info(LogTag, QStringLiteral("Game cache cleanup freed %1 bytes and skipped %2 files and %3 folders.")
                          .arg(result.Bytes)
                          .arg(result.SkippedFiles)
                          .arg(result.SkippedDirectories));
    if (!self)
        co_return;
    // The count is used twice: GetCount picks the singular or plural pattern, then Format fills in
    // the number, giving "1 file" or "3 files" in English.
    const QString files = QStringExtensions::Format(
        PluginTexts::GetCount(u"GameTools_Shader_FileCount", static_cast<std::uint64_t>(result.SkippedFiles),
                              u"{0:N0} file", u"{0:N0} files"),
        result.SkippedFiles);
    const QString folders = QStringExtensions::Format(
        PluginTexts::GetCount(u"GameTools_Shader_FolderCount", static_cast<std::uint64_t>(result.SkippedDirectories),
                              u"{0:N0} folder", u"{0:N0} folders"),
        result.SkippedDirectories);
    const QString summary =
        QStringExtensions::Format(Text(u"GameTools_Shader_CleanSummary", u"Freed {0}. Skipped {1} and {2}."),
                                  FormatSize(result.Bytes), files, folders);
    if (environment_.ShowMessage) {
        QCoro::Task<> shown = environment_.ShowMessage(summary, false);
        co_await std::move(shown);
    }
    // Scans again so the rows show what is left. It calls ScanAsync directly, because busy_ is
    // still set and RescanAsync would return at once. The page is checked again, as it may have
    // closed while the summary was open.
    if (self) {
        QCoro::Task<> scan = ScanAsync();
        co_await std::move(scan);
    }
}

// Replaces the selection and does not add to it: rows that fail the predicate are deselected. Rows
// already in the wanted state are left out, so views get signals for real changes only.
void ShaderCachePageViewModel::Select(const std::function<bool(const ShaderCacheRow&)>& predicate)
{
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const bool wanted = predicate(rows_[i]);
        if (wanted != rows_[i].IsSelected)
            setSelected(static_cast<int>(i), wanted);
    }
}

void ShaderCachePageViewModel::setSelected(int row, bool selected)
{
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    ShaderCacheRow& target = rows_[static_cast<std::size_t>(row)];
    // Returning when nothing changes keeps selected_ equal to the number of selected rows, as each
    // change is counted exactly once. A row that cannot be selected may still be deselected.
    if (target.IsSelected == selected || (selected && !target.CanSelect()))
        return;
    target.IsSelected = selected;
    // Sent after the write, because views answer the signal by reading the row again.
    model_.RowChanged(row);
    OnSelectionChanged(selected);
}

void ShaderCachePageViewModel::OnSelectionChanged(bool selected)
{
    selected_ += selected ? 1 : -1;
    emit CanCleanChanged();
}

void ShaderCachePageViewModel::selectAll()
{
    Select([](const ShaderCacheRow& row) { return row.CanSelect(); });
}

void ShaderCachePageViewModel::selectOldSteamCaches()
{
    // An absent threshold counts as 0 days, which puts the cutoff at the present moment.
    const double days = MinimumAgeDays.value_or(0);
    // Days become milliseconds as a 64-bit number: 30 days are 2592000000 ms, more than 32 bits
    // hold. Fractions work too: half a day moves the cutoff back by 43200000 ms.
    const QDateTime cutoff = environment_.UtcNow().addMSecs(static_cast<qint64>(std::llround(-days * 86400000.0)));
    Select([cutoff](const ShaderCacheRow& row) {
        // Takes only caches written strictly before the cutoff. Select also deselects caches of
        // every other kind.
        return row.Location.Kind == ShaderCacheKind::SteamGame && row.Statistics.LastWriteUtc &&
               *row.Statistics.LastWriteUtc < cutoff;
    });
}

void ShaderCachePageViewModel::selectLargeCaches()
{
    // Uses the same 1024-based megabyte as FormatSize: 100 gives 104857600 bytes. The comparison
    // below is strict, so a threshold of 0 selects every selectable cache except empty ones.
    const double threshold = MinimumSizeMb.value_or(0) * 1048576.0;
    Select([threshold](const ShaderCacheRow& row) {
        return row.CanSelect() && static_cast<double>(row.Statistics.Bytes) > threshold;
    });
}

void ShaderCachePageViewModel::openCacheFolder(int row)
{
    if (busy_ || row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    try {
        const QString folder =
            Services::ShaderCacheFileStore::GetCacheDirectoryPath(rows_[static_cast<std::size_t>(row)].Location);
        // A missing OpenFolder and one that returns false are both turned into an exception, so
        // they share the logging and the error display below with errors from finding the folder.
        if (!environment_.OpenFolder || !environment_.OpenFolder(folder))
            throw std::runtime_error("The file manager could not be started.");
    } catch (const std::exception& error) {
        Log::Error(LogTag, std::current_exception(), QStringLiteral("OpenCacheFolder"));
        if (environment_.ShowError)
            environment_.ShowError(QString::fromUtf8(error.what()));
    }
}

} // namespace Veyra::Zentrix::UI::ViewModels
