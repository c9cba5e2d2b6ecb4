// SPDX-License-Identifier: GPL-3.0-or-later
#include "cpu-tool-page/CpuSchedulingPageViewModel.h"

#include "common/Log.h"
#include "common/QStringExtensions.h"
#include "plugin-api/PluginTexts.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <bit>
#include <thread>

namespace Veyra::Zentrix::UI::ViewModels {

namespace {

namespace Scheduling = Veyra::Zentrix::Client::CpuScheduling;
namespace Priority = Services::GameTools::PriorityClass;
using Plugins::PluginTexts;
using Veyra::Common::Log;
using Veyra::Common::QStringExtensions;

const QString LogTag = QStringLiteral("CpuSchedulingPageViewModel");

QString Text(QStringView key, QStringView english)
{
    return PluginTexts::Get(key, english);
}

QString Unknown()
{
    return Text(u"GameTools_Cpu_Unknown", u"—");
}

QString AffinityText(const std::optional<std::uint64_t>& mask, int processors)
{
    if (!mask || processors <= 0)
        return Unknown();
    return QStringExtensions::Format(Text(u"GameTools_Cpu_AffinitySetting", u"{0} / {1} CPUs"), std::popcount(*mask),
                                     processors);
}

QString StatusOf(const CpuProcessState& state)
{
    if (state.IsProtected)
        return Text(u"GameTools_Cpu_Protected", u"Protected · read-only");
    if (state.AccessDenied)
        return Text(u"GameTools_Cpu_AccessDenied", u"Access denied");
    return {};
}

} // namespace

// --- process list ---

int CpuProcessListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant CpuProcessListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const CpuProcessRow& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return row.Process.Name;
    case PidRole:
        return static_cast<qlonglong>(row.Process.ProcessId);
    case ImagePathRole:
        return row.Process.ImagePath;
    case PriorityRole:
        return row.State.Priority ? CpuSchedulingPageViewModel::PriorityLabel(*row.State.Priority) : Unknown();
    case AffinityRole:
        return AffinityText(row.State.AffinityMask, ProcessorCount);
    case StatusRole:
        return StatusOf(row.State);
    default:
        return {};
    }
}

QHash<int, QByteArray> CpuProcessListModel::roleNames() const
{
    return {{NameRole, "name"},         {PidRole, "pid"},           {ImagePathRole, "imagePath"},
            {PriorityRole, "priority"}, {AffinityRole, "affinity"}, {StatusRole, "status"}};
}

void CpuProcessListModel::Reset(std::vector<CpuProcessRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// --- view model ---

QString CpuSchedulingPageViewModel::PriorityLabel(std::int32_t priorityClass)
{
    switch (priorityClass) {
    case Priority::Idle:
        return Text(u"GameTools_Cpu_Idle", u"Idle");
    case Priority::BelowNormal:
        return Text(u"GameTools_Cpu_BelowNormal", u"Below normal");
    case Priority::Normal:
        return Text(u"GameTools_Cpu_Normal", u"Normal");
    case Priority::AboveNormal:
        return Text(u"GameTools_Cpu_AboveNormal", u"Above normal");
    case Priority::High:
        return Text(u"GameTools_Cpu_High", u"High");
    case Priority::RealTime:
        return Text(u"GameTools_Cpu_Realtime", u"Realtime");
    default:
        return Unknown();
    }
}

CpuSchedulingPageViewModel::CpuSchedulingPageViewModel(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment))
{
    try {
        const std::string buffer =
            environment_.TopologyBuffer ? *environment_.TopologyBuffer : Scheduling::ReadTopology();
        topology_ = CpuTopology::Parse(buffer, 8);
    } catch (const std::exception&) {
        Log::Error(LogTag, std::current_exception(), QStringLiteral("Could not read CPU topology."));
        topology_ = CpuTopology();
    }
    processes_.ProcessorCount = topology_.LogicalCpus().empty() ? static_cast<int>(std::thread::hardware_concurrency())
                                                                : static_cast<int>(topology_.LogicalCpus().size());
    // Lowering is offered only where it can be undone; a real-time class never (it is the
    // highest nice value here, and a runaway game at that level can stall the desktop).
    if (environment_.CanRestoreLoweredPriority) {
        offered_ = {Priority::Idle, Priority::BelowNormal};
    }
    offered_.insert(offered_.end(), {Priority::Normal, Priority::AboveNormal, Priority::High});
}

