// SPDX-License-Identifier: GPL-3.0-or-later
// The library cache of the game library: every local Steam app of the app-info cache, keyed by
// app id, as change-notifying app objects, with this program's stored edits laid over them (so an
// edit shows even after Steam rewrote its cache without it). The pages read it and follow its
// signals; only a refresh, a hide and a saved edit change it.
//
// Threads: UI thread. A refresh reads the cache on a worker thread and resumes on the UI thread.
#pragma once

#include "steam-client/formats/AppEdit.h"
#include "steam-client/local/SteamAppObject.h"
#include "steam-client/local/SteamLocalFiles.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Veyra::SteamClient {
class SteamServiceImpl;
}

namespace Veyra::Zentrix::Plugins::GameList {

class GameLibraryService final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoadingGameList READ IsLoadingGameList NOTIFY IsLoadingGameListChanged)
    Q_PROPERTY(QString readFailure READ ReadFailure NOTIFY ReadFailureChanged)
    Q_PROPERTY(QString editsStoreNotice READ EditsStoreNotice NOTIFY EditsStoreNoticeChanged)
    Q_PROPERTY(bool editsWaitForSteam READ EditsWaitForSteam NOTIFY EditsWaitForSteamChanged)

public:
    using AppPtr = std::shared_ptr<SteamClient::SteamAppObject>;

    struct Dependencies {
        // The cache's apps (a normal read: hidden apps left out), and what could not be read.
        std::function<QCoro::Task<SteamClient::AppInfoList>()> ReadApps;
        // The apps of the libraries' manifests (install folder, size, last update); optional.
        std::function<QCoro::Task<std::vector<SteamClient::SteamApp>>()> ReadManifests;
        std::function<SteamClient::SteamAppEdits()> ReadEdits;
        // Stores one app's edit (an empty edit undoes it); failures reach the caller.
        std::function<QCoro::Task<>(SteamClient::SteamAppEdits)> SaveEdits;
        // The success toast of a refresh.
        std::function<void(const QString&)> ShowSuccess;
        // Where a damaged edits store was kept aside (empty: none was); optional.
        std::function<std::string()> EditsSetAside;
    };

    explicit GameLibraryService(Dependencies dependencies, QObject* parent = nullptr);
    // Over the installation service's reads and edits store.
    static Dependencies DependenciesFor(SteamClient::SteamServiceImpl& steam);
    // The apps of every manifest in the Steam folder's libraries, read on a worker thread; a
    // manifest that cannot be read is left out (logged).
    static QCoro::Task<std::vector<SteamClient::SteamApp>> ReadManifestsOf(std::string steamDir);

    // The process-wide instance the pages use; none until the host set it.
    static GameLibraryService* Current();
    static void SetCurrent(GameLibraryService* service);

    bool IsLoadingGameList() const { return loading_ > 0; }
    // The notice of the last refresh when Steam's cache could not be read whole (the file, the
    // apps read, the entries left out and why); empty when it was.
    QString ReadFailure() const { return readFailure_; }
    // The notice that the stored edits could not be read and where the damaged file was kept;
    // empty when they could.
    QString EditsStoreNotice() const { return editsStoreNotice_; }
    // The apps by ascending app id.
    std::vector<AppPtr> Apps() const;
    AppPtr Find(std::uint32_t appId) const;
    std::size_t Count() const { return apps_.size(); }

    // Reloads the cache; a newer refresh makes an older one's result be dropped. With showToast
    // a completed refresh shows "Library refreshed", unless the cache could not be read whole
    // (its notice says so instead) or `stillWanted` says at its end that the page it was asked on
    // is gone: the notice would stand over a page it says nothing of.
    QCoro::Task<> RefreshGamesListAsync(bool showToast, std::function<bool()> stillWanted = {});
    // Replaces the cache with these apps (edits are laid over them), as a refresh does; each app
    // of the manifests takes its install folder, size and last update from there.
    void ReplaceApps(std::vector<SteamClient::SteamApp> apps, const std::vector<SteamClient::SteamApp>& manifests = {});
    // Drops one app from the cache (hiding it).
    void RemoveKey(std::uint32_t appId);
    // Stores the edit for the app and lays it over the app (an empty edit restores the app's
    // original values). std::logic_error "The Steam library changed while editing this game."
    // when the app is no longer the cache's entry; a failed store leaves the app as it was.
    QCoro::Task<> SaveGameAppEditAsync(AppPtr app, SteamClient::SteamAppEdit edit);
    // The stored, non-empty edits of apps now in the cache.
    SteamClient::SteamAppEdits EditsOfLibrary() const;
    // The stored edit of one app (empty when there is none).
    SteamClient::SteamAppEdit EditOf(std::uint32_t appId) const;
    // Apps whose edit was undone since the edits were last written into Steam's cache: Steam's
    // cache still carries their edited values until the next write.
    std::size_t UnwrittenUndoCount() const { return unwrittenUndos_.size(); }
    // Every stored edit (the undone ones too) is now in Steam's cache.
    void MarkWrittenToSteam();
    // Steam rewrote its cache while running: the stored edits are written back once it ends.
    bool EditsWaitForSteam() const { return editsWaitForSteam_; }
    void SetEditsWaitForSteam(bool waiting);
    std::vector<AppPtr> EditedApps() const;

signals:
    void IsLoadingGameListChanged();
    void ReadFailureChanged();
    void EditsStoreNoticeChanged();
    // The whole cache was replaced.
    void AppsReset();
    void AppChanged(std::uint32_t appId);
    void AppRemoved(std::uint32_t appId);
    void UnwrittenUndosChanged();
    void EditsWaitForSteamChanged();

private:
    void SetReadFailure(const SteamClient::AppInfoReadResult& read);
    void UpdateEditsStoreNotice();

    Dependencies deps_;
    std::map<std::uint32_t, AppPtr> apps_;
    int loading_ = 0;
    int generation_ = 0;
    QString readFailure_;
    QString editsStoreNotice_;
    std::set<std::uint32_t> unwrittenUndos_;
    bool editsWaitForSteam_ = false;
};

} // namespace Veyra::Zentrix::Plugins::GameList
