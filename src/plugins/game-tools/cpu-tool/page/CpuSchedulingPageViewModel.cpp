// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-tools/cpu-tool/page/CpuSchedulingPageViewModel.h"

#include "plugins/game-tools/cpu-tool/page/ProcessIcons.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/Log.h"
#include "common/core/common/QStringExtensions.h"
#include "plugin-api/PluginTexts.h"

#include "common/base/system/ProcessStat.h"
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QQmlEngine>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include <pwd.h>
#include <unistd.h>

namespace Veyra::Zentrix::UI::ViewModels {

namespace {

namespace Scheduling = Veyra::Zentrix::Client::CpuScheduling;
namespace Priority = Services::GameTools::PriorityClass;
using Plugins::PluginTexts;
using Veyra::Common::Log;
using Veyra::Common::QStringExtensions;

const QString LogTag = QStringLiteral("CpuSchedulingPageViewModel");

// The system's processor topology as the host's scheduling reads it; empty without it.
std::string ReadSystemTopology()
{
    // Asked for at each call, so a container without the scheduling service gives an empty buffer,
    // which Parse turns into an empty topology instead of an error.
    const auto cpu = Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::Client::ICpuScheduling>();
    return cpu ? cpu->ReadTopology() : std::string();
}

// Whether the host's scheduling keeps the process out of reach by its name.
bool IsProtectedBySystem(std::int64_t processId, const QString& name)
{
    const auto cpu = Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::Client::ICpuScheduling>();
    return cpu && cpu->IsProtectedName(processId, name);
}

QString Text(QStringView key, QStringView english)
{
    return PluginTexts::Get(key, english);
}

// Icons from the desktop entries as they are now (read at the first lookup).
std::function<QString(const QString&, const QString&)> InstalledApplicationIcons()
{
    auto index = std::make_shared<ProcessIconIndex>();
    return [index](const QString& name, const QString& path) { return index->IconFor(name, path); };
}

QString Unknown()
{
    return Text(u"GameTools_Cpu_Unknown", u"—");
}

// Counts the set bits against the number of processors: mask 0x0F on 8 processors reads "4 / 8
// CPUs". An unknown mask or a processor count of 0 shows the dash.
QString AffinityTextOf(const std::optional<std::uint64_t>& mask, int processors)
{
    if (!mask || processors <= 0)
        return Unknown();
    return QStringExtensions::Format(PluginTexts::GetCount(u"GameTools_Cpu_AffinitySetting",
                                                           static_cast<std::uint64_t>(processors), u"{0} / {1} CPU",
                                                           u"{0} / {1} CPUs"),
                                     std::popcount(*mask), processors);
}

} // namespace

// --- rows ---

QString CpuProcessRow::CpuUsageText() const
{
    // A usage needs two samples of the same run, so a row that has just appeared shows the dash
    // until Update has computed a share.
    return CpuUsage ? QStringExtensions::Format(QStringLiteral("{0:P1}"), *CpuUsage) : Unknown();
}

QString CpuProcessRow::MemoryText() const
{
    // A negative size marks a figure that could not be read; the default ReadWorkingSet returns -1
    // for it. A size of 0 is shown as 0 MiB.
    if (WorkingSet < 0)
        return Unknown();
    // The size is in bytes and shown in units of 1,048,576, so 157,286,400 bytes become 150 MiB.
    return QStringExtensions::Format(Text(u"GameTools_Cpu_MemoryUsage", u"{0:N0} MiB"),
                                     static_cast<double>(WorkingSet) / 1048576.0);
}

QString CpuProcessRow::PriorityText() const
{
    return State.Priority ? CpuSchedulingPageViewModel::PriorityLabel(*State.Priority) : Unknown();
}

QString CpuProcessRow::AffinityText() const
{
    return AffinityTextOf(State.AffinityMask, ProcessorCount);
}

// Protection is tested first, so a process that is both protected and denied reads as protected.
// An empty text means that there is nothing to report.
QString CpuProcessRow::StatusText() const
{
    if (IsProtected())
        return Text(u"GameTools_Cpu_Protected", u"Protected · read-only");
    if (State.AccessDenied || WriteDenied)
        return Text(u"GameTools_Cpu_AccessDenied", u"Access denied");
    return {};
}

// Takes a newer sample of the same run into the row. The usage must be computed first, since it
// needs the old CPU time and timestamp that the lines below overwrite. The results of earlier
// writes are not touched, so a refused change stays visible after a refresh.
void CpuProcessRow::Update(const CpuProcessRow& sample)
{
    const std::int64_t elapsed = sample.Timestamp - Timestamp;
    // Equal, known creation times prove that both samples are of one run; a reused process id
    // would otherwise give a meaningless difference. The elapsed time must be positive because it
    // is the divisor. When a test fails, the previous usage stays.
    if (State.CreationTime != 0 && State.CreationTime == sample.State.CreationTime && elapsed > 0) {
        const std::int64_t delta = sample.State.CpuTime - State.CpuTime;
        // The share is of all processors together. With 4,000,000 units of CPU time in 10,000,000
        // elapsed on 8 processors it is 4 / 80, or 5%. CPU time and clock must count in the same
        // unit. The clamp cuts off sampling jitter above 100%, and max(1, ...) covers an unknown
        // processor count.
        if (delta >= 0)
            CpuUsage = std::clamp(
                static_cast<double>(delta) / (static_cast<double>(elapsed) * std::max(1, ProcessorCount)), 0.0, 1.0);
    }
    Process = sample.Process;
    // The URL is rebuilt just for a changed icon, which spares that work for each row at every
    // refresh.
    if (sample.Icon != Icon)
        SetIcon(sample.Icon);
    State = sample.State;
    HasWindow = sample.HasWindow;
    WorkingSet = sample.WorkingSet;
    Timestamp = sample.Timestamp;
}

// Keeps the icon and its URL in step. Assigning Icon directly leaves IconUrl, which the list and
// the page show, at its old value.
void CpuProcessRow::SetIcon(const QString& icon)
{
    Icon = icon;
    IconUrl = ProcessIconProvider::Url(icon);
}

// The two flags live differently: WriteDenied follows the latest result, so a later success clears
// it, while ProtectedByWrite stays set for as long as this row exists once a write was refused.
void CpuProcessRow::SetWriteStatus(std::int32_t code)
{
    WriteDenied = code == Scheduling::AccessDenied;
    ProtectedByWrite = ProtectedByWrite || code == Scheduling::Refused;
}

// --- process list ---

int CpuProcessListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(keys_.size());
}

// The model holds keys alone and looks the row up in the shared table at each call. A key whose
// row was erased, as happens between a refresh and the next Arrange, gives an empty value.
QVariant CpuProcessListModel::data(const QModelIndex& index, int role) const
{
    if (!Table || !index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(keys_.size()))
        return {};
    const auto found = Table->find(keys_[static_cast<std::size_t>(index.row())]);
    if (found == Table->end())
        return {};
    const CpuProcessRow& row = found->second;
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return row.Process.Name;
    case PidRole:
        return static_cast<qlonglong>(row.Process.ProcessId);
    case ImagePathRole:
        return row.Process.ImagePath;
    case PriorityRole:
        return row.PriorityText();
    case AffinityRole:
        return row.AffinityText();
    case StatusRole:
        return row.StatusText();
    case CpuUsageRole:
        return row.CpuUsageText();
    case MemoryRole:
        return row.MemoryText();
    case HasWindowRole:
        return row.HasWindow;
    case IconRole:
        return row.IconUrl;
    default:
        return {};
    }
}

