// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the application roots, cache-file allocation, display sizes and
// the tolerant file operations, on real temporary folders and real child
// processes.
#include "common/core/common/FileSystem.h"
#include "common/core/common/IOPath.h"
#include "common/core/common/ProcessExtensions.h"

#include "QtTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace Veyra::Common;

namespace {

// Exercises the application roots, cache files, size texts, tolerant file operations and process
// helpers. The roots come from sources that SetDirectorySources installs for the whole process, so
// the fixture points them into its own temporary folder and clears them afterwards, and tests
// without the fixture must clear them by hand. File tests prepare content with WriteFile, call the
// operation and judge it by what is then on disk, while asynchronous operations are driven to
// their end by RunTask. A failed open in WriteFile is reported but leaves only this helper, not
// the calling test.
void WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
}

// The marker text keeps a file that cannot be opened distinct from an empty one, so a comparison
// with expected content fails visibly.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Installs roots inside a temporary folder for one test and removes them
// afterwards, so every test starts uninitialised.
class IOPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
        // usable folder.
        ASSERT_TRUE(temp.isValid());
        appData = temp.filePath(QStringLiteral("data"));
        cache = temp.filePath(QStringLiteral("cache"));
        QDir().mkpath(appData);
        QDir().mkpath(cache);
        // The sources read the members through this at the time of each call, so TearDown has to
        // remove them before the fixture is destroyed.
        IOPath::SetDirectorySources([this] { return appData; }, [this] { return cache; });
    }
    void TearDown() override { IOPath::SetDirectorySources({}, {}); }

    QString Path(const QString& name) const { return temp.filePath(name); }

    // Deletes the folder and its content on destruction, which comes after TearDown.
    QTemporaryDir temp;
    QString appData;
    QString cache;
};

