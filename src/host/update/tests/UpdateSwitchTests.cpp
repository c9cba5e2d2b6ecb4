// SPDX-License-Identifier: GPL-3.0-or-later
// The switch to an installed update at the next start: only a folder that still matches its
// digest is run, the new version marks its first start, and nothing switches as root.
#include "host/update/UpdatePackage.h"
#include "host/update/UpdateSwitch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

// The record as a try leaves it whose process has ended since (killed, a crash, the session's end).
void EndTry(const QString& recordPath)
{
    std::optional<SwitchRecord> record = UpdateSwitch::Read(recordPath);
    ASSERT_TRUE(record.has_value());
    ASSERT_TRUE(record->Tried);
    record->TriedProcessStart = QStringLiteral("ended");
    ASSERT_TRUE(UpdateSwitch::Write(recordPath, *record));
}

TEST_F(UpdateSwitchTest, OldVersionRunsTheVerifiedNewOneUntilItIsUpAndThenStill)
{
    ASSERT_TRUE(UpdateSwitch::Write(recordPath, record));
    EXPECT_EQ(UpdateSwitch::Read(recordPath), record);
    const QString executable = QDir(newFolder).filePath(QStringLiteral("lumora"));
    EXPECT_EQ(UpdateSwitch::PlanStart(recordPath, oldFolder, QStringLiteral("lumora"), false).Executable, executable);
    const auto tried = UpdateSwitch::Read(recordPath);
    ASSERT_TRUE(tried.has_value());
    EXPECT_TRUE(tried->Tried);
    EXPECT_EQ(tried->Tries, 1);
    EXPECT_EQ(tried->TriedProcess, ::getpid());
    EXPECT_FALSE(tried->TriedProcessStart.isEmpty());
    // Never as root.
    EXPECT_TRUE(UpdateSwitch::PlanStart(recordPath, oldFolder, QStringLiteral("lumora"), true).Executable.isEmpty());

    // The new version's start changes nothing; once it is up, the record says so, and the old
    // (first) version stays.
    EXPECT_TRUE(UpdateSwitch::PlanStart(recordPath, newFolder, QStringLiteral("lumora"), false).Executable.isEmpty());
    EXPECT_FALSE(UpdateSwitch::Read(recordPath)->Started);
    UpdateSwitch::MarkUp(recordPath, newFolder);
    const auto up = UpdateSwitch::Read(recordPath);
    ASSERT_TRUE(up.has_value());
    EXPECT_TRUE(up->Started);
    EXPECT_FALSE(up->Tried);
    EXPECT_EQ(up->Tries, 0);
    EXPECT_TRUE(QDir(oldFolder).exists());
    EXPECT_EQ(UpdateSwitch::PlanStart(recordPath, oldFolder, QStringLiteral("lumora"), false).Executable, executable);
    // The old version being up marks nothing.
    const auto before = UpdateSwitch::Read(recordPath);
    UpdateSwitch::MarkUp(recordPath, oldFolder);
    EXPECT_EQ(UpdateSwitch::Read(recordPath), before);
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

// A child that runs a copy of /bin/sleep from the folder, as a version that runs from it; ended
// with the object.
class RunningFrom
{
public:
    explicit RunningFrom(const QString& folder)
    {
        const QString program = QDir(folder).filePath(QStringLiteral("running"));
        QFile::remove(program);
        if (!QFile::copy(QStringLiteral("/bin/sleep"), program)) {
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            ::execl(QFile::encodeName(program).constData(), "running", "60", static_cast<char*>(nullptr));
            ::_exit(9);
        }
        // Once the child runs the program (its image is the copied file).
        for (int i = 0; i < 2000 && QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(child_)) !=
                                        QFileInfo(program).canonicalFilePath();
             ++i) {
            ::usleep(5000);
        }
    }
    ~RunningFrom() { End(); }
    RunningFrom(const RunningFrom&) = delete;
    RunningFrom& operator=(const RunningFrom&) = delete;
    void End()
    {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
            child_ = -1;
        }
    }

private:
    pid_t child_ = -1;
};

TEST_F(UpdateSwitchTest, AnOlderUpdateFolderGoesOnceItsSuccessorIsUpAndNothingRunsFromIt)
{
    record.PreviousIsUpdate = true;
    ASSERT_TRUE(UpdateSwitch::Write(recordPath, record));
    // The older version still runs (a second start handed its request to it).
    RunningFrom older(oldFolder);
    EXPECT_TRUE(UpdateSwitch::FolderInUse(oldFolder));
    EXPECT_FALSE(UpdateSwitch::FolderInUse(newFolder));
    UpdateSwitch::HandedOver(recordPath, newFolder);
    UpdateSwitch::MarkUp(recordPath, newFolder);
    EXPECT_TRUE(QDir(oldFolder).exists());
    ASSERT_TRUE(UpdateSwitch::Read(recordPath).has_value());
    EXPECT_TRUE(UpdateSwitch::Read(recordPath)->Started);
    EXPECT_TRUE(UpdateSwitch::Read(recordPath)->PreviousIsUpdate);

    // Once it has ended, the next start that is up removes it.
    older.End();
    EXPECT_FALSE(UpdateSwitch::FolderInUse(oldFolder));
    UpdateSwitch::MarkUp(recordPath, newFolder);
    EXPECT_FALSE(QDir(oldFolder).exists());
    EXPECT_TRUE(QDir(newFolder).exists());
    EXPECT_FALSE(UpdateSwitch::Read(recordPath)->PreviousIsUpdate);
}

