// SPDX-License-Identifier: GPL-3.0-or-later
// The single-instance socket: its name, the line protocol between a real server thread and the
// client, the peer check, and how the running instance acts on each line.
#include "host/startup/IApplication.h"
#include "host/startup/Program.h"
#include "host/startup/ShutdownSignals.h"
#include "host/startup/SingleInstancePipeline.h"

#include "QtTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace Veyra::Zentrix::Client;

TEST(SingleInstancePipeName, IsTheCrc32OfThePath)
{
    // The well-known check value of standard CRC-32: the nine ASCII digits give CBF43926, so a
    // change of polynomial, bit order or final inversion shows here.
    EXPECT_EQ(SingleInstancePipeline::Crc32(QByteArrayLiteral("123456789")), 0xCBF43926u);
    EXPECT_EQ(SingleInstancePipeline::GetPipeName(QString()), QStringLiteral("net.lumora.app_00000000"));
    EXPECT_EQ(SingleInstancePipeline::GetPipeName(QStringLiteral("123456789")),
              QStringLiteral("net.lumora.app_cbf43926"));
    // The UTF-8 bytes of the path, case kept: copies in other folders never meet.
    const QString path = QStringLiteral("/opt/Lumora/lumora");
    // The hash is written in base 16, padded with zeros to eight digits, so a small value still
    // gives a name of the full length.
    EXPECT_EQ(SingleInstancePipeline::GetPipeName(path),
              QLatin1String("net.lumora.app_") +
                  QStringLiteral("%1").arg(SingleInstancePipeline::Crc32(path.toUtf8()), 8, 16, QLatin1Char('0')));
    // Folding the case would give both paths one name, and two installations would then take each
    // other for the same instance.
    EXPECT_NE(SingleInstancePipeline::GetPipeName(path), SingleInstancePipeline::GetPipeName(path.toLower()));
}

TEST(SingleInstanceLine, IsTheFirstLineWithoutByteOrderMark)
{
    // A missing line and an empty one differ: std::nullopt means that no bytes came, while "\r\n"
    // is a line without text. A null QString compares equal to an empty one, so the expected
    // QString() asks only for the latter.
    struct Case {
        QByteArray bytes;
        std::optional<QString> line;
    };
    // Either a carriage return or a line feed ends the line, whichever comes first, and input
    // without an end counts whole. In the second case the three mark bytes are cut and "shutdown"
    // after the line feed is ignored, which leaves "show".
    const Case cases[] = {
        {QByteArrayLiteral("show\r\n"), QStringLiteral("show")},
        {QByteArrayLiteral("\xEF\xBB\xBFshow\nshutdown\n"), QStringLiteral("show")},
        {QByteArrayLiteral("a\rb"), QStringLiteral("a")},
        {QByteArrayLiteral("no end"), QStringLiteral("no end")},
        {QByteArrayLiteral("\r\n"), QString()},
        {QByteArray(), std::nullopt},
        {QByteArrayLiteral("\xE4\xB8\xAD\r\n"), QString::fromUtf8("中")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SingleInstancePipeline::ReadFirstLine(c.bytes), c.line) << c.bytes.toStdString();
    }
}

namespace {

// A private runtime folder and a pipe name of this test alone.
class SingleInstanceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime_.isValid());
        // The folder must be the owner's alone, since the pipeline passes over a runtime folder
        // that others can enter and the socket would then be elsewhere.
        QFile::setPermissions(runtime_.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        previousRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
        // The process id keeps two runs of the tests at the same time from sharing a name.
        SingleInstancePipeline::SetPipeNameForTesting(QStringLiteral("net.lumora.app_test%1").arg(::getpid()));
        // The children here hold or drop the lock before the start looks: nothing to wait for.
        SingleInstancePipeline::SetUnverifiedHolderWaitForTesting(0);
    }

    void TearDown() override
    {
        // Both settings are made through static calls and would outlive this fixture, so they are
        // set again for the tests that follow.
        SingleInstancePipeline::SetPipeNameForTesting(QString());
        SingleInstancePipeline::SetUnverifiedHolderWaitForTesting(2000);
        qputenv("XDG_RUNTIME_DIR", previousRuntime_);
    }

    static QString SocketPath() { return SingleInstancePipeline::GetSocketPath(SingleInstancePipeline::GetPipeName()); }

    // The server listens from a thread of its own, so the socket file may appear only after the
    // constructor has returned. Tests that look at the file or connect by hand wait here first.
    static bool WaitForSocket()
    {
        return LumoraTest::WaitUntil([] { return QFileInfo::exists(SocketPath()); });
    }

    QTemporaryDir runtime_;
    QByteArray previousRuntime_;
};

