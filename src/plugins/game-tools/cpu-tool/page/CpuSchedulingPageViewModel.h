// SPDX-License-Identifier: GPL-3.0-or-later
// The view model of the CPU scheduling page: this user's running processes, the editor of the
// chosen process (priority, the logical processors it may run on, core presets), applying and
// restoring through the platform service, and the rules list of the rule store.
//
// Lowering a priority is offered only where it can be undone (root, or a high enough
// RLIMIT_NICE); power throttling and memory priority do not exist on this system and are not
// offered. Results of the platform reach the user as toasts.
//
// Thread: the UI thread; process snapshots are taken on the thread pool.
#pragma once

#include "cpu-tool/CpuSchedulingRules.h"
#include "cpu-tool/CpuTopology.h"

#include <QAbstractListModel>
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::UI::ViewModels {

using Services::GameTools::CpuProcessState;
using Services::GameTools::CpuSchedulingRequest;
using Services::GameTools::CpuSchedulingRule;
using Services::GameTools::CpuSchedulingRules;
using Services::GameTools::CpuTopology;
using Services::GameTools::GameProcess;

struct CpuProcessRow {
    GameProcess Process;
    CpuProcessState State;
};

class CpuProcessListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, PidRole, ImagePathRole, PriorityRole, AffinityRole, StatusRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void Reset(std::vector<CpuProcessRow> rows);
    const std::vector<CpuProcessRow>& Rows() const { return rows_; }
    int ProcessorCount = 0;

private:
    std::vector<CpuProcessRow> rows_;
};

class CpuSchedulingPageViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* processes READ ProcessesModel CONSTANT)
    Q_PROPERTY(QString search READ Search WRITE SetSearch NOTIFY SearchChanged)
    Q_PROPERTY(bool hasProcess READ HasProcess NOTIFY SelectionChanged)
    Q_PROPERTY(QString processName READ ProcessName NOTIFY SelectionChanged)
    Q_PROPERTY(QString processPath READ ProcessPath NOTIFY SelectionChanged)
    Q_PROPERTY(QString processStatus READ ProcessStatus NOTIFY SelectionChanged)
    Q_PROPERTY(bool canEdit READ CanEdit NOTIFY SelectionChanged)
    Q_PROPERTY(QStringList priorities READ PriorityLabels CONSTANT)
    Q_PROPERTY(int priorityIndex READ PriorityIndex WRITE SetPriorityIndex NOTIFY EditorChanged)
    Q_PROPERTY(bool canEditAffinity READ CanEditAffinity CONSTANT)
    Q_PROPERTY(QVariantList cpus READ Cpus NOTIFY EditorChanged)
    Q_PROPERTY(QVariantList presets READ Presets CONSTANT)
    Q_PROPERTY(QString topologyText READ TopologyText CONSTANT)
    Q_PROPERTY(QVariantList rules READ RuleItems NOTIFY RulesChanged)
    Q_PROPERTY(bool rulesDisabled READ RulesDisabled NOTIFY RulesChanged)
    Q_PROPERTY(bool busy READ Busy NOTIFY BusyChanged)

public:
    struct Environment {
        std::function<std::vector<GameProcess>()> ListProcesses;
        std::function<CpuProcessState(std::int64_t)> ReadProcess;
        std::function<QCoro::Task<std::int32_t>(CpuSchedulingRequest)> Apply;
        std::shared_ptr<CpuSchedulingRules> Rules;
        // Processor-relationship records (the system's topology when empty).
        std::optional<std::string> TopologyBuffer;
        // Whether a lowered priority can be raised back here.
        bool CanRestoreLoweredPriority = false;
        // kind 2 success, 3 warning, 4 error.
        std::function<void(int kind, const QString& text)> Toast;
    };

    explicit CpuSchedulingPageViewModel(Environment environment, QObject* parent = nullptr);

    QAbstractItemModel* ProcessesModel() { return &processes_; }
    const std::vector<CpuProcessRow>& ProcessRows() const { return processes_.Rows(); }
    const QString& Search() const { return search_; }
    void SetSearch(const QString& search);
    bool HasProcess() const { return selected_.has_value(); }
    QString ProcessName() const { return selected_ ? selected_->Process.Name : QString(); }
    QString ProcessPath() const { return selected_ ? selected_->Process.ImagePath : QString(); }
    QString ProcessStatus() const;
    bool CanEdit() const { return selected_ && !selected_->State.IsProtected && !busy_; }
    // The priority classes offered, in order, and their labels.
    const std::vector<std::int32_t>& OfferedPriorities() const { return offered_; }
    QStringList PriorityLabels() const;
    int PriorityIndex() const { return priorityIndex_; }
    void SetPriorityIndex(int index);
    bool CanEditAffinity() const { return topology_.Groups().size() <= 1 && !topology_.LogicalCpus().empty(); }
    QVariantList Cpus() const;
    QVariantList Presets() const;
    QString TopologyText() const;
    std::uint64_t AffinityMask() const { return mask_; }
    QVariantList RuleItems() const;
    bool RulesDisabled() const;
    bool Busy() const { return busy_; }
    const CpuTopology& Topology() const { return topology_; }

    // Takes a new snapshot (on the thread pool) and keeps the selection when its process lives.
    QCoro::Task<> RefreshAsync();
    // Applies the editor's priority and processors to the chosen process.
    QCoro::Task<> ApplyAsync();
    QCoro::Task<> RestoreDefaultsAsync();
    // A rule for the chosen process's executable with the editor's settings.
    QCoro::Task<> SaveRuleAsync(bool matchPath);
    QCoro::Task<> RemoveRuleAsync(int index);
    QCoro::Task<> SetRuleEnabledAsync(int index, bool enabled);
    QCoro::Task<> SetRulesDisabledAsync(bool disabled);

    Q_INVOKABLE void refresh() { RefreshAsync(); }
    Q_INVOKABLE void selectProcess(int row);
    Q_INVOKABLE void toggleCpu(int index);
    Q_INVOKABLE void applyPreset(int preset);
    Q_INVOKABLE void apply() { ApplyAsync(); }
    Q_INVOKABLE void restoreDefaults() { RestoreDefaultsAsync(); }
    Q_INVOKABLE void saveRule(bool matchPath) { SaveRuleAsync(matchPath); }
    Q_INVOKABLE void removeRule(int index) { RemoveRuleAsync(index); }
    Q_INVOKABLE void setRuleEnabled(int index, bool enabled) { SetRuleEnabledAsync(index, enabled); }
    Q_INVOKABLE void setRulesDisabled(bool disabled) { SetRulesDisabledAsync(disabled); }

    static QString PriorityLabel(std::int32_t priorityClass);

signals:
    void SearchChanged();
    void SelectionChanged();
    void EditorChanged();
    void RulesChanged();
    void BusyChanged();

private:
    void UpdateList();
    void LoadEditor();
    void SetBusy(bool busy);
    void Toast(int kind, const QString& text) const;
    QCoro::Task<> RunAsync(CpuSchedulingRequest request, bool restoring);
    QCoro::Task<> UpdateRulesAsync(const std::function<QCoro::Task<>()>& change);

    Environment environment_;
    CpuTopology topology_;
    std::vector<CpuProcessRow> all_;
    CpuProcessListModel processes_;
    QString search_;
    std::optional<CpuProcessRow> selected_;
    std::vector<std::int32_t> offered_;
    int priorityIndex_ = -1;
    std::uint64_t mask_ = 0;
    bool busy_ = false;
};

} // namespace Veyra::Zentrix::UI::ViewModels
