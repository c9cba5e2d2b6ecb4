// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-tools/shader-cache/ShaderCacheLocations.h"

#include "plugins/game-tools/shader-cache/ShaderCacheFileStore.h"

#include <QDir>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

#include <array>

namespace Veyra::Zentrix::Services {

namespace {

// A token counts only at the start of a template, where Expand replaces it and appends the rest
// unchanged. No token is the beginning of another, so the order in which Expand tries them does
// not matter.
const QString HomeToken = QStringLiteral("%SHADER_CACHE_HOME%");
// The person's cache folder (XDG_CACHE_HOME, else ~/.cache), and Mesa's (MESA_SHADER_CACHE_DIR,
// else that cache folder), as the drivers themselves choose them.
const QString CacheToken = QStringLiteral("%SHADER_CACHE_XDG_CACHE%");
const QString MesaToken = QStringLiteral("%SHADER_CACHE_MESA%");

// One candidate per row, in plain pointers so that the table can be built at compile time. Rows
// may share a name; each folder found still becomes a location of its own.
struct DriverRow {
    const char* Platform;
    const char* Name;
    // A token followed by a path. A trailing "*" asks FindDriverCaches for one location per
    // subfolder instead of the folder itself.
    const char* Template;
};
// Mesa keeps its cache as many files, as one database (the default of newer releases) or as a
// single file, each in a folder of its own.
constexpr std::array<DriverRow, 6> DriverCacheTemplates = {{
    {"Linux", "Mesa", "%SHADER_CACHE_MESA%/mesa_shader_cache"},
    {"Linux", "Mesa", "%SHADER_CACHE_MESA%/mesa_shader_cache_db"},
    {"Linux", "Mesa", "%SHADER_CACHE_MESA%/mesa_shader_cache_sf"},
    {"Linux", "NVIDIA GLCache", "%SHADER_CACHE_XDG_CACHE%/nvidia/GLCache"},
    {"Linux", "NVIDIA GLCache", "%SHADER_CACHE_HOME%/.nv/GLCache"},
    {"Linux", "AMD", "%SHADER_CACHE_XDG_CACHE%/AMD/*"},
}};

// A folder of the person's own as the file system knows it: a home reached through a link
// (/home -> /var/home) is resolved once here, so that only links inside a cache are refused.
QString Resolved(const QString& folder)
{
    // Empty when the folder does not exist; the cleaned text then stands in, and later existence
    // checks leave such a path out. Without this step, CheckPath would refuse a cache because of a
    // link above the home folder.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

// An absolute folder from the environment, else none.
std::optional<QString> AbsoluteFolderFrom(const char* variable)
{
    const QString value = qEnvironmentVariable(variable);
    // An unset, empty or relative value counts as not set, so callers move on to their default
    // instead of building a path that depends on the working directory.
    if (!value.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return Resolved(value);
}

struct SteamRow {
    const char* Platform;
    const char* Template;
};
// Candidates, not findings: a row may lead to a folder that does not exist, or to the same one as
// another row through a link. Rows for another platform are passed over by GetSteamInstallations.
constexpr std::array<SteamRow, 5> SteamInstallationTemplates = {{
    {"Linux", "%SHADER_CACHE_HOME%/.local/share/Steam"},
    {"Linux", "%SHADER_CACHE_HOME%/.steam/steam"},
    {"Linux", "%SHADER_CACHE_HOME%/.var/app/com.valvesoftware.Steam/.local/share/Steam"},
    {"Linux", "%SHADER_CACHE_HOME%/.var/app/com.valvesoftware.Steam/.steam/steam"},
    {"macOS", "%SHADER_CACHE_HOME%/Library/Application Support/Steam"},
}};

// Shared and read-only, so many locations can point at one list without copying it, and the list
// lives as long as the last of them.
std::shared_ptr<const QStringList> Names(std::initializer_list<const char*> names)
{
    auto list = std::make_shared<QStringList>();
    for (const char* name : names)
        list->append(QString::fromUtf8(name));
    return list;
}

// A known client and where it caches. Each entry of CachePaths is relative to the resolved
// BaseFolder and becomes a separate location carrying the same name, kind and process list.
struct GameCacheRule {
    QString Platform;
    QString Name;
    KnownFolder BaseFolder;
    QStringList CachePaths;
    std::shared_ptr<const QStringList> ProcessNames;
    ShaderCacheKind Kind;
};

// Built on the first call and kept until the program ends. SteamProcessNames hands out a reference
// into this list, so it must not be replaced by a temporary one.
const std::shared_ptr<const QStringList>& SteamNames()
{
    static const auto names = Names({"steam", "steam_osx", "steamwebhelper"});
    return names;
}

// Built once, on first use. With the default configuration folder, the first rule leads to
// "/home/user/.config/itch/Cache/Cache_Data".
const std::vector<GameCacheRule>& GameCacheRules()
{
    static const std::vector<GameCacheRule> rules = [] {
        const auto itch = Names({"itch", "itch-setup"});
        const auto heroic = Names({"heroic", "Heroic Games Launcher"});
        return std::vector<GameCacheRule>{
            {QStringLiteral("Linux"),
             QStringLiteral("itch.io"),
             KnownFolder::RoamingAppData,
             {QStringLiteral("itch/Cache/Cache_Data")},
             itch,
             ShaderCacheKind::GameClient},
            {QStringLiteral("Linux"),
             QStringLiteral("Heroic Games Launcher"),
             KnownFolder::RoamingAppData,
             {QStringLiteral("heroic/Cache/Cache_Data"), QStringLiteral("heroic/GPUCache")},
             heroic,
             ShaderCacheKind::GameClient},
        };
    }();
    return rules;
}

// Follows links, so a link to a folder passes here. It is refused later, when ShaderCacheFileStore
// checks the location before reading it.
bool FolderExists(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir();
}

} // namespace

// Compared with the Platform text of the tables, so the spelling has to match theirs exactly.
QString ShaderCacheLocations::Platform()
{
    return QStringLiteral("Linux");
}

// HOME wins over the account database, so a changed environment is respected. Without either there
// is no home, and the templates and folders that depend on it are left out.
std::optional<QString> ShaderCacheLocations::UserProfile()
{
    QString home = qEnvironmentVariable("HOME");
    if (home.trimmed().isEmpty()) {
        // The entry belongs to the C library and may be overwritten by a later call; decoding the
        // folder name at once makes a copy. Null means the account has no entry.
        if (const passwd* entry = ::getpwuid(::getuid()))
            home = QFile::decodeName(entry->pw_dir);
    }
    if (home.trimmed().isEmpty())
        return std::nullopt;
    return Resolved(home);
}

// With neither cache variable set and the home at "/home/user",
// "%SHADER_CACHE_MESA%/mesa_shader_cache" becomes "/home/user/.cache/mesa_shader_cache". Only the
// base has its links resolved; a link in the rest of the path stays visible and is refused by the
// later checks.
std::optional<QString> ShaderCacheLocations::Expand(const QString& pathTemplate)
{
    const auto cache = []() -> std::optional<QString> {
        if (auto folder = AbsoluteFolderFrom("XDG_CACHE_HOME"))
            return folder;
        const std::optional<QString> home = UserProfile();
        // Resolved a second time because ".cache" may itself be a link, for example to a larger
        // disk, even when the home is not.
        return home ? std::optional<QString>(Resolved(*home + QStringLiteral("/.cache"))) : std::nullopt;
    };
    std::optional<QString> base;
    QString rest;
    if (pathTemplate.startsWith(HomeToken)) {
        base = UserProfile();
        rest = pathTemplate.mid(HomeToken.size());
    } else if (pathTemplate.startsWith(CacheToken)) {
        base = cache();
        rest = pathTemplate.mid(CacheToken.size());
    } else if (pathTemplate.startsWith(MesaToken)) {
        base = AbsoluteFolderFrom("MESA_SHADER_CACHE_DIR");
        if (!base)
            base = cache();
        rest = pathTemplate.mid(MesaToken.size());
    } else {
        // A template without a token is taken as a finished path.
        return pathTemplate;
    }
    if (!base)
        return std::nullopt;
    // The rest keeps its leading "/", so no separator is added.
    return *base + rest;
}

// Builds names without looking at the disk. Each root gives six paths, the three folders directly
// below it and again below "Default": "/r" yields "/r/Cache", "/r/Default/Cache" and so on.
QStringList ShaderCacheLocations::BrowserCacheLeaves(const QStringList& roots)
{
    QStringList paths;
    for (const QString& root : roots) {
        for (const char* leaf : {"Cache", "Code Cache", "GPUCache"}) {
            paths.append(root + QLatin1Char('/') + QLatin1String(leaf));
            paths.append(root + QStringLiteral("/Default/") + QLatin1String(leaf));
        }
    }
    return paths;
}

// The configured folder comes first and is passed on as given. Nothing is checked for existence
// and duplicates stay, so a caller has to expect both.
QStringList ShaderCacheLocations::GetSteamInstallations(const std::optional<QString>& configured)
{
    QStringList candidates;
    if (configured && !configured->isEmpty())
        candidates.append(*configured);
    for (const SteamRow& row : SteamInstallationTemplates) {
        if (Platform() != QLatin1String(row.Platform))
            continue;
        if (const auto path = Expand(QString::fromUtf8(row.Template)))
            candidates.append(*path);
    }
    return candidates;
}

std::optional<QString> ShaderCacheLocations::ResolveKnownFolder(KnownFolder folder)
{
    // The variable if it holds an absolute path, else the fallback below the home. The fallback
    // starts with "/" because it is appended directly.
    const auto xdg = [](const char* variable, const char* fallback) -> std::optional<QString> {
        if (auto folder = AbsoluteFolderFrom(variable))
            return folder;
        const auto home = UserProfile();
        if (!home)
            return std::nullopt;
        return Resolved(*home + QLatin1String(fallback));
    };
    switch (folder) {
    case KnownFolder::RoamingAppData:
        return xdg("XDG_CONFIG_HOME", "/.config");
    case KnownFolder::LocalAppData:
        return xdg("XDG_DATA_HOME", "/.local/share");
    case KnownFolder::UserProfile:
        return UserProfile();
    // These have no counterpart here; a rule based on one is skipped by FindGameCaches.
    case KnownFolder::ProgramData:
    case KnownFolder::ProgramFilesX86:
        return std::nullopt;
    }
    return std::nullopt;
}

// Turns the driver table into locations of existing folders. Path and Root are set so that
// GetCacheDirectoryPath accepts them: equal for a fixed folder, parent and child for a wildcard
// row.
std::vector<ShaderCacheLocation> ShaderCacheLocations::FindDriverCaches(const ShaderCacheFileStore& store,
                                                                        const Veyra::Common::CancellationToken& cancel)
{
    std::vector<ShaderCacheLocation> found;
    QSet<QString> seen; // two templates may name one folder (Mesa's folder set to the cache folder)
    for (const DriverRow& row : DriverCacheTemplates) {
        cancel.ThrowIfCancellationRequested();
        if (Platform() != QLatin1String(row.Platform))
            continue;
        const std::optional<QString> path = Expand(QString::fromUtf8(row.Template));
        // Compared after expansion, since different tokens can lead to the same text. Listing a
        // folder twice would count its size twice.
        if (!path || seen.contains(*path))
            continue;
        seen.insert(*path);
        const QString name = QString::fromUtf8(row.Name);
        if (path->endsWith(QLatin1Char('*'))) {
            const QString listed = path->left(path->lastIndexOf(QLatin1Char('/')));
            for (const QString& folder : store.FindDirectories(listed, QStringLiteral("*"), cancel)) {
                ShaderCacheLocation location;
                location.Path = folder;
                // Brought to the form FindDirectories uses for its results, so root and path
                // agree. It cannot throw here: a path it refuses would have given no subfolders to
                // loop over.
                location.Root = ShaderCacheFileStore::CanonicalPath(listed);
                location.Kind = ShaderCacheKind::Driver;
                // The subfolder's name is added to tell the caches apart: "VkCache" gives "AMD
                // VkCache".
                location.Name = name + QLatin1Char(' ') + folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
                found.push_back(std::move(location));
            }
        } else if (FolderExists(*path)) {
            ShaderCacheLocation location;
            location.Path = location.Root = *path;
            location.Kind = ShaderCacheKind::Driver;
            location.Name = name;
            found.push_back(std::move(location));
        }
    }
    return found;
}

// Collects two kinds: one cache per app id below each steamapps folder, and the temporary folders
// lying directly in an installation. A folder that is missing adds nothing and is not reported.
std::vector<ShaderCacheLocation> ShaderCacheLocations::FindSteamCaches(const ShaderCacheFileStore& store,
                                                                       const QStringList& steamInstallations,
                                                                       const QStringList& steamApps,
                                                                       const Veyra::Common::CancellationToken& cancel)
{
    std::vector<ShaderCacheLocation> found;
    for (const QString& apps : steamApps) {
        const QString shaderCache = apps + QStringLiteral("/shadercache");
        for (const QString& folder : store.FindDirectories(shaderCache, QStringLiteral("*"), cancel)) {
            const QString name = folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
            const std::optional<std::uint32_t> id = ShaderCacheFileStore::ParseAppIdFolder(name);
            // Names that are not app ids are left alone, as GetCacheDirectoryPath would refuse
            // them for this kind.
            if (!id)
                continue;
            ShaderCacheLocation location;
            location.Path = folder;
            // Cut from the folder found rather than taken from `shaderCache`, whose text may not
            // be canonical. "/games/steamapps/shadercache/570" gives the root
            // "/games/steamapps/shadercache", the name "570" and the id 570.
            location.Root = folder.left(folder.lastIndexOf(QLatin1Char('/')));
            location.Kind = ShaderCacheKind::SteamGame;
            location.Name = name;
            location.SteamApps = apps;
            location.AppId = id;
            found.push_back(std::move(location));
        }
    }
    for (const QString& installation : steamInstallations) {
        for (const QString& folder :
             store.FindDirectories(installation, QStringLiteral("shader_cache_temp_dir*"), cancel)) {
            ShaderCacheLocation location;
            location.Path = folder;
            location.Root = folder.left(folder.lastIndexOf(QLatin1Char('/')));
            // Unlike a SteamGame location, this kind keeps its folder when Inspect empties it.
            location.Kind = ShaderCacheKind::SteamTemporary;
            location.Name = QStringLiteral("Steam");
            found.push_back(std::move(location));
        }
    }
    return found;
}

std::vector<ShaderCacheLocation> ShaderCacheLocations::FindGameCaches(const QStringList& steamInstallations,
                                                                      const Veyra::Common::CancellationToken& cancel)
{
    return FindGameCaches(Platform(), ResolveKnownFolder, steamInstallations, cancel);
}

// Platform and folder lookup come from the caller, so the rules can be applied without reading
// this system's environment. The installations are handled after the rules and whatever the
// platform.
std::vector<ShaderCacheLocation> ShaderCacheLocations::FindGameCaches(
    const QString& platform, const std::function<std::optional<QString>(KnownFolder)>& resolve,
    const QStringList& steamInstallations, const Veyra::Common::CancellationToken& cancel)
{
    std::vector<ShaderCacheLocation> found;
    for (const GameCacheRule& rule : GameCacheRules()) {
        cancel.ThrowIfCancellationRequested();
        if (rule.Platform != platform)
            continue;
        const std::optional<QString> base = resolve(rule.BaseFolder);
        // The lookup is the caller's, so its result is tested again: a relative base would make
        // the path depend on the working directory.
        if (!base || !base->startsWith(QLatin1Char('/')))
            continue;
        for (const QString& relative : rule.CachePaths) {
            const QString path = *base + QLatin1Char('/') + relative;
            if (!FolderExists(path))
                continue;
            ShaderCacheLocation location;
            // A GameClient cache must equal its root exactly, or GetCacheDirectoryPath refuses it.
            location.Path = location.Root = path;
            location.Kind = rule.Kind;
            location.Name = rule.Name;
            location.ProcessNames = rule.ProcessNames;
            found.push_back(std::move(location));
        }
    }
    for (const QString& installation : steamInstallations) {
        cancel.ThrowIfCancellationRequested();
        const QString path = installation + QStringLiteral("/appcache/httpcache");
        if (!FolderExists(path))
            continue;
        ShaderCacheLocation location;
        location.Path = location.Root = path;
        location.Kind = ShaderCacheKind::GameClient;
        location.Name = QStringLiteral("Steam");
        location.ProcessNames = SteamNames();
        found.push_back(std::move(location));
    }
    return found;
}

// Names are case-folded, so whoever looks up a running process must fold its name the same way:
// "Heroic Games Launcher" is stored as "heroic games launcher". Two locations of one client add
// its names once, and locations without a process list are passed over.
QSet<QString> ShaderCacheLocations::GetGameClientProcessNames(const std::vector<ShaderCacheLocation>& locations)
{
    QSet<QString> names;
    for (const ShaderCacheLocation& location : locations) {
        if ((location.Kind == ShaderCacheKind::GameClient || location.Kind == ShaderCacheKind::Game) &&
            location.ProcessNames) {
            for (const QString& name : *location.ProcessNames)
                names.insert(name.toCaseFolded());
        }
    }
    return names;
}

// The reference stays valid until the program ends. Unlike the set above, these names keep their
// original case.
const QStringList& ShaderCacheLocations::SteamProcessNames()
{
    return *SteamNames();
}

} // namespace Veyra::Zentrix::Services
