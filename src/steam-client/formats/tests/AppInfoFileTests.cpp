// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the app-info cache files: every version written by the writers reads back, and every
// malformed layout gives its message.
#include "TableBuilder.h"

#include "TempFolder.h"

#include "common/base/system/Exceptions.h"
#include "common/base/system/File.h"
#include "steam-client/formats/AppInfoFile.h"
#include "steam-client/formats/FileBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

using namespace Veyra::SteamClient;
using namespace Veyra::SteamClient::Testing;
using Veyra::Common::InvalidDataException;

namespace {

SteamAppPropertyTable Record(std::uint32_t appId, const std::string& name)
{
    return Table({{"appinfo",
                   {{"appid", static_cast<std::int32_t>(appId)},
                    {"common", {{"name", name}, {"type", "game"}, {"oslist", "windows,linux"}}},
                    {"extended", {{"developer", "Dev " + name}}},
                    {"config", {{"launch", {{"1", {{"executable", "b"}}}, {"0", {{"executable", "a"}}}}}}},
                    {"depots", {{"c", SteamAppPropertyType::Color, SteamAppColor{9, 8, 7, 6}}}}}}});
}

constexpr std::array<std::uint8_t, 16> kOpaque = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

std::string Legacy(std::uint32_t magic, int apps, std::string_view tail = {})
{
    LegacyAppInfoWriter writer(magic, 0x29);
    for (int i = 1; i <= apps; ++i)
        writer.Add(static_cast<std::uint32_t>(i * 10), kOpaque, 1000u + static_cast<std::uint32_t>(i),
                   Record(static_cast<std::uint32_t>(i * 10), "App" + std::to_string(i)), tail);
    return writer.Finish();
}

std::string Shard(int apps, std::string_view extra = {})
{
    AppInfoShardWriter writer;
    for (int i = 1; i <= apps; ++i)
        writer.Add(static_cast<std::uint32_t>(i * 10),
                   Record(static_cast<std::uint32_t>(i * 10), "App" + std::to_string(i)), extra);
    return writer.Finish();
}

std::vector<SteamApp> ReadAll(const std::string& file, bool shard, bool raw, const SteamAppIdSet* installed = nullptr)
{
    std::vector<SteamApp> apps;
    AppInfoReadOptions options;
    options.Raw = raw;
    options.Installed = installed;
    const auto publish = [&apps](SteamApp&& app) { apps.push_back(std::move(app)); };
    if (shard)
        ReadAppInfoShard(file, "appinfo_00.vdf", options, publish);
    else
        ReadLegacyAppInfos(file, "appinfo.vdf", options, publish);
    return apps;
}

std::string FailureOf(const std::string& file, bool shard)
{
    try {
        ReadAll(file, shard, false);
    } catch (const InvalidDataException& e) {
        return e.Message();
    } catch (const Veyra::Common::EndOfStreamException&) {
        return "<end of data>";
    }
    return "<no failure>";
}

void PutU32(std::string& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

std::uint32_t GetU32(const std::string& bytes, std::size_t offset)
{
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

} // namespace

TEST(AppInfoFile, EveryVersionReadsBackWhatTheWritersWrote)
{
    const SteamAppIdSet installed = {10};
    for (const std::uint32_t magic : {AppInfoMagic27, AppInfoMagic28, AppInfoMagic29}) {
        const std::string file = Legacy(magic, 3, "tail");
        const std::vector<SteamApp> raw = ReadAll(file, false, true, &installed);
        ASSERT_EQ(raw.size(), 3u) << std::hex << magic;
        EXPECT_EQ(*raw[1].RawTable, Record(20, "App2"));
        EXPECT_EQ(raw[1].RawHeader, kOpaque);
        EXPECT_EQ(raw[1].ChangeNumber, 1002u);
        EXPECT_EQ(raw[1].RawData->substr(raw[1].RawData->size() - 4), "tail");
        // The text SHA-1 of a record is that of its table's dump.
        const auto textSha = AppInfoSha1(Record(10, "App1").ToString());
        EXPECT_EQ(std::memcmp(raw[0].RawData->data() + 16, textSha.data(), 20), 0);

        const std::vector<SteamApp> apps = ReadAll(file, false, false, &installed);
        ASSERT_EQ(apps.size(), 3u);
        EXPECT_EQ(apps[0].Name, "App1");
        EXPECT_EQ(apps[0].Developer, "Dev App1");
        EXPECT_EQ(apps[0].Type, SteamAppType::Game);
        EXPECT_TRUE(apps[0].IsInstalled());
        ASSERT_TRUE(apps[0].LaunchItems);
        EXPECT_EQ(apps[0].LaunchItems->at(0).Executable, "a");
        EXPECT_FALSE(apps[1].LaunchItems);
        EXPECT_EQ(apps[1].RawTable, nullptr);
        EXPECT_EQ(WalkAppInfo(file), 3u);
    }
}

TEST(AppInfoFile, ShardReadsBackAndKeepsLaunchOnlyForInstalledApps)
{
    const std::string file = Shard(3, "xyz");
    const SteamAppIdSet installed = {30};
    const std::vector<SteamApp> raw = ReadAll(file, true, true, &installed);
    ASSERT_EQ(raw.size(), 3u);
    EXPECT_EQ(*raw[2].RawTable, Record(30, "App3"));
    EXPECT_TRUE(raw[0].RawTable->Table("appinfo")->Table("config"));
    const std::vector<SteamApp> apps = ReadAll(file, true, false, &installed);
    EXPECT_FALSE(apps[0].LaunchItems);
    ASSERT_TRUE(apps[2].LaunchItems);
    EXPECT_EQ(apps[2].LaunchItems->size(), 2u);
    EXPECT_EQ(WalkAppInfo(file), 3u);
    // The writer's checksums cover the index and string table, and the header.
    const std::size_t indexLength = GetU32(file, 20);
    const std::size_t stringLength = GetU32(file, 28);
    EXPECT_EQ(GetU32(file, 36), AppInfoCrc32(std::string_view(file).substr(44, indexLength + stringLength)));
    EXPECT_EQ(GetU32(file, 40), AppInfoCrc32(std::string_view(file).substr(0, 40)));
}

TEST(AppInfoFile, EmptyOrBadlyHeadedFiles)
{
    EXPECT_TRUE(ReadAll("", false, false).empty());
    std::string file = Legacy(AppInfoMagic28, 1);
    PutU32(file, 0, 0x07564426);
    EXPECT_EQ(FailureOf(file, false), "\"appinfo.vdf\" magic code is not supported: 0x07564426");
    std::string shard = Shard(1);
    PutU32(shard, 0, 0xDEADBEEF);
    EXPECT_EQ(FailureOf(shard, true), "Unsupported Steam appinfo shard appinfo_00.vdf: 0xDEADBEEF.");
    EXPECT_EQ(FailureOf(Shard(1) + "x", true), "Invalid Steam appinfo shard sections in appinfo_00.vdf.");
    EXPECT_EQ(FailureOf(Shard(1).substr(0, 43), true), "<end of data>");
}

TEST(AppInfoFile, ShardLayoutFaults)
{
    // Two entries whose first claims 8 extra bytes: the second has no 16 bytes left.
    {
        std::string shard = Shard(2);
        PutU32(shard, 44 + 12, 8);
        EXPECT_EQ(FailureOf(shard, true), "Truncated Steam appinfo index in appinfo_00.vdf.");
    }
    {
        std::string shard = Shard(1);
        PutU32(shard, 44 + 8, 20);
        EXPECT_EQ(FailureOf(shard, true), "Invalid Steam appinfo record 10 in appinfo_00.vdf.");
    }
    {
        std::string shard = Shard(1);
        PutU32(shard, 44 + 4, 1); // offset + length past the records
        EXPECT_EQ(FailureOf(shard, true), "Invalid Steam appinfo record 10 in appinfo_00.vdf.");
    }
    {
        // One record whose length says one byte more than its table: that byte is slack.
        std::string shard = Shard(1) + "z";
        PutU32(shard, 44 + 8, GetU32(shard, 44 + 8) + 1);
        PutU32(shard, 32, GetU32(shard, 32) + 1);
        EXPECT_EQ(FailureOf(shard, true), "Invalid Steam appinfo record length for 10 in appinfo_00.vdf.");
    }
    {
        std::string shard = Shard(1);
        PutU32(shard, 16, 0); // count 0 with a non-empty index
        EXPECT_EQ(FailureOf(shard, true), "Unexpected bytes after the Steam appinfo index in appinfo_00.vdf.");
    }
    EXPECT_TRUE(ReadAll(AppInfoShardWriter().Finish(), true, false).empty());
    EXPECT_EQ(ReadShardStringTable(std::string_view("a\0b\0", 4), 2), (std::vector<std::string_view>{"a", "b"}));
    try {
        ReadShardStringTable(std::string_view("a\0b", 3), 2);
        ADD_FAILURE();
    } catch (const InvalidDataException& e) {
        EXPECT_EQ(e.Message(), "Truncated Steam appinfo shard string table.");
    }
    try {
        ReadShardStringTable(std::string_view("a\0b\0", 4), 1);
        ADD_FAILURE();
    } catch (const InvalidDataException& e) {
        EXPECT_EQ(e.Message(), "Unexpected bytes after the Steam appinfo shard string table.");
    }
}

TEST(AppInfoFile, LegacyRecordFaults)
{
    // A size beyond the file ends the read: the records after it cannot be framed.
    {
        std::string file = Legacy(AppInfoMagic28, 2);
        PutU32(file, 12, 0x7FFFFFF0);
        EXPECT_EQ(FailureOf(file, false), "Invalid Steam appinfo length for 10.");
        PutU32(file, 12, 59); // shorter than the fixed prefix
        EXPECT_EQ(FailureOf(file, false), "Invalid Steam appinfo length for 10.");
    }
    EXPECT_EQ(FailureOf(Legacy(AppInfoMagic27, 1).substr(0, 8 + 4 + 2), false), "Missing Steam appinfo length for 10.");
    EXPECT_EQ(FailureOf(Legacy(AppInfoMagic27, 1).substr(0, Legacy(AppInfoMagic27, 1).size() - 4), false),
              "<end of data>");
    // A record whose table is broken: reported, left out, and the next record still read.
    std::string file = Legacy(AppInfoMagic27, 2);
    file[8 + 8 + 40] = '\x04';
    EXPECT_EQ(FailureOf(file, false), "Unsupported Steam appinfo property type: 4.");
    std::vector<std::uint32_t> failed;
    std::vector<SteamApp> apps;
    AppInfoReadOptions options;
    options.RecordFailed = [&failed](std::uint32_t appId, const std::exception&) { failed.push_back(appId); };
    const LegacyAppInfoResult result =
        ReadLegacyAppInfos(file, "appinfo.vdf", options, [&apps](SteamApp&& app) { apps.push_back(std::move(app)); });
    EXPECT_EQ(failed, std::vector<std::uint32_t>{10});
    EXPECT_EQ(result.FailedRecords, 1u);
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].AppId, 20u);
}

