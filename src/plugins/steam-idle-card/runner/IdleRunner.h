// SPDX-License-Identifier: GPL-3.0-or-later
// The card-idling runner: chooses by the idle rule which games run alone or several at once,
// moves to the next game in the fast mode every SwitchTime of idle time, reloads the badges every
// RefreshBadgesTime, and ends the run when no game with card drops is left.
//
// Time is the caller's: AutoNextTick() is one 100 ms tick of the auto-next loop and
// DropCheckAsync() one pass of the drop-check loop; IdleRunnerTimers drives both from Qt timers,
// tests call them directly. Games run through IIdleAppHost (one per-app idle child each).
//
// Sound limits: SwitchTime below 5000 ms and RefreshBadgesTime below one minute are raised to
// those minimums when read (0 would switch or reload without pause); a MaxIdleCount below 1, or
// a multiple start that starts no game, stops the run with a message instead of deciding again
// forever. Completion stops both loops.
//
// One asynchronous lock serialises what changes the running games: a start with its badge load,
// the switch points of the auto-next loop, the drop check, the manual next, "run this game
// first", a restart after a rule or order change, and the page's sign-out and blacklist toggle
// (LockAsync). A tick or a drop check that comes while the previous one still runs is skipped,
// so a slow reload (a PIN dialog) neither stacks passes nor advances the idle time. Stop() takes
// no lock: it always ends the children at once, and a holder that resumes finds the run ended.
//
// UI thread.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include "common/core/common/AsyncLock.h"

#include <qcoro/qcorotask.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Plugins::SteamIdleCard {

enum class IdleRule : std::uint8_t { FastMode = 0, OnlyOneGame = 1, OneThenMany = 2, ManyThenOne = 3 };

// One idle-able game: its badge row and whether it is excluded.
struct IdleGame {
    std::uint32_t AppId = 0;
    QString Name;
    double HoursPlayed = 0;
    int CardsRemaining = 0;
    bool Blacklisted = false;
    bool Private = false;
};

struct IdleRunnerSettings {
    IdleRule Rule = IdleRule::FastMode;
    int MaxIdleCount = 30;
    double MinRunTime = 2.0;
    double SwitchTime = 5000.0; // milliseconds
    double RefreshBadgesTime = 6.0; // minutes

    static constexpr double MinSwitchTime = 5000.0;
    static constexpr double MinRefreshBadgesTime = 1.0;
    double EffectiveSwitchTime() const
    {
        return std::isfinite(SwitchTime) ? std::max(SwitchTime, MinSwitchTime) : MinSwitchTime;
    }
    double EffectiveRefreshBadgesTime() const
    {
        return std::isfinite(RefreshBadgesTime) ? std::max(RefreshBadgesTime, MinRefreshBadgesTime)
                                                : MinRefreshBadgesTime;
    }
};

// Starts and stops the idle child of an app (the host's per-app child process).
class IIdleAppHost
{
public:
    virtual ~IIdleAppHost() = default;
    // False when no child could be started.
    virtual bool StartIdleApp(std::uint32_t appId) = 0;
    virtual void StopIdleApp(std::uint32_t appId) = 0;
    virtual bool IsIdleAppRunning(std::uint32_t appId) const = 0;
};

class IdleRunner : public QObject
{
    Q_OBJECT

public:
    static constexpr int TickMilliseconds = 100;

    // The badges with cards remaining, in idle order; nothing when they cannot be loaded.
    using BadgeLoader = std::function<QCoro::Task<std::optional<std::vector<IdleGame>>>()>;

    IdleRunner(IIdleAppHost& host, BadgeLoader loader, std::function<IdleRunnerSettings()> settings,
               QObject* parent = nullptr);

