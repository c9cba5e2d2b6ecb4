// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-tools/shader-cache/ShaderCacheDiscovery.h"

#include "common/base/keyvalues/KeyValues.h"
#include "common/base/system/File.h"
#include "common/core/common/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <map>
#include <set>

namespace Veyra::Zentrix::Services {

namespace {

using Services::GameTools::GameProcess;
using Services::GameTools::GameProcesses;
using Veyra::Common::Log;

// Finds shader cache folders and the running programs that may be using them. Scan goes from Steam
// installations to their libraries, from there to cache locations, measures each through the store
// and finally puts game names on the Steam caches. Its library list is what FindRunningProcesses
// later takes to decide which game folders matter for the chosen caches. A library list, manifest
// or name source that cannot be read is logged and passed over, while a cancel ends the whole
// scan.
const QString LogTag = QStringLiteral("ShaderCacheDiscovery");

bool DirectoryExists(const QString& path)
{
    return QFileInfo(path).isDir();
}

void AddOnce(QStringList& list, const QString& value)
{
    if (!list.contains(value))
        list.append(value);
}

// A KeyValues text file from a user-writable folder: opened non-blocking, regular files only,
// at most 16 MiB.
std::optional<Veyra::Common::KeyValues::KeyValue> ReadKeyValuesFile(const QString& path, QString& failure)
{
    Veyra::Common::RegularFileOptions options;
    options.MaxSize = 16 * 1024 * 1024;
    auto text = Veyra::Common::ReadRegularFile(QFile::encodeName(path).toStdString(), options);
    if (!text.Ok()) {
        // Set only on failure; callers put this text into their log entry.
        failure = QString::fromStdString(text.Error().Message);
        return std::nullopt;
    }
    auto parsed = Veyra::Common::KeyValues::Parse(text.Value());
    if (!parsed) {
        failure = QString::fromStdString(parsed.error.message);
        return std::nullopt;
    }
    return std::move(*parsed.document);
}

// Tells the numbered entries of a library list from its other keys. The limit of ten digits keeps
// stoull from overflowing, and the value must fit 32 bits: "4294967295" passes, "4294967296" does
// not.
bool IsDecimalKey(const std::string& key)
{
    if (key.empty() || key.size() > 10 ||
        !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return std::stoull(key) <= 0xFFFFFFFFull;
}

// The top-level object of a document (its first entry), or null.
const Veyra::Common::KeyValues::KeyValue* TopObject(const Veyra::Common::KeyValues::KeyValue& document)
{
    for (const auto& child : document.Children()) {
        if (child.IsObject())
            return &child;
    }
    return nullptr;
}

// Drops a final ".exe" in any case: "Game.EXE" becomes "Game", while "game.x86" and a bare ".exe"
// stay as they are.
QString BaseName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && name.mid(dot).compare(QLatin1String(".exe"), Qt::CaseInsensitive) == 0 ? name.left(dot) : name;
}

// The names are stored case-folded, so a lookup must fold its name too. The set is built once, on
// the first call, which C++ guarantees to be thread-safe.
const QSet<QString>& DriverCacheProcessNames()
{
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const char* name : {"NVIDIA Share", "NVIDIA Overlay", "NVIDIA App", "RadeonSoftware", "AMDRSServ", "RTSS",
                                 "obs", "obs32", "obs64", "blender", "gamescope"})
            set.insert(QString::fromUtf8(name).toCaseFolded());
        return set;
    }();
    return names;
}

// QSet has no stable order, so ties between names that differ only in case are broken by a
// case-sensitive compare. "steam" and "Steam" thus sort as "Steam", "steam", and unique keeps
// "Steam" on every run.
QStringList SortedUnique(const QSet<QString>& set)
{
    QStringList list(set.begin(), set.end());
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    list.erase(std::unique(list.begin(), list.end(),
                           [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }),
               list.end());
    return list;
}

} // namespace

// The store is held by reference and must outlive this object; the folder and the name sources are
// owned.
ShaderCacheDiscovery::ShaderCacheDiscovery(const ShaderCacheFileStore& store, std::optional<QString> steamFolder,
                                           ShaderCacheSteamAppNames appNames)
    : store_(store), steamFolder_(std::move(steamFolder)), appNames_(std::move(appNames))
{
}

