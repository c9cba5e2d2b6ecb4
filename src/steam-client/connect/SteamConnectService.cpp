// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/connect/SteamConnectService.h"

#include "steam-client/service/IdleWorkerLocks.h"

#include "common/core/common/Log.h"
#include "steam-client/formats/SteamIdConvert.h"
#include "steam-client/local/SteamLocalFiles.h"

#include <QTimeZone>

#include <chrono>
#include <ios>
#include <stdexcept>

namespace Veyra::Zentrix::Client {

namespace {

using Veyra::SteamClient::SteamApp;
using Veyra::SteamClient::SteamAppObject;

const QString kConnectTag = QStringLiteral("SteamConnectService");
constexpr std::uint64_t kNobodySignedIn = 76561197960265728ULL; // individual, public, account 0
constexpr auto kWatchPause = std::chrono::milliseconds(3000);
// Used for both the notice's text and the timer's delay, so the announced wait and the real one
// agree.
constexpr int kCompletionWaitSeconds = 30;

// Call it from a catch block: std::current_exception() is null anywhere else, and the log entry
// would lose its cause.
void LogFailure(const QString& operation)
{
    Veyra::Common::Log::Error(kConnectTag, std::current_exception(), operation + QStringLiteral(" Error"));
}

// The words complete "The system will %1 after %2 seconds." Sleep leaves the switch to share the
// last return, which also covers a value outside the enum.
QString ActionName(DownloadCompleteAction action)
{
    switch (action) {
    case DownloadCompleteAction::Hibernate:
        return QStringLiteral("hibernate");
    case DownloadCompleteAction::Shutdown:
        return QStringLiteral("shut down");
    case DownloadCompleteAction::Lock:
        return QStringLiteral("lock the session");
    case DownloadCompleteAction::Logout:
        return QStringLiteral("log out");
    case DownloadCompleteAction::Sleep:
        break;
    }
    return QStringLiteral("sleep");
}

} // namespace

SteamConnectService::SteamConnectService(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies))
{
    // CoreStart calls the starter without testing it, so an empty one must be replaced here. Most
    // other dependencies stay optional and are tested where they are used.
    if (!deps_.IdleProcessStarter)
        deps_.IdleProcessStarter = [](SteamAppObject& app) { return app.SetIdleProcessRunning(true); };
    if (!deps_.EndLeftOverIdleWorkers)
        deps_.EndLeftOverIdleWorkers = [] {
            Veyra::SteamClient::EndIdleWorkers(Veyra::SteamClient::FindLeftOverIdleWorkers(),
                                               Veyra::SteamClient::ProcessEndGrace);
        };
    loads_.setObjectName(QStringLiteral("SteamConnectLoads"));
    completionTimer_ = new QTimer(this);
    completionTimer_->setSingleShot(true);
    // The service is the connection's context, so the pending action runs on the service's thread.
    connect(completionTimer_, &QTimer::timeout, this, [this] { RunPendingCompletionActionForTesting(); });
}

// The watch thread has to be joined before the members go: destroying a std::thread that is still
// joinable ends the program. Dispose returns at once if it has already run.
SteamConnectService::~SteamConnectService()
{
    Dispose();
}

// Takes stateLock_ itself, so call it without that lock. The idle methods call it while holding
// idleLock_, which fixes the order: idleLock_ first, then stateLock_.
void SteamConnectService::ThrowIfDisposed() const
{
    std::lock_guard lock(stateLock_);
    if (disposed_)
        throw std::logic_error("The Steam connect service has been disposed.");
}

void SteamConnectService::Initialize()
{
    {
        std::lock_guard lock(stateLock_);
        if (disposed_)
            throw std::logic_error("The Steam connect service has been disposed.");
        if (initialized_)
            return;
        // Set under the same lock as the test, so of two callers one goes on. Assigning a second
        // thread to a joinable watch_ would end the program.
        initialized_ = true;
    }
    const int pid = deps_.SteamProcessPid ? deps_.SteamProcessPid() : 0;
    // Nothing here checks that Steam really came up. The watch passes read the process id afresh
    // and connect once there is one.
    if (pid == 0 && deps_.IsAutoRunSteam && deps_.IsAutoRunSteam() && deps_.StartSteam)
        deps_.StartSteam();
    watch_ = std::thread([this] { WatchLoop(); });
}

// Binds the local API to one app and reports through the same flag as the watch. While the flag is
// true, watch passes stop before connecting; a failed bind clears it, so the next pass tries
// again. Without a Steam process the flag is left as it was.
bool SteamConnectService::Initialize(std::int32_t appId)
{
    const int pid = deps_.SteamProcessPid ? deps_.SteamProcessPid() : 0;
    if (pid == 0)
        return false;
    const bool bound = deps_.LocalApi != nullptr && deps_.LocalApi->Initialize(appId);
    SetFlag(&SteamConnectService::isConnectToSteam_, bound, &SteamConnectService::IsConnectToSteamChanged);
    return bound;
}

