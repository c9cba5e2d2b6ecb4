// SPDX-License-Identifier: GPL-3.0-or-later
// The guarded walk over real temporary trees: links are never followed or deleted, nothing outside
// a cache is reached, folders go only when empty.
#include "plugins/game-tools/shader-cache/ShaderCacheFileStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "TempTree.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace Veyra::Zentrix::Services {
namespace {

// Runs the store on a fresh temporary tree for each test. Locations are made by hand instead of by
// discovery, so a test can also hand the store ones that discovery would not produce.
class ShaderCacheFileStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(tree_.IsValid()); }
    QString Path(const QString& relative) const { return tree_.Path(relative); }
    void File(const QString& relative, const QByteArray& bytes = "12345") { tree_.File(relative, bytes); }
    void Link(const QString& target, const QString& relative) { tree_.Link(target, relative); }
    ShaderCacheFileStore Store()
    {
        // Keeps the path and the reason in one text, so tests can check why an entry was skipped
        // by the end of the string.
        return ShaderCacheFileStore([this](const QString& path, const QString& error) {
            reports_.push_back(path + QStringLiteral(": ") + error);
        });
    }
    // Leaves AppId unset; a Steam game location needs it added, or it does not match its folder.
    static ShaderCacheLocation Location(const QString& path, const QString& root,
                                        ShaderCacheKind kind = ShaderCacheKind::Driver)
    {
        ShaderCacheLocation location;
        location.Path = path;
        location.Root = root;
        location.Kind = kind;
        return location;
    }

    TempTree tree_;
    QStringList reports_;
};

TEST_F(ShaderCacheFileStoreTest, CanonicalPathsAndContainmentAreExact)
{
    // Parent steps are folded and the trailing slash is dropped. Blank and relative paths are
    // refused, and so is whatever folds to the root, such as "/a/..", since a cache there would
    // take in the whole file system.
    EXPECT_EQ(ShaderCacheFileStore::CanonicalPath(QStringLiteral("/games/../cache/")), QStringLiteral("/cache"));
    for (const char* bad : {"", "  ", "relative/cache", "/", "/a/.."})
        EXPECT_THROW(ShaderCacheFileStore::CanonicalPath(QString::fromUtf8(bad)), ShaderCacheFileError) << bad;
    // Containment is strict: a folder is not within itself, "/cacheold" merely begins with the
    // same letters, and case counts.
    EXPECT_TRUE(ShaderCacheFileStore::IsWithin(QStringLiteral("/cache/a"), QStringLiteral("/cache")));
    EXPECT_FALSE(ShaderCacheFileStore::IsWithin(QStringLiteral("/cache"), QStringLiteral("/cache")));
    EXPECT_FALSE(ShaderCacheFileStore::IsWithin(QStringLiteral("/cacheold"), QStringLiteral("/cache")));
    EXPECT_FALSE(ShaderCacheFileStore::IsWithin(QStringLiteral("/Cache/a"), QStringLiteral("/cache")));

    // Leading zeros are accepted, so "0570" also reads as 570. The upper end is 4294967295, the
    // largest 32-bit value; one more is refused instead of wrapping round to 0.
    const struct {
        const char* name;
        std::optional<std::uint32_t> id;
    } folders[] = {{"570", 570u},          {"0570", 570u},
                   {"0", std::nullopt},    {"+570", std::nullopt},
                   {"570a", std::nullopt}, {"4294967296", std::nullopt},
                   {" 570", std::nullopt}, {"4294967295", 4294967295u},
                   {"", std::nullopt}};
    for (const auto& f : folders)
        EXPECT_EQ(ShaderCacheFileStore::ParseAppIdFolder(QString::fromUtf8(f.name)), f.id) << f.name;
}