QHash<int, QByteArray> CpuProcessListModel::roleNames() const
{
    return {{NameRole, "name"},         {PidRole, "pid"},           {ImagePathRole, "imagePath"},
            {PriorityRole, "priority"}, {AffinityRole, "affinity"}, {StatusRole, "status"},
            {CpuUsageRole, "cpuUsage"}, {MemoryRole, "memory"},     {HasWindowRole, "hasWindow"},
            {IconRole, "iconSource"}};
}

// Turns the shown list into the wanted one by single removals, moves and inserts, so that a view
// keeps its scroll position and delegates, which a model reset would lose. From A, B, C to C, A,
// D: B is removed, C moves from 1 to 0, A already fits and D is inserted at 2.
void CpuProcessListModel::Arrange(const std::vector<CpuProcessRow::Key>& ordered)
{
    const std::set<CpuProcessRow::Key> wanted(ordered.begin(), ordered.end());
    // Runs from the end so that a removal does not shift the positions still to be visited.
    for (int i = static_cast<int>(keys_.size()) - 1; i >= 0; --i) {
        if (wanted.contains(keys_[static_cast<std::size_t>(i)]))
            continue;
        beginRemoveRows({}, i, i);
        keys_.erase(keys_.begin() + i);
        endRemoveRows();
    }
    // Before step i the rows 0 to i - 1 are final. The search therefore starts at i, and a key
    // found there lies behind i, because the case where it is at i was passed over above.
    for (int i = 0; i < static_cast<int>(ordered.size()); ++i) {
        const CpuProcessRow::Key& key = ordered[static_cast<std::size_t>(i)];
        if (i < static_cast<int>(keys_.size()) && keys_[static_cast<std::size_t>(i)] == key)
            continue;
        const auto at = std::find(keys_.begin() + i, keys_.end(), key);
        if (at != keys_.end()) {
            const int from = static_cast<int>(at - keys_.begin());
            // The move goes upwards, so the destination i is also the final position; the row-move
            // rules of Qt ask for an adjusted destination just when rows move down. Erasing before
            // inserting is right for the same reason, as i lies before the erased place.
            beginMoveRows({}, from, from, {}, i);
            keys_.erase(at);
            keys_.insert(keys_.begin() + i, key);
            endMoveRows();
        } else {
            beginInsertRows({}, i, i);
            keys_.insert(keys_.begin() + i, key);
            endInsertRows();
        }
    }
}

void CpuProcessListModel::Clear()
{
    // An empty list has no last row: the range would run from 0 to -1, which beginRemoveRows does
    // not accept.
    if (keys_.empty())
        return;
    beginRemoveRows({}, 0, static_cast<int>(keys_.size()) - 1);
    keys_.clear();
    endRemoveRows();
}

// Tells the view that all rows may have new values, with no role list, so each role is read again.
// It does not change which rows there are or their order; Arrange does that and must have run
// first.
void CpuProcessListModel::RefreshFigures()
{
    if (!keys_.empty())
        emit dataChanged(index(0), index(static_cast<int>(keys_.size()) - 1));
}

// --- rule list ---

int CpuRuleListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !Rules ? 0 : static_cast<int>(Rules->size());
}

QVariant CpuRuleListModel::data(const QModelIndex& index, int role) const
{
    // The Rules pointer is set by the owner after construction, so a model without it answers as
    // an empty one.
    if (!Rules || !index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(Rules->size()))
        return {};
    const CpuSchedulingRule& rule = (*Rules)[static_cast<std::size_t>(index.row())];
    const QString path = rule.ImagePath ? QString::fromStdString(*rule.ImagePath) : QString();
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return QString::fromStdString(rule.ExeName);
    case ImagePathRole:
        return path;
    case HasImagePathRole:
        // A rule shows either its path or, without one, its executable's name.
        return !path.trimmed().isEmpty();
    // Joins the settings that the rule has, for example "Priority High · CPU mask 0xFF". A setting
    // without a value is left out rather than shown as unknown.
    case SummaryRole: {
        QStringList parts;
        if (rule.Priority)
            parts.append(QStringExtensions::Format(Text(u"GameTools_Cpu_PrioritySetting", u"Priority {0}"),
                                                   CpuSchedulingPageViewModel::PriorityLabel(*rule.Priority)));
        if (rule.AffinityMask)
            parts.append(QStringExtensions::Format(Text(u"GameTools_Cpu_SavedAffinity", u"CPU mask 0x{0:X}"),
                                                   static_cast<qulonglong>(*rule.AffinityMask)));
        if (rule.EcoMode)
            parts.append(QStringExtensions::Format(Text(u"GameTools_Cpu_EcoSetting", u"EcoQoS {0}"),
                                                   CpuSchedulingPageViewModel::EcoLabel(*rule.EcoMode)));
        return parts.join(QStringLiteral(" · "));
    }
    case EnabledRole:
        return rule.Enabled;
    case ToggleLabelRole:
        return rule.Enabled ? Text(u"GameTools_Cpu_DisableRule", u"Disable")
                            : Text(u"GameTools_Cpu_EnableRule", u"Enable");
    default:
        return {};
    }
}

QHash<int, QByteArray> CpuRuleListModel::roleNames() const
{
    return {{NameRole, "name"},       {ImagePathRole, "imagePath"}, {HasImagePathRole, "hasImagePath"},
            {SummaryRole, "summary"}, {EnabledRole, "enabled"},     {ToggleLabelRole, "toggleLabel"}};
}

// The rows belong to the view model, so their replacement has to run as a callback between the two
// reset calls. Changed outside them, views would go on using indexes into the old rows.
void CpuRuleListModel::ChangeRows(const std::function<void()>& change)
{
    beginResetModel();
    change();
    endResetModel();
}

// Gathers one row's values under their role names. A row outside the list gives a map with the
// same names and empty values, because data() refuses the index.
QVariantMap CpuRuleListModel::Row(int row) const
{
    QVariantMap values;
    const auto names = roleNames();
    for (auto it = names.begin(); it != names.end(); ++it)
        values[QString::fromLatin1(it.value())] = data(index(row), it.key());
    return values;
}

// --- view model ---