// Changes the default locale for one scope. The destructor puts it back even when a fatal
// assertion leaves the test early, so later tests do not inherit the culture.
class LocaleScope
{
public:
    // The member is initialised before the body runs, so it captures the old default before it is
    // replaced.
    explicit LocaleScope(const QLocale& locale) : m_saved(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

TEST(IOPathRootsTest, ReadingARootBeforeInitialisationFails)
{
    // Clears the sources explicitly, so the test does not depend on which tests ran before it in
    // this process.
    IOPath::SetDirectorySources({}, {});
    for (auto read : {&IOPath::AppDataDirectory, &IOPath::CacheDirectory}) {
        try {
            read();
            ADD_FAILURE() << "no failure";
        } catch (const NullReferenceException& e) {
            // The message is compared character for character, so any rewording shows up here.
            EXPECT_EQ(e.Message(), "msut call FileSystemXXX.InitFileSystem(..");
        }
    }
    // Allocating a cache file needs the cache root, so it fails in the same way as reading the
    // root.
    EXPECT_THROW(IOPath::GetCacheFilePath(QStringLiteral("x"), QStringLiteral("p"), QStringLiteral(".t")),
                 NullReferenceException);
}

TEST(IOPathRootsTest, SourcesAreCalledOnEveryReadAndALaterInstallationReplacesBoth)
{
    int reads = 0;
    IOPath::SetDirectorySources(
        [&] {
            ++reads;
            return QStringLiteral("/a1");
        },
        [] { return QStringLiteral("/c1"); });
    EXPECT_EQ(IOPath::AppDataDirectory(), QStringLiteral("/a1"));
    EXPECT_EQ(IOPath::AppDataDirectory(), QStringLiteral("/a1"));
    // Two reads made two calls: the result is not cached, so a source may change its answer
    // between reads.
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(IOPath::CacheDirectory(), QStringLiteral("/c1"));

    IOPath::SetDirectorySources([] { return QStringLiteral("/a2"); }, [] { return QStringLiteral("/c2"); });
    EXPECT_EQ(IOPath::AppDataDirectory(), QStringLiteral("/a2"));
    EXPECT_EQ(IOPath::CacheDirectory(), QStringLiteral("/c2"));
    IOPath::SetDirectorySources({}, {});
}

TEST(FileSystemTest, PortableLayoutLivesBesideTheExecutable)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    // Besides installing the sources, this creates both folders, which is why they are directories
    // as soon as it returns.
    FileSystem::InitFileSystem(base.path());
    EXPECT_EQ(IOPath::AppDataDirectory(), QDir(base.path()).filePath(QStringLiteral("AppData")));
    EXPECT_EQ(IOPath::CacheDirectory(), QDir(base.path()).filePath(QStringLiteral("Cache")));
    EXPECT_TRUE(QFileInfo(IOPath::AppDataDirectory()).isDir());
    EXPECT_TRUE(QFileInfo(IOPath::CacheDirectory()).isDir());

    // The parameterless form uses the executable's folder.
    FileSystem::InitFileSystem();
    EXPECT_EQ(IOPath::AppDataDirectory(), QCoreApplication::applicationDirPath() + QStringLiteral("/AppData"));
    EXPECT_EQ(IOPath::CacheDirectory(), QCoreApplication::applicationDirPath() + QStringLiteral("/Cache"));
    // InitFileSystem leaves its sources installed, and there is no fixture here to remove them.
    IOPath::SetDirectorySources({}, {});
}

TEST(IOPathSizeTest, DisplayStringsInACultureWithAFullStop)
{
    LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Zero, negative and NaN lengths all read "0.00 B". Otherwise the length is divided by 1024
    // while it is large enough and a unit is left: 1536 gives 1.50 KB. For 1024 to the tenth power
    // the ten units allow nine divisions, which leaves 1024.00 in the last unit.
    const struct {
        double length;
        const char* expected;
    } cases[] = {
        {0, "0.00 B"},
        {-5, "0.00 B"},
        {nan, "0.00 B"},
        {1, "1.00 B"},
        {1023, "1023.00 B"}, // no group separator
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048576, "1.00 MB"},
        {1073741824.0 * 5.25, "5.25 GB"},
        // Beyond the last unit the value keeps growing in that unit.
        {std::pow(1024.0, 10), "1024.00 BB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IOPath::GetDisplayFileSizeString(c.length).toStdString(), c.expected) << "length " << c.length;
    }
    // The unit table changes only the names; the divisor is a separate argument. Below, 1500 with
    // a divisor of 1000 gives 1.50 while still using the default names.
    EXPECT_EQ(IOPath::GetDisplayFileSizeString(1536, 1024, &IOPath::SizeUnitsIEC()), QStringLiteral("1.50 KiB"));
    EXPECT_EQ(IOPath::GetDisplayFileSizeString(1500, 1000), QStringLiteral("1.50 KB"));
}

TEST(IOPathSizeTest, DisplayStringFollowsTheCurrentCulture)
{
    // Only the decimal sign follows the culture; 1023 shows that no group separator appears here
    // either.
    LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(IOPath::GetDisplayFileSizeString(1536), QStringLiteral("1,50 KB"));
    EXPECT_EQ(IOPath::GetDisplayFileSizeString(1023), QStringLiteral("1023,00 B"));
}

TEST(IOPathSizeTest, TablesAndTheirBounds)
{
    EXPECT_EQ(IOPath::SizeUnits().size(), 10);
    EXPECT_EQ(IOPath::SizeUnits().last(), QStringLiteral("BB"));
    EXPECT_EQ(IOPath::SizeUnitsIEC().size(), 10);
    EXPECT_EQ(IOPath::SizeUnitsIEC().at(1), QStringLiteral("KiB"));

    const QStringList bytesOnly{QStringLiteral("B")};
    // 5000 is above the divisor, but there is no second unit to move to, so the value stays
    // undivided.
    const auto [value, unit] = IOPath::GetDisplayFileSize(5000, 1024, &bytesOnly);
    EXPECT_EQ(value, 5000);
    EXPECT_EQ(unit, QStringLiteral("B"));

    const QStringList empty;
    EXPECT_THROW(IOPath::GetDisplayFileSize(5000, 1024, &empty), InvalidOperationException);
    // Even a length of zero needs a first unit to name, so an empty table fails for it as well.
    EXPECT_THROW(IOPath::GetDisplayFileSize(0, 1024, &empty), InvalidOperationException);
}

TEST_F(IOPathTest, CacheFilePathCreatesTheFolderAndAFreshFile)
{
    const QString path =
        IOPath::GetCacheFilePath(QStringLiteral("Reg"), QStringLiteral("Temp"), QStringLiteral(".reg"));
    const QFileInfo info(path);
    EXPECT_EQ(info.absolutePath(), QDir(cache).filePath(QStringLiteral("Reg")));
    // The name is the prefix, an underscore, 17 to 19 digits, four letters or digits, and the
    // extension, with nothing before or after.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Temp_\\d{17,19}[0-9a-zA-Z]{4}\\.reg$")).match(info.fileName()).hasMatch())
        << info.fileName().toStdString();
    // Reserved on disk, empty, and writable by the caller.
    EXPECT_TRUE(info.isFile());
    EXPECT_EQ(info.size(), 0);
    // The returned path must not be locked or read-only: the caller is expected to open it again
    // and fill it.
    WriteFile(path, "REGEDIT4");
    EXPECT_EQ(ReadFile(path), QByteArray("REGEDIT4"));
}

TEST_F(IOPathTest, ConcurrentCallersNeverReceiveTheSamePath)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 60;
    std::mutex mutex;
    std::vector<QString> paths;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                const QString path =
                    IOPath::GetCacheFilePath(QStringLiteral("Same"), QStringLiteral("P"), QStringLiteral(".tmp"));
                // The lock covers only the vector. The path was obtained before it was taken, so
                // the threads really do compete inside GetCacheFilePath.
                std::lock_guard lock(mutex);
                paths.push_back(path);
            }
        });
    }
    for (auto& thread : threads) {
        // All threads must be joined before paths is read below, because that reading takes no
        // lock.
        thread.join();
    }
    const std::set<QString> unique(paths.begin(), paths.end());
    // A set drops duplicates, so equal sizes mean that all 480 paths (8 threads with 60 each)
    // differ.
    EXPECT_EQ(unique.size(), paths.size());
    // Counting the files as well proves that each path was reserved on disk, not merely named
    // differently.
    EXPECT_EQ(QDir(QDir(cache).filePath(QStringLiteral("Same"))).entryList(QDir::Files).size(), kThreads * kPerThread);
}

