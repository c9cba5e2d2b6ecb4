// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of writing app edits into a Steam folder's app-info cache: staging, commit, rollback.
#include "TableBuilder.h"

#include "common/base/system/Exceptions.h"
#include "common/base/system/File.h"
#include "steam-client/formats/AppInfoFile.h"
#include "steam-client/formats/AppInfoRewrite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

using namespace Veyra::SteamClient;
using namespace Veyra::SteamClient::Testing;
namespace fs = std::filesystem;

namespace {

SteamAppPropertyTable RewriteRecord(std::uint32_t appId, const std::string& name)
{
    return Table({{"appinfo",
                   {{"appid", static_cast<std::int32_t>(appId)},
                    {"common", {{"name", name}, {"type", "Game"}}},
                    {"extended", {{"developer", "Dev"}}}}}});
}

class AppInfoRewrite : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "steam-rewrite-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        steam_ = pattern;
        fs::create_directories(steam_ / "appcache" / "appinfo");
    }
    void TearDown() override { fs::remove_all(steam_); }

    std::string Legacy() const { return (steam_ / "appcache" / "appinfo.vdf").string(); }
    std::string ShardPath(int n) const
    {
        return (steam_ / "appcache" / "appinfo" / ("appinfo_0" + std::to_string(n) + ".vdf")).string();
    }
    static void Write(const std::string& path, const std::string& bytes)
    {
        ASSERT_TRUE(Veyra::Common::ReplaceFileAtomically(path, bytes).Ok());
    }
    static std::string Read(const std::string& path)
    {
        auto bytes = Veyra::Common::ReadRegularFile(path, {.MaxSize = 1 << 26});
        return bytes ? bytes.Value() : std::string("<missing>");
    }
    static std::string LegacyFile(std::uint32_t magic, std::uint32_t changeNumber = 1)
    {
        LegacyAppInfoWriter writer(magic, 0x29);
        for (std::uint32_t id : {10u, 20u, 30u})
            writer.Add(id, {}, changeNumber, RewriteRecord(id, "App" + std::to_string(id)), "tail");
        return writer.Finish();
    }
    static std::string ShardFile(std::initializer_list<std::uint32_t> ids)
    {
        AppInfoShardWriter writer;
        for (std::uint32_t id : ids)
            writer.Add(id, RewriteRecord(id, "App" + std::to_string(id)), "ex");
        return writer.Finish();
    }
    static std::vector<SteamApp> Apps(const std::string& path, bool shard)
    {
        const std::string bytes = Read(path);
        std::vector<SteamApp> apps;
        AppInfoReadOptions options;
        options.Raw = true;
        const auto publish = [&apps](SteamApp&& app) { apps.push_back(std::move(app)); };
        if (shard)
            ReadAppInfoShard(bytes, "shard", options, publish);
        else
            ReadLegacyAppInfos(bytes, "appinfo.vdf", options, publish);
        return apps;
    }
    // Nothing but the cache files themselves is left in their folders.
    void ExpectNoWorkFiles() const
    {
        for (const auto& folder : {steam_ / "appcache", steam_ / "appcache" / "appinfo"})
            for (const auto& entry : fs::directory_iterator(folder)) {
                const std::string name = entry.path().filename().string();
                EXPECT_FALSE(name.ends_with(".tmp") || name.ends_with(".bak")) << name;
            }
    }

    fs::path steam_;
};

SteamAppEdits NameEdit(std::uint32_t appId, const char* name)
{
    SteamAppEdit edit;
    edit.Name = name;
    return {{appId, edit}};
}

} // namespace

