// SPDX-License-Identifier: GPL-3.0-or-later
// Where caches that drivers, Steam and launchers rebuild by themselves live on this system: the
// driver cache folders (Mesa, NVIDIA, AMD), the usual Steam installations, the launcher caches,
// and the finders that turn these tables into cache locations found on disk.
//
// Thread: any; the tables are immutable.
#pragma once

#include "common/core/common/CancellationToken.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Services {

class ShaderCacheFileStore;

enum class ShaderCacheKind : std::int32_t { Driver = 0, SteamGame = 1, SteamTemporary = 2, GameClient = 3, Game = 4 };

struct ShaderCacheLocation {
    QString Path;
    // The folder the cache was declared under; nothing outside it is touched.
    QString Root;
    ShaderCacheKind Kind = ShaderCacheKind::Driver;
    QString Name;
    std::optional<QString> SteamApps; // Steam game caches: the library's "steamapps" folder
    std::optional<std::uint32_t> AppId; // Steam game caches only, never 0
    std::shared_ptr<const QStringList> ProcessNames; // game clients and games
    friend bool operator==(const ShaderCacheLocation&, const ShaderCacheLocation&) = default;
};

enum class KnownFolder { RoamingAppData, LocalAppData, ProgramData, UserProfile, ProgramFilesX86 };

class ShaderCacheLocations
{
public:
    ShaderCacheLocations() = delete;

    // "Linux".
    static QString Platform();
    // The user's home folder (HOME, else the password database); none when unknown.
    static std::optional<QString> UserProfile();
    // A path template: "%SHADER_CACHE_HOME%" at the start is the home folder; none without one.
    static std::optional<QString> Expand(const QString& pathTemplate);
    // For each root: root/Cache, root/Default/Cache, root/Code Cache, ... root/Default/GPUCache.
    static QStringList BrowserCacheLeaves(const QStringList& roots);
    // The configured Steam folder (when given), then the usual installations; nothing tested.
    static QStringList GetSteamInstallations(const std::optional<QString>& configured);
    // The folder of a known folder on this system: the XDG config folder for roaming data, the
    // XDG data folder for local data, the home folder; none for machine folders.
    static std::optional<QString> ResolveKnownFolder(KnownFolder folder);

    static std::vector<ShaderCacheLocation> FindDriverCaches(const ShaderCacheFileStore& store,
                                                             const Veyra::Common::CancellationToken& cancel = {});
    static std::vector<ShaderCacheLocation> FindSteamCaches(const ShaderCacheFileStore& store,
                                                            const QStringList& steamInstallations,
                                                            const QStringList& steamApps,
                                                            const Veyra::Common::CancellationToken& cancel = {});
    static std::vector<ShaderCacheLocation> FindGameCaches(const QStringList& steamInstallations,
                                                           const Veyra::Common::CancellationToken& cancel = {});
    static std::vector<ShaderCacheLocation>
    FindGameCaches(const QString& platform, const std::function<std::optional<QString>(KnownFolder)>& resolve,
                   const QStringList& steamInstallations, const Veyra::Common::CancellationToken& cancel = {});

    // The process names of the chosen launcher and game caches.
    static QSet<QString> GetGameClientProcessNames(const std::vector<ShaderCacheLocation>& locations);
    static const QStringList& SteamProcessNames();
};

} // namespace Veyra::Zentrix::Services