TEST_F(IOPathTest, CacheFilePathReportsAFolderItCannotCreate)
{
    // An ordinary file already holding the name makes creating the folder impossible whatever the
    // permissions are, so the test does not depend on the user running it.
    WriteFile(QDir(cache).filePath(QStringLiteral("blocked")), "a file, not a folder");
    EXPECT_THROW(IOPath::GetCacheFilePath(QStringLiteral("blocked"), QStringLiteral("P"), QStringLiteral(".x")),
                 IOException);
}

TEST_F(IOPathTest, TryDeleteCacheSubDirRemovesTheTree)
{
    // Nested folders with a file at the bottom show that naming the top folder alone removes
    // everything below it.
    const QString sub = QDir(cache).filePath(QStringLiteral("Images/a/b"));
    QDir().mkpath(sub);
    WriteFile(sub + QStringLiteral("/x.png"), "x");
    IOPath::TryDeleteCacheSubDir(QStringLiteral("Images"));
    EXPECT_FALSE(QFileInfo::exists(QDir(cache).filePath(QStringLiteral("Images"))));
    IOPath::TryDeleteCacheSubDir(QStringLiteral("Images")); // missing: ignored
}

TEST_F(IOPathTest, FileTryDelete)
{
    const QString file = Path(QStringLiteral("f.txt"));
    WriteFile(file, "x");
    EXPECT_TRUE(IOPath::FileTryDelete(file));
    EXPECT_FALSE(QFileInfo::exists(file));
    // The result tells whether the file is absent afterwards, not whether this call removed it, so
    // a repeated delete succeeds.
    EXPECT_TRUE(IOPath::FileTryDelete(file)); // nothing there: still true
    EXPECT_FALSE(IOPath::FileTryDelete(appData)); // a directory
    EXPECT_TRUE(QFileInfo(appData).isDir());
    // A blank path is refused, unlike a real path where nothing exists.
    EXPECT_FALSE(IOPath::FileTryDelete(QStringLiteral("  ")));
}