TEST_F(ShaderCacheFileStoreTest, LocationsMustNameTheirDeclaredFolders)
{
    File(QStringLiteral("apps/shadercache/570/a.bin"));
    File(QStringLiteral("apps/shadercache/570/sub/b.bin"));
    File(QStringLiteral("launcher/cache/sub/c.bin"));
    const QString shader = Path(QStringLiteral("apps/shadercache"));
    // Takes the id apart from the path, so that the two can disagree.
    const auto steam = [&](const QString& path, std::optional<std::uint32_t> id) {
        ShaderCacheLocation location = Location(path, shader, ShaderCacheKind::SteamGame);
        location.AppId = id;
        return location;
    };
    // The rule depends on the kind. A Steam game cache must be the folder named by its own id
    // directly below the root, a game client cache must be the root itself, and a driver cache may
    // also lie deeper: launcher/cache/sub is refused for a client and accepted for a driver.
    const struct {
        const char* what;
        ShaderCacheLocation location;
        const char* error; // null: accepted
    } cases[] = {
        {"a Steam game cache", steam(shader + QStringLiteral("/570"), 570u), nullptr},
        {"below the app folder", steam(shader + QStringLiteral("/570/sub"), 570u),
         "Expected a Steam app ID directly under steamapps/shadercache."},
        {"another app id", steam(shader + QStringLiteral("/570"), 440u),
         "Expected a Steam app ID directly under steamapps/shadercache."},
        {"app id 0", steam(shader + QStringLiteral("/570"), 0u),
         "Expected a Steam app ID directly under steamapps/shadercache."},
        {"outside its root", Location(Path(QStringLiteral("launcher")), shader),
         "The cache is outside its declared root."},
        {"a launcher subfolder",
         Location(Path(QStringLiteral("launcher/cache/sub")), Path(QStringLiteral("launcher/cache")),
                  ShaderCacheKind::GameClient),
         "Expected the exact declared game cache directory."},
        {"a driver subfolder",
         Location(Path(QStringLiteral("launcher/cache/sub")), Path(QStringLiteral("launcher/cache"))), nullptr},
    };
    for (const auto& c : cases) {
        if (!c.error) {
            EXPECT_NO_THROW(ShaderCacheFileStore::GetCacheDirectoryPath(c.location)) << c.what;
            continue;
        }
        try {
            ShaderCacheFileStore::GetCacheDirectoryPath(c.location);
            // Reached when nothing was thrown. The message is compared as well as the type,
            // because different rules throw the same type and the wrong one might have fired.
            ADD_FAILURE() << c.what;
        } catch (const ShaderCacheFileError& error) {
            EXPECT_STREQ(error.what(), c.error) << c.what;
        }
    }

    // Reached through a link anywhere on the way: refused before anything is read.
    Link(Path(QStringLiteral("launcher")), QStringLiteral("linked"));
    ShaderCacheFileStore store = Store();
    // Path and root are equal, so the location passes as text and the link shows up only on disk.
    // Although deletion was asked for, the result is a single skip with nothing measured.
    const ShaderCacheStatistics refused =
        store.Inspect(Location(Path(QStringLiteral("linked/cache")), Path(QStringLiteral("linked/cache"))), true);
    EXPECT_EQ(refused, (ShaderCacheStatistics{0, 0, std::nullopt, 0, 1}));
    ASSERT_EQ(reports_.size(), 1);
    EXPECT_TRUE(reports_[0].endsWith(QStringLiteral("Symbolic links and reparse points are skipped.")));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("launcher/cache/sub/c.bin"))));
}

TEST_F(ShaderCacheFileStoreTest, DeletingKeepsLinksTheirTargetsAndWhatHoldsThem)
{
    // The cache: files, a nested folder, a link to a file outside and a link to a folder outside.
    File(QStringLiteral("outside/keep.txt"), "precious");
    File(QStringLiteral("outside/dir/keep2.txt"));
    // The three files add up to 4 + 2 + 1 = 7 bytes, the figure both runs below must report; the
    // links add nothing to it.
    File(QStringLiteral("cache/a.bin"), "aaaa");
    File(QStringLiteral("cache/deep/er/b.bin"), "bb");
    File(QStringLiteral("cache/held/c.bin"), "c");
    // This link makes "held" a folder that cannot be emptied, while "deep" can be removed together
    // with "er".
    Link(Path(QStringLiteral("outside/keep.txt")), QStringLiteral("cache/held/file-link"));
    Link(Path(QStringLiteral("outside/dir")), QStringLiteral("cache/dir-link"));
    const ShaderCacheLocation cache = Location(Path(QStringLiteral("cache")), Path(QStringLiteral("cache")));
    ShaderCacheFileStore store = Store();

    QStringList wouldGo;
    // With false the store just measures, and the callback is told which paths a cleaning would
    // remove. Folders are named with a trailing slash.
    const ShaderCacheStatistics measured = store.Inspect(cache, false, [&](const QString& p) { wouldGo.append(p); });
    EXPECT_EQ(measured.Bytes, 7);
    EXPECT_EQ(measured.Files, 3);
    EXPECT_EQ(measured.SkippedFiles, 1);
    EXPECT_EQ(measured.SkippedDirectories, 1);
    EXPECT_TRUE(measured.LastWriteUtc);
    EXPECT_TRUE(wouldGo.contains(Path(QStringLiteral("cache/deep/er/"))));
    EXPECT_FALSE(wouldGo.contains(Path(QStringLiteral("cache/held/")))) << "it holds a link that stays";
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("cache/a.bin")))) << "measuring deletes nothing";

    // Cleared so that the two reports counted below, one for each link, come from the cleaning
    // alone.
    reports_.clear();
    const ShaderCacheStatistics cleaned = store.Inspect(cache, true);
    // The cleaning reports the same totals as the measurement before it, so what the user was
    // shown matches what is freed.
    EXPECT_EQ(cleaned.Bytes, 7);
    EXPECT_EQ(cleaned.Files, 3);
    EXPECT_EQ(cleaned.SkippedFiles + cleaned.SkippedDirectories, 2);
    EXPECT_EQ(reports_.size(), 2);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("cache/a.bin"))));
    EXPECT_FALSE(QDir(Path(QStringLiteral("cache/deep"))).exists());
    EXPECT_TRUE(QDir(Path(QStringLiteral("cache/held"))).exists());
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("cache/held/c.bin"))));
    // isSymLink asks about the link itself, whereas QFile::exists would follow it and answer for
    // the target.
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("cache/held/file-link"))).isSymLink());
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("cache/dir-link"))).isSymLink());
    EXPECT_TRUE(QDir(Path(QStringLiteral("cache"))).exists()) << "the cache folder itself stays";
    QFile kept(Path(QStringLiteral("outside/keep.txt")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The content is compared, because a file emptied through the link would still exist.
    EXPECT_EQ(kept.readAll(), QByteArray("precious"));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("outside/dir/keep2.txt"))));
}

