// SPDX-License-Identifier: GPL-3.0-or-later
// The file primitives against the real file system, real pipes, real signals and real child
// processes.
#include "common/base/system/File.h"
#include "common/base/system/FileAside.h"

#include "common/base/system/Exceptions.h"

#include "TempFolder.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace Veyra::Common;
namespace fs = std::filesystem;

namespace {

using LumoraTest::TempFolder;

// The mode is set a second time with fchmod because the umask filters the one given to open, which
// also applies only when the file is created. A failed ASSERT leaves just this helper, so the
// calling test goes on.
void WriteFile(const std::string& path, const std::string& bytes, mode_t mode = 0644)
{
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    ASSERT_TRUE(fd);
    ASSERT_TRUE(WriteAll(fd.Get(), bytes));
    ASSERT_EQ(::fchmod(fd.Get(), mode), 0);
}

// A failed read comes back as the error text in angle brackets, so a comparison with the expected
// bytes fails and shows why.
std::string Contents(const std::string& path)
{
    FileResult<std::string> bytes = ReadRegularFile(path);
    return bytes ? bytes.Value() : "<" + bytes.Error().Message + ">";
}

// stat follows links, so a link reports its target's mode. The mask 07777 drops the file type bits
// and keeps the permissions with setuid, setgid and sticky. A failed stat gives 0, the same as a
// file of mode 0000.
mode_t ModeOf(const std::string& path)
{
    struct stat status = {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Directory iteration has no defined order, hence the sort, which lets tests compare whole
// listings. Hidden entries are included, so a forgotten temporary file shows up.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(FileDescriptor, ClosesOnceAndMovesOwnership)
{
    int raw[2];
    ASSERT_EQ(::pipe2(raw, O_CLOEXEC), 0);
    FileDescriptor reader(raw[0]);
    {
        // Ownership of the write end goes from writer to moved to assigned. At the end of the
        // block the first two are empty and only assigned closes the number, which the read below
        // depends on: a write end still open would leave ReadAll waiting.
        FileDescriptor writer(raw[1]);
        FileDescriptor moved(std::move(writer));
        EXPECT_FALSE(writer.IsOpen());
        EXPECT_EQ(moved.Get(), raw[1]);
        FileDescriptor assigned;
        assigned = std::move(moved);
        EXPECT_FALSE(moved.IsOpen());
        EXPECT_TRUE(assigned.IsOpen());
    }
    // The only write end is closed: the reader sees the end of the data.
    FileResult<std::string> rest = ReadAll(reader.Get(), 16);
    ASSERT_TRUE(rest) << rest.Error().Message;
    EXPECT_EQ(rest.Value(), "");
    EXPECT_TRUE(reader.Close());
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_TRUE(reader.Close());
    // Asks the kernel about the saved number, since IsOpen reports only the wrapper's own state.
    EXPECT_EQ(::fcntl(raw[0], F_GETFD), -1); // really closed
}

TEST(ReadRegularFile, RefusesWhatIsNotARegularFileAtOnce)
{
    TempFolder folder;
    WriteFile(folder / "file", "content");
    ASSERT_EQ(::symlink((folder / "file").c_str(), (folder / "link").c_str()), 0);
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((folder / "folder").c_str(), 0700), 0);

    struct Case {
        std::string path;
        RegularFileOptions options;
        int expectedErrno;
    };
    // EINVAL marks an object of the wrong kind, ELOOP a link that may not be followed. "content"
    // is 7 bytes long, so a limit of 6 gives EFBIG.
    const Case cases[] = {
        {folder / "fifo", {}, EINVAL},
        {folder / "folder", {}, EINVAL},
        {"/dev/null", {}, EINVAL},
        {"/dev/zero", {}, EINVAL},
        {folder / "link", {.NoFollow = true}, ELOOP},
        {folder / "missing", {}, ENOENT},
        {folder / "file", {.MaxSize = 6}, EFBIG},
    };
    for (const Case& c : cases) {
        // Done on another thread, so that a reader that blocked would fail the test instead of
        // hanging it: a writer opening the FIFO releases it.
        auto attempt = std::async(std::launch::async, [&] { return ReadRegularFile(c.path, c.options).Errno(); });
        if (attempt.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // O_NONBLOCK keeps this open from blocking too. Its descriptor closes at the end of
            // the block, so a released reader meets the end of the data and get() below can
            // return.
            FileDescriptor release(::open(c.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
            ADD_FAILURE() << c.path << " blocked";
        }
        EXPECT_EQ(attempt.get(), c.expectedErrno) << c.path;
    }
    FileResult<std::string> fifo = ReadRegularFile(folder / "fifo");
    ASSERT_FALSE(fifo);
    EXPECT_EQ(fifo.Error().Message, "'" + (folder / "fifo") + "' is not a regular file");

    EXPECT_EQ(Contents(folder / "link"), "content");
    // The limit is inclusive: 7 bytes are allowed through a limit of 7, where 6 was refused above.
    EXPECT_EQ(ReadRegularFile(folder / "file", {.MaxSize = 7}).Value(), "content");
    FileDescriptor dir(::open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(ReadRegularFile("file", {.Directory = &dir}).Value(), "content");
    // The descriptor reads like any other: blocking mode is back.
    FileResult<FileDescriptor> opened = OpenRegularFileForReading(folder / "file");
    ASSERT_TRUE(opened);
    EXPECT_EQ(::fcntl(opened.Value().Get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(opened.Value().Get(), F_GETFD) & FD_CLOEXEC, 0);

    // ThrowFileError picks the exception from the error: ENOENT becomes FileNotFoundException, the
    // EINVAL of the FIFO an IOException.
    EXPECT_THROW(ThrowFileError(ReadRegularFile(folder / "missing").Error(), folder / "missing"),
                 FileNotFoundException);
    EXPECT_THROW(ThrowFileError(fifo.Error(), folder / "fifo"), IOException);
}

namespace {

// It must exist although it does nothing: SIGUSR1 would end the process by default, and an ignored
// signal would not interrupt a blocked call.
void IgnoreSignal(int) {}

} // namespace

TEST(WriteAllAndReadAll, CarryOnThroughShortTransfersAndInterruptions)
{
    // A handler without SA_RESTART: a blocked read or write then returns early, with EINTR or a
    // short count, which is what both loops must absorb.
    struct sigaction action = {};
    action.sa_handler = IgnoreSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction previous = {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

    int raw[2];
    ASSERT_EQ(::pipe2(raw, O_CLOEXEC), 0);
    FileDescriptor reader(raw[0]);
    FileDescriptor writer(raw[1]);
    // 4 MiB is far more than a pipe holds by default on Linux (64 KiB), so the writer has to block
    // and finish in many pieces while the reader drains.
    std::string payload(4 * 1024 * 1024, '\0');
    std::mt19937 random(7);
    for (char& c : payload) {
        c = static_cast<char>(random());
    }

    std::atomic<bool> done{false};
    std::promise<pthread_t> writerThread;
    std::thread writing([&] {
        writerThread.set_value(::pthread_self());
        const FileResult<void> written = WriteAll(writer.Get(), payload);
        EXPECT_TRUE(written) << written.Error().Message;
        // Closing the only write end is what tells ReadAll that the data is over.
        static_cast<void>(writer.Close());
    });
    const pthread_t writingThread = writerThread.get_future().get();
    const pthread_t readingThread = ::pthread_self();
    std::thread interrupting([&] {
        for (int i = 0; i < 20000 && !done.load(); ++i) {
            ::pthread_kill(i % 2 == 0 ? writingThread : readingThread, SIGUSR1);
            std::this_thread::yield();
        }
    });
    const FileResult<std::string> read = ReadAll(reader.Get(), payload.size());
    writing.join();
    done = true;
    interrupting.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    ASSERT_TRUE(read) << read.Error().Message;
    EXPECT_TRUE(read.Value() == payload);
}

TEST(ReadAll, TakesAllUpToItsLimitFromAFileOrAPipe)
{
    // Around the first storage a pipe gets (4096 bytes) and a file's own size: the whole text
    // with a limit of its size, EFBIG with one byte less.
    TempFolder folder;
    for (const std::size_t size : {0, 1, 4095, 4096, 4097, 20000}) {
        const std::string text(size, 'x');
        WriteFile(folder / "file", text);
        for (const bool pipe : {false, true}) {
            // For size 0, size - 1 wraps round to the largest std::size_t, which the check below
            // skips. Otherwise both limits run: 4096 bytes pass with 4096 and fail with 4095.
            for (const std::size_t limit : {size, size - 1}) {
                if (limit > size)
                    continue; // no limit below 0
                int raw[2] = {-1, -1};
                if (pipe) {
                    ASSERT_EQ(::pipe2(raw, O_CLOEXEC), 0);
                    FileDescriptor writer(raw[1]);
                    // All bytes go in before anyone reads. The largest case, 20000, fits in a pipe
                    // of the default 64 KiB, so the write does not block; a size beyond the
                    // capacity would hang here. The writer then closes with the block and marks
                    // the end.
                    ASSERT_TRUE(WriteAll(writer.Get(), text));
                } else {
                    raw[0] = ::open((folder / "file").c_str(), O_RDONLY | O_CLOEXEC);
                }
                FileDescriptor reader(raw[0]);
                const FileResult<std::string> read = ReadAll(reader.Get(), limit);
                const std::string where =
                    (pipe ? "pipe of " : "file of ") + std::to_string(size) + ", limit " + std::to_string(limit);
                if (limit == size) {
                    ASSERT_TRUE(read) << where << ": " << read.Error().Message;
                    EXPECT_EQ(read.Value(), text) << where;
                } else {
                    EXPECT_EQ(read.Errno(), EFBIG) << where;
                }
            }
        }
    }
}

TEST(WriteAll, ReportsTheFailingCall)
{
    TempFolder folder;
    WriteFile(folder / "file", "x");
    // A descriptor opened only for reading makes write(2) fail with EBADF whatever the user's
    // rights, so the result is the same for root.
    FileDescriptor readOnly(::open((folder / "file").c_str(), O_RDONLY | O_CLOEXEC));
    const FileResult<void> written = WriteAll(readOnly.Get(), "data", folder / "file");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.Errno(), EBADF);
    EXPECT_EQ(written.Error().Message, "Cannot write '" + (folder / "file") + "': Bad file descriptor");
}

TEST(ReplaceFileAtomically, ReplacesKeepsOrSetsTheModeAndLeavesNoTemporaryFile)
{
    TempFolder folder;
    const std::string target = folder / "settings.json";

    ASSERT_TRUE(ReplaceFileAtomically(target, "first"));
    EXPECT_EQ(Contents(target), "first");
    EXPECT_EQ(ModeOf(target), 0600u);

    // 0640 differs from the 0600 a new file got, so finding it afterwards shows that the mode was
    // carried over from the replaced file.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(ReplaceFileAtomically(target, "second"));
    EXPECT_EQ(Contents(target), "second");
    EXPECT_EQ(ModeOf(target), 0640u);

    // Mode overrides what the existing file had; NewFileMode below is used for a file that does
    // not exist yet.
    ASSERT_TRUE(ReplaceFileAtomically(target, "third", {.Mode = 0604}));
    EXPECT_EQ(ModeOf(target), 0604u);
    ASSERT_TRUE(ReplaceFileAtomically(folder / "fresh", "", {.NewFileMode = 0644}));
    EXPECT_EQ(ModeOf(folder / "fresh"), 0644u);
    EXPECT_EQ(Contents(folder / "fresh"), "");

    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"fresh", "settings.json"}));
}

TEST(ReplaceFileAtomically, KeepsTheReplacedFileAsBackup)
{
    TempFolder folder;
    const std::string target = folder / "a.json";
    const std::string backup = folder / "a.json.bak";
    ASSERT_TRUE(ReplaceFileAtomically(target, "old", {.BackupPath = backup}));
    EXPECT_FALSE(fs::exists(backup)); // nothing to keep yet
    ASSERT_TRUE(ReplaceFileAtomically(target, "new", {.BackupPath = backup}));
    EXPECT_EQ(Contents(target), "new");
    EXPECT_EQ(Contents(backup), "old");
    // One backup is kept: the third write overwrites "old" with "new", the content just replaced.
    ASSERT_TRUE(ReplaceFileAtomically(target, "newer", {.BackupPath = backup}));
    EXPECT_EQ(Contents(backup), "new");
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"a.json", "a.json.bak"}));
}

