// SPDX-License-Identifier: GPL-3.0-or-later
// Update packages on disk: digests checked in one pass, archives unpacked into a folder of their
// own, hostile entries refused with nothing written outside, and the folder digest.
#include "host/update/UpdatePackage.h"

#include "UpdateArchive.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace Veyra::Zentrix::Client::Update;
using UpdateTest::Entry;

namespace {

// Each test gets its own temporary folder, and the package and the unpack target both sit directly
// in it. Whatever an unpack drops beside its target therefore shows up in Leftovers(), and the
// folder goes with the fixture, so tests share no files.
class UpdatePackageTest : public ::testing::Test
{
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }
    // Only a path: no test creates this folder beforehand, because UnpackPackage has to make it
    // and refuses one that exists.
    std::string Target() const { return Path(QStringLiteral("lumora-3.4.1.0")).toStdString(); }
    // Names in the temporary folder other than the package.
    QStringList Leftovers() const
    {
        // Hidden entries must be listed, since the staging folders of an unpack begin with a dot
        // and would otherwise go unnoticed. "package" and "inside" are put there by the tests
        // themselves, so they are taken out below.
        QStringList names = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("package"));
        names.removeAll(QStringLiteral("inside"));
        return names;
    }

    QTemporaryDir dir;
};

TEST_F(UpdatePackageTest, DigestChoiceAndCheckIgnoringLetterCase)
{
    EXPECT_FALSE(ChooseDigest("", "").has_value());
    // 95 digits is one short of the 96 that a SHA-384 digest has in hexadecimal (48 bytes, two
    // digits each), so neither text is usable.
    EXPECT_FALSE(ChooseDigest("abc", std::string(95, 'a')).has_value());
    // With two usable texts the SHA-256 one wins; the next check shows the SHA-384 one chosen when
    // the first has the wrong length.
    EXPECT_EQ(ChooseDigest(std::string(64, 'a'), std::string(96, 'b'))->Kind, DigestKind::Sha256);
    EXPECT_EQ(ChooseDigest("short", std::string(96, 'b'))->Kind, DigestKind::Sha384);

    const QByteArray bytes(300 * 1024, 'x');
    QFile file(Path(QStringLiteral("package")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    std::string sha256 = UpdateTest::HexDigest(bytes, QCryptographicHash::Sha256);
    // toHex() gives lower-case digits, so the match below holds only if the comparison ignores
    // letter case.
    std::transform(sha256.begin(), sha256.end(), sha256.begin(), ::toupper);
    std::vector<float> reports;
    const auto sink = [&reports](float value) { reports.push_back(value); };
    EXPECT_EQ(VerifyFileDigest(file.fileName().toStdString(), {DigestKind::Sha256, sha256}, sink), VerifyResult::Match);
    // At least three reports means something came between the opening 0 and the closing 100. The
    // order check allows equal neighbours but no step back.
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front(), 0.0f);
    EXPECT_EQ(reports.back(), 100.0f);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));

    const std::string sha384 = UpdateTest::HexDigest(bytes, QCryptographicHash::Sha384);
    EXPECT_EQ(VerifyFileDigest(file.fileName().toStdString(), {DigestKind::Sha384, sha384}, {}), VerifyResult::Match);
    // The SHA-384 text is not taken for a SHA-256 one, and one changed digit fails.
    EXPECT_EQ(VerifyFileDigest(file.fileName().toStdString(), {DigestKind::Sha256, sha384}, {}),
              VerifyResult::Mismatch);
    std::string tampered = sha384;
    // Picks a digit that surely differs: a '0' becomes '1' and everything else becomes '0'. The
    // text stays 96 valid digits, so only the comparison itself can turn it down.
    tampered[10] = tampered[10] == '0' ? '1' : '0';
    EXPECT_EQ(VerifyFileDigest(file.fileName().toStdString(), {DigestKind::Sha384, tampered}, {}),
              VerifyResult::Mismatch);
    // A file that cannot be read has a result of its own, so a caller can tell it from a wrong
    // digest.
    EXPECT_EQ(VerifyFileDigest(Path(QStringLiteral("missing")).toStdString(), {DigestKind::Sha256, sha256}, {}),
              VerifyResult::Unreadable);
}

