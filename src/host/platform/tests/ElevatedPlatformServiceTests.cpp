// SPDX-License-Identifier: GPL-3.0-or-later
// CPU scheduling and the hosts mode's listening sockets as the elevated process serves them, on
// real child processes and real sockets: it refuses what lies outside what the main process's
// user may touch.
#include "host/platform/CpuScheduling.h"
#include "host/platform/ElevatedPlatformService.h"

#include "host/ipc/IpcSocketHandOver.h"

#include "AwaitTask.h"
#include "QtTestSupport.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Veyra::Zentrix::Client {
namespace {

using LumoraTest::Await;

// Checks CPU scheduling requests against a live child process, and the binding of hosts ports
// against real loopback sockets. The fixture starts /bin/cat; the tests built on it fill a request
// with its pid and creation time, pass it to CpuScheduling::Apply or through
// ElevatedPlatformService, and read the outcome back from the kernel. The port test registers two
// free ports as the permitted ones, has the service open them, and takes the listening sockets
// from a receiver in this same process. The permitted ports are static state, so that test sets
// them first and empties them at its end.
class CpuSchedulingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        child_.start(QStringLiteral("/bin/cat"), QStringList{});
        ASSERT_TRUE(child_.waitForStarted(10000));
        pid_ = child_.processId();
    }
    void TearDown() override
    {
        // End of file on its stdin makes cat exit by itself. With the pipe still open it would go
        // on reading, and the wait below would run its full ten seconds.
        child_.closeWriteChannel();
        child_.waitForFinished(10000);
    }
    // Names the child by pid and creation time together, since a pid alone can be reused by a
    // later process. The other fields keep their defaults, so a test sets just what it is about.
    CpuSchedulingRequest Request() const
    {
        CpuSchedulingRequest request;
        request.ProcessId = static_cast<std::int32_t>(pid_);
        request.CreationTime = CpuScheduling::ProcessCreationTime(pid_);
        return request;
    }

    QProcess child_;
    qint64 pid_ = 0;
};

TEST_F(CpuSchedulingTest, AppliesPriorityAndAffinityAndPutsThemBack)
{
    ASSERT_GT(CpuScheduling::ProcessCreationTime(pid_), 116444736000000000LL);
    // Two reads of the same process must agree: a request carries a value read earlier than the
    // one it is checked against, and a drifting value would turn valid requests into OtherProcess.
    EXPECT_EQ(CpuScheduling::ProcessCreationTime(pid_), CpuScheduling::ProcessCreationTime(pid_));

    CpuSchedulingRequest request = Request();
    request.PriorityClass = 0x4000; // below normal
    request.AffinityMask = 1;
    request.EfficiencyMode = 1;
    // Power throttling does not exist here: refused as a whole, nothing changed.
    ASSERT_EQ(CpuScheduling::Apply(request, ::getuid(), 0), CpuScheduling::NotSupported);
    // Still 0 although the refused request also held a valid priority and affinity, so support is
    // decided before anything is applied. The child inherits its nice value, which means the test
    // itself has to run at nice 0.
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(pid_)), 0);
    // With -1 in this field the same request goes through: 0x4000 reads back as nice 10 and mask 1
    // as CPU 0 alone.
    request.EfficiencyMode = -1;
    ASSERT_EQ(CpuScheduling::Apply(request, ::getuid(), 0), CpuScheduling::Success);
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(pid_)), 10);
    // The priority shows in the nice value; the scheduling policy must stay the ordinary one.
    EXPECT_EQ(::sched_getscheduler(static_cast<pid_t>(pid_)), SCHED_OTHER);
    cpu_set_t set;
    ASSERT_EQ(::sched_getaffinity(static_cast<pid_t>(pid_), sizeof(set), &set), 0);
    EXPECT_EQ(CPU_COUNT(&set), 1);
    EXPECT_TRUE(CPU_ISSET(0, &set));

    CpuSchedulingRequest reset = Request();
    reset.Reset = true;
    // An owner may raise the nice value of their process, which is why the step from 0 to 10
    // worked for whoever runs this. Lowering it from 10 to 0 needs a privilege, so the expected
    // result depends on the effective user.
    if (::geteuid() == 0) {
        ASSERT_EQ(CpuScheduling::Apply(reset, ::getuid(), 0), CpuScheduling::Success);
        EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(pid_)), 0);
        ASSERT_EQ(::sched_getaffinity(static_cast<pid_t>(pid_), sizeof(set), &set), 0);
        // Just a lower bound, because a machine with one CPU still reports 1 after the reset.
        EXPECT_GE(CPU_COUNT(&set), 1);
    } else {
        // Going back up needs rights this user lacks: the caller is told to ask the elevated side.
        EXPECT_EQ(CpuScheduling::Apply(reset, ::getuid(), 0), CpuScheduling::AccessDenied);
    }
}