TEST(AppInfoFile, LegacyStringTable)
{
    // The last string may run to the end of the file without its NUL.
    std::string file = Legacy(AppInfoMagic29, 1);
    ASSERT_EQ(file.back(), '\0');
    const std::vector<SteamApp> whole = ReadAll(file, false, true);
    file.pop_back();
    const std::vector<SteamApp> apps = ReadAll(file, false, true);
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(*apps[0].RawTable, *whole[0].RawTable);
    // A count that the remaining bytes cannot hold, an offset outside the file.
    std::string badCount = Legacy(AppInfoMagic29, 1);
    std::uint64_t offset = 0;
    std::memcpy(&offset, badCount.data() + 8, 8);
    PutU32(badCount, static_cast<std::size_t>(offset), 0xFFFFFFFF);
    EXPECT_EQ(FailureOf(badCount, false), "Invalid Steam appinfo string table length.");
    std::string badOffset = Legacy(AppInfoMagic29, 1);
    PutU32(badOffset, 8, static_cast<std::uint32_t>(badOffset.size() + 1));
    EXPECT_EQ(FailureOf(badOffset, false), "<end of data>");
    // An index beyond the table.
    std::string badIndex = Legacy(AppInfoMagic29, 1);
    PutU32(badIndex, static_cast<std::size_t>(offset), 1);
    EXPECT_EQ(FailureOf(badIndex, false), "Invalid Steam appinfo string table index.");
}

