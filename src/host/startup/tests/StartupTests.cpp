// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up's facts: the temporary-folder refusal, the console error box, the file-system
// roots with the database move, the identity of peer executables and native-library resolution.
#include "host/startup/ApplicationRoots.h"
#include "host/startup/AssemblyInfo.h"
#include "host/startup/NativeLibrary.h"
#include "host/startup/Program.h"
#include "host/startup/Startup.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/FileRegistry.h"
#include "common/core/common/IOPath.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <dlfcn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include <gtest/gtest.h>

using namespace Veyra::Zentrix::Client;

TEST(IsInTempPath, RefusesTemporaryAndArchiveFolders)
{
    const QString temp = QStringLiteral("/home/u/tmp/");
    struct Case {
        const char* folder;
        bool expected;
    };
    const Case cases[] = {
        {"/home/u/tmp/unpacked/lumora", true},
        {"/home/u/tmp", true},
        {"/opt/Rar$EXa0.123/lumora", true},
        {"/home/u/Downloads/7zO1234AB/lumora", true},
        {"/home/u/BNZ.5f3a/lumora", true},
        {"C:\\Users\\u\\AppData\\Local\\Temp\\x", true},
        {"/home/u/360zip$Temp/lumora", true},
        {"/opt/lumora", false},
        // Whole path elements only: a name that merely contains a marker is an ordinary folder.
        {"/home/u/tmpfiles-not-temp", false},
        {"/home/bnzhang/lumora", false},
        {"/home/u/7zip-tools/lumora", false},
        {"/home/u/games/lumora7z", false},
        {"/srv/Rar$/lumora", false},
        {"/home/u/360zip-fans/lumora", false},
        {"/tmpfoo/lumora", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Startup::IsInTempPath(QString::fromUtf8(c.folder), temp), c.expected) << c.folder;
    }
}

TEST(ShowErrMessageBox, ReadsTheAnswerFromTheConsole)
{
    using B = Startup::MessageBoxButton;
    using R = Startup::MessageBoxResult;
    struct Case {
        B buttons;
        const char* answer;
        R expected;
    };
    const Case cases[] = {
        {B::OKCancel, "OK", R::OK},
        {B::OKCancel, "y", R::OK},
        {B::OKCancel, "c", R::Cancel},
        {B::OKCancel, "n", R::Cancel},
        {B::OKCancel, "ok", R::OK},
        {B::YesNoCancel, "y", R::Yes},
        {B::YesNoCancel, "Cancel", R::Cancel},
        {B::YesNoCancel, "No", R::No},
        {B::YesNo, "c", R::No},
        {B::YesNo, "Yes", R::Yes},
        {B::OK, "No", R::OK},
    };
    for (const Case& c : cases) {
        QString written;
        QString input = QString::fromUtf8(c.answer) + QLatin1Char('\n');
        QTextStream out(&written);
        QTextStream in(&input);
        EXPECT_EQ(Startup::ShowErrMessageBoxOnConsole(QStringLiteral("Text"), c.buttons, out, in), c.expected)
            << c.answer;
        EXPECT_TRUE(written.startsWith(QStringLiteral("---------------------------\nError\n"
                                                      "---------------------------\nText\n"
                                                      "---------------------------\n")));
    }
}