TEST_F(IOPathTest, DirTryDelete)
{
    // A missing folder counts as failure here, whereas FileTryDelete reports success for a missing
    // file.
    EXPECT_FALSE(IOPath::DirTryDelete(Path(QStringLiteral("missing"))));

    const QString tree = Path(QStringLiteral("tree"));
    QDir().mkpath(tree + QStringLiteral("/sub"));
    // The file is hidden because Qt's folder listings leave such entries out by default; a removal
    // that overlooked it could not delete the folder.
    WriteFile(tree + QStringLiteral("/sub/.hidden"), "x");
    // Without recursion a folder that has content is refused and left whole, while the empty
    // folder further down is removed in the same mode.
    EXPECT_FALSE(IOPath::DirTryDelete(tree, /*noRecursive=*/true));
    EXPECT_TRUE(QFileInfo::exists(tree + QStringLiteral("/sub/.hidden")));
    EXPECT_TRUE(IOPath::DirTryDelete(tree));
    EXPECT_FALSE(QFileInfo::exists(tree));

    const QString empty = Path(QStringLiteral("empty"));
    QDir().mkpath(empty);
    EXPECT_TRUE(IOPath::DirTryDelete(empty, true));

    // A link to a folder goes; what it points at stays.
    const QString target = Path(QStringLiteral("target"));
    QDir().mkpath(target);
    WriteFile(target + QStringLiteral("/keep.txt"), "keep");
    const QString link = Path(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_TRUE(IOPath::DirTryDelete(link));
    // Asks about the link itself; an existence check would follow it to the target, which is meant
    // to remain.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadFile(target + QStringLiteral("/keep.txt")), QByteArray("keep"));
}

// True means an existing folder without entries. A file and a missing path both give false, so
// false alone does not mean that the folder has content.
TEST_F(IOPathTest, PathIsDirectoryEmpty)
{
    const QString dir = Path(QStringLiteral("d"));
    QDir().mkpath(dir);
    EXPECT_TRUE(IOPath::PathIsDirectoryEmpty(dir));
    // Hidden entries count as content too.
    WriteFile(dir + QStringLiteral("/.hidden"), "x");
    EXPECT_FALSE(IOPath::PathIsDirectoryEmpty(dir));
    EXPECT_FALSE(IOPath::PathIsDirectoryEmpty(dir + QStringLiteral("/.hidden"))); // a file
    EXPECT_FALSE(IOPath::PathIsDirectoryEmpty(Path(QStringLiteral("missing"))));
}

TEST_F(IOPathTest, CopyFile)
{
    const QString source = Path(QStringLiteral("src.bin"));
    const QString target = Path(QStringLiteral("deep/er/dst.bin"));

    // Overwriting is allowed here, so it is the missing source that makes the call do nothing, and
    // it does so without an exception.
    IOPath::CopyFile(Path(QStringLiteral("nope")), target, true); // missing source: nothing happens
    EXPECT_FALSE(QFileInfo::exists(target));

    WriteFile(source, "new");
    IOPath::CopyFile(source, target, false); // creates the target's folder
    EXPECT_EQ(ReadFile(target), QByteArray("new"));

    // Different content in the target makes it visible whether the next copy replaced it.
    WriteFile(target, "old");
    // With overwriting off, an existing target is kept and the call returns normally, so a caller
    // learns nothing about the skipped copy.
    IOPath::CopyFile(source, target, false);
    EXPECT_EQ(ReadFile(target), QByteArray("old"));
    IOPath::CopyFile(source, target, true);
    EXPECT_EQ(ReadFile(target), QByteArray("new"));

    // A folder in the target's place is a real failure.
    EXPECT_THROW(IOPath::CopyFile(source, appData, true), IOException);
}

TEST_F(IOPathTest, OpenReadCoreTryCallAndTryOpen)
{
    const QString file = Path(QStringLiteral("r.txt"));
    WriteFile(file, "abc");
    EXPECT_EQ(IOPath::OpenReadCore(file)->readAll(), QByteArray("abc"));
    EXPECT_THROW(IOPath::OpenReadCore(Path(QStringLiteral("missing"))), FileNotFoundException);

    std::unique_ptr<QFile> stream;
    // Starts with a failure already set, so that the check below proves TryCall clears the old
    // value even when it does not call the function.
    std::exception_ptr failure = std::make_exception_ptr(42);
    EXPECT_FALSE(IOPath::TryCall(QStringLiteral(" \t"), &IOPath::OpenReadCore, stream, failure));
    EXPECT_FALSE(failure); // reset, and nothing tried

    EXPECT_TRUE(IOPath::TryCall(file, &IOPath::OpenReadCore, stream, failure));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->readAll(), QByteArray("abc"));
    EXPECT_FALSE(failure);

    EXPECT_FALSE(IOPath::TryCall(Path(QStringLiteral("missing")), &IOPath::OpenReadCore, stream, failure));
    // The stream of the successful call before was still held; a failed call replaces it with
    // null, so no stale file can be read by mistake.
    EXPECT_FALSE(stream);
    EXPECT_THROW(std::rethrow_exception(failure), FileNotFoundException);

    // NewOnly demands that the file does not exist yet, and it does, so the open must fail.
    EXPECT_FALSE(IOPath::TryOpen(file, QIODevice::WriteOnly | QIODevice::NewOnly, stream, failure));
    EXPECT_THROW(std::rethrow_exception(failure), IOException);
    // Append keeps the existing "abc" and puts the new byte after it.
    EXPECT_TRUE(IOPath::TryOpen(file, QIODevice::WriteOnly | QIODevice::Append, stream, failure));
    stream->write("d");
    // Destroying the file object flushes and closes it; before that the written byte could still
    // sit in its buffer and be missing from the read below.
    stream.reset();
    EXPECT_EQ(ReadFile(file), QByteArray("abcd"));
}