void SteamConnectService::ShowToast(SteamToastKind kind, const QString& text) const
{
    if (deps_.ShowToast)
        deps_.ShowToast(kind, text);
}

// Call it from a catch block, as it passes on the current exception. Without the dependency the
// failure is still logged, but nothing is shown.
void SteamConnectService::LogAndShow(const QString& operation) const
{
    if (deps_.LogAndShow)
        deps_.LogAndShow(std::current_exception(), operation);
    else
        LogFailure(operation);
}

void SteamConnectService::WatchLoop()
{
    // Idle children a killed or crashed run left would go on idling unseen, their locks refusing
    // this run's children for the same apps.
    if (deps_.EndLeftOverIdleWorkers)
        deps_.EndLeftOverIdleWorkers();
    // A Steam already running at start-up is not a change.
    const int startPid = deps_.SteamProcessPid ? deps_.SteamProcessPid() : 0;
    {
        std::lock_guard lock(stateLock_);
        // With Steam at pid 4321 on start-up, the first pass compares 4321 with 4321, skips the
        // reset and goes straight to connecting.
        lastPid_ = startPid;
    }
    std::unique_lock lock(stateLock_);
    while (!disposed_) {
        // The pass takes stateLock_ itself and raises signals, so it has to run with the lock
        // released.
        lock.unlock();
        RunWatchPass();
        lock.lock();
        // The predicate makes the wait ignore spurious wake-ups, and lets Dispose end it at once
        // instead of after the full pause.
        wake_.wait_for(lock, kWatchPause, [this] { return disposed_; });
    }
}

// Field and signal come as member pointers, so all the flags share one rule: the value changes
// under stateLock_, and the signal follows after the lock is released, if the value really
// changed. A directly connected slot can then call the locking getters. Callers must not hold
// stateLock_.
void SteamConnectService::SetFlag(bool SteamConnectService::*field, bool value, void (SteamConnectService::*changed)())
{
    bool raise = false;
    {
        std::lock_guard lock(stateLock_);
        raise = this->*field != value;
        this->*field = value;
    }
    if (raise)
        (this->*changed)();
}

// Returns a value only when this very pass made the connection; a disposed service, no Steam, an
// existing connection and a failure all give nullopt. Exceptions are caught here because one that
// left the watch thread would end the program.
std::optional<SteamConnectionInfo> SteamConnectService::RunWatchPass()
{
    try {
        {
            std::lock_guard lock(stateLock_);
            if (disposed_)
                return std::nullopt;
        }
        const int pid = deps_.SteamProcessPid ? deps_.SteamProcessPid() : 0;
        SetFlag(&SteamConnectService::isRunningSteamProcess_, pid != 0,
                &SteamConnectService::IsRunningSteamProcessChanged);
        bool changed = false;
        bool connected = false;
        {
            std::lock_guard lock(stateLock_);
            // A pid going from 100 to 0 is a stop, 0 to 200 a start, and 100 to 200 a restart that
            // fell between two passes. All three count as a change.
            changed = pid != lastPid_;
            lastPid_ = pid;
            connected = isConnectToSteam_;
        }
        if (changed) {
            // Steam started, stopped or restarted: whatever was known belongs to another process.
            ResetConnection();
            SetFlag(&SteamConnectService::isSteamChinaLauncher_, false,
                    &SteamConnectService::IsSteamChinaLauncherChanged);
            // The copy was read before the reset. After a restart it could still be true from the
            // old process, and this pass would return below without connecting to the new one.
            connected = false;
            // This also runs when Steam has stopped. The new load then has no user, so it lists
            // the cached apps without the ownership filter.
            if (InvalidateGameList())
                StartGamesListRefresh(false);
        }
        if (pid == 0 || connected)
            return std::nullopt;
        auto info = TryConnect(pid);
        if (info) {
            // An account that signed in after the list was last read is missing from steamUsers_,
            // so the list is read again. The saved id is signed and the connected one unsigned,
            // hence the cast.
            bool known = false;
            {
                std::lock_guard lock(stateLock_);
                for (const SavedSteamUser& saved : steamUsers_)
                    known = known || static_cast<std::uint64_t>(saved.User.SteamId64) == info->User.SteamId64;
            }
            if (!known) {
                // A failure here has its own handler, so the pass still gets to the idle apps and
                // the notice.
                try {
                    RefreshSteamUsers(false);
                } catch (...) {
                    LogFailure(QStringLiteral("RefreshSteamUsers"));
                }
                // Nobody waits for the web profiles.
                loads_.start([this] {
                    // The exception has to be caught inside the task: the thread pool has no
                    // caller to hand it to.
                    try {
                        RefreshSteamUsersInfo();
                    } catch (...) {
                        LogFailure(QStringLiteral("RefreshSteamUsersInfo"));
                    }
                });
            }
        }
        // Every new connection comes here, also one after a Steam restart. Apps that are still
        // idling are skipped further down, so none is started twice.
        if (info)
            RunAFKApps();
        // Without the setting's dependency the notice counts as enabled; without Notify there is
        // nothing to show it with.
        if (info && (!deps_.IsLaunchNotificationEnabled || deps_.IsLaunchNotificationEnabled()) && deps_.Notify) {
            const auto text = [this](QStringView key, QStringView english) {
                // A translation that is missing or empty falls back to the English text, so no
                // line of the notice loses its label.
                std::optional<QString> found = deps_.Text ? deps_.Text(key) : std::nullopt;
                return found && !found->isEmpty() ? *found : english.toString();
            };
            // The flag is already up to date, since TryConnect sets it before it returns.
            const QString area = IsSteamChinaLauncher() ? text(u"Steam_SteamChina", u"Steam National Uniform")
                                                        : text(u"Steam_SteamWorld", u"Steam International");
            QString notice = text(u"Steam_CheckStarted", u"Startup Detected:") + area;
            // A line for each thing the client told: no empty name, no time of 1970.
            const QString user = !info->User.SteamNickName.isEmpty() ? info->User.SteamNickName
                                 : info->User.SteamId64 != 0         ? QString::number(info->User.SteamId64)
                                                                     : QString();
            if (!user.isEmpty())
                notice += QStringLiteral("\r\n") + text(u"Steam_CurrentUser", u"Steam Login Users:") + user;
            if (!info->IPCountry.isEmpty())
                notice += QStringLiteral("\r\n") + text(u"Steam_CurrentIPCountry", u"Steam Client Login Area:") +
                          info->IPCountry;
            if (info->ServerTime.isValid() && info->ServerTime.toSecsSinceEpoch() > 0)
                notice += QStringLiteral("\r\n") + text(u"Steam_ServerTime", u"Steam Server Time:") +
                          info->ServerTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            deps_.Notify(notice);
        }
        return info;
    } catch (...) {
        LogAndShow(QStringLiteral("Initialize"));
        return std::nullopt;
    }
}

