// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/steam-idle-card/runner/IdleRunner.h"
#include "common/core/common/PropertyValue.h"
#include "plugin-api/PluginTexts.h"

#include <algorithm>
#include <climits>

namespace Veyra::Zentrix::Plugins::SteamIdleCard {

namespace {

// Clears a pass-in-progress flag when the pass ends, however it ends.
class PassScope
{
public:
    explicit PassScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~PassScope() { flag_ = false; }
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;

private:
    bool& flag_;
};

} // namespace

// The tasks that start, switch or reload take lock_, since they may wait for the loader halfway
// through a change. Stop does not take it, so runState_ or loopsRunning_ is tested again after a
// wait. The settings function is called at each decision, so a changed setting counts from the
// next one.
IdleRunner::IdleRunner(IIdleAppHost& host, BadgeLoader loader, std::function<IdleRunnerSettings()> settings,
                       QObject* parent)
    : QObject(parent), host_(host), loader_(std::move(loader)), settings_(std::move(settings))
{
}

// Whole hours are shown, rounded down: 5,400,000 ms gives 1 hour. Hours beyond the int range are
// shown as INT_MAX.
QString IdleRunner::CompletionText(int droppedCards, std::int64_t idleMilliseconds)
{
    const std::int64_t hours = idleMilliseconds / 3600000;
    const int shown = hours >= INT_MAX ? INT_MAX : static_cast<int>(hours);
    using Veyra::Zentrix::Plugins::PluginTexts;
    const QString cards = PluginTexts::GetCount(u"IdleCard_CardCount", static_cast<std::uint64_t>(droppedCards),
                                                u"{0} card", u"{0} cards")
                              .replace(QStringLiteral("{0}"), QString::number(droppedCards));
    const QString took =
        PluginTexts::GetCount(u"IdleCard_HourCount", static_cast<std::uint64_t>(shown), u"{0} hour", u"{0} hours")
            .replace(QStringLiteral("{0}"), QString::number(shown));
    return PluginTexts::Get(u"IdleCard_AllCardsDropped",
                            u"Card spawning completed. No cards left to spawn. {0} dropped. It took {1}.")
        .replace(QStringLiteral("{0}"), cards)
        .replace(QStringLiteral("{1}"), took);
}

// The pointers lead into games_, so they hold only until games_ is replaced; after a reload the
// list must be built again.
std::vector<const IdleGame*> IdleRunner::Runnable() const
{
    std::vector<const IdleGame*> list;
    for (const IdleGame& game : games_) {
        if (!game.Blacklisted && !game.Private) {
            list.push_back(&game);
        }
    }
    return list;
}

// Counts blacklisted and private games too; a negative count adds nothing, so 3, -1 and 2 give 5.
int IdleRunner::TotalCardsRemaining() const
{
    int total = 0;
    for (const IdleGame& game : games_) {
        total += std::max(0, game.CardsRemaining);
    }
    return total;
}

// Takes the run state from the host, not from what was asked for, so a start that failed or a
// child that ended shows here. Only the apps in games_ are looked at, and the signal goes out just
// on a change.
void IdleRunner::ChangeRunTxt()
{
    bool running = false;
    for (const IdleGame& game : games_) {
        running = running || host_.IsIdleAppRunning(game.AppId);
    }
    if (Veyra::Common::SetProperty(runState_, running)) {
        emit RunStateChanged();
    }
}

// Leaves runState_ alone, so that a switch to another game sends no signal for the gap between
// them.
void IdleRunner::StopIdle()
{
    for (const IdleGame& game : games_) {
        host_.StopIdleApp(game.AppId);
    }
}

void IdleRunner::StartSolo(const IdleGame* game)
{
    if (!game || game->Blacklisted || game->Private) {
        return;
    }
    currentIdle_ = game->AppId;
    host_.StartIdleApp(game->AppId);
}

// Moves to the next entry, or back to the first at the end or when isNext is false. With three
// games, index 1 goes to 2, and 2 goes to 0. The list must not be empty, as front() is undefined
// then.
const IdleGame* IdleRunner::VerifyIsNext(const std::vector<const IdleGame*>& list, bool isNext)
{
    if (isNext && currentIndex_ + 1 <= static_cast<int>(list.size()) - 1) {
        ++currentIndex_;
        return list[static_cast<std::size_t>(currentIndex_)];
    }
    currentIdle_.reset();
    currentIndex_ = 0;
    return list.front();
}

// With MinRunTime 2, MaxIdleCount 2 and hours 0.5, 3, 1 and 0, the first and third games start,
// the second is stopped and the fourth waits. A start that fails takes no place, so the next game
// gets it.
void IdleRunner::StartMultiple()
{
    const IdleRunnerSettings settings = settings_();
    if (settings.MaxIdleCount < 1) {
        EndRun(Veyra::Zentrix::Plugins::PluginTexts::Get(
            u"IdleCard_MaxIdleCountTooLow", u"MaxIdleCount must be at least 1 to idle several games at once."));
        return;
    }
    const std::vector<const IdleGame*> games = Runnable();
    int running = 0;
    for (const IdleGame* game : games) {
        if (game->HoursPlayed >= settings.MinRunTime) {
            host_.StopIdleApp(game->AppId);
        } else if (game->HoursPlayed < settings.MinRunTime && running < settings.MaxIdleCount) {
            if (host_.StartIdleApp(game->AppId)) {
                ++running;
            }
        }
    }
    // No single game stands for a batch, so DropCheckAsync finds no current game and decides anew.
    currentIdle_.reset();
    currentIndex_ = 0;
    if (running == 0) {
        // Deciding again would choose the same games: stop instead of repeating without end.
        EndRun(Veyra::Zentrix::Plugins::PluginTexts::Get(u"IdleCard_NoGameStarted",
                                                         u"No game could be started for idling."));
    }
}

// Splits the runnable games by MinRunTime and lets the rule choose one game or a batch. It may
// also end the run itself, through Complete or EndRun. Callers follow it with ChangeRunTxt,
// because the starts made here do not update runState_.
void IdleRunner::StartIdle(bool isNext)
{
    const std::vector<const IdleGame*> games = Runnable();
    if (games.empty()) {
        Complete();
        return;
    }
    const IdleRunnerSettings settings = settings_();
    std::vector<const IdleGame*> over, under; // a game whose hours are not a number is in neither
    for (const IdleGame* game : games) {
        if (game->HoursPlayed >= settings.MinRunTime) {
            over.push_back(game);
        } else if (game->HoursPlayed < settings.MinRunTime) {
            under.push_back(game);
        }
    }
    if (settings.Rule == IdleRule::FastMode) {
        // One long-played game among others goes to StartMultiple, which stops it and runs the
        // short ones; alone, it runs with switching paused, having nothing to switch to.
        const bool single = over.size() == 1 && games.size() == 1;
        if (over.size() > 1 || single) {
            const IdleGame* choice = VerifyIsNext(over, isNext);
            autoNextPaused_ = single;
            StartSolo(choice);
        } else {
            // Set before the call, because StartMultiple may end the run and Stop then clears it.
            autoNextPaused_ = true;
            StartMultiple();
        }
        return;
    }
    autoNextPaused_ = true;
    switch (settings.Rule) {
    case IdleRule::OnlyOneGame:
        StartSolo(VerifyIsNext(games, isNext));
        break;
    case IdleRule::OneThenMany:
        if (over.empty()) {
            StartMultiple();
        } else {
            StartSolo(VerifyIsNext(over, isNext));
        }
        break;
    default:
        // Two or more games below MinRunTime run together and a last one runs alone; when none is
        // below it, one game out of all is run.
        if (under.size() >= 2) {
            StartMultiple();
        } else if (under.size() == 1) {
            StartSolo(VerifyIsNext(under, isNext));
        } else {
            StartSolo(VerifyIsNext(games, isNext));
        }
        break;
    }
}

// Returns the current state at once if a run is on or a load is under way. busy_ is set before the
// first wait, so that a second call made meanwhile ends there too. A failed load leaves the old
// rows in place.
QCoro::Task<bool> IdleRunner::StartAsync()
{
    if (runState_ || busy_) {
        co_return runState_;
    }
    busy_ = true;
    QCoro::Task<Veyra::Common::AsyncLock::Guard> locking = lock_->LockAsync();
    Veyra::Common::AsyncLock::Guard guard = co_await std::move(locking);
    if (runState_) { // "run this game first" started one meanwhile
        busy_ = false;
        co_return true;
    }
    currentIdle_.reset();
    currentIndex_ = 0;
    const std::optional<std::vector<IdleGame>> games = co_await loader_();
    busy_ = false;
    if (!games) {
        co_return false;
    }
    games_ = *games;
    baseline_ = TotalCardsRemaining();
    idleTimeMs_ = 0;
    reloaded_ = false;
    // Must be true before ChangeRunTxt, whose signal makes the timers read it.
    loopsRunning_ = true;
    StartIdle(false);
    ChangeRunTxt();
    if (!runState_) {
        loopsRunning_ = false;
    }
    co_return runState_;
}

void IdleRunner::EndRun(const QString& reason)
{
    Stop();
    emit Stopped(reason);
}

void IdleRunner::Stop()
{
    StopIdle();
    loopsRunning_ = false;
    autoNextPaused_ = false;
    idleTimeMs_ = 0;
    currentIdle_.reset();
    currentIndex_ = 0;
    ChangeRunTxt();
    // If the host still reports a child as running, the run counts as ended all the same.
    if (runState_) {
        runState_ = false;
        emit RunStateChanged();
    }
}

void IdleRunner::Complete()
{
    // Built first, as a receiver of RunStateChanged could call Stop, which sets the idle time to
    // 0.
    const QString text = CompletionText(DroppedCards(), idleTimeMs_);
    StopIdle();
    loopsRunning_ = false;
    if (runState_) {
        runState_ = false;
        emit RunStateChanged();
    }
    emit Completed(text);
}

QCoro::Task<> IdleRunner::RestartAsync(std::optional<std::vector<IdleGame>> games)
{
    if (!runState_) {
        co_return;
    }
    QCoro::Task<Veyra::Common::AsyncLock::Guard> locking = lock_->LockAsync();
    const Veyra::Common::AsyncLock::Guard guard = co_await std::move(locking);
    Restart(std::move(games));
}

void IdleRunner::Restart(std::optional<std::vector<IdleGame>> games)
{
    if (!runState_) {
        return;
    }
    StopIdle();
    autoNextPaused_ = true;
    currentIdle_.reset();
    currentIndex_ = 0;
    if (games) {
        games_ = std::move(*games);
    }
    StartIdle(false);
    ChangeRunTxt();
}

void IdleRunner::RunNext()
{
    if (!runState_) {
        return;
    }
    StopIdle();
    StartIdle(true);
}

QCoro::Task<> IdleRunner::ManualRunNextAsync()
{
    QCoro::Task<Veyra::Common::AsyncLock::Guard> locking = lock_->LockAsync();
    const Veyra::Common::AsyncLock::Guard guard = co_await std::move(locking);
    RunNext();
    ChangeRunTxt();
}

// Without a run the given rows become the run's rows; during one they are ignored and the app is
// looked up in games_. False means that the app is unknown, blacklisted or private, and then
// nothing is stopped or changed.
QCoro::Task<bool> IdleRunner::PriorityRunAsync(std::uint32_t appId, std::vector<IdleGame> games)
{
    QCoro::Task<Veyra::Common::AsyncLock::Guard> locking = lock_->LockAsync();
    const Veyra::Common::AsyncLock::Guard guard = co_await std::move(locking);
    const bool starting = !runState_;
    const std::vector<IdleGame>& rows = starting ? games : games_;
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const IdleGame& game) { return game.AppId == appId; });
    if (row == rows.end() || row->Blacklisted || row->Private) {
        co_return false;
    }
    StopIdle();
    if (starting) {
        // A run of its own, with the loops, so that the drop check and completion follow it.
        games_ = std::move(games);
        baseline_ = TotalCardsRemaining();
        idleTimeMs_ = 0;
        reloaded_ = false;
        loopsRunning_ = true;
    }
    autoNextPaused_ = true;
    const std::vector<const IdleGame*> runnable = Runnable();
    const auto chosen =
        std::find_if(runnable.begin(), runnable.end(), [&](const IdleGame* game) { return game->AppId == appId; });
    StartSolo(*chosen);
    currentIndex_ = static_cast<int>(chosen - runnable.begin());
    ChangeRunTxt();
    if (!runState_) {
        loopsRunning_ = false; // its child could not be started
    }
    co_return true;
}

