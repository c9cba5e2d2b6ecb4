// SPDX-License-Identifier: GPL-3.0-or-later
// The switch to an installed update at the next start: only a folder that still matches its
// digest is run, the new version marks its first start, and nothing switches as root.
#include "update/UpdatePackage.h"
#include "update/UpdateSwitch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Veyra::Zentrix::Client::Update;

namespace {

class UpdateSwitchTest : public ::testing::Test
{
protected:
    UpdateSwitchTest()
    {
        QDir root(dir.path());
        root.mkpath(QStringLiteral("lumora-3.4.0.0"));
        root.mkpath(QStringLiteral("lumora-3.5.0.0"));
        oldFolder = root.filePath(QStringLiteral("lumora-3.4.0.0"));
        newFolder = root.filePath(QStringLiteral("lumora-3.5.0.0"));
        WriteExecutable(newFolder);
        WriteExecutable(oldFolder);
        record.Folder = newFolder;
        record.Digest = QString::fromLatin1(QByteArray::fromStdString(*FolderDigest(newFolder.toStdString())).toHex());
        record.Previous = oldFolder;
        recordPath = UpdateSwitch::RecordPath(root.filePath(QStringLiteral("data")));
        root.mkpath(QStringLiteral("data"));
    }

    static void WriteExecutable(const QString& folder)
    {
        QFile file(QDir(folder).filePath(QStringLiteral("lumora")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/true\n");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QTemporaryDir dir;
    QString oldFolder;
    QString newFolder;
    QString recordPath;
    SwitchRecord record;
};

TEST_F(UpdateSwitchTest, OldVersionRunsTheVerifiedNewOneUntilItStartedAndThenStill)
{
    ASSERT_TRUE(UpdateSwitch::Write(recordPath, record));
    EXPECT_EQ(UpdateSwitch::Read(recordPath), record);
    const QString executable = QDir(newFolder).filePath(QStringLiteral("lumora"));
    EXPECT_EQ(UpdateSwitch::PlanStart(recordPath, oldFolder, QStringLiteral("lumora"), false).Executable, executable);
    // Never as root.
    EXPECT_TRUE(UpdateSwitch::PlanStart(recordPath, oldFolder, QStringLiteral("lumora"), true).Executable.isEmpty());

    // The new version's start marks the record, and the old (first) version stays.
    EXPECT_TRUE(UpdateSwitch::PlanStart(recordPath, newFolder, QStringLiteral("lumora"), false).Executable.isEmpty());
    ASSERT_TRUE(UpdateSwitch::Read(recordPath).has_value());
    EXPECT_TRUE(UpdateSwitch::Read(recordPath)->Started);
    EXPECT_TRUE(QDir(oldFolder).exists());
    EXPECT_EQ(UpdateSwitch::PlanStart(recordPath, oldFolder, QStringLiteral("lumora"), false).Executable, executable);
}

TEST_F(UpdateSwitchTest, AChangedOrMissingFolderIsNotRunAndTheRecordGoes)
{
    ASSERT_TRUE(UpdateSwitch::Write(recordPath, record));
    QFile extra(QDir(newFolder).filePath(QStringLiteral("planted")));
    ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
    extra.close();
    EXPECT_TRUE(UpdateSwitch::PlanStart(recordPath, oldFolder, QStringLiteral("lumora"), false).Executable.isEmpty());
    EXPECT_FALSE(QFile::exists(recordPath));

    SwitchRecord started = record;
    started.Started = true;
    QFile::remove(QDir(newFolder).filePath(QStringLiteral("lumora")));
    ASSERT_TRUE(UpdateSwitch::Write(recordPath, started));
    EXPECT_TRUE(UpdateSwitch::PlanStart(recordPath, oldFolder, QStringLiteral("lumora"), false).Executable.isEmpty());
    EXPECT_FALSE(QFile::exists(recordPath));

    // Not a record at all.
    QFile bad(recordPath);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{\"Folder\": \"relative\", \"Digest\": \"00\"}");
    bad.close();
    EXPECT_FALSE(UpdateSwitch::Read(recordPath).has_value());
    EXPECT_TRUE(UpdateSwitch::PlanStart(recordPath, oldFolder, QStringLiteral("lumora"), false).Executable.isEmpty());
}

TEST_F(UpdateSwitchTest, AnOlderUpdateFolderGoesOnceItsSuccessorStarted)
{
    record.PreviousIsUpdate = true;
    ASSERT_TRUE(UpdateSwitch::Write(recordPath, record));
    EXPECT_TRUE(UpdateSwitch::PlanStart(recordPath, newFolder, QStringLiteral("lumora"), false).Executable.isEmpty());
    EXPECT_FALSE(QDir(oldFolder).exists());
    EXPECT_TRUE(QDir(newFolder).exists());
}

TEST_F(UpdateSwitchTest, SystemInstallsAreRecognised)
{
    EXPECT_FALSE(UpdateSwitch::IsSystemInstall(newFolder));
    EXPECT_TRUE(UpdateSwitch::IsSystemInstall(QStringLiteral("/usr/lib")));
    EXPECT_TRUE(UpdateSwitch::IsSystemInstall(QDir(dir.path()).filePath(QStringLiteral("missing"))));
}

} // namespace