// Works in three stages: use the native client under its gate, release it, then check that Steam
// and its folder are still the same before publishing the user. Any stage may give up with
// nullopt, which leaves the service unconnected, and a later watch pass tries again.
std::optional<SteamConnectionInfo> SteamConnectService::TryConnect(int pid)
{
    if (deps_.LocalApi == nullptr)
        return std::nullopt;
    int generation = 0;
    {
        std::lock_guard lock(stateLock_);
        // Remembers which Steam folder this attempt belongs to. If it reads 3 and the folder
        // changes meanwhile, the counter becomes 4, the later comparisons fail and the result is
        // dropped.
        generation = pathGeneration_;
    }
    if (!clientGate_.TryEnter())
        return std::nullopt; // a load or Dispose uses the client: next pass
    auto& api = *deps_.LocalApi;
    SteamConnectionInfo info;
    std::uint64_t steamId = 0;
    {
        // Closes the client on every way out of this block, early returns and exceptions included.
        // The gate is left last, so the next holder finds the client already disposed. A failing
        // Dispose is logged here because an exception leaving a destructor would end the program.
        struct Release {
            SteamConnectService& service;
            Veyra::SteamClient::Bridge::ISteamworksLocalApiService& api;
            ~Release()
            {
                service.isDisposedClient_ = true;
                try {
                    api.SteamClient().Dispose();
                } catch (...) {
                    LogFailure(QStringLiteral("Dispose"));
                }
                service.clientGate_.Leave();
            }
        } release{*this, api};
        // A client still marked open is closed before a new one is initialized. The mark is set
        // first, so the client is not disposed a second time if Dispose throws.
        if (!isDisposedClient_) {
            isDisposedClient_ = true;
            api.SteamClient().Dispose();
        }
        if (!api.Initialize())
            return std::nullopt;
        isDisposedClient_ = false;
        steamId = api.GetSteamId64();
        // The client answers, but nobody is signed in yet. The connected flag stays false, so the
        // next pass asks again.
        if (steamId == 0 || steamId == kNobodySignedIn)
            return std::nullopt;
        info.IPCountry = api.GetIPCountry();
        info.ServerTime = Veyra::SteamClient::Bridge::LocalTimeOfUnixSeconds(api.GetServerRealTime());
    }
    {
        std::lock_guard lock(stateLock_);
        if (pathGeneration_ != generation)
            return std::nullopt;
    }
    // Steam may have exited or restarted while the client was in use; the id just read would then
    // belong to a process that is gone.
    if (!deps_.SteamProcessPid || deps_.SteamProcessPid() != pid)
        return std::nullopt;
    // The client gate is free again by now, and the queued load needs it. Nothing is queued when a
    // load is still running or the list already belongs to this process and user.
    if (ShouldRefreshGameList(pid, static_cast<std::int64_t>(steamId)))
        StartGamesListRefresh(false);
    info.User.SteamId64 = steamId;
    info.User.AccountId = Veyra::SteamClient::AccountIdOf(steamId);
    // The profile is optional: without one the nickname stays empty and the notice shows the id
    // instead. The token lets Dispose call the lookup off.
    if (deps_.UserWebProfile)
        if (const auto profile = deps_.UserWebProfile(steamId, disposing_.Token()))
            info.User.SteamNickName = profile->NickName;
    bool china = false;
    // Failing to classify the launcher does not cost the connection: it is logged as a warning and
    // china stays false.
    try {
        china = deps_.IsSteamChinaLauncher && deps_.IsSteamChinaLauncher();
    } catch (...) {
        Veyra::Common::Log::Warn(kConnectTag, std::current_exception(),
                                 QStringLiteral("Steam launcher classification unavailable."));
    }
    {
        std::lock_guard lock(stateLock_);
        if (disposed_ || lastPid_ != pid || pathGeneration_ != generation)
            return std::nullopt; // Steam or its folder changed meanwhile
    }
    info.User.IPCountry = info.IPCountry;
    {
        std::lock_guard lock(stateLock_);
        currentUser_ = info.User;
    }
    // The user and the launcher kind are in place before the connected flag goes up, so a slot for
    // IsConnectToSteamChanged can already read both.
    emit CurrentSteamUserChanged();
    SetFlag(&SteamConnectService::isSteamChinaLauncher_, china, &SteamConnectService::IsSteamChinaLauncherChanged);
    SetFlag(&SteamConnectService::isConnectToSteam_, true, &SteamConnectService::IsConnectToSteamChanged);
    return info;
}