QStringList CpuSchedulingPageViewModel::PriorityLabels() const
{
    QStringList labels;
    for (const std::int32_t value : offered_)
        labels.append(PriorityLabel(value));
    return labels;
}

void CpuSchedulingPageViewModel::SetPriorityIndex(int index)
{
    if (index == priorityIndex_ || index < -1 || index >= static_cast<int>(offered_.size()))
        return;
    priorityIndex_ = index;
    emit EditorChanged();
}

QString CpuSchedulingPageViewModel::ProcessStatus() const
{
    return selected_ ? StatusOf(selected_->State)
                     : Text(u"GameTools_Cpu_SelectProcess", u"Select a process to edit its scheduling.");
}

QVariantList CpuSchedulingPageViewModel::Cpus() const
{
    QVariantList cpus;
    int core = 0;
    for (const auto& each : topology_.Cores()) {
        for (const auto& cpu : each.Threads) {
            QVariantMap tile;
            tile[QStringLiteral("label")] =
                QStringExtensions::Format(Text(u"GameTools_Cpu_CpuTile", u"CPU {0}"), cpu.Index);
            tile[QStringLiteral("core")] = core;
            tile[QStringLiteral("performance")] =
                topology_.IsHybrid() && each.EfficiencyClass == topology_.MaxEfficiencyClass();
            tile[QStringLiteral("checked")] = cpu.Group == 0 && cpu.Index < 64 && ((mask_ >> cpu.Index) & 1U);
            cpus.append(tile);
        }
        ++core;
    }
    return cpus;
}

QVariantList CpuSchedulingPageViewModel::Presets() const
{
    static const struct {
        std::int32_t preset;
        const char16_t* key;
        const char16_t* english;
    } presets[] = {
        {CpuTopology::AllCores, u"GameTools_Cpu_AllCores", u"All cores"},
        {CpuTopology::PerformanceCores, u"GameTools_Cpu_PCores", u"P-cores only"},
        {CpuTopology::EfficiencyCores, u"GameTools_Cpu_ECores", u"E-cores only"},
        {CpuTopology::OneThreadPerCore, u"GameTools_Cpu_OneThread", u"One thread per core"},
        {CpuTopology::LargestL3, u"GameTools_Cpu_Ccd0", u"CCD0 · largest L3"},
        {CpuTopology::NextLargestL3, u"GameTools_Cpu_Ccd1", u"CCD1 · next-largest L3"},
        {CpuTopology::LeaveFirstCoreFree, u"GameTools_Cpu_LeaveFirst", u"Leave first core free"},
    };
    QVariantList list;
    for (const auto& p : presets) {
        if (topology_.GetPreset(p.preset).empty())
            continue;
        QVariantMap item;
        item[QStringLiteral("label")] = Text(p.key, p.english);
        item[QStringLiteral("preset")] = p.preset;
        list.append(item);
    }
    return list;
}

QString CpuSchedulingPageViewModel::TopologyText() const
{
    if (topology_.LogicalCpus().empty())
        return Text(u"GameTools_Cpu_TopologyUnavailable", u"Windows could not report the CPU topology.");
    return QStringExtensions::Format(QStringLiteral("{0} · {1}"),
                                     Text(u"GameTools_Cpu_Topology", u"Logical processors"),
                                     static_cast<int>(topology_.LogicalCpus().size()));
}

void CpuSchedulingPageViewModel::SetSearch(const QString& search)
{
    if (search == search_)
        return;
    search_ = search;
    emit SearchChanged();
    UpdateList();
}