// Collects lines across threads: the message handler adds them while the test thread polls. Get
// returns a copy, so the test compares without holding the mutex.
struct Lines {
    std::mutex mutex;
    QStringList received;

    void Add(const QString& line)
    {
        std::lock_guard lock(mutex);
        received.push_back(line);
    }
    QStringList Get()
    {
        std::lock_guard lock(mutex);
        return received;
    }
};

} // namespace

TEST_F(SingleInstanceFixture, ServerReceivesEachLineAClientSends)
{
    // Declared before the server so that it is destroyed after it: the handler holds a reference
    // to it.
    Lines lines;
    SingleInstancePipeline server(SingleInstancePipeline::ForTesting{true});
    server.AddMessageReceived([&lines](const QString& line) { lines.Add(line); });
    ASSERT_TRUE(WaitForSocket());
    EXPECT_EQ(QFileInfo(SocketPath()).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther), 0);

    using Handover = SingleInstancePipeline::Handover;
    EXPECT_EQ(SingleInstancePipeline::SendMessage(QStringLiteral("show")), Handover::Answered);
    // The client answers for the whole message, yet only the text before the line feed reaches the
    // handler, which is why received[1] is "proxy On".
    EXPECT_EQ(SingleInstancePipeline::SendMessage(QString::fromUtf8("proxy On\nsecond line")), Handover::Answered);
    // An empty message is still a line and arrives as an empty string, unlike the silent client
    // below, which sends no bytes.
    EXPECT_EQ(SingleInstancePipeline::SendMessage(QString()), Handover::Answered);
    // The longest line that fits, and one byte more, which is refused before anything is sent.
    const QString longest = QStringLiteral("lmr://login/") + QString(SingleInstancePipeline::MaxLineBytes - 14, u'x');
    // The prefix has 12 characters, so the text is 12 + MaxLineBytes - 14 = MaxLineBytes - 2 bytes
    // long. Two bytes stay free, just enough for "\r\n".
    EXPECT_EQ(SingleInstancePipeline::SendMessage(longest), Handover::Answered);
    EXPECT_EQ(SingleInstancePipeline::SendMessage(longest + u'x'), Handover::TooLong);

    // A client that connects and closes without writing raises nothing.
    {
        QLocalSocket silent;
        silent.connectToServer(SocketPath());
        ASSERT_TRUE(silent.waitForConnected(2000));
        silent.disconnectFromServer();
    }
    // An endless line is dropped at the limit: it neither fills memory nor is handled cut.
    {
        QLocalSocket flood;
        flood.connectToServer(SocketPath());
        ASSERT_TRUE(flood.waitForConnected(2000));
        // Twice the limit and no line end. The results of the write and of both waits are not
        // checked, because the server may close while data is still under way; the count of lines
        // below decides.
        flood.write(QByteArray(SingleInstancePipeline::MaxLineBytes * 2, 'x'));
        flood.waitForBytesWritten(2000);
        flood.waitForDisconnected(5000);
    }
    EXPECT_EQ(SingleInstancePipeline::SendMessage(QStringLiteral("shutdown")), Handover::Answered);
    // Five lines are show, proxy On, the empty one, the longest one and shutdown. The refused
    // line, the silent client and the flood must add none, and shutdown, sent last, shows that the
    // server still serves after the flood.
    ASSERT_TRUE(LumoraTest::WaitUntil([&lines] { return lines.Get().size() == 5; }));
    const QStringList received = lines.Get();
    EXPECT_EQ(received[0], QStringLiteral("show"));
    EXPECT_EQ(received[1], QStringLiteral("proxy On"));
    EXPECT_EQ(received[2], QString());
    EXPECT_EQ(received[3], longest);
    EXPECT_EQ(received[4], QStringLiteral("shutdown"));

    // Ends the server while the object still exists, so that the removal of the socket file can be
    // checked apart from the destructor.
    server.Dispose();
    EXPECT_FALSE(QFileInfo::exists(SocketPath()));
}

