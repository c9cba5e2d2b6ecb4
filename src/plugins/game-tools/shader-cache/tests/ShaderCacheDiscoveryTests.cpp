// SPDX-License-Identifier: GPL-3.0-or-later
// A scan and a cleaning over a temporary home with Mesa, NVIDIA, AMD and Steam caches, two Steam
// libraries, a link to a file outside and a running "game" started from a library.
#include "plugins/game-tools/shader-cache/ShaderCacheDiscovery.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include "TempTree.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace Veyra::Zentrix::Services {
namespace {

// Builds cache trees in a temporary home and lets discovery and the file store work on the real
// file system. Variables that steer the search are cleared before each test and put back
// afterwards; problems the store reports are gathered in reported_.
class ShaderCacheDiscoveryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tree_.IsValid());
        // Discovery follows these variables. Left as they are, they could lead the tests, which
        // delete what they find, to the real caches of whoever runs them.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "MESA_SHADER_CACHE_DIR"}) {
            saved_[name] = qgetenv(name);
            qunsetenv(name);
        }
        qputenv("HOME", QFile::encodeName(tree_.Root()));
    }
    void TearDown() override
    {
        for (auto it = saved_.begin(); it != saved_.end(); ++it) {
            // qgetenv gives a null array for an unset variable and an empty one for a variable set
            // to nothing, so each goes back to the state it had.
            if (it.value().isNull())
                qunsetenv(it.key());
            else
                qputenv(it.key(), it.value());
        }
    }
    QString Path(const QString& relative) const { return tree_.Path(relative); }
    void File(const QString& relative, const QByteArray& bytes = "12345") { tree_.File(relative, bytes); }
    void Link(const QString& target, const QString& relative) { tree_.Link(target, relative); }
    // Lays out caches that must be found next to look-alikes that must not be. The tests depend on
    // the exact names and ids here, so a new cache also changes the expected lists.
    void BuildHome()
    {
        File(QStringLiteral("outside.txt"), "must survive");
        File(QStringLiteral(".cache/mesa_shader_cache/index"));
        Link(Path(QStringLiteral("outside.txt")), QStringLiteral(".cache/mesa_shader_cache/link"));
        File(QStringLiteral(".cache/nvidia/GLCache/abc/def"));
        File(QStringLiteral(".cache/AMD/VkCache/pipeline.bin"));
        File(QStringLiteral(".config/heroic/GPUCache/data_0"));
        const QString steam = QStringLiteral(".local/share/Steam/");
        // Of these names just 570 is an app id. Zero, a sign, a trailing letter and a leading
        // space are refused, and 4294967296 is 2^32, one more than 32 bits can hold.
        for (const char* folder : {"570", "0", "+570", "570a", "4294967296", " 570"})
            File(steam + QStringLiteral("steamapps/shadercache/") + QString::fromUtf8(folder) +
                 QStringLiteral("/fozpipelinesv6/steamapp_pipeline_cache.foz"));
        // A cache known to be empty is left out of the scan, so 440 is missing from the expected
        // names.
        QDir().mkpath(Path(steam + QStringLiteral("steamapps/shadercache/440"))); // empty
        // Carries the same id as a cache but holds a game's Wine prefix; it has to survive the
        // cleaning.
        File(steam + QStringLiteral("steamapps/compatdata/570/pfx/user.reg"), "wine prefix");
        // Gives 570 its name in the scan. App 730 in the second library has no manifest and stays
        // "730".
        File(steam + QStringLiteral("steamapps/appmanifest_570.acf"),
             "\"AppState\"\n{\n\t\"appid\"\t\t\"570\"\n\t\"name\"\t\t\"Dota 2\"\n}\n");
        File(steam + QStringLiteral("shader_cache_temp_dir_d3d11/cache.bin"));
        // Library 0 is the installation itself and library 1 is mounted. Number 2 is marked as not
        // mounted, and "x" is no library number, so the caches put below those two folders must be
        // neither listed nor deleted.
        File(steam + QStringLiteral("steamapps/libraryfolders.vdf"),
             QByteArray("\"libraryfolders\"\n{\n") + "\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" +
                 QFile::encodeName(Path(QStringLiteral(".local/share/Steam"))) + "\"\n\t}\n" +
                 "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + QFile::encodeName(Path(QStringLiteral("library2"))) +
                 "\"\n\t\t\"mounted\"\t\t\"1\"\n\t}\n" + "\t\"2\"\n\t{\n\t\t\"path\"\t\t\"" +
                 QFile::encodeName(Path(QStringLiteral("unmounted"))) + "\"\n\t\t\"mounted\"\t\t\"0\"\n\t}\n" +
                 "\t\"x\"\t\t\"" + QFile::encodeName(Path(QStringLiteral("notalibrary"))) + "\"\n}\n");
        File(QStringLiteral("library2/steamapps/shadercache/730/a.foz"));
        File(QStringLiteral("unmounted/steamapps/shadercache/10/a.foz"));
        File(QStringLiteral("notalibrary/steamapps/shadercache/20/a.foz"));
        // The usual second way to the same installation.
        Link(Path(QStringLiteral(".local/share/Steam")), QStringLiteral(".steam/steam"));
    }
    ShaderCacheFileStore Store()
    {
        // Keeps just the path of each problem; the lambda captures the fixture, so the store must
        // not outlive it.
        return ShaderCacheFileStore([this](const QString& path, const QString&) { reported_.append(path); });
    }

    TempTree tree_;
    // The keys are compared by address, not by text. This works because the map is filled from
    // literals and then walked from end to end; a lookup by an equal string from elsewhere could
    // miss.
    QMap<const char*, QByteArray> saved_;
    QStringList reported_;
};