TEST(AppInfoFile, CancellationStopsTheRead)
{
    std::atomic<bool> cancel = true;
    AppInfoReadOptions options;
    options.Cancel = &cancel;
    EXPECT_THROW(ReadLegacyAppInfos(Legacy(AppInfoMagic28, 1), "appinfo.vdf", options, [](SteamApp&&) {}),
                 Veyra::Common::OperationCanceledException);
    EXPECT_THROW(ReadAppInfoShard(Shard(1), "appinfo_00.vdf", options, [](SteamApp&&) {}),
                 Veyra::Common::OperationCanceledException);
}

TEST(AppInfoFile, NormalReadsShareEqualMetadataTexts)
{
    // Every app has the OS list "windows,linux" and its own developer.
    SharedTextPool pool;
    AppInfoReadOptions options;
    options.Metadata = &pool;
    std::vector<SteamApp> apps;
    const auto collect = [&apps](SteamApp&& app) { apps.push_back(std::move(app)); };
    ReadLegacyAppInfos(Legacy(AppInfoMagic29, 3), "appinfo.vdf", options, collect);
    ReadAppInfoShard(Shard(2), "appinfo_00.vdf", options, collect);
    ASSERT_EQ(apps.size(), 5u);
    for (const SteamApp& app : apps) {
        EXPECT_EQ(app.OSList, "windows,linux");
        EXPECT_TRUE(app.OSList.SharesInstanceWith(apps[0].OSList));
    }
    EXPECT_EQ(apps[1].Developer, "Dev App2");
    EXPECT_FALSE(apps[1].Developer.SharesInstanceWith(apps[0].Developer));
    EXPECT_TRUE(apps[1].Developer.SharesInstanceWith(apps[4].Developer)); // App2 of the shard
    EXPECT_TRUE(apps[0].Publisher.empty());
    EXPECT_EQ(pool.size(), 4u); // the OS list and three developers
    EXPECT_TRUE(ShareMetadataString(SharedText(), pool).empty());
}