TEST_F(AppInfoRewrite, LegacyEditSurvivesSteamRewritingTheCache)
{
    for (const std::uint32_t magic : {AppInfoMagic27, AppInfoMagic28, AppInfoMagic29}) {
        const std::string original = LegacyFile(magic);
        Write(Legacy(), original);
        int asked = 0;
        const auto canCommit = [&asked] { return ++asked > 0; };
        ASSERT_TRUE(RewriteAppInfoCache(steam_.string(), NameEdit(20, "Mine"), canCommit));
        EXPECT_EQ(asked, 1);
        ExpectNoWorkFiles();
        const std::string edited = Read(Legacy());
        std::vector<SteamApp> apps = Apps(Legacy(), false);
        ASSERT_EQ(apps.size(), 3u);
        EXPECT_EQ(apps[1].Name, "Mine");
        EXPECT_EQ(apps[1].BaseName, "App20");
        EXPECT_TRUE(apps[1].IsEdited);
        EXPECT_EQ(apps[1].RawData->substr(apps[1].RawData->size() - 4), "tail");
        // The records before the edited one are untouched byte for byte.
        const std::size_t header = magic == AppInfoMagic29 ? 16 : 8;
        const std::size_t firstRecord = 8 + apps[0].RawData->size();
        EXPECT_EQ(edited.substr(header, firstRecord), original.substr(header, firstRecord)) << std::hex << magic;
        // The text SHA-1 of the new record is that of its new table.
        const auto textSha = AppInfoSha1(apps[1].RawTable->ToString());
        EXPECT_EQ(std::memcmp(apps[1].RawData->data() + 16, textSha.data(), 20), 0);

        // Applying the same edit again changes nothing and asks nothing.
        EXPECT_FALSE(RewriteAppInfoCache(steam_.string(), NameEdit(20, "Mine"), canCommit));
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(Read(Legacy()), edited);

        // Steam writes its cache afresh; the stored edit goes in again.
        Write(Legacy(), LegacyFile(magic, 2));
        ASSERT_TRUE(RewriteAppInfoCache(steam_.string(), NameEdit(20, "Mine"), canCommit));
        apps = Apps(Legacy(), false);
        EXPECT_EQ(apps[1].Name, "Mine");
        EXPECT_EQ(apps[1].ChangeNumber, 2u);
        // An empty edit gives Steam's own bytes back, the key table included: the keys the edit
        // added are used by no record any more.
        ASSERT_TRUE(RewriteAppInfoCache(steam_.string(), {{20, SteamAppEdit{}}}, canCommit));
        EXPECT_EQ(Read(Legacy()), LegacyFile(magic, 2)) << std::hex << magic;
        EXPECT_EQ(*Apps(Legacy(), false)[1].RawTable, RewriteRecord(20, "App20"));
    }
}

// Steam's key table may end in strings no record uses: an edit and its undo keep them, and drop
// only the strings the edit added, so that the undone cache is Steam's to the byte - also when the
// undo comes after more edits of other apps.
TEST_F(AppInfoRewrite, AnUndoKeepsSteamsOwnUnusedKeyStrings)
{
    std::string original = LegacyFile(AppInfoMagic29);
    std::uint64_t tableAt = 0;
    std::memcpy(&tableAt, original.data() + 8, 8);
    std::uint32_t count = 0;
    std::memcpy(&count, original.data() + tableAt, 4);
    ++count;
    std::memcpy(original.data() + tableAt, &count, 4);
    original += std::string("steam_unused_key") + '\0';
    Write(Legacy(), original);
    ASSERT_TRUE(RewriteAppInfoCache(steam_.string(), NameEdit(20, "Mine"), [] { return true; }));
    ASSERT_TRUE(RewriteAppInfoCache(steam_.string(),
                                    {{20, NameEdit(20, "Mine").at(20)}, {30, NameEdit(30, "Thirty").at(30)}},
                                    [] { return true; }));
    EXPECT_EQ(Apps(Legacy(), false)[2].Name, "Thirty");
    ASSERT_TRUE(RewriteAppInfoCache(steam_.string(), {{20, {}}}, [] { return true; }));
    EXPECT_EQ(Apps(Legacy(), false)[1].Name, "App20");
    ASSERT_TRUE(RewriteAppInfoCache(steam_.string(), {{20, {}}, {30, {}}}, [] { return true; }));
    const std::string undone = Read(Legacy());
    EXPECT_EQ(undone.size(), original.size());
    EXPECT_EQ(undone, original);
}