TEST_F(IOPathTest, TryCallAsyncOutcomes)
{
    // Counts the runs of the function, to prove that a blank path is turned down before it is
    // called.
    int calls = 0;
    auto text = [&](const QString& p, CancellationToken) -> QCoro::Task<QString> {
        ++calls;
        co_return p;
    };
    auto blank = LumoraTest::RunTask(IOPath::TryCallAsync(QStringLiteral(" "), text));
    EXPECT_FALSE(blank.Success);
    EXPECT_FALSE(blank.Result);
    // A blank path gives no success and also no exception, so callers have to test Success and
    // cannot rely on Exception being set.
    EXPECT_FALSE(blank.Exception);
    EXPECT_EQ(calls, 0);

    auto ok = LumoraTest::RunTask(IOPath::TryCallAsync(QStringLiteral("p"), text));
    EXPECT_TRUE(ok.Success);
    EXPECT_EQ(ok.Result, QStringLiteral("p"));
    EXPECT_FALSE(ok.Exception);

    // Finishes normally but with a null pointer, which TryCallAsync treats as a failure and
    // reports as an ArgumentNullException for "data".
    auto nothing = [](const QString&, CancellationToken) -> QCoro::Task<std::shared_ptr<int>> {
        co_return std::shared_ptr<int>{};
    };
    auto none = LumoraTest::RunTask(IOPath::TryCallAsync(QStringLiteral("p"), nothing));
    EXPECT_FALSE(none.Success);
    EXPECT_FALSE(none.Result);
    try {
        std::rethrow_exception(none.Exception);
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "data");
    }

    auto cancelled = [](const QString&, CancellationToken token) -> QCoro::Task<int> {
        token.ThrowIfCancellationRequested();
        co_return 1;
    };
    auto stopped =
        LumoraTest::RunTask(IOPath::TryCallAsync(QStringLiteral("p"), cancelled, CancellationToken::Canceled()));
    // The cancellation does not escape from the awaited task; it arrives in the outcome like any
    // other failure.
    EXPECT_FALSE(stopped.Success);
    EXPECT_THROW(std::rethrow_exception(stopped.Exception), OperationCanceledException);
}

