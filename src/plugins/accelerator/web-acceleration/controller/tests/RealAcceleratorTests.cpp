// SPDX-License-Identifier: GPL-3.0-or-later
// The controller with the real accelerator process: a started acceleration in hosts mode writes
// the catalogue's name into the hosts file, and the accelerator serves that name from an HTTPS
// upstream on 127.0.0.1; the stop puts the hosts file back. In System mode the accelerator goes
// out through the person's own proxy. A root whose key no longer matches it says the way out.
#include "ControllerFixture.h"

#include "plugins/accelerator/web-acceleration/controller/CertificateFailurePresenter.h"

#include "StubDnsServer.h"
#include "TestPeers.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>

namespace ControllerTest {
namespace {

const QString AcceleratorPath = QStringLiteral(LUMORA_ACCELERATOR_PATH);

std::string TextOf(const std::vector<std::byte>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The real accelerator process on the world's channel, with the test upstream's authority as
// an extra trust anchor; killed at the end if it is still running.
class RealAcceleratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        world_ = std::make_unique<World>(dir_.path());
        WriteFile(world_->Path("upstream-ca.pem"), QByteArray::fromStdString(upstreamCa_.Pem()));
        upstream_.Reply("HTTP/1.1 200 OK\r\nContent-Length: 14\r\nConnection: close\r\n\r\nupstream page\n");
        WebService::AccelerateProjectGroupDTO group;
        group.Name = "Test";
        group.Items.emplace();
        auto project = Project("3f2504e0-4f89-41d3-9a0c-0305e82c3301", "Example", "example.test", "example.test", 1);
        project.Port = upstream_.Port();
        group.Items->push_back(project);
        world_->catalogue = ProjectGroups{group};
        ProxySettings::ResolverServersMigrated().SetValue(true);
        ProxySettings::ProxyMasterDns().SetValue(QStringLiteral("127.0.0.1:%1").arg(dns_.Port()));
    }

    void TearDown() override
    {
        if (child_.state() != QProcess::NotRunning) {
            child_.kill();
            child_.waitForFinished(10000);
        }
    }

    void StartAccelerator()
    {
        World& world = *world_;
        world.endpoint = std::make_unique<Client::IpcEndpoint>(QStringLiteral("ctl_real"), nullptr);
        QString error;
        ASSERT_TRUE(world.endpoint->Listen(&error)) << error.toStdString();
        ASSERT_TRUE(world.endpoint->AdmitPeerExecutable(AcceleratorPath));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LUMORA_TEST_PARENT_EXECUTABLE"),
                           QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
        environment.insert(QStringLiteral("HOME"), world.Path("home"));
        // The browsers' certificate database the root is trusted in (Chromium's).
        const QString database = world.Path("home/.pki/nssdb");
        QDir().mkpath(database);
        ASSERT_EQ(QProcess::execute(QStringLiteral("certutil"),
                                    {QStringLiteral("-N"), QStringLiteral("-d"), QStringLiteral("sql:") + database,
                                     QStringLiteral("--empty-password")}),
                  0);
        child_.setProcessEnvironment(environment);
        child_.setProcessChannelMode(QProcess::ForwardedChannels);
        child_.start(AcceleratorPath,
                     {QStringLiteral("--channel"), world.endpoint->PipeName(), QStringLiteral("--parent"),
                      QString::number(QCoreApplication::applicationPid()), QStringLiteral("--hosts-http-port"),
                      QStringLiteral("0"), QStringLiteral("--hosts-https-port"), QStringLiteral("0"),
                      QStringLiteral("--upstream-ca"), world.Path("upstream-ca.pem")});
        ASSERT_TRUE(child_.waitForStarted(10000));
        const nlohmann::json hello = {{"socket", world.endpoint->SocketPath().toStdString()},
                                      {"token", world.endpoint->Token().toStdString()},
                                      {"appData", world.Path("appdata").toStdString()},
                                      {"cache", world.Path("cache").toStdString()}};
        child_.write(QByteArray::fromStdString(hello.dump() + "\n"));
        peer_ = world.endpoint->PeerNameOf(QStringLiteral("Accelerator"));
        ASSERT_TRUE(WaitUntil([&] { return world.endpoint->Peer(peer_) != nullptr; }, 20000));
        proxy_ = MakeReverseProxyServiceProxy([this] { return world_->endpoint->Peer(peer_); });
        certificates_ = MakeCertificateManagerProxy([this] { return world_->endpoint->Peer(peer_); });
    }

