// SPDX-License-Identifier: GPL-3.0-or-later
// The store of the CPU scheduling rules and their watcher.
//
// The store loads "CpuSchedulingRules.json" at construction; every change is validated, made to
// the file as it is then (a file that another program rewrote since, as an editor saves, is read
// again first, so that the rules it added stay), written to the file atomically (temporary file,
// fsync, rename), and only then swapped in memory and handed to the watcher. A failed write
// leaves the file, Current() and the watcher as they were and reaches the caller as an
// exception. What a write killed halfway left beside the file is removed at the next start and
// before each write. A change that adds to the rules (a rule saved or turned on) is refused when
// it would make the file larger than is read back (RulesFileFull); one that removes rules or
// turns them off never is, so that a file of as many rules as is read can always be emptied.
//
// A file that exists but cannot be read (another user's, not a regular file, too large, damaged)
// is never replaced behind the person's back: no rule is in use and every change is refused
// (RulesFileHeld) until they read it again or start a new rules file, which first keeps the old
// one under a name of its own.
//
// The watcher runs while there is an enabled rule and rules are not disabled, from StartAsync
// until StopAsync: every period it lists this user's processes and applies each enabled rule
// once to each process of that executable that started after the rule became active. A process
// is finished after a success, a refusal or three failures (the last one logged). Processes of
// other users are never looked at.
//
// Thread: the main thread (the thread that created the store). Updates run to the end without
// yielding, so a scan never sees half an update; a scan that an update overtakes while it waits
// for the platform stops there and the next tick scans again.
#pragma once

#include "common/base/system/Ascii.h"
#include "common/core/common/LifetimeGuard.h"
#include "plugin-api/CpuScheduling.h"
#include "plugins/game-tools/cpu-tool/CpuSchedulingRule.h"
#include "plugins/game-tools/processes/GameProcesses.h"
#include "plugins/game-tools/rules-file/HeldRulesFile.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class QTimer;