ShaderCacheScanResult ShaderCacheDiscovery::Scan(const Veyra::Common::CancellationToken& cancel) const
{
    // 1. Steam installations, each by its final folder.
    QStringList roots;
    for (const QString& candidate : ShaderCacheLocations::GetSteamInstallations(steamFolder_)) {
        cancel.ThrowIfCancellationRequested();
        if (!DirectoryExists(candidate))
            continue;
        // Following the links first makes two links to one installation end up as a single root.
        const QString resolved = QFileInfo(candidate).canonicalFilePath();
        try {
            AddOnce(roots, ShaderCacheFileStore::CanonicalPath(resolved));
        } catch (const std::exception& error) {
            Log::Error(LogTag, std::current_exception(),
                       QStringLiteral("Could not resolve Steam installation %1.").arg(candidate));
        }
    }

    // 2. Libraries: each installation and its library list.
    QStringList libraries;
    const auto addLibrary = [&libraries](const QString& path) {
        // Only absolute Unix paths are taken; a blank entry or one such as "D:\Games" is dropped
        // without a log entry.
        if (path.trimmed().isEmpty() || !path.startsWith(QLatin1Char('/')))
            return;
        try {
            const QString apps = ShaderCacheFileStore::CanonicalPath(path + QStringLiteral("/steamapps"));
            if (DirectoryExists(apps))
                AddOnce(libraries, apps);
        } catch (const std::exception&) {
            Log::Error(LogTag, std::current_exception(),
                       QStringLiteral("Could not resolve Steam library %1.").arg(path));
        }
    };
    for (const QString& root : roots) {
        cancel.ThrowIfCancellationRequested();
        addLibrary(root);
        // The list under "steamapps" wins; the one under "config" is tried only when that is
        // absent.
        QString list = root + QStringLiteral("/steamapps/libraryfolders.vdf");
        if (!QFileInfo::exists(list))
            list = root + QStringLiteral("/config/libraryfolders.vdf");
        if (!QFileInfo::exists(list))
            continue;
        QString failure;
        const auto document = ReadKeyValuesFile(list, failure);
        const auto* top = document ? TopObject(*document) : nullptr;
        if (!top) {
            Log::Error(LogTag, std::make_exception_ptr(std::runtime_error(failure.toStdString())),
                       QStringLiteral("Could not read Steam libraries from %1.").arg(list));
            continue;
        }
        for (const auto& child : top->Children()) {
            cancel.ThrowIfCancellationRequested();
            if (!IsDecimalKey(child.Key()))
                continue;
            // An entry is either an object with a "path" or the path itself as plain text, and
            // both forms are read.
            if (child.IsObject()) {
                // Only an explicit "0" leaves the library out; an entry without "mounted" is
                // taken.
                const auto mounted = child.FindText("mounted", Veyra::Common::KeyValues::KeyCompare::Exact);
                if (mounted && *mounted == "0")
                    continue;
                if (const auto path = child.FindText("path", Veyra::Common::KeyValues::KeyCompare::Exact))
                    addLibrary(QString::fromUtf8(path->data(), static_cast<qsizetype>(path->size())));
            } else {
                addLibrary(QString::fromStdString(child.Value()));
            }
        }
    }

    // 3. and 4. Locations, each folder once, measured; the known-empty ones dropped.
    std::vector<ShaderCacheLocation> locations = ShaderCacheLocations::FindDriverCaches(store_, cancel);
    for (auto& location : ShaderCacheLocations::FindSteamCaches(store_, roots, libraries, cancel))
        locations.push_back(std::move(location));
    for (auto& location : ShaderCacheLocations::FindGameCaches(roots, cancel))
        locations.push_back(std::move(location));
    ShaderCacheScanResult result;
    QSet<QString> seen;
    for (ShaderCacheLocation& location : locations) {
        if (seen.contains(location.Path))
            continue;
        // Marked before measuring, so a folder that turns out empty is not measured again when a
        // later finder reports it too.
        seen.insert(location.Path);
        ShaderCacheStatistics statistics = store_.Inspect(location, false, {}, cancel);
        if (statistics.IsKnownEmpty())
            continue;
        result.Caches.push_back({std::move(location), statistics});
    }

    // 5. Names of the apps whose caches were found: the Steam service's installed apps first,
    // its app-info cache for the ids still unnamed; the first source that knows an id wins.
    std::set<std::uint32_t> unnamed;
    for (const ShaderCacheScanEntry& entry : result.Caches)
        if (entry.Location.AppId)
            unnamed.insert(*entry.Location.AppId);
    std::map<std::uint32_t, QString> names;
    // erase returns 1 only for an id still waiting for a name, so unrelated apps and second names
    // are ignored. A blank name is refused before the erase and leaves the id open for the next
    // source.
    const auto remember = [&unnamed, &names](std::uint32_t appId, const QString& name) {
        if (!name.trimmed().isEmpty() && unnamed.erase(appId) != 0)
            names.emplace(appId, name);
    };
    if (!unnamed.empty() && (appNames_.InstalledApps || appNames_.AppInfos)) {
        try {
            if (appNames_.InstalledApps)
                for (const auto& [appId, name] : appNames_.InstalledApps()) {
                    cancel.ThrowIfCancellationRequested();
                    remember(appId, name);
                }
            // Asked only when the installed apps left ids without a name. It hands its apps over
            // one by one, so those given before a failure are already kept.
            if (!unnamed.empty() && appNames_.AppInfos)
                appNames_.AppInfos(remember, cancel);
        } catch (const Veyra::Common::OperationCanceledException&) {
            // A cancel has to leave the scan, so it is passed on ahead of the handler that only
            // logs.
            throw;
        } catch (const std::exception&) {
            // A failed source does not fail the scan: ids without a name fall through to the
            // manifests in the next step.
            Log::Error(LogTag, std::current_exception(),
                       QStringLiteral("Could not resolve Steam shader cache app names."));
        }
    }

    // 6. Each Steam game cache named after its game; the manifest of its library for the rest.
    for (ShaderCacheScanEntry& entry : result.Caches) {
        cancel.ThrowIfCancellationRequested();
        if (!entry.Location.AppId)
            continue;
        const auto known = names.find(*entry.Location.AppId);
        const auto name = known != names.end() ? std::optional<QString>(known->second)
                                               : ReadInstalledName(entry.Location, *entry.Location.AppId);
        // With no usable name the location keeps the one its finder gave it.
        if (name && !name->trimmed().isEmpty())
            entry.Location.Name = *name;
    }
    result.SteamLibraries = libraries;
    return result;
}