void CpuSchedulingPageViewModel::UpdateList()
{
    std::vector<CpuProcessRow> shown;
    const QString needle = search_.trimmed();
    for (const CpuProcessRow& row : all_) {
        if (needle.isEmpty() || row.Process.Name.contains(needle, Qt::CaseInsensitive) ||
            row.Process.ImagePath.contains(needle, Qt::CaseInsensitive) ||
            QString::number(row.Process.ProcessId) == needle)
            shown.push_back(row);
    }
    std::stable_sort(shown.begin(), shown.end(), [](const CpuProcessRow& a, const CpuProcessRow& b) {
        const int byName = a.Process.Name.compare(b.Process.Name, Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a.Process.ProcessId < b.Process.ProcessId;
    });
    processes_.Reset(std::move(shown));
}

QCoro::Task<> CpuSchedulingPageViewModel::RefreshAsync()
{
    const auto list = environment_.ListProcesses;
    const auto read = environment_.ReadProcess;
    QPointer<CpuSchedulingPageViewModel> self(this);
    QFuture<std::vector<CpuProcessRow>> snapshot = QtConcurrent::run([list, read] {
        std::vector<CpuProcessRow> rows;
        for (GameProcess& process : list()) {
            CpuProcessState state = read(process.ProcessId);
            if (state.CreationTime == 0 && !state.AccessDenied)
                continue; // gone meanwhile
            rows.push_back({std::move(process), std::move(state)});
        }
        return rows;
    });
    std::vector<CpuProcessRow> rows = co_await snapshot;
    if (!self)
        co_return;
    all_ = std::move(rows);
    UpdateList();
    if (selected_) {
        const auto same = std::find_if(all_.begin(), all_.end(), [this](const CpuProcessRow& row) {
            return row.Process.ProcessId == selected_->Process.ProcessId &&
                   row.State.CreationTime == selected_->State.CreationTime;
        });
        if (same == all_.end()) {
            selected_.reset();
            LoadEditor();
        } else {
            selected_ = *same;
        }
        emit SelectionChanged();
    }
}

void CpuSchedulingPageViewModel::selectProcess(int row)
{
    const auto& rows = processes_.Rows();
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return;
    selected_ = rows[static_cast<std::size_t>(row)];
    LoadEditor();
    emit SelectionChanged();
}

void CpuSchedulingPageViewModel::LoadEditor()
{
    priorityIndex_ = -1;
    mask_ = 0;
    if (selected_) {
        if (selected_->State.Priority) {
            const auto found = std::find(offered_.begin(), offered_.end(), *selected_->State.Priority);
            priorityIndex_ = found == offered_.end() ? -1 : static_cast<int>(found - offered_.begin());
        }
        mask_ = selected_->State.AffinityMask.value_or(CpuTopology::MaskOf(topology_.LogicalCpus()));
    }
    emit EditorChanged();
}

void CpuSchedulingPageViewModel::toggleCpu(int index)
{
    const auto& cpus = topology_.LogicalCpus();
    if (!CanEditAffinity() || index < 0 || index >= static_cast<int>(cpus.size()) ||
        cpus[static_cast<std::size_t>(index)].Index >= 64)
        return;
    mask_ ^= std::uint64_t{1} << cpus[static_cast<std::size_t>(index)].Index;
    emit EditorChanged();
}

void CpuSchedulingPageViewModel::applyPreset(int preset)
{
    const std::uint64_t mask = CpuTopology::MaskOf(topology_.GetPreset(preset));
    if (!CanEditAffinity() || mask == 0)
        return;
    mask_ = mask;
    emit EditorChanged();
}

void CpuSchedulingPageViewModel::SetBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    emit BusyChanged();
    emit SelectionChanged();
}

void CpuSchedulingPageViewModel::Toast(int kind, const QString& text) const
{
    if (environment_.Toast)
        environment_.Toast(kind, text);
}