TEST(ReplaceFileAtomically, KeepsALinkAndWritesTheFileItEndsIn)
{
    // ~/.steam/registry.vdf kept in a dotfiles folder, reached through two links, one relative.
    TempFolder folder;
    fs::create_directories(folder.Path() + "/dotfiles/steam");
    fs::create_directories(folder.Path() + "/home");
    const std::string real = folder / "dotfiles/steam/registry.vdf";
    WriteFile(real, "old", 0640);
    // A relative target is resolved from the folder holding the link, here home, not from the
    // working directory.
    ASSERT_EQ(::symlink("../dotfiles/steam/registry.vdf", (folder / "home/middle.vdf").c_str()), 0);
    const std::string link = folder / "home/registry.vdf";
    ASSERT_EQ(::symlink((folder / "home/middle.vdf").c_str(), link.c_str()), 0);

    // The prefix points into home while the real file lives in dotfiles/steam. Both listings below
    // must stay free of temporary files, wherever the write put them.
    ASSERT_TRUE(ReplaceFileAtomically(link, "new", {.TemporaryPrefix = link + ".tmp-"}));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_symlink(folder / "home/middle.vdf"));
    EXPECT_EQ(Contents(real), "new");
    EXPECT_EQ(ModeOf(real), 0640u);
    EXPECT_EQ(Names(folder / "dotfiles/steam"), (std::vector<std::string>{"registry.vdf"}));
    EXPECT_EQ(Names(folder / "home"), (std::vector<std::string>{"middle.vdf", "registry.vdf"}));

    // A dangling link gets its file; a writer that must not follow links replaces the link.
    const std::string dangling = folder / "home/new.vdf";
    ASSERT_EQ(::symlink("../dotfiles/steam/new.vdf", dangling.c_str()), 0);
    ASSERT_TRUE(ReplaceFileAtomically(dangling, "made"));
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(Contents(folder / "dotfiles/steam/new.vdf"), "made");
    // Only the name given is replaced: the link becomes a regular file, and the file it led to
    // keeps "new".
    ASSERT_TRUE(ReplaceFileAtomically(link, "own", {.KeepLink = false}));
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(Contents(link), "own");
    EXPECT_EQ(Contents(real), "new");

    // A loop of links is refused, and nothing is written.
    const std::string loop = folder / "home/loop";
    ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
    EXPECT_EQ(ReplaceFileAtomically(loop, "x").Errno(), ELOOP);
}