QString CpuSchedulingPageViewModel::PriorityLabel(std::int32_t priorityClass)
{
    // The values are priority classes, not nice levels. One that is not listed here gives the
    // dash.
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

QString CpuSchedulingPageViewModel::EcoLabel(std::int32_t mode)
{
    // Modes other than 1 and 2 read as managed by the system, including values this page does not
    // know.
    switch (mode) {
    case 1:
        return Text(u"GameTools_Cpu_Off", u"Off");
    case 2:
        return Text(u"GameTools_Cpu_On", u"On");
    default:
        return Text(u"GameTools_Cpu_SystemManaged", u"System managed");
    }
}

// Fills the gaps in the environment with the system's own functions, reads the topology once and
// derives from it what stays fixed for the page's life: processor count, core groups and offered
// priorities. The timer is set up here, but runs from Start to Stop.
CpuSchedulingPageViewModel::CpuSchedulingPageViewModel(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), timer_(new QTimer(this))
{
    if (!environment_.Clock)
        environment_.Clock = [] {
            // Nanoseconds divided by 100 give 100 ns units. The steady clock does not jump when
            // the system time is set, which would spoil the elapsed time in CpuProcessRow::Update.
            return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                 std::chrono::steady_clock::now().time_since_epoch())
                                                 .count() /
                                             100);
        };
    // Remembered before the gap is filled, since afterwards a default lookup could not be told
    // from one handed in. Stop replaces just the default one.
    defaultIcons_ = !environment_.IconFor;
    if (defaultIcons_)
        environment_.IconFor = InstalledApplicationIcons();
    if (!environment_.ReadWorkingSet)
        environment_.ReadWorkingSet = [](std::int64_t pid) {
            const auto bytes = Veyra::Common::ReadProcessResidentBytes(pid);
            return bytes ? static_cast<std::int64_t>(*bytes) : std::int64_t{-1};
        };
    // A damaged buffer must not keep the page from opening. The error is logged and the page goes
    // on with an empty topology, without core tiles or presets but with the process list.
    try {
        const std::string buffer = environment_.TopologyBuffer ? *environment_.TopologyBuffer : ReadSystemTopology();
        topology_ = CpuTopology::Parse(buffer, 8);
    } catch (const std::exception&) {
        Log::Error(LogTag, std::current_exception(), QStringLiteral("Could not read CPU topology."));
        topology_ = CpuTopology();
    }
    // Without a topology the count comes from the standard library, which may answer 0 for
    // unknown. AffinityTextOf and CpuProcessRow::Update both allow for that.
    processorCount_ = topology_.LogicalCpus().empty() ? static_cast<int>(std::thread::hardware_concurrency())
                                                      : static_cast<int>(topology_.LogicalCpus().size());
    // The models read these members through pointers, so the table and the rule rows must stay
    // where they are and live as long as the models are in use.
    processes_.Table = &table_;
    rules_.Rules = &ruleRows_;
    CreateCoreGroups();
    // Lowering is offered only where it can be undone; a real-time class never (it is the
    // highest nice value here, and a runaway game at that level can stall the desktop).
    if (environment_.CanRestoreLoweredPriority) {
        offered_ = {Priority::Idle, Priority::BelowNormal};
    }
    // The order matters: priorityIndex_ is a position in this list, and PriorityLabels returns the
    // labels in the same order.
    offered_.insert(offered_.end(), {Priority::Normal, Priority::AboveNormal, Priority::High});
    timer_->setInterval(RefreshIntervalMs);
    connect(timer_, &QTimer::timeout, this, [this] { RefreshAsync(); });
    // A page that is shown again refreshes at once instead of waiting for the next tick of the
    // timer.
    connect(this, &CpuSchedulingPageViewModel::PageActiveChanged, this, [this] {
        if (pageActive_)
            RefreshAsync();
    });
}

CpuSchedulingPageViewModel::~CpuSchedulingPageViewModel()
{
    // A wait for a refresh the page no longer runs ends with it.
    ResumeRefreshWaiters();
}

void CpuSchedulingPageViewModel::ResumeRefreshWaiters()
{
    // The list is emptied before the first waiter runs. A resumed coroutine may ask for another
    // refresh and add itself again; it then lands in the fresh list, not in the one being walked.
    for (const std::coroutine_handle<> waiter : std::exchange(refreshWaiters_, {}))
        waiter.resume();
}

namespace {

bool AboveNormal(std::int32_t priorityClass)
{
    return priorityClass == Priority::AboveNormal || priorityClass == Priority::High ||
           priorityClass == Priority::RealTime;
}

} // namespace

// Gives one label for each offered priority, at the same position, so an index chosen in the view
// can go straight to SetPriorityIndex. Classes above Normal that the account may not set stay in
// the list, with a note.
QStringList CpuSchedulingPageViewModel::PriorityLabels() const
{
    QStringList labels;
    for (const std::int32_t value : offered_) {
        // Without a MayRaiseTo function nothing is known about the rights, and the plain label is
        // used.
        if (AboveNormal(value) && environment_.MayRaiseTo && !environment_.MayRaiseTo(value))
            labels.append(QStringExtensions::Format(Text(u"GameTools_Cpu_NeedsRights", u"{0} (needs rights)"),
                                                    PriorityLabel(value)));
        else
            labels.append(PriorityLabel(value));
    }
    return labels;
}

QString CpuSchedulingPageViewModel::RaiseRightHowTo() const
{
    // The right is the account's nice limit (RLIMIT_NICE): pam_limits sets it at sign-in from
    // /etc/security/limits.conf, where "-10" lets this account go down to nice -10 (High).
    const passwd* entry = ::getpwuid(::getuid());
    // An account without an entry in the user database gets the placeholder "<user>" in the line
    // to add.
    const QString user = entry ? QFile::decodeName(entry->pw_name) : QStringLiteral("<user>");
    return QStringExtensions::Format(
        Text(u"GameTools_Cpu_RaiseRightHowTo",
             u"Raising a priority above Normal needs a right this account does not have. An administrator can "
             u"give it by adding the line \"{0} - nice -10\" to /etc/security/limits.conf; it takes effect at the "
             u"next sign-in. Until then such a change works only while the administrator helper runs."),
        user);
}

// True as soon as one offered class above Normal is out of reach. The page cannot tell without
// MayRaiseTo and then answers false.
bool CpuSchedulingPageViewModel::PriorityNeedsRights() const
{
    return environment_.MayRaiseTo && std::any_of(offered_.begin(), offered_.end(), [this](std::int32_t value) {
               return AboveNormal(value) && !environment_.MayRaiseTo(value);
           });
}

void CpuSchedulingPageViewModel::SetPriorityIndex(int index)
{
    // -1 is allowed and means that no priority is chosen. Setting the current index again emits
    // nothing, which stops a loop between the view and this property.
    if (index == priorityIndex_ || index < -1 || index >= static_cast<int>(offered_.size()))
        return;
    priorityIndex_ = index;
    emit EditorChanged();
}

// Looks the chosen run up each time, as its row can vanish with any refresh. The pointer leads
// into the table: use it at once and do not keep it over a co_await. Null means that nothing is
// chosen or the run is gone.
const CpuProcessRow* CpuSchedulingPageViewModel::SelectedProcess() const
{
    if (!selected_)
        return nullptr;
    const auto found = table_.find(*selected_);
    return found == table_.end() ? nullptr : &found->second;
}

QString CpuSchedulingPageViewModel::ProcessName() const
{
    const CpuProcessRow* row = SelectedProcess();
    return row ? row->Process.Name : QString();
}

qlonglong CpuSchedulingPageViewModel::ProcessPid() const
{
    const CpuProcessRow* row = SelectedProcess();
    // 0 stands for no chosen process.
    return row ? static_cast<qlonglong>(row->Process.ProcessId) : 0;
}

QString CpuSchedulingPageViewModel::ProcessPath() const
{
    const CpuProcessRow* row = SelectedProcess();
    return row ? row->Process.ImagePath : QString();
}

QString CpuSchedulingPageViewModel::ProcessIcon() const
{
    const CpuProcessRow* row = SelectedProcess();
    return row ? row->IconUrl : QString();
}

QString CpuSchedulingPageViewModel::ProcessStatus() const
{
    const CpuProcessRow* row = SelectedProcess();
    return row ? row->StatusText() : QString();
}

bool CpuSchedulingPageViewModel::CanEdit() const
{
    const CpuProcessRow* row = SelectedProcess();
    // A run whose creation time is unknown cannot be told from a later one under its id.
    return row && !row->IsProtected() && row->State.CreationTime != 0 && !busy_;
}

int CpuSchedulingPageViewModel::SelectedProcessIndex() const
{
    // The place is searched among the shown rows, so a chosen process hidden by the search text or
    // the window filter gives -1 although it stays chosen.
    if (!selected_)
        return -1;
    const auto& keys = processes_.Keys();
    const auto found = std::find(keys.begin(), keys.end(), *selected_);
    return found == keys.end() ? -1 : static_cast<int>(found - keys.begin());
}