    // Loads the badges and starts the rule's games; false when nothing could be loaded.
    QCoro::Task<bool> StartAsync();
    void Stop();
    // A running run decides again from the start (after a change of the rule, or with the games
    // in a new order when `games` is given), without loading the badges; nothing when not running.
    QCoro::Task<> RestartAsync(std::optional<std::vector<IdleGame>> games = std::nullopt);
    // The same for a caller that holds LockAsync().
    void Restart(std::optional<std::vector<IdleGame>> games = std::nullopt);
    // One tick of the auto-next loop (100 ms of idle time).
    QCoro::Task<> AutoNextTick();
    // One pass of the drop-check loop.
    QCoro::Task<> DropCheckAsync();
    // The next game by the rule, as the switch point does; nothing when not running.
    QCoro::Task<> ManualRunNextAsync();
    // Stops every game and idles this one alone, the auto-next switching paused. When no run is
    // going on, a run starts with it over `games` (the page's list). False, and nothing changes,
    // when the game is blacklisted, private or not in the list.
    QCoro::Task<bool> PriorityRunAsync(std::uint32_t appId, std::vector<IdleGame> games);
    // Held by the page while it changes what the runner's games depend on.
    QCoro::Task<Veyra::Common::AsyncLock::Guard> LockAsync() { return lock_->LockAsync(); }
    bool IsLocked() const { return lock_->IsHeld(); }

    IdleRunnerSettings Settings() const { return settings_(); }
    bool RunState() const { return runState_; }
    bool LoopsRunning() const { return loopsRunning_; }
    std::int64_t IdleTimeMilliseconds() const { return idleTimeMs_; }
    int DroppedCards() const { return baseline_ - TotalCardsRemaining(); }
    const std::vector<IdleGame>& Games() const { return games_; }
    std::optional<std::uint32_t> CurrentIdle() const { return currentIdle_; }
    bool IsAutoNextPaused() const { return autoNextPaused_; }

    // "Card spawning completed. …" with the dropped cards and whole hours.
    static QString CompletionText(int droppedCards, std::int64_t idleMilliseconds);

signals:
    void Completed(const QString& text);
    // A run ended because it cannot go on (no game could be started).
    void Stopped(const QString& reason);
    void RunStateChanged();

private:
    std::vector<const IdleGame*> Runnable() const;
    int TotalCardsRemaining() const;
    void RunNext();
    void StartIdle(bool isNext);
    const IdleGame* VerifyIsNext(const std::vector<const IdleGame*>& list, bool isNext);
    void StartSolo(const IdleGame* game);
    void StartMultiple();
    void StopIdle();
    void Complete();
    void EndRun(const QString& reason);
    void ChangeRunTxt();
    // Loads the badges and takes their rows when the load gave any: whether it did, or nothing
    // when the run ended meanwhile.
    QCoro::Task<std::optional<bool>> ReloadAsync();

    IIdleAppHost& host_;
    BadgeLoader loader_;
    std::function<IdleRunnerSettings()> settings_;
    std::vector<IdleGame> games_;
    std::optional<std::uint32_t> currentIdle_;
    int currentIndex_ = 0;
    bool autoNextPaused_ = false;
    bool reloaded_ = false;
    bool runState_ = false;
    bool loopsRunning_ = false;
    bool busy_ = false;
    bool tickRunning_ = false;
    bool dropCheckRunning_ = false;
    std::shared_ptr<Veyra::Common::AsyncLock> lock_ = Veyra::Common::AsyncLock::Create();
    int baseline_ = 0;
    std::int64_t idleTimeMs_ = 0;
};

// The two loops on Qt timers: a 100 ms tick and the drop check every RefreshBadgesTime minutes.
class IdleRunnerTimers : public QObject
{
    Q_OBJECT

public:
    explicit IdleRunnerTimers(IdleRunner& runner, QObject* parent = nullptr);
    void Update();

private:
    IdleRunner& runner_;
    QTimer tick_;
    QTimer dropCheck_;
};

} // namespace Veyra::Zentrix::Plugins::SteamIdleCard
