// SPDX-License-Identifier: GPL-3.0-or-later
// The installation service: the host's Steam contract over Steam for Linux's files and
// processes, plus the app edits (stored under the application-data folder and written into
// Steam's app-info cache while Steam is closed). One instance per process; any thread, except
// that the asynchronous operations resume on the thread that awaited them.
#pragma once

#include "common/core/common/CancellationToken.h"
#include "steam-client/formats/AppEdit.h"
#include "steam-client/local/SteamInstall.h"
#include "steam-client/local/SteamLocalFiles.h"
#include "steam-client/service/ISteamService.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Veyra::SteamClient {

class SteamServiceImpl final : public Zentrix::Client::ISteamService
{
public:
    struct Settings {
        // The configured Steam program (empty: find it); the start arguments as the user wrote them.
        std::function<std::optional<QString>()> SteamProgramPath;
        std::function<std::optional<QString>()> SteamStartParameter;
        // Where "steam-app-edits.json" lives.
        std::function<QString()> AppDataDirectory;
        // The apps the user hid in the game library (left out of normal cache reads); optional.
        std::function<std::map<std::uint32_t, std::string>()> HiddenApps;
        // The Steam language of the UI (artwork file names); optional.
        std::function<std::string()> SteamLanguage;
        // The Steam CDN host of the artwork addresses; DefaultCdnHost when unset or empty.
        std::function<std::string()> CdnHost;
    };

    static constexpr const char* DefaultCdnHost = "shared.cloudflare.steamstatic.com";
    // The number of apps of one batch of ReadAppInfosInBatchesAsync.
    static constexpr std::size_t AppInfoBatchSize = 128;
    // Called with each batch on the reading thread, one batch at a time. The list is reused: take
    // (or move out) what is needed before returning.
    using AppInfoBatch = std::function<void(std::vector<SteamApp>& batch)>;

    explicit SteamServiceImpl(Settings settings);

    // The Steam folder now, or empty. Recomputed only when the configured program changed.
    std::string SteamDirPath() const;
    // The entry SteamDirPath last computed; null before the first read.
    std::shared_ptr<const SteamDirectoryCache> DirectoryCacheForTesting() const { return directoryCache_.load(); }

    bool TryGetRememberUserList(std::vector<Zentrix::Client::SteamRememberedUser>& users) override;
    QString RememberedUsersFile() const override;
    QCoro::Task<bool> TryKillSteamProcess() override;
    void UpdateLocalUserData(const std::vector<Zentrix::Client::SteamRememberedUser>& users) override;
    QCoro::Task<> SetSteamCurrentUserAsync(QString accountName) override;
    QCoro::Task<QString> SwitchCurrentAccountAsync(QString accountName,
                                                   Zentrix::Client::SteamSignInChoice choice = {}) override;
    bool StartSteam(const std::optional<QString>& arguments) override;
    QString SteamProgramPath() const override;

    // Where a switch of Steam's account files is recorded until both are written:
    // "SteamAccountSwitch.json" in the data folder; empty without one (nothing is recorded).
    std::string SwitchJournalPath() const;
    // Undoes a switch that the program's end cut between Steam's two files (see
    // RecoverSteamAccountSwitch): for a start, before anything reads them. The failure (logged),
    // or the empty text. Blocking.
    QString RecoverInterruptedAccountSwitch();

    // The stored edits; an empty map (logged "Unable to read Steam app edits.") when unreadable.
    // A store that cannot be read is moved aside to "steam-app-edits.json.load.bak" (or the next
    // free "….load.2.bak", "….load.3.bak": an older kept copy is never replaced), so that editing
    // goes on in a new store and the damaged one is kept.
    SteamAppEdits GetAppInfoEdits();
    // Puts the given edits into the store (replacing each app's previous one); a damaged store is
    // moved aside first, as above. Throws on failure, and when a damaged store cannot be moved
    // aside (it is never overwritten).
    void SaveLocalAppInfoEdits(const SteamAppEdits& edits);
    // Removes the hidden temporary files (".steam-app-edits.json.tmp-XXXXXX") that saves cut off
    // by a kill left beside the store (or where a linked store ends); logged. Call once at start.
    void RemoveEditsStoreLeftovers();
    // Where a damaged store was moved aside in this run; empty when none was.
    std::string EditsSetAsidePath() const;
    // The same on a worker thread; its failure reaches the awaiting caller.
    QCoro::Task<> SaveLocalAppInfoEditsAsync(SteamAppEdits edits);
    // The apps of the current Steam folder's app-info cache, read on a worker thread. A read
    // failure is logged ("GetAppInfos"); the apps read before it are returned with it.
    QCoro::Task<AppInfoList> GetAppInfos(bool raw);
    // The apps of the cache (normal read, hidden apps left out) in batches of AppInfoBatchSize,
    // read on a worker thread. Read failures and cancellation pass to the caller; an absent
    // callback is an ArgumentNullException naming "onBatch".
    QCoro::Task<> ReadAppInfosInBatchesAsync(AppInfoBatch onBatch, Common::CancellationToken cancellation = {});
    // The same on the calling thread (blocking).
    void ReadAppInfosInBatches(const AppInfoBatch& onBatch, const Common::CancellationToken& cancellation = {});

    // The app's artwork of the kind: the most recent (else the auto-login) user's custom grid
    // file, else Steam's library-cache file, else the download of its CDN address through the
    // registered image download service; nothing when none gives an image.
    QCoro::Task<std::optional<QByteArray>> GetAppImageAsync(SteamApp app, LibCacheType kind,
                                                            Common::CancellationToken cancellation = {});
    // The CDN address of the app's artwork of the kind; empty for a kind without one.
    std::string AppImageUrl(const SteamApp& app, LibCacheType kind) const;

    // Writes every stored edit into Steam's app-info cache; refused (false) while a Steam process
    // runs or when the Steam folder changed meanwhile. Blocking: run it off the UI thread.
    bool SaveAppInfosToSteam();
    // Clears what a write into the cache that was cut off (the program killed) left behind, and
    // puts back a cache file it left missing; logged. Call once at start, before the cache is read.
    void RecoverAppInfoCache();

private:
    std::string EditsPath() const;
    // ReadAppInfoEdits of the store; a store that cannot be read is moved aside (rethrowing when
    // that fails) and gives no edits. Under editsLock_.
    SteamAppEdits ReadEditsSettingAside();

    Settings settings_;
    // Steam's registry.vdf paths, read once at construction.
    SteamRegistryPaths registry_;
    mutable std::atomic<std::shared_ptr<const SteamDirectoryCache>> directoryCache_;
    mutable std::mutex editsLock_;
    std::string editsSetAside_;
};

} // namespace Veyra::SteamClient