TEST_F(ShaderCacheDiscoveryTest, FindsStaleCachesAndDeletesNothingElse)
{
    BuildHome();
    ShaderCacheFileStore store = Store();
    const ShaderCacheScanResult scan = ShaderCacheDiscovery(store, std::nullopt).Scan();
    QStringList names;
    for (const ShaderCacheScanEntry& entry : scan.Caches)
        names.append(entry.Location.Name);
    // The order matters, since entries are picked by index further down: driver caches first, then
    // Steam games, Steam's temporary folder and the game client.
    const QStringList expected = {QStringLiteral("Mesa"),
                                  QStringLiteral("NVIDIA GLCache"),
                                  QStringLiteral("AMD VkCache"),
                                  QStringLiteral("Dota 2"),
                                  QStringLiteral("730"),
                                  QStringLiteral("Steam"),
                                  QStringLiteral("Heroic Games Launcher")};
    EXPECT_EQ(names, expected);
    const QString steamApps = Path(QStringLiteral(".local/share/Steam/steamapps"));
    // The installation can be reached through .steam/steam as well, yet it counts once.
    EXPECT_EQ(scan.SteamLibraries, (QStringList{steamApps, Path(QStringLiteral("library2/steamapps"))}));
    const ShaderCacheScanEntry& dota = scan.Caches[3];
    EXPECT_EQ(dota.Location.Kind, ShaderCacheKind::SteamGame);
    EXPECT_EQ(dota.Location.AppId, 570u);
    EXPECT_EQ(dota.Location.Path, steamApps + QStringLiteral("/shadercache/570"));
    EXPECT_EQ(scan.Caches[5].Location.Kind, ShaderCacheKind::SteamTemporary);
    EXPECT_EQ(scan.Caches[0].Statistics.SkippedFiles, 1) << "the link in the Mesa cache";

    std::vector<ShaderCacheLocation> all;
    for (const ShaderCacheScanEntry& entry : scan.Caches) {
        // Passing true deletes. The loop is given nothing but the locations the scan returned, so
        // whatever is still there afterwards was either not listed or kept by the store.
        store.Inspect(entry.Location, true);
        all.push_back(entry.Location);
    }
    QFile outside(Path(QStringLiteral("outside.txt")));
    ASSERT_TRUE(outside.open(QIODevice::ReadOnly));
    EXPECT_EQ(outside.readAll(), QByteArray("must survive"));
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral(".cache/mesa_shader_cache/link"))).isSymLink());
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral(".cache/mesa_shader_cache/index"))));
    EXPECT_TRUE(QFile::exists(steamApps + QStringLiteral("/compatdata/570/pfx/user.reg")));
    // "+570" was never taken for an app id, so its files remain although the real 570 folder is
    // gone.
    EXPECT_TRUE(
        QFile::exists(steamApps + QStringLiteral("/shadercache/+570/fozpipelinesv6/steamapp_pipeline_cache.foz")));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("unmounted/steamapps/shadercache/10/a.foz"))));
    EXPECT_FALSE(QDir(steamApps + QStringLiteral("/shadercache/570")).exists());
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral(".steam/steam"))).isSymLink());

    const ShaderCacheScanResult again = ShaderCacheDiscovery(store, std::nullopt).Scan();
    // The remaining link counts as skipped, so the Mesa cache is not known to be empty and is
    // listed again. The other emptied caches drop out.
    ASSERT_EQ(again.Caches.size(), 1u) << "only the Mesa cache with its link is left";
    EXPECT_EQ(again.Caches[0].Location.Name, QStringLiteral("Mesa"));
}