// Stops the work in order: mark and cancel, wake the waiters, join the watch, drain the pool, then
// end the download watch, the idle apps and the client. Don't call it from the watch thread or
// from a loads_ task, as it waits for both.
void SteamConnectService::Dispose()
{
    {
        std::lock_guard lock(stateLock_);
        if (disposed_)
            return;
        // Set under the lock the watch thread waits with, so the thread cannot miss it between
        // testing the flag and going to sleep.
        disposed_ = true;
        CancelCurrentLoad();
    }
    // Cancelling comes before the wakes: a waiter at a gate looks at its token again only when it
    // is notified.
    disposing_.Cancel();
    listGate_.Wake();
    clientGate_.Wake();
    wake_.notify_all();
    // The watch is joined before the pool is drained because its passes queue loads.
    if (watch_.joinable())
        watch_.join();
    loads_.waitForDone();
    // The manifest callbacks reach this object: they end before it does.
    downloadWatch_.Stop();
    {
        // disposed_ is already set, so a start that gets idleLock_ after this block throws, and
        // one that got it earlier has its app stopped here.
        std::lock_guard idle(idleLock_);
        for (auto& [id, app] : runningIdleApps_)
            app->SetIdleProcessRunning(false);
        runningIdleApps_.clear();
    }
    // isDisposedClient_ is guarded by the client gate, not by stateLock_, so even the last look at
    // it takes the gate.
    clientGate_.Enter();
    if (!isDisposedClient_ && deps_.LocalApi != nullptr) {
        isDisposedClient_ = true;
        deps_.LocalApi->SteamClient().Dispose();
    }
    clientGate_.Leave();
}

bool SteamConnectService::IsConnectToSteam() const
{
    std::lock_guard lock(stateLock_);
    return isConnectToSteam_;
}

bool SteamConnectService::IsRunningSteamProcess() const
{
    std::lock_guard lock(stateLock_);
    return isRunningSteamProcess_;
}

bool SteamConnectService::IsSteamChinaLauncher() const
{
    std::lock_guard lock(stateLock_);
    return isSteamChinaLauncher_;
}

// Returns a copy, which the caller can keep using after ResetConnection has cleared the field.
std::optional<SteamConnectedUser> SteamConnectService::CurrentSteamUser() const
{
    std::lock_guard lock(stateLock_);
    return currentUser_;
}

// --- remembered accounts -------------------------------------------------------------------------

std::vector<SteamAccountShortcutEntry> SteamConnectService::ShortcutsFor(const std::vector<SavedSteamUser>& users)
{
    // Accounts without a name, or with a blank one, get no shortcut. The remaining ones keep the
    // order of the list.
    std::vector<SteamAccountShortcutEntry> shortcuts;
    for (const SavedSteamUser& saved : users) {
        const QString account = QString::fromStdString(saved.User.AccountName.value_or(std::string())).trimmed();
        if (account.isEmpty())
            continue;
        const QString nick = saved.NickName();
        // Nick "Ann" with remark "work" gives "Ann (work)". With a blank nick the id takes its
        // place, as in "76561197960265729 (work)".
        QString title = nick.trimmed().isEmpty() ? QString::number(saved.User.SteamId64) : nick;
        if (!saved.Remark.isEmpty())
            title += QStringLiteral(" (") + saved.Remark + QStringLiteral(")");
        // Dereferencing is fine here: a missing name became an empty string above and was skipped.
        // The entry carries the name as stored, not trimmed.
        shortcuts.push_back({title, QString::fromStdString(*saved.User.AccountName)});
    }
    return shortcuts;
}