TEST(ReplaceFileAtomically, AFailureLeavesTheTargetAndNoTemporaryFile)
{
    TempFolder folder;
    // rename(2) cannot put a file over a folder.
    ASSERT_EQ(::mkdir((folder / "target").c_str(), 0700), 0);
    const FileResult<void> overFolder = ReplaceFileAtomically(folder / "target", "bytes");
    ASSERT_FALSE(overFolder);
    EXPECT_EQ(overFolder.Errno(), EISDIR);
    EXPECT_EQ(overFolder.Error().Message.rfind("Cannot replace '" + (folder / "target") + "': ", 0), 0u);
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"target"}));

    const FileResult<void> noFolder = ReplaceFileAtomically(folder / "missing/file", "bytes");
    EXPECT_EQ(noFolder.Errno(), ENOENT);

    // The temporary prefix is honoured, and the temporary file is never one that exists already.
    WriteFile(folder / "kept", "kept");
    ASSERT_TRUE(ReplaceFileAtomically(folder / "other", "x", {.TemporaryPrefix = folder / "other.tmp."}));
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"kept", "other", "target"}));
}

TEST(ReplaceFileAtomically, AProcessKilledWhileReplacingLeavesTheOldOrTheNewFile)
{
    TempFolder folder;
    const std::string target = folder / "state";
    // Lengths that differ a lot, so that a file written in place and cut off would show.
    const auto version = [](int round) { return round % 2 == 0 ? std::string(200000, 'a') : std::string("b"); };
    // Round 1 is the one-byte "b", even rounds are 200000 bytes. A complete file exists before the
    // first kill, so a missing target afterwards is a failure too.
    ASSERT_TRUE(ReplaceFileAtomically(target, version(1)));
    std::mt19937 random(11);
    for (int run = 0; run < 10; ++run) {
        int ready[2];
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // The child replaces without end and sends one mark per finished replacement; it
            // leaves only through a failure or the kill. _exit skips the exit handlers and
            // buffered output copied from the parent.
            for (int round = 0;; ++round) {
                if (!ReplaceFileAtomically(target, version(round)) || ::write(ready[1], "+", 1) != 1) {
                    ::_exit(1);
                }
            }
        }
        ::close(ready[1]);
        // Kill somewhere inside a replacement a random number of completed ones in.
        const int rounds = static_cast<int>(random() % 20) + 1;
        char mark = 0;
        for (int i = 0; i < rounds; ++i) {
            // The parent gave up its write end, so a child that failed early makes this read
            // return 0 once the marks run out, and the assertion stops the test instead of waiting
            // for ever.
            ASSERT_EQ(::read(ready[0], &mark, 1), 1);
        }
        ::kill(child, SIGKILL);
        int status = 0;
        // Reaping the child first makes sure it can no longer touch the target when it is read.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(ready[0]);
        const std::string now = Contents(target);
        EXPECT_TRUE(now == version(0) || now == version(1)) << now.size();
    }
    // At worst hidden temporary files of the documented naming are left behind.
    for (const std::string& name : Names(folder.Path())) {
        EXPECT_TRUE(name == "state" || name.rfind(".state.tmp-", 0) == 0) << name;
    }
}