// Switches only when FastMode found several games past MinRunTime, since every other choice pauses
// it. With cards left it moves on to the next game. With none it reloads once, and if the next
// pass still finds none it completes the run.
QCoro::Task<> IdleRunner::AutoNextTick()
{
    if (!loopsRunning_ || tickRunning_) {
        co_return;
    }
    const PassScope pass(tickRunning_);
    idleTimeMs_ += TickMilliseconds;
    const double ms = static_cast<double>(idleTimeMs_);
    const double remainder = std::fmod(ms, settings_().EffectiveSwitchTime());
    // Passes just at whole multiples of the switch time: with 5000 ms, 7000 leaves 2000 and ends
    // here, 10000 goes on. A divisor of 0 gives NaN, which also counts as not 0.
    if (remainder != 0) {
        co_return;
    }
    QCoro::Task<Veyra::Common::AsyncLock::Guard> locking = lock_->LockAsync();
    const Veyra::Common::AsyncLock::Guard guard = co_await std::move(locking);
    if (!loopsRunning_ || autoNextPaused_) {
        co_return;
    }
    int remaining = 0;
    for (const IdleGame* game : Runnable()) {
        remaining += std::max(0, game->CardsRemaining);
    }
    if (remaining != 0) {
        reloaded_ = false;
        RunNext();
        ChangeRunTxt();
        co_return;
    }
    if (reloaded_) {
        Complete();
        co_return;
    }
    reloaded_ = true;
    // Stopped before the rows change, so that a game without drops left (no row after the
    // reload) is stopped too; a failed load goes on with the old rows.
    StopIdle();
    // Tests whether the optional holds a value, not the bool in it: it is empty only when the run
    // was stopped meanwhile.
    if (!co_await ReloadAsync()) {
        co_return;
    }
    currentIdle_.reset();
    currentIndex_ = 0;
    StartIdle(false);
    ChangeRunTxt();
}