// One instance per text, however many texts and however far apart they repeat.
TEST(AppInfoFile, MetadataPoolKeepsOneInstancePerText)
{
    SharedTextPool pool;
    const SharedText os[] = {pool.Share(std::string_view("windows")), pool.Share(std::string_view("windows,linux"))};
    const auto studio = [](int i) { return "Studio " + std::to_string(i); };
    std::vector<SharedText> first;
    for (int i = 0; i < 20000; ++i) {
        first.push_back(pool.Share(std::string_view(studio(i))));
        // Texts that repeat all the time, and one from long ago.
        ASSERT_TRUE(pool.Share(std::string_view(i % 2 ? "windows,linux" : "windows")).SharesInstanceWith(os[i % 2]));
        ASSERT_TRUE(pool.Share(std::string_view(studio(i / 2))).SharesInstanceWith(first[i / 2])) << i;
    }
    EXPECT_EQ(pool.size(), 20002u);
    for (int i = 0; i < 20000; i += 997) {
        const SharedText again = pool.Share(SharedText(studio(i)));
        EXPECT_TRUE(again.SharesInstanceWith(first[i]));
        EXPECT_EQ(again, studio(i));
    }
    const SharedText fresh("A new one");
    EXPECT_TRUE(pool.Share(fresh).SharesInstanceWith(fresh)); // taken into the pool as it is
    EXPECT_TRUE(pool.Share(std::string_view("A new one")).SharesInstanceWith(fresh));
    EXPECT_EQ(pool.size(), 20003u);
}