// Looks for the manifest beside the game folders: SteamApps "/lib/steamapps" and id 440 give
// "/lib/steamapps/appmanifest_440.acf". A location without a library or a missing manifest gives
// no name silently; one that cannot be read is logged as well.
std::optional<QString> ShaderCacheDiscovery::ReadInstalledName(const ShaderCacheLocation& location, std::uint32_t appId)
{
    if (!location.SteamApps)
        return std::nullopt;
    const QString manifest = *location.SteamApps + QStringLiteral("/appmanifest_%1.acf").arg(appId);
    if (!QFileInfo::exists(manifest))
        return std::nullopt;
    QString failure;
    const auto document = ReadKeyValuesFile(manifest, failure);
    const auto* top = document ? TopObject(*document) : nullptr;
    if (!top) {
        Log::Error(LogTag, std::make_exception_ptr(std::runtime_error(failure.toStdString())),
                   QStringLiteral("Could not read Steam app manifest %1.").arg(manifest));
        return std::nullopt;
    }
    const auto name = top->FindText("name", Veyra::Common::KeyValues::KeyCompare::Exact);
    if (!name)
        return std::nullopt;
    return QString::fromUtf8(name->data(), static_cast<qsizetype>(name->size()));
}

// Ignores case but compares the whole name: "OBS64" matches, "obs64.exe" does not, so an extension
// must be removed beforehand.
bool ShaderCacheDiscovery::IsDriverCacheProcessName(const QString& name)
{
    return DriverCacheProcessNames().contains(name.toCaseFolded());
}