TEST_F(ShaderCacheFileStoreTest, AnEmptiedSteamGameCacheGoesWithItsFolderAndEmptyCachesAreKnown)
{
    File(QStringLiteral("apps/shadercache/570/x/y.bin"));
    QDir().mkpath(Path(QStringLiteral("empty")));
    // The root is the shadercache folder and the path the id folder below it, as the rule for
    // Steam game caches demands.
    ShaderCacheLocation game = Location(Path(QStringLiteral("apps/shadercache/570")),
                                        Path(QStringLiteral("apps/shadercache")), ShaderCacheKind::SteamGame);
    game.AppId = 570;
    ShaderCacheFileStore store = Store();
    EXPECT_EQ(store.Inspect(game, true).Files, 1);
    // A Steam game's own folder goes once it is empty, unlike the driver cache in the test above;
    // the shared root above it stays for the other games.
    EXPECT_FALSE(QDir(game.Path).exists());
    EXPECT_TRUE(QDir(game.Root).exists());

    const ShaderCacheStatistics empty =
        store.Inspect(Location(Path(QStringLiteral("empty")), Path(QStringLiteral("empty"))), false);
    // "Known" needs a folder that was really read. The missing one below also has no files, but it
    // counts as a skipped folder, so nothing is claimed about its content.
    EXPECT_TRUE(empty.IsKnownEmpty());
    const ShaderCacheStatistics missing =
        store.Inspect(Location(Path(QStringLiteral("missing")), Path(QStringLiteral("missing"))), false);
    EXPECT_FALSE(missing.IsKnownEmpty());
    EXPECT_EQ(missing.SkippedDirectories, 1);
}

TEST_F(ShaderCacheFileStoreTest, ListingsSkipLinksAndMatchTheirPattern)
{
    QDir().mkpath(Path(QStringLiteral("steam/shader_cache_temp_dir_vulkan")));
    QDir().mkpath(Path(QStringLiteral("steam/other")));
    // The link's name fits the pattern, so it can be left out for no other reason than being a
    // link.
    Link(Path(QStringLiteral("steam/other")), QStringLiteral("steam/shader_cache_temp_dir_link"));
    ShaderCacheFileStore store = Store();
    EXPECT_EQ(store.FindDirectories(Path(QStringLiteral("steam")), QStringLiteral("shader_cache_temp_dir*")),
              QStringList{Path(QStringLiteral("steam/shader_cache_temp_dir_vulkan"))});
    // "*" matches the two real folders and again not the link.
    EXPECT_EQ(store.FindDirectories(Path(QStringLiteral("steam")), QStringLiteral("*")).size(), 2);
    EXPECT_TRUE(store.FindDirectories(Path(QStringLiteral("none")), QStringLiteral("*")).isEmpty());
    EXPECT_TRUE(reports_.isEmpty()) << "a missing folder is no problem";
    Veyra::Common::CancellationTokenSource cancelled;
    cancelled.Cancel();
    // The token is cancelled before the call, so even a short listing must give up instead of
    // returning a partial result.
    EXPECT_ANY_THROW(store.FindDirectories(Path(QStringLiteral("steam")), QStringLiteral("*"), cancelled.Token()));
}

} // namespace
} // namespace Veyra::Zentrix::Services
