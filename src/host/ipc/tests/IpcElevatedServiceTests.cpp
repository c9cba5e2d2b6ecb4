// SPDX-License-Identifier: GPL-3.0-or-later
// The real elevated service process ("lumora -clt sudo ...") as a child, started without
// elevation (the test switch that only an unelevated process honours), reached through the
// channel's proxies.
#include "common/core/ipc/IPCSubProcessService.h"
#include "common/core/ipc/IpcEndpoint.h"
#include "common/core/ipc/IpcPeerCredentials.h"
#include "host/ipc/IPCMainProcessServiceImpl.h"
#include "host/ipc/IpcRemoteInterfaces.h"

#include "AwaitTask.h"
#include "IpcTestLogs.h"
#include "QtTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace Veyra::Zentrix::Client {
namespace {

using LumoraTest::Await;
using LumoraTest::WaitUntil;

// A file that cannot be opened reads as empty, so callers cannot tell a missing file from an empty
// one; ProcessGone() relies on this for a /proc entry that has vanished.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Signal 0 delivers nothing and just asks the kernel whether the process can be signalled. Any
// failure counts as gone, so this fits processes of the same user. A zombie still has its pid and
// passes that check, which is why the state letter is read as well.
bool ProcessGone(qint64 pid)
{
    if (::kill(static_cast<pid_t>(pid), 0) != 0) {
        return true;
    }
    const QByteArray stat = ReadFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The program name stands in parentheses and may itself hold spaces or a ')', so the last one
    // is the end of the name. In "42 (cat) Z 1" it is at index 7, and the state letter is two
    // further on, at 9.
    const qsizetype close = stat.lastIndexOf(')');
    // No parenthesis means the stat file was empty or unreadable: the process ended between the
    // two checks.
    return close < 0 || stat.mid(close + 2, 1) == "Z";
}

// GoogleTest builds a new fixture for each test, so each one gets its own directory tree. The
// environment, however, belongs to the whole test process and outlives the test; SetUp()
// overwrites the same variables each time.
class ElevatedServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LumoraTest::IpcLogs();
        ASSERT_TRUE(root_.isValid());
        // The folders must exist before the variables below point at them and before a test hands
        // "app" or "cache" to a hub.
        for (const char* folder : {"runtime", "data", "cache", "config", "app", "outside"}) {
            ASSERT_TRUE(QDir(root_.path()).mkpath(QString::fromLatin1(folder)));
        }
        // The XDG convention asks for a runtime directory that its owner alone can enter, mode
        // 0700.
        QFile::setPermissions(Path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // These are set in the test process itself because a child started later through QProcess
        // inherits them by default. They therefore have to be in place before a hub or a service
        // is started.
        qputenv("XDG_RUNTIME_DIR", Path("runtime").toLocal8Bit());
        qputenv("XDG_DATA_HOME", Path("data").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", Path("cache").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", Path("config").toLocal8Bit());
        qputenv("LUMORA_TEST_UNELEVATED_SERVICE", "1");
        // In most tests the test program is the service's parent, so it names itself here. The
        // test that puts another program in between overwrites this value before starting it.
        qputenv("LUMORA_TEST_PARENT_EXECUTABLE", IpcOwnExecutable().toLocal8Bit());
    }
    QString Path(const char* name) const { return root_.path() + QLatin1Char('/') + QString::fromLatin1(name); }

    // Removes the whole tree when the fixture is destroyed, including the scripts and hosts files
    // written by the tests.
    QTemporaryDir root_;
};