TEST_F(UpdatePackageTest, UnpacksTarGzipAndSevenZipWithModesAndInnerLinks)
{
    for (const bool sevenZip : {false, true}) {
        SCOPED_TRACE(sevenZip ? "7z" : "tar.gz");
        const QString package = Path(QStringLiteral("package"));
        // The awkward but legitimate entries: the root folder itself as "./", a file asking for
        // mode 04777, and a link whose text contains ".." yet resolves to lib inside the folder.
        // None of them may cause a refusal.
        ASSERT_TRUE(UpdateTest::WriteArchive(package,
                                             {{Entry::Folder, "./", "", 0755},
                                              UpdateTest::Executable("lumora", "#!/bin/true\n"),
                                              {Entry::Folder, "lib", "", 0755},
                                              {Entry::File, "lib/libx.so.1", std::string(70000, 'y'), 04777},
                                              {Entry::Symlink, "lib/libx.so", "libx.so.1"},
                                              {Entry::Symlink, "data", "lib/../lib"}},
                                             sevenZip));
        std::vector<float> reports;
        const UnpackResult result =
            UnpackPackage(package.toStdString(), sevenZip ? PackageKind::SevenZip : PackageKind::TarGzip, Target(),
                          [&reports](float value) { reports.push_back(value); });
        ASSERT_TRUE(result.Ok) << result.Error;
        const QDir target(QString::fromStdString(Target()));
        EXPECT_TRUE(QFileInfo(target.filePath(QStringLiteral("lumora"))).isExecutable());
        // Read through the link lib/libx.so, so the 70000 bytes show both that the file is whole
        // and that the link leads to it.
        EXPECT_EQ(UpdateTest::ReadFile(target.filePath(QStringLiteral("lib/libx.so"))).size(), 70000);
        // Set-user-ID and write bits for others never come from a package.
        const QFile::Permissions library = QFileInfo(target.filePath(QStringLiteral("lib/libx.so.1"))).permissions();
        // The entry's mode 04777 has both of these write bits set, so they are absent only if the
        // unpack masks them out.
        EXPECT_FALSE(library & QFile::WriteOther);
        EXPECT_FALSE(library & QFile::WriteGroup);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), 100.0f);
        // Success must leave the target alone beside the package, with no staging folder
        // remaining.
        EXPECT_TRUE(Leftovers() == QStringList{QStringLiteral("lumora-3.4.1.0")})
            << Leftovers().join(u',').toStdString();
        // An existing folder is never unpacked over.
        EXPECT_FALSE(UnpackPackage(package.toStdString(), PackageKind::TarGzip, Target(), {}).Ok);
        // Both rounds unpack to the same target, so without this the 7z round would be refused for
        // an existing folder.
        QDir(QString::fromStdString(Target())).removeRecursively();
    }
}

TEST_F(UpdatePackageTest, EntriesThatLeaveTheFolderRefuseThePackageAndWriteNothing)
{
    // A real folder next to the target for the deep link to aim at: from a/b, "../../inside"
    // climbs out of a, then out of the target, and lands here. It must still be empty after each
    // case.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("inside")));
    const std::string outside = Path(QStringLiteral("outside")).toStdString();
    // The first case puts a good entry before the bad one, so a file already unpacked has to
    // vanish too. In the last, "here/../outside" read as text stays in the folder, but on disk
    // "here" is the folder itself, so ".." is its parent and the file would land outside.
    const struct {
        const char* name;
        std::vector<Entry> entries;
    } cases[] = {
        {"dot-dot", {UpdateTest::Executable("lumora", "x"), {Entry::File, "../outside", "evil"}}},
        {"nested dot-dot", {{Entry::File, "lib/../../outside", "evil"}}},
        {"absolute", {{Entry::File, outside, "evil"}}},
        {"link to an absolute path", {{Entry::Symlink, "lib", dir.path().toStdString()}}},
        {"link up and out", {{Entry::Symlink, "up", "../outside"}}},
        {"deep link out", {{Entry::Folder, "a", "", 0755}, {Entry::Symlink, "a/b", "../../inside"}}},
        {"hard link out", {{Entry::Hardlink, "copy", "../outside"}}},
        {"write through an inner link", {{Entry::Symlink, "here", "."}, {Entry::File, "here/../outside", "evil"}}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        const QString package = Path(QStringLiteral("package"));
        QFile::remove(package);
        ASSERT_TRUE(UpdateTest::WriteArchive(package, item.entries));
        const UnpackResult result = UnpackPackage(package.toStdString(), PackageKind::TarGzip, Target(), {});
        EXPECT_FALSE(result.Ok);
        EXPECT_FALSE(result.Error.empty());
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(outside)));
        EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u',').toStdString();
        EXPECT_TRUE(QDir(Path(QStringLiteral("inside"))).isEmpty());
    }
}