// Steam's records hold 64-bit signed sizes and tables closed by the alternate end byte: such an
// app can be edited, and undoing the edit gives Steam's bytes back.
TEST_F(AppInfoRewrite, AnAppWithInt64ValuesAndTheAlternateEndByteIsEdited)
{
    const auto record = [](std::uint32_t id) {
        SteamAppPropertyTable table = RewriteRecord(id, "App" + std::to_string(id));
        SteamAppPropertyTable& depots = table.Table("appinfo")->GetOrAddTable("depots");
        depots.GetOrAddTable(std::to_string(id + 1))
            .SetPropertyValue("size", SteamAppPropertyType::Int64, std::int64_t{9876543210123});
        depots.EndByte = 11;
        return table;
    };
    LegacyAppInfoWriter writer(AppInfoMagic28, 0x29);
    for (std::uint32_t id : {10u, 20u, 30u})
        writer.Add(id, {}, 1, record(id));
    const std::string original = writer.Finish();
    Write(Legacy(), original);
    ASSERT_TRUE(RewriteAppInfoCache(steam_.string(), NameEdit(20, "Mine"), [] { return true; }));
    std::vector<SteamApp> apps = Apps(Legacy(), false);
    ASSERT_EQ(apps.size(), 3u);
    EXPECT_EQ(apps[1].Name, "Mine");
    const SteamAppPropertyTable* depots = apps[1].RawTable->Table("appinfo")->Table("depots");
    ASSERT_NE(depots, nullptr);
    EXPECT_EQ(depots->EndByte, 11);
    EXPECT_EQ(depots->Table("21")->Item("size")->AsInt64(), 9876543210123);
    ASSERT_TRUE(RewriteAppInfoCache(steam_.string(), {{20, SteamAppEdit{}}}, [] { return true; }));
    EXPECT_EQ(Read(Legacy()), original);
}

TEST_F(AppInfoRewrite, ShardsAreRewrittenAndTheLegacyFileIsLeftAlone)
{
    const std::string legacy = LegacyFile(AppInfoMagic28);
    Write(Legacy(), legacy);
    Write(ShardPath(0), ShardFile({10, 20}));
    Write(ShardPath(1), ShardFile({30, 40}));
    SteamAppEdits edits = NameEdit(20, "Renamed");
    SteamAppEdit developer;
    developer.Developer = "New developer";
    edits[30] = developer;
    ASSERT_TRUE(RewriteAppInfoCache(steam_.string(), edits, [] { return true; }));
    ExpectNoWorkFiles();
    EXPECT_EQ(Read(Legacy()), legacy);
    const std::vector<SteamApp> first = Apps(ShardPath(0), true);
    EXPECT_EQ(first[0].Name, "App10");
    EXPECT_EQ(first[1].Name, "Renamed");
    const std::vector<SteamApp> second = Apps(ShardPath(1), true);
    EXPECT_EQ(second[0].Developer, "New developer");
    EXPECT_EQ(second[1].Name, "App40");
    // The rewritten shard carries valid checksums again: the stager accepts it for another edit.
    EXPECT_TRUE(RewriteAppInfoCache(steam_.string(), NameEdit(40, "Forty"), [] { return true; }));
    EXPECT_EQ(Apps(ShardPath(1), true)[1].Name, "Forty");
    EXPECT_EQ(Apps(ShardPath(1), true)[0].Developer, "New developer");
    // Undoing every edit gives each shard back as Steam wrote it.
    ASSERT_TRUE(RewriteAppInfoCache(steam_.string(), {{20, {}}, {30, {}}, {40, {}}}, [] { return true; }));
    EXPECT_EQ(Read(ShardPath(0)), ShardFile({10, 20}));
    EXPECT_EQ(Read(ShardPath(1)), ShardFile({30, 40}));
}

