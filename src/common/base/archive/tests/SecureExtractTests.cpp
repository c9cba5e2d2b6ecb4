// SPDX-License-Identifier: GPL-3.0-or-later
// Unpacking archives made by the tests into real temporary folders.
#include "common/base/archive/SecureExtract.h"

#include "TempFolder.h"
#include "TestArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

using namespace Veyra::Common;
using LumoraTest::ArchiveBytes;
using LumoraTest::ArchiveEntry;
using LumoraTest::TempFolder;
using LumoraTest::TestArchiveFormat;
namespace fs = std::filesystem;

namespace {

// Each test packs a list of entries in memory with ArchiveBytes, unpacks the bytes into a fresh
// temporary folder, and then checks both the returned result and what really lies on disk. Most go
// through Extract, which turns the test's format into the extractor's own and sets whether links
// are allowed; tests that need size bounds, progress or a descriptor fill in ExtractOptions
// themselves. Slurp and Mode read the outcome back through the file system, so a result that
// claims success is not taken at its word. Failures are compared by kind and, where it matters, by
// the name of the entry that caused them.
ArchiveFormat Extractor(TestArchiveFormat format)
{
    // Zip leaves the switch and shares the final return, so the function returns a value on every
    // path, even for a number outside the enum.
    switch (format) {
    case TestArchiveFormat::TarGzip:
        return ArchiveFormat::TarGzip;
    case TestArchiveFormat::SevenZip:
        return ArchiveFormat::SevenZip;
    case TestArchiveFormat::Zip:
        break;
    }
    return ArchiveFormat::Zip;
}

// Links are refused unless the caller asks for them. The bounds on bytes and entries keep the
// defaults of ExtractOptions, so tests of those bounds do not use this helper.
ExtractResult Extract(const std::string& bytes, const std::string& folder, TestArchiveFormat format,
                      bool allowLinks = false)
{
    ExtractOptions options;
    options.Format = Extractor(format);
    options.AllowLinks = allowLinks;
    return ExtractArchiveBytes(bytes.data(), bytes.size(), folder, options);
}

std::string Slurp(const std::string& path)
{
    // A file that cannot be opened reads as an empty string instead of throwing, so a missing file
    // shows up as a failed comparison with the expected content.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

mode_t Mode(const std::string& path)
{
    struct stat info {
    };
    // lstat reports a link itself and not its target. A path that does not exist gives 0, which
    // cannot equal an expected mode such as 0755.
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

} // namespace

TEST(SecureExtract, UnpacksEachFormatWithoutSetIdOrWorldWritableBits)
{
    for (const auto format : {TestArchiveFormat::TarGzip, TestArchiveFormat::SevenZip, TestArchiveFormat::Zip}) {
        SCOPED_TRACE(static_cast<int>(format));
        TempFolder folder;
        // The entries cover odd but harmless spellings: "./" is the target folder itself, and
        // "./data//notes.txt" has a doubled slash and no entry for its parent folder, yet must
        // land at data/notes.txt.
        const std::string bytes = ArchiveBytes({{ArchiveEntry::Folder, "./", "", 0755},
                                                {ArchiveEntry::Folder, "bin", "", 0777},
                                                {ArchiveEntry::File, "bin/tool", "#!/bin/sh\n", 06777},
                                                {ArchiveEntry::File, "./data//notes.txt", std::string(70000, 'n')}},
                                               format);
        ASSERT_FALSE(bytes.empty());
        const ExtractResult result = Extract(bytes, folder.Path(), format);
        ASSERT_TRUE(result.Ok()) << result.Entry << ": " << result.Detail;
        EXPECT_EQ(Slurp(folder / "bin/tool"), "#!/bin/sh\n");
        EXPECT_EQ(Slurp(folder / "data/notes.txt"), std::string(70000, 'n'));
        // The mask 07777 drops the file type and keeps the set-id, sticky and permission bits. The
        // packed 06777 must lose both set-id bits (06000) and write access for group and others
        // (0022), which leaves 0755.
        EXPECT_EQ(Mode(folder / "bin/tool") & 07777, 0755U);
        EXPECT_EQ(Mode(folder / "bin") & 0002, 0U);
    }
}

TEST(SecureExtract, LinksInsideTheFolderOnlyWhenAllowed)
{
    TempFolder folder;
    // A symlink's target is read from the link's own folder, so "libx.so.1" means lib/libx.so.1. A
    // hard link's target is a name counted from the top of the archive, hence the full
    // "lib/libx.so.1".
    const std::string bytes = ArchiveBytes({{ArchiveEntry::Folder, "lib", "", 0755},
                                            {ArchiveEntry::File, "lib/libx.so.1", "elf"},
                                            {ArchiveEntry::Symlink, "lib/libx.so", "libx.so.1"},
                                            {ArchiveEntry::Hardlink, "copy", "lib/libx.so.1"}},
                                           TestArchiveFormat::TarGzip);
    ASSERT_TRUE(Extract(bytes, folder.Path(), TestArchiveFormat::TarGzip, true).Ok());
    // The stored target text is compared, so a link rewritten to an absolute path would fail here
    // even if it led to the same file.
    EXPECT_EQ(fs::read_symlink(folder / "lib/libx.so"), "libx.so.1");
    EXPECT_EQ(Slurp(folder / "copy"), "elf");

    TempFolder refusing;
    const ExtractResult refused = Extract(bytes, refusing.Path(), TestArchiveFormat::TarGzip);
    EXPECT_EQ(refused.Failure, ExtractFailure::UnsupportedEntry);
    // The symlink is the first link in archive order, so it is the entry named; the hard link
    // behind it is not the one reported.
    EXPECT_EQ(refused.Entry, "lib/libx.so");
}

TEST(SecureExtract, EntriesThatWouldLeaveTheFolderAreRefused)
{
    TempFolder outside;
    // This absolute path serves twice: as the entry name in the "absolute" case and as the place
    // that must still be empty after every case.
    const std::string escape = outside / "escaped";
    // The first four cases have a bad entry name: "a/../../escaped" goes one folder down and two
    // up, ending one above the target. In the link cases the entry's own name is fine and only its
    // target leads out, so the expected failure differs.
    const struct {
        const char* label;
        ArchiveEntry entry;
        ExtractFailure failure;
    } cases[] = {
        {"dot-dot", {ArchiveEntry::File, "../escaped", "evil"}, ExtractFailure::UnsafeName},
        {"nested dot-dot", {ArchiveEntry::File, "a/../../escaped", "evil"}, ExtractFailure::UnsafeName},
        {"absolute", {ArchiveEntry::File, escape, "evil"}, ExtractFailure::UnsafeName},
        {"backslash", {ArchiveEntry::File, "..\\escaped", "evil"}, ExtractFailure::UnsafeName},
        {"link to an absolute path", {ArchiveEntry::Symlink, "up", outside.Path()}, ExtractFailure::LinkOutside},
        {"link up and out", {ArchiveEntry::Symlink, "up", "../escaped"}, ExtractFailure::LinkOutside},
        {"hard link out", {ArchiveEntry::Hardlink, "copy", "../escaped"}, ExtractFailure::LinkOutside},
        {"fifo", {ArchiveEntry::Fifo, "pipe", ""}, ExtractFailure::UnsupportedEntry},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.label);
        TempFolder inside;
        // Links are allowed here, so a refused link is refused for where it points and not for
        // being a link. The fifo shows that allowing links admits no other special entries.
        const ExtractResult result = Extract(ArchiveBytes({item.entry}, TestArchiveFormat::TarGzip), inside.Path(),
                                             TestArchiveFormat::TarGzip, true);
        EXPECT_EQ(result.Failure, item.failure);
        EXPECT_EQ(result.Entry, item.entry.name);
        // symlink_status does not follow links, so even a dangling link left at this path would
        // count as existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(escape)));
        EXPECT_FALSE(fs::exists(fs::symlink_status(inside / "pipe")));
    }
}

TEST(SecureExtract, WritingThroughAnEarlierLinkOrOverAnEarlierFileFails)
{
    TempFolder outside;
    TempFolder inside;
    // "here" points at the folder itself, so "here/../escaped" is inside by its name but lands
    // outside once the link is followed: the name check refuses it before libarchive's flags.
    const std::string throughLink =
        ArchiveBytes({{ArchiveEntry::Symlink, "here", "."}, {ArchiveEntry::File, "here/../escaped", "evil"}},
                     TestArchiveFormat::TarGzip);
    EXPECT_FALSE(Extract(throughLink, inside.Path(), TestArchiveFormat::TarGzip, true).Ok());
    // With the link followed, "here/.." is the parent of the target folder, so that is where a
    // stray file would appear.
    EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(inside.Path()).parent_path() / "escaped")));

    TempFolder twice;
    // Two entries share one name. The second must fail instead of replacing the first, and the
    // file already written stays in place with its content after the failure.
    const std::string duplicate =
        ArchiveBytes({{ArchiveEntry::File, "a", "first"}, {ArchiveEntry::File, "a", "second"}}, TestArchiveFormat::Zip);
    const ExtractResult result = Extract(duplicate, twice.Path(), TestArchiveFormat::Zip);
    EXPECT_EQ(result.Failure, ExtractFailure::WriteFailed);
    EXPECT_EQ(Slurp(twice / "a"), "first");
}

