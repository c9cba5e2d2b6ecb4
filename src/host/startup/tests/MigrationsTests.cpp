// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up migrations over real folders: which steps a previous version runs and what each
// step moves or deletes.
#include "host/startup/Migrations.h"

#include "common/core/common/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Veyra::Zentrix::Client::Migrations;

// Checks the migrations on a temporary tree with the folders AppData, Cache and Base. Apart from
// the test on version parsing, the tests fill the tree with old files, run Migrations::Up or a
// single step, and look at what moved, vanished or stayed. Up takes its input from a Context: the
// version history, two flags and the three folders. googletest builds a new fixture for each test,
// so root starts empty and nothing carries over from one test to the next.
class MigrationsTest : public ::testing::Test
{
protected:
    // Also called by hand for each case of a table test, after root has been swapped for an empty
    // folder.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        for (const char* folder : {"AppData", "Cache", "Base"}) {
            ASSERT_TRUE(QDir(root.path()).mkpath(QLatin1String(folder)));
        }
    }

    QString Path(const QString& relative) const { return QDir(root.path()).filePath(relative); }

    void Write(const QString& relative, const QByteArray& content = "x") const
    {
        QDir().mkpath(QFileInfo(Path(relative)).absolutePath());
        QFile file(Path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QByteArray Read(const QString& relative) const
    {
        QFile file(Path(relative));
        // A missing file reads like an empty one, so the tests write content wherever they compare
        // it.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    bool Exists(const QString& relative) const { return QFileInfo::exists(Path(relative)); }

    // Leftovers of an old version in every place the migrations look at.
    void OldLayout() const
    {
        Write(QStringLiteral("Cache/Scripts/cached.js"));
        Write(QStringLiteral("Base/Bin/old.dll"));
        Write(QStringLiteral("AppData/Scripts/user.js"), "user script");
        Write(QStringLiteral("Cache/Scripts/build.js"));
        Write(QStringLiteral("AppData/Lumorakit.Certificate.cer"), "cer");
        Write(QStringLiteral("AppData/Lumorakit.Certificate.pfx"), "pfx");
        Write(QStringLiteral("AppData/LOCAL_ACCELERATE.json"));
    }

    // The defaults describe the first launch of an unpackaged build, so a test usually gives the
    // history alone.
    Migrations::Context Context(const QStringList& history, bool firstLaunch = true, bool packaged = false) const
    {
        Migrations::Context context;
        context.VersionHistory = history;
        context.IsFirstLaunchOfVersion = firstLaunch;
        context.IsPackaged = packaged;
        context.AppDataDirectory = Path(QStringLiteral("AppData"));
        context.CacheDirectory = Path(QStringLiteral("Cache"));
        context.BaseDirectory = Path(QStringLiteral("Base"));
        return context;
    }

    QTemporaryDir root;
};

// The entry before the last must be a plain version of two or more numeric parts; otherwise, or
// when the history has one entry, there is no previous version. So 3 alone and 3.0.1-rc both give
// nullopt, and 1.0 in the second case is passed over for 3.0.10.
TEST_F(MigrationsTest, PreviousVersionIsTheEntryBeforeTheLast)
{
    EXPECT_EQ(Migrations::PreviousVersion({QStringLiteral("2.5.0.0"), QStringLiteral("3.4.0.0")}),
              QVersionNumber({2, 5, 0, 0}));
    EXPECT_EQ(Migrations::PreviousVersion({QStringLiteral("1.0"), QStringLiteral("3.0.10"), QStringLiteral("3.4.0")}),
              QVersionNumber(3, 0, 10));
    EXPECT_EQ(Migrations::PreviousVersion({QStringLiteral("3.4.0.0")}), std::nullopt);
    EXPECT_EQ(Migrations::PreviousVersion({QStringLiteral("beta"), QStringLiteral("3.4.0.0")}), std::nullopt);
    EXPECT_EQ(Migrations::PreviousVersion({QStringLiteral("3"), QStringLiteral("3.4.0.0")}), std::nullopt);
    EXPECT_EQ(Migrations::PreviousVersion({QStringLiteral("3.0.1-rc"), QStringLiteral("3.4.0.0")}), std::nullopt);
    // Parts compare as numbers.
    EXPECT_LT(QVersionNumber(3, 0, 10), QVersionNumber(3, 0, 207));
}

TEST_F(MigrationsTest, UpdateFromAnOldVersionRunsEveryStep)
{
    OldLayout();
    Migrations::Up(Context({QStringLiteral("2.5.0.0"), QStringLiteral("3.4.0.0")}));

    EXPECT_FALSE(Exists(QStringLiteral("Cache/Scripts")));
    EXPECT_FALSE(Exists(QStringLiteral("Base/Bin")));
    EXPECT_FALSE(Exists(QStringLiteral("AppData/Scripts")));
    EXPECT_EQ(Read(QStringLiteral("AppData/Plugins/Accelerator/Scripts/user.js")), "user script");
    // The cache's scripts were deleted by the first step before the third could move them.
    EXPECT_FALSE(Exists(QStringLiteral("Cache/Plugins/Accelerator/BuildScripts")));
    EXPECT_EQ(Read(QStringLiteral("AppData/Plugins/Accelerator/Lumorakit.Certificate.cer")), "cer");
    EXPECT_EQ(Read(QStringLiteral("AppData/Plugins/Accelerator/Lumorakit.Certificate.pfx")), "pfx");
    EXPECT_FALSE(Exists(QStringLiteral("AppData/Lumorakit.Certificate.cer")));
    EXPECT_FALSE(Exists(QStringLiteral("AppData/Lumorakit.Certificate.pfx")));
    EXPECT_FALSE(Exists(QStringLiteral("AppData/LOCAL_ACCELERATE.json")));
}

TEST_F(MigrationsTest, StepsRunOnlyBelowTheirVersions)
{
    struct Case {
        const char* previous;
        bool firstLaunch;
        bool packaged;
        bool scriptCacheDeleted;
        bool binDeleted;
        bool scriptsMoved;
        bool certificatesMoved;
    };
    const Case cases[] = {
        {"2.7.0.0", true, false, false, true, true, true},
        {"2.7.0.0", true, true, false, false, true, true}, // a packaged build keeps "Bin"
        {"3.0.10.0", true, false, false, false, false, true},
        {"3.0.207.0", true, false, false, false, false, false},
        {"2.5.0.0", false, false, false, false, false, false}, // the same version started again
    };
    for (const Case& c : cases) {
        // Each case starts on an empty tree. The swap hands the previous folder to caseRoot, which
        // deletes it at the end of the iteration; SetUp then recreates the three base folders.
        QTemporaryDir caseRoot;
        root.swap(caseRoot);
        SetUp();
        OldLayout();
        Migrations::Up(
            Context({QString::fromLatin1(c.previous), QStringLiteral("3.4.0.0")}, c.firstLaunch, c.packaged));
        const bool cacheScriptMoved = Exists(QStringLiteral("Cache/Plugins/Accelerator/BuildScripts/cached.js"));
        EXPECT_EQ(!Exists(QStringLiteral("Cache/Scripts/cached.js")) && !cacheScriptMoved, c.scriptCacheDeleted)
            << c.previous;
        EXPECT_EQ(cacheScriptMoved, c.scriptsMoved) << c.previous;
        EXPECT_EQ(!Exists(QStringLiteral("Base/Bin")), c.binDeleted) << c.previous;
        EXPECT_EQ(Exists(QStringLiteral("AppData/Plugins/Accelerator/Scripts/user.js")), c.scriptsMoved) << c.previous;
        EXPECT_EQ(Exists(QStringLiteral("AppData/Plugins/Accelerator/Lumorakit.Certificate.pfx")), c.certificatesMoved)
            << c.previous;
        EXPECT_EQ(Exists(QStringLiteral("AppData/Lumorakit.Certificate.pfx")), !c.certificatesMoved) << c.previous;
    }
}

TEST_F(MigrationsTest, FreshInstallationRunsNothing)
{
    OldLayout();
    // One entry means no previous version, so nothing runs even though this is a first launch and
    // the old files are there.
    Migrations::Up(Context({QStringLiteral("3.4.0.0")}));
    EXPECT_TRUE(Exists(QStringLiteral("Base/Bin/old.dll")));
    EXPECT_TRUE(Exists(QStringLiteral("AppData/Lumorakit.Certificate.pfx")));
}

TEST_F(MigrationsTest, ScriptsFolderStaysWhenTheTargetExists)
{
    Write(QStringLiteral("AppData/Scripts/old.js"));
    Write(QStringLiteral("AppData/Plugins/Accelerator/Scripts/new.js"));
    // Calls the step directly, without a version check. With the target folder present it neither
    // merges nor deletes: the old script stays where it is.
    Migrations::MoveDirByScripts(Path(QStringLiteral("AppData")));
    EXPECT_TRUE(Exists(QStringLiteral("AppData/Scripts/old.js")));
    EXPECT_FALSE(Exists(QStringLiteral("AppData/Plugins/Accelerator/Scripts/old.js")));
}

TEST_F(MigrationsTest, CertificateFilesMoveOnlyAsAPair)
{
    // A lone old file is not moved, and deleted.
    Write(QStringLiteral("AppData/Lumorakit.Certificate.cer"));
    Migrations::MoveAccelerator(Path(QStringLiteral("AppData")));
    EXPECT_FALSE(Exists(QStringLiteral("AppData/Lumorakit.Certificate.cer")));
    EXPECT_FALSE(Exists(QStringLiteral("AppData/Plugins/Accelerator/Lumorakit.Certificate.cer")));

    // Both new files present: the old ones are deleted without replacing them.
    Write(QStringLiteral("AppData/Lumorakit.Certificate.cer"), "old cer");
    Write(QStringLiteral("AppData/Lumorakit.Certificate.pfx"), "old pfx");
    Write(QStringLiteral("AppData/Plugins/Accelerator/Lumorakit.Certificate.cer"), "new cer");
    Write(QStringLiteral("AppData/Plugins/Accelerator/Lumorakit.Certificate.pfx"), "new pfx");
    Migrations::MoveAccelerator(Path(QStringLiteral("AppData")));
    EXPECT_FALSE(Exists(QStringLiteral("AppData/Lumorakit.Certificate.cer")));
    EXPECT_FALSE(Exists(QStringLiteral("AppData/Lumorakit.Certificate.pfx")));
    // The text shows which file survived, which a check for existence could not.
    EXPECT_EQ(Read(QStringLiteral("AppData/Plugins/Accelerator/Lumorakit.Certificate.pfx")), "new pfx");
}

TEST_F(MigrationsTest, CertificateWhoseMoveFailedIsKept)
{
    Write(QStringLiteral("AppData/Lumorakit.Certificate.cer"), "cer");
    Write(QStringLiteral("AppData/Lumorakit.Certificate.pfx"), "pfx");
    // A plain file takes the place of the folder, so the folder cannot be created and the move
    // fails. Deleting the old pair then would lose the only copy.
    Write(QStringLiteral("AppData/Plugins/Accelerator"), "a file where the folder should be");
    Migrations::MoveAccelerator(Path(QStringLiteral("AppData")));
    EXPECT_EQ(Read(QStringLiteral("AppData/Lumorakit.Certificate.cer")), "cer");
    EXPECT_EQ(Read(QStringLiteral("AppData/Lumorakit.Certificate.pfx")), "pfx");
}

} // namespace