namespace {

// Where each record of a legacy file starts (a 0x07564428 one by default).
std::vector<std::size_t> RecordOffsets(const std::string& file, std::size_t first = 8)
{
    std::vector<std::size_t> offsets;
    for (std::size_t pos = first; pos + 8 <= file.size();) {
        std::uint32_t appId = 0, size = 0;
        std::memcpy(&appId, file.data() + pos, 4);
        if (appId == 0)
            break;
        std::memcpy(&size, file.data() + pos + 4, 4);
        offsets.push_back(pos);
        pos += 8 + size;
    }
    return offsets;
}

// Everything a read on `threads` threads hands out, in the order it was handed out.
struct ReadTrace {
    std::vector<std::string> Events; // "app <id> <name> <developer> <launch items>", "failed <id> <message>"
    // How far the input was released, in ranges that follow each other; its steps depend on the
    // threads, so that this is left out of the comparison.
    std::size_t Released = 0;
    bool ReleasedInOrder = true;
    std::size_t FailedRecords = 0;
    std::string Failure; // the message that ended the read, if any

    friend bool operator==(const ReadTrace& a, const ReadTrace& b)
    {
        return a.Events == b.Events && a.ReleasedInOrder == b.ReleasedInOrder && a.FailedRecords == b.FailedRecords &&
               a.Failure == b.Failure;
    }
};

// The bytes of a file written to a temporary folder and read back in blocks of 2^blockShift bytes,
// each freed once a read is past it: reading a block after that is a use after free, which the
// sanitizer reports.
struct BlockFile {
    BlockFile(const std::string& bytes, unsigned blockShift)
    {
        const std::string path = folder / "appinfo.vdf";
        EXPECT_TRUE(Veyra::Common::ReplaceFileAtomically(path, bytes).Ok());
        auto read = FileBlocks::Read(path, std::size_t{1} << 30, blockShift);
        EXPECT_TRUE(read.Ok());
        if (read.Ok())
            blocks = std::move(read.Value());
    }
    LumoraTest::TempFolder folder;
    FileBlocks blocks;
};

// batches: through ReadLegacyAppInfoBatches, each batch's apps traced in order. blockShift: the
// file read in blocks (BlockFile), 0 for in one piece.
ReadTrace TraceRead(const std::string& file, unsigned threads, bool handleFailures, std::size_t cancelAfter = 0,
                    bool batches = false, unsigned blockShift = 0)
{
    std::optional<BlockFile> held;
    if (blockShift != 0)
        held.emplace(file, blockShift);
    const BlockBytes bytes = held ? held->blocks.Bytes() : BlockBytes(file);
    ReadTrace trace;
    SteamAppIdSet installed{30, 7000, 15000};
    std::atomic<bool> cancel = false;
    AppInfoReadOptions options;
    options.Threads = threads;
    options.Installed = &installed;
    options.Cancel = &cancel;
    options.Consumed = [&trace, &held](std::size_t from, std::size_t to, bool heapReuse) {
        trace.ReleasedInOrder = trace.ReleasedInOrder && from == trace.Released && to > from;
        trace.Released = to;
        if (held)
            held->blocks.Release(from, to, heapReuse);
    };
    if (handleFailures)
        options.RecordFailed = [&trace](std::uint32_t appId, const std::exception& failure) {
            trace.Events.push_back("failed " + std::to_string(appId) + " " + failure.what());
        };
    std::size_t published = 0;
    const auto traceApp = [&](const SteamApp& app) {
        trace.Events.push_back("app " + std::to_string(app.AppId) + " " + app.Name + " " + app.Developer.str() + " " +
                               std::to_string(app.LaunchItems ? app.LaunchItems->size() : 99));
        if (++published == cancelAfter)
            cancel = true;
    };
    try {
        const LegacyAppInfoResult result = batches ? ReadLegacyAppInfoBatches(bytes, "appinfo.vdf", options,
                                                                              [&](std::vector<SteamApp>&& apps) {
                                                                                  EXPECT_FALSE(apps.empty());
                                                                                  for (const SteamApp& app : apps)
                                                                                      traceApp(app);
                                                                              })
                                                   : ReadLegacyAppInfos(bytes, "appinfo.vdf", options, traceApp);
        trace.FailedRecords = result.FailedRecords;
    } catch (const std::exception& e) {
        trace.Failure = e.what();
    }
    return trace;
}

// A large file whose records are read on several threads, with broken tables in different runs
// of records (among them the first and the last record), and with a record whose size runs past
// the end as well.
void ThreadTestFiles(std::string& good, std::string& broken, std::string& framing)
{
    good = Legacy(AppInfoMagic28, 2000, std::string(9000, 'x'));
    const std::vector<std::size_t> offsets = RecordOffsets(good);
    ASSERT_EQ(offsets.size(), 2000u);
    broken = good;
    for (const std::size_t record : {0, 299, 300, 1234, 1999})
        broken[offsets[record] + 8 + 60] = '\x04';
    framing = broken;
    PutU32(framing, offsets[1500] + 4, 0x7FFFFFF0);
}

} // namespace

