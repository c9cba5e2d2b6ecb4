// SPDX-License-Identifier: GPL-3.0-or-later
// The controller with the real accelerator process: a started acceleration in hosts mode writes
// the catalogue's name into the hosts file, and the accelerator serves that name from an HTTPS
// upstream on 127.0.0.1; the stop puts the hosts file back.
#include "ControllerFixture.h"

#include "StubDnsServer.h"
#include "TestPeers.h"

#include <QFileInfo>

namespace ControllerTest {
namespace {

const QString AcceleratorPath = QStringLiteral(LUMORA_ACCELERATOR_PATH);

std::string TextOf(const std::vector<std::byte>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(RealAcceleratorTest, StartedAccelerationServesTheSteeredNameFromTheUpstream)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    World world(dir.path());

    const ProxyTest::TestCertificate upstreamCa = ProxyTest::MakeTestCertificate("Upstream Test CA", nullptr, nullptr);
    ProxyTest::TestUpstream upstream(
        ProxyTest::MakeTestCertificate("example.test", "DNS:example.test,IP:127.0.0.1", &upstreamCa));
    upstream.Reply("HTTP/1.1 200 OK\r\nContent-Length: 14\r\nConnection: close\r\n\r\nupstream page\n");
    const QString caFile = world.Path("upstream-ca.pem");
    WriteFile(caFile, QByteArray::fromStdString(upstreamCa.Pem()));
    AcceleratorTest::StubDnsServer dns("127.0.0.1");

    WebService::AccelerateProjectGroupDTO group;
    group.Name = "Test";
    group.Items.emplace();
    auto project = Project("3f2504e0-4f89-41d3-9a0c-0305e82c3301", "Example", "example.test", "example.test", 1);
    project.Port = upstream.Port();
    group.Items->push_back(project);
    world.catalogue = ProjectGroups{group};
    ProxySettings::ProxyMode().SetValue(ProxyMode::Hosts);
    ProxySettings::ResolverServersMigrated().SetValue(true);
    ProxySettings::ProxyMasterDns().SetValue(QStringLiteral("127.0.0.1:%1").arg(dns.Port()));

    world.endpoint = std::make_unique<Client::IpcEndpoint>(QStringLiteral("ctl_real"), nullptr);
    QString error;
    ASSERT_TRUE(world.endpoint->Listen(&error)) << error.toStdString();
    ASSERT_TRUE(world.endpoint->AdmitPeerExecutable(AcceleratorPath));
    QProcess child;
    const std::shared_ptr<void> reap(nullptr, [&child](void*) {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(10000);
        }
    });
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
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(AcceleratorPath,
                {QStringLiteral("--channel"), world.endpoint->PipeName(), QStringLiteral("--parent"),
                 QString::number(QCoreApplication::applicationPid()), QStringLiteral("--hosts-http-port"),
                 QStringLiteral("0"), QStringLiteral("--hosts-https-port"), QStringLiteral("0"),
                 QStringLiteral("--upstream-ca"), caFile});
    ASSERT_TRUE(child.waitForStarted(10000));
    const nlohmann::json hello = {{"socket", world.endpoint->SocketPath().toStdString()},
                                  {"token", world.endpoint->Token().toStdString()},
                                  {"appData", world.Path("appdata").toStdString()},
                                  {"cache", world.Path("cache").toStdString()}};
    child.write(QByteArray::fromStdString(hello.dump() + "\n"));
    const QString peer = world.endpoint->PeerNameOf(QStringLiteral("Accelerator"));
    ASSERT_TRUE(WaitUntil([&] { return world.endpoint->Peer(peer) != nullptr; }, 20000));

    ProxyService& service = world.Make();
    Await(service.InitializeAsync());
    Await(service.StartOrStopProxyService(true));
    ASSERT_TRUE(service.ProxyStatus()) << (world.toasts.empty() ? "" : world.toasts.back().second.toStdString());
    EXPECT_TRUE(QString::fromUtf8(ReadFile(world.Path("hosts"))).contains(QStringLiteral("127.0.0.1 example.test")));

    const auto proxy = MakeReverseProxyServiceProxy([&] { return world.endpoint->Peer(peer); });
    const auto certificates = MakeCertificateManagerProxy([&] { return world.endpoint->Peer(peer); });
    const std::optional<ProxyLogUpdate> log = Await(proxy->GetLogUpdateAsync({}, 0));
    ASSERT_TRUE(log);
    const std::string lines = TextOf(log->Utf8);
    const std::size_t at = lines.find("Listening https 127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << lines;
    const auto httpsPort =
        static_cast<std::uint16_t>(std::stoi(lines.substr(at + std::string_view("Listening https 127.0.0.1:").size())));
    const std::optional<std::vector<std::byte>> root = Await(certificates->RootCertificatePackable());
    ASSERT_TRUE(root);

    ProxyTest::ClientOptions client;
    client.Tls = true;
    client.ServerName = "example.test";
    client.VerifyHost = "example.test";
    client.TrustPem = TextOf(*root);
    const ProxyTest::ClientResult result =
        ProxyTest::Exchange(httpsPort, "GET / HTTP/1.1\r\nHost: example.test\r\nConnection: close\r\n\r\n", client);
    EXPECT_TRUE(result.TlsOk);
    EXPECT_NE(result.Response.find("upstream page"), std::string::npos) << result.Response;

    Await(service.StartOrStopProxyService(false));
    EXPECT_FALSE(service.ProxyStatus());
    EXPECT_FALSE(Await(proxy->ProxyRunning()));
    EXPECT_EQ(ReadFile(world.Path("hosts")), HostsBefore);
    proxy->Exit();
    EXPECT_TRUE(WaitUntil([&] { return child.state() == QProcess::NotRunning; }, 20000));
}

} // namespace
} // namespace ControllerTest