// A cache file that is a symbolic link stays one; the file it ends in takes the edit.
TEST_F(AppInfoRewrite, ALinkedCacheFileStaysALink)
{
    const fs::path elsewhere = steam_ / "elsewhere";
    fs::create_directories(elsewhere);
    Write((elsewhere / "appinfo.vdf").string(), LegacyFile(AppInfoMagic29));
    fs::create_symlink(elsewhere / "appinfo.vdf", Legacy());
    ASSERT_TRUE(RewriteAppInfoCache(steam_.string(), NameEdit(20, "Mine"), [] { return true; }));
    EXPECT_TRUE(fs::is_symlink(Legacy()));
    EXPECT_EQ(Apps((elsewhere / "appinfo.vdf").string(), false)[1].Name, "Mine");
    for (const auto& entry : fs::directory_iterator(elsewhere))
        EXPECT_EQ(entry.path().filename(), "appinfo.vdf");
}

// What a write cut off by a kill leaves behind is cleared at the next start: stage files go, a
// missing cache file comes back from its backup, and a change of several files that stopped
// midway is undone.
TEST_F(AppInfoRewrite, AWriteCutOffByAKillIsClearedAtStart)
{
    const std::string hex = "0123456789abcdef0123456789abcdef";
    const auto work = [&hex](const std::string& source, const char* kind) { return source + "." + hex + kind; };
    const std::string steamOld = LegacyFile(AppInfoMagic29, 1);
    const std::string ours = LegacyFile(AppInfoMagic29, 2);
    const auto reset = [this] {
        fs::remove_all(steam_ / "appcache");
        fs::create_directories(steam_ / "appcache" / "appinfo");
    };

    // Killed between the two renames of an older build: the cache file is missing. While Steam
    // runs it is left alone; after that it comes back.
    reset();
    Write(work(Legacy(), ".bak"), steamOld);
    EXPECT_TRUE(RecoverAppInfoWorkFiles(steam_.string(), true).Restored.empty());
    EXPECT_EQ(Read(Legacy()), "<missing>");
    AppInfoRecovery recovery = RecoverAppInfoWorkFiles(steam_.string(), false);
    EXPECT_EQ(recovery.Restored, std::vector<std::string>{Legacy()});
    EXPECT_EQ(Read(Legacy()), steamOld);
    ExpectNoWorkFiles();

    // Killed while staging (a stage file), or after the backup was linked: only the work files go.
    reset();
    Write(Legacy(), steamOld);
    Write(work(Legacy(), ".tmp"), ours.substr(0, 100));
    ASSERT_EQ(::link(Legacy().c_str(), work(Legacy(), ".bak").c_str()), 0);
    recovery = RecoverAppInfoWorkFiles(steam_.string(), true);
    EXPECT_EQ(recovery.RemovedWorkFiles, 2u);
    EXPECT_TRUE(recovery.Restored.empty());
    EXPECT_EQ(Read(Legacy()), steamOld);
    ExpectNoWorkFiles();

    // Killed after the stage took the cache file's place: the change is whole and stays.
    reset();
    Write(Legacy(), ours);
    Write(work(Legacy(), ".bak"), steamOld);
    Write(work(Legacy(), ".bak.tmp"), steamOld.substr(0, 10));
    RecoverAppInfoWorkFiles(steam_.string(), false);
    EXPECT_EQ(Read(Legacy()), ours);
    ExpectNoWorkFiles();

    // Killed between two shards: the replaced one goes back, so no half of the change remains.
    // Met first while Steam runs, the whole set stays as it is (however many starts), so that the
    // first start with Steam closed can still tell the cut change and undo it.
    for (const int startsWithSteamRunning : {0, 1, 2}) {
        reset();
        const std::string shard0 = ShardFile({10, 20});
        Write(ShardPath(0), ShardFile({10, 20, 30}));
        Write(work(ShardPath(0), ".bak"), shard0);
        Write(ShardPath(1), ShardFile({40}));
        Write(work(ShardPath(1), ".tmp"), ShardFile({40, 50}));
        for (int start = 0; start < startsWithSteamRunning; ++start) {
            recovery = RecoverAppInfoWorkFiles(steam_.string(), true);
            EXPECT_TRUE(recovery.Restored.empty());
            EXPECT_EQ(recovery.RemovedWorkFiles, 0u);
            EXPECT_EQ(Read(work(ShardPath(0), ".bak")), shard0);
            EXPECT_EQ(Read(work(ShardPath(1), ".tmp")), ShardFile({40, 50}));
        }
        recovery = RecoverAppInfoWorkFiles(steam_.string(), false);
        EXPECT_EQ(recovery.Restored, std::vector<std::string>{ShardPath(0)}) << startsWithSteamRunning;
        EXPECT_EQ(Read(ShardPath(0)), shard0);
        EXPECT_EQ(Read(ShardPath(1)), ShardFile({40}));
        ExpectNoWorkFiles();
    }

    // Names that are not this program's work files are never touched.
    reset();
    Write(Legacy(), steamOld);
    const std::vector<std::string> foreign = {Legacy() + ".bak", Legacy() + ".tmp", work(Legacy(), ".old"),
                                              Legacy() + ".0123456789ABCDEF0123456789ABCDEF.tmp",
                                              (steam_ / "appcache" / ("other.vdf." + hex + ".tmp")).string()};
    for (const std::string& path : foreign)
        Write(path, "x");
    EXPECT_EQ(RecoverAppInfoWorkFiles(steam_.string(), false).RemovedWorkFiles, 0u);
    for (const std::string& path : foreign)
        EXPECT_EQ(Read(path), "x") << path;
}

