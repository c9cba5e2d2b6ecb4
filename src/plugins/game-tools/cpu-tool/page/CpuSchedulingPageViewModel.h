// SPDX-License-Identifier: GPL-3.0-or-later
// The view model of the CPU scheduling page: this user's running processes, the editor of the
// chosen process (priority, the logical processors it may run on, core presets), applying and
// restoring through the platform service, and the rules list of the rule store.
//
// Lowering a priority is offered only where it can be undone (root, or a high enough
// RLIMIT_NICE); power throttling and memory priority do not exist on this system and are not
// offered. Results of the platform reach the user as toasts.
//
// The process list is sampled every 2 s while the page is shown (CPU use between two samples,
// memory, whether the process has a window); rows are kept per run of a process, so a process
// restarted under the same id is a new row and a chosen row whose run ended is let go.
//
// Thread: the UI thread; process snapshots are taken on the thread pool.
#pragma once

#include "plugins/game-tools/cpu-tool/CpuSchedulingRules.h"
#include "plugins/game-tools/cpu-tool/CpuTopology.h"

#include <QAbstractListModel>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace Veyra::Zentrix::UI::ViewModels {

using Services::GameTools::CpuProcessState;
using Services::GameTools::CpuSchedulingRequest;
using Services::GameTools::CpuSchedulingRule;
using Services::GameTools::CpuSchedulingRules;
using Services::GameTools::CpuTopology;
using Services::GameTools::GameProcess;
using Services::GameTools::RulesFileProblem;

// One run of a process in the last snapshots: the run's key is its creation time with its pid.
struct CpuProcessRow {
    GameProcess Process;
    CpuProcessState State;
    bool HasWindow = false;
    // The program's icon (a theme icon name or an image path, see ProcessIcons.h) and its
    // image address for the views, made once with SetIcon rather than on every read.
    QString Icon;
    QString IconUrl;
    // Resident set in bytes; -1 when it could not be read.
    std::int64_t WorkingSet = -1;
    // When the snapshot was taken, in 100 ns ticks of a steady clock.
    std::int64_t Timestamp = 0;
    // Logical processors of the machine (CPU usage and the affinity text).
    int ProcessorCount = 0;
    // Share of the whole machine's processor time since the previous sample, 0..1; none until
    // two samples of the same run exist.
    std::optional<double> CpuUsage;
    // The last apply through this row was denied / an apply was refused as protected.
    bool WriteDenied = false;
    bool ProtectedByWrite = false;

    using Key = std::pair<std::int64_t, std::int64_t>;
    Key RunKey() const { return {State.CreationTime, Process.ProcessId}; }
    bool IsProtected() const { return State.IsProtected || ProtectedByWrite; }
    QString CpuUsageText() const;
    QString MemoryText() const;
    QString PriorityText() const;
    QString AffinityText() const;
    QString StatusText() const;
    void SetIcon(const QString& icon);
    // Takes a newer sample of the same run, with the processor use between the two.
    void Update(const CpuProcessRow& sample);
    // Remembers the outcome of an apply (5 denied, -1 refused as protected).
    void SetWriteStatus(std::int32_t code);
};

// One core of the affinity editor: its label ("Core 0 · L3/CCD 0 · NUMA 0") and its threads, as
// positions in the topology's LogicalCpus.
struct CpuCoreRow {
    QString Label;
    std::vector<int> Tiles;
};

// A titled group of cores: every core, or on a hybrid processor the performance cores and the
// efficiency cores.
struct CpuCoreGroup {
    QString Label;
    std::vector<CpuCoreRow> Cores;
};

// The processes of the picker: the rows of the table that pass the filters, ordered by name and
// pid. Brought to a new order by removals, moves and inserts, so that a view keeps its place.
class CpuProcessListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        PidRole,
        ImagePathRole,
        PriorityRole,
        AffinityRole,
        StatusRole,
        CpuUsageRole,
        MemoryRole,
        HasWindowRole,
        IconRole
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The rows are read from `table`, which outlives the model.
    const std::map<CpuProcessRow::Key, CpuProcessRow>* Table = nullptr;
    void Arrange(const std::vector<CpuProcessRow::Key>& ordered);
    void Clear();
    // Every shown row's figures changed.
    void RefreshFigures();
    const std::vector<CpuProcessRow::Key>& Keys() const { return keys_; }