// busy_ keeps StartAsync and DropCheckAsync out during the load. New rows are thrown away if Stop
// came in between, and the empty result tells the caller to leave the state as it is.
QCoro::Task<std::optional<bool>> IdleRunner::ReloadAsync()
{
    busy_ = true;
    std::optional<std::vector<IdleGame>> games = co_await loader_();
    busy_ = false;
    if (!loopsRunning_) {
        co_return std::nullopt;
    }
    if (games) {
        games_ = std::move(*games);
    }
    co_return games.has_value();
}

// Stops everything, reloads the rows and goes on with the same game while it has drops, else with
// the one that followed it. With A, B and C runnable and A current, A at 0 cards gives B; had C
// been current, there is no next and StartIdle decides.
QCoro::Task<> IdleRunner::DropCheckAsync()
{
    if (!runState_ || busy_ || dropCheckRunning_) {
        co_return;
    }
    const PassScope pass(dropCheckRunning_);
    QCoro::Task<Veyra::Common::AsyncLock::Guard> locking = lock_->LockAsync();
    const Veyra::Common::AsyncLock::Guard guard = co_await std::move(locking);
    if (!runState_) {
        co_return;
    }
    // Kept as ids, because the reload replaces the rows that pointers would lead to.
    std::optional<std::uint32_t> current, next;
    if (currentIdle_) {
        current = currentIdle_;
        const std::vector<const IdleGame*> runnable = Runnable();
        for (std::size_t i = 0; i < runnable.size(); ++i) {
            if (runnable[i]->AppId == *current && i + 1 < runnable.size()) {
                next = runnable[i + 1]->AppId;
            }
        }
    }
    StopIdle();
    if (!co_await ReloadAsync()) {
        co_return;
    }
    currentIdle_.reset();
    currentIndex_ = 0;
    const std::vector<const IdleGame*> runnable = Runnable();
    const IdleGame* choice = nullptr;
    auto find = [&](std::uint32_t id) -> const IdleGame* {
        for (const IdleGame* game : runnable) {
            if (game->AppId == id) {
                return game;
            }
        }
        return nullptr;
    };
    bool currentHasDrops = false;
    if (current) {
        for (const IdleGame& game : games_) {
            currentHasDrops = currentHasDrops || (game.AppId == *current && game.CardsRemaining > 0);
        }
    }
    if (current && currentHasDrops) {
        choice = find(*current);
    } else if (next) {
        choice = find(*next);
    }
    int running = 0;
    for (const IdleGame* game : runnable) {
        running += host_.IsIdleAppRunning(game->AppId) ? 1 : 0;
    }
    if (running <= 1 && choice) {
        currentIndex_ = static_cast<int>(std::find(runnable.begin(), runnable.end(), choice) - runnable.begin());
        StartSolo(choice);
    } else {
        StartIdle(false);
    }
    ChangeRunTxt();
}