TEST(SecureExtract, DamagedOrForeignBytesFailWithLibarchivesWords)
{
    const std::string good =
        ArchiveBytes({{ArchiveEntry::File, "big", std::string(200000, 'q')}}, TestArchiveFormat::TarGzip);
    // Half of a valid archive starts correctly and breaks off later, while the run of 'x' has no
    // valid start at all.
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {{"truncated", good.substr(0, good.size() / 2)}, {"not an archive", std::string(4096, 'x')}};
    for (const auto& item : cases) {
        SCOPED_TRACE(item.label);
        TempFolder folder;
        const ExtractResult result = Extract(item.bytes, folder.Path(), TestArchiveFormat::TarGzip);
        // Either kind is accepted, because the damage may show when the archive is opened or only
        // once its data is read.
        EXPECT_TRUE(result.Failure == ExtractFailure::Damaged || result.Failure == ExtractFailure::OpenFailed);
        EXPECT_FALSE(result.Detail.empty());
    }
}

TEST(SecureExtract, ReadsFromADescriptorWithProgressUpToTheWhole)
{
    TempFolder folder;
    const std::string bytes = ArchiveBytes(
        {{ArchiveEntry::File, "a", std::string(100000, 'a')}, {ArchiveEntry::File, "b", std::string(100000, 'b')}},
        TestArchiveFormat::SevenZip);
    const std::string path = folder / "package.7z";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened for reading below.
    std::ofstream(path, std::ios::binary) << bytes;
    fs::create_directory(folder / "out");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::vector<float> seen;
    ExtractOptions options;
    options.Format = ArchiveFormat::SevenZip;
    options.SourceSize = bytes.size();
    // The callback holds a reference to seen, so the vector must outlive the extraction call.
    options.Progress = [&seen](float percent) { seen.push_back(percent); };
    // The test opened the descriptor and closes it itself, before the first assertion that could
    // leave the function early.
    const ExtractResult result = ExtractArchiveFile(fd, folder / "out", options);
    ::close(fd);
    ASSERT_TRUE(result.Ok()) << result.Detail;
    EXPECT_EQ(Slurp(folder / "out/b"), std::string(100000, 'b'));
    // This archive of two files gives exactly three progress calls. The first two may not go
    // backwards, and the last must report the whole.
    ASSERT_EQ(seen.size(), 3U);
    EXPECT_LE(seen[0], seen[1]);
    EXPECT_FLOAT_EQ(seen.back(), 100.0F);
}