TEST_F(SingleInstanceFixture, AnInstanceIsJudgedByItsAnswerNotByARefusedWrite)
{
    // An instance that closes the connection before it has read the line (as one that reads less
    // than the client writes does) has answered: it is alive, and no start may take it over.
    const QByteArray path = QFile::encodeName(SocketPath());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed above, so the copied path is followed by a null byte.
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    // Listening starts before the thread and the client do, so the connection is queued even if
    // the client comes before accept.
    ASSERT_EQ(::listen(listener, 4), 0);
    std::atomic<bool> closed{false};
    std::thread instance([&] {
        const int connection = ::accept(listener, nullptr, nullptr);
        char head[16];
        // Takes at most 16 bytes and then closes with the rest unread, which the client can meet
        // as a failed write or a reset connection instead of an orderly end.
        static_cast<void>(::read(connection, head, sizeof(head)));
        ::close(connection);
        closed = true;
    });
    // The line has 12 + 60000 = 60012 bytes, far more than the 16 read. It must stay within
    // MaxLineBytes: a line refused as too long is never sent, so the thread would stay in accept
    // and the join below would not return.
    EXPECT_EQ(SingleInstancePipeline::SendMessage(QStringLiteral("lmr://login/") + QString(60000, u'x')),
              SingleInstancePipeline::Handover::Answered);
    instance.join();
    EXPECT_TRUE(closed);
    ::close(listener);
    ::unlink(path.constData());
}

TEST_F(SingleInstanceFixture, StaleSocketFileIsReplaced)
{
    {
        QLocalServer stale;
        ASSERT_TRUE(stale.listen(SocketPath()));
        // Leave the file behind as a process that was killed would.
        ::unlink(QFile::encodeName(SocketPath()).constData());
        // A plain file at the path of the socket: it exists, but nobody can be reached through it.
        QFile placeholder(SocketPath());
        ASSERT_TRUE(placeholder.open(QIODevice::WriteOnly));
    }
    Lines lines;
    SingleInstancePipeline server(SingleInstancePipeline::ForTesting{true});
    server.AddMessageReceived([&lines](const QString& line) { lines.Add(line); });
    // Asks for an answer instead of calling WaitForSocket, because a file at this path does not
    // show that anyone listens.
    ASSERT_TRUE(LumoraTest::WaitUntil([] {
        return SingleInstancePipeline::SendMessage(QStringLiteral("show")) ==
               SingleInstancePipeline::Handover::Answered;
    }));
    EXPECT_TRUE(LumoraTest::WaitUntil([&lines] { return !lines.Get().isEmpty(); }));
}

TEST_F(SingleInstanceFixture, RuntimeFolderOthersCanEnterIsNotUsed)
{
    // Read and enter rights for others are enough to make the folder unfit, even though others
    // cannot write to it.
    QFile::setPermissions(runtime_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                               QFileDevice::ReadOther | QFileDevice::ExeOther);
    // Created before TMPDIR changes, so it lies in the usual temporary folder and becomes the
    // parent of the fallback.
    QTemporaryDir temp;
    const QByteArray previousTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    // The path follows the environment at the time of the call, so it has to be taken while TMPDIR
    // points at the test's folder.
    const QString path = SocketPath();
    qputenv("TMPDIR", previousTemp);
    // The shared folder is passed over for a private folder of ours.
    EXPECT_FALSE(path.startsWith(runtime_.path())) << path.toStdString();
    EXPECT_TRUE(path.startsWith(temp.path() + QStringLiteral("/lumora-runtime-"))) << path.toStdString();
    // Looks at the folder around the socket, not at the socket: neither the group nor others may
    // list or enter it.
    EXPECT_EQ(QFileInfo(QFileInfo(path).path()).permissions() &
                  (QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup),
              0);
}

