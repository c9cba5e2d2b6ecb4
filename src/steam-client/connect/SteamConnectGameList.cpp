// SPDX-License-Identifier: GPL-3.0-or-later
// The connect service's game list: loads from the app-info cache filtered by the signed-in
// user's ownership, with the stored edits laid over each app, and the edit saves and imports
// that keep the list and the edits store together.
#include "steam-client/connect/SteamConnectService.h"

#include "common/base/system/Exceptions.h"

#include <QPointer>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <chrono>
#include <stdexcept>

namespace Veyra::Zentrix::Client {

namespace {

using Veyra::Common::CancellationToken;
using Veyra::Common::CancellationTokenSource;
using Veyra::Common::OperationCanceledException;
using Veyra::SteamClient::SteamApp;
using Veyra::SteamClient::SteamAppEdit;
using Veyra::SteamClient::SteamAppEdits;
using Veyra::SteamClient::SteamAppObject;

constexpr std::uint64_t kNobodySignedInId = 76561197960265728ULL; // individual, public, account 0
constexpr std::int64_t kSessionCheckIntervalMs = 500;

// Runs the work on the pool and resumes the caller on its own thread with the work's failure.
QCoro::Task<> RunOnPool(QThreadPool& pool, std::function<void()> work)
{
    auto promise = std::make_shared<QPromise<std::exception_ptr>>();
    QFuture<std::exception_ptr> future = promise->future();
    promise->start();
    pool.start([promise, work = std::move(work)] {
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        promise->addResult(failure);
        promise->finish();
    });
    const std::exception_ptr failure = co_await future;
    if (failure)
        std::rethrow_exception(failure);
}

[[noreturn]] void ThrowCanceled()
{
    throw OperationCanceledException("The operation was canceled.");
}

// Leaves a gate when the holder ends, however it ends.
struct GateHold {
    SteamServiceGate* gate = nullptr;
    GateHold() = default;
    GateHold(const GateHold&) = delete;
    GateHold& operator=(const GateHold&) = delete;
    ~GateHold()
    {
        if (gate != nullptr)
            gate->Leave();
    }
};

} // namespace

// --- the gate ------------------------------------------------------------------------------------

bool SteamServiceGate::TryEnter()
{
    std::lock_guard lock(lock_);
    if (held_)
        return false;
    held_ = true;
    return true;
}

bool SteamServiceGate::Enter(const CancellationToken& token)
{
    std::unique_lock lock(lock_);
    free_.wait(lock, [&] { return !held_ || token.IsCancellationRequested(); });
    if (held_)
        return false;
    held_ = true;
    return true;
}

void SteamServiceGate::Leave()
{
    {
        std::lock_guard lock(lock_);
        held_ = false;
    }
    free_.notify_all();
}

void SteamServiceGate::Wake()
{
    // Taking the lock orders the wake after a waiter's check of its token.
    {
        std::lock_guard lock(lock_);
    }
    free_.notify_all();
}

// --- one load ------------------------------------------------------------------------------------

struct SteamConnectService::GameListLoad {
    std::shared_ptr<CancellationTokenSource> Source;
    CancellationToken Token;
    int Pid = 0;
    std::uint64_t SteamId = 0;
    bool HasUser = false;
    SteamAppEdits Edits;
    bool FirstBatch = true;
    std::int64_t NextCheckTick = 0;
};

void SteamConnectService::CancelCurrentLoad()
{
    // Caller holds the state lock; the gates are woken once it is released.
    if (currentLoad_)
        currentLoad_->Cancel();
}

void SteamConnectService::ResetConnection()
{
    bool hadUser = false;
    {
        std::lock_guard lock(stateLock_);
        hadUser = currentUser_.has_value();
        currentUser_.reset();
    }
    if (hadUser)
        emit CurrentSteamUserChanged();
    SetFlag(&SteamConnectService::isConnectToSteam_, false, &SteamConnectService::IsConnectToSteamChanged);
}

void SteamConnectService::RefreshGamesList(bool showToast)
{
    auto source = std::make_shared<CancellationTokenSource>();
    bool started = false;
    {
        // The flag changes with currentLoad_, under the same lock, so that loads ending and
        // starting side by side leave it right.
        std::lock_guard lock(stateLock_);
        if (disposed_)
            return;
        gameListRequested_ = true;
        CancelCurrentLoad();
        currentLoad_ = source;
        started = !std::exchange(isLoadingGameList_, true);
    }
    listGate_.Wake();
    clientGate_.Wake();
    if (started)
        emit IsLoadingGameListChanged();
    GameListLoad load;
    load.Source = source;
    load.Token = source->Token();
    GateHold list;
    try {
        if (!listGate_.Enter(load.Token))
            ThrowCanceled();
        list.gate = &listGate_;
        const bool loaded = LoadGameList(load);
        if (showToast && loaded && !source->IsCancellationRequested())
            ShowToast(SteamToastKind::Success, QStringLiteral("Library refreshed"));
    } catch (const OperationCanceledException&) {
        // Cancelled by a newer load, a Steam restart, a folder change or Dispose: nothing to do.
        // Otherwise the load found that Steam or its user changed: the list is theirs no more.
        if (!source->IsCancellationRequested()) {
            bool cleared = false;
            {
                std::lock_guard lock(stateLock_);
                if (currentLoad_ == source) {
                    loadedSteamPid_ = -1;
                    loadedSteamId_ = -1;
                    steamApps_.clear();
                    cleared = true;
                }
            }
            if (cleared) {
                emit SteamAppsChanged();
                ResetConnection();
            }
        }
    } catch (...) {
        LogAndShow(QStringLiteral("RefreshGamesListAsync"));
    }
    if (list.gate != nullptr) {
        list.gate->Leave();
        list.gate = nullptr;
    }
    bool ended = false;
    {
        std::lock_guard lock(stateLock_);
        if (currentLoad_ == source) { // a superseded load leaves the flag to the newer one
            currentLoad_.reset();
            ended = std::exchange(isLoadingGameList_, false);
        }
    }
    if (ended)
        emit IsLoadingGameListChanged();
}

QCoro::Task<> SteamConnectService::RefreshGamesListAsync(bool showToast)
{
    auto work = [this, showToast] { RefreshGamesList(showToast); };
    auto task = RunOnPool(loads_, std::move(work));
    co_await task;
}

void SteamConnectService::StartGamesListRefresh(bool showToast)
{
    loads_.start([this, showToast] { RefreshGamesList(showToast); });
}

void SteamConnectService::WaitForBackgroundWorkForTesting()
{
    loads_.waitForDone();
}

bool SteamConnectService::LoadGameList(GameListLoad& load)
{
    load.Pid = deps_.SteamProcessPid ? deps_.SteamProcessPid() : 0;
    auto* api = deps_.LocalApi;
    // The native client is held for the whole load when Steam runs and released at its end.
    struct ClientHold {
        SteamConnectService& service;
        bool entered = false;
        bool used = false;
        ~ClientHold()
        {
            if (!entered)
                return;
            if (used) {
                service.isDisposedClient_ = true;
                service.deps_.LocalApi->SteamClient().Dispose();
            }
            service.clientGate_.Leave();
        }
    } client{*this};
    if (load.Pid != 0 && api != nullptr) {
        if (!clientGate_.Enter(load.Token))
            ThrowCanceled();
        client.entered = true;
        if (!isDisposedClient_) {
            isDisposedClient_ = true;
            api->SteamClient().Dispose();
        }
        client.used = true;
        if (api->Initialize()) {
            isDisposedClient_ = false;
            const std::uint64_t id = api->GetSteamId64();
            if (id > 0 && id != kNobodySignedInId)
                load.SteamId = id;
        }
        const auto user = CurrentSteamUser();
        if (load.SteamId == 0 || (user && user->SteamId64 != load.SteamId))
            ResetConnection(); // the watch connects again
    }
    {
        std::lock_guard lock(stateLock_);
        ThrowIfSuperseded(load);
        loadedSteamPid_ = load.Pid;
        loadedSteamId_ = static_cast<std::int64_t>(load.SteamId);
    }
    load.Edits = deps_.ReadAppInfoEdits ? deps_.ReadAppInfoEdits() : SteamAppEdits{};
    load.HasUser = load.SteamId != 0;
    load.FirstBatch = true;
    load.NextCheckTick = 0;
    if (deps_.ReadAppInfosInBatches)
        deps_.ReadAppInfosInBatches([&](std::vector<SteamApp>& batch) { PublishBatch(load, batch); }, load.Token);
    CheckSession(load, true);
    bool cleared = false;
    bool result = false;
    {
        std::lock_guard lock(stateLock_);
        ThrowIfSuperseded(load);
        if (load.FirstBatch && load.HasUser) {
            steamApps_.clear(); // a signed-in user who owns nothing sees an empty list
            cleared = true;
        }
        result = !load.FirstBatch || load.HasUser;
    }
    if (cleared)
        emit SteamAppsChanged();
    InitializeDownloadGameList(); // fresh watch marks, and their state copied into the new list
    return result;
}

void SteamConnectService::ThrowIfSuperseded(const GameListLoad& load) const
{
    load.Token.ThrowIfCancellationRequested();
    if (currentLoad_ != load.Source)
        ThrowCanceled();
}

void SteamConnectService::CheckSession(GameListLoad& load, bool force)
{
    load.Token.ThrowIfCancellationRequested();
    const std::int64_t now =
        deps_.MonotonicMilliseconds
            ? deps_.MonotonicMilliseconds()
            : std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    if (!force && now < load.NextCheckTick)
        return;
    load.NextCheckTick = now + kSessionCheckIntervalMs;
    const int pid = deps_.SteamProcessPid ? deps_.SteamProcessPid() : 0;
    if (pid == load.Pid &&
        (!load.HasUser || (deps_.LocalApi != nullptr && deps_.LocalApi->GetSteamId64() == load.SteamId)))
        return;
    // Not the load's own token: the refresh takes it for "Steam changed".
    throw OperationCanceledException("Steam or its signed-in user changed during the load.");
}

void SteamConnectService::PublishBatch(GameListLoad& load, std::vector<SteamApp>& batch)
{
    CheckSession(load, false);
    std::vector<SteamApp*> considered;
    considered.reserve(batch.size());
    for (SteamApp& app : batch)
        considered.push_back(&app);
    if (load.HasUser && deps_.LocalApi != nullptr)
        considered = deps_.LocalApi->OwnsApps(considered);
    std::vector<AppPtr> items;
    items.reserve(considered.size());
    for (SteamApp* app : considered) {
        auto object = std::make_shared<SteamAppObject>(std::move(*app));
        if (const auto edit = load.Edits.find(object->AppId()); edit != load.Edits.end())
            object->ApplyAppInfoEdit(edit->second);
        object->moveToThread(thread()); // the list's objects belong to the service's thread
        items.push_back(std::move(object));
    }
    {
        std::lock_guard lock(stateLock_);
        ThrowIfSuperseded(load);
        if (items.empty())
            return;
        if (load.FirstBatch) {
            steamApps_.clear(); // never a mix of the old list and the new one
            load.FirstBatch = false;
        }
        for (AppPtr& item : items) {
            const std::uint32_t id = item->AppId();
            steamApps_.insert_or_assign(id, std::move(item));
        }
    }
    emit SteamAppsChanged();
}

bool SteamConnectService::InvalidateGameList()
{
    {
        std::lock_guard lock(stateLock_);
        if (!gameListRequested_)
            return false; // a list nobody asked for is never loaded by the watch
        loadedSteamPid_ = -1;
        loadedSteamId_ = -1;
        CancelCurrentLoad();
    }
    listGate_.Wake();
    clientGate_.Wake();
    return true;
}

bool SteamConnectService::ShouldRefreshGameList(int pid, std::int64_t steamId) const
{
    std::lock_guard lock(stateLock_);
    return gameListRequested_ && (!currentLoad_ || currentLoad_->IsCancellationRequested()) &&
           (pid != loadedSteamPid_ || steamId != loadedSteamId_);
}

bool SteamConnectService::IsLoadingGameList() const
{
    std::lock_guard lock(stateLock_);
    return isLoadingGameList_;
}

std::vector<SteamConnectService::AppPtr> SteamConnectService::SteamApps() const
{
    std::lock_guard lock(stateLock_);
    std::vector<AppPtr> apps;
    apps.reserve(steamApps_.size());
    for (const auto& [id, app] : steamApps_)
        apps.push_back(app);
    return apps;
}

SteamConnectService::AppPtr SteamConnectService::FindSteamApp(std::uint32_t appId) const
{
    std::lock_guard lock(stateLock_);
    const auto found = steamApps_.find(appId);
    return found == steamApps_.end() ? nullptr : found->second;
}

QCoro::Task<> SteamConnectService::SaveGameAppEditAsync(AppPtr app, SteamAppEdit edit)
{
    // Dispose gives the waiters up: it may run on the thread a holder needs to go on.
    auto enter = [this] {
        if (!listGate_.Enter(disposing_.Token()))
            ThrowCanceled();
    };
    auto entering = RunOnPool(loads_, std::move(enter));
    co_await entering;
    GateHold list;
    list.gate = &listGate_;
    if (!app || FindSteamApp(app->AppId()) != app)
        throw std::logic_error("The Steam library changed while editing this game.");
    const std::uint32_t id = app->AppId();
    auto store = [this, id, edit] {
        if (deps_.SaveAppInfoEdits)
            deps_.SaveAppInfoEdits(SteamAppEdits{{id, edit}});
    };
    auto storing = RunOnPool(loads_, std::move(store));
    co_await storing;
    app->ApplyAppInfoEdit(edit); // restores the unedited values first: an empty edit undoes
    emit SteamAppRefreshed(id);
}

QCoro::Task<int> SteamConnectService::ImportGameAppEditsAsync(std::vector<std::pair<std::uint32_t, SteamAppEdit>> edits)
{
    // Dispose gives the waiters up: it may run on the thread a holder needs to go on.
    auto enter = [this] {
        if (!listGate_.Enter(disposing_.Token()))
            ThrowCanceled();
    };
    auto entering = RunOnPool(loads_, std::move(enter));
    co_await entering;
    GateHold list;
    list.gate = &listGate_;
    SteamAppEdits changes;
    for (const auto& [appId, edit] : edits) {
        const AppPtr listed = FindSteamApp(appId);
        if (!listed || edit.IsEmpty())
            continue;
        const SteamAppEdit present = Veyra::SteamClient::CaptureAppEdit(listed->App());
        std::optional<SteamAppEdit> originals;
        if (listed->App().OriginalEdit)
            originals = *listed->App().OriginalEdit;
        const SteamAppEdit baseline = SteamAppEdit::WithOverrides(present, originals);
        const SteamAppEdit wanted = SteamAppEdit::WithOverrides(present, edit);
        changes.insert_or_assign(appId, SteamAppEdit::Diff(wanted, baseline));
    }
    if (changes.empty())
        co_return 0;
    auto store = [this, changes] {
        if (deps_.SaveAppInfoEdits)
            deps_.SaveAppInfoEdits(changes);
    };
    auto storing = RunOnPool(loads_, std::move(store));
    co_await storing;
    for (const auto& [appId, change] : changes) {
        if (const AppPtr listed = FindSteamApp(appId)) {
            listed->ApplyAppInfoEdit(change);
            emit SteamAppRefreshed(appId);
        }
    }
    const int count = static_cast<int>(changes.size());
    co_return count;
}

void SteamConnectService::CopyDownloadStateToList(const std::vector<SteamApp>& changed)
{
    std::vector<std::pair<AppPtr, SteamApp>> targets;
    {
        std::lock_guard lock(stateLock_);
        for (const SteamApp& app : changed)
            if (const auto found = steamApps_.find(app.AppId); found != steamApps_.end())
                targets.emplace_back(found->second, app);
    }
    // The listed objects change on their own thread; the manifest callbacks come from others.
    const QPointer<SteamConnectService> self(this);
    for (auto& [object, app] : targets) {
        SteamAppObject* target = object.get();
        QMetaObject::invokeMethod(target, [self, object = std::move(object), app = std::move(app)] {
            if (object->CopyDownloadState(app) && self)
                emit self->SteamAppRefreshed(object->AppId());
        });
    }
}

} // namespace Veyra::Zentrix::Client