TEST_F(UpdatePackageTest, TruncatedOrForeignPackagesLeaveNoFolder)
{
    const QString package = Path(QStringLiteral("package"));
    ASSERT_TRUE(UpdateTest::WriteArchive(
        package, {UpdateTest::Executable("lumora", "x"), {Entry::File, "big", std::string(200000, 'q')}}));
    QByteArray bytes = UpdateTest::ReadFile(package);
    QFile file(package);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The first half still begins as a proper gzip stream, so the failure comes from data that
    // ends early and not from an unknown format.
    file.write(bytes.left(bytes.size() / 2));
    file.close();
    EXPECT_FALSE(UnpackPackage(package.toStdString(), PackageKind::TarGzip, Target(), {}).Ok);
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u',').toStdString();

    // Bytes that are no archive of the kind given.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not an archive at all");
    file.close();
    EXPECT_FALSE(UnpackPackage(package.toStdString(), PackageKind::SevenZip, Target(), {}).Ok);
    EXPECT_FALSE(UnpackPackage(package.toStdString(), static_cast<PackageKind>(263), Target(), {}).Ok);
    EXPECT_TRUE(Leftovers().isEmpty());
}

TEST_F(UpdatePackageTest, UnpacksThatEarlierRunsLeftGoAndOneStillRunningStays)
{
    QDir root(dir.path());
    // Left by runs killed while unpacking, one of another version.
    for (const char* name : {".lumora-3.4.1.0.partial-a1B2c3", ".lumora-9.7.0.0.partial-zzzzzz"}) {
        // The payload sits one level down, so clearing these folders has to be recursive.
        ASSERT_TRUE(root.mkpath(QString::fromLatin1(name) + QStringLiteral("/sub")));
        QFile file(root.filePath(QString::fromLatin1(name) + QStringLiteral("/sub/payload")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'p'));
    }
    // One an unpack holds, names that are not ours to remove and a link to a folder of the person's.
    ASSERT_TRUE(root.mkdir(QStringLiteral(".lumora-3.5.0.0.partial-Held00")));
    // An flock lock belongs to the open file description, not to the process. A second open of the
    // folder by the unpack code therefore meets this lock as a conflict, which lets one process
    // play both the running unpack and the new one.
    const int held =
        ::open(QFile::encodeName(root.filePath(QStringLiteral(".lumora-3.5.0.0.partial-Held00"))).constData(),
               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ASSERT_TRUE(root.mkdir(QStringLiteral("kept")));
    ASSERT_TRUE(root.mkdir(QStringLiteral(".notes.partial-short")));
    // A person's folders of the same outline, with their files: not an update's staging folder.
    for (const char* name : {".notes.partial-Qw34Er", ".lumora-notes.partial-Qw34Er", ".lumora-9..1.partial-Qw34Er",
                             ".lumora-9.7.0.0.partial-Qw-4Er"}) {
        // Each name misses the staging pattern in one place: another prefix, a word for the
        // version, an empty version part ("9..1"), or a '-' within the six-character ending.
        // Compare ".lumora-9.7.0.0.partial-zzzzzz" above, which does go.
        ASSERT_TRUE(root.mkpath(QString::fromLatin1(name) + QStringLiteral("/mine")));
    }
    // Neither the link nor the folder behind it may be removed; "kept" is checked again at the
    // end.
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("kept")), root.filePath(QStringLiteral(".x.partial-linked"))));

    const QString package = Path(QStringLiteral("package"));
    ASSERT_TRUE(UpdateTest::WriteArchive(package, {UpdateTest::Executable("lumora", "x")}));
    // No clean-up is called here: the unpack itself removes the two abandoned folders, which is
    // why they are absent from the list below.
    ASSERT_TRUE(UnpackPackage(package.toStdString(), PackageKind::TarGzip, Target(), {}).Ok);
    QStringList left = Leftovers();
    // Sorted by character code, so the comparison does not depend on the order in which the folder
    // was listed.
    left.sort();
    EXPECT_EQ(
        left,
        (QStringList{QStringLiteral(".lumora-3.5.0.0.partial-Held00"), QStringLiteral(".lumora-9..1.partial-Qw34Er"),
                     QStringLiteral(".lumora-9.7.0.0.partial-Qw-4Er"), QStringLiteral(".lumora-notes.partial-Qw34Er"),
                     QStringLiteral(".notes.partial-Qw34Er"), QStringLiteral(".notes.partial-short"),
                     QStringLiteral(".x.partial-linked"), QStringLiteral("kept"), QStringLiteral("lumora-3.4.1.0")}));
    // Once its unpack has ended, the start's clean-up takes it too.
    ::close(held);
    // Closing the only descriptor released the lock, so exactly this one folder now counts as left
    // over; the look-alikes are still there and are not counted.
    EXPECT_EQ(RemoveLeftoverUnpacks(dir.path().toStdString()), 1);
    EXPECT_TRUE(QFileInfo(root.filePath(QStringLiteral("kept"))).isDir());
}