// Runs a hosts file through its life in the real service: a block added, a bad name refused, the
// block removed, a damaged block repaired, and finally an orderly end of the process. The steps
// share one file, so their order matters.
TEST_F(ElevatedServiceTest, ServesHostsUpdates)
{
    const QString hosts = Path("hosts");
    {
        QFile file(hosts);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("127.0.0.1 localhost\n");
    }
    auto hub = std::make_unique<IPCMainProcessServiceImpl>(std::make_shared<IpcServiceTable>());
    // The setters and paths come before Run() and before the first request for the service, so
    // that they are in force when the child is started.
    hub->SetStartWithoutElevationForTesting(true);
    hub->SetExecutableForTesting(QStringLiteral(LUMORA_EXECUTABLE));
    hub->AppDataDirectory = Path("app");
    hub->HostsPathForTesting = hosts;
    QString error;
    ASSERT_TRUE(hub->Run(&error)) << error.toStdString();
    IpcPeer* peer = Await(hub->AdministratorAsync(&error));
    ASSERT_NE(peer, nullptr) << error.toStdString();
    // Pointer equality is the check: a second service process would come with a peer of its own.
    EXPECT_EQ(Await(hub->AdministratorAsync(&error)), peer) << "a second request reuses the running service";

    // The lambda keeps a plain pointer, so the hub has to outlive the source and the proxy made
    // from it. Declaring the hub first gives that order, since locals are destroyed in reverse.
    IPCMainProcessServiceImpl* raw = hub.get();
    const IpcPeerSource source = [raw] {
        return raw->Endpoint()->Peer(raw->Endpoint()->PeerNameOf(QStringLiteral("Administrator")));
    };
    auto hostsService = MakeHostsFileServiceProxy(source);
    const OperationResult updated = Await(hostsService->UpdateHosts(
        std::map<QString, QString>{{QStringLiteral("example.com"), QStringLiteral("127.0.0.1")}}));
    EXPECT_EQ(updated.ResultType, OperationResultType::Success) << updated.Message.toStdString();
    EXPECT_EQ(ReadFile(hosts),
              QByteArray("127.0.0.1 localhost\n\n# Lumora Start\n127.0.0.1 example.com\n# Lumora End\n"));
    const OperationResult injected =
        Await(hostsService->UpdateHosts(QStringLiteral("127.0.0.1"), QStringLiteral("evil.com\n1.2.3.4 bank.com")));
    EXPECT_EQ(injected.ResultType, OperationResultType::ParamError);
    // Without arguments the removal takes the tagged block together with the blank line in front
    // of it, which brings back the file exactly as it was before the update.
    EXPECT_EQ(Await(hostsService->RemoveHostsByTag()).ResultType, OperationResultType::Success);
    EXPECT_EQ(ReadFile(hosts), QByteArray("127.0.0.1 localhost\n"));
    // What an earlier run wrote reaches the service, which takes out that line only, the person's
    // line under it kept.
    {
        // This block has a start marker but no end marker, so the markers alone cannot tell where
        // it stops. The map passed to the removal says which entry belongs to it: the blank line,
        // the marker and the example.com line go, and nas.local stays.
        QFile file(hosts);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("127.0.0.1 localhost\n\n# Lumora Start\n127.0.0.1 example.com\n10.0.0.5 nas.local\n");
    }
    EXPECT_EQ(Await(hostsService->RemoveHostsByTag(
                        std::map<QString, QString>{{QStringLiteral("example.com"), QStringLiteral("127.0.0.1")}},
                        QStringList{}))
                  .ResultType,
              OperationResultType::Success);
    EXPECT_EQ(ReadFile(hosts), QByteArray("127.0.0.1 localhost\n10.0.0.5 nas.local\n"));
    // Opening the file or its folder is the user's own process's work: the elevated service
    // starts no program for anyone.
    for (const char* member : {"IHostsFileService.OpenFile", "IHostsFileService.OpenFileDir"}) {
        // The members are called by name on the peer rather than through the proxy, so it is the
        // service's own refusal that is tested. A result that converts to false is a failed call.
        EXPECT_FALSE(
            Await(peer->CallAsync(QString::fromLatin1(member), nlohmann::json::array(), std::chrono::seconds(10))))
            << member;
    }

    // Letting the main side go ends the service.
    QProcess* child = hub->AdministratorProcess();
    ASSERT_TRUE(Await(DisposeSubProcessAsync(peer)));
    ASSERT_TRUE(child->waitForFinished(10000));
    // Zero tells an orderly end from a service that gave up; a refused start ends with another
    // code, as the test of refused peers checks.
    EXPECT_EQ(child->exitCode(), 0);
}