// Makes a labelled row for each core and sorts the rows into one group, or into two on a hybrid
// processor. Tiles hold positions in LogicalCpus(), the numbering that SelectedCpus and toggleCpu
// use as well.
void CpuSchedulingPageViewModel::CreateCoreGroups()
{
    const auto& cpus = topology_.LogicalCpus();
    // Position and index can differ: in the list 0, 8, 1, 9 the processor with index 8 is at
    // position 1. The search finds each one, as the flat list was built from these same threads.
    const auto positionOf = [&](const Services::GameTools::LogicalCpu& cpu) {
        return static_cast<int>(std::find(cpus.begin(), cpus.end(), cpu) - cpus.begin());
    };
    const auto contains = [](const std::vector<Services::GameTools::LogicalCpu>& set,
                             const Services::GameTools::LogicalCpu& cpu) {
        return std::find(set.begin(), set.end(), cpu) != set.end();
    };
    std::vector<CpuCoreRow> rows;
    int n = 0;
    for (const auto& core : topology_.Cores()) {
        if (core.Threads.empty())
            continue;
        // The first thread stands for its core: cache, node and group are looked up for it alone.
        // A label may read "Core 0 · L3/CCD 0 · NUMA 0".
        const auto& first = core.Threads.front();
        QStringList parts{QStringExtensions::Format(Text(u"GameTools_Cpu_Core", u"Core {0}"), n++)};
        const auto& caches = topology_.CacheGroups();
        // The numbers follow the order of CacheGroups(), largest cache first, so "L3/CCD 0" is the
        // set that the largest-L3 preset selects.
        for (std::size_t i = 0; i < caches.size(); ++i)
            if (contains(caches[i], first))
                parts.append(
                    QStringExtensions::Format(Text(u"GameTools_Cpu_CacheGroup", u"L3/CCD {0}"), static_cast<int>(i)));
        for (const auto& [node, members] : topology_.NumaNodes())
            if (contains(members, first))
                parts.append(QStringExtensions::Format(Text(u"GameTools_Cpu_NumaNode", u"NUMA {0}"),
                                                       static_cast<qulonglong>(node)));
        // On a system with a single processor group the number would be the same on each core, so
        // it is left out.
        if (topology_.Groups().size() > 1)
            parts.append(QStringExtensions::Format(Text(u"GameTools_Cpu_CpuGroup", u"Group {0}"),
                                                   static_cast<int>(first.Group)));
        CpuCoreRow row{parts.join(QStringLiteral(" · ")), {}};
        for (const auto& cpu : core.Threads)
            row.Tiles.push_back(positionOf(cpu));
        rows.push_back(std::move(row));
    }
    // Emptied before the early return, so a missing topology leaves no groups behind.
    coreGroups_.clear();
    if (!HasTopology())
        return;
    // On a uniform processor the performance and efficiency presets are empty, so the split below
    // would put each core under efficiency.
    if (!topology_.IsHybrid()) {
        coreGroups_.push_back({Text(u"GameTools_Cpu_AllCores", u"All cores"), std::move(rows)});
        return;
    }
    // Cores of the highest class go to the first group and the others to the second. With classes
    // 2, 1 and 0, the cores of class 1 and 0 both count as efficiency cores.
    const auto performance = topology_.GetPreset(CpuTopology::PerformanceCores);
    CpuCoreGroup p{Text(u"GameTools_Cpu_PerformanceCores", u"Performance cores (P)"), {}};
    CpuCoreGroup e{Text(u"GameTools_Cpu_EfficiencyCores", u"Efficiency cores (E)"), {}};
    for (CpuCoreRow& row : rows) {
        const auto& first = cpus[static_cast<std::size_t>(row.Tiles.front())];
        (contains(performance, first) ? p : e).Cores.push_back(std::move(row));
    }
    coreGroups_.push_back(std::move(p));
    coreGroups_.push_back(std::move(e));
}

// Gives QML nested maps of groups, cores and tiles. A tile's label shows the processor's index in
// its group, while "cpu" carries its position in LogicalCpus(), the value to pass to toggleCpu.
QVariantList CpuSchedulingPageViewModel::CoreGroupItems() const
{
    const auto& cpus = topology_.LogicalCpus();
    QVariantList groups;
    for (const CpuCoreGroup& group : coreGroups_) {
        QVariantList cores;
        for (const CpuCoreRow& core : group.Cores) {
            QVariantList tiles;
            for (const int position : core.Tiles)
                tiles.append(QVariantMap{{QStringLiteral("label"),
                                          QStringExtensions::Format(Text(u"GameTools_Cpu_CpuTile", u"CPU {0}"),
                                                                    cpus[static_cast<std::size_t>(position)].Index)},
                                         {QStringLiteral("cpu"), position}});
            cores.append(QVariantMap{{QStringLiteral("label"), core.Label}, {QStringLiteral("tiles"), tiles}});
        }
        groups.append(QVariantMap{{QStringLiteral("label"), group.Label},
                                  {QStringLiteral("count"), static_cast<int>(group.Cores.size())},
                                  {QStringLiteral("cores"), cores}});
    }
    return groups;
}

// One boolean for each logical processor, in the order of LogicalCpus(), so a tile reads its state
// at its own "cpu" position. With processors 0, 8, 1, 9 and mask 0x3 the answer is true, false,
// true, false. The mask covers group 0, so processors of other groups read as not selected.
QVariantList CpuSchedulingPageViewModel::SelectedCpus() const
{
    QVariantList selected;
    for (const auto& cpu : topology_.LogicalCpus())
        selected.append(cpu.Group == 0 && cpu.Index < 64 && ((mask_ >> cpu.Index) & 1U));
    return selected;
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
        // A preset without processors here, such as P-cores on a uniform processor, is not
        // offered. The list can thus have gaps, and the view has to pass on the "preset" value
        // rather than the row number.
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
    // Tests the parsed list, not processorCount_, which may come from the standard library when no
    // topology could be read.
    if (topology_.LogicalCpus().empty())
        return Text(u"GameTools_Cpu_TopologyUnreadable", u"The system did not report the CPU topology.");
    return QStringExtensions::Format(QStringLiteral("{0} · {1}"),
                                     Text(u"GameTools_Cpu_Topology", u"Logical processors"),
                                     static_cast<int>(topology_.LogicalCpus().size()));
}

std::vector<CpuProcessRow> CpuSchedulingPageViewModel::ProcessRows() const
{
    std::vector<CpuProcessRow> rows;
    for (const auto& key : processes_.Keys())
        rows.push_back(table_.at(key));
    return rows;
}

void CpuSchedulingPageViewModel::SetSearch(const QString& search)
{
    if (search == search_)
        return;
    search_ = search;
    emit SearchChanged();
    UpdateProcessList();
}

void CpuSchedulingPageViewModel::SetWindowedOnly(bool windowedOnly)
{
    if (windowedOnly == windowedOnly_)
        return;
    windowedOnly_ = windowedOnly;
    emit WindowedOnlyChanged();
    UpdateProcessList();
}

// While the list is not active its model stays empty and UpdateProcessList returns early, but
// refreshes still keep the table current. Activating fills the list from that table first and then
// asks for new figures, so rows show without a wait.
void CpuSchedulingPageViewModel::SetProcessListActive(bool active)
{
    if (active == processListActive_)
        return;
    processListActive_ = active;
    emit ProcessListActiveChanged();
    if (active) {
        UpdateProcessList();
        RefreshAsync();
    } else {
        processes_.Clear();
        emit HasNoProcessesChanged();
    }
}