TEST_F(ShaderCacheDiscoveryTest, DriverCachesAreFoundWhereTheDriversPutThem)
{
    // A home reached through a link (/home -> /var/home on image-based systems).
    File(QStringLiteral("var/home/ada/.cache/mesa_shader_cache/index"));
    File(QStringLiteral("var/home/ada/.cache/mesa_shader_cache_db/part0/mesa_cache.db"));
    File(QStringLiteral("var/home/ada/.cache/nvidia/GLCache/abc/def"));
    File(QStringLiteral("xdg/mesa_shader_cache_db/part0/mesa_cache.db"));
    File(QStringLiteral("xdg/AMD/VkCache/pipeline.bin"));
    File(QStringLiteral("mesa/mesa_shader_cache_sf/index"));
    Link(Path(QStringLiteral("var/home")), QStringLiteral("home"));
    // Found paths come back with links resolved, so the expected ones are built from the canonical
    // folders and not from the HOME set below.
    const QString real = QFileInfo(Path(QStringLiteral("var/home/ada"))).canonicalFilePath();
    const QString xdg = QFileInfo(Path(QStringLiteral("xdg"))).canonicalFilePath();
    const QString mesa = QFileInfo(Path(QStringLiteral("mesa"))).canonicalFilePath();
    // Replaces the HOME from SetUp with one that passes through the link; TearDown still restores
    // the value saved before the test.
    qputenv("HOME", QFile::encodeName(Path(QStringLiteral("home/ada"))));
    // An empty cache or mesa value means that the variable is unset for that case.
    struct Case {
        const char* what;
        QByteArray cache, mesa;
        QStringList paths;
    };
    // XDG_CACHE_HOME replaces the home's .cache for all three drivers, so the NVIDIA folder there
    // is no longer found. MESA_SHADER_CACHE_DIR then moves Mesa alone: xdg's mesa_shader_cache_db
    // disappears from the list while AMD is still read from xdg.
    const Case cases[] = {
        {"the home's own cache folder",
         {},
         {},
         {real + QStringLiteral("/.cache/mesa_shader_cache"), real + QStringLiteral("/.cache/mesa_shader_cache_db"),
          real + QStringLiteral("/.cache/nvidia/GLCache")}},
        {"XDG_CACHE_HOME",
         QFile::encodeName(Path(QStringLiteral("xdg"))),
         {},
         {xdg + QStringLiteral("/mesa_shader_cache_db"), xdg + QStringLiteral("/AMD/VkCache")}},
        {"MESA_SHADER_CACHE_DIR",
         QFile::encodeName(Path(QStringLiteral("xdg"))),
         QFile::encodeName(Path(QStringLiteral("mesa"))),
         {mesa + QStringLiteral("/mesa_shader_cache_sf"), xdg + QStringLiteral("/AMD/VkCache")}},
    };
    ShaderCacheFileStore store = Store();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both variables are set or cleared in each round, so no case inherits a value from the
        // one before.
        c.cache.isEmpty() ? qunsetenv("XDG_CACHE_HOME") : qputenv("XDG_CACHE_HOME", c.cache);
        c.mesa.isEmpty() ? qunsetenv("MESA_SHADER_CACHE_DIR") : qputenv("MESA_SHADER_CACHE_DIR", c.mesa);
        QStringList paths;
        for (const ShaderCacheLocation& location : ShaderCacheLocations::FindDriverCaches(store, {}))
            paths.append(location.Path);
        EXPECT_EQ(paths, c.paths);
    }
    // The home's link is no reason to refuse: the cache is read and cleaned.
    qunsetenv("XDG_CACHE_HOME");
    qunsetenv("MESA_SHADER_CACHE_DIR");
    const auto found = ShaderCacheLocations::FindDriverCaches(store, {});
    // front() on an empty vector is undefined, so the test has to stop here if nothing was found.
    ASSERT_FALSE(found.empty());
    // With both variables cleared the first case's order applies again, so the front entry is
    // mesa_shader_cache, whose index file is checked below.
    const ShaderCacheStatistics statistics = store.Inspect(found.front(), true);
    EXPECT_EQ(statistics.SkippedFiles, 0);
    EXPECT_TRUE(reported_.isEmpty()) << reported_.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(QFile::exists(real + QStringLiteral("/.cache/mesa_shader_cache/index")));
}