TEST_F(AppInfoRewrite, RefusalsAndFailuresLeaveEveryFileAsItWas)
{
    const std::string shard0 = ShardFile({10, 20});
    const std::string shard1 = ShardFile({30, 40});
    Write(ShardPath(0), shard0);
    Write(ShardPath(1), shard1);
    SteamAppEdits edits = NameEdit(10, "A");
    edits[30] = NameEdit(30, "B").at(30);

    // No record changes: the callback is not asked.
    bool asked = false;
    EXPECT_FALSE(RewriteAppInfoCache(steam_.string(), NameEdit(99, "x"), [&asked] { return asked = true; }));
    EXPECT_FALSE(asked);
    EXPECT_FALSE(RewriteAppInfoCache(steam_.string(), {}, [] { return true; }));

    // The last check refuses.
    EXPECT_FALSE(RewriteAppInfoCache(steam_.string(), edits, [] { return false; }));
    EXPECT_EQ(Read(ShardPath(0)), shard0);
    EXPECT_EQ(Read(ShardPath(1)), shard1);
    ExpectNoWorkFiles();

    // The second shard changes after staging: the first, already replaced, is put back.
    try {
        RewriteAppInfoCache(steam_.string(), edits, [this] {
            Write(ShardPath(1), ShardFile({30, 40, 50}));
            return true;
        });
        ADD_FAILURE() << "no failure";
    } catch (const Veyra::Common::IOException& e) {
        EXPECT_EQ(e.Message(),
                  "Steam appinfo cache changed while staging '" + fs::absolute(ShardPath(1)).string() + "'.");
    }
    EXPECT_EQ(Read(ShardPath(0)), shard0);
    ExpectNoWorkFiles();

    // The second stage cannot take its shard's place (its stage file is gone): the first shard,
    // already replaced, is put back, and the second keeps its file and loses its backup.
    try {
        RewriteAppInfoCache(steam_.string(), edits, [this] {
            for (const auto& entry : fs::directory_iterator(steam_ / "appcache" / "appinfo"))
                if (entry.path().filename().string().starts_with("appinfo_01.vdf.") &&
                    entry.path().extension() == ".tmp")
                    fs::remove(entry.path());
            return true;
        });
        ADD_FAILURE() << "no failure";
    } catch (const Veyra::Common::IOException&) {
    }
    EXPECT_EQ(Read(ShardPath(0)), shard0);
    EXPECT_EQ(Read(ShardPath(1)), ShardFile({30, 40, 50}));
    ExpectNoWorkFiles();

    // A wrong checksum in a shard with an edited app: refused, nothing changed.
    std::string broken = shard0;
    broken[40] ^= 1;
    Write(ShardPath(0), broken);
    Write(ShardPath(1), shard1);
    try {
        RewriteAppInfoCache(steam_.string(), edits, [] { return true; });
        ADD_FAILURE() << "no failure";
    } catch (const Veyra::Common::InvalidDataException& e) {
        EXPECT_EQ(e.Message(), "Invalid Steam appinfo shard checksum.");
    }
    EXPECT_EQ(Read(ShardPath(0)), broken);
    EXPECT_EQ(Read(ShardPath(1)), shard1);
    ExpectNoWorkFiles();
    // ... while a shard without edited apps is not checked at all.
    EXPECT_TRUE(RewriteAppInfoCache(steam_.string(), NameEdit(30, "B"), [] { return true; }));
    EXPECT_EQ(Read(ShardPath(0)), broken);
}