// What killed writes left: beside the file, and beside the file a link at its place ends in;
// never a link, a folder, another length or another file's name.
TEST(RemoveLeftoverTemporaryFiles, TakesOnlyWhatAWriteOfTheFileLeft)
{
    TempFolder folder;
    fs::create_directories(folder.Path() + "/dotfiles");
    const std::string real = folder / "dotfiles/rules.json";
    WriteFile(real, "rules", 0600);
    const std::string link = folder / "rules.json";
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    // Two names fit a write of rules.json: the suffixes a1B2c3 and k1lled, six letters or digits
    // each. "longer7" has seven characters, "a-b-c-" has hyphens, and .other.json belongs to
    // another file.
    for (const char* name : {".rules.json.tmp-a1B2c3", "dotfiles/.rules.json.tmp-k1lled",
                             "dotfiles/.rules.json.tmp-"
                             "longer7",
                             "dotfiles/.other.json.tmp-a1B2c3", ".rules.json.tmp-a-b-c-"})
        WriteFile(folder / name, "{", 0600);
    // The link and the folder carry well-formed six-character suffixes, so only their kind can
    // save them.
    ASSERT_EQ(::symlink(real.c_str(), (folder / "dotfiles/.rules.json.tmp-link00").c_str()), 0);
    ASSERT_EQ(::mkdir((folder / "dotfiles/.rules.json.tmp-dir000").c_str(), 0700), 0);

    // The path is a link, so both its own folder and that of its target are searched, with one
    // leftover removed from each.
    EXPECT_EQ(RemoveLeftoverTemporaryFiles(link), 2);
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{".rules.json.tmp-a-b-c-", "dotfiles", "rules.json"}));
    EXPECT_EQ(Names(folder / "dotfiles"),
              (std::vector<std::string>{".other.json.tmp-a1B2c3", ".rules.json.tmp-dir000", ".rules.json.tmp-link00",
                                        ".rules.json.tmp-longer7", "rules.json"}));
    EXPECT_EQ(Contents(real), "rules");
    EXPECT_EQ(RemoveLeftoverTemporaryFiles(folder / "missing/file"), 0);
}