namespace {

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(ApplicationRoots, PortableCopyKeepsItsRootsBesideTheProgram)
{
    QTemporaryDir base;
    ApplicationRoots::Layout layout;
    layout.BaseDirectory = base.path();
    ApplicationRoots::InitFileSystem(layout);
    EXPECT_EQ(Veyra::Common::IOPath::AppDataDirectory(), base.path() + QStringLiteral("/AppData"));
    EXPECT_EQ(QFileInfo(base.path() + QStringLiteral("/AppData")).permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
              QFileDevice::Permissions())
        << "the data folder is the user's alone";
    EXPECT_EQ(Veyra::Common::IOPath::CacheDirectory(), base.path() + QStringLiteral("/Cache"));
    EXPECT_TRUE(QFileInfo(base.path() + QStringLiteral("/Cache")).isDir());

    // A root that cannot be made is reported, not ignored.
    QTemporaryDir blocked;
    WriteFile(blocked.path() + QStringLiteral("/AppData"), "a file in the way");
    layout.BaseDirectory = blocked.path();
    EXPECT_THROW(ApplicationRoots::InitFileSystem(layout), Veyra::Common::IOException);
}

TEST(ApplicationRoots, OnlyTheMarkerBesideTheProgramMakesACopyPortable)
{
    QTemporaryDir base;
    EXPECT_FALSE(ApplicationRoots::IsPortableCopy(base.path()));
    EXPECT_FALSE(ApplicationRoots::IsPortableCopy(QString()));
    WriteFile(base.path() + QStringLiteral("/Portable"), "");
    EXPECT_FALSE(ApplicationRoots::IsPortableCopy(base.path())) << "the name is exact";
    WriteFile(base.path() + QStringLiteral("/portable"), "");
    EXPECT_TRUE(ApplicationRoots::IsPortableCopy(base.path()));
}

TEST(Program, KnowsACopyThatRunsFromItsBuildTree)
{
    QTemporaryDir tree;
    ASSERT_TRUE(QDir(tree.path()).mkpath(QStringLiteral("bin")));
    const QString sibling = tree.path() + QStringLiteral("-x");
    ASSERT_TRUE(QDir().mkpath(sibling));
    EXPECT_FALSE(Program::IsInBuildTree(tree.path() + QStringLiteral("/bin"))) << "no build tree given";
    Program::SetBuildTreeForTesting(tree.path());
    EXPECT_TRUE(Program::IsInBuildTree(tree.path()));
    EXPECT_TRUE(Program::IsInBuildTree(tree.path() + QStringLiteral("/bin")));
    EXPECT_TRUE(Program::IsInBuildTree(tree.path() + QStringLiteral("/bin/../bin")));
    EXPECT_FALSE(Program::IsInBuildTree(sibling)) << "a folder whose name only starts like the tree's";
    EXPECT_FALSE(Program::IsInBuildTree(QDir::tempPath()));
    Program::SetBuildTreeForTesting(QString());
    QDir(sibling).removeRecursively();
}

TEST(ApplicationRoots, InstalledCopyIsNamedByTheMachineRegistry)
{
    QTemporaryDir store;
    const Veyra::Common::FileRegistry registry(store.path(), QString());
    EXPECT_FALSE(ApplicationRoots::IsInstalledCopy(QStringLiteral("/opt/Lumora"), store.path()));
    registry.Write(Veyra::Common::RegistryHive::LocalMachine, Veyra::Common::RegistryView::Registry64,
                   QStringLiteral("SOFTWARE\\Lumora"), QStringLiteral("InstPath"),
                   Veyra::Common::RegistryValue::String(QStringLiteral("/OPT/lumora/")));
    EXPECT_TRUE(ApplicationRoots::IsInstalledCopy(QStringLiteral("/opt/Lumora"), store.path()));
    EXPECT_TRUE(ApplicationRoots::IsInstalledCopy(QStringLiteral("/opt/Lumora\\"), store.path()));
    EXPECT_FALSE(ApplicationRoots::IsInstalledCopy(QStringLiteral("/opt/Lumora2"), store.path()));
    EXPECT_FALSE(ApplicationRoots::IsInstalledCopy(QStringLiteral("/opt/Lumora"), store.path() + QStringLiteral("/x")));
}

TEST(ApplicationRoots, InstalledCopyCarriesTheOldDatabasesOverOnce)
{
    QTemporaryDir base;
    QTemporaryDir user;
    const QString old = base.path() + QStringLiteral("/AppData");
    WriteFile(old + QStringLiteral("/application.dbf"), "main database");
    WriteFile(old + QStringLiteral("/application.dbf-wal"), "wal");
    WriteFile(old + QStringLiteral("/application.dbf-shm"), "shm");
    ApplicationRoots::Layout layout;
    layout.BaseDirectory = base.path();
    layout.IsInstalledCopy = true;
    layout.InstalledDataDirectory = user.path() + QStringLiteral("/data/Lumora");
    layout.InstalledCacheDirectory = user.path() + QStringLiteral("/cache/Lumora");

    // An older version made the data folder readable by every local user.
    ASSERT_TRUE(QDir().mkpath(layout.InstalledDataDirectory));
    ASSERT_TRUE(QFile::setPermissions(layout.InstalledDataDirectory,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    ApplicationRoots::InitFileSystem(layout);
    const QString data = layout.InstalledDataDirectory;
    EXPECT_EQ(Veyra::Common::IOPath::AppDataDirectory(), data);
    EXPECT_EQ(QFileInfo(data).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        << "the data folder is the user's alone";
    EXPECT_EQ(Veyra::Common::IOPath::CacheDirectory(), layout.InstalledCacheDirectory);
    EXPECT_EQ(ReadFile(data + QStringLiteral("/application.dbf")), QByteArray("main database"));
    EXPECT_EQ(ReadFile(data + QStringLiteral("/application.dbf-wal")), QByteArray("wal"));
    EXPECT_EQ(ReadFile(data + QStringLiteral("/application.dbf-shm")), QByteArray("shm"));
    EXPECT_EQ(ReadFile(data + QStringLiteral("/application.dbf_hash.tmp")),
              QCryptographicHash::hash("main database", QCryptographicHash::Sha384));
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/application2.dbf")));
    // Not elevated: the old files stay.
    EXPECT_TRUE(QFile::exists(old + QStringLiteral("/application.dbf")));

    // The program writes to its new database; a second start copies nothing again.
    WriteFile(data + QStringLiteral("/application.dbf"), "new content");
    ApplicationRoots::InitFileSystem(layout);
    EXPECT_EQ(ReadFile(data + QStringLiteral("/application.dbf")), QByteArray("new content"));

    // An elevated start deletes nothing over a copy that changed since: the old files are all
    // that shows the move was whole.
    layout.IsElevated = true;
    ApplicationRoots::InitFileSystem(layout);
    EXPECT_EQ(ReadFile(old + QStringLiteral("/application.dbf")), QByteArray("main database"));
    EXPECT_EQ(ReadFile(data + QStringLiteral("/application.dbf")), QByteArray("new content"));
}

TEST(ApplicationRoots, AMarkerWithoutTheDatabaseIsAMoveNotDone)
{
    QTemporaryDir base;
    QTemporaryDir user;
    const QString old = base.path() + QStringLiteral("/AppData");
    const QString data = user.path() + QStringLiteral("/data");
    WriteFile(old + QStringLiteral("/application2.dbf"), "second database");
    QDir().mkpath(data);
    ApplicationRoots::EnumerateDbFiles(old, data, QStringLiteral("application2.dbf"), {}, false);
    ASSERT_TRUE(QFile::exists(data + QStringLiteral("/application2.dbf_hash.tmp")));
    QFile::remove(data + QStringLiteral("/application2.dbf"));
    // Elevated: the old file is not taken for moved, and the move is done again.
    ApplicationRoots::EnumerateDbFiles(old, data, QStringLiteral("application2.dbf"), {}, true);
    EXPECT_EQ(ReadFile(data + QStringLiteral("/application2.dbf")), QByteArray("second database"));
    EXPECT_EQ(ReadFile(old + QStringLiteral("/application2.dbf")), QByteArray("second database"))
        << "no database: the old file is kept";
}

TEST(ApplicationRoots, FailedCopyLeavesNoPartialDatabaseAndIsRetried)
{
    QTemporaryDir base;
    QTemporaryDir user;
    const QString old = base.path() + QStringLiteral("/AppData");
    const QString data = user.path() + QStringLiteral("/data");
    WriteFile(old + QStringLiteral("/application.dbf"), "main database");
    WriteFile(old + QStringLiteral("/application.dbf-wal"), "wal");
    // The journal cannot be copied: a folder stands in its place.
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/application.dbf-wal")));
    const QStringList companions{QStringLiteral("application.dbf-wal")};
    EXPECT_THROW(ApplicationRoots::EnumerateDbFiles(old, data, QStringLiteral("application.dbf"), companions, false),
                 Veyra::Common::IOException);
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/application.dbf")));
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/application.dbf_hash.tmp")));

    ASSERT_TRUE(QDir(data + QStringLiteral("/application.dbf-wal")).removeRecursively());
    ApplicationRoots::EnumerateDbFiles(old, data, QStringLiteral("application.dbf"), companions, false);
    EXPECT_EQ(ReadFile(data + QStringLiteral("/application.dbf")), QByteArray("main database"));
    EXPECT_EQ(ReadFile(data + QStringLiteral("/application.dbf-wal")), QByteArray("wal"));
}

TEST(ApplicationRoots, AMoveCutAtAnyStepIsDoneAgainFromTheOldFiles)
{
    // What a kill leaves at each step of the move, beside the untouched old files.
    struct Cut {
        const char* step;
        std::vector<std::pair<const char*, QByteArray>> left;
    };
    const QByteArray main(200 * 1024, 'm');
    const QByteArray hash = QCryptographicHash::hash(main, QCryptographicHash::Sha384);
    const Cut cuts[] = {
        {"after the first 64 KiB of the main file", {{"application2.dbf.tmp", main.left(64 * 1024)}}},
        {"as the journal's copy starts", {{"application2.dbf.tmp", main}, {"application2.dbf-wal.tmp", ""}}},
        {"as the marker is written",
         {{"application2.dbf.tmp", main},
          {"application2.dbf-wal.tmp", "wal"},
          {"application2.dbf-shm.tmp", "shm"},
          {"application2.dbf_hash.tmp", hash.left(5)}}},
        {"between the renames",
         {{"application2.dbf.tmp", main},
          {"application2.dbf-wal", "wal"},
          {"application2.dbf-shm.tmp", "shm"},
          {"application2.dbf_hash.tmp", hash}}},
        {"with a stale journal of another database", {{"application2.dbf-wal", "stale"}}},
        {"as the retry cleared the half move",
         {{"application2.dbf-wal", "wal"}, {"application2.dbf-shm.tmp", "shm"}, {"application2.dbf_hash.tmp", hash}}},
        {"with the marker alone", {{"application2.dbf_hash.tmp", hash}}},
        {"with the marker under its moving name", {{"application2.dbf_hash.tmp.tmp", hash.left(7)}}},
    };
    const QStringList companions{QStringLiteral("application2.dbf-shm"), QStringLiteral("application2.dbf-wal")};
    for (const Cut& cut : cuts) {
        QTemporaryDir base;
        QTemporaryDir user;
        const QString old = base.path() + QStringLiteral("/AppData");
        const QString data = user.path();
        WriteFile(old + QStringLiteral("/application2.dbf"), main);
        WriteFile(old + QStringLiteral("/application2.dbf-wal"), "wal");
        WriteFile(old + QStringLiteral("/application2.dbf-shm"), "shm");
        for (const auto& [name, bytes] : cut.left) {
            WriteFile(data + QLatin1Char('/') + QLatin1String(name), bytes);
        }
        ApplicationRoots::EnumerateDbFiles(old, data, QStringLiteral("application2.dbf"), companions, false);
        EXPECT_EQ(ReadFile(data + QStringLiteral("/application2.dbf")), main) << cut.step;
        EXPECT_EQ(ReadFile(data + QStringLiteral("/application2.dbf-wal")), QByteArray("wal")) << cut.step;
        EXPECT_EQ(ReadFile(data + QStringLiteral("/application2.dbf-shm")), QByteArray("shm")) << cut.step;
        EXPECT_EQ(ReadFile(data + QStringLiteral("/application2.dbf_hash.tmp")), hash) << cut.step;
        const QStringList names = QDir(data).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(names,
                  (QStringList{QStringLiteral("application2.dbf"), QStringLiteral("application2.dbf-shm"),
                               QStringLiteral("application2.dbf-wal"), QStringLiteral("application2.dbf_hash.tmp")}))
            << cut.step << ": no moving name is left";
        EXPECT_EQ(ReadFile(old + QStringLiteral("/application2.dbf")), main) << cut.step << ": the old files stay";
    }
}

namespace {

void Exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

// An SQLite database as a running copy leaves it in its folder: rows in the main file, the last
// ones only in its journal (-wal), copied with its -shm while open. Gives the number of rows.
int MakeLiveDatabase(const QString& folder)
{
    QTemporaryDir work;
    const QString path = work.path() + QStringLiteral("/application2.dbf");
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    Exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
             "CREATE TABLE kept (id INTEGER PRIMARY KEY, payload BLOB);"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
             " INSERT INTO kept SELECT i, randomblob(700) FROM n;"
             "PRAGMA wal_checkpoint(TRUNCATE);"
             "WITH RECURSIVE n(i) AS (SELECT 201 UNION ALL SELECT i + 1 FROM n WHERE i < 230)"
             " INSERT INTO kept SELECT i, randomblob(900) FROM n;");
    for (const char* suffix : {"", "-wal", "-shm"}) {
        WriteFile(folder + QStringLiteral("/application2.dbf") + QLatin1String(suffix),
                  ReadFile(path + QLatin1String(suffix)));
    }
    sqlite3_close(db);
    return 230;
}

// The rows of a whole database; -1 when it cannot be read or does not check.
int RowsIn(const QString& path)
{
    sqlite3* db = nullptr;
    int rows = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT (SELECT COUNT(*) FROM kept), (SELECT quick_check FROM pragma_quick_check)",
                               -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW &&
            std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1))) == "ok") {
            rows = sqlite3_column_int(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

// The move (elevated) in a child process that dies at its `stopAt`-th step as a kill leaves it:
// nothing cleared, nothing flushed beyond what was. True when it got there, false when the move
// was over first.
bool MoveKilledAtStep(const QString& old, const QString& data, const QStringList& companions, int stopAt)
{
    const pid_t child = fork();
    if (child == 0) {
        int count = 0;
        ApplicationRoots::SetMoveStepForTesting([&count, stopAt](const QString&) {
            if (++count == stopAt) {
                _exit(9);
            }
        });
        try {
            ApplicationRoots::EnumerateDbFiles(old, data, QStringLiteral("application2.dbf"), companions, true);
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 1) << "the move failed at step " << stopAt;
    return WIFEXITED(status) && WEXITSTATUS(status) == 9;
}

} // namespace

TEST(ApplicationRoots, AMoveKilledTwiceAtAnyPairOfStepsEndsWithEveryRowInTheNewFolder)
{
    const QStringList companions{QStringLiteral("application2.dbf-shm"), QStringLiteral("application2.dbf-wal")};
    QTemporaryDir made;
    const int rows = MakeLiveDatabase(made.path());
    int pairs = 0;
    bool firstReached = true;
    for (int first = 1; firstReached; ++first) {
        bool secondReached = true;
        for (int second = 1; firstReached && secondReached; ++second) {
            // In memory where there is a memory file system: the move flushes every file it writes.
            const QString scratch = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                        ? QStringLiteral("/dev/shm/lumora-move-XXXXXX")
                                        : QDir::tempPath() + QStringLiteral("/lumora-move-XXXXXX");
            QTemporaryDir base(scratch);
            QTemporaryDir user(scratch);
            const QString old = base.path() + QStringLiteral("/AppData");
            const QString data = user.path();
            for (const char* suffix : {"", "-wal", "-shm"}) {
                const QString name = QStringLiteral("/application2.dbf") + QLatin1String(suffix);
                WriteFile(old + name, ReadFile(made.path() + name));
            }
            const QByteArray oldMain = ReadFile(old + QStringLiteral("/application2.dbf"));
            firstReached = MoveKilledAtStep(old, data, companions, first);
            if (!firstReached) {
                break;
            }
            secondReached = MoveKilledAtStep(old, data, companions, second);
            ++pairs;
            const std::string at = "killed at steps " + std::to_string(first) + " and " + std::to_string(second);
            // Whatever the two kills left, the old main file is there until the copy is in place.
            if (!QFile::exists(data + QStringLiteral("/application2.dbf"))) {
                ASSERT_EQ(ReadFile(old + QStringLiteral("/application2.dbf")), oldMain) << at;
            }

            // The next start (as root) finishes the move, checks it and only then deletes the old
            // files.
            ApplicationRoots::EnumerateDbFiles(old, data, QStringLiteral("application2.dbf"), companions, true);
            EXPECT_EQ(ReadFile(data + QStringLiteral("/application2.dbf")), oldMain) << at;
            EXPECT_FALSE(QFile::exists(old + QStringLiteral("/application2.dbf"))) << at;
            // No moving name is left (the marker of the finished move may be).
            QStringList left = QDir(data).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
            left.removeAll(QStringLiteral("application2.dbf_hash.tmp"));
            EXPECT_TRUE(left.isEmpty()) << at << ": " << left.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(RowsIn(data + QStringLiteral("/application2.dbf")), rows) << at;
        }
    }
    EXPECT_GT(pairs, 50) << "the move has its steps";
}

TEST(ApplicationRoots, AProcessForOneTaskTouchesNoDataFolder)
{
    // The elevated helper, a command for the running instance: the older copy's database is
    // neither carried into the data folder (root's own, for the helper) nor deleted beside the
    // program, and no data folder is made.
    QTemporaryDir base;
    QTemporaryDir user;
    const QString old = base.path() + QStringLiteral("/AppData");
    WriteFile(old + QStringLiteral("/application2.dbf"), "the person's database");
    ApplicationRoots::Layout layout;
    layout.BaseDirectory = base.path();
    layout.IsInstalledCopy = true;
    layout.InstalledDataDirectory = user.path() + QStringLiteral("/data/Lumora");
    layout.InstalledCacheDirectory = user.path() + QStringLiteral("/cache/Lumora");
    layout.IsElevated = true;
    layout.Use = ApplicationRoots::DataUse::OneTask;
    ApplicationRoots::InitFileSystem(layout);
    EXPECT_EQ(Veyra::Common::IOPath::AppDataDirectory(), layout.InstalledDataDirectory);
    EXPECT_FALSE(QFileInfo::exists(layout.InstalledDataDirectory));
    EXPECT_EQ(ReadFile(old + QStringLiteral("/application2.dbf")), QByteArray("the person's database"));

    // Which commands open the data: the UI main process's, and "proxy", which may become it.
    for (const char* command : {"main", "c", "devtools", "proxy"}) {
        EXPECT_TRUE(Startup::IsUIMainProcessCommand({QString::fromLatin1(command)})) << command;
    }
    for (const char* command : {"sudo", "plugins", "shutdown", "show", "steam", "app", "-h"}) {
        EXPECT_FALSE(Startup::IsUIMainProcessCommand({QString::fromLatin1(command)})) << command;
    }
}

TEST(Startup, AStartThatCannotComeUpSaysWhyAndWhatToDo)
{
    QTemporaryDir data;
    const auto text = [&data](auto failure) {
        return Startup::StartFailureText(std::make_exception_ptr(failure), data.path());
    };
    // A file left root's by a run with sudo: named, with the way to make it the person's again.
    const QString denied =
        text(DataAccessDeniedException("Could not read the database", QStringLiteral("/x/AppData/a.dbf")));
    EXPECT_TRUE(denied.contains(QStringLiteral("/x/AppData/a.dbf"))) << denied.toStdString();
    EXPECT_TRUE(denied.contains(QStringLiteral("sudo chown"))) << denied.toStdString();
    // A full data disk, as SQLite or the file system says it: the folder and what to do.
    for (const char* message : {"database or disk is full", "write 'x': No space left on device"}) {
        const QString full = text(Veyra::Common::IOException(message));
        EXPECT_TRUE(full.contains(data.path()) && full.contains(QStringLiteral("Free some space"))) << message;
    }
    // Anything else: why, in its own words.
    const QString other = text(Veyra::Common::IOException("disk I/O error"));
    EXPECT_EQ(other, QStringLiteral("The program cannot start: disk I/O error"));
}

TEST(AssemblyInfo, KnowsItsVersionAndTheIdentityOfPeerExecutables)
{
    EXPECT_EQ(AssemblyInfo::Version, "3.4.0");
    EXPECT_FALSE(AssemblyInfo::IsPreview());
    EXPECT_FALSE(AssemblyInfo::IsRC());

    // This test program links the identity section like every executable of the product.
    EXPECT_TRUE(AssemblyInfo::ValidateAssembly(QCoreApplication::applicationFilePath()));
    EXPECT_FALSE(AssemblyInfo::ValidateAssembly(QStringLiteral("/bin/sh")));
    EXPECT_FALSE(AssemblyInfo::ValidateAssembly(QStringLiteral("/nonexistent")));

    const std::string own(AssemblyInfo::OwnIdentity());
    EXPECT_TRUE(AssemblyInfo::IsOwnIdentity(own));
    std::string accelerator = own;
    accelerator.replace(accelerator.find("FileDescription=Lumora"), 22,
                        "FileDescription=Lumora - Accelerator and script module sub-process");
    EXPECT_TRUE(AssemblyInfo::IsOwnIdentity(accelerator));
    std::string other = own;
    other.replace(other.find("CompanyName="), 12, "CompanyName=X");
    EXPECT_FALSE(AssemblyInfo::IsOwnIdentity(other));
    EXPECT_FALSE(AssemblyInfo::IsOwnIdentity("ProductName=Lumora\nFileDescription=Lumora\n"));

    QFile self(QCoreApplication::applicationFilePath());
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    const QByteArray image = self.read(64);
    EXPECT_TRUE(AssemblyInfo::FindIdentitySection(std::string_view(image.constData(), 64)).empty());
}

namespace {

using Probe = int (*)();

int CallProbe(void* handle)
{
    auto* probe = reinterpret_cast<Probe>(::dlsym(handle, "lumora_native_probe"));
    return probe != nullptr ? probe() : -1;
}

} // namespace

TEST(NativeLibrary, LoadsKnownLibrariesFromTheProgramsNativeFolderOnly)
{
    QTemporaryDir program;
    QTemporaryDir data;
    const QString native = program.path() + QStringLiteral("/native/linux-x64");
    QDir().mkpath(native);
    const QString probe = QStringLiteral(LUMORA_TEST_NATIVE_LIBRARY);
    ASSERT_TRUE(QFile::copy(probe, native + QStringLiteral("/lib7z.so")));
    ASSERT_TRUE(QFile::copy(probe, data.path() + QStringLiteral("/libWinDivert.so")));
    // Same-named files in other places are never taken.
    ASSERT_TRUE(QFile::copy(probe, program.path() + QStringLiteral("/libxunyoucall64.so")));
    ASSERT_TRUE(QFile::copy(probe, native + QStringLiteral("/libWinDivert.so")));
    NativeLibrary::SetFoldersForTesting(program.path(), data.path());

    EXPECT_EQ(NativeLibrary::NativeFolder(), native);
    void* sevenZip = NativeLibrary::Resolve(QStringLiteral("7z.dll"));
    ASSERT_NE(sevenZip, nullptr);
    EXPECT_EQ(CallProbe(sevenZip), 42);
    EXPECT_EQ(NativeLibrary::Resolve(QStringLiteral("7Z")), sevenZip);
    EXPECT_EQ(NativeLibrary::Resolve(QStringLiteral("lib7z.so")), sevenZip);
    EXPECT_EQ(NativeLibrary::Resolve(QStringLiteral("xunyoucall64")), nullptr);

    void* divert = NativeLibrary::Resolve(QStringLiteral("WinDivert.dll"));
    ASSERT_NE(divert, nullptr);
    Dl_info info{};
    ASSERT_NE(::dladdr(::dlsym(divert, "lumora_native_probe"), &info), 0);
    EXPECT_EQ(QFileInfo(QFile::decodeName(info.dli_fname)).canonicalFilePath(),
              QFileInfo(data.path() + QStringLiteral("/libWinDivert.so")).canonicalFilePath());

    // The Steam API falls back to the program folder, and names it when it is nowhere.
    try {
        NativeLibrary::Resolve(QStringLiteral("steam_api64"));
        FAIL() << "no Steam API library exists";
    } catch (const Veyra::Common::FileNotFoundException& failure) {
        EXPECT_NE(std::string(failure.what())
                      .find(QString(program.path() + QStringLiteral("/libsteam_api.so")).toStdString()),
                  std::string::npos);
    }
    ASSERT_TRUE(QFile::copy(probe, program.path() + QStringLiteral("/libsteam_api.so")));
    EXPECT_EQ(CallProbe(NativeLibrary::Resolve(QStringLiteral("STEAM_API64.DLL"))), 42);

    // Other names go to the system's loader by name; relative paths are refused.
    EXPECT_NE(NativeLibrary::Resolve(QStringLiteral("libm.so.6")), nullptr);
    EXPECT_EQ(NativeLibrary::Resolve(QStringLiteral("native/linux-x64/lib7z.so")), nullptr);
    EXPECT_EQ(NativeLibrary::EnvironmentValue(), native + QStringLiteral("/;") + data.path() + QStringLiteral("/"));
    NativeLibrary::SetFoldersForTesting(QString(), QString());
}