// Each row starts from a valid request for the child and changes one thing about the request or
// its owner, so the result can be put down to that change.
TEST_F(CpuSchedulingTest, RefusesOtherProcessesAndBadArguments)
{
    struct Case {
        const char* name;
        std::function<void(CpuSchedulingRequest&)> change;
        // Init and this process are tried with no owner, which shows that their refusal does not
        // rest on a mismatch of user ids. Init's row also keeps the child's creation time and
        // still gives Refused, not OtherProcess.
        std::optional<unsigned> owner;
        std::int32_t result;
    };
    const std::int64_t self = ::getpid();
    const Case cases[] = {
        {"creation time of another process", [](CpuSchedulingRequest& r) { r.CreationTime += 10000000; }, ::getuid(),
         CpuScheduling::OtherProcess},
        {"no creation time", [](CpuSchedulingRequest& r) { r.CreationTime = 0; }, ::getuid(),
         CpuScheduling::InvalidArguments},
        {"unknown priority class", [](CpuSchedulingRequest& r) { r.PriorityClass = 0x21; }, ::getuid(),
         CpuScheduling::InvalidArguments},
        {"efficiency mode out of range", [](CpuSchedulingRequest& r) { r.EfficiencyMode = 3; }, ::getuid(),
         CpuScheduling::InvalidArguments},
        {"memory priority out of range", [](CpuSchedulingRequest& r) { r.MemoryPriority = 6; }, ::getuid(),
         CpuScheduling::InvalidArguments},
        {"a CPU the system lacks", [](CpuSchedulingRequest& r) { r.AffinityMask = std::uint64_t{1} << 63; }, ::getuid(),
         CpuScheduling::BadAffinity},
        {"another user's process", [](CpuSchedulingRequest&) {}, ::getuid() + 1, CpuScheduling::Refused},
        {"init", [](CpuSchedulingRequest& r) { r.ProcessId = 1; }, std::nullopt, CpuScheduling::Refused},
        {"this process",
         [self](CpuSchedulingRequest& r) {
             r.ProcessId = static_cast<std::int32_t>(self);
             // The true creation time of this process, so that the refusal cannot come from a
             // stale one.
             r.CreationTime = CpuScheduling::ProcessCreationTime(self);
         },
         std::nullopt, CpuScheduling::Refused},
    };
    for (const Case& c : cases) {
        CpuSchedulingRequest request = Request();
        request.PriorityClass = 0x40;
        c.change(request);
        EXPECT_EQ(CpuScheduling::Apply(request, c.owner, 0), c.result) << c.name;
    }
    CpuSchedulingRequest request = Request();
    request.PriorityClass = 0x40;
    EXPECT_EQ(CpuScheduling::Apply(request, ::getuid(), pid_), CpuScheduling::Refused) << "the protected process";
    // Covers the whole table as well: had one of the requests been applied to the child, its nice
    // value would have left 0, as 0x40 sets it to 19.
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(pid_)), 0) << "nothing was changed";
}

// The service's first argument is the user whose processes it may change, the second a pid it must
// leave alone. The refusals come first, while the child is still at nice 0; after the success an
// ordinary user could not bring it back from 19.
TEST_F(CpuSchedulingTest, ElevatedServiceSchedulesOnlyItsUsersProcessesAndNeverItsParent)
{
    CpuSchedulingRequest request = Request();
    request.PriorityClass = 0x40;
    EXPECT_EQ(Await(ElevatedPlatformService(::getuid() + 1).SetCpuSchedulingAsync(request)),
              std::optional<std::int32_t>(CpuScheduling::Refused))
        << "another user's process";
    EXPECT_EQ(Await(ElevatedPlatformService(::getuid(), pid_).SetCpuSchedulingAsync(request)),
              std::optional<std::int32_t>(CpuScheduling::Refused))
        << "the main process";
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(pid_)), 0) << "nothing was changed";
    EXPECT_EQ(Await(ElevatedPlatformService(::getuid()).SetCpuSchedulingAsync(request)),
              std::optional<std::int32_t>(CpuScheduling::Success));
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(pid_)), 19);
}

// Two ports nothing listens on now, which the helper is allowed to open.
std::vector<std::uint16_t> FreePorts()
{
    std::vector<std::uint16_t> ports;
    for (int i = 0; i < 2; ++i) {
        // Listening without a port number lets the system pick one. The probe closes when it
        // leaves the loop body, which frees the port for the service to bind.
        QTcpServer probe;
        probe.listen(QHostAddress(QHostAddress::LocalHost));
        ports.push_back(probe.serverPort());
    }
    return ports;
}