private:
    std::vector<CpuProcessRow::Key> keys_;
};

// The saved rules for a list view: a row's texts are made when the view asks for them, so that
// thousands of rules cost only the rows in sight.
class CpuRuleListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        ImagePathRole,
        HasImagePathRole,
        SummaryRole,
        EnabledRole,
        ToggleLabelRole
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The rows are read from `Rules`, which outlives the model and is changed only through
    // ChangeRows.
    const std::vector<CpuSchedulingRule>* Rules = nullptr;
    void ChangeRows(const std::function<void()>& change);
    // One row's values by their role names, as the page shows them.
    QVariantMap Row(int row) const;
};

class CpuSchedulingPageViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* processes READ ProcessesModel CONSTANT)
    Q_PROPERTY(QString search READ Search WRITE SetSearch NOTIFY SearchChanged)
    Q_PROPERTY(bool windowedOnly READ WindowedOnly WRITE SetWindowedOnly NOTIFY WindowedOnlyChanged)
    Q_PROPERTY(bool hasNoProcesses READ HasNoProcesses NOTIFY HasNoProcessesChanged)
    Q_PROPERTY(bool processListActive READ ProcessListActive WRITE SetProcessListActive NOTIFY ProcessListActiveChanged)
    Q_PROPERTY(bool pageActive MEMBER pageActive_ NOTIFY PageActiveChanged)
    Q_PROPERTY(bool hasProcess READ HasProcess NOTIFY SelectionChanged)
    Q_PROPERTY(bool hasNoProcess READ HasNoProcess NOTIFY SelectionChanged)
    Q_PROPERTY(QString processName READ ProcessName NOTIFY SelectionChanged)
    Q_PROPERTY(qlonglong processPid READ ProcessPid NOTIFY SelectionChanged)
    Q_PROPERTY(QString processPath READ ProcessPath NOTIFY SelectionChanged)
    Q_PROPERTY(QString processStatus READ ProcessStatus NOTIFY SelectionChanged)
    Q_PROPERTY(QString processIcon READ ProcessIcon NOTIFY SelectionChanged)
    Q_PROPERTY(bool canEdit READ CanEdit NOTIFY SelectionChanged)
    Q_PROPERTY(bool canMatchPath READ CanMatchPath NOTIFY SelectionChanged)
    Q_PROPERTY(int selectedProcessIndex READ SelectedProcessIndex NOTIFY SelectionChanged)
    Q_PROPERTY(QStringList priorities READ PriorityLabels CONSTANT)
    // Some offered priorities need rights this account lacks.
    Q_PROPERTY(bool priorityNeedsRights READ PriorityNeedsRights CONSTANT)
    // How this account gets the right to raise priorities (limits.conf), in the person's language.
    Q_PROPERTY(QString raiseRightHowTo READ RaiseRightHowTo CONSTANT)
    Q_PROPERTY(int priorityIndex READ PriorityIndex WRITE SetPriorityIndex NOTIFY EditorChanged)
    Q_PROPERTY(bool canEditAffinity READ CanEditAffinity NOTIFY SelectionChanged)
    Q_PROPERTY(bool hasTopology READ HasTopology CONSTANT)
    Q_PROPERTY(bool hasMultipleGroups READ HasMultipleGroups CONSTANT)
    Q_PROPERTY(QVariantList coreGroups READ CoreGroupItems CONSTANT)
    Q_PROPERTY(QVariantList selectedCpus READ SelectedCpus NOTIFY EditorChanged)
    Q_PROPERTY(QVariantList presets READ Presets CONSTANT)
    Q_PROPERTY(QString topologyText READ TopologyText CONSTANT)
    Q_PROPERTY(QAbstractItemModel* rules READ RulesModel CONSTANT)
    Q_PROPERTY(bool hasNoRules READ HasNoRules NOTIFY RulesChanged)
    Q_PROPERTY(QString rulesFileKeptAs READ RulesFileKeptAs NOTIFY RulesChanged)
    // A rules file that could not be read: what the page says of it, and that changes wait.
    Q_PROPERTY(bool rulesFileHeld READ RulesFileHeld NOTIFY RulesChanged)
    Q_PROPERTY(QString rulesFileProblem READ RulesFileProblemText NOTIFY RulesChanged)
    Q_PROPERTY(bool rulesDisabled READ RulesDisabled NOTIFY RulesChanged)
    Q_PROPERTY(bool busy READ Busy NOTIFY BusyChanged)
    Q_PROPERTY(bool rulesAreEditable READ RulesAreEditable NOTIFY BusyChanged)
    Q_PROPERTY(bool rulesCanChange READ RulesCanChange NOTIFY BusyChanged)
    Q_PROPERTY(bool isWindowPickingSupported READ IsWindowPickingSupported CONSTANT)