TEST_F(IOPathTest, ReadAllTextAsyncDetectsByteOrderMarks)
{
    const QString plain = Path(QStringLiteral("plain.txt"));
    WriteFile(plain, QStringLiteral("h\u00e9llo").toUtf8());
    EXPECT_EQ(LumoraTest::RunTask(IOPath::ReadAllTextAsync(plain)), QStringLiteral("h\u00e9llo"));
    // Without a byte order mark the given encoding is used: the two UTF-8 bytes of the accented
    // letter are read as two Latin-1 characters.
    EXPECT_EQ(LumoraTest::RunTask(IOPath::ReadAllTextAsync(plain, QStringConverter::Latin1)),
              QString::fromLatin1(QStringLiteral("h\u00e9llo").toUtf8()));

    const QString utf8Bom = Path(QStringLiteral("bom8.txt"));
    WriteFile(utf8Bom, QByteArray("\xEF\xBB\xBF") + QStringLiteral("\u4e2d").toUtf8());
    // The mark wins over the encoding passed in, and it is not part of the returned text.
    EXPECT_EQ(LumoraTest::RunTask(IOPath::ReadAllTextAsync(utf8Bom, QStringConverter::Latin1)),
              QStringLiteral("\u4e2d"));

    const QString utf16 = Path(QStringLiteral("bom16.txt"));
    QByteArray le("\xFF\xFE", 2);
    // The length is given because the literal contains zero bytes, where a plain C string would
    // end. The bytes 68 00 69 00 are "hi" in little-endian UTF-16.
    le.append("h\0i\0", 4);
    WriteFile(utf16, le);
    EXPECT_EQ(LumoraTest::RunTask(IOPath::ReadAllTextAsync(utf16)), QStringLiteral("hi"));

    // Awaits the task inside a coroutine that catches whatever it throws and passes it out by
    // reference. RunTask returns before failure leaves scope, so the reference stays valid.
    const auto failureOf = [](QCoro::Task<QString> task) {
        std::exception_ptr failure;
        LumoraTest::RunTask([](QCoro::Task<QString> t, std::exception_ptr& out) -> QCoro::Task<> {
            try {
                co_await std::move(t);
            } catch (...) {
                out = std::current_exception();
            }
        }(std::move(task), failure));
        return failure;
    };
    EXPECT_THROW(std::rethrow_exception(failureOf(IOPath::ReadAllTextAsync(Path(QStringLiteral("missing"))))),
                 FileNotFoundException);
    EXPECT_THROW(
        std::rethrow_exception(failureOf(IOPath::ReadAllTextAsync(plain, std::nullopt, CancellationToken::Canceled()))),
        OperationCanceledException);
}

TEST_F(IOPathTest, TryDeleteInDelayWaitsBeforeDeleting)
{
    const QString file = Path(QStringLiteral("later.txt"));
    WriteFile(file, "x");
    QElapsedTimer timer;
    timer.start();
    bool seenDuringDelay = false;
    auto task = IOPath::TryDeleteInDelayAsync(file, 150);
    // A QCoro task starts running when it is called, so the delay has already begun here; an
    // operation that deleted first and waited later would be caught.
    seenDuringDelay = QFileInfo::exists(file);
    EXPECT_TRUE(LumoraTest::RunTask(std::move(task)));
    EXPECT_TRUE(seenDuringDelay);
    // Slightly below the 150 ms asked for, to allow for timers that fire a little early.
    EXPECT_GE(timer.elapsed(), 140);
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(IOPathTest, TryDeleteInDelayWithAProcessThatExitsInTime)
{
    const QString file = Path(QStringLiteral("reg.reg"));
    WriteFile(file, "x");
    EXPECT_TRUE(LumoraTest::RunTask(IOPath::TryDeleteInDelayAsync(nullptr, file, 10000, 10000)));
    EXPECT_FALSE(QFileInfo::exists(file));

    WriteFile(file, "x");
    QProcess quick;
    quick.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")});
    ASSERT_TRUE(quick.waitForStarted());
    // Deleted at once, no delay: with an hour's delay the task would not finish within RunTask's
    // minute. The process ended by itself, it was not killed.
    constexpr int hour = 3600 * 1000;
    EXPECT_TRUE(LumoraTest::RunTask(IOPath::TryDeleteInDelayAsync(&quick, file, hour, 10000)));
    // A killed process would report CrashExit instead.
    EXPECT_EQ(quick.exitStatus(), QProcess::NormalExit);
    EXPECT_FALSE(QFileInfo::exists(file));
}

// Tells from Linux's /proc whether a process has ended. It works for any pid, also for one that is
// not a child of this process. No stat file means that the process is gone.
bool ProcessIsGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray line = stat.readAll();
    // The program name stands in parentheses and may itself contain spaces or parentheses, so the
    // last one is searched for. In "42 (cat) Z" it is at index 7 and the state letter two further
    // on, at 9. An empty read finds none and counts as still alive.
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z"; // a zombie is dead, only not reaped yet
}