// Asks the kernel which port the descriptor is bound to and converts it from network byte order.
// If the call fails, the zeroed address gives port 0, which matches no requested port.
std::uint16_t LocalPort(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

TEST(HostsPortsTest, TheHelperHandsListeningLoopbackSocketsToItsCallerOnly)
{
    const std::vector<std::uint16_t> ports = FreePorts();
    ElevatedPlatformService::SetHostsPortsForTesting(ports);
    // Sender and receiver are one process here, so the same pid serves as the service's permitted
    // caller and as the pid given to Receive.
    ElevatedPlatformService service(::getuid(), QCoreApplication::applicationPid());
    QString error;
    auto receiver = IpcSocketReceiver::Listen(&error);
    ASSERT_TRUE(receiver) << error.toStdString();
    HostsPortsRequest request{receiver->Name(), QStringLiteral("127.0.0.1"), ports};
    const HostsPortsOutcome answer = Await(service.BindHostsPortsAsync(request));
    ASSERT_TRUE(answer.IsDone()) << answer.Detail.toStdString();
    const std::vector<int> fds =
        receiver->Receive(QCoreApplication::applicationPid(), 2, std::chrono::milliseconds(2000), &error);
    ASSERT_EQ(fds.size(), 2u) << error.toStdString();
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(LocalPort(fds[i]), ports[i]) << "in the order asked";
        QTcpSocket client;
        // No accept is needed, as the kernel completes the connection from the listen backlog. The
        // descriptor is closed at the end of the round; otherwise the refused cases below would
        // find ports[0] still answering.
        client.connectToHost(QHostAddress(QHostAddress::LocalHost), ports[i]);
        EXPECT_TRUE(client.waitForConnected(5000)) << "listening";
        // Close-on-exec keeps a received socket from being inherited by programs this process
        // starts later.
        EXPECT_NE(::fcntl(fds[i], F_GETFD) & FD_CLOEXEC, 0);
        ::close(fds[i]);
    }

    // What lies outside the hosts mode is refused before anything is opened or sent.
    struct Case {
        const char* Name;
        QString HandOver;
        QString Address;
        std::vector<std::uint16_t> Ports;
        const char* Said;
    };
    // A second receiver, so that the check after the loop sees just what the refused requests
    // might have sent.
    auto other = IpcSocketReceiver::Listen(&error);
    const Case cases[] = {
        {"a network address", other->Name(), QStringLiteral("192.168.1.2"), ports, "not a loopback address"},
        {"every address", other->Name(), QStringLiteral("0.0.0.0"), ports, "not a loopback address"},
        {"a port of another service", other->Name(), QStringLiteral("127.0.0.1"), {22}, "not one of"},
        {"a port twice", other->Name(), QStringLiteral("127.0.0.1"), {ports[0], ports[0]}, "not one of"},
        {"a socket that is no hand-over", QStringLiteral("@/tmp/.X11-unix/X0"), QStringLiteral("127.0.0.1"), ports,
         "no hand-over"},
    };
    for (const Case& c : cases) {
        const HostsPortsOutcome refused = Await(service.BindHostsPortsAsync({c.HandOver, c.Address, c.Ports}));
        EXPECT_EQ(refused.Result, HostsPortsOutcome::Kind::Refused) << c.Name;
        EXPECT_TRUE(refused.Detail.contains(QLatin1String(c.Said))) << c.Name << ": " << refused.Detail.toStdString();
        QTcpSocket client;
        client.connectToHost(QHostAddress(QHostAddress::LocalHost), ports[0]);
        EXPECT_FALSE(client.waitForConnected(2000)) << c.Name << ": nothing listens";
    }
    // A zero timeout is enough: the answers have been awaited, so a socket sent along the way
    // would already be waiting here.
    EXPECT_TRUE(other->Receive(QCoreApplication::applicationPid(), 2, std::chrono::milliseconds(0), &error).empty());

    // A receiver that is not the main process gets nothing, and nothing stays open.
    const HostsPortsOutcome foreign =
        Await(ElevatedPlatformService(::getuid(), QCoreApplication::applicationPid() + 1)
                  .BindHostsPortsAsync({receiver->Name(), QStringLiteral("127.0.0.1"), ports}));
    EXPECT_EQ(foreign.Result, HostsPortsOutcome::Kind::Refused);
    EXPECT_TRUE(foreign.Detail.contains(QLatin1String("another process"))) << foreign.Detail.toStdString();

    // A port in use is named with the process that holds it.
    QTcpServer taken;
    // Holding the second port makes the request fail halfway, after ports[0] could be opened. The
    // outcome must name ports[1], and ports[0] must not keep listening.
    ASSERT_TRUE(taken.listen(QHostAddress(QHostAddress::LocalHost), ports[1]));
    auto third = IpcSocketReceiver::Listen(&error);
    const HostsPortsOutcome busy =
        Await(service.BindHostsPortsAsync({third->Name(), QStringLiteral("127.0.0.1"), ports}));
    EXPECT_EQ(busy.Result, HostsPortsOutcome::Kind::InUse);
    EXPECT_EQ(busy.Port, ports[1]);
    EXPECT_EQ(busy.HolderPid, QCoreApplication::applicationPid());
    EXPECT_FALSE(busy.HolderName.isEmpty());
    QTcpSocket client;
    client.connectToHost(QHostAddress(QHostAddress::LocalHost), ports[0]);
    EXPECT_FALSE(client.waitForConnected(2000)) << "the port opened before is closed again";
    ElevatedPlatformService::SetHostsPortsForTesting({});
}

} // namespace
} // namespace Veyra::Zentrix::Client