// Covers the three outcomes a scheduling call can have: 0 for done, -1 for a refusal by the
// service, and an empty optional when no answer came at all.
TEST_F(ElevatedServiceTest, ElevatedOperationsCarryTheirArgumentsAndAnExplicitFailure)
{
    auto hub = std::make_unique<IPCMainProcessServiceImpl>(std::make_shared<IpcServiceTable>());
    hub->SetStartWithoutElevationForTesting(true);
    hub->SetExecutableForTesting(QStringLiteral(LUMORA_EXECUTABLE));
    hub->AppDataDirectory = Path("app");
    hub->CacheDirectory = Path("cache");
    QString error;
    ASSERT_TRUE(hub->Run(&error)) << error.toStdString();
    ASSERT_NE(Await(hub->AdministratorAsync(&error)), nullptr) << error.toStdString();
    IPCMainProcessServiceImpl* raw = hub.get();
    auto platform = MakeIPCPlatformServiceProxy(
        [raw] { return raw->Endpoint()->Peer(raw->Endpoint()->PeerNameOf(QStringLiteral("Administrator"))); });

    // CPU scheduling of a process of this user, never of the main process.
    QProcess game;
    // Without arguments cat waits on its standard input, so it stays alive, idle and owned by this
    // user until the write channel is closed below.
    game.start(QStringLiteral("/bin/cat"), QStringList{});
    ASSERT_TRUE(game.waitForStarted(10000));
    const auto creation = [](qint64 pid) {
        // The same clock the service reads: boot time plus the start tick.
        const QByteArray stat = ReadFile(QStringLiteral("/proc/%1/stat").arg(pid));
        // The text after the name starts at the third field of the stat line, the state, so index
        // 19 here is field 22, the start time in clock ticks since boot.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        qint64 boot = 0;
        for (const QByteArray& line : ReadFile(QStringLiteral("/proc/stat")).split('\n')) {
            // The line looks like "btime 1700000000"; its six leading characters are skipped and
            // the rest is the boot time in seconds since 1970.
            if (line.startsWith("btime ")) {
                boot = line.mid(6).trimmed().toLongLong();
            }
        }
        const qint64 ticks = fields[19].toLongLong();
        const long hz = ::sysconf(_SC_CLK_TCK);
        // The sum is in units of 100 nanoseconds, 10000000 to the second. Whole seconds and
        // left-over ticks are scaled apart, because ticks / hz alone drops the fraction: with
        // 12345 ticks at 100 per second, 123 seconds give 1230000000 and the other 45 ticks give
        // 4500000.
        return 116444736000000000LL + boot * 10000000LL + ticks / hz * 10000000LL + ticks % hz * 10000000LL / hz;
    };
    CpuSchedulingRequest request;
    request.ProcessId = static_cast<std::int32_t>(game.processId());
    // The kernel may give a pid to a later process, so the id alone does not identify one; the
    // start time sent with it does.
    request.CreationTime = creation(game.processId());
    request.PriorityClass = 0x40;
    EXPECT_EQ(Await(platform->SetCpuSchedulingAsync(request)), std::optional<std::int32_t>(0));
    // Reads the effect from the kernel instead of relying on the answer. Counted from the state
    // letter at index 0, index 16 is field 19, the nice value, and 19 is the weakest priority
    // Linux has. Cutting at the first ')' is enough here because the name "cat" contains none.
    EXPECT_EQ(QString::fromLatin1(ReadFile(QStringLiteral("/proc/%1/stat").arg(game.processId())))
                  .section(QLatin1Char(')'), 1)
                  .split(QLatin1Char(' '), Qt::SkipEmptyParts)
                  .value(16),
              QStringLiteral("19"));
    request.ProcessId = static_cast<std::int32_t>(QCoreApplication::applicationPid());
    // The creation time is the correct one for the main process, so the refusal cannot be put down
    // to a mismatched identity.
    request.CreationTime = creation(QCoreApplication::applicationPid());
    EXPECT_EQ(Await(platform->SetCpuSchedulingAsync(request)), std::optional<std::int32_t>(-1));
    // End of input makes cat finish by itself, so the wait below needs no kill.
    game.closeWriteChannel();
    game.waitForFinished(10000);

    // No peer at all: the operation fails at once, with its failure, not an answer.
    auto nowhere = MakeIPCPlatformServiceProxy([] { return static_cast<IpcPeer*>(nullptr); });
    EXPECT_EQ(Await(nowhere->SetCpuSchedulingAsync(request)), std::nullopt);
}