// Reads the accounts without holding the lock, then swaps the whole list in if the Steam folder is
// still the same. With throwOnFailure false, a failed read still replaces the list, with whatever
// was read.
void SteamConnectService::RefreshSteamUsers(bool throwOnFailure)
{
    int generation = 0;
    {
        std::lock_guard lock(stateLock_);
        generation = pathGeneration_;
    }
    std::vector<Veyra::SteamClient::SteamUser> read;
    const bool ok = deps_.ReadRememberedUsers && deps_.ReadRememberedUsers(read);
    if (!ok && throwOnFailure)
        throw std::ios_base::failure("Unable to read Steam's saved account list.");
    std::vector<SavedSteamUser> users;
    for (auto& user : read) {
        // Entries are built anew without a web profile, so profiles fetched earlier are gone until
        // RefreshSteamUsersInfo runs again.
        SavedSteamUser saved{std::move(user), QString(), std::nullopt};
        if (deps_.AccountRemark) {
            // Remarks are looked up by a key such as "Steam-76561197960265729".
            const auto remark = deps_.AccountRemark(QStringLiteral("Steam-") + QString::number(saved.User.SteamId64));
            if (remark && !remark->isEmpty())
                saved.Remark = *remark;
        }
        users.push_back(std::move(saved));
    }
    {
        std::lock_guard lock(stateLock_);
        if (pathGeneration_ != generation)
            return; // the Steam folder changed while reading
        steamUsers_ = users;
    }
    // After a failed read the shortcuts stay as they were, instead of being emptied along with the
    // list.
    if (ok)
        UpdateSteamAccountShortcuts();
    emit SteamUsersChanged();
}

std::vector<SavedSteamUser> SteamConnectService::SteamUsers() const
{
    std::lock_guard lock(stateLock_);
    return steamUsers_;
}

// Drops the account from memory and from the shortcuts, not from Steam's own saved list. If it is
// still there, the next RefreshSteamUsers brings it back.
void SteamConnectService::RemoveCachedSteamAccount(std::int64_t steamId64)
{
    {
        std::lock_guard lock(stateLock_);
        std::erase_if(steamUsers_,
                      [steamId64](const SavedSteamUser& saved) { return saved.User.SteamId64 == steamId64; });
    }
    UpdateSteamAccountShortcuts();
    emit SteamUsersChanged();
}

// SteamUsers() takes stateLock_, so call this without it.
void SteamConnectService::UpdateSteamAccountShortcuts()
{
    if (deps_.UpdateAccountShortcuts)
        deps_.UpdateAccountShortcuts(ShortcutsFor(SteamUsers()));
}

// Copies the ids first so that the slow lookups run without the lock. One signal at the end covers
// all the profiles found.
void SteamConnectService::RefreshSteamUsersInfo()
{
    std::vector<std::int64_t> ids;
    {
        std::lock_guard lock(stateLock_);
        for (const SavedSteamUser& saved : steamUsers_)
            ids.push_back(saved.User.SteamId64);
    }
    if (!deps_.UserWebProfile)
        return;
    for (const std::int64_t id : ids) {
        const auto profile = deps_.UserWebProfile(static_cast<std::uint64_t>(id), disposing_.Token());
        // A failed lookup or an empty nickname leaves the entry's present profile alone.
        if (!profile || profile->NickName.isEmpty())
            continue;
        std::lock_guard lock(stateLock_);
        // The list may have been replaced during the lookup, so the account is searched for again
        // by id. If it is gone, the profile is dropped.
        for (SavedSteamUser& saved : steamUsers_)
            if (saved.User.SteamId64 == id)
                saved.WebProfile = profile;
    }
    emit SteamUsersChanged();
}