TEST_F(ShaderCacheDiscoveryTest, ARunningGameOfTheLibraryBlocksItsCache)
{
    BuildHome();
    const QString steamApps = Path(QStringLiteral(".local/share/Steam/steamapps"));
    const QString game = steamApps + QStringLiteral("/common/Dota 2/dota2");
    QDir().mkpath(game.left(game.lastIndexOf(QLatin1Char('/'))));
    // A copy of cat under the game's name makes a real process whose executable lies in the
    // library. Started without arguments, it waits on its standard input and so keeps running for
    // as long as the test needs it.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/cat"), game));
    QFile::setPermissions(game, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QProcess running;
    running.start(game, QStringList{});
    ASSERT_TRUE(running.waitForStarted(10000));

    ShaderCacheFileStore store = Store();
    const ShaderCacheScanResult scan = ShaderCacheDiscovery(store, std::nullopt).Scan();
    std::vector<ShaderCacheLocation> dota;
    std::vector<ShaderCacheLocation> library2;
    std::vector<ShaderCacheLocation> mesa;
    // Sorts the scan into one list per question asked below. AppId is optional, so driver and
    // client entries match neither number.
    for (const auto& entry : scan.Caches) {
        if (entry.Location.AppId == 570u)
            dota.push_back(entry.Location);
        if (entry.Location.AppId == 730u)
            library2.push_back(entry.Location);
        if (entry.Location.Kind == ShaderCacheKind::Driver)
            mesa.push_back(entry.Location);
    }
    ASSERT_EQ(dota.size(), 1u);
    // Without a process list the check looks at the processes really running on the machine, which
    // is how it sees the copy started above.
    const ShaderCacheProcessCheck check = ShaderCacheDiscovery::FindRunningProcesses(dota, scan.SteamLibraries);
    // The label joins the folder below steamapps/common with the process name.
    EXPECT_EQ(check.Steam, QStringList{QStringLiteral("Dota 2 (dota2)")});
    EXPECT_TRUE(ShaderCacheDiscovery::FindRunningProcesses(library2, scan.SteamLibraries).Steam.isEmpty())
        << "a game of another library does not block";
    // Driver caches are shared by whatever draws with the driver, so a running game counts here no
    // matter which library it belongs to.
    EXPECT_EQ(ShaderCacheDiscovery::FindRunningProcesses(mesa, scan.SteamLibraries).Driver,
              QStringList{QStringLiteral("Dota 2 (dota2)")});
    // Closing the input gives cat its end of file and it exits by itself; the wait keeps the
    // process from outliving this part of the test.
    running.closeWriteChannel();
    running.waitForFinished(10000);

    // A Proton game: the loader runs from Proton's folder, the game is its Windows program on Z:.
    Services::GameTools::GameProcess proton;
    proton.ProcessId = 99;
    proton.Name = QStringLiteral("Game.exe");
    proton.ExecutablePath = QStringLiteral("/opt/proton/files/bin/wine64-preloader");
    // Wine maps Z: to the root folder, so this is the Linux path with a drive in front and
    // backslashes. ExecutablePath lies outside the library, which leaves the image path as the one
    // link to the game.
    proton.ImagePath =
        QStringLiteral("Z:") +
        QString(steamApps + QStringLiteral("/common/Big Game/Game.exe")).replace(QLatin1Char('/'), QLatin1Char('\\'));
    Services::GameTools::GameProcess obs{100, QStringLiteral("obs"), QStringLiteral("/usr/bin/obs"),
                                         QStringLiteral("/usr/bin/obs")};
    Services::GameTools::GameProcess heroic{101, QStringLiteral("heroic"), QStringLiteral("/opt/heroic/heroic"),
                                            QStringLiteral("/opt/heroic/heroic")};
    // One location of each sort, Steam game, driver and client, so that a single check fills all
    // three lists.
    std::vector<ShaderCacheLocation> chosen = dota;
    chosen.push_back(mesa.front());
    for (const auto& entry : scan.Caches) {
        if (entry.Location.Kind == ShaderCacheKind::GameClient)
            chosen.push_back(entry.Location);
    }
    // obs is passed twice and must be listed once.
    const ShaderCacheProcessCheck mixed =
        ShaderCacheDiscovery::FindRunningProcesses(chosen, scan.SteamLibraries, std::vector{proton, obs, heroic, obs});
    EXPECT_EQ(mixed.Steam, QStringList{QStringLiteral("Big Game (Game)")});
    // The Proton game counts both as a Steam game and as a driver user, obs just as a driver user.
    // heroic appears with the clients and not here, and ".exe" is dropped from the label.
    EXPECT_EQ(mixed.Driver, (QStringList{QStringLiteral("Big Game (Game)"), QStringLiteral("obs")}));
    EXPECT_EQ(mixed.GameClients, QStringList{QStringLiteral("heroic")});
}

TEST_F(ShaderCacheDiscoveryTest, TheSteamServiceNamesGamesBeforeTheManifests)
{
    BuildHome();
    // With 570 and 730 from BuildHome, these two make four ids to name. The 440 folder in the
    // first library is empty and the 10 in the unmounted one is ignored, so each id is listed
    // once.
    File(QStringLiteral("library2/steamapps/shadercache/440/a.foz"));
    File(QStringLiteral("library2/steamapps/shadercache/10/a.foz"));
    ShaderCacheFileStore store = Store();
    int appInfoReads = 0;
    ShaderCacheSteamAppNames names;
    // The installed list knows 730 (and 570 with a blank name, which does not count); the
    // app-info cache knows 730 too, but the first source wins; 440 only the cache knows.
    names.InstalledApps = [] {
        return std::vector<std::pair<std::uint32_t, QString>>{
            {730, QStringLiteral("Counter-Strike 2")}, {570, QStringLiteral("  ")}, {9, QStringLiteral("Other")}};
    };
    // Hands over two names and then fails. The scan has to catch this itself, keep what it was
    // given and go on to the manifests for the rest.
    names.AppInfos = [&appInfoReads](const std::function<void(std::uint32_t, const QString&)>& take,
                                     const Veyra::Common::CancellationToken&) {
        ++appInfoReads;
        take(730, QStringLiteral("CS from the cache"));
        take(440, QStringLiteral("Team Fortress 2"));
        throw std::runtime_error("the rest of the cache is unreadable");
    };
    const ShaderCacheScanResult scan = ShaderCacheDiscovery(store, std::nullopt, names).Scan();
    QMap<std::uint32_t, QString> found;
    for (const ShaderCacheScanEntry& entry : scan.Caches)
        if (entry.Location.AppId)
            found.insert(*entry.Location.AppId, entry.Location.Name);
    EXPECT_EQ(found.value(730), QStringLiteral("Counter-Strike 2"));
    EXPECT_EQ(found.value(440), QStringLiteral("Team Fortress 2")) << "names read before the failure stay";
    EXPECT_EQ(found.value(570), QStringLiteral("Dota 2")) << "from its manifest";
    EXPECT_EQ(found.value(10), QStringLiteral("10")) << "no source knows it: the id stays";
    // Three ids were still without a name after the installed list, yet one pass over the app-info
    // cache served them all.
    EXPECT_EQ(appInfoReads, 1);

    // Every id named by the installed list: the app-info cache is not read.
    names.InstalledApps = [] {
        // Covers all four ids, so nothing is left to look up and the counter below must stay at 1.
        return std::vector<std::pair<std::uint32_t, QString>>{{730, QStringLiteral("a")},
                                                              {570, QStringLiteral("b")},
                                                              {440, QStringLiteral("c")},
                                                              {10, QStringLiteral("d")}};
    };
    ShaderCacheDiscovery(store, std::nullopt, names).Scan();
    EXPECT_EQ(appInfoReads, 1);
}

} // namespace
} // namespace Veyra::Zentrix::Services