// The sockets cross beside the channel (which drops passed descriptors) and arrive listening.
TEST_F(ElevatedServiceTest, HandsTheHostsModeSocketsOverBesideTheChannel)
{
    std::vector<std::uint16_t> ports;
    for (int i = 0; i < 2; ++i) {
        QTcpServer probe;
        // Listening without a port number lets the system choose a free one. The probe closes at
        // the end of its turn of the loop, which leaves the port for the service to bind.
        ASSERT_TRUE(probe.listen(QHostAddress(QHostAddress::LocalHost)));
        ports.push_back(probe.serverPort());
    }
    // The test build's stand-ins for 443 and 80, so that no privileged port is needed.
    qputenv("LUMORA_AUTOMATION_HOSTS_PORTS", QByteArray::number(ports[0]) + ',' + QByteArray::number(ports[1]));
    auto hub = std::make_unique<IPCMainProcessServiceImpl>(std::make_shared<IpcServiceTable>());
    hub->SetStartWithoutElevationForTesting(true);
    hub->SetExecutableForTesting(QStringLiteral(LUMORA_EXECUTABLE));
    hub->AppDataDirectory = Path("app");
    QString error;
    ASSERT_TRUE(hub->Run(&error)) << error.toStdString();
    std::vector<int> fds = Await(hub->BindHostsPortsAsync(QStringLiteral("127.0.0.1"), ports, &error));
    // A child gets a copy of the environment when it starts, so the running service keeps its
    // value. Removing the variable here keeps it away from processes that later tests start.
    qunsetenv("LUMORA_AUTOMATION_HOSTS_PORTS");
    // Has to stop the test on a mismatch, because the loop below uses the same index for
    // descriptors and ports.
    ASSERT_EQ(fds.size(), 2u) << error.toStdString();
    for (std::size_t i = 0; i < fds.size(); ++i) {
        QTcpSocket client;
        client.connectToHost(QHostAddress(QHostAddress::LocalHost), ports[i]);
        // The connection completes in the kernel's backlog without an accept() call. A socket that
        // was bound but not listening would refuse it, so this shows the state in which the
        // descriptor arrived. The descriptors belong to the test, which closes them; the second
        // port can then be taken again further down.
        EXPECT_TRUE(client.waitForConnected(5000)) << ports[i];
        ::close(fds[i]);
    }
    // A port outside the allow-list: nothing arrives; the log says why, the person is told which
    // port, without the details.
    fds = Await(hub->BindHostsPortsAsync(QStringLiteral("127.0.0.1"), {22}, &error));
    EXPECT_TRUE(fds.empty());
    EXPECT_TRUE(error.contains(QStringLiteral("22")) && !error.contains(QStringLiteral("not one of")))
        << error.toStdString();
    EXPECT_TRUE(LumoraTest::IpcLogged(QStringLiteral("not one of")));

    // A port in use: the sentence names the program that holds it (here this test) and nothing
    // about elevation.
    QTcpServer taken;
    // Just the second of the two ports is occupied, yet the request is expected to return no
    // descriptor at all: a partly successful bind is not handed over.
    ASSERT_TRUE(taken.listen(QHostAddress(QHostAddress::LocalHost), ports[1]));
    fds = Await(hub->BindHostsPortsAsync(QStringLiteral("127.0.0.1"), ports, &error));
    EXPECT_TRUE(fds.empty());
    EXPECT_TRUE(error.contains(QString::number(ports[1])) &&
                error.contains(QString::number(QCoreApplication::applicationPid())))
        << error.toStdString();
    // The elevation itself worked here, so the sentence for a refused elevation would mislead the
    // reader.
    EXPECT_FALSE(
        error.contains(IPCMainProcessServiceImpl::UnavailableText(IPCMainProcessServiceImpl::Unavailable::Refused)));
}