TEST(SecureExtract, AnArchiveThatUnpacksToMoreThanItsBoundIsRefusedAsTheDataComes)
{
    // 8 MiB of zeros pack into a few kilobytes; the bound counts what is written, not what the
    // headers say (a streamed zip entry gives no size).
    const std::string zeros(8 * 1024 * 1024, '\0');
    // The byte bound is inclusive: 8388608 bytes pass a bound of 8388608 and fail one of 8388607.
    // Two files of 600000 bytes each fit under 1000000 but make 1200000 together. The last case
    // uses empty files, so only the entry count, 3 against 2, can refuse it.
    const struct {
        const char* label;
        std::vector<ArchiveEntry> entries;
        std::uint64_t maxBytes;
        std::uint64_t maxEntries;
        bool ok;
    } cases[] = {
        {"data within the bound", {{ArchiveEntry::File, "zeros", zeros}}, zeros.size(), 10, true},
        {"one byte over", {{ArchiveEntry::File, "zeros", zeros}}, zeros.size() - 1, 10, false},
        {"spread over files",
         {{ArchiveEntry::File, "a", zeros.substr(0, 600000)}, {ArchiveEntry::File, "b", zeros.substr(0, 600000)}},
         1000000,
         10,
         false},
        {"too many entries",
         {{ArchiveEntry::File, "a", ""}, {ArchiveEntry::File, "b", ""}, {ArchiveEntry::File, "c", ""}},
         1000,
         2,
         false},
    };
    for (const auto format : {TestArchiveFormat::TarGzip, TestArchiveFormat::SevenZip, TestArchiveFormat::Zip}) {
        for (const auto& item : cases) {
            SCOPED_TRACE(std::string(item.label) + " " + std::to_string(static_cast<int>(format)));
            const std::string bytes = ArchiveBytes(item.entries, format);
            // The packed size must stay below 524288 bytes, which shows that the bound is measured
            // on the unpacked data and not on the archive.
            ASSERT_LT(bytes.size(), zeros.size() / 16);
            TempFolder folder;
            ExtractOptions options;
            options.Format = Extractor(format);
            options.MaxTotalBytes = item.maxBytes;
            options.MaxEntries = item.maxEntries;
            const ExtractResult result = ExtractArchiveBytes(bytes.data(), bytes.size(), folder.Path(), options);
            EXPECT_EQ(result.Ok(), item.ok) << result.Entry;
            if (!item.ok) {
                EXPECT_EQ(result.Failure, ExtractFailure::TooLarge);
                EXPECT_FALSE(result.Entry.empty());
            }
        }
    }
}