TEST(MoveAsideWithoutReplacing, KeepsEveryCopyUnderItsOwnName)
{
    TempFolder folder;
    const std::string rules = folder / "rules.json";
    // The first copy carries no number and counting begins at 2, so three moves give three
    // separate names.
    const std::vector<std::string> expected = {rules + ".load.bak", rules + ".load.2.bak", rules + ".load.3.bak"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (i == 1) {
            // A file nobody may read (a root-owned one, as it looks to a normal user) and a folder
            // are kept aside as well.
            WriteFile(rules, "second", 0000);
        } else if (i == 2) {
            ASSERT_EQ(::mkdir(rules.c_str(), 0700), 0);
        } else {
            WriteFile(rules, "first");
        }
        FileResult<std::string> kept = MoveAsideWithoutReplacing(rules, ".load");
        ASSERT_TRUE(kept) << kept.Error().Message;
        EXPECT_EQ(kept.Value(), expected[i]);
        EXPECT_FALSE(fs::exists(rules));
    }
    EXPECT_EQ(Contents(expected[0]), "first");
    // Mode 0000 would keep a normal user from reading the file, so its rights are restored before
    // the content is checked. Moving it needed rights on the folder only.
    ASSERT_EQ(::chmod(expected[1].c_str(), 0600), 0);
    EXPECT_EQ(Contents(expected[1]), "second");
    EXPECT_TRUE(fs::is_directory(expected[2]));
    EXPECT_EQ(MoveAsideWithoutReplacing(rules, ".load").Errno(), ENOENT);
}

