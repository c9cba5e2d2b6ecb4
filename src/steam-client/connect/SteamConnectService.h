// SPDX-License-Identifier: GPL-3.0-or-later
// The main process's hub for the Steam client running on this machine: the connection watch
// (a background thread that, every 3 s, notices Steam starting, stopping or restarting and then
// connects through the local API service to learn the signed-in user, the IP country and the
// server time), the game list of the signed-in user, the remembered accounts, the download watch
// with its completion action, and the idled apps.
//
// Threads: the watch runs on its own thread; the manifest callbacks come from the download
// watch's thread; everything else from the UI thread. Property signals may be raised on any of
// these threads (connect with queued connections from the UI). Game-list loads run on the
// service's own worker pool. Locks, when several are held: the list gate (loads, edit saves and
// imports one at a time), the client gate (every use of the native client), then the state lock;
// the idle lock stands alone. The state lock is never held while waiting for a gate.
#pragma once

#include "common/core/common/CancellationToken.h"
#include "steam-client/bridge/SteamworksLocalApiService.h"
#include "steam-client/formats/AppEdit.h"
#include "steam-client/formats/SteamApp.h"
#include "steam-client/local/SteamAppObject.h"
#include "steam-client/local/SteamDownloadWatch.h"
#include "steam-client/local/SteamLocalFiles.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace Veyra::Zentrix::Client {

// What the computer does when the watched downloads are complete (the Steam setting's values).
enum class DownloadCompleteAction : std::uint8_t { Sleep = 0, Hibernate = 1, Shutdown = 2, Lock = 3, Logout = 4 };

// The user signed in to the running Steam client.
struct SteamConnectedUser {
    std::uint64_t SteamId64 = 0;
    // Unsigned: account numbers of 2^31 and above are ordinary accounts.
    std::uint32_t AccountId = 0;
    QString SteamNickName;
    QString IPCountry;
    friend bool operator==(const SteamConnectedUser&, const SteamConnectedUser&) = default;
};

// What a Steam account's web profile shows (empty texts for what it does not give).
struct SteamWebProfile {
    QString NickName; // HTML entities decoded
    QString AvatarFull;
    QString AvatarMedium;
    friend bool operator==(const SteamWebProfile&, const SteamWebProfile&) = default;
};

// A remembered account with the user's own remark for it.
struct SavedSteamUser {
    Veyra::SteamClient::SteamUser User;
    QString Remark;
    // The web profile once it was looked up.
    std::optional<SteamWebProfile> WebProfile;
    // The web profile's nickname, else the one Steam remembers.
    QString NickName() const
    {
        return WebProfile ? WebProfile->NickName : QString::fromStdString(User.SteamNickName());
    }
};

// One desktop action that switches Steam to an account.
struct SteamAccountShortcutEntry {
    QString Title; // the nickname, else the Steam id; " (remark)" after it when there is one
    QString AccountName;
    friend bool operator==(const SteamAccountShortcutEntry&, const SteamAccountShortcutEntry&) = default;
};

// A one-holder gate that may be entered on one thread and left on another. A wait gives up when
// its token is cancelled and the gate is woken (the service wakes its gates after each
// cancellation it makes).
class SteamServiceGate
{
public:
    bool TryEnter();
    // False when the token was cancelled before the gate was free.
    bool Enter(const Veyra::Common::CancellationToken& token = {});
    void Leave();
    void Wake();

private:
    std::mutex lock_;
    std::condition_variable free_;
    bool held_ = false;
};

// The toast kinds the service shows (the host's toast icons).
enum class SteamToastKind : std::uint8_t { Info = 1, Success = 2, Warning = 3, Error = 4 };

// Where the account shortcuts go: the desktop shell registers one in the main process (its
// launcher's actions). Main thread.
struct SteamAccountShortcutSink {
    std::function<void(const std::vector<SteamAccountShortcutEntry>&)> Update;
};

struct SteamConnectionInfo {
    SteamConnectedUser User;
    QString IPCountry;
    QDateTime ServerTime; // local time with its offset
};

class SteamConnectService final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isConnectToSteam READ IsConnectToSteam NOTIFY IsConnectToSteamChanged)
    Q_PROPERTY(bool isRunningSteamProcess READ IsRunningSteamProcess NOTIFY IsRunningSteamProcessChanged)
    Q_PROPERTY(bool isSteamChinaLauncher READ IsSteamChinaLauncher NOTIFY IsSteamChinaLauncherChanged)