IdleRunnerTimers::IdleRunnerTimers(IdleRunner& runner, QObject* parent) : QObject(parent), runner_(runner)
{
    tick_.setInterval(IdleRunner::TickMilliseconds);
    connect(&tick_, &QTimer::timeout, this, [this] { runner_.AutoNextTick(); });
    connect(&dropCheck_, &QTimer::timeout, this, [this] {
        // The task is not awaited: it runs up to its first wait, and dropCheckRunning_ turns away
        // a pass that comes while one is still open.
        runner_.DropCheckAsync();
        Update(); // the setting is read at each pass
    });
    connect(&runner_, &IdleRunner::RunStateChanged, this, &IdleRunnerTimers::Update);
    connect(&runner_, &IdleRunner::Completed, this, &IdleRunnerTimers::Update);
    connect(&runner_, &IdleRunner::Stopped, this, &IdleRunnerTimers::Update);
}

// Starts a timer only if it is idle, as start() on an active one would begin its interval anew and
// each signal would put the tick off.
void IdleRunnerTimers::Update()
{
    if (!runner_.LoopsRunning()) {
        tick_.stop();
        dropCheck_.stop();
        return;
    }
    if (!tick_.isActive()) {
        tick_.start();
    }
    // Minutes to milliseconds: 6 gives 360000.
    dropCheck_.setInterval(static_cast<int>(runner_.Settings().EffectiveRefreshBadgesTime() * 60000.0));
    if (!dropCheck_.isActive()) {
        dropCheck_.start();
    }
}

} // namespace Veyra::Zentrix::Plugins::SteamIdleCard