// Large files are read on several threads; what the caller sees - apps, failures, released ranges,
// the message that ends the read - is exactly what a read on one thread gives, in the same order.
TEST(AppInfoFile, ReadsOnSeveralThreadsAsOnOne)
{
    // Bytes after each table make the file large enough for ranges to be given back.
    const std::string good = Legacy(AppInfoMagic28, 2000, std::string(9000, 'x'));
    const std::vector<std::size_t> offsets = RecordOffsets(good);
    ASSERT_EQ(offsets.size(), 2000u);
    // Broken tables in different runs of records, among them the first and the last record.
    std::string broken = good;
    for (const std::size_t record : {0, 299, 300, 1234, 1999})
        broken[offsets[record] + 8 + 60] = '\x04';
    // A record whose size runs past the end: the records before it are still read.
    std::string framing = broken;
    PutU32(framing, offsets[1500] + 4, 0x7FFFFFF0);

    for (const std::string* file : std::initializer_list<const std::string*>{&good, &broken, &framing})
        for (const bool handle : {true, false}) {
            const ReadTrace one = TraceRead(*file, 1, handle);
            for (const unsigned threads : {2u, 4u, 7u})
                EXPECT_EQ(TraceRead(*file, threads, handle), one) << threads << " threads";
        }

    const ReadTrace all = TraceRead(broken, 4, true);
    EXPECT_EQ(all.FailedRecords, 5u);
    EXPECT_EQ(all.Events.size(), 2000u);
    EXPECT_EQ(all.Events[0], "failed 10 Unsupported Steam appinfo property type: 4.");
    EXPECT_EQ(all.Events[1], "app 20 App2 Dev App2 99");
    EXPECT_EQ(all.Events[2], "app 30 App3 Dev App3 2"); // installed: its launch items are read
    EXPECT_TRUE(all.ReleasedInOrder);
    for (const unsigned threads : {1u, 4u}) // behind the read by less than a step of 8 MiB
        EXPECT_GT(TraceRead(good, threads, true).Released, good.size() - (8u << 20)) << threads;
    EXPECT_TRUE(all.Failure.empty());
    const ReadTrace unhandled = TraceRead(broken, 4, false);
    EXPECT_TRUE(unhandled.Events.empty());
    EXPECT_EQ(unhandled.Failure, "Unsupported Steam appinfo property type: 4.");
    const ReadTrace framed = TraceRead(framing, 4, true);
    EXPECT_EQ(framed.Events.size(), 1500u);
    EXPECT_EQ(std::count_if(framed.Events.begin(), framed.Events.end(),
                            [](const std::string& e) { return e.starts_with("failed"); }),
              4);
    EXPECT_EQ(framed.Failure, "Invalid Steam appinfo length for 15010.");

    // Cancelled while the workers are ahead: nothing is published after the cancellation.
    for (const unsigned threads : {1u, 4u}) {
        const ReadTrace cancelled = TraceRead(good, threads, true, 700);
        EXPECT_EQ(cancelled.Events.size(), 700u);
        EXPECT_EQ(cancelled.Failure, "The operation was canceled.");
    }
}