public:
    struct Environment {
        std::function<std::vector<GameProcess>()> ListProcesses;
        std::function<CpuProcessState(std::int64_t)> ReadProcess;
        // Resident bytes of a process, -1 when unreadable (the system's when empty).
        std::function<std::int64_t(std::int64_t)> ReadWorkingSet;
        // The processes that own a top-level window now (none known when empty).
        std::function<std::set<std::int64_t>()> WindowedProcessIds;
        // A steady clock in 100 ns ticks (the system's when empty).
        std::function<std::int64_t()> Clock;
        std::function<QCoro::Task<std::int32_t>(CpuSchedulingRequest)> Apply;
        std::shared_ptr<CpuSchedulingRules> Rules;
        // Processor-relationship records (the system's topology when empty).
        std::optional<std::string> TopologyBuffer;
        // Whether a lowered priority can be raised back here.
        bool CanRestoreLoweredPriority = false;
        // Whether this account may set a priority class above normal itself (none when empty);
        // where it may not, those choices say so before the person tries. The administrator
        // helper, while it runs, still makes such a change for this user's processes.
        std::function<bool(std::int32_t priorityClass)> MayRaiseTo;
        // The process of the window under the pointer now (the end of a drag of the window
        // picker); none for no window, the desktop or a window of this program. No window pick
        // is offered when empty.
        std::function<std::optional<std::int64_t>()> ProcessUnderPointer;
        // Whether a running process belongs to another user, whose windows the picker may
        // still find on a shared display (never when empty).
        std::function<bool(std::int64_t processId)> IsOtherUsersProcess;
        // The icon of a program by its executable's file name and full path, called on the
        // sampling thread (the installed applications' desktop entries when empty).
        std::function<QString(const QString& executableName, const QString& imagePath)> IconFor;
        // Opens the folder at a path, or the folder of the file at it, in the file manager; false
        // when that could not start (nothing opens when empty).
        std::function<bool(const QString& path)> OpenFolder;
        // kind 2 success, 3 warning, 4 error.
        std::function<void(int kind, const QString& text)> Toast;
    };

    // Interval of the refresh timer while the page runs.
    static constexpr int RefreshIntervalMs = 2000;

    explicit CpuSchedulingPageViewModel(Environment environment, QObject* parent = nullptr);
    ~CpuSchedulingPageViewModel() override;

    // The page is shown: rules reloaded, refreshes every 2 s while `isActive` says so.
    QCoro::Task<> Start(std::function<bool()> isActive);
    // The page is gone: no more refreshes, no selection, no rows.
    void Stop();

    QAbstractItemModel* ProcessesModel() { return &processes_; }
    // The rows the picker shows, in order.
    std::vector<CpuProcessRow> ProcessRows() const;
    const std::map<CpuProcessRow::Key, CpuProcessRow>& RowTable() const { return table_; }
    const QString& Search() const { return search_; }
    void SetSearch(const QString& search);
    bool WindowedOnly() const { return windowedOnly_; }
    void SetWindowedOnly(bool windowedOnly);
    bool HasNoProcesses() const { return processes_.rowCount() == 0; }
    bool ProcessListActive() const { return processListActive_; }
    void SetProcessListActive(bool active);
    const CpuProcessRow* SelectedProcess() const;
    bool HasProcess() const { return selected_.has_value(); }
    bool HasNoProcess() const { return !selected_.has_value(); }
    QString ProcessName() const;
    qlonglong ProcessPid() const;
    QString ProcessPath() const;
    QString ProcessStatus() const;
    // The image source of the chosen process's icon (see ProcessIcons.h).
    QString ProcessIcon() const;
    bool CanEdit() const;
    bool CanMatchPath() const { return CanEdit() && !ProcessPath().trimmed().isEmpty(); }
    int SelectedProcessIndex() const;
    // The priority classes offered, in order, and their labels.
    const std::vector<std::int32_t>& OfferedPriorities() const { return offered_; }
    QStringList PriorityLabels() const;
    bool PriorityNeedsRights() const;
    QString RaiseRightHowTo() const;
    int PriorityIndex() const { return priorityIndex_; }
    void SetPriorityIndex(int index);
    // The chosen process can be edited and its processors chosen here (one processor group).
    bool CanEditAffinity() const { return CanEdit() && HasTopology() && !HasMultipleGroups(); }
    bool HasTopology() const { return !topology_.LogicalCpus().empty(); }
    bool HasMultipleGroups() const { return topology_.Groups().size() > 1; }
    // Built once with the view model; the page shows them as expandable groups of core cards.
    const std::vector<CpuCoreGroup>& CoreGroups() const { return coreGroups_; }
    QVariantList CoreGroupItems() const;
    // Whether each logical processor (by its position in the topology) is in the editor's mask.
    QVariantList SelectedCpus() const;
    QVariantList Presets() const;
    QString TopologyText() const;
    std::uint64_t AffinityMask() const { return mask_; }
    QAbstractItemModel* RulesModel() { return &rules_; }
    const CpuRuleListModel& RuleList() const { return rules_; }
    bool HasNoRules() const { return ruleRows_.empty(); }
    // Where the rules file that could not be read was kept when the person started a new one.
    QString RulesFileKeptAs() const { return environment_.Rules ? environment_.Rules->KeptAs() : QString(); }
    bool RulesFileHeld() const { return environment_.Rules && environment_.Rules->Problem() != RulesFileProblem::None; }
    // The file's path and why it could not be read, in the person's language; empty when none.
    QString RulesFileProblemText() const;
    bool RulesDisabled() const { return rulesDisabled_; }
    bool Busy() const { return busy_; }
    bool RulesAreEditable() const { return !busy_; }
    // Rules may be saved and changed: not busy, and no rules file that could not be read is held.
    bool RulesCanChange() const { return !busy_ && !RulesFileHeld(); }
    bool IsWindowPickingSupported() const { return static_cast<bool>(environment_.ProcessUnderPointer); }
    const CpuTopology& Topology() const { return topology_; }

    // One refresh (none while one runs, or while the page is not active).
    QCoro::Task<> RefreshAsync();
    // Selects the current run of a process by id after a refresh.
    QCoro::Task<> SelectProcessAsync(std::int64_t processId);
    // Applies the editor's priority and processors to the chosen process.
    QCoro::Task<> ApplyAsync();
    QCoro::Task<> RestoreDefaultsAsync();
    // A rule for the chosen process's executable: with the editor's settings, or with the game
    // (true) or the background (false) template.
    QCoro::Task<> SaveRuleAsync(bool matchPath, std::optional<bool> gameTemplate = std::nullopt);
    // The rule at row `index` of RuleList removed, or stored again with Enabled inverted.
    QCoro::Task<> ChangeRuleAsync(int index, bool remove);
    QCoro::Task<> RemoveRuleAsync(int index) { return ChangeRuleAsync(index, true); }
    QCoro::Task<> SetRuleEnabledAsync(int index, bool enabled);
    QCoro::Task<> SetRulesDisabledAsync(bool disabled);
    void ReloadRules();

    // `view`: the page, whose QML engine then draws process icons.
    Q_INVOKABLE void start(QObject* view = nullptr);
    Q_INVOKABLE void stop() { Stop(); }
    Q_INVOKABLE void refresh() { RefreshAsync(); }
    Q_INVOKABLE void selectProcess(int row);
    // The end of a drag of the window picker: the process of the window under the pointer.
    Q_INVOKABLE void pickProcessUnderPointer();
    Q_INVOKABLE void toggleCpu(int index);
    Q_INVOKABLE void applyPreset(int preset);
    Q_INVOKABLE void apply() { ApplyAsync(); }
    Q_INVOKABLE void restoreDefaults() { RestoreDefaultsAsync(); }
    // The editor back to the chosen process's settings as last read.
    Q_INVOKABLE void reloadEditor() { LoadEditor(); }
    // `ruleTemplate`: -1 the editor's settings, 1 the game template, 0 the background template.
    Q_INVOKABLE void saveRule(bool matchPath, int ruleTemplate = -1);
    Q_INVOKABLE void removeRule(int index) { ChangeRuleAsync(index, true); }
    Q_INVOKABLE void toggleRule(int index) { ChangeRuleAsync(index, false); }
    Q_INVOKABLE void setRuleEnabled(int index, bool enabled) { SetRuleEnabledAsync(index, enabled); }
    Q_INVOKABLE void setRulesDisabled(bool disabled) { SetRulesDisabledAsync(disabled); }
    // The person's answers to a rules file that could not be read: read it again (after mending
    // it), or keep it aside and start a new one.
    Q_INVOKABLE void readRulesFileAgain();
    Q_INVOKABLE void startNewRulesFile();
    // A path link pressed: the folder of an absolute path that exists, else a warning.
    Q_INVOKABLE void openLocation(const QString& path);

    static QString PriorityLabel(std::int32_t priorityClass);
    // "Off" (1), "On" (2), else "System managed".
    static QString EcoLabel(std::int32_t mode);