// Filters and sorts the table into the order to show and lets Arrange work out the changes. It
// runs after each refresh and after a change of the filter.
void CpuSchedulingPageViewModel::UpdateProcessList()
{
    if (!processListActive_)
        return;
    const QString needle = search_.trimmed();
    // The pointers stay good because nothing here changes the table before the keys are copied out
    // of it.
    std::vector<const CpuProcessRow*> shown;
    for (const auto& [key, row] : table_) {
        if (windowedOnly_ && !row.HasWindow)
            continue;
        // The trimmed text may match the name, the path or a part of the process id: "23" finds
        // process 1234. An empty text lets all rows through.
        if (needle.isEmpty() || row.Process.Name.contains(needle, Qt::CaseInsensitive) ||
            QString::number(row.Process.ProcessId).contains(needle) ||
            row.Process.ImagePath.contains(needle, Qt::CaseInsensitive))
            shown.push_back(&row);
    }
    // Runs with equal names are ordered by process id, so they do not change places from one
    // refresh to the next.
    std::sort(shown.begin(), shown.end(), [](const CpuProcessRow* a, const CpuProcessRow* b) {
        const int byName = a->Process.Name.compare(b->Process.Name, Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a->Process.ProcessId < b->Process.ProcessId;
    });
    std::vector<CpuProcessRow::Key> ordered;
    ordered.reserve(shown.size());
    for (const CpuProcessRow* row : shown)
        ordered.push_back(row->RunKey());
    processes_.Arrange(ordered);
    emit HasNoProcessesChanged();
    emit SelectionChanged(); // the chosen row's place in the list
}

void CpuSchedulingPageViewModel::start(QObject* view)
{
    // The icon provider has to be known to the engine before it can load the icon URLs of the
    // rows. A null view, or one without an engine, skips this step.
    if (QQmlEngine* engine = view ? qmlEngine(view) : nullptr)
        ProcessIconProvider::Install(*engine);
    // The function outlives this call, and a guarded pointer lets it answer false once the view
    // model is deleted.
    QPointer<CpuSchedulingPageViewModel> self(this);
    // The returned task is dropped on purpose of the call alone: a QCoro task begins running when
    // it is called and goes on without its handle.
    Start([self] { return self && self->pageActive_; });
}

QCoro::Task<> CpuSchedulingPageViewModel::Start(std::function<bool()> isActive)
{
    // Set before the refresh below, which checks for activity first and would end at once without
    // it.
    isActive_ = std::move(isActive);
    ReloadRules();
    timer_->start();
    QCoro::Task<> refresh = RefreshAsync();
    co_await std::move(refresh);
}

// Undoes Start and empties what was gathered. Start can be called again afterwards, and it builds
// the table anew.
void CpuSchedulingPageViewModel::Stop()
{
    // Goes first, so that a sampling still under way finds the page stopped when it comes back and
    // does not fill the emptied table again.
    isActive_ = nullptr;
    timer_->stop();
    if (selected_)
        ClearSelection();
    // The shown keys are removed before the table they refer to is emptied.
    SetProcessListActive(false);
    processes_.Clear();
    table_.clear();
    // The worker of a running refresh may be using the same cache, hence the lock. Its late
    // additions are cleared when that refresh returns.
    std::lock_guard lock(icons_->Lock);
    icons_->ByPath.clear();
    // Programs installed meanwhile are found when the page is shown again.
    if (defaultIcons_)
        environment_.IconFor = InstalledApplicationIcons();
}

// Lets one sampling run at a time. A call made during one does not start another: it waits until
// the running one has been taken in, so that its caller, too, finds a filled table afterwards.
QCoro::Task<> CpuSchedulingPageViewModel::RefreshAsync()
{
    if (!IsActive())
        co_return;
    if (refreshing_) {
        // The running refresh is the answer: its end.
        struct RefreshEnd {
            std::vector<std::coroutine_handle<>>& waiters;
            bool await_ready() const noexcept { return false; }
            // Suspends the caller and leaves its handle with the view model. ResumeRefreshWaiters
            // picks it up when the refresh ends or when the view model is destroyed.
            void await_suspend(std::coroutine_handle<> waiter) { waiters.push_back(waiter); }
            void await_resume() const noexcept {}
        };
        co_await RefreshEnd{refreshWaiters_};
        co_return;
    }
    // Set without a suspension since the test above, so no second call on this thread can slip in
    // between.
    refreshing_ = true;
    QCoro::Task<> refresh = RefreshProcessesAsync();
    co_await std::move(refresh);
}

// Samples the processes on a worker thread and merges the result into the table back on the
// caller's side. A run is known by its key: a known one is updated, a new one added, and one
// missing from the sample removed.
QCoro::Task<> CpuSchedulingPageViewModel::RefreshProcessesAsync()
{
    // The worker gets copies of all it needs and does not touch the view model, which may be
    // changed or destroyed while it runs. The functions of the environment used here must
    // therefore work when called from another thread.
    const auto list = environment_.ListProcesses;
    const auto read = environment_.ReadProcess;
    const auto workingSet = environment_.ReadWorkingSet;
    const auto windowed = environment_.WindowedProcessIds;
    const auto clock = environment_.Clock;
    const auto iconFor = environment_.IconFor;
    const auto icons = icons_;
    const int processors = processorCount_;
    // Fetched once before the worker starts and kept by its copy for the whole sampling.
    const auto cpu = Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::Client::ICpuScheduling>();
    QPointer<CpuSchedulingPageViewModel> self(this);
    QFuture<std::vector<CpuProcessRow>> snapshot =
        QtConcurrent::run([list, read, workingSet, windowed, clock, iconFor, icons, processors, cpu] {
            std::vector<CpuProcessRow> rows;
            const std::set<std::int64_t> withWindows = windowed ? windowed() : std::set<std::int64_t>{};
            // One time for the whole pass, so all rows of a sampling share the same timestamp.
            const std::int64_t now = clock();
            for (GameProcess& process : list()) {
                CpuProcessRow row;
                row.State = read(process.ProcessId);
                // A process without a creation time is skipped unless access was denied; a denied
                // one stays in the list so that its status can be shown.
                if (row.State.CreationTime == 0 && !row.State.AccessDenied)
                    continue; // gone meanwhile
                // Either source is enough: what the read of the process says, or the host's rule
                // on names.
                row.State.IsProtected =
                    row.State.IsProtected || (cpu && cpu->IsProtectedName(process.ProcessId, process.Name));
                row.HasWindow = withWindows.contains(process.ProcessId);
                row.WorkingSet = workingSet(process.ProcessId);
                row.Timestamp = now;
                row.ProcessorCount = processors;
                // Once per program: its desktop entry is looked up the first time only.
                const QString key = process.ImagePath.isEmpty() ? process.Name : process.ImagePath;
                // The cache is shared between this worker and the UI thread, so each look into it
                // is made under the lock.
                std::unique_lock lock(icons->Lock);
                if (const auto found = icons->ByPath.find(key); found != icons->ByPath.end()) {
                    row.Icon = found->second;
                } else {
                    lock.unlock(); // the UI thread may clear the cache meanwhile, never waiting for a read
                    row.Icon = iconFor(process.Name, process.ImagePath);
                    lock.lock();
                    // emplace keeps an entry that is already there, so a second lookup of the same
                    // program does no harm.
                    icons->ByPath.emplace(key, row.Icon);
                }
                lock.unlock();
                // Moved last, as the name and path were needed until here for the protection test
                // and the icon.
                row.Process = std::move(process);
                rows.push_back(std::move(row));
            }
            return rows;
        });
    std::vector<CpuProcessRow> samples;
    bool failed = false;
    try {
        // An exception thrown in the worker comes out here. It is noted instead of ending the
        // coroutine, because the refresh flag must be cleared and the waiters resumed in that case
        // too.
        samples = co_await snapshot;
    } catch (const std::exception&) {
        Log::Error(LogTag, std::current_exception(), QStringLiteral("Could not refresh the CPU scheduling page."));
        failed = true;
    }
    // The view model may have been deleted during the wait, so no member may be used before this
    // test.
    if (!self)
        co_return;
    // Cleared before the waiters resume, so one that asks for another refresh starts it instead of
    // waiting for a refresh that has ended.
    refreshing_ = false;
    if (!isActive_) {
        // Stopped meanwhile: what this sampling added to the icons goes too.
        std::lock_guard lock(icons_->Lock);
        icons_->ByPath.clear();
    }
    // Whoever waits for this refresh resumes once it has been taken in.
    const auto ended = qScopeGuard([self] {
        // Runs on each way out from here, after a failure or a stop as well. The pointer is tested
        // again because handlers of the signals sent below may have deleted the view model.
        if (self)
            self->ResumeRefreshWaiters();
    });
    if (failed) {
        // Shown while there is nothing in the list. With older rows on the page the failure goes
        // to the log alone, so a lasting fault does not raise a message at every tick.
        if (table_.empty() && IsActive())
            Toast(4, Text(u"GameTools_Cpu_RefreshFailed", u"Could not refresh the process list."));
        co_return;
    }
    if (!IsActive())
        co_return; // stopped or hidden meanwhile: the list stays as it is
    // Starts with all known runs and strikes out each one that is found again; what remains has
    // ended. For a table of A, B and a sample of B, C: B is updated, C added and A erased.
    std::set<CpuProcessRow::Key> stale;
    for (const auto& entry : table_)
        stale.insert(entry.first);
    for (CpuProcessRow& sample : samples) {
        const CpuProcessRow::Key key = sample.RunKey();
        stale.erase(key);
        const auto found = table_.find(key);
        if (found != table_.end()) {
            // The row is updated in place, which keeps its last usage and the results of earlier
            // writes.
            found->second.Update(sample);
        } else {
            // The worker filled in the icon's name but not its URL; SetIcon adds it here.
            CpuProcessRow& made = table_.emplace(key, std::move(sample)).first->second;
            made.SetIcon(made.Icon);
        }
    }
    for (const auto& key : stale)
        table_.erase(key);
    // Comes after the removal so that the page does not offer to change a run that has ended.
    if (selected_ && !table_.contains(*selected_))
        ClearSelection();
    // The list first lets go of the rows that are gone, then shows the new figures of the rest.
    UpdateProcessList();
    processes_.RefreshFigures();
    emit SelectionChanged();
}

void CpuSchedulingPageViewModel::SelectRow(const CpuProcessRow::Key& key)
{
    // The key holds creation time and process id, so the choice survives refreshes but does not
    // pass to a later process with the same id. The editor is loaded before the signal, so
    // listeners see values of the new choice.
    selected_ = key;
    LoadEditor();
    emit SelectionChanged();
}

void CpuSchedulingPageViewModel::ClearSelection()
{
    selected_.reset();
    LoadEditor();
    emit SelectionChanged();
}

void CpuSchedulingPageViewModel::selectProcess(int row)
{
    const auto& keys = processes_.Keys();
    // The row comes from the view and may be older than the list.
    if (row < 0 || row >= static_cast<int>(keys.size()))
        return;
    // A copy, since the handlers reached through SelectRow may rearrange the list that the
    // reference leads into.
    const CpuProcessRow::Key key = keys[static_cast<std::size_t>(row)];
    if (!table_.contains(key)) {
        Toast(3, Text(u"GameTools_Cpu_ProcessChanged",
                      u"The process has exited or restarted. Select its new process entry."));
        return;
    }
    SelectRow(key);
}

// Refreshes first, so that a process started since the last tick can be found. Then it looks
// through the whole table, not the shown rows, so the search text and window filter do not hide
// it.
QCoro::Task<> CpuSchedulingPageViewModel::SelectProcessAsync(std::int64_t processId)
{
    QPointer<CpuSchedulingPageViewModel> self(this);
    QCoro::Task<> refresh = RefreshAsync();
    co_await std::move(refresh);
    // The page may have been closed or stopped during the wait; the table then says nothing about
    // the process, and no message is shown.
    if (!self || !IsActive())
        co_return;
    for (const auto& [key, row] : table_) {
        if (row.Process.ProcessId == processId) {
            SelectRow(key);
            co_return;
        }
    }
    // The list holds this user's processes only: a window of another user's is not "gone".
    if (environment_.IsOtherUsersProcess && environment_.IsOtherUsersProcess(processId)) {
        Toast(3, Text(u"GameTools_Cpu_OtherUserWindow",
                      u"This window belongs to another user's process. This account cannot change its scheduling."));
        co_return;
    }
    Toast(3,
          Text(u"GameTools_Cpu_ProcessChanged", u"The process has exited or restarted. Select its new process entry."));
}

void CpuSchedulingPageViewModel::pickProcessUnderPointer()
{
    // While a change is running the choice stays as it is, so the result is shown for the process
    // it belongs to.
    if (busy_ || !environment_.ProcessUnderPointer)
        return;
    if (const auto processId = environment_.ProcessUnderPointer())
        SelectProcessAsync(*processId);
}

// Sets the editor to the process's own values, dropping edits that were not applied. With no
// process chosen it shows no priority and an empty mask. Refreshes do not call it for a run that
// still exists, so edits under way survive the timer.
void CpuSchedulingPageViewModel::LoadEditor()
{
    priorityIndex_ = -1;
    mask_ = 0;
    if (const CpuProcessRow* row = SelectedProcess()) {
        if (row->State.Priority) {
            const auto found = std::find(offered_.begin(), offered_.end(), *row->State.Priority);
            // A process can have a class that is not offered, such as Realtime. The editor then
            // has no priority chosen, and an apply sends 0 for it.
            priorityIndex_ = found == offered_.end() ? -1 : static_cast<int>(found - offered_.begin());
        }
        // An unknown mask is shown as all processors of group 0: indices 0 to 7 give 0xFF.
        mask_ = row->State.AffinityMask.value_or(CpuTopology::MaskOf(topology_.LogicalCpus()));
    }
    emit EditorChanged();
}

// Takes a position in LogicalCpus(), not a processor number. In the list 0, 8, 1, 9 position 1
// flips bit 8.
void CpuSchedulingPageViewModel::toggleCpu(int index)
{
    const auto& cpus = topology_.LogicalCpus();
    if (!CanEditAffinity() || index < 0 || index >= static_cast<int>(cpus.size()) ||
        cpus[static_cast<std::size_t>(index)].Index >= 64)
        return;
    // The last bit can be cleared as well; ApplyAsync refuses the empty mask later, so a person
    // can deselect all and start over.
    mask_ ^= std::uint64_t{1} << cpus[static_cast<std::size_t>(index)].Index;
    emit EditorChanged();
}

void CpuSchedulingPageViewModel::applyPreset(int preset)
{
    // A preset that does not apply here, or has no processor in group 0, gives 0 and leaves the
    // selection as it was.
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
    // CanEdit depends on the busy state too, so the chosen process is announced again with it.
    emit SelectionChanged();
}

void CpuSchedulingPageViewModel::Toast(int kind, const QString& text) const
{
    if (environment_.Toast)
        environment_.Toast(kind, text);
}

// Builds the request from the editor and passes it to RunAsync. The process is named by id and
// creation time together, so a later process under the same id can be told apart.
QCoro::Task<> CpuSchedulingPageViewModel::ApplyAsync()
{
    if (!CanEdit())
        co_return;
    // Tested before the request is made, because in it a mask of 0 also stands for an unchanged
    // affinity.
    if (CanEditAffinity() && mask_ == 0) {
        Toast(3, Text(u"GameTools_Cpu_EmptyAffinity", u"Select at least one logical processor."));
        co_return;
    }
    // The reference leads into the table, so it is used to fill the request and not after the wait
    // below, during which a refresh may erase the row.
    const CpuProcessRow& row = *SelectedProcess();
    CpuSchedulingRequest request;
    request.ProcessId = static_cast<std::int32_t>(row.Process.ProcessId);
    request.CreationTime = row.State.CreationTime;
    request.PriorityClass = priorityIndex_ >= 0 ? offered_[static_cast<std::size_t>(priorityIndex_)] : 0;
    // The mask is sent when it differs from the process's own. With 0xFF in the process and 0x0F
    // in the editor, 0x0F goes out; with 0xFF in both, 0 does. An unknown own mask counts as 0, so
    // the editor's mask is sent.
    request.AffinityMask = CanEditAffinity() && mask_ != row.State.AffinityMask.value_or(0) ? mask_ : 0;
    QCoro::Task<> run = RunAsync(request, false);
    co_await std::move(run);
}

QCoro::Task<> CpuSchedulingPageViewModel::RestoreDefaultsAsync()
{
    if (!CanEdit())
        co_return;
    const CpuProcessRow& row = *SelectedProcess();
    CpuSchedulingRequest request;
    request.ProcessId = static_cast<std::int32_t>(row.Process.ProcessId);
    request.CreationTime = row.State.CreationTime;
    // The request carries the reset alone; values in the editor play no part.
    request.Reset = true;
    QCoro::Task<> run = RunAsync(request, true);
    co_await std::move(run);
}

// Sends the request, reports the result and reads the process again so that the page shows what
// really holds now. The busy state spans the wait and keeps other edits out.
QCoro::Task<> CpuSchedulingPageViewModel::RunAsync(CpuSchedulingRequest request, bool restoring)
{
    QPointer<CpuSchedulingPageViewModel> self(this);
    // Fixed before the wait: the person may choose another process meanwhile, and the result has
    // to reach the row of the one that was changed.
    const CpuProcessRow::Key key{request.CreationTime, request.ProcessId};
    SetBusy(true);
    // Without an Apply function this value stays, and the change is reported like a refused one.
    std::int32_t result = Scheduling::Refused;
    if (environment_.Apply) {
        QCoro::Task<std::int32_t> applying = environment_.Apply(request);
        result = co_await std::move(applying);
    }
    // Tested before any member is used, as the page may be gone when the change returns.
    if (!self)
        co_return;
    SetBusy(false);
    switch (result) {
    case Scheduling::Success:
        Toast(2, restoring ? Text(u"GameTools_Cpu_Restored", u"Scheduling defaults restored.")
                           : Text(u"GameTools_Cpu_Updated", u"Process scheduling updated."));
        break;
    // The chosen process shows these on the page, under its name: no toast over the page's
    // buttons says it again.
    case Scheduling::AccessDenied:
        if (selected_ != key)
            Toast(4, Text(u"GameTools_Cpu_AccessDenied", u"Access denied"));
        break;
    case Scheduling::Refused:
        if (selected_ != key)
            Toast(4, Text(u"GameTools_Cpu_Protected", u"Protected · read-only"));
        break;
    case Scheduling::OtherProcess:
        Toast(3, Text(u"GameTools_Cpu_ProcessChanged",
                      u"The process has exited or restarted. Select its new process entry."));
        break;
    case Scheduling::UndoFailed:
        Toast(4, Text(u"GameTools_Cpu_PartialChange", u"The change stopped part-way and not every setting could be put "
                                                      u"back. Reload the process settings."));
        break;
    default:
        // A positive result is the errno of the call that failed: the system's own words for it.
        Toast(4, QStringExtensions::Format(
                     Text(u"GameTools_Cpu_ChangeFailed", u"Could not change process scheduling: {0}."),
                     QString::fromLocal8Bit(std::strerror(result))));
        break;
    }
    // The process as it is now.
    const auto found = table_.find(key);
    if (found != table_.end()) {
        // Done for each result, so that a success takes away an earlier "Access denied".
        found->second.SetWriteStatus(result);
        if (environment_.ReadProcess) {
            CpuProcessState state = environment_.ReadProcess(request.ProcessId);
            // A different creation time means that the id now belongs to another process, whose
            // state must not enter this row.
            if (state.CreationTime == key.first) {
                // The name test is repeated here, since the fresh state replaces the one in which
                // the refresh had noted it.
                state.IsProtected =
                    state.IsProtected || IsProtectedBySystem(request.ProcessId, found->second.Process.Name);
                found->second.State = std::move(state);
            }
        }
        processes_.RefreshFigures();
        // For the chosen process the editor takes over the values just read. Another process's
        // editor is left alone, so its edits stay.
        if (selected_ == key)
            LoadEditor();
        emit SelectionChanged();
    }
}

void CpuSchedulingPageViewModel::openLocation(const QString& path)
{
    // Empty and relative paths are ignored without a message; a relative one would be looked up
    // from the program's own working folder.
    if (path.trimmed().isEmpty() || !QDir::isAbsolutePath(path))
        return;
    if (!QFileInfo::exists(path)) {
        Toast(3, Text(u"FilePathNotExist", u"The file path does not exist"));
        return;
    }
    // Reports failure both when no function for it was given and when that function says no.
    if (!environment_.OpenFolder || !environment_.OpenFolder(path))
        Toast(4, Text(u"GameList_Saves_OpenFolderFailed", u"Could not open the folder."));
}

// --- rules ---

void CpuSchedulingPageViewModel::ReloadRules()
{
    // Copies the store's rules into rows of the page's own. An index from the view counts in these
    // sorted rows and not in the file; changes find the rule through its row.
    std::vector<CpuSchedulingRule> rows;
    bool disabled = false;
    if (environment_.Rules) {
        const auto& current = environment_.Rules->Current();
        disabled = current.Disabled;
        if (current.Rules)
            rows = *current.Rules;
    }
    // By executable name, ignoring case; each name folded once, not at every comparison.
    std::vector<std::pair<QString, std::size_t>> order;
    order.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        order.emplace_back(QString::fromStdString(rows[i].ExeName).toCaseFolded(), i);
    // The stable sort keeps rules of one executable in the order of the file.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CpuSchedulingRule> sorted;
    sorted.reserve(rows.size());
    // Each position occurs once in the order, so no rule is moved from twice.
    for (const auto& [name, i] : order)
        sorted.push_back(std::move(rows[i]));
    // The swap runs inside the model's reset, as the model reads ruleRows_ directly.
    rules_.ChangeRows([&] { ruleRows_ = std::move(sorted); });
    rulesDisabled_ = disabled;
    emit RulesChanged();
}

QString CpuSchedulingPageViewModel::RulesFileProblemText() const
{
    // Also guards the access to the store in the line below.
    if (!RulesFileHeld())
        return {};
    return Services::GameTools::RulesFileHeldText(environment_.Rules->FilePath(), environment_.Rules->Problem());
}

void CpuSchedulingPageViewModel::readRulesFileAgain()
{
    // Not during a change, which reports its own outcome and reloads the rows when it ends.
    if (!environment_.Rules || busy_)
        return;
    if (!environment_.Rules->ReadAgain())
        Toast(3, Text(u"GameTools_Cpu_RulesFileStillUnreadable", u"The rules file still cannot be read."));
    // Reloaded after a failure too, so that rows and problem text match what the store holds now.
    ReloadRules();
    emit BusyChanged();
}

void CpuSchedulingPageViewModel::startNewRulesFile()
{
    if (!environment_.Rules || busy_)
        return;
    // A failed move leaves through an exception; it is logged and shown, and the rows are reloaded
    // either way.
    try {
        environment_.Rules->StartNewRulesFile();
    } catch (const std::exception&) {
        Log::Error(LogTag, std::current_exception(), QStringLiteral("Could not keep the CPU scheduling rules aside."));
        Toast(4, Text(u"GameTools_Cpu_RulesFileNotKept",
                      u"The rules file could not be moved aside, so no new one was started."));
    }
    ReloadRules();
    emit BusyChanged();
}

// The common path of all rule changes: runs one at a time, turns each kind of failure into its
// message and reloads the rows. The result is true if the store took the change and the page still
// exists. The function is held by reference, so the caller must keep it alive until the task ends;
// the callers here wait for the task with the function in a local variable.
QCoro::Task<bool> CpuSchedulingPageViewModel::ChangeRulesAsync(const std::function<QCoro::Task<>()>& change)
{
    if (busy_)
        co_return false;
    QPointer<CpuSchedulingPageViewModel> self(this);
    SetBusy(true);
    bool done = false;
    try {
        // An exception may come from the call itself or out of the wait; both lie within the try
        // block.
        QCoro::Task<> changing = change();
        co_await std::move(changing);
        // Reached when neither threw, so each failure below leaves the result false.
        done = true;
    } catch (const Services::GameTools::RulesFileHeld&) {
        if (self)
            Toast(3, Text(u"GameTools_Cpu_RulesFileHeldToast",
                          u"The rules file could not be read: the Rules tab says why and what you can do."));
    } catch (const Services::GameTools::RulesFileFull&) {
        Log::Error(LogTag, std::current_exception(), QStringLiteral("Could not save CPU scheduling rules."));
        if (self)
            Toast(4, Text(u"GameTools_Cpu_RulesFileFull",
                          u"The rules were not saved: with this rule the rules file would be larger than the program "
                          u"reads back. Remove rules you no longer need."));
    } catch (const Services::GameTools::RulesFileNotWritten& failure) {
        Log::Error(LogTag, std::current_exception(), QStringLiteral("Could not save CPU scheduling rules."));
        if (self)
            Toast(4, QStringExtensions::Format(Text(u"GameTools_Cpu_RuleSaveError_",
                                                    u"Could not save CPU scheduling rules: {0}. The rules file is "
                                                    u"as it was."),
                                               QString::fromLocal8Bit(failure.Reason().c_str())));
    } catch (const std::exception&) {
        Log::Error(LogTag, std::current_exception(), QStringLiteral("Could not save CPU scheduling rules."));
        if (self)
            Toast(4, Text(u"GameTools_Cpu_RuleSaveError", u"Could not save CPU scheduling rules."));
    }
    if (!self)
        co_return false;
    // Done after failures too: the store may have read another program's changes before it refused
    // this one.
    ReloadRules();
    SetBusy(false);
    co_return done;
}

void CpuSchedulingPageViewModel::saveRule(bool matchPath, int ruleTemplate)
{
    // Maps the view's number to a choice: negative means the editor's settings, 1 the game
    // template, and any other value the background template.
    SaveRuleAsync(matchPath, ruleTemplate < 0 ? std::nullopt : std::optional<bool>(ruleTemplate == 1));
}

// Makes a rule for the chosen process's executable, from the editor or from a template, and saves
// it. The running process is not changed here.
QCoro::Task<> CpuSchedulingPageViewModel::SaveRuleAsync(bool matchPath, std::optional<bool> gameTemplate)
{
    if (!CanEdit() || !environment_.Rules)
        co_return;
    // Used until the rule is filled in and not after the wait, when the row may be gone.
    const CpuProcessRow& row = *SelectedProcess();
    CpuSchedulingRule rule;
    // Rules match the executable's own file name, ".exe" or not (programs here rarely have one).
    rule.ExeName = row.Process.Name.toStdString();
    if (matchPath && CanMatchPath())
        rule.ImagePath = row.Process.ImagePath.toStdString();
    std::uint64_t mask = 0;
    if (!gameTemplate) {
        if (priorityIndex_ >= 0)
            rule.Priority = offered_[static_cast<std::size_t>(priorityIndex_)];
        // A mask of all processors restricts nothing, so the rule is stored without an affinity.
        if (CanEditAffinity() && mask_ != CpuTopology::MaskOf(topology_.LogicalCpus()))
            mask = mask_;
    } else {
        // Game: above normal on the fastest cores (P-cores, else the largest L3); background:
        // below normal on the E-cores, else anywhere.
        rule.Priority = *gameTemplate ? Priority::AboveNormal : Priority::BelowNormal;
        std::int32_t preset = CpuTopology::AllCores;
        // On a hybrid processor a game gets the P-cores. On a uniform one with two or more level-3
        // groups it gets the largest, and otherwise all cores.
        if (*gameTemplate)
            preset = topology_.IsHybrid()                 ? CpuTopology::PerformanceCores
                     : topology_.CacheGroups().size() > 1 ? CpuTopology::LargestL3
                                                          : CpuTopology::AllCores;
        else if (topology_.IsHybrid())
            preset = CpuTopology::EfficiencyCores;
        if (CanEditAffinity())
            for (const auto& cpu : topology_.GetPreset(preset))
                mask |= std::uint64_t{1} << (cpu.Index % 64);
    }
    // 0 means that no affinity was chosen, and the rule then leaves that setting out.
    if (mask != 0)
        rule.AffinityMask = mask;
    if (rule.Priority == Priority::RealTime) {
        Toast(3, Text(u"GameTools_Cpu_RealtimeRule", u"Realtime priority can only be applied manually."));
        co_return;
    }
    if (!CpuSchedulingRules::IsValid(rule)) {
        Toast(3, Text(u"GameTools_Cpu_NoSettings", u"Choose at least one scheduling setting for this rule."));
        co_return;
    }
    // A shared owner of its own keeps the store alive until the change has run, even if the page
    // goes away first. The rule is captured by value for the same reason.
    auto rules = environment_.Rules;
    const std::function<QCoro::Task<>()> change = [rules, rule]() { return rules->SaveRuleAsync(rule); };
    QPointer<CpuSchedulingPageViewModel> self(this);
    QCoro::Task<bool> update = ChangeRulesAsync(change);
    const bool saved = co_await std::move(update);
    // A failure has already been reported by ChangeRulesAsync, so only success is left to tell.
    if (saved && self)
        Toast(2, Text(u"GameTools_Cpu_RuleSaved", u"Rule saved for future starts."));
}

// Removes the rule at a row or flips whether it is enabled. The row counts in the sorted list of
// the page.
QCoro::Task<> CpuSchedulingPageViewModel::ChangeRuleAsync(int index, bool remove)
{
    if (!environment_.Rules || index < 0 || index >= static_cast<int>(ruleRows_.size()))
        co_return;
    auto rules = environment_.Rules;
    // A copy, because ReloadRules replaces the rows before the task ends.
    const CpuSchedulingRule rule = ruleRows_[static_cast<std::size_t>(index)];
    // The row names the rule; the store turns it on or off as the file holds it now, so that
    // another program's change of its settings since the page read it stays.
    const bool enabled = !rule.Enabled;
    const std::function<QCoro::Task<>()> change = [rules, rule, remove, enabled]() {
        return remove ? rules->RemoveRuleAsync(rule) : rules->SetRuleEnabledAsync(rule, enabled);
    };
    QCoro::Task<bool> update = ChangeRulesAsync(change);
    co_await std::move(update);
}

// ChangeRuleAsync flips the present state, so a row that already has the wanted one must stop
// here; otherwise asking for "on" twice would turn the rule off.
QCoro::Task<> CpuSchedulingPageViewModel::SetRuleEnabledAsync(int index, bool enabled)
{
    if (index < 0 || index >= static_cast<int>(ruleRows_.size()) ||
        ruleRows_[static_cast<std::size_t>(index)].Enabled == enabled)
        co_return;
    QCoro::Task<> change = ChangeRuleAsync(index, false);
    co_await std::move(change);
}

QCoro::Task<> CpuSchedulingPageViewModel::SetRulesDisabledAsync(bool disabled)
{
    if (!environment_.Rules)
        co_return;
    // Captured by value together with the flag, so the change does not depend on the page while it
    // waits.
    auto rules = environment_.Rules;
    const std::function<QCoro::Task<>()> change = [rules, disabled]() { return rules->SetDisabledAsync(disabled); };
    QCoro::Task<bool> update = ChangeRulesAsync(change);
    co_await std::move(update);
}

} // namespace Veyra::Zentrix::UI::ViewModels