// Everything learned from the old folder is cleared under one lock, so no reader sees old and new
// data mixed. Signals, the restarted download watch and the new load come after the lock is
// released.
void SteamConnectService::OnSteamProgramPathChanged()
{
    bool hadUser = false;
    bool reload = false;
    bool hadApps = false;
    {
        std::lock_guard lock(stateLock_);
        if (disposed_)
            return;
        // Makes a connection attempt or account read that is still under way discard its result.
        ++pathGeneration_;
        reload = gameListRequested_;
        // No Steam process is recorded as 0 and no user as 0, so -1 matches neither these nor a
        // real id, and ShouldRefreshGameList sees a difference.
        loadedSteamPid_ = -1;
        loadedSteamId_ = -1;
        CancelCurrentLoad();
        hadApps = !steamApps_.empty();
        steamApps_.clear();
        steamUsers_.clear();
        watchIds_.clear();
        downloadApps_.clear();
        hadUser = currentUser_.has_value();
        // Cleared directly because ResetConnection takes stateLock_, which is held here.
        currentUser_.reset();
    }
    listGate_.Wake();
    clientGate_.Wake();
    SetFlag(&SteamConnectService::isConnectToSteam_, false, &SteamConnectService::IsConnectToSteamChanged);
    if (hadUser)
        emit CurrentSteamUserChanged();
    if (hadApps)
        emit SteamAppsChanged();
    emit SteamUsersChanged();
    emit DownloadAppsChanged();
    if (IsWatchSteamDownloading()) {
        try {
            // The running watch still covers the old folder's libraries, so it is stopped and
            // started again with the new paths. If that throws, the watch is switched off and the
            // flag with it.
            downloadWatch_.Stop();
            SetWatchSteamDownloading(true);
        } catch (...) {
            SetWatchSteamDownloading(false);
            LogAndShow(QStringLiteral("OnSteamProgramPathChanged"));
        }
    }
    if (reload)
        StartGamesListRefresh(false);
}

// --- download watch ------------------------------------------------------------------------------

bool SteamConnectService::IsDownloadFinished(const SteamApp& app) noexcept
{
    // All four conditions must hold. With equal byte counts, flags 0x4 pass, while 0x6 and 0x404
    // fail; 0x4 with 50 of 100 bytes fails too. Zero of zero bytes counts as equal.
    return (app.StateFlags & 0x4) != 0 && (app.StateFlags & 0x2) == 0 && (app.StateFlags & 0x400) == 0 &&
           app.BytesDownloaded == app.BytesToDownload;
}

// Returns whether the request was met: stopping gives true, starting gives false when there is no
// Steam folder or the watch did not start. A change of the flag is announced through
// DownloadAppsChanged.
bool SteamConnectService::SetWatchSteamDownloading(bool watch)
{
    if (!watch) {
        downloadWatch_.Stop();
        SetFlag(&SteamConnectService::isWatchSteamDownloading_, false, &SteamConnectService::DownloadAppsChanged);
        return true;
    }
    // The list is filled before the watch starts, so the first callbacks compare against current
    // entries instead of finding each download new.
    InitializeDownloadGameList();
    const std::string steamDir = deps_.SteamDirectory ? deps_.SteamDirectory() : std::string();
    const bool started = !steamDir.empty() && downloadWatch_.Start(
                                                  Veyra::SteamClient::GetLibraryPaths(steamDir),
                                                  [this](SteamApp&& app) { OnDownloadingAppChanged(std::move(app)); },
                                                  [this](std::uint32_t appId) { OnDownloadingAppDeleted(appId); });
    SetFlag(&SteamConnectService::isWatchSteamDownloading_, started, &SteamConnectService::DownloadAppsChanged);
    return started;
}

bool SteamConnectService::IsWatchSteamDownloading() const
{
    std::lock_guard lock(stateLock_);
    return isWatchSteamDownloading_;
}

void SteamConnectService::InitializeDownloadGameList()
{
    const std::string steamDir = deps_.SteamDirectory ? deps_.SteamDirectory() : std::string();
    // Without a Steam folder the list is replaced by an empty one, so no stale downloads remain.
    ReplaceDownloadApps(steamDir.empty() ? std::vector<SteamApp>{}
                                         : Veyra::SteamClient::GetDownloadingAppList(steamDir));
}

void SteamConnectService::SetWatchDownloading(std::uint32_t appId, bool watch)
{
    {
        std::lock_guard lock(stateLock_);
        // The id is kept even if no such download is listed yet; the mark is applied when the app
        // turns up later.
        if (watch)
            watchIds_.insert(appId);
        else
            watchIds_.erase(appId);
        if (const auto found = downloadApps_.find(appId); found != downloadApps_.end())
            found->second.IsWatchDownloading = watch;
    }
    emit DownloadAppsChanged();
}

std::set<std::uint32_t> SteamConnectService::WatchDownloadingAppIds() const
{
    std::lock_guard lock(stateLock_);
    return watchIds_;
}

void SteamConnectService::ReplaceDownloadApps(std::vector<SteamApp> apps)
{
    {
        std::lock_guard lock(stateLock_);
        downloadApps_.clear();
        for (SteamApp& app : apps) {
            // The marks live in watchIds_ and so survive the replaced list. Writing through the
            // reference also puts them in the copies that go to the game list below.
            app.IsWatchDownloading = watchIds_.contains(app.AppId);
            downloadApps_.insert_or_assign(app.AppId, app);
        }
    }
    // Has to wait until the block above ends, as CopyDownloadStateToList takes stateLock_ itself.
    CopyDownloadStateToList(apps);
    emit DownloadAppsChanged();
}

std::vector<SteamApp> SteamConnectService::DownloadApps() const
{
    std::lock_guard lock(stateLock_);
    std::vector<SteamApp> apps;
    for (const auto& [id, app] : downloadApps_)
        apps.push_back(app);
    return apps;
}