QCoro::Task<> CpuSchedulingPageViewModel::ApplyAsync()
{
    if (!CanEdit())
        co_return;
    if (CanEditAffinity() && mask_ == 0) {
        Toast(3, Text(u"GameTools_Cpu_EmptyAffinity", u"Select at least one logical processor."));
        co_return;
    }
    CpuSchedulingRequest request;
    request.ProcessId = static_cast<std::int32_t>(selected_->Process.ProcessId);
    request.CreationTime = selected_->State.CreationTime;
    request.PriorityClass = priorityIndex_ >= 0 ? offered_[static_cast<std::size_t>(priorityIndex_)] : 0;
    request.AffinityMask = CanEditAffinity() && mask_ != selected_->State.AffinityMask.value_or(0) ? mask_ : 0;
    QCoro::Task<> run = RunAsync(request, false);
    co_await std::move(run);
}

QCoro::Task<> CpuSchedulingPageViewModel::RestoreDefaultsAsync()
{
    if (!CanEdit())
        co_return;
    CpuSchedulingRequest request;
    request.ProcessId = static_cast<std::int32_t>(selected_->Process.ProcessId);
    request.CreationTime = selected_->State.CreationTime;
    request.Reset = true;
    QCoro::Task<> run = RunAsync(request, true);
    co_await std::move(run);
}

QCoro::Task<> CpuSchedulingPageViewModel::RunAsync(CpuSchedulingRequest request, bool restoring)
{
    QPointer<CpuSchedulingPageViewModel> self(this);
    SetBusy(true);
    std::int32_t result = Scheduling::Refused;
    if (environment_.Apply) {
        QCoro::Task<std::int32_t> applying = environment_.Apply(request);
        result = co_await std::move(applying);
    }
    if (!self)
        co_return;
    SetBusy(false);
    switch (result) {
    case Scheduling::Success:
        Toast(2, restoring ? Text(u"GameTools_Cpu_Restored", u"Scheduling defaults restored.")
                           : Text(u"GameTools_Cpu_Updated", u"Process scheduling updated."));
        break;
    case Scheduling::AccessDenied:
        Toast(4, Text(u"GameTools_Cpu_AccessDenied", u"Access denied"));
        break;
    case Scheduling::Refused:
        Toast(4, Text(u"GameTools_Cpu_Protected", u"Protected · read-only"));
        break;
    case Scheduling::OtherProcess:
        Toast(3, Text(u"GameTools_Cpu_ProcessChanged",
                      u"The process has exited or restarted. Select its new process entry."));
        break;
    case Scheduling::UndoFailed:
        Toast(4, Text(u"GameTools_Cpu_RollbackFailed", u"Windows failed to complete the change and could not restore "
                                                       u"every setting. Reload the process settings."));
        break;
    default:
        Toast(4, QStringExtensions::Format(
                     Text(u"GameTools_Cpu_ApplyFailed", u"Could not change process scheduling (Windows error {0})."),
                     result));
        break;
    }
    // The process as it is now.
    if (selected_ && environment_.ReadProcess) {
        selected_->State = environment_.ReadProcess(selected_->Process.ProcessId);
        LoadEditor();
        emit SelectionChanged();
    }
}

QVariantList CpuSchedulingPageViewModel::RuleItems() const
{
    QVariantList items;
    if (!environment_.Rules || !environment_.Rules->Current().Rules)
        return items;
    for (const CpuSchedulingRule& rule : *environment_.Rules->Current().Rules) {
        QStringList parts;
        if (rule.Priority)
            parts.append(QStringExtensions::Format(Text(u"GameTools_Cpu_PrioritySetting", u"Priority {0}"),
                                                   PriorityLabel(*rule.Priority)));
        if (rule.AffinityMask)
            parts.append(QStringExtensions::Format(Text(u"GameTools_Cpu_SavedAffinity", u"CPU mask 0x{0:X}"),
                                                   static_cast<qulonglong>(*rule.AffinityMask)));
        QVariantMap item;
        item[QStringLiteral("name")] = QString::fromStdString(rule.ExeName);
        item[QStringLiteral("path")] = rule.ImagePath ? QString::fromStdString(*rule.ImagePath) : QString();
        item[QStringLiteral("settings")] = parts.join(QStringLiteral(" · "));
        item[QStringLiteral("enabled")] = rule.Enabled;
        items.append(item);
    }
    return items;
}

bool CpuSchedulingPageViewModel::RulesDisabled() const
{
    return environment_.Rules && environment_.Rules->Current().Disabled;
}