namespace {

// A child process of this executable that optionally holds the instance lock, then waits until
// it is released or killed.
class Child
{
public:
    // Two pipes tie parent and child together. Through the first the child reports with one byte
    // whether it is set up; on the second it blocks until the parent closes its end. When the
    // constructor returns, the lock is thus already held or Ok() is false.
    explicit Child(const QString& lockPath = QString())
    {
        int ready[2];
        // A child made later inherits the write ends of earlier ones, and an earlier child sees
        // the end of its pipe only when all copies are closed. Release the child made last first.
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            char answer = 'n';
            // An exception must not leave this block, or the child would go on running the test as
            // a second copy of the parent. The answer then stays 'n'.
            try {
                if (lockPath.isEmpty() || SingleInstancePipeline::AcquireInstanceLock(lockPath) >= 0) {
                    answer = 'y';
                }
            } catch (...) {
            }
            static_cast<void>(::write(ready[1], &answer, 1));
            char byte = 0;
            // Nothing is ever written here: the read returns when the write end is closed. The
            // child then leaves through _exit, which runs no destructors, so the parent's
            // temporary folder is not removed by the child.
            static_cast<void>(::read(release[0], &byte, 1));
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char answer = 0;
        // The parent has closed its own copy of the write end, so a child that dies before
        // answering makes the read return 0 instead of blocking, and Ok() is false.
        ok_ = pid_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~Child()
    {
        // The id is set to -1 as soon as the child has been reaped, so a number the system has
        // given to another process meanwhile is never signalled.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Reap();
        }
        if (release_ >= 0) {
            ::close(release_);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Ok() const { return ok_; }
    qint64 Pid() const { return pid_; }
    // Lets the child end by itself; true when it ended normally.
    bool Release()
    {
        ::close(release_);
        // Keeps the destructor from closing the same number again, which might by then belong to
        // another file.
        release_ = -1;
        return Reap() == 0;
    }
    // Whether the child still runs (reaps it once it has ended).
    bool Running()
    {
        int status = 0;
        if (pid_ <= 0) {
            return false;
        }
        // With WNOHANG, 0 means that the child exists and has not ended. Any other result clears
        // the id, so Pid() gives -1 from then on and the destructor has nothing left to end.
        if (::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG) == 0) {
            return true;
        }
        pid_ = -1;
        return false;
    }

private:
    // Blocks until the child has ended. Gives its exit code, or -1 when a signal ended it, so a
    // child that was killed never passes for one that left normally.
    int Reap()
    {
        int status = 0;
        const pid_t pid = static_cast<pid_t>(pid_);
        pid_ = -1;
        return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    qint64 pid_ = -1;
    int release_ = -1;
    bool ok_ = false;
};

QString LockPath()
{
    return SingleInstancePipeline::GetLockPath(SingleInstancePipeline::GetPipeName());
}

} // namespace

TEST_F(SingleInstanceFixture, TheInstanceIsTheVerifiedHolderOfTheLock)
{
    // Another process of this executable that holds no lock (a process of another role) is no
    // instance: this start becomes the instance.
    Child otherRole;
    ASSERT_TRUE(otherRole.Ok());
    {
        SingleInstancePipeline first;
        EXPECT_TRUE(first.IsFirstInstance());
        EXPECT_TRUE(first.Problem().isEmpty());
        // The list leaves out the calling process, which holds the lock here, as well as the other
        // child, which runs the same executable without the lock.
        EXPECT_TRUE(SingleInstancePipeline::GetCurrentAllProcess().empty());
        ASSERT_TRUE(WaitForSocket());
        QFile lock(LockPath());
        ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
        // The lock file holds the process id in decimal and a line feed. Later starts read it to
        // learn whom to check.
        EXPECT_EQ(lock.readAll(), QByteArray::number(::getpid()) + '\n');
        // A second start in the same process cannot take the lock either.
        SingleInstancePipeline second;
        // Not being the first and knowing no instance to turn to can go together, so callers must
        // not take a RunningInstance() of 0 to mean that the lock is free.
        EXPECT_FALSE(second.IsFirstInstance());
        EXPECT_EQ(second.RunningInstance(), 0); // itself is never the instance to take over
    }
    EXPECT_FALSE(QFileInfo::exists(SocketPath()));

    // Made only after the block above has given up the lock; otherwise the child could not take it
    // and Ok() would be false.
    Child holder(LockPath());
    ASSERT_TRUE(holder.Ok());
    {
        SingleInstancePipeline later;
        EXPECT_FALSE(later.IsFirstInstance());
        EXPECT_EQ(later.RunningInstance(), holder.Pid());
        EXPECT_EQ(SingleInstancePipeline::GetCurrentAllProcess(), std::vector<qint64>{holder.Pid()});
    }
    // The lock ends with its holder, however it ends.
    ASSERT_TRUE(holder.Release());
    EXPECT_TRUE(SingleInstancePipeline::GetCurrentAllProcess().empty());
    SingleInstancePipeline next;
    EXPECT_TRUE(next.IsFirstInstance());
    // The child of another role has lived through all the starts: none of them ended it.
    EXPECT_TRUE(otherRole.Running());
}

TEST_F(SingleInstanceFixture, AStartThatOnlyHandsOverNeverBecomesTheInstance)
{
    {
        SingleInstancePipeline shutdown(SingleInstancePipeline::Mode::HandOverOnly);
        // In this mode being first reports only that no instance was found. No socket is created
        // and no lock is kept.
        EXPECT_TRUE(shutdown.IsFirstInstance()); // none runs
        EXPECT_FALSE(QFileInfo::exists(SocketPath()));
        // Starts while the object above still exists, so success proves that the lock was given
        // back at once and not just on destruction.
        SingleInstancePipeline main;
        EXPECT_TRUE(main.IsFirstInstance()); // the lock was not kept
    }
    Child holder(LockPath());
    ASSERT_TRUE(holder.Ok());
    SingleInstancePipeline shutdown(SingleInstancePipeline::Mode::HandOverOnly);
    EXPECT_FALSE(shutdown.IsFirstInstance());
    EXPECT_EQ(shutdown.RunningInstance(), holder.Pid());
}

// A holder that does not answer is never ended: a later start only learns whether the holder it
// found has let go of the lock meanwhile (so that it decides once more).
TEST_F(SingleInstanceFixture, NoStartEndsTheHolderItFound)
{
    Child otherRole;
    Child holder(LockPath());
    ASSERT_TRUE(otherRole.Ok() && holder.Ok());

    // A lock file that names a process that does not hold the lock names no instance.
    {
        QFile lock(LockPath());
        // Changes only the name in the file. The lock belongs to the child, so opening, writing
        // and closing the file in this process does not free it.
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lock.write(QByteArray::number(otherRole.Pid()) + '\n');
    }
    {
        SingleInstancePipeline later;
        EXPECT_FALSE(later.IsFirstInstance());
        // The lock is taken, but the process named in the file does not hold it. The start is
        // therefore not the first, and it reports 0 rather than a process it could not verify.
        EXPECT_EQ(later.RunningInstance(), 0);
        EXPECT_FALSE(later.RunningInstanceLeft());
    }

    {
        QFile lock(LockPath());
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lock.write(QByteArray::number(holder.Pid()) + '\n');
    }
    SingleInstancePipeline later;
    ASSERT_EQ(later.RunningInstance(), holder.Pid());
    // The child holds the lock but serves no socket, which is how an instance that hangs looks to
    // a client.
    EXPECT_EQ(SingleInstancePipeline::SendMessage(QStringLiteral("show")), SingleInstancePipeline::Handover::NoAnswer);
    EXPECT_FALSE(later.RunningInstanceLeft());
    EXPECT_TRUE(holder.Running());
    EXPECT_TRUE(otherRole.Running());
    ASSERT_TRUE(holder.Release());
    EXPECT_TRUE(LumoraTest::WaitUntil([&holder] { return !holder.Running(); }));
    // The same object looks at the lock again here: its answer was false while the holder lived
    // and turns true without a new start.
    EXPECT_TRUE(later.RunningInstanceLeft());
    later.Dispose();
    SingleInstancePipeline next;
    EXPECT_TRUE(next.IsFirstInstance());
}

TEST_F(SingleInstanceFixture, IdleConnectionsHoldUpNoOtherClient)
{
    Lines lines;
    SingleInstancePipeline server(SingleInstancePipeline::ForTesting{true});
    server.AddMessageReceived([&lines](const QString& line) { lines.Add(line); });
    ASSERT_TRUE(WaitForSocket());
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    // All eight connect and send nothing. A server that read one client after the other would wait
    // out their time-outs before it came to the real message.
    for (int i = 0; i < 8; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(SocketPath());
        ASSERT_TRUE(idle.back()->waitForConnected(2000));
    }
    QElapsedTimer elapsed;
    // Started after the idle clients have connected, so only the real message is measured.
    elapsed.start();
    EXPECT_EQ(SingleInstancePipeline::SendMessage(QStringLiteral("show")), SingleInstancePipeline::Handover::Answered);
    // Well within one idle client's time-out.
    EXPECT_LT(elapsed.elapsed(), SingleInstancePipeline::ReadTimeoutMs);
    // The comparison is with the whole list, so an idle connection that counted as an empty line
    // would fail it as well.
    EXPECT_TRUE(LumoraTest::WaitUntil([&lines] { return lines.Get() == QStringList{QStringLiteral("show")}; }));
    for (const auto& socket : idle) {
        EXPECT_EQ(socket->state(), QLocalSocket::ConnectedState);
    }
}

// The runtime folder and its fallback in the temporary folder taken by another user (who made
// the fallback first): the start goes to the person's own folder in their home and runs there,
// touching nothing of theirs; without a home to go to, it is a problem that says so.
TEST_F(SingleInstanceFixture, RuntimeFolderOfAnotherUserIsLeftAloneForOneInTheHome)
{
    // Only root may give a folder to another user, so the test is skipped for everyone else.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a folder to another user";
    }
    QTemporaryDir temp;
    const QByteArray previousTemp = qgetenv("TMPDIR");
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    // The same name as the pipeline's own fallback: the prefix and the effective user id. It must
    // match, or the start would simply create a fallback of its own beside it.
    const QByteArray fallback = QFile::encodeName(temp.path()) + "/lumora-runtime-" + QByteArray::number(::geteuid());
    ASSERT_EQ(::mkdir(fallback.constData(), 0700), 0);
    ASSERT_EQ(::chown(QFile::encodeName(runtime_.path()).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chown(fallback.constData(), 65534, 65534), 0);
    Child otherRole;
    ASSERT_TRUE(otherRole.Ok());
    // Takes away the last place to go, so that the start has to report a problem.
    qunsetenv("HOME");
    {
        SingleInstancePipeline start;
        // A start without a usable folder is neither the first instance nor a later one: Problem()
        // has to be looked at before the two are told apart.
        EXPECT_FALSE(start.IsFirstInstance());
        EXPECT_TRUE(start.Problem().contains(QStringLiteral("belongs to another user")))
            << start.Problem().toStdString();
        EXPECT_EQ(SingleInstancePipeline::SendMessage(QStringLiteral("show")),
                  SingleInstancePipeline::Handover::NoAnswer);
        EXPECT_FALSE(start.RunningInstanceLeft());
    }
    const QString home = temp.path() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(home));
    qputenv("HOME", QFile::encodeName(home));
    {
        SingleInstancePipeline start;
        EXPECT_TRUE(start.IsFirstInstance()) << start.Problem().toStdString();
        // The first start failed and this one succeeds with nothing but HOME changed, so the
        // folder is chosen anew each time.
        EXPECT_TRUE(SocketPath().startsWith(home + QStringLiteral("/.lumora-runtime/"))) << SocketPath().toStdString();
    }
    EXPECT_TRUE(otherRole.Running());
    EXPECT_TRUE(QDir(QFile::decodeName(fallback)).isEmpty()) << "the other user's folder is not touched";
    ::chown(QFile::encodeName(runtime_.path()).constData(), ::geteuid(), ::getegid());
    qputenv("TMPDIR", previousTemp);
    qputenv("HOME", previousHome);
}

TEST(ShutdownSignals, ReachTheHandlerOnTheEventLoop)
{
    std::atomic<int> received{0};
    bool onMainThread = false;
    // Must succeed before the signal is raised: without a handler, SIGTERM would end the whole
    // test program.
    ASSERT_TRUE(ShutdownSignals::Install([&](int signalNumber) {
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        received = signalNumber;
    }));
    // raise signals the calling thread, so the signal arrives on this worker and the handler can
    // run on the main thread only if it is passed on.
    std::unique_ptr<QThread> thread(QThread::create([] { ::raise(SIGTERM); }));
    thread->start();
    thread->wait();
    // Already true before the event loop has run: wait() blocks the main thread, so the signal is
    // recorded when it arrives and not when the handler is called.
    EXPECT_TRUE(ShutdownSignals::Received());
    EXPECT_TRUE(LumoraTest::WaitUntil([&received] { return received.load() != 0; }));
    EXPECT_EQ(received.load(), SIGTERM);
    EXPECT_TRUE(onMainThread);
}

TEST(SingleInstancePeer, UserIdComesFromTheKernel)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // This process made both ends, so the peer's user is its own effective user.
    EXPECT_EQ(SingleInstancePipeline::PeerUserId(pair[0]), static_cast<std::uint32_t>(::geteuid()));
    ::close(pair[0]);
    ::close(pair[1]);
    // A descriptor that cannot be asked gives no id at all, so a failure cannot be mistaken for
    // user 0, which is root.
    EXPECT_EQ(SingleInstancePipeline::PeerUserId(-1), std::nullopt);

    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    // A peer of another user is seen as that user (an abstract socket, reachable by anyone).
    const QByteArray name = "lumora-peer-test-" + QByteArray::number(::getpid());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The first byte of the path stays zero, which on Linux puts the name in the abstract
    // namespace: there is no file, and so no folder rights that would stop the other user.
    std::memcpy(address.sun_path + 1, name.constData(), static_cast<std::size_t>(name.size()));
    // In an abstract name each byte within the length counts, trailing zeros too, so the length
    // must end with the name. For process 42 the name has 19 bytes, and 2 + 1 + 19 = 22 is passed.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    // Forked after listen, so the child cannot connect too early.
    const pid_t child = ::fork();
    if (child == 0) {
        // The user changes before the child connects, since the kernel notes the peer's identity
        // at that moment. Exit code 2 means that the change failed, 3 that the connection did.
        if (::setresuid(65534, 65534, 65534) != 0) {
            ::_exit(2);
        }
        const int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ::_exit(::connect(client, reinterpret_cast<sockaddr*>(&address), length) == 0 ? 0 : 3);
    }
    pollfd ready{listener, POLLIN, 0};
    // accept alone would block for good if the child failed, so the wait is limited to ten
    // seconds.
    const int polled = ::poll(&ready, 1, 10000);
    int status = 0;
    if (polled != 1) {
        ::waitpid(child, &status, 0);
        ::close(listener);
        // This is the raw wait status: on Linux an exit code of 2 shows as 512 and 3 as 768.
        FAIL() << "no connection from the other user; child status " << status;
    }
    const int accepted = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    // The child may have ended by now; the id must still be the one it connected with.
    EXPECT_EQ(SingleInstancePipeline::PeerUserId(accepted), 65534u);
    ::close(accepted);
    ::close(listener);
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

namespace {

// Stands in for the application and only records calls: how often the window was restored, and the
// exit code of each shutdown.
class FakeApplication final : public IApplication
{
public:
    void RestoreMainWindow() override { ++restores; }
    bool Shutdown(int exitCode) override
    {
        shutdowns.push_back(exitCode);
        return true;
    }
    AppTheme Theme() const override { return AppTheme::FollowingSystem; }
    void SetTheme(AppTheme) override {}