public:
    struct Dependencies {
        Veyra::SteamClient::Bridge::ISteamworksLocalApiService* LocalApi = nullptr;
        // The Steam client's process id, 0 when Steam does not run.
        std::function<int()> SteamProcessPid;
        std::function<bool()> IsSteamChinaLauncher;
        // The user's web profile; none when the lookup failed. Blocking; it gives up (none) when
        // the token is cancelled (Dispose cancels it).
        std::function<std::optional<SteamWebProfile>(std::uint64_t steamId64,
                                                     const Veyra::Common::CancellationToken& cancel)>
            UserWebProfile;
        // Whether a system notification announces a connection, and posting one.
        std::function<bool()> IsLaunchNotificationEnabled;
        std::function<void(const QString& text)> Notify;
        // A text of the UI's table by key; the English one given when unset or missing.
        std::function<std::optional<QString>(QStringView key)> Text;
        // The notice of idle apps started at start-up, in the UI language; empty: the English one.
        std::function<QString(int started)> IdleStartedText;
        std::function<DownloadCompleteAction()> CompletionActionSetting;
        // Performs the completion action now (the wait is the service's).
        std::function<void(DownloadCompleteAction)> RunCompletionAction;
        // The current Steam folder (where the manifests of the download watch are).
        std::function<std::string()> SteamDirectory;
        // Steam's remembered accounts (false when the file could not be read; the list holds what
        // was read), the remark of an account ("Steam-<id>" in the account switcher's settings),
        // and the rebuild of the desktop actions that switch to an account (on the UI thread).
        std::function<bool(std::vector<Veyra::SteamClient::SteamUser>&)> ReadRememberedUsers;
        std::function<std::optional<QString>(const QString& key)> AccountRemark;
        std::function<void(std::vector<SteamAccountShortcutEntry>)> UpdateAccountShortcuts;
        // The game library's idle apps to start at each connection (app id, name); none when its
        // settings are missing or automatic idling is off.
        std::function<std::optional<std::vector<std::pair<std::uint32_t, QString>>>()> AutoIdleApps;
        // Starts the app's idle child; the default is the app's own SetIdleProcessRunning(true).
        std::function<QProcess*(Veyra::SteamClient::SteamAppObject&)> IdleProcessStarter;
        // Ends the idle children an earlier run of this program left running (run once, on the
        // watch thread, before its first pass); the default ends those their locks name.
        std::function<void()> EndLeftOverIdleWorkers;
        // Start-up: whether Steam is started when it does not run, and starting it.
        std::function<bool()> IsAutoRunSteam;
        std::function<void()> StartSteam;
        // The app-info cache in batches (hidden apps left out), on the calling thread; the batch
        // list is reused after the callback. Failures and cancellation reach the caller.
        std::function<void(const std::function<void(std::vector<Veyra::SteamClient::SteamApp>&)>& onBatch,
                           const Veyra::Common::CancellationToken& cancellation)>
            ReadAppInfosInBatches;
        // The stored app edits, and storing some (merged into the store; throws on failure).
        std::function<Veyra::SteamClient::SteamAppEdits()> ReadAppInfoEdits;
        std::function<void(const Veyra::SteamClient::SteamAppEdits&)> SaveAppInfoEdits;
        // A toast (any thread), and the log-and-show of work no caller awaits: the failure with
        // "<operation> Error" as an error toast. Without it such failures are only logged.
        std::function<void(SteamToastKind, const QString&)> ShowToast;
        std::function<void(std::exception_ptr, const QString& operation)> LogAndShow;
        // A monotonic clock in milliseconds (the Steam check during a load); steady clock by default.
        std::function<std::int64_t()> MonotonicMilliseconds;
    };

    explicit SteamConnectService(Dependencies dependencies, QObject* parent = nullptr);
    ~SteamConnectService() override;

    // Starts the connection watch once (starting Steam first when it does not run and the
    // setting says so); later calls do nothing. std::logic_error after Dispose.
    void Initialize();
    // A per-app child's binding as its app: false without a running Steam (the client is not
    // touched); otherwise whether the local API service bound as the app.
    bool Initialize(std::int32_t appId);
    // One pass of the watch: notices a change of the Steam process and, when Steam runs and is
    // not connected yet, connects. The connection, or none.
    std::optional<SteamConnectionInfo> RunWatchPass();
    // Ends the watch (before its next pass), stops every idle child and releases the client.
    void Dispose();

    bool IsConnectToSteam() const;
    bool IsRunningSteamProcess() const;
    bool IsSteamChinaLauncher() const;
    std::optional<SteamConnectedUser> CurrentSteamUser() const;

    // --- game list ---
    using AppPtr = std::shared_ptr<Veyra::SteamClient::SteamAppObject>;
    // Loads the game list, cancelling the load in progress, and ends with this load (never
    // fails: failures are logged and shown). When Steam runs with a user signed in, only the
    // apps the user owns are listed; stored edits are laid over each app. The first batch
    // replaces the list, later ones add to it. With showToast a successful load ends with
    // "Library refreshed". Blocking; RefreshGamesListAsync runs it on the service's pool.
    void RefreshGamesList(bool showToast);
    QCoro::Task<> RefreshGamesListAsync(bool showToast);
    // Starts a refresh on the service's pool without waiting for it.
    void StartGamesListRefresh(bool showToast);
    // Waits until the refreshes and lookups started without waiting have ended.
    void WaitForBackgroundWorkForTesting();
    // When a list was ever asked for: forgets what it was loaded for, cancels the load in
    // progress and gives true.
    bool InvalidateGameList();
    // A list was asked for, no load runs, and it belongs to another Steam process or user.
    bool ShouldRefreshGameList(int pid, std::int64_t steamId) const;
    bool IsLoadingGameList() const;
    // The listed apps by app id (objects of this service's thread).
    std::vector<AppPtr> SteamApps() const;
    AppPtr FindSteamApp(std::uint32_t appId) const;
    // Stores one app's edit and lays it over the listed app (an empty edit undoes it).
    // std::logic_error "The Steam library changed while editing this game." when the app is no
    // longer the listed instance (nothing is stored); store failures reach the caller.
    QCoro::Task<> SaveGameAppEditAsync(AppPtr app, Veyra::SteamClient::SteamAppEdit edit);
    // Applies imported edits to listed apps: each is stored as its difference from the app's
    // unedited values (so an import equal to them undoes the app's edit). Apps not listed and
    // empty edits are skipped. How many apps were changed; nothing is applied when the store
    // failed.
    QCoro::Task<int>
    ImportGameAppEditsAsync(std::vector<std::pair<std::uint32_t, Veyra::SteamClient::SteamAppEdit>> edits);

    // --- remembered accounts ---
    // Reloads the accounts and rebuilds the shortcuts. An unreadable file with throwOnFailure:
    // std::ios_base::failure "Unable to read Steam's saved account list." and nothing changes;
    // without it the list holds what was read and the shortcuts stay. A change of the Steam
    // folder meanwhile drops the result.
    void RefreshSteamUsers(bool throwOnFailure);
    std::vector<SavedSteamUser> SteamUsers() const;
    void RemoveCachedSteamAccount(std::int64_t steamId64);
    // Fills the listed accounts' web profiles, one lookup at a time; a user whose lookup gives no
    // nickname is left as it is.
    void RefreshSteamUsersInfo();
    // Rebuilds the desktop actions that switch to an account from the listed accounts.
    void UpdateSteamAccountShortcuts();
    // One action for each account with an account name (the action's argument): titled by the
    // nickname, else the decimal Steam id, then " (" remark ")" when there is a remark.
    static std::vector<SteamAccountShortcutEntry> ShortcutsFor(const std::vector<SavedSteamUser>& users);
    // The Steam program path changed: connection, accounts and downloads start over.
    void OnSteamProgramPathChanged();

    // --- download watch ---
    // A download is finished when Steam reports the app fully installed (0x4) with no update
    // required or running (0x2, 0x400 clear) and every byte to download downloaded. A paused
    // or removed download is not finished.
    static bool IsDownloadFinished(const Veyra::SteamClient::SteamApp& app) noexcept;
    // The downloads page's switch: on rebuilds the download list from the manifests and watches
    // them; off stops the watch and leaves the list. False when nothing could be watched.
    bool SetWatchSteamDownloading(bool watch);
    bool IsWatchSteamDownloading() const;
    // Rebuilds the download list from the manifests of every library of the Steam folder.
    void InitializeDownloadGameList();
    // The downloads page ticks and unticks apps; safe from any thread.
    void SetWatchDownloading(std::uint32_t appId, bool watch);
    std::set<std::uint32_t> WatchDownloadingAppIds() const;
    void ReplaceDownloadApps(std::vector<Veyra::SteamClient::SteamApp> apps);
    std::vector<Veyra::SteamClient::SteamApp> DownloadApps() const;
    // The manifest callbacks. Nothing they meet escapes them (logged instead).
    void OnDownloadingAppChanged(Veyra::SteamClient::SteamApp app);
    void OnDownloadingAppDeleted(std::uint32_t appId);
    // The completion action waits 30 s before it acts; this cancels a waiting one.
    bool IsCompletionActionPending() const;
    void CancelCompletionAction();
    // Runs a waiting completion action at once (what the end of the wait does).
    void RunPendingCompletionActionForTesting();

    // --- idle apps ---
    std::shared_ptr<Veyra::SteamClient::SteamAppObject>
    StartIdleApp(std::shared_ptr<Veyra::SteamClient::SteamAppObject> app);
    void StopIdleApp(std::uint32_t appId);
    std::shared_ptr<Veyra::SteamClient::SteamAppObject>
    ToggleIdleApp(std::shared_ptr<Veyra::SteamClient::SteamAppObject> app);
    std::shared_ptr<Veyra::SteamClient::SteamAppObject> TryGetRunningIdleApp(std::uint32_t appId);
    // The number of pairs whose start left a child running.
    int StartConfiguredIdleApps(const std::vector<std::pair<std::uint32_t, QString>>& apps);
    static bool IsIdleProcessAlive(const QProcess* process) noexcept;
    // Starts the configured idle apps on this object's thread (children are started where an
    // event loop runs) and tells how many started.
    void RunAFKApps();