    // The port of the listener the start's log names ("Listening <kind> 127.0.0.1:<port>").
    std::uint16_t ListeningPort(std::string_view kind)
    {
        const std::optional<ProxyLogUpdate> log = Await(proxy_->GetLogUpdateAsync({}, 0));
        EXPECT_TRUE(log);
        const std::string lines = log ? TextOf(log->Utf8) : std::string();
        const std::string prefix = "Listening " + std::string(kind) + " 127.0.0.1:";
        const std::size_t at = lines.find(prefix);
        EXPECT_NE(at, std::string::npos) << lines;
        return at == std::string::npos ? 0 : static_cast<std::uint16_t>(std::stoi(lines.substr(at + prefix.size())));
    }

    ProxyTest::ClientOptions TlsClientFor(const char* name)
    {
        const std::optional<std::vector<std::byte>> root = Await(certificates_->RootCertificatePackable());
        EXPECT_TRUE(root);
        ProxyTest::ClientOptions client;
        client.Tls = true;
        client.ServerName = name;
        client.VerifyHost = name;
        client.TrustPem = root ? TextOf(*root) : std::string();
        return client;
    }

    void StopAndExit()
    {
        proxy_->Exit();
        EXPECT_TRUE(WaitUntil([&] { return child_.state() == QProcess::NotRunning; }, 20000));
    }