signals:
    void SearchChanged();
    void WindowedOnlyChanged();
    void HasNoProcessesChanged();
    void ProcessListActiveChanged();
    void PageActiveChanged();
    void SelectionChanged();
    void EditorChanged();
    void RulesChanged();
    void BusyChanged();

private:
    bool IsActive() const { return isActive_ && isActive_(); }
    QCoro::Task<> RefreshProcessesAsync();
    void UpdateProcessList();
    void SelectRow(const CpuProcessRow::Key& key);
    void ClearSelection();
    void LoadEditor();
    void SetBusy(bool busy);
    void Toast(int kind, const QString& text) const;
    QCoro::Task<> RunAsync(CpuSchedulingRequest request, bool restoring);
    QCoro::Task<bool> ChangeRulesAsync(const std::function<QCoro::Task<>()>& change);
    void CreateCoreGroups();

    Environment environment_;
    // Icons by executable path, filled by the sampling step (on its thread) and kept until the
    // page stops.
    struct IconCache {
        std::mutex Lock;
        std::map<QString, QString> ByPath;
    };
    std::shared_ptr<IconCache> icons_ = std::make_shared<IconCache>();
    bool defaultIcons_ = false;
    CpuTopology topology_;
    int processorCount_ = 0;
    std::map<CpuProcessRow::Key, CpuProcessRow> table_;
    CpuProcessListModel processes_;
    QString search_;
    bool windowedOnly_ = false;
    bool processListActive_ = false;
    bool pageActive_ = true;
    std::function<bool()> isActive_;
    QTimer* timer_ = nullptr;
    bool refreshing_ = false;
    // Who waits for the running refresh: resumed once it has been taken in (or failed), straight
    // from its end. A queued signal could reach a wait that had already ended, where two
    // refreshes end before the event loop turns.
    std::vector<std::coroutine_handle<>> refreshWaiters_;
    void ResumeRefreshWaiters();
    std::optional<CpuProcessRow::Key> selected_;
    std::vector<CpuCoreGroup> coreGroups_;
    std::vector<std::int32_t> offered_;
    int priorityIndex_ = -1;
    std::uint64_t mask_ = 0;
    bool busy_ = false;
    std::vector<CpuSchedulingRule> ruleRows_;
    CpuRuleListModel rules_;
    bool rulesDisabled_ = false;
};

} // namespace Veyra::Zentrix::UI::ViewModels