// A child of the test program runs the start step; the record names a folder whose "program"
// (named like the test program) records how it was started.
class UpdateSwitchProcessTest : public UpdateSwitchTest
{
protected:
    UpdateSwitchProcessTest()
    {
        const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
        QFile script(QDir(newFolder).filePath(QFileInfo(self).fileName()));
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\nprintf '%s|' \"$@\" > \"$UPDATE_TEST_MARKER\"\n"
                     "echo \"$LUMORA_UPDATE_SWITCHED\" >> \"$UPDATE_TEST_MARKER\"\n");
        script.close();
        dataFolder = QFileInfo(recordPath).absolutePath();
        // Readable by the ordinary user that a root test run switches to; the marker's folder
        // writable by it.
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::ExeOther;
        for (const QString& folder : {dir.path(), newFolder, dataFolder}) {
            QFile::setPermissions(folder, open);
        }
        script.setPermissions(open);
        QDir(dir.path()).mkdir(QStringLiteral("out"));
        QFile::setPermissions(QDir(dir.path()).filePath(QStringLiteral("out")),
                              open | QFile::WriteGroup | QFile::WriteOther);
        marker = QDir(dir.path()).filePath(QStringLiteral("out/marker"));
        QFile::setPermissions(QDir(newFolder).filePath(QStringLiteral("lumora")), open);
        record.Digest = QString::fromLatin1(QByteArray::fromStdString(*FolderDigest(newFolder.toStdString())).toHex());
    }

    void WriteRecord()
    {
        ASSERT_TRUE(UpdateSwitch::Write(recordPath, record));
        QFile::setPermissions(recordPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        // The step records its hand-over: the ordinary user of a root run owns the data folder.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(QFile::encodeName(dataFolder).constData(), 65534, 65534), 0);
            ASSERT_EQ(::chown(QFile::encodeName(recordPath).constData(), 65534, 65534), 0);
        }
    }

    // The child's exit status: 0 from the new program, 7 when the step returned.
    int RunStartStep()
    {
        const pid_t child = ::fork();
        if (child == 0) {
            // The step never switches as root: a root test run plays an ordinary user here.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
                ::_exit(8);
            }
            // A change of user makes /proc/self unreadable to the process; a started program has it.
            ::prctl(PR_SET_DUMPABLE, 1);
            ::setenv("UPDATE_TEST_MARKER", marker.toLocal8Bit().constData(), 1);
            ::unsetenv(UpdateSwitch::SwitchedVariable);
            UpdateSwitch::SwitchAtStart(dataFolder, {QStringLiteral("a b"), QStringLiteral("c")});
            ::_exit(7);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    QString marker;
    QString dataFolder;
};

TEST_F(UpdateSwitchProcessTest, TheStartStepReplacesTheProcessByTheVerifiedNewProgram)
{
    WriteRecord();
    ASSERT_EQ(RunStartStep(), 0);
    QFile written(marker);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("a b|c|1\n"));
}

TEST_F(UpdateSwitchProcessTest, AChangedProgramIsNotStarted)
{
    WriteRecord();
    QFile script(
        QDir(newFolder).filePath(QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName()));
    ASSERT_TRUE(script.open(QIODevice::Append));
    script.write("touch /tmp/planted\n");
    script.close();
    EXPECT_EQ(RunStartStep(), 7);
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/planted")));
}