TEST(LockFile, ExclusiveAndSharedLocksContendAcrossOpenFilesAndProcesses)
{
    TempFolder folder;
    const std::string path = folder / "store.lock";
    {
        FileResult<FileLock> first = LockFile(path);
        ASSERT_TRUE(first) << first.Error().Message;
        EXPECT_EQ(ModeOf(path), 0600u);
        // The same process is refused as well, so a lock belongs to one successful LockFile call,
        // not to the process.
        const FileResult<FileLock> second = LockFile(path);
        ASSERT_FALSE(second);
        EXPECT_EQ(second.Errno(), EWOULDBLOCK);
        EXPECT_EQ(second.Error().Message, "'" + path + "' is locked by another holder");
        EXPECT_EQ(LockFile(path, {.Kind = LockKind::Shared}).Errno(), EWOULDBLOCK);
        // A bounded wait gives up once its time is spent.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(LockFile(path, {.Timeout = std::chrono::milliseconds(50)}).Errno(), EWOULDBLOCK);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
        first.Value().Release();
        EXPECT_FALSE(first.Value().IsHeld());
        // The temporary lock is dropped at the end of this statement; the shared locks in the next
        // block could not be had otherwise.
        EXPECT_TRUE(LockFile(path));
    }
    {
        FileResult<FileLock> reader1 = LockFile(path, {.Kind = LockKind::Shared});
        FileResult<FileLock> reader2 = LockFile(path, {.Kind = LockKind::Shared});
        EXPECT_TRUE(reader1);
        EXPECT_TRUE(reader2);
        EXPECT_EQ(LockFile(path).Errno(), EWOULDBLOCK);
    }

    // A second process holds the lock until told to let go; a waiter gets it then.
    int held[2];
    int letGo[2];
    ASSERT_EQ(::pipe2(held, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(letGo, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child opens and locks the file itself, after the fork, so the lock is its own and
        // not one inherited from the parent.
        FileResult<FileLock> lock = LockFile(path);
        char mark = 0;
        // The order in this chain is the protocol: lock, report, then hold until the parent
        // writes. A failure at any step turns into exit code 1.
        const bool ok = lock && ::write(held[1], "+", 1) == 1 && ::read(letGo[0], &mark, 1) == 1;
        ::_exit(ok ? 0 : 1);
    }
    char mark = 0;
    ASSERT_EQ(::read(held[0], &mark, 1), 1);
    EXPECT_EQ(LockFile(path).Errno(), EWOULDBLOCK);
    ASSERT_EQ(::write(letGo[1], "+", 1), 1);
    // The child may still hold the lock for a moment after being told to let go, so the parent
    // must wait. The 30 seconds are an upper bound, not a delay.
    const FileResult<FileLock> waited = LockFile(path, {.Timeout = std::chrono::seconds(30)});
    EXPECT_TRUE(waited) << waited.Error().Message;
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {held[0], held[1], letGo[0], letGo[1]}) {
        ::close(fd);
    }

    EXPECT_EQ(LockFile(folder / "missing/x.lock").Errno(), ENOENT);
    ASSERT_EQ(::symlink(path.c_str(), (folder / "link.lock").c_str()), 0);
    EXPECT_EQ(LockFile(folder / "link.lock", {.NoFollow = true}).Errno(), ELOOP);
}

TEST(OpenForAppending, CreatesWithTheModeAndAppends)
{
    TempFolder folder;
    const std::string path = folder / "log";
    for (const char* line : {"one\n", "two\n"}) {
        // The second pass opens the file that the first one made, so "one" surviving shows that
        // opening does not truncate.
        FileResult<FileDescriptor> fd = OpenForAppending(path, 0640);
        ASSERT_TRUE(fd);
        ASSERT_TRUE(WriteAll(fd.Value().Get(), line));
    }
    EXPECT_EQ(Contents(path), "one\ntwo\n");
    // The umask may remove group and other bits at creation, so only the owner's read and write
    // are checked.
    EXPECT_EQ(ModeOf(path) & 0600, 0600u);
}