QCoro::Task<> CpuSchedulingPageViewModel::UpdateRulesAsync(const std::function<QCoro::Task<>()>& change)
{
    QPointer<CpuSchedulingPageViewModel> self(this);
    SetBusy(true);
    try {
        QCoro::Task<> changing = change();
        co_await std::move(changing);
    } catch (const std::exception&) {
        Log::Error(LogTag, std::current_exception(), QStringLiteral("Could not save CPU scheduling rules."));
        if (self)
            Toast(4, Text(u"GameTools_Cpu_RuleSaveError", u"Could not save CPU scheduling rules."));
    }
    if (!self)
        co_return;
    SetBusy(false);
    emit RulesChanged();
}

QCoro::Task<> CpuSchedulingPageViewModel::SaveRuleAsync(bool matchPath)
{
    if (!selected_ || !environment_.Rules || busy_)
        co_return;
    CpuSchedulingRule rule;
    rule.ExeName = selected_->Process.Name.toStdString();
    if (matchPath && !selected_->Process.ImagePath.isEmpty())
        rule.ImagePath = selected_->Process.ImagePath.toStdString();
    if (priorityIndex_ >= 0)
        rule.Priority = offered_[static_cast<std::size_t>(priorityIndex_)];
    if (CanEditAffinity() && mask_ != 0 && mask_ != CpuTopology::MaskOf(topology_.LogicalCpus()))
        rule.AffinityMask = mask_;
    if (!CpuSchedulingRules::IsValid(rule)) {
        Toast(3, Text(u"GameTools_Cpu_NoSettings", u"Choose at least one scheduling setting for this rule."));
        co_return;
    }
    auto rules = environment_.Rules;
    bool saved = false;
    const std::function<QCoro::Task<>()> change = [rules, rule, &saved]() -> QCoro::Task<> {
        QCoro::Task<> save = rules->SaveRuleAsync(rule);
        co_await std::move(save);
        saved = true;
    };
    QCoro::Task<> update = UpdateRulesAsync(change);
    co_await std::move(update);
    if (saved)
        Toast(2, Text(u"GameTools_Cpu_RuleSaved", u"Rule saved for future starts."));
}

QCoro::Task<> CpuSchedulingPageViewModel::RemoveRuleAsync(int index)
{
    if (!environment_.Rules || !environment_.Rules->Current().Rules || index < 0 ||
        index >= static_cast<int>(environment_.Rules->Current().Rules->size()))
        co_return;
    auto rules = environment_.Rules;
    const CpuSchedulingRule rule = (*rules->Current().Rules)[static_cast<std::size_t>(index)];
    const std::function<QCoro::Task<>()> change = [rules, rule]() { return rules->RemoveRuleAsync(rule); };
    QCoro::Task<> update = UpdateRulesAsync(change);
    co_await std::move(update);
}

QCoro::Task<> CpuSchedulingPageViewModel::SetRuleEnabledAsync(int index, bool enabled)
{
    if (!environment_.Rules || !environment_.Rules->Current().Rules || index < 0 ||
        index >= static_cast<int>(environment_.Rules->Current().Rules->size()))
        co_return;
    auto rules = environment_.Rules;
    CpuSchedulingRule rule = (*rules->Current().Rules)[static_cast<std::size_t>(index)];
    rule.Enabled = enabled;
    const std::function<QCoro::Task<>()> change = [rules, rule]() { return rules->SaveRuleAsync(rule); };
    QCoro::Task<> update = UpdateRulesAsync(change);
    co_await std::move(update);
}

QCoro::Task<> CpuSchedulingPageViewModel::SetRulesDisabledAsync(bool disabled)
{
    if (!environment_.Rules)
        co_return;
    auto rules = environment_.Rules;
    const std::function<QCoro::Task<>()> change = [rules, disabled]() { return rules->SetDisabledAsync(disabled); };
    QCoro::Task<> update = UpdateRulesAsync(change);
    co_await std::move(update);
}

} // namespace Veyra::Zentrix::UI::ViewModels