TEST(SecureExtract, SparseMembersCountWithTheirHoles)
{
    // A few bytes of tar stand for files of gigabytes: each member counts with all it holds, so
    // members each under the bound cannot pass it together, nor a hole after the last data.
    constexpr std::uint64_t Bound = 1'000'000;
    // Each member holds four real bytes, "data", so its full length is the hole before, plus 4,
    // plus the hole after.
    const auto sparse = [](const char* name, std::uint64_t before, std::uint64_t after = 0) {
        ArchiveEntry entry{ArchiveEntry::File, name, "data"};
        entry.holeBefore = before;
        entry.holeAfter = after;
        return entry;
    };
    // Worked against the bound of 1000000: one member is 600004 and passes; a second brings
    // 1200008 and fails. A trailing hole of 1000000 plus 4 bytes is over by 4. The fourth case
    // adds 400014 and 400004 to 800018 and passes. The last uses holes of 6 GiB, beyond what 32
    // bits can count.
    const struct {
        const char* label;
        std::vector<ArchiveEntry> entries;
        bool ok;
    } cases[] = {
        {"one member within the bound", {sparse("a", 600'000)}, true},
        {"members each within the bound, together over it",
         {sparse("a", 600'000), sparse("b", 600'000), sparse("c", 600'000)},
         false},
        {"a hole after the data, over the bound", {sparse("a", 0, Bound)}, false},
        {"a hole after the data, within the bound", {sparse("a", 10, 400'000), sparse("b", 400'000)}, true},
        {"gigabytes of holes", {sparse("a", std::uint64_t{6} << 30), sparse("b", std::uint64_t{6} << 30)}, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.label);
        const std::string bytes = ArchiveBytes(item.entries, TestArchiveFormat::TarGzip);
        ASSERT_FALSE(bytes.empty());
        ASSERT_LT(bytes.size(), 4096u);
        TempFolder folder;
        ExtractOptions options;
        options.Format = ArchiveFormat::TarGzip;
        options.MaxTotalBytes = Bound;
        const ExtractResult result = ExtractArchiveBytes(bytes.data(), bytes.size(), folder.Path(), options);
        EXPECT_EQ(result.Ok(), item.ok) << result.Entry;
        if (item.ok) {
            for (const ArchiveEntry& entry : item.entries) {
                // file_size gives the file's length with its holes, not the disk space used, so a
                // hole dropped at either end would show as a shorter file.
                EXPECT_EQ(fs::file_size(folder.Path() + "/" + entry.name),
                          entry.holeBefore + entry.data.size() + entry.holeAfter);
            }
        } else {
            EXPECT_EQ(result.Failure, ExtractFailure::TooLarge);
        }
    }
}
