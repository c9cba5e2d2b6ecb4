// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-list/viewmodels/IdleAppsPageViewModel.h"

#include "plugins/game-list/services/GameLibraryService.h"
#include "plugins/game-list/services/GameLibrarySettings.h"
#include "plugins/game-list/services/GameListTexts.h"
#include "plugins/game-list/viewmodels/GameListEnvironment.h"

#include "common/core/common/Log.h"
#include "common/core/common/PropertyValue.h"
#include "common/core/common/TaskExtensions.h"
#include "steam-client/connect/SteamConnectService.h"
#include "steam-client/service/IdleWorkerLocks.h"

#include <QPointer>

#include <optional>

namespace Veyra::Zentrix::Plugins::GameList {

using Client::GameLibrarySettings;
using Client::SteamConnectService;

namespace {

// Keeps the waitlist rows in step with the saved setting and starts, stops or removes the idle
// children behind them. The rows are built from the setting; the run actions work on a copy of
// them, take over the app objects the connect service returns, and put the copy back. One running
// flag is then derived from the rows, and it decides whether the next "all" action starts or
// stops. Removals ask first, stop the child, and only then drop the entry from the setting.
// Starting and stopping need Steam to be running, removals do not.
QString Done()
{
    return GameListTexts::Get(u"GameList_OperationSuccess", u"Action completed");
}

QString Removed()
{
    return GameListTexts::Get(u"GameList_DeleteSuccess", u"Removed");
}

// Why the app's idle child did not come up: its lock is held elsewhere (another program, or an
// idle child of another copy of this one), else only that it did not start, as "Launch all" says.
QString NotStarted(const SteamClient::SteamAppObject& app)
{
    if (Veyra::SteamClient::IsIdleLockHeld(static_cast<std::int32_t>(app.AppId()))) {
        const QString name = app.DisplayName().isEmpty() ? QString::number(app.AppId()) : app.DisplayName();
        return GameListTexts::Format(u"GameList_IdledElsewhere", u"{0} is already idled elsewhere, by another program",
                                     {name});
    }
    // The counts are fixed because this concerns a single app: the text reads "0 of 1 started".
    return GameListTexts::Format(u"GameList_IdleStartedCount", u"{0} of {1} started",
                                 {QString::number(0), QString::number(1)});
}

} // namespace

IdleAppsPageViewModel::IdleAppsPageViewModel(QObject* parent) : QObject(parent)
{
    // A row changes when its child starts, stops or ends on its own.
    connect(&rows_, &QAbstractItemModel::dataChanged, this, &IdleAppsPageViewModel::ChangeRunTxt);
    // The handler holds a guarded pointer, so a notice that arrives after the view model is
    // destroyed does nothing.
    QPointer<IdleAppsPageViewModel> self(this);
    subscription_ = GameLibrarySettings::AFKAppList().Subscribe([self](const auto&) {
        if (self)
            self->refresh();
    });
    refresh();
}

IdleAppsPageViewModel::~IdleAppsPageViewModel()
{
    if (subscription_)
        subscription_->Dispose();
}

// Read from the setting on each call; no copy is kept here that could go stale.
bool IdleAppsPageViewModel::IsAutoAFKApps() const
{
    return GameLibrarySettings::IsAutoAFKApps().Value();
}

void IdleAppsPageViewModel::SetIsAutoAFKApps(bool on)
{
    // An unchanged value ends here, so a view that writes back what it has just read causes
    // neither a write nor a signal.
    if (on == IsAutoAFKApps())
        return;
    GameLibrarySettings::IsAutoAFKApps().SetValue(on);
    emit IsAutoAFKAppsChanged();
}

void IdleAppsPageViewModel::refresh()
{
    const auto& env = GameListEnvironment::Current();
    std::vector<GameAppListModel::AppPtr> rows;
    if (const auto list = GameLibrarySettings::AFKAppList().Value()) {
        for (const auto& [id, name] : *list) {
            GameAppListModel::AppPtr app;
            // The order of the lookups matters. The running object comes first because it carries
            // the process that ChangeRunTxt tests; the library's object is taken only when no
            // child runs for this id.
            if (env.Connect)
                app = env.Connect->TryGetRunningIdleApp(id);
            if (!app && env.Library)
                app = env.Library->Find(id);
            // An app that is neither running nor in the library still gets a row, so its entry can
            // be seen and removed. Id 480 stored without a name becomes an app named "480".
            if (!app) {
                SteamClient::SteamApp stored;
                stored.AppId = id;
                stored.Name = (name.isEmpty() ? QString::number(id) : name).toStdString();
                app = std::make_shared<SteamClient::SteamAppObject>(std::move(stored));
            }
            rows.push_back(std::move(app));
        }
    }
    rows_.SetApps(std::move(rows));
    // Must follow SetApps, since the running flag is computed from the rows now in the model.
    ChangeRunTxt();
}

void IdleAppsPageViewModel::ChangeRunTxt()
{
    bool running = false;
    // One live child is enough: with three rows and one alive the flag is true, so the next "all"
    // action stops. An empty list gives false.
    for (const auto& app : rows_.Apps())
        running = running || SteamConnectService::IsIdleProcessAlive(app->Process());
    // Row changes can call this often; the signal goes out only when SetProperty reports that the
    // flag changed.
    if (Veyra::Common::SetProperty(runState_, running)) {
        emit RunStateChanged();
    }
}

bool IdleAppsPageViewModel::SteamRunsOrWarn() const
{
    const auto& env = GameListEnvironment::Current();
    // Without an IsSteamRunning callback Steam counts as not running, and the warning is shown.
    if (env.IsSteamRunning && env.IsSteamRunning())
        return true;
    env.ShowToast(ToastKind::Warning, GameListTexts::Get(u"SteamNotRuning", u"Steam is not running"));
    return false;
}

void IdleAppsPageViewModel::runOrStopAll()
{
    GameListEnvironment::Current().ShowToast(ToastKind::Success, RunOrStopAll());
}

QString IdleAppsPageViewModel::RunOrStopAll()
{
    const auto& env = GameListEnvironment::Current();
    if (!SteamRunsOrWarn() || !env.Connect)
        return QString();
    // A call that arrives while another is still at work changes nothing and gets a text saying
    // so.
    if (runLoading_)
        return GameListTexts::Get(u"GameList_LoaingTips", u"Action in progress. Please try again later.");
    runLoading_ = true;
    emit RunStateChanged();
    // The direction is fixed once, before any child is touched. runState_ can flip during the loop
    // as rows report changes, and reading it there could start some rows and stop others.
    const bool start = !runState_;
    std::vector<GameAppListModel::AppPtr> rows = rows_.Apps();
    int started = 0;
    QString text;
    try {
        // Every child is asked to end at once, so that they share one grace period.
        if (!start)
            for (const auto& row : rows)
                if (const auto running = env.Connect->TryGetRunningIdleApp(row->AppId()); running && running->Process())
                    SteamClient::AskProcessTreeToEnd(*running->Process());
        for (auto& row : rows) {
            if (start) {
                // The returned object takes the row's place in the copy. It counts as started only
                // if its process is alive, not merely because the call returned.
                row = env.Connect->StartIdleApp(row);
                if (SteamConnectService::IsIdleProcessAlive(row->Process()))
                    ++started;
            } else {
                env.Connect->StopIdleApp(row->AppId());
            }
        }
        // With three rows and two live children the text is "2 of 3 started". An empty list
        // compares 0 with 0 and so reads as completed.
        if (start && started < static_cast<int>(rows.size()))
            text = GameListTexts::Format(u"GameList_IdleStartedCount", u"{0} of {1} started",
                                         {QString::number(started), QString::number(rows.size())});
        else
            text = Done();
    } catch (const std::exception& failure) {
        Veyra::Common::Log::Error(QStringLiteral("IdleAppsPageViewModel"),
                                  std::make_exception_ptr(std::runtime_error(failure.what())),
                                  QStringLiteral("RunOrStopAllButton_Click Error"));
        text = QString::fromUtf8(failure.what());
    }
    // This also runs after a caught failure: rows replaced before the exception keep their new
    // objects, and the loading flag is cleared so that the next call is not turned away.
    rows_.SetApps(std::move(rows));
    runLoading_ = false;
    emit RunStateChanged();
    ChangeRunTxt();
    return text;
}

void IdleAppsPageViewModel::runStop(int appId)
{
    const auto& env = GameListEnvironment::Current();
    if (!SteamRunsOrWarn() || !env.Connect)
        return;
    std::vector<GameAppListModel::AppPtr> rows = rows_.Apps();
    // A start that brought no child up is said as such, never as done.
    std::optional<QString> notStarted;
    for (auto& row : rows) {
        if (static_cast<int>(row->AppId()) != appId)
            continue;
        try {
            // Taken before the toggle, because afterwards a stopped child and one that failed to
            // start look alike: neither has a live process. Only the second is reported.
            const bool wasIdling = env.Connect->TryGetRunningIdleApp(row->AppId()) != nullptr;
            row = env.Connect->ToggleIdleApp(row);
            if (!wasIdling && !SteamConnectService::IsIdleProcessAlive(row->Process()))
                notStarted = NotStarted(*row);
        } catch (const std::exception& failure) {
            Veyra::Common::Log::Error(QStringLiteral("IdleAppsPageViewModel"),
                                      std::make_exception_ptr(std::runtime_error(failure.what())),
                                      QStringLiteral("RunStopBtn_Click Error"));
            env.ShowToast(ToastKind::Error, QString::fromUtf8(failure.what()));
            // The changed copy is dropped here, so the model keeps the rows it had before the
            // toggle.
            return;
        }
    }
    rows_.SetApps(std::move(rows));
    ChangeRunTxt();
    if (notStarted)
        env.ShowToast(ToastKind::Warning, *notStarted);
    else
        env.ShowToast(ToastKind::Success, Done());
}

void IdleAppsPageViewModel::deleteAll()
{
    Veyra::Common::TaskExtensions::ForgetAndDispose(DeleteAllAsync());
}

QCoro::Task<> IdleAppsPageViewModel::DeleteAllAsync()
{
    const auto& env = GameListEnvironment::Current();
    QPointer<IdleAppsPageViewModel> self(this);
    // Without a Confirm callback the removal goes ahead unasked.
    if (env.Confirm &&
        !co_await env.Confirm(GameListTexts::Get(u"GameList_DeleteAll", u"Remove all games from Idle Play waitlist?"),
                              true))
        co_return;
    // The view model may have been destroyed while the question was open, so self is tested before
    // any member is used again.
    if (!self)
        co_return;
    // Read after the answer, so that changes made to the list while the question was open are
    // taken into account.
    const auto list = GameLibrarySettings::AFKAppList().Value();
    if (!list)
        co_return;
    // An entry whose child could not be stopped stays on the list, so it can be stopped later.
    std::vector<std::uint32_t> kept;
    for (const auto& [id, name] : *list) {
        try {
            if (env.Connect)
                env.Connect->StopIdleApp(id);
        } catch (const std::exception& failure) {
            Veyra::Common::Log::Error(QStringLiteral("IdleAppsPageViewModel"),
                                      std::make_exception_ptr(std::runtime_error(failure.what())),
                                      QStringLiteral("DeleteAllButton_Click Error"));
            kept.push_back(id);
        }
    }
    // Each removal passes false and one RaiseValueChanged follows the loop, so the batch is
    // announced once. With entries 10, 20 and 30, where stopping 20 threw, kept holds 20 and only
    // 10 and 30 go.
    for (const std::uint32_t id : list->Keys()) {
        if (std::find(kept.begin(), kept.end(), id) == kept.end())
            GameLibrarySettings::AFKAppList().Remove(id, false);
    }
    GameLibrarySettings::AFKAppList().RaiseValueChanged();
    refresh();
    env.ShowToast(ToastKind::Success, Removed());
}

void IdleAppsPageViewModel::deleteApp(int appId)
{
    Veyra::Common::TaskExtensions::ForgetAndDispose(DeleteAppAsync(static_cast<std::uint32_t>(appId)));
}

QCoro::Task<> IdleAppsPageViewModel::DeleteAppAsync(std::uint32_t appId)
{
    const auto& env = GameListEnvironment::Current();
    QPointer<IdleAppsPageViewModel> self(this);
    if (env.Confirm &&
        !co_await env.Confirm(GameListTexts::Get(u"GameList_DeleteItem", u"Remove this game from Idle Play waitlist?"),
                              true))
        co_return;
    // The entry may have left the list while the question was open; then nothing is stopped and no
    // toast appears.
    if (!self || !GameLibrarySettings::AFKAppList().ContainsKey(appId))
        co_return;
    try {
        if (env.Connect)
            env.Connect->StopIdleApp(appId);
    } catch (const std::exception& failure) {
        // A failed stop keeps the entry: its child still runs and must stay reachable.
        Veyra::Common::Log::Error(QStringLiteral("IdleAppsPageViewModel"),
                                  std::make_exception_ptr(std::runtime_error(failure.what())),
                                  QStringLiteral("DeleteButton_Click Error"));
        env.ShowToast(ToastKind::Error, QString::fromUtf8(failure.what()));
        co_return;
    }
    GameLibrarySettings::AFKAppList().Remove(appId);
    refresh();
    env.ShowToast(ToastKind::Success, Removed());
}

} // namespace Veyra::Zentrix::Plugins::GameList