TEST_F(UpdatePackageTest, APackageThatUnpacksToMoreThanItsBoundLeavesNothing)
{
    const QString package = Path(QStringLiteral("package"));
    ASSERT_TRUE(UpdateTest::WriteArchive(
        package, {UpdateTest::Executable("lumora", "x"), {Entry::File, "zeros", std::string(4 * 1024 * 1024, '\0')}}));
    // Proves that the package file is far below the 1 MiB bound passed next, so the refusal can
    // only come from counting unpacked bytes: 4 MiB of zeros against 1 MiB.
    ASSERT_LT(QFileInfo(package).size(), 64 * 1024);
    const UnpackResult result = UnpackPackage(package.toStdString(), PackageKind::TarGzip, Target(), {}, 1024 * 1024);
    EXPECT_FALSE(result.Ok);
    // The error has to name the entry that went over the bound.
    EXPECT_NE(result.Error.find("zeros"), std::string::npos) << result.Error;
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u',').toStdString();
}

TEST_F(UpdatePackageTest, FolderDigestFollowsContentNamesModesAndLinks)
{
    const QDir folder(Path(QStringLiteral("folder")));
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("sub"))));
    // The file is closed, and so flushed, when the lambda returns; the digest taken afterwards
    // sees the full content. A failed ASSERT leaves only the lambda, not the test.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    write(QStringLiteral("a"), "one");
    write(QStringLiteral("sub/b"), "two");
    ASSERT_TRUE(QFile::link(QStringLiteral("a"), folder.filePath(QStringLiteral("link"))));
    const auto digest = [&] { return FolderDigest(folder.path().toStdString()); };
    const std::optional<std::string> first = digest();
    ASSERT_TRUE(first.has_value());
    // 48 raw bytes, the length of a SHA-384 digest, not its 96 hexadecimal digits.
    EXPECT_EQ(first->size(), 48u);
    EXPECT_EQ(digest(), first);

    // Same length as "one", so a digest built from names and sizes alone would not change.
    write(QStringLiteral("a"), "One");
    const auto changedContent = digest();
    EXPECT_NE(changedContent, first);
    // The content stays "One" and the owner's execute bit is added, so the mode must be part of
    // the digest.
    QFile::setPermissions(folder.filePath(QStringLiteral("a")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_NE(digest(), changedContent);
    // A fresh starting point, so that the next difference comes from the link alone.
    const auto beforeLink = digest();
    QFile::remove(folder.filePath(QStringLiteral("link")));
    // The link keeps its name and only points elsewhere, so the digest must cover more than the
    // link's name.
    ASSERT_TRUE(QFile::link(QStringLiteral("sub/b"), folder.filePath(QStringLiteral("link"))));
    EXPECT_NE(digest(), beforeLink);
    // A missing folder gives no digest at all, so it cannot be mistaken for an empty one.
    EXPECT_FALSE(FolderDigest(Path(QStringLiteral("missing")).toStdString()).has_value());
}

} // namespace