// What the person reads when the elevated process does not come: which of the failures it was,
// in words, without exit codes, and in the hosts mode with only the advice that fits.
TEST_F(ElevatedServiceTest, EachElevationFailureIsToldInWords)
{
    using U = IPCMainProcessServiceImpl::Unavailable;
    // Writes a shell script that takes the place of the elevation prompt and does nothing but end
    // with the given code. The service behind it is never started. It uses EXPECT because the
    // ASSERT macros need a function that returns void.
    const auto prompt = [this](const char* name, int exitCode) {
        const QString path = Path("app") + QLatin1Char('/') + QLatin1String(name);
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexit " + QByteArray::number(exitCode) + "\n");
        // The script is closed before it is made executable and run, since Linux refuses to
        // execute a file that is still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    struct Case {
        const char* name;
        QString program;
        U expected;
    };
    // An empty program path stands for a machine without a prompt. Codes 126 and 127 both mean
    // that elevation was not granted and share one reason, while 1 is taken as the service having
    // ended too soon.
    const Case cases[] = {
        {"no pkexec", QString(), U::NoElevationPrompt},
        {"the question dismissed", prompt("dismissed", 126), U::Refused},
        {"polkit refused", prompt("refused", 127), U::Refused},
        {"the service failed", prompt("failed", 1), U::EndedEarly},
    };
    for (const Case& c : cases) {
        // A new hub for each case keeps a failure from carrying over to the next. Starting without
        // elevation is not switched on here, so the request goes through the prompt.
        auto hub = std::make_unique<IPCMainProcessServiceImpl>(std::make_shared<IpcServiceTable>());
        hub->SetExecutableForTesting(QStringLiteral(LUMORA_EXECUTABLE));
        hub->SetElevationPromptForTesting(c.program);
        QString error;
        ASSERT_TRUE(hub->Run(&error)) << error.toStdString();
        // Starts from a value that no case expects, so a reason left unset by the call fails the
        // comparison.
        U reason = U::None;
        EXPECT_EQ(Await(hub->AdministratorAsync(&error, &reason)), nullptr) << c.name;
        EXPECT_EQ(reason, c.expected) << c.name;
        EXPECT_EQ(error, IPCMainProcessServiceImpl::UnavailableText(c.expected)) << c.name;
        EXPECT_FALSE(error.contains(QStringLiteral("exit"))) << c.name;

        // The hosts mode's ports: the same failure, in its own sentence, with the ports.
        std::vector<int> fds = Await(hub->BindHostsPortsAsync(QStringLiteral("127.0.0.1"), {443, 80}, &error));
        EXPECT_TRUE(fds.empty()) << c.name;
        EXPECT_TRUE(error.contains(QStringLiteral("443, 80"))) << c.name << ": " << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("127"))) << c.name << ": " << error.toStdString();
        // Just this case has to carry the general sentence inside the one about the ports; for the
        // others the test asks for the port numbers alone.
        if (c.expected == U::EndedEarly) {
            EXPECT_TRUE(error.contains(IPCMainProcessServiceImpl::UnavailableText(c.expected))) << c.name;
        }
    }
    const auto told = [](U reason) { return IPCMainProcessServiceImpl::UnavailableText(reason); };
    // Compares the four reasons in all sixteen pairings. The texts must match in the four where
    // the reasons are the same and differ in the other twelve, so no two reasons can share a
    // sentence.
    for (const U a : {U::NoElevationPrompt, U::Refused, U::EndedEarly, U::NoAnswer}) {
        for (const U b : {U::NoElevationPrompt, U::Refused, U::EndedEarly, U::NoAnswer}) {
            EXPECT_EQ(a == b, told(a) == told(b));
        }
    }
}