TEST_F(IOPathTest, TryDeleteInDelayKillsAProcessTreeThatOutstaysTheWait)
{
    const QString file = Path(QStringLiteral("busy.reg"));
    WriteFile(file, "x");
    QProcess parent;
    // The shell starts a grandchild and reports its pid, then waits. The grandchild blocks reading
    // the shell's standard input, which this process keeps open (a background job's own standard
    // input would be /dev/null, hence the copy on fd 3).
    parent.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("exec 3<&0; cat <&3 & echo $!; wait")});
    ASSERT_TRUE(parent.waitForStarted());
    // The pid line has to arrive before it can be read; without this wait readLine could return
    // nothing.
    ASSERT_TRUE(parent.waitForReadyRead(5000));
    const qint64 grandchild = parent.readLine().trimmed().toLongLong();
    // Text that is not a number converts to 0, so this also catches a failed conversion before the
    // pid is used.
    ASSERT_GT(grandchild, 0);

    // The shell waits for cat and cat waits for input, so neither ends by itself: the 200 ms wait
    // runs out and the kill has to follow.
    EXPECT_TRUE(LumoraTest::RunTask(IOPath::TryDeleteInDelayAsync(&parent, file, 50, 200)));
    EXPECT_FALSE(QFileInfo::exists(file));
    // The state is tested first because waitForFinished returns false for a process that is no
    // longer running.
    EXPECT_TRUE(parent.state() == QProcess::NotRunning || parent.waitForFinished(5000));
    EXPECT_EQ(parent.exitStatus(), QProcess::CrashExit); // killed, not ended
    // QProcess knows only the shell, so the grandchild is polled by pid. Its end proves that the
    // whole tree was killed and not just the parent.
    EXPECT_TRUE(LumoraTest::WaitUntil([&] { return ProcessIsGone(grandchild); }));
}

TEST(ProcessExtensionsTest, WaitForExitAndMainModule)
{
    // A null process is reported as not exited rather than as an error.
    EXPECT_FALSE(ProcessExtensions::TryWaitForExit(nullptr, 10));
    QProcess never;
    EXPECT_FALSE(ProcessExtensions::TryGetMainModule(&never));

    // Blocks reading its standard input, which stays open, until it is killed.
    QProcess sleeper;
    sleeper.start(QStringLiteral("cat"), {});
    ASSERT_TRUE(sleeper.waitForStarted());
    // The process is still running after 50 ms, and running out of time must not end it: the calls
    // below still need it alive.
    EXPECT_FALSE(ProcessExtensions::TryWaitForExit(&sleeper, 50));
    const auto module = ProcessExtensions::TryGetMainModule(&sleeper);
    ASSERT_TRUE(module);
    EXPECT_TRUE(QFileInfo(module->FileName).isAbsolute());
    EXPECT_EQ(module->ModuleName, QFileInfo(module->FileName).fileName());
    EXPECT_TRUE(ProcessExtensions::KillEntireProcessTree(&sleeper));
    EXPECT_TRUE(ProcessExtensions::TryWaitForExit(&sleeper, 5000));
    // A finished process counts as exited even with no time to wait, where QProcess's own
    // waitForFinished would return false.
    EXPECT_TRUE(ProcessExtensions::TryWaitForExit(&sleeper, 0)); // already exited
    // False because nothing was left to kill, so the result separates a real kill from a call that
    // came too late.
    EXPECT_FALSE(ProcessExtensions::KillEntireProcessTree(&sleeper));
    // The explicit qint64 selects the overload that takes a pid instead of a QProcess; no process
    // has the pid -1.
    EXPECT_FALSE(ProcessExtensions::TryGetMainModule(qint64{-1}));
}

} // namespace