// Merges one reported state into the list and decides whether the last watched download has just
// finished. Signals, the copy to the game list and the completion action wait until the lock is
// released, since they take it again.
void SteamConnectService::OnDownloadingAppChanged(SteamApp app)
{
    try {
        bool changed = false;
        bool runAction = false;
        {
            std::lock_guard lock(stateLock_);
            const std::uint32_t id = app.AppId;
            auto listed = downloadApps_.find(id);
            if (listed == downloadApps_.end()) {
                listed = downloadApps_.emplace(id, app).first;
                changed = true;
            } else if (Veyra::SteamClient::CopyDownloadState(listed->second, app)) {
                changed = true;
            }
            // With 10 and 20 watched, 10 finishing leaves 20 and nothing runs; 20 finishing
            // empties the set and starts the action. The erased id also keeps a later report on
            // the same finished app from starting it again.
            if (watchIds_.contains(id)) {
                if (!IsDownloadFinished(app)) {
                    changed = changed || !listed->second.IsWatchDownloading;
                    listed->second.IsWatchDownloading = true;
                } else {
                    watchIds_.erase(id);
                    runAction = watchIds_.empty();
                }
            }
        }
        if (changed) {
            CopyDownloadStateToList({app});
            emit DownloadAppsChanged();
        }
        if (runAction)
            StartCompletionAction();
    } catch (...) {
        LogFailure(QStringLiteral("OnDownloadingAppChanged"));
    }
}

void SteamConnectService::OnDownloadingAppDeleted(std::uint32_t appId)
{
    bool removed = false;
    {
        // The id stays watched: a removed download is not a finished one.
        std::lock_guard lock(stateLock_);
        removed = downloadApps_.erase(appId) != 0;
    }
    if (removed)
        emit DownloadAppsChanged();
}

// The action is fixed at this moment: changing the setting during the countdown has no effect on
// it.
void SteamConnectService::StartCompletionAction()
{
    const DownloadCompleteAction action =
        deps_.CompletionActionSetting ? deps_.CompletionActionSetting() : DownloadCompleteAction::Sleep;
    {
        std::lock_guard lock(stateLock_);
        // Stored before the signal, so a slot may cancel right away. The timer then still starts,
        // but finds nothing pending when it fires.
        pendingAction_ = action;
    }
    if (deps_.Notify)
        deps_.Notify(QStringLiteral("The Steam game has been downloaded\r\nThe system will %1 after %2 seconds.")
                         .arg(ActionName(action))
                         .arg(kCompletionWaitSeconds));
    emit CompletionActionStarted(action);
    // A QTimer must be started on its own thread, and this may run on a download watch thread, so
    // the call is passed to the timer's thread.
    QMetaObject::invokeMethod(
        completionTimer_, [timer = completionTimer_] { timer->start(std::chrono::seconds(kCompletionWaitSeconds)); });
}

bool SteamConnectService::IsCompletionActionPending() const
{
    std::lock_guard lock(stateLock_);
    return pendingAction_.has_value();
}

void SteamConnectService::CancelCompletionAction()
{
    {
        std::lock_guard lock(stateLock_);
        // This is what really cancels. The stop below may arrive after the timeout, which then
        // finds no action and returns.
        pendingAction_.reset();
    }
    QMetaObject::invokeMethod(completionTimer_, [timer = completionTimer_] { timer->stop(); });
}

// Also the timer's handler. Taking the action out under the lock means that one countdown runs it
// at most once, and that a cancel either comes in time or has no effect.
void SteamConnectService::RunPendingCompletionActionForTesting()
{
    std::optional<DownloadCompleteAction> action;
    {
        std::lock_guard lock(stateLock_);
        action = std::exchange(pendingAction_, std::nullopt);
    }
    if (!action || !deps_.RunCompletionAction)
        return;
    try {
        deps_.RunCompletionAction(*action);
    } catch (...) {
        LogFailure(QStringLiteral("WatchDownloadingComplete"));
    }
}

// --- idle apps -----------------------------------------------------------------------------------

bool SteamConnectService::IsIdleProcessAlive(const QProcess* process) noexcept
{
    // A process that is still starting counts as alive, so a second start in that moment launches
    // nothing.
    return process != nullptr && process->state() != QProcess::NotRunning;
}