// The batch read hands out the apps, failures, released ranges and final message of the read app by
// app, in the same order, on any number of threads.
TEST(AppInfoFile, BatchReadGivesWhatTheAppReadGives)
{
    std::string good, broken, framing;
    ThreadTestFiles(good, broken, framing);
    ASSERT_FALSE(HasFatalFailure());
    for (const std::string* file : std::initializer_list<const std::string*>{&good, &broken, &framing})
        for (const bool handle : {true, false}) {
            const ReadTrace one = TraceRead(*file, 1, handle);
            for (const unsigned threads : {1u, 2u, 4u, 7u})
                EXPECT_EQ(TraceRead(*file, threads, handle, 0, true), one) << threads << " threads";
        }
    // Cancelled: the batch that was being handed out is the last one.
    for (const unsigned threads : {1u, 4u}) {
        const ReadTrace cancelled = TraceRead(good, threads, true, 700, true);
        EXPECT_GE(cancelled.Events.size(), 700u);
        EXPECT_LT(cancelled.Events.size(), 2000u);
        EXPECT_EQ(cancelled.Failure, "The operation was canceled.");
    }
    // With a pool, the apps read on the workers share its texts all the same.
    SharedTextPool pool;
    AppInfoReadOptions options;
    options.Metadata = &pool;
    options.Threads = 4;
    std::vector<SteamApp> apps;
    ReadLegacyAppInfoBatches(good, "appinfo.vdf", options, [&apps](std::vector<SteamApp>&& batch) {
        std::move(batch.begin(), batch.end(), std::back_inserter(apps));
    });
    ASSERT_EQ(apps.size(), 2000u);
    EXPECT_TRUE(apps[1999].OSList.SharesInstanceWith(apps[0].OSList));
    EXPECT_EQ(apps[1999].Developer, "Dev App2000");
    EXPECT_EQ(pool.size(), 2001u); // the OS list and each developer
}

// A file held in blocks that are freed as the read passes them reads as the file in one piece:
// records, string tables and indexes that span blocks, on one thread and on several, app by app
// and in batches, and a shard whose index names its records in any order.
TEST(AppInfoFile, FileInBlocksReadsAsInOnePiece)
{
    std::string good, broken, framing;
    ThreadTestFiles(good, broken, framing);
    ASSERT_FALSE(HasFatalFailure());
    for (const std::string* file : std::initializer_list<const std::string*>{&good, &broken, &framing})
        for (const unsigned threads : {1u, 4u})
            for (const bool batches : {false, true})
                EXPECT_EQ(TraceRead(*file, threads, true, 0, batches, 10), TraceRead(*file, threads, true, 0, batches))
                    << threads << " threads" << (batches ? ", in batches" : "");
    // Blocks of 16 bytes: every field of the header and the framing spans blocks somewhere.
    for (const std::uint32_t magic : {AppInfoMagic27, AppInfoMagic28, AppInfoMagic29}) {
        const std::string file = Legacy(magic, 40, "tail");
        const ReadTrace whole = TraceRead(file, 1, true);
        EXPECT_EQ(whole.Events.size(), 40u);
        EXPECT_EQ(TraceRead(file, 1, true, 0, false, 4), whole) << std::hex << magic;
        EXPECT_EQ(TraceRead(file, 1, true, 0, true, 4), whole) << std::hex << magic;
    }

    // A header that places the string table among the records (a copy of it ends each record):
    // the blocks its keys are read from are not given back while the read goes on.
    {
        const std::string one = Legacy(AppInfoMagic29, 1);
        std::uint64_t offset = 0;
        std::memcpy(&offset, one.data() + 8, 8);
        const std::string tail = one.substr(offset) + std::string(9000, 'x');
        std::string file = Legacy(AppInfoMagic29, 1000, tail);
        const std::vector<std::size_t> offsets = RecordOffsets(file, 16);
        ASSERT_EQ(offsets.size(), 1000u);
        const std::uint64_t inside = offsets[700] - tail.size();
        std::memcpy(file.data() + 8, &inside, 8);
        const ReadTrace whole = TraceRead(file, 1, true);
        EXPECT_EQ(whole.Events.size(), 1000u);
        EXPECT_EQ(whole.Events[999], "app 10000 App1000 Dev App1000 99");
        EXPECT_LE(whole.Released, inside);
        for (const unsigned shift : {8u, 12u}) // the table copied from several blocks, or read in one
            EXPECT_EQ(TraceRead(file, 1, true, 0, false, shift), whole) << shift;
    }

    // A shard (larger than a step of what is given back) whose index names its records backwards,
    // then the first one again.
    std::string shard = Shard(2000);
    const std::size_t count = GetU32(shard, 16);
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < count; ++i)
        entries.push_back(shard.substr(44 + 16 * i, 16));
    std::reverse(entries.begin(), entries.end());
    entries.back() = entries.front();
    for (std::size_t i = 0; i < count; ++i)
        shard.replace(44 + 16 * i, 16, entries[i]);
    const auto readShard = [](const BlockBytes& bytes, FileBlocks* blocks) {
        std::vector<std::string> events;
        AppInfoReadOptions options;
        options.Consumed = [blocks](std::size_t from, std::size_t to, bool heapReuse) {
            if (blocks)
                blocks->Release(from, to, heapReuse);
        };
        ReadAppInfoShard(bytes, "appinfo_00.vdf", options, [&events](SteamApp&& app) {
            events.push_back(std::to_string(app.AppId) + " " + app.Name + " " + app.Developer.str());
        });
        return events;
    };
    const std::vector<std::string> whole = readShard(shard, nullptr);
    ASSERT_EQ(whole.size(), 2000u);
    EXPECT_EQ(whole.front(), "20000 App2000 Dev App2000");
    EXPECT_EQ(whole.back(), "20000 App2000 Dev App2000");
    for (const unsigned shift : {6u, 12u}) {
        BlockFile held(shard, shift);
        EXPECT_EQ(readShard(held.blocks.Bytes(), &held.blocks), whole) << shift;
    }
}