signals:
    void IsConnectToSteamChanged();
    void IsRunningSteamProcessChanged();
    void IsSteamChinaLauncherChanged();
    void CurrentSteamUserChanged();
    void IsLoadingGameListChanged();
    // The game list was replaced or grew (raised on the loading thread).
    void SteamAppsChanged();
    // A listed app's values changed in place.
    void SteamAppRefreshed(std::uint32_t appId);
    void DownloadAppsChanged();
    void SteamUsersChanged();
    // The completion action starts its wait (raised on the thread that saw the last download).
    void CompletionActionStarted(Veyra::Zentrix::Client::DownloadCompleteAction action);

private:
    struct GameListLoad;
    void WatchLoop();
    bool LoadGameList(GameListLoad& load);
    void CheckSession(GameListLoad& load, bool force);
    void PublishBatch(GameListLoad& load, std::vector<Veyra::SteamClient::SteamApp>& batch);
    void ThrowIfSuperseded(const GameListLoad& load) const;
    void CancelCurrentLoad();
    void ResetConnection();
    void CopyDownloadStateToList(const std::vector<Veyra::SteamClient::SteamApp>& changed);
    void ShowToast(SteamToastKind kind, const QString& text) const;
    void LogAndShow(const QString& operation) const;
    std::optional<SteamConnectionInfo> TryConnect(int pid);
    void SetFlag(bool SteamConnectService::*field, bool value, void (SteamConnectService::*changed)());
    void StartCompletionAction();
    std::shared_ptr<Veyra::SteamClient::SteamAppObject>
    CoreStart(const std::shared_ptr<Veyra::SteamClient::SteamAppObject>& app);
    void ThrowIfDisposed() const;

    Dependencies deps_;
    mutable std::mutex stateLock_;
    SteamServiceGate listGate_;
    SteamServiceGate clientGate_;
    QThreadPool loads_;
    std::map<std::uint32_t, AppPtr> steamApps_;
    bool gameListRequested_ = false;
    int loadedSteamPid_ = -1;
    std::int64_t loadedSteamId_ = -1;
    std::shared_ptr<Veyra::Common::CancellationTokenSource> currentLoad_;
    bool isLoadingGameList_ = false;
    std::recursive_mutex idleLock_;
    bool isConnectToSteam_ = false;
    bool isRunningSteamProcess_ = false;
    bool isSteamChinaLauncher_ = false;
    bool isDisposedClient_ = true;
    std::optional<SteamConnectedUser> currentUser_;
    int lastPid_ = -1;
    int pathGeneration_ = 0;
    std::vector<SavedSteamUser> steamUsers_;
    std::map<std::uint32_t, Veyra::SteamClient::SteamApp> downloadApps_;
    std::set<std::uint32_t> watchIds_;
    std::optional<DownloadCompleteAction> pendingAction_;
    QTimer* completionTimer_ = nullptr;
    Veyra::SteamClient::SteamDownloadWatch downloadWatch_;
    bool isWatchSteamDownloading_ = false;
    std::map<std::uint32_t, std::shared_ptr<Veyra::SteamClient::SteamAppObject>> runningIdleApps_;
    bool initialized_ = false;
    bool disposed_ = false;
    Veyra::Common::CancellationTokenSource disposing_;
    std::condition_variable_any wake_;
    std::thread watch_;
};

} // namespace Veyra::Zentrix::Client