namespace Veyra::Zentrix::Services::GameTools {

using Veyra::Zentrix::Client::CpuSchedulingRequest;
using Veyra::Zentrix::Client::CpuScheduling::CpuProcessState;

// A change refused while the rules file that could not be read is held.
class RulesFileHeld : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A change refused because the rules would make a file larger than MaxRulesFileBytes.
class RulesFileFull : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A change not made because the rules file could not be written (a full disk, a folder that is
// read-only); the old file stays as it was.
class RulesFileNotWritten : public std::runtime_error
{
public:
    RulesFileNotWritten(const std::string& message, std::string reason)
        : std::runtime_error(message), reason_(std::move(reason))
    {
    }
    // The system's words of why ("No space left on device").
    const std::string& Reason() const noexcept { return reason_; }

private:
    std::string reason_;
};

class CpuSchedulingRules
{
public:
    // What the watcher asks of the system; tests hand in their own.
    struct Environment {
        // Now as 100 ns units since 1601-01-01 UTC (the unit of process creation times).
        std::function<std::int64_t()> Now;
        std::function<std::vector<GameProcess>()> ListProcesses;
        std::function<CpuProcessState(std::int64_t)> ReadProcess;
        std::function<bool(std::int64_t, const QString&)> IsProtectedName;
        // The platform service's change (this process first, the elevated one for missing rights).
        std::function<QCoro::Task<std::int32_t>(CpuSchedulingRequest)> Apply;
        std::chrono::milliseconds Period{3000};
    };
    // The system clock, /proc, the scheduling engine and the platform service of the container.
    static Environment SystemEnvironment();

    // Loads `directory`/CpuSchedulingRules.json.
    explicit CpuSchedulingRules(const QString& directory, Environment environment = SystemEnvironment());
    ~CpuSchedulingRules();
    CpuSchedulingRules(const CpuSchedulingRules&) = delete;
    CpuSchedulingRules& operator=(const CpuSchedulingRules&) = delete;

    // The one store of the process, created on first call with the plugin's data folder.
    static std::shared_ptr<CpuSchedulingRules> Instance(const QString& directory);
    // The store if Instance() created it, else null.
    static std::shared_ptr<CpuSchedulingRules> CreatedInstance();

    const CpuSchedulingRuleSettings& Current() const { return current_; }
    const QString& FilePath() const { return path_; }
    // Why the rules file could not be used (None when it was read or is missing); the system's
    // or the reader's words for the log.
    RulesFileProblem Problem() const { return problem_; }
    const QString& ProblemDetail() const { return problemDetail_; }
    // Reads the file again (after the person mended it); whether it could be used now.
    bool ReadAgain();
    // Keeps the file that could not be read aside (MoveAsideWithoutReplacing, ".load") and lets
    // changes go to a new file. Throws with the system's words when it cannot be moved.
    void StartNewRulesFile();
    // Where StartNewRulesFile kept the old file; empty before.
    const QString& KeptAs() const { return keptAs_; }

    static bool IsValid(const CpuSchedulingRule& rule) { return IsValidRule(rule); }

    // Replaces the rules of the same key with `rule`, placed last. std::invalid_argument
    // ("Invalid CPU scheduling rule.") for an invalid rule, before anything changes.
    QCoro::Task<> SaveRuleAsync(CpuSchedulingRule rule);
    // Removes the rules of the same key (the file is rewritten even when there was none).
    QCoro::Task<> RemoveRuleAsync(CpuSchedulingRule rule);
    // Turns the rule of the same key on or off as the file holds it now (another program's
    // change of its settings stays), stored again as SaveRuleAsync stores it; nothing is written
    // when the file holds no rule of that key any more.
    QCoro::Task<> SetRuleEnabledAsync(CpuSchedulingRule rule, bool enabled);
    QCoro::Task<> SetDisabledAsync(bool disabled);

    QCoro::Task<> StartAsync();
    // For good: no later start or rule change starts the watcher again.
    QCoro::Task<> StopAsync();

    bool IsWatching() const;
    // One scan now, as a tick would run it.
    QCoro::Task<> ScanForTesting();
    // What was done for a process instance: the applied rule (if any) and the attempts.
    std::optional<std::pair<std::optional<CpuSchedulingRule>, int>> ProcessRecordForTesting(std::int64_t creationTime,
                                                                                            std::int64_t pid) const;

private:
    struct ProcessRecord {
        std::optional<CpuSchedulingRule> Rule;
        int Attempts = 0;
    };
    // The enabled rules in file order with the moment each became active, and their positions by
    // executable name (ignoring case): a scan and an update look a name up rather than read every
    // rule. Shared with a scan under way, never changed once made.
    struct ActiveRules {
        using Index = std::map<std::string, std::vector<std::size_t>, Veyra::Common::Ascii::IgnoreCaseLess>;
        std::vector<std::pair<CpuSchedulingRule, std::int64_t>> Rules;
        Index ByName;
    };

    // Whether a change may be refused for the size of the file it makes: only one that adds to
    // the rules.
    enum class Growth { Refused, Allowed };
    void Update(CpuSchedulingRuleSettings next, Growth growth);
    // Takes the file as it is now where another program changed it since it was last read or
    // written; a file that cannot be read now is held (Problem()).
    void ReadChangesOfOthers();
    void UpdateWatcher();
    void Tick();
    QCoro::Task<> ScanAsync();

    QString path_;
    RulesFileProblem problem_ = RulesFileProblem::None;
    QString problemDetail_;
    QString keptAs_;
    // The file's bytes as last read or written; none when there was no file.
    std::optional<std::string> known_;
    Environment environment_;
    CpuSchedulingRuleSettings current_;
    // None while no rule is active.
    std::shared_ptr<const ActiveRules> active_;
    std::map<std::pair<std::int64_t, std::int64_t>, ProcessRecord> processes_;
    bool stopped_ = false;
    bool scanning_ = false;
    // Counts watcher updates; a scan that sees it change stops.
    std::uint64_t generation_ = 0;
    std::unique_ptr<QTimer> timer_;
    Veyra::Common::LifetimeGuard alive_;
};

} // namespace Veyra::Zentrix::Services::GameTools