// The path must lie inside gameRoot, because its length plus one slash is cut off unchecked. With
// root "/lib/steamapps/common", path "/lib/steamapps/common/Portal/bin/hl2" and name "hl2" the
// result is "Portal (hl2)".
QString ShaderCacheDiscovery::DescribeProcess(const QString& processName, const QString& executablePath,
                                              const QString& gameRoot)
{
    QString rest = executablePath.mid(gameRoot.size() + 1);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        rest = rest.left(slash);
    return rest + QStringLiteral(" (") + processName + QLatin1Char(')');
}

// Works out from the chosen caches which names and folders matter, then tests each process against
// them. One process may appear in several of the lists.
ShaderCacheProcessCheck
ShaderCacheDiscovery::FindRunningProcesses(const std::vector<ShaderCacheLocation>& locations,
                                           const QStringList& steamLibraries,
                                           const std::optional<std::vector<GameProcess>>& processes)
{
    const bool driverChosen = std::any_of(locations.begin(), locations.end(),
                                          [](const auto& l) { return l.Kind == ShaderCacheKind::Driver; });
    const bool temporaryChosen = std::any_of(locations.begin(), locations.end(),
                                             [](const auto& l) { return l.Kind == ShaderCacheKind::SteamTemporary; });
    QStringList gameRoots;
    // With a SteamTemporary cache chosen, games of every library count; otherwise only those in
    // the libraries the chosen caches belong to.
    if (temporaryChosen) {
        for (const QString& library : steamLibraries)
            AddOnce(gameRoots, library + QStringLiteral("/common"));
    } else {
        for (const ShaderCacheLocation& location : locations) {
            if (location.SteamApps)
                AddOnce(gameRoots, *location.SteamApps + QStringLiteral("/common"));
        }
    }
    QStringList driverRoots;
    // A driver cache is not tied to one library, so a game running from any of them counts.
    if (driverChosen) {
        for (const QString& library : steamLibraries)
            AddOnce(driverRoots, library + QStringLiteral("/common"));
    }
    const QSet<QString> clientNames = ShaderCacheLocations::GetGameClientProcessNames(locations);

    QSet<QString> steam;
    QSet<QString> driver;
    QSet<QString> clients;
    // A given list is used as it is, even when empty; only a missing one leads to a fresh
    // snapshot.
    const std::vector<GameProcess> running = processes ? *processes : GameProcesses::Snapshot();
    for (const GameProcess& process : running) {
        const QString name = BaseName(process.Name);
        const QString folded = name.toCaseFolded();
        if (clientNames.contains(folded))
            clients.insert(name);
        if (driverChosen && DriverCacheProcessNames().contains(folded))
            driver.insert(name);
        // The Steam client itself counts only when a SteamTemporary cache is chosen.
        if (temporaryChosen && (folded == QLatin1String("steam") || folded == QLatin1String("steam_osx")))
            steam.insert(name);
        // The checks by name are done at this point; without any root the path checks below could
        // not match.
        if (gameRoots.isEmpty() && driverRoots.isEmpty())
            continue;
        // A game under Proton runs from the loader (often inside a library's Proton folder) and
        // is the Windows program on drive Z:; either path inside "common" counts.
        QStringList paths{process.ExecutablePath};
        if (const auto program = GameProcesses::UnixPathOf(process.ImagePath))
            paths.append(*program);
        for (const QString& path : paths) {
            if (!path.startsWith(QLatin1Char('/')))
                continue;
            // Resolves ".." in the text of the path, so "/lib/common/../tool" is not taken for a
            // program inside "/lib/common". Links are not followed here.
            const QString full = QDir::cleanPath(path);
            for (const QString& root : gameRoots) {
                // A Proton game can add two entries, one for the folder of its loader and one for
                // its own, such as "Proton (game)" and "My Game (game)".
                if (ShaderCacheFileStore::IsWithin(full, root))
                    steam.insert(DescribeProcess(name, full, root));
            }
            for (const QString& root : driverRoots) {
                if (ShaderCacheFileStore::IsWithin(full, root))
                    driver.insert(DescribeProcess(name, full, root));
            }
        }
    }
    return {SortedUnique(steam), SortedUnique(driver), SortedUnique(clients)};
}

} // namespace Veyra::Zentrix::Services