TEST_F(UpdateSwitchTest, ANewVersionThatCannotStartIsNotStartedAgain)
{
    const QString executable = QDir(newFolder).filePath(QStringLiteral("lumora"));
    const auto planFromOld = [&] {
        return UpdateSwitch::PlanStart(recordPath, oldFolder, QStringLiteral("lumora"), false).Executable;
    };
    // A program that cannot even say its version (as the loader ends one whose library is missing).
    {
        QFile broken(executable);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("#!/bin/sh\nexit 127\n");
    }
    record.Digest = QString::fromLatin1(QByteArray::fromStdString(*FolderDigest(newFolder.toStdString())).toHex());
    ASSERT_TRUE(UpdateSwitch::Write(recordPath, record));
    EXPECT_TRUE(planFromOld().isEmpty());
    ASSERT_TRUE(UpdateSwitch::Read(recordPath).has_value());
    EXPECT_TRUE(UpdateSwitch::Read(recordPath)->Failed);
    EXPECT_TRUE(planFromOld().isEmpty());

    // One that answers is handed the start; a try that ended before it was up (killed, the
    // session's end) is tried once more, and a second one that ended so makes it failed.
    {
        QFile answering(executable);
        ASSERT_TRUE(answering.open(QIODevice::WriteOnly | QIODevice::Truncate));
        answering.write("#!/bin/true\n");
    }
    record.Digest = QString::fromLatin1(QByteArray::fromStdString(*FolderDigest(newFolder.toStdString())).toHex());
    ASSERT_TRUE(UpdateSwitch::Write(recordPath, record));
    EXPECT_EQ(planFromOld(), executable);
    EndTry(recordPath);
    EXPECT_EQ(planFromOld(), executable);
    EXPECT_EQ(UpdateSwitch::Read(recordPath)->Tries, 2);
    EndTry(recordPath);
    EXPECT_TRUE(planFromOld().isEmpty());
    EXPECT_TRUE(UpdateSwitch::Read(recordPath)->Failed);
    EXPECT_TRUE(planFromOld().isEmpty());

    // A try that handed its start to a running instance is no failed try.
    ASSERT_TRUE(UpdateSwitch::Write(recordPath, record));
    EXPECT_EQ(planFromOld(), executable);
    UpdateSwitch::HandedOver(recordPath, newFolder);
    EXPECT_FALSE(UpdateSwitch::Read(recordPath)->Tried);
    EXPECT_EQ(UpdateSwitch::Read(recordPath)->Tries, 0);
    EXPECT_EQ(planFromOld(), executable);
    EndTry(recordPath);
    EXPECT_EQ(planFromOld(), executable);

    // A process started by the switch never switches.
    ASSERT_TRUE(UpdateSwitch::Write(recordPath, record));
    EXPECT_TRUE(
        UpdateSwitch::PlanStart(recordPath, oldFolder, QStringLiteral("lumora"), false, true).Executable.isEmpty());
    EXPECT_EQ(UpdateSwitch::Read(recordPath), record);
}

// The start step of the old version run by a child that then stays, as the new version it became
// does while it is on its way up (or hangs there); ended with the object.
class TryInAChild
{
public:
    TryInAChild(const QString& recordPath, const QString& oldFolder)
    {
        child_ = ::fork();
        if (child_ == 0) {
            UpdateSwitch::PlanStart(recordPath, oldFolder, QStringLiteral("lumora"), false);
            for (;;) {
                ::pause();
            }
        }
        for (int i = 0; i < 2000; ++i) {
            const auto record = UpdateSwitch::Read(recordPath);
            if (record && record->Tried && record->TriedProcess == child_) {
                break;
            }
            ::usleep(5000);
        }
    }
    ~TryInAChild()
    {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    TryInAChild(const TryInAChild&) = delete;
    TryInAChild& operator=(const TryInAChild&) = delete;

private:
    pid_t child_ = -1;
};

TEST_F(UpdateSwitchTest, ATryStillOnItsWayUpIsWaitedForWithinItsBound)
{
    const QString executable = QDir(newFolder).filePath(QStringLiteral("lumora"));
    ASSERT_TRUE(UpdateSwitch::Write(recordPath, record));
    // It comes up while the next start waits: that start goes to it too, nothing failed.
    {
        UpdateSwitch::SetUpBoundForTesting(std::chrono::seconds(60));
        TryInAChild first(recordPath, oldFolder);
        std::thread up([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            UpdateSwitch::MarkUp(recordPath, newFolder);
        });
        EXPECT_EQ(UpdateSwitch::PlanStart(recordPath, oldFolder, QStringLiteral("lumora"), false).Executable,
                  executable);
        up.join();
        EXPECT_TRUE(UpdateSwitch::Read(recordPath)->Started);
        EXPECT_FALSE(UpdateSwitch::Read(recordPath)->Failed);
    }
    // It hangs: once the bound has passed from its start, it is failed and this version goes on.
    ASSERT_TRUE(UpdateSwitch::Write(recordPath, record));
    {
        UpdateSwitch::SetUpBoundForTesting(std::chrono::milliseconds(400));
        TryInAChild hung(recordPath, oldFolder);
        EXPECT_TRUE(
            UpdateSwitch::PlanStart(recordPath, oldFolder, QStringLiteral("lumora"), false).Executable.isEmpty());
        ASSERT_TRUE(UpdateSwitch::Read(recordPath).has_value());
        EXPECT_TRUE(UpdateSwitch::Read(recordPath)->Failed);
        EXPECT_TRUE(
            UpdateSwitch::PlanStart(recordPath, oldFolder, QStringLiteral("lumora"), false).Executable.isEmpty());
    }
    UpdateSwitch::SetUpBoundForTesting(std::chrono::milliseconds(0));
}

TEST_F(UpdateSwitchTest, SystemInstallsAreRecognised)
{
    EXPECT_FALSE(UpdateSwitch::IsSystemInstall(newFolder));
    EXPECT_TRUE(UpdateSwitch::IsSystemInstall(QStringLiteral("/usr/lib")));
    EXPECT_TRUE(UpdateSwitch::IsSystemInstall(QDir(dir.path()).filePath(QStringLiteral("missing"))));
}

} // namespace