// Starts the app's idle process, or returns the record already running under that id. The caller
// holds idleLock_, which guards runningIdleApps_.
std::shared_ptr<SteamAppObject> SteamConnectService::CoreStart(const std::shared_ptr<SteamAppObject>& app)
{
    if (!app || app->AppId() == 0)
        throw std::out_of_range("Specified argument was out of the range of valid values. (Parameter 'app')");
    // try_emplace keeps a record that is already there, so the returned object may differ from the
    // one passed in.
    auto [entry, added] = runningIdleApps_.try_emplace(app->AppId(), app);
    // A copy of the pointer, not a reference: it keeps the object alive when the entry is erased
    // below.
    std::shared_ptr<SteamAppObject> running = entry->second;
    if (IsIdleProcessAlive(running->Process()))
        return running;
    QProcess* process = nullptr;
    try {
        process = deps_.IdleProcessStarter(*running);
    } catch (...) {
        runningIdleApps_.erase(running->AppId());
        throw;
    }
    // No process means no start, so the entry goes. The object is still returned, and callers can
    // tell from its Process().
    if (process == nullptr)
        runningIdleApps_.erase(running->AppId());
    return running;
}

std::shared_ptr<SteamAppObject> SteamConnectService::StartIdleApp(std::shared_ptr<SteamAppObject> app)
{
    std::lock_guard idle(idleLock_);
    // Tested under idleLock_: Dispose sets its flag before taking that lock, so a start either
    // throws here or is stopped by Dispose.
    ThrowIfDisposed();
    return CoreStart(app);
}

void SteamConnectService::StopIdleApp(std::uint32_t appId)
{
    std::lock_guard idle(idleLock_);
    if (const auto found = runningIdleApps_.find(appId); found != runningIdleApps_.end()) {
        found->second->SetIdleProcessRunning(false);
        runningIdleApps_.erase(found);
    }
}

// Stops the app if its process is alive, otherwise starts it; a record whose process has died
// counts as stopped and is started again. A null app reaches CoreStart, which throws.
std::shared_ptr<SteamAppObject> SteamConnectService::ToggleIdleApp(std::shared_ptr<SteamAppObject> app)
{
    std::lock_guard idle(idleLock_);
    ThrowIfDisposed();
    if (app) {
        if (const auto found = runningIdleApps_.find(app->AppId());
            found != runningIdleApps_.end() && IsIdleProcessAlive(found->second->Process())) {
            // Erasing the entry would leave found dangling, so the object is held separately for
            // the return.
            auto running = found->second;
            running->SetIdleProcessRunning(false);
            runningIdleApps_.erase(found);
            return running;
        }
    }
    return CoreStart(app);
}

std::shared_ptr<SteamAppObject> SteamConnectService::TryGetRunningIdleApp(std::uint32_t appId)
{
    std::lock_guard idle(idleLock_);
    const auto found = runningIdleApps_.find(appId);
    if (found == runningIdleApps_.end())
        return nullptr;
    if (IsIdleProcessAlive(found->second->Process()))
        return found->second;
    // The process ended by itself, so the leftover record is tidied up here and the app reported
    // as not running.
    found->second->SetIdleProcessRunning(false);
    runningIdleApps_.erase(found);
    return nullptr;
}

// Returns how many apps this call started. For the ids 0, 10 already idling, 20 failing and 30
// starting, the result is 1.
int SteamConnectService::StartConfiguredIdleApps(const std::vector<std::pair<std::uint32_t, QString>>& apps)
{
    std::lock_guard idle(idleLock_);
    ThrowIfDisposed();
    int count = 0;
    for (const auto& [appId, name] : apps) {
        if (appId == 0)
            continue;
        std::shared_ptr<SteamAppObject> record;
        if (const auto found = runningIdleApps_.find(appId); found != runningIdleApps_.end()) {
            if (IsIdleProcessAlive(found->second->Process()))
                continue;
            // Reuses the object of a process that has ended, so whoever holds it sees the new
            // process.
            record = found->second;
        } else {
            Veyra::SteamClient::SteamApp app;
            app.AppId = appId;
            app.Name = name.toStdString();
            record = std::make_shared<SteamAppObject>(std::move(app));
        }
        // Caught per app, so one that fails to start does not keep the rest from being tried.
        try {
            if (CoreStart(record)->Process() != nullptr)
                ++count;
        } catch (...) {
            LogAndShow(QStringLiteral("StartConfiguredIdleApps"));
        }
    }
    return count;
}

void SteamConnectService::RunAFKApps()
{
    auto apps = deps_.AutoIdleApps ? deps_.AutoIdleApps() : std::nullopt;
    if (!apps || apps->empty())
        return;
    // The caller is usually the watch thread, while a QProcess belongs to the thread that creates
    // it, so the starts move to the service's thread.
    QMetaObject::invokeMethod(this, [this, apps = std::move(*apps)] {
        // If Dispose ran before this call got its turn, StartConfiguredIdleApps throws; that must
        // not escape into the event loop.
        try {
            const int started = StartConfiguredIdleApps(apps);
            if (started >= 1)
                ShowToast(SteamToastKind::Success,
                          deps_.IdleStartedText
                              ? deps_.IdleStartedText(started)
                              : QStringLiteral("Automatically started idling %1 games in the background").arg(started));
        } catch (...) {
            LogFailure(QStringLiteral("RunAFKApps"));
        }
    });
}

} // namespace Veyra::Zentrix::Client