// Starts the service by hand against a bare endpoint, without a hub, to control exactly what it
// presents.
TEST_F(ElevatedServiceTest, ForeignExecutableAndWrongTokenAreRefused)
{
    // A case gets exactly one thing wrong, so the refusal text can be tied to the check that
    // produced it.
    struct Case {
        const char* name;
        bool allowLumora;
        bool rightToken;
        const char* refusal;
    };
    const Case cases[] = {
        {"executable not ours", false, true, "is not this program"},
        {"wrong token", true, false, "the client presented a wrong token"},
    };
    for (const Case& c : cases) {
        IpcEndpoint endpoint(QStringLiteral("ipc_refuse"), std::make_shared<IpcServiceTable>());
        QString error;
        ASSERT_TRUE(endpoint.Listen(&error)) << error.toStdString();
        // The endpoint lives in the test program while the child runs the lumora executable, so
        // without this allowance the child counts as foreign.
        if (c.allowLumora) {
            endpoint.AllowPeerExecutableForTesting(QStringLiteral(LUMORA_EXECUTABLE));
        }
        std::vector<QString> refusals;
        // Set before the child starts, so that a refusal is recorded however early it comes.
        endpoint.OnPeerRefused = [&](const QString& reason) { refusals.push_back(reason); };
        QProcess child;
        child.setProgram(QStringLiteral(LUMORA_EXECUTABLE));
        // The arguments carry the pipe name and the parent's pid but not the token, which follows
        // on standard input. Command lines can be read through /proc by other processes.
        child.setArguments({QStringLiteral("-clt"), QStringLiteral("sudo"), QStringLiteral("-n"), endpoint.PipeName(),
                            QStringLiteral("-p"), QString::number(QCoreApplication::applicationPid())});
        child.start();
        ASSERT_TRUE(child.waitForStarted(10000)) << c.name;
        const QByteArray token = c.rightToken ? endpoint.Token() : QByteArray(64, '0');
        // The greeting is one line of JSON; the line break ends it, and closing the channel
        // afterwards gives the child end of input.
        child.write("{\"socket\":\"" + endpoint.SocketPath().toUtf8() + "\",\"token\":\"" + token + "\"}\n");
        child.closeWriteChannel();
        ASSERT_TRUE(WaitUntil([&] { return !refusals.empty(); }, 20000)) << c.name;
        EXPECT_TRUE(refusals[0].contains(QLatin1String(c.refusal))) << c.name << ": " << refusals[0].toStdString();
        // The refused child has to end by itself, as nothing here kills it, and its code must
        // differ from the 0 of an orderly end.
        ASSERT_TRUE(WaitUntil([&] { return child.state() == QProcess::NotRunning; }, 20000)) << c.name;
        EXPECT_NE(child.exitCode(), 0) << c.name;
        EXPECT_TRUE(LumoraTest::IpcLogged(QLatin1String(c.refusal))) << c.name;
    }
}

// Three processes take part: this test, a separate main process, and the service which that one
// starts. The test knows the service by nothing but the pid printed on the main process's output.
TEST_F(ElevatedServiceTest, ServiceEndsWhenItsMainProcessIsKilled)
{
    QProcess main;
    main.setProgram(QStringLiteral(IPC_MAIN_FOR_TESTING));
    main.setArguments({QStringLiteral(LUMORA_EXECUTABLE)});
    // Output and errors stay apart so that the first output line holds the pid alone and the error
    // text can be shown if the start fails.
    main.setProcessChannelMode(QProcess::SeparateChannels);
    // The stand-in main is the service's parent: let the service accept it.
    qputenv("LUMORA_TEST_PARENT_EXECUTABLE", QByteArray(IPC_MAIN_FOR_TESTING));
    main.start();
    ASSERT_TRUE(main.waitForStarted(10000));
    // Also returns when the process has ended, so a failed start does not use up the whole wait.
    // readLine() is then empty, the conversion leaves ok false, and the assertion prints the error
    // output.
    ASSERT_TRUE(WaitUntil([&] { return main.canReadLine() || main.state() == QProcess::NotRunning; }, 30000));
    bool ok = false;
    const qint64 service = main.readLine().trimmed().toLongLong(&ok);
    ASSERT_TRUE(ok) << main.readAllStandardError().toStdString();
    ASSERT_FALSE(ProcessGone(service));

    // kill() sends SIGKILL, which cannot be handled, so the main process gets no chance to stop
    // its child. The service has to notice the loss by itself.
    main.kill();
    ASSERT_TRUE(main.waitForFinished(10000));
    // The service is not a child of this test, so no QProcess can wait for it and its pid is
    // polled. It may linger as a zombie until its new parent collects it, which ProcessGone()
    // counts as gone.
    EXPECT_TRUE(WaitUntil([&] { return ProcessGone(service); }, 20000));
}