TEST_F(AppInfoRewrite, StagerMessages)
{
    const auto stageFailure = [this](const std::string& bytes, bool shard) -> std::string {
        const std::string path = shard ? ShardPath(0) : Legacy();
        Write(path, bytes);
        AppInfoWriteStage stage;
        stage.SourcePath = path;
        try {
            shard ? StageAppInfoShard(stage, NameEdit(10, "x")) : StageLegacyAppInfo(stage, NameEdit(10, "x"));
        } catch (const Veyra::Common::Exception& e) {
            return e.Message();
        }
        return "<no failure>";
    };
    std::string legacy = LegacyFile(AppInfoMagic28);
    legacy[0] = 0x26;
    EXPECT_EQ(stageFailure(legacy, false), "Unsupported Steam appinfo magic: 0x07564426.");
    legacy = LegacyFile(AppInfoMagic28);
    EXPECT_EQ(stageFailure(legacy.substr(0, legacy.size() - 4), false), "Missing Steam appinfo end-of-records marker.");
    legacy[12] = 60; // not above the prefix
    EXPECT_EQ(stageFailure(legacy, false), "Invalid Steam appinfo length for 10.");
    std::string shard = ShardFile({10});
    shard[0] = 0;
    EXPECT_EQ(stageFailure(shard, true), "Unsupported Steam appinfo shard magic: 0x07564400.");
    EXPECT_EQ(stageFailure(ShardFile({10}) + "x", true), "Invalid Steam appinfo shard section lengths.");
    // Two entries naming one record (checksums made right again).
    shard = ShardFile({10, 10});
    std::memset(shard.data() + 44 + 18 + 4, 0, 4);
    std::uint32_t indexLength = 0, stringLength = 0;
    std::memcpy(&indexLength, shard.data() + 20, 4);
    std::memcpy(&stringLength, shard.data() + 28, 4);
    const std::uint32_t bodyCrc = AppInfoCrc32(std::string_view(shard).substr(44, indexLength + stringLength));
    std::memcpy(shard.data() + 36, &bodyCrc, 4);
    const std::uint32_t headerCrc = AppInfoCrc32(std::string_view(shard).substr(0, 40));
    std::memcpy(shard.data() + 40, &headerCrc, 4);
    EXPECT_EQ(stageFailure(shard, true), "Overlapping Steam appinfo shard records cannot be rewritten.");
    ExpectNoWorkFiles();
}
