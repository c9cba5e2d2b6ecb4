// SPDX-License-Identifier: GPL-3.0-or-later
// Finds the game caches of this machine and the programs that may be using them.
//
// A scan resolves the Steam installations (links followed to their final folder), reads each
// one's library list ("libraryfolders.vdf"), lists the driver, Steam and launcher caches, measures
// each through the file store, drops those known to be empty and names Steam game caches after
// their games: from the Steam service's list of installed apps, then Steam's app-info cache, and
// last the libraries' app manifests for the ids still unnamed. A process check lists this user's running
// programs that keep chosen caches in use: the Steam client and programs running from a library's
// "common" folder (a game under Proton by its Windows program on Wine's drive Z: as well as by its
// loader), driver-cache users, and the chosen caches' launchers.
//
// Thread: worker threads; nothing is shared between calls.
#pragma once

#include "plugins/game-tools/processes/GameProcesses.h"
#include "plugins/game-tools/shader-cache/ShaderCacheFileStore.h"
#include "plugins/game-tools/shader-cache/ShaderCacheLocations.h"

#include "common/core/common/CancellationToken.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace Veyra::Zentrix::Services {

struct ShaderCacheScanEntry {
    ShaderCacheLocation Location;
    ShaderCacheStatistics Statistics;
    friend bool operator==(const ShaderCacheScanEntry&, const ShaderCacheScanEntry&) = default;
};

struct ShaderCacheScanResult {
    std::vector<ShaderCacheScanEntry> Caches;
    QStringList SteamLibraries; // canonical "steamapps" folders, first found first
};

struct ShaderCacheProcessCheck {
    QStringList Steam; // sorted, no duplicates
    QStringList Driver;
    QStringList GameClients;
};

// What the Steam service knows of app names, asked only while Steam game caches are unnamed.
// Both run on the scan's thread; either may be empty (no Steam service).
struct ShaderCacheSteamAppNames {
    // The apps of the Steam libraries' manifests: id and name.
    std::function<std::vector<std::pair<std::uint32_t, QString>>()> InstalledApps;
    // Every app of Steam's app-info cache, each handed to `take` (id, name); throws when the cache
    // cannot be read (the apps handed over before stay known).
    std::function<void(const std::function<void(std::uint32_t, const QString&)>& take,
                       const Veyra::Common::CancellationToken& cancel)>
        AppInfos;
};

class ShaderCacheDiscovery
{
public:
    // `steamFolder`: the Steam installation the program knows of (none when there is none).
    ShaderCacheDiscovery(const ShaderCacheFileStore& store, std::optional<QString> steamFolder,
                         ShaderCacheSteamAppNames appNames = {});

    // Throws OperationCanceledException when cancelled.
    ShaderCacheScanResult Scan(const Veyra::Common::CancellationToken& cancel = {}) const;

    // The "name" of the app's manifest in the location's library.
    static std::optional<QString> ReadInstalledName(const ShaderCacheLocation& location, std::uint32_t appId);

    // The programs that keep the chosen caches in use, among `processes` (this user's processes
    // when not given).
    static ShaderCacheProcessCheck
    FindRunningProcesses(const std::vector<ShaderCacheLocation>& locations, const QStringList& steamLibraries,
                         const std::optional<std::vector<Services::GameTools::GameProcess>>& processes = std::nullopt);
    // "<game folder under common> (<process name>)".
    static QString DescribeProcess(const QString& processName, const QString& executablePath, const QString& gameRoot);
    // Names that may hold driver caches open.
    static bool IsDriverCacheProcessName(const QString& name);

private:
    const ShaderCacheFileStore& store_;
    std::optional<QString> steamFolder_;
    ShaderCacheSteamAppNames appNames_;
};

} // namespace Veyra::Zentrix::Services