// Kills a registered daemon from outside and expects the hub to run the starter again and to
// accept the new process under the same peer name.
TEST_F(ElevatedServiceTest, DaemonIsStartedAgainWhenItsConnectionBreaks)
{
    auto hub = std::make_unique<IPCMainProcessServiceImpl>(std::make_shared<IpcServiceTable>());
    hub->SetExecutableForTesting(QStringLiteral(LUMORA_EXECUTABLE));
    hub->AppDataDirectory = Path("app");
    QString error;
    ASSERT_TRUE(hub->Run(&error)) << error.toStdString();
    const QString module = QStringLiteral("Administrator");
    int starts = 0;
    const IPCMainProcessServiceImpl::DaemonStarter starter =
        [&starts](IChannelHub& self) -> QCoro::Task<std::unique_ptr<QProcess>> {
        // Counts how often the hub asks for a process, which is how the test tells one restart
        // from repeated attempts.
        ++starts;
        QString failure;
        co_return self.StartSubProcess(QStringLiteral(LUMORA_EXECUTABLE),
                                       {QStringLiteral("-clt"), QStringLiteral("sudo"), QStringLiteral("-n"),
                                        self.Endpoint()->PipeName(), QStringLiteral("-p"),
                                        QString::number(QCoreApplication::applicationPid())},
                                       &failure);
    };
    QProcess* first = Await(hub->AddDaemonWithStartSubProcessAsync(module, starter));
    ASSERT_NE(first, nullptr);
    // The pid is noted while the process runs: processId() is 0 after the end, and the hub may
    // have replaced the object by then.
    const qint64 firstPid = first->processId();
    const QString peerName = hub->Endpoint()->PeerNameOf(module);
    // A started process is not yet a connected one. Waiting for the peer makes sure that the kill
    // below breaks an established connection.
    ASSERT_NE(Await(hub->GetPeerAsync(module, std::chrono::seconds(30))), nullptr);

    first->kill();
    // A restart is complete when a process is registered, its pid is new and its peer has
    // connected. The null check covers the time in between, when no process may be registered.
    ASSERT_TRUE(WaitUntil(
        [&] {
            QProcess* current = hub->SubProcess(module);
            return current && current->processId() != firstPid && hub->Endpoint()->Peer(peerName) != nullptr;
        },
        30000));
    // One start for the registration and one after the kill.
    EXPECT_EQ(starts, 2);
    EXPECT_TRUE(ProcessGone(firstPid));

    // The restarted daemon serves like the first one did: a refusal (init is never rescheduled)
    // is an answer, not a failed call.
    IPCMainProcessServiceImpl* raw = hub.get();
    // The source looks the peer up by name, so the proxy does not depend on a peer that belonged
    // to the first process.
    auto platform = MakeIPCPlatformServiceProxy([raw, peerName] { return raw->Endpoint()->Peer(peerName); });
    CpuSchedulingRequest init;
    init.ProcessId = 1;
    init.CreationTime = 1;
    init.PriorityClass = 0x40;
    EXPECT_EQ(Await(platform->SetCpuSchedulingAsync(init)), std::optional<std::int32_t>(CpuScheduling::Refused));
}

// Exercises just the hub's table of child processes; no endpoint is opened, so Run() is not
// called.
TEST_F(ElevatedServiceTest, SubProcessReplacingARunningOneEndsTheEarlierOne)
{
    IPCMainProcessServiceImpl hub(std::make_shared<IpcServiceTable>());
    // A cat without arguments runs until its input closes or it is killed, so the earlier one
    // cannot have ended by chance.
    auto start = [] {
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral("/bin/cat"), QStringList{});
        return process;
    };
    std::unique_ptr<QProcess> earlier = start();
    ASSERT_TRUE(earlier->waitForStarted(10000));
    // Has to be read before the process is moved into the hub below.
    const qint64 earlierPid = earlier->processId();
    // A null process is handed back as null, and the name stays usable for a real one.
    EXPECT_EQ(hub.AddSubProcess(QStringLiteral("m"), nullptr), nullptr);
    hub.AddSubProcess(QStringLiteral("m"), std::move(earlier));
    std::unique_ptr<QProcess> later = start();
    ASSERT_TRUE(later->waitForStarted(10000));
    QProcess* kept = hub.AddSubProcess(QStringLiteral("m"), std::move(later));
    // Checked without waiting: the earlier process must already have ended when AddSubProcess()
    // returns.
    EXPECT_TRUE(ProcessGone(earlierPid));
    EXPECT_EQ(hub.SubProcess(QStringLiteral("m")), kept);
    EXPECT_EQ(kept->state(), QProcess::Running);
    // Ends the remaining cat through end of input before the hub, which owns it, is destroyed.
    kept->closeWriteChannel();
}

} // namespace
} // namespace Veyra::Zentrix::Client