    QTemporaryDir dir_;
    std::unique_ptr<World> world_;
    ProxyTest::TestCertificate upstreamCa_ = ProxyTest::MakeTestCertificate("Upstream Test CA", nullptr, nullptr);
    ProxyTest::TestUpstream upstream_{
        ProxyTest::MakeTestCertificate("example.test", "DNS:example.test,IP:127.0.0.1", &upstreamCa_)};
    AcceleratorTest::StubDnsServer dns_{"127.0.0.1"};
    QProcess child_;
    QString peer_;
    std::shared_ptr<IReverseProxyService> proxy_;
    std::shared_ptr<ICertificateManager> certificates_;
};

TEST_F(RealAcceleratorTest, StartedAccelerationServesTheSteeredNameFromTheUpstream)
{
    ProxySettings::ProxyMode().SetValue(ProxyMode::Hosts);
    ASSERT_NO_FATAL_FAILURE(StartAccelerator());
    ProxyService& service = world_->Make();
    Await(service.InitializeAsync());
    Await(service.StartOrStopProxyService(true));
    ASSERT_TRUE(service.ProxyStatus()) << (world_->toasts.empty() ? "" : world_->toasts.back().second.toStdString());
    EXPECT_TRUE(QString::fromUtf8(ReadFile(world_->Path("hosts"))).contains(QStringLiteral("127.0.0.1 example.test")));

    const ProxyTest::ClientResult result =
        ProxyTest::Exchange(ListeningPort("https"), "GET / HTTP/1.1\r\nHost: example.test\r\nConnection: close\r\n\r\n",
                            TlsClientFor("example.test"));
    EXPECT_TRUE(result.TlsOk);
    EXPECT_NE(result.Response.find("upstream page"), std::string::npos) << result.Response;

    Await(service.StartOrStopProxyService(false));
    EXPECT_FALSE(service.ProxyStatus());
    EXPECT_FALSE(Await(proxy_->ProxyRunning()));
    EXPECT_EQ(ReadFile(world_->Path("hosts")), HostsBefore);
    StopAndExit();
}

// System mode on a network whose proxy is mandatory: what goes through our proxy leaves through
// the person's proxy, the steered name and an unsteered one alike.
TEST_F(RealAcceleratorTest, InSystemModeTrafficLeavesThroughThePersonsProxy)
{
    ProxyTest::ParentProxyStandIn parent;
    ProxyTest::TestUpstream plain;
    plain.Reply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nplain");
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 ownPort = probe.serverPort();
    probe.close();
    ProxySettings::ProxyMode().SetValue(ProxyMode::System);
    ProxySettings::SystemProxyIp().SetValue(QStringLiteral("127.0.0.1"));
    ProxySettings::SystemProxyPortId().SetValue(ownPort);
    ASSERT_NO_FATAL_FAILURE(StartAccelerator());
    ProxyService& service = world_->Make([&](ProxyService::Dependencies& deps) {
        deps.ReadDesktopProxy = [port = parent.Port()] {
            Common::ProxySettings desktop;
            desktop.UseProxy = true;
            desktop.Proxy = QStringLiteral("http=127.0.0.1:%1").arg(port);
            return desktop;
        };
    });
    Await(service.InitializeAsync());
    Await(service.StartOrStopProxyService(true));
    ASSERT_TRUE(service.ProxyStatus()) << (world_->toasts.empty() ? "" : world_->toasts.back().second.toStdString());
    ASSERT_EQ(ListeningPort("proxy"), ownPort);

    ProxyTest::ClientOptions steered = TlsClientFor("example.test");
    steered.Connect = "example.test:443";
    const ProxyTest::ClientResult secure =
        ProxyTest::Exchange(ownPort, "GET / HTTP/1.1\r\nHost: example.test\r\nConnection: close\r\n\r\n", steered);
    EXPECT_TRUE(secure.TlsOk) << secure.Error << secure.ConnectHead;
    EXPECT_NE(secure.Response.find("upstream page"), std::string::npos) << secure.Response;
    const std::string plainUrl = "http://plain.test:" + std::to_string(plain.Port()) + "/";
    const ProxyTest::ClientResult page =
        ProxyTest::Exchange(ownPort, "GET " + plainUrl + " HTTP/1.1\r\nHost: plain.test\r\n\r\n");
    EXPECT_EQ(page.Response.substr(page.Response.find("\r\n\r\n") + 4), "plain") << page.Response;

    const std::vector<std::string> heads = parent.Heads();
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_TRUE(heads[0].starts_with("CONNECT example.test:" + std::to_string(upstream_.Port()) + " HTTP/1.1\r\n"))
        << heads[0];
    EXPECT_TRUE(heads[1].starts_with("GET " + plainUrl + " HTTP/1.1\r\n")) << heads[1];

    Await(service.StartOrStopProxyService(false));
    EXPECT_FALSE(service.ProxyStatus());
    StopAndExit();
}

// What a kill between the writes of the root's key and of its certificate leaves: a pair that
// does not belong together. The start fails, and its message names the way out.
TEST_F(RealAcceleratorTest, ARootWhoseKeyNoLongerMatchesSaysHowToMakeANewOne)
{
    const QString folder = world_->Path("appdata/Plugins/Accelerator/Certificate");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto openssl = [&](const char* arguments) {
        QProcess run;
        run.setWorkingDirectory(folder);
        run.start(QStringLiteral("openssl"), QString::fromUtf8(arguments).split(QLatin1Char(' ')));
        return run.waitForFinished(30000) && run.exitCode() == 0;
    };
    ASSERT_TRUE(openssl("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout old.key -out "
                        "Lumora.Accelerator.Root.pem -days 2 -subj /CN=Old-root"));
    ASSERT_TRUE(openssl("genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out Lumora.Accelerator.Root.key"));
    ASSERT_TRUE(QFile::setPermissions(folder + QStringLiteral("/Lumora.Accelerator.Root.key"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    ProxySettings::ProxyMode().SetValue(ProxyMode::Hosts);
    ASSERT_NO_FATAL_FAILURE(StartAccelerator());
    ProxyService& service = world_->Make();
    Await(service.InitializeAsync());
    const auto result = Await(service.StartProxyServiceAsync());
    ASSERT_EQ(result.CertificateError, std::optional(StartProxyResultCode::GenerateCertificateFail))
        << result.ToString().toStdString();
    const auto message = CertificateFailurePresenter::MessageFor(*result.CertificateError);
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->Content.contains(QStringLiteral("Click \"Remove certificate\" on the routing page, then "
                                                         "start routing again")))
        << message->Content.toStdString();
    EXPECT_FALSE(service.ProxyStatus());
    StopAndExit();
}

} // namespace
} // namespace ControllerTest
