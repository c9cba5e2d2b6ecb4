// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-tools/cpu-tool/CpuSchedulingRules.h"

#include "common/base/system/Ascii.h"
#include "common/base/system/File.h"
#include "common/base/system/FileAside.h"
#include "common/core/common/Ioc.h"
#include "common/core/common/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>

namespace Veyra::Zentrix::Services::GameTools {

namespace {

using Veyra::Common::Log;

const QString LogTag = QStringLiteral("CpuSchedulingRules");
// Now uses it to turn the wall clock into 100 ns steps: 1 ms after the Unix epoch gives
// 116444736000000000 + 10000. ScanAsync compares such times with a process's CreationTime, so both
// must stay on the same scale.
constexpr std::int64_t UnixEpochIn100Ns = 116444736000000000LL;

// Drops every rule of the key, duplicates included, and leaves the given settings alone, so a
// write that fails later costs nothing. Absent rules give an empty list, which is then written as
// [] rather than null.
std::vector<CpuSchedulingRule> WithoutRule(const CpuSchedulingRuleSettings& settings, const CpuSchedulingRule& rule)
{
    std::vector<CpuSchedulingRule> kept;
    if (settings.Rules) {
        for (const CpuSchedulingRule& other : *settings.Rules) {
            if (!other.SameKey(rule))
                kept.push_back(other);
        }
    }
    return kept;
}

struct Loaded {
    CpuSchedulingRuleSettings Settings;
    RulesFileProblem Problem = RulesFileProblem::None;
    QString Detail;
    // The file's bytes as read; none when there is no file.
    std::optional<std::string> Bytes;
};

std::optional<std::string> ReadRules(const QString& path, Loaded& loaded)
{
    RulesFileBytes read = ReadRulesFile(path, MaxReadRulesFileBytes);
    loaded.Problem = read.Problem;
    loaded.Detail = std::move(read.Detail);
    return std::move(read.Bytes);
}

// The settings of the file's bytes (read by ReadRules).
Loaded Parse(Loaded loaded)
{
    if (loaded.Problem != RulesFileProblem::None) {
        Log::Error(LogTag, std::make_exception_ptr(std::runtime_error(loaded.Detail.toStdString())),
                   QStringLiteral("Could not read CPU scheduling rules."));
        return loaded;
    }
    if (!loaded.Bytes)
        return loaded;
    CpuRulesParseResult parsed = ParseCpuSchedulingRules(*loaded.Bytes);
    if (!parsed.Error.empty()) {
        Log::Error(LogTag, std::make_exception_ptr(std::runtime_error(parsed.Error)),
                   QStringLiteral("Could not read CPU scheduling rules."));
        // Text that was read but not understood is held like a file that could not be read: Update
        // refuses to write over it until ReadAgain succeeds or StartNewRulesFile sets it aside.
        loaded.Problem = RulesFileProblem::Damaged;
        loaded.Detail = QString::fromStdString(parsed.Error);
        return loaded;
    }
    loaded.Settings = std::move(parsed.Settings);
    return loaded;
}

Loaded Load(const QString& path)
{
    Loaded loaded;
    loaded.Bytes = ReadRules(path, loaded);
    return Parse(std::move(loaded));
}

// What writes killed halfway left of the rules file (beside it, or beside the file a link at its
// place ends in).
void RemoveLeftoverTemporaryFiles(const QString& path)
{
    if (const int removed = Veyra::Common::RemoveLeftoverTemporaryFiles(QFile::encodeName(path).toStdString()))
        Log::Info(LogTag, QStringLiteral("Removed what %1 interrupted writes left.").arg(removed));
}

std::mutex instanceLock;
std::shared_ptr<CpuSchedulingRules>& InstanceSlot()
{
    static std::shared_ptr<CpuSchedulingRules> instance;
    return instance;
}

} // namespace

CpuSchedulingRules::Environment CpuSchedulingRules::SystemEnvironment()
{
    Environment environment;
    environment.Now = [] { return UnixEpochIn100Ns + QDateTime::currentMSecsSinceEpoch() * 10000; };
    environment.ListProcesses = [] { return GameProcesses::Snapshot(); };
    using Veyra::Zentrix::Client::ICpuScheduling;
    environment.ReadProcess = [](std::int64_t pid) {
        const auto cpu = Veyra::Common::Ioc::Get_Nullable<ICpuScheduling>();
        return cpu ? cpu->ReadProcess(pid) : CpuProcessState{};
    };
    environment.IsProtectedName = [](std::int64_t pid, const QString& name) {
        // Without the host's scheduling nothing is changed, so every process counts as protected.
        const auto cpu = Veyra::Common::Ioc::Get_Nullable<ICpuScheduling>();
        return !cpu || cpu->IsProtectedName(pid, name);
    };
    environment.Apply = [](CpuSchedulingRequest request) -> QCoro::Task<std::int32_t> {
        const auto cpu = Veyra::Common::Ioc::Get_Nullable<ICpuScheduling>();
        if (!cpu)
            co_return Veyra::Zentrix::Client::CpuScheduling::Refused;
        QCoro::Task<std::int32_t> applying = cpu->ApplyAsync(request);
        co_return co_await std::move(applying);
    };
    return environment;
}

// Reads the file but starts no timer; that waits for StartAsync or for the first change that
// reaches UpdateWatcher. A file reported as unreadable or damaged only sets problem_, and the
// object lives on without rules.
CpuSchedulingRules::CpuSchedulingRules(const QString& directory, Environment environment)
    : path_(QDir(directory).filePath(QStringLiteral("CpuSchedulingRules.json"))), environment_(std::move(environment))
{
    RemoveLeftoverTemporaryFiles(path_);
    Loaded loaded = Load(path_);
    current_ = std::move(loaded.Settings);
    problem_ = loaded.Problem;
    problemDetail_ = std::move(loaded.Detail);
    // The exact bytes last read or written; ReadChangesOfOthers compares the file with them to
    // notice a change made elsewhere.
    known_ = std::move(loaded.Bytes);
}

// Only a standing problem leads to a new read; without one, changes by others are left to
// ReadChangesOfOthers. When the file still fails, only the problem and its detail are renewed.
bool CpuSchedulingRules::ReadAgain()
{
    if (problem_ == RulesFileProblem::None)
        return true;
    Loaded loaded = Load(path_);
    problem_ = loaded.Problem;
    problemDetail_ = std::move(loaded.Detail);
    if (problem_ != RulesFileProblem::None)
        return false;
    current_ = std::move(loaded.Settings);
    known_ = std::move(loaded.Bytes);
    UpdateWatcher();
    return true;
}

// Runs in each change before the new settings are built, so that an edit by another program is not
// overwritten from a stale copy. For a file it cannot use it sets problem_ instead of throwing,
// and Update then throws on that.
void CpuSchedulingRules::ReadChangesOfOthers()
{
    if (problem_ != RulesFileProblem::None)
        return;
    Loaded loaded;
    loaded.Bytes = ReadRules(path_, loaded);
    if (loaded.Problem == RulesFileProblem::None && (!loaded.Bytes || loaded.Bytes == known_))
        return; // ours as we left it, or gone (then the change writes ours anew)
    loaded = Parse(std::move(loaded));
    if (loaded.Problem != RulesFileProblem::None) {
        // Another program left what cannot be read: it stays as it is until the person decides.
        problem_ = loaded.Problem;
        problemDetail_ = std::move(loaded.Detail);
        current_ = {};
        UpdateWatcher();
        return;
    }
    Log::Info(LogTag, QStringLiteral("The rules file was changed by another program; the change is made to it as it "
                                     "is now."));
    current_ = std::move(loaded.Settings);
    known_ = std::move(loaded.Bytes);
    UpdateWatcher();
}

void CpuSchedulingRules::StartNewRulesFile()
{
    if (problem_ == RulesFileProblem::None)
        return;
    // What could not be read may still be the person's rules: it is kept under a name of its own
    // (never over an earlier copy), and only then is the hold let go.
    keptAs_ = KeepRulesFileAside(path_);
    // Reached only after the copy aside has returned: an exception from it leaves the problem, and
    // with it the block on writing, in place.
    problem_ = RulesFileProblem::None;
    problemDetail_.clear();
    current_ = {};
    known_.reset();
    UpdateWatcher();
}

CpuSchedulingRules::~CpuSchedulingRules()
{
    // A scan waiting in Apply can resume after this object is gone; ending the lifetime makes its
    // watch false, and it returns without touching a member.
    alive_.End();
}

// The directory counts only on the call that creates the object; later calls ignore theirs. The
// lock is held through the construction, so two threads cannot both build one.
std::shared_ptr<CpuSchedulingRules> CpuSchedulingRules::Instance(const QString& directory)
{
    const std::lock_guard<std::mutex> hold(instanceLock);
    std::shared_ptr<CpuSchedulingRules>& slot = InstanceSlot();
    if (!slot)
        slot = std::make_shared<CpuSchedulingRules>(directory);
    return slot;
}

std::shared_ptr<CpuSchedulingRules> CpuSchedulingRules::CreatedInstance()
{
    const std::lock_guard<std::mutex> hold(instanceLock);
    return InstanceSlot();
}

// The order matters: the held file, the folder, the size and the write are all settled before
// current_, known_ and the watcher change, so a throw from any of those steps leaves the old rules
// in force and in memory.
void CpuSchedulingRules::Update(CpuSchedulingRuleSettings next, Growth growth)
{
    if (problem_ != RulesFileProblem::None)
        throw RulesFileHeld("The CPU scheduling rules file could not be read; it is left as it is until the person "
                            "decides.");
    const std::string file = path_.toStdString();
    const QString folder = QFileInfo(path_).absolutePath();
    // Cleared because mkpath reports only success or failure; an errno left from earlier work
    // would otherwise be given as the reason.
    errno = 0;
    if (!QDir().mkpath(folder)) {
        const std::string reason = errno != 0 ? std::strerror(errno) : "the folder cannot be made";
        throw RulesFileNotWritten("Cannot create the folder '" + folder.toStdString() + "': " + reason, reason);
    }
    std::string bytes = SerializeCpuSchedulingRules(next);
    // Rules are written as they were read, so fewer rules, or rules turned off, take no more
    // room than the file did (bar the one flag or member turned off): such a change may pass the
    // cap of the others, into the room the reader leaves above it, so that a file of as many
    // rules as is read can be emptied and what is turned off near the cap is read back.
    const std::size_t cap = growth == Growth::Refused ? MaxRulesFileBytes : MaxReadRulesFileBytes;
    // A text of 16,800,000 bytes is over the 16,777,216 allowed to a growing change and is refused
    // there, but it passes for a removal, whose cap is 17,825,792.
    if (bytes.size() > cap)
        throw RulesFileFull("The CPU scheduling rules would make a file of " + std::to_string(bytes.size()) +
                            " bytes, more than the " + std::to_string(cap) + " bytes " +
                            (growth == Growth::Refused ? "a change that adds to them may make" : "that are read back") +
                            "; nothing was changed.");
    RemoveLeftoverTemporaryFiles(path_);
    Veyra::Common::AtomicReplaceOptions options;
    options.NewFileMode = 0600;
    const auto written = Veyra::Common::ReplaceFileAtomically(file, bytes, options);
    if (!written.Ok())
        throw RulesFileNotWritten(written.Error().Message, std::strerror(written.Errno()));
    current_ = std::move(next);
    known_ = std::move(bytes);
    UpdateWatcher();
}

// The new rule replaces every rule of its key and goes last. Nothing is awaited, so the write is
// done when the call returns, and a failure comes out where the task is awaited.
QCoro::Task<> CpuSchedulingRules::SaveRuleAsync(CpuSchedulingRule rule)
{
    if (!IsValid(rule))
        throw std::invalid_argument("Invalid CPU scheduling rule.");
    ReadChangesOfOthers();
    CpuSchedulingRuleSettings next;
    next.Disabled = current_.Disabled;
    next.Rules = WithoutRule(current_, rule);
    next.Rules->push_back(std::move(rule));
    Update(std::move(next), Growth::Refused);
    co_return;
}

QCoro::Task<> CpuSchedulingRules::RemoveRuleAsync(CpuSchedulingRule rule)
{
    ReadChangesOfOthers();
    CpuSchedulingRuleSettings next;
    next.Disabled = current_.Disabled;
    next.Rules = WithoutRule(current_, rule);
    Update(std::move(next), Growth::Allowed);
    co_return;
}

QCoro::Task<> CpuSchedulingRules::SetRuleEnabledAsync(CpuSchedulingRule rule, bool enabled)
{
    ReadChangesOfOthers();
    // Asked here although Update asks too: a held file has emptied current_, so the rule would not
    // be found and the call would end as if it had succeeded.
    if (problem_ != RulesFileProblem::None)
        throw RulesFileHeld("The CPU scheduling rules file could not be read; it is left as it is until the person "
                            "decides.");
    // The rule as the file holds it (the last of its key, the one the watcher applies), stored
    // again as a save stores it: in place of every rule of its key, placed last.
    std::optional<CpuSchedulingRule> held;
    if (current_.Rules)
        for (const CpuSchedulingRule& other : *current_.Rules)
            if (other.SameKey(rule))
                held = other;
    if (!held)
        co_return;
    held->Enabled = enabled;
    CpuSchedulingRuleSettings next;
    next.Disabled = current_.Disabled;
    // Must come before the move below, as it compares keys with the held rule.
    next.Rules = WithoutRule(current_, *held);
    next.Rules->push_back(std::move(*held));
    Update(std::move(next), enabled ? Growth::Refused : Growth::Allowed);
    co_return;
}

QCoro::Task<> CpuSchedulingRules::SetDisabledAsync(bool disabled)
{
    ReadChangesOfOthers();
    CpuSchedulingRuleSettings next = current_;
    next.Disabled = disabled;
    Update(std::move(next), disabled ? Growth::Allowed : Growth::Refused);
    co_return;
}

QCoro::Task<> CpuSchedulingRules::StartAsync()
{
    UpdateWatcher();
    co_return;
}

QCoro::Task<> CpuSchedulingRules::StopAsync()
{
    // StartAsync does not clear this flag, so calling it afterwards starts no timer.
    stopped_ = true;
    UpdateWatcher();
    co_return;
}

bool CpuSchedulingRules::IsWatching() const
{
    return timer_ != nullptr;
}

void CpuSchedulingRules::UpdateWatcher()
{
    // A scan suspended in Apply compares this count when it resumes and gives up, so it goes no
    // further with the old rules.
    ++generation_;
    std::vector<CpuSchedulingRule> rules;
    if (!stopped_ && !current_.Disabled && current_.Rules) {
        for (const CpuSchedulingRule& rule : *current_.Rules) {
            if (rule.Enabled)
                rules.push_back(rule);
        }
    }
    // Rules already active keep their activation time; new or edited ones become active now.
    const std::int64_t now = rules.empty() ? 0 : environment_.Now();
    // Looks for the rule, equal in all its compared fields, in the set still active; that is why
    // active_ is replaced only after the loop. A rule whose priority went from Normal to High
    // counts as new and gets the present time, so ScanAsync applies it only to processes started
    // later.
    const auto activeSince = [this](const CpuSchedulingRule& rule) -> std::optional<std::int64_t> {
        const auto same = active_ ? active_->ByName.find(rule.ExeName) : ActiveRules::Index::const_iterator{};
        if (!active_ || same == active_->ByName.end())
            return std::nullopt;
        for (const std::size_t i : same->second) {
            if (active_->Rules[i].first == rule)
                return active_->Rules[i].second;
        }
        return std::nullopt;
    };
    auto next = std::make_shared<ActiveRules>();
    for (CpuSchedulingRule& rule : rules) {
        const std::int64_t since = activeSince(rule).value_or(now);
        // The size before the append is the index the rule is about to get, 0 for the first. The
        // name is read here because the next line moves the rule away.
        next->ByName[rule.ExeName].push_back(next->Rules.size());
        next->Rules.emplace_back(std::move(rule), since);
    }
    // A new object is put in place and the old one is not edited, since a running scan still reads
    // it through its own shared pointer.
    active_ = next->Rules.empty() ? nullptr : std::move(next);
    if (active_) {
        if (!timer_) {
            timer_ = std::make_unique<QTimer>();
            timer_->setInterval(static_cast<int>(environment_.Period.count()));
            QObject::connect(timer_.get(), &QTimer::timeout, [this] { Tick(); });
            timer_->start();
        }
        return;
    }
    timer_.reset();
    processes_.clear();
}

// A tick during a running scan is dropped, not queued. The coroutine below takes the object and
// the watch as parameters because parameters live in its frame, while captures would end with the
// lambda.
void CpuSchedulingRules::Tick()
{
    if (scanning_)
        return;
    // The task runs by itself; its frame ends with the scan.
    [](CpuSchedulingRules* self, Veyra::Common::LifetimeWatch alive) -> QCoro::Task<> {
        // Nobody awaits this task, so a failure has to be caught and logged here.
        try {
            QCoro::Task<> scan = self->ScanAsync();
            co_await std::move(scan);
        } catch (...) {
            if (alive)
                Log::Error(LogTag, std::current_exception(), QStringLiteral("CPU scheduling rule scan failed."));
        }
    }(this, alive_.Watch());
}

QCoro::Task<> CpuSchedulingRules::ScanForTesting()
{
    QCoro::Task<> scan = ScanAsync();
    co_await std::move(scan);
}

QCoro::Task<> CpuSchedulingRules::ScanAsync()
{
    if (scanning_ || !active_)
        co_return;
    scanning_ = true;
    // Clears scanning_ on every way out, exceptions and early returns included; left set, it would
    // stop all later scans. It asks the watch first, since the frame may outlive the object.
    struct Done {
        CpuSchedulingRules* self;
        Veyra::Common::LifetimeWatch alive;
        ~Done()
        {
            if (alive)
                self->scanning_ = false;
        }
    } done{this, alive_.Watch()};
    const std::uint64_t generation = generation_;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const std::shared_ptr<const ActiveRules> active = active_;
    using Veyra::Common::Ascii::EqualsIgnoreCase;

    std::set<std::int64_t> seen;
    for (const GameProcess& process : environment_.ListProcesses()) {
        // Noted before any filter, so a process skipped below keeps its record in the clean-up at
        // the end.
        seen.insert(process.ProcessId);
        const std::string name = process.Name.toStdString();
        const auto named = active->ByName.find(name);
        if (named == active->ByName.end() || environment_.IsProtectedName(process.ProcessId, process.Name))
            continue;
        const CpuProcessState state = environment_.ReadProcess(process.ProcessId);
        if (state.CreationTime == 0 || state.IsProtected || !state.ImagePath)
            continue;
        // A game under Wine is known by its Windows program, not by the loader's path.
        const std::string image = process.ImagePath.toStdString();

        // A rule with a matching path goes before one without a path, and within each group the
        // last one wins. With a pathless game.exe rule set to High and one for /games/a/game.exe
        // set to Idle, the process at that path gets Idle and other game.exe processes High.
        const CpuSchedulingRule* chosen = nullptr;
        const std::int64_t* activeSince = nullptr;
        for (const std::size_t i : named->second) {
            const auto& [rule, since] = active->Rules[i];
            if (rule.ImagePath && EqualsIgnoreCase(*rule.ImagePath, image)) {
                chosen = &rule;
                activeSince = &since;
            }
        }
        if (!chosen) {
            for (const std::size_t i : named->second) {
                const auto& [rule, since] = active->Rules[i];
                if (!rule.ImagePath) {
                    chosen = &rule;
                    activeSince = &since;
                }
            }
        }
        // The creation time is part of the key because a process id can be reused; the new process
        // then starts with no record.
        const std::pair<std::int64_t, std::int64_t> key{state.CreationTime, process.ProcessId};
        ProcessRecord record;
        if (const auto found = processes_.find(key); found != processes_.end())
            record = found->second;
        // Three means settled, whether by success, refusal or used-up tries, and the process is
        // left alone from then on.
        if (record.Attempts >= 3)
            continue;
        // A rule applies only to processes started after it became active, and a retry goes on
        // only with the rule it began with. The file name in the path must match too, as the
        // listed process name alone may differ from it.
        const bool apply =
            chosen && (!record.Rule || *record.Rule == *chosen) && *activeSince < state.CreationTime &&
            EqualsIgnoreCase(chosen->ExeName, GameProcesses::FileNameOf(process.ImagePath).toStdString());
        if (!apply) {
            processes_[key] = ProcessRecord{std::nullopt, 3};
            continue;
        }
        CpuSchedulingRequest request;
        request.ProcessId = static_cast<std::int32_t>(process.ProcessId);
        request.CreationTime = state.CreationTime;
        // Unset settings go out as 0, 0 and -1. Zero is free for the first two, as no priority
        // class has it and IsValidRule refuses an empty mask, but an eco mode of 0 is
        // SystemManaged.
        request.PriorityClass = chosen->Priority.value_or(0);
        request.AffinityMask = chosen->AffinityMask.value_or(0);
        request.EfficiencyMode = chosen->EcoMode.value_or(-1);
        const CpuSchedulingRule rule = *chosen;
        QCoro::Task<std::int32_t> applying = environment_.Apply(request);
        const std::int32_t result = co_await std::move(applying);
        // Must come before any member is used: the object may have been destroyed during the
        // await.
        if (!alive)
            co_return;
        // Only a positive result is tried again: three in a row count 1, 2, 3, and the third is
        // logged. Zero settles the process silently; a negative result settles it and is logged at
        // once.
        const int attempts = result > 0 ? record.Attempts + 1 : 3;
        processes_[key] = ProcessRecord{rule, attempts};
        if (result != 0 && attempts >= 3) {
            Log::Warn(LogTag, QStringLiteral("Could not apply rule for %1 (PID %2), error %3.")
                                  .arg(QString::fromStdString(rule.ExeName))
                                  .arg(process.ProcessId)
                                  .arg(result));
        }
        if (generation_ != generation)
            co_return; // rules changed meanwhile: the next tick scans with the new ones
    }
    // Reached only when the whole list was gone through; after an early return seen would be
    // incomplete, and live processes would lose their records. erase hands back the next element,
    // so the loop goes on from there.
    for (auto it = processes_.begin(); it != processes_.end();) {
        it = seen.count(it->first.second) ? std::next(it) : processes_.erase(it);
    }
}

std::optional<std::pair<std::optional<CpuSchedulingRule>, int>>
CpuSchedulingRules::ProcessRecordForTesting(std::int64_t creationTime, std::int64_t pid) const
{
    const auto found = processes_.find({creationTime, pid});
    if (found == processes_.end())
        return std::nullopt;
    return std::make_pair(found->second.Rule, found->second.Attempts);
}

} // namespace Veyra::Zentrix::Services::GameTools