    std::atomic<int> restores{0};
    std::vector<int> shutdowns;
};

// A running instance with a fake application object, ready or not.
class MessageFixture : public ::testing::Test
{
protected:
    // Replaces both outgoing actions of the program with recorders, so a test sees what a line
    // asked for without touching routing or signing in.
    void SetUp() override
    {
        program_.StartOrStopProxyService = [this](std::optional<bool> start) -> QCoro::Task<QString> {
            proxyRequests_.push_back(start);
            co_return QString(proxyFailure_);
        };
        // The payload is taken by value, so the coroutine owns its copy whatever becomes of the
        // caller's string.
        program_.SignInWithPayloadAsync = [this](QString payload) -> QCoro::Task<> {
            signIns_.push_back(payload);
            co_return;
        };
    }

    void Ready()
    {
        // App is set before AppReady completes, because completing it lets waiting lines go on,
        // and they need the object.
        program_.App = app_;
        program_.AppReady.Complete(app_);
    }

    // Lets posted and resumed work run.
    static void Settle()
    {
        // One pass can post further work, as a resumed coroutine does, so the loop is run twenty
        // times, each for at most 5 ms.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    Program program_{QStringList{}};
    std::shared_ptr<FakeApplication> app_ = std::make_shared<FakeApplication>();
    std::vector<std::optional<bool>> proxyRequests_;
    // What the routing plugin answers a proxy request (empty: done).
    QString proxyFailure_;
    QStringList signIns_;
};

} // namespace

TEST_F(MessageFixture, EachLineHasItsEffect)
{
    Ready();
    struct Case {
        const char* line;
        int restores;
        bool shutdown;
    };
    const Case cases[] = {
        {"show", 2, false}, // at once, then the final step
        {"SHOW", 1, false}, // no immediate post, the final step only
        {"", 1, false}, // the final step only
        {"shutdown", 0, true}, // no final step
        {"proxy On", 0, false}, // no final step
        {"proxy", 1, false}, // one word: the final step
        {"whatever", 1, false},
    };
    for (const Case& c : cases) {
        // All cases share one application object, so its records are cleared before each line.
        app_->restores = 0;
        app_->shutdowns.clear();
        program_.OnMessageReceived(QString::fromUtf8(c.line));
        Settle();
        EXPECT_EQ(app_->restores.load(), c.restores) << c.line;
        // A shutdown line asks for exit code 0 exactly once; every other line must leave the list
        // empty.
        EXPECT_EQ(app_->shutdowns, c.shutdown ? std::vector<int>{0} : std::vector<int>{}) << c.line;
    }
}

TEST_F(MessageFixture, ProxyLinesSwitchByExactName)
{
    Ready();
    for (const char* line : {"proxy On", "proxy Off", "proxy Toggle", "proxy on", "proxy 2", "proxy  1  extra"}) {
        program_.OnMessageReceived(QString::fromUtf8(line));
    }
    Settle();
    // The names count by exact case: "On" and "Off" set a state, while "on" is unknown and gives
    // no value, just like "Toggle". Numbers work too: 2 gives false and 1 gives true. Repeated
    // spaces are skipped and a third word is ignored.
    const std::vector<std::optional<bool>> expected = {true, false, std::nullopt, std::nullopt, false, true};
    EXPECT_EQ(proxyRequests_, expected);
}

// A proxy line brings the window up only to show what kept routing from the state asked for.
TEST_F(MessageFixture, AProxyLineShowsTheWindowOnlyWhenTheSwitchFailed)
{
    Ready();
    program_.OnMessageReceived(QStringLiteral("proxy On"));
    Settle();
    EXPECT_EQ(app_->restores.load(), 0) << "a windowless instance stays windowless";
    // A text that is not empty is the reason for a failure, and this alone makes the second,
    // otherwise equal line bring the window up.
    proxyFailure_ = QStringLiteral("The acceleration service could not get ports 443, 80: no pkexec.");
    program_.OnMessageReceived(QStringLiteral("proxy On"));
    Settle();
    EXPECT_EQ(app_->restores.load(), 1);
    EXPECT_EQ(proxyRequests_.size(), 2u);
}

TEST_F(MessageFixture, SignInPayloadIsTakenOnlyWhileASignInIsPending)
{
    Ready();
    program_.OnMessageReceived(QStringLiteral("LMR://Login/abc//"));
    Settle();
    // Without a pending sign-in the payload is dropped, but the line still brings up the window.
    EXPECT_TRUE(signIns_.isEmpty());
    EXPECT_EQ(app_->restores.load(), 1);

    program_.BeginPendingSignIn();
    program_.OnMessageReceived(QStringLiteral("LMR://Login/abc//"));
    // Only a space is left between the slashes, so there is no payload to hand on even though a
    // sign-in is pending.
    program_.OnMessageReceived(QStringLiteral("lmr://login/ / "));
    Settle();
    EXPECT_EQ(signIns_, QStringList{QStringLiteral("abc")});
    EXPECT_EQ(app_->restores.load(), 3);

    program_.EndPendingSignIn();
    program_.EndPendingSignIn(); // never below zero
    EXPECT_FALSE(program_.IsSignInPending());
}

TEST_F(MessageFixture, WaitsForTheApplicationObject)
{
    // Ready() has not been called, so the program has no application object yet and both lines
    // must be kept.
    program_.OnMessageReceived(QStringLiteral("shutdown"));
    program_.OnMessageReceived(QStringLiteral("anything"));
    Settle();
    EXPECT_TRUE(app_->shutdowns.empty());
    EXPECT_EQ(app_->restores.load(), 0);
    Ready();
    Settle();
    // Neither line was lost: shutdown asked for exit code 0, and the unknown line took only the
    // final step, which restores the window once.
    EXPECT_EQ(app_->shutdowns, std::vector<int>{0});
    EXPECT_EQ(app_->restores.load(), 1);
}

TEST_F(MessageFixture, LinesFromTheServerThreadReachTheUIThread)
{
    Ready();
    std::atomic<bool> onMainThread{false};
    // Notes whether the window is restored on the main thread. The flag starts as false, so a call
    // from the wrong thread and no call at all both fail the test.
    class ThreadCheck final : public IApplication
    {
    public:
        explicit ThreadCheck(std::atomic<bool>& flag) : flag_(flag) {}
        void RestoreMainWindow() override
        {
            flag_ = QThread::currentThread() == QCoreApplication::instance()->thread();
        }
        bool Shutdown(int) override { return true; }
        AppTheme Theme() const override { return AppTheme::FollowingSystem; }
        void SetTheme(AppTheme) override {}

    private:
        std::atomic<bool>& flag_;
    };
    // The braces make this a variable; with round brackets the line would declare a function.
    Program program(QStringList{});
    auto app = std::make_shared<ThreadCheck>(onMainThread);
    program.App = app;
    program.AppReady.Complete(app);
    std::unique_ptr<QThread> thread(QThread::create([&program] { program.OnMessageReceived(QStringLiteral("x")); }));
    thread->start();
    // The main thread is blocked here and runs no events, so the restore can happen there only
    // later, once the wait below lets the event loop run.
    thread->wait();
    EXPECT_TRUE(LumoraTest::WaitUntil([&onMainThread] { return onMainThread.load(); }));
}