TEST(AppInfoFile, FileBlocksHoldTheFileOrSayWhyNot)
{
    LumoraTest::TempFolder folder;
    const std::string path = folder / "appinfo.vdf";
    constexpr std::size_t kBlock = 1 << 14;
    std::string bytes(5 * kBlock + 5, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(Veyra::Common::ReplaceFileAtomically(path, bytes).Ok());
    auto read = FileBlocks::Read(path, std::size_t{1} << 20, 14);
    ASSERT_TRUE(read.Ok()) << read.Error().Message;
    FileBlocks& file = read.Value();
    const BlockBytes view = file.Bytes();
    ASSERT_EQ(view.size(), bytes.size());
    std::string scratch;
    EXPECT_EQ(view.Range(0, view.size(), scratch), bytes);
    EXPECT_EQ(view.Range(kBlock - 6, kBlock + 4, scratch), bytes.substr(kBlock - 6, 10));
    EXPECT_EQ(view.Range(kBlock, kBlock + 4, scratch).data(), view.Range(kBlock, kBlock + 1, scratch).data());
    EXPECT_EQ(view.U32At(kBlock - 2), GetU32(bytes, kBlock - 2));
    // Only whole blocks inside the range are freed, into the heap or with their pages handed back:
    // the bytes around them stay as they were.
    file.Release(100, 3 * kBlock);
    file.Release(3 * kBlock, 5 * kBlock - 1, false);
    EXPECT_EQ(view.Range(0, kBlock, scratch), bytes.substr(0, kBlock));
    EXPECT_EQ(view.Range(4 * kBlock, bytes.size(), scratch), bytes.substr(4 * kBlock));
    file.Release(0, bytes.size(), false);

    auto empty = FileBlocks::Read(folder / "none", std::size_t{1} << 20);
    EXPECT_FALSE(empty.Ok());
    EXPECT_NE(empty.Error().Message.find(folder / "none"), std::string::npos) << empty.Error().Message;
    EXPECT_FALSE(FileBlocks::Read(folder.Path(), std::size_t{1} << 20).Ok()); // a folder
    EXPECT_FALSE(FileBlocks::Read(path, 100).Ok()); // too large
    ASSERT_TRUE(Veyra::Common::ReplaceFileAtomically(path, "").Ok());
    auto nothing = FileBlocks::Read(path);
    ASSERT_TRUE(nothing.Ok());
    EXPECT_EQ(nothing.Value().Bytes().size(), 0u);
    EXPECT_TRUE(
        ReadLegacyAppInfos(nothing.Value().Bytes(), "appinfo.vdf", {}, [](SteamApp&&) { ADD_FAILURE(); }).Magic == 0);
}
