// SPDX-License-Identifier: GPL-3.0-or-later
// The accelerator process driven end to end: a real Lumora.Accelerator child connects to an
// endpoint of this test over the channel, and the host-side proxies of the contract start it
// for an HTTPS upstream on 127.0.0.1, read its counters and log, stop it and let it go.
#include "plugins/accelerator/web-acceleration/services/AcceleratorRemote.h"

#include "common/core/ipc/IpcEndpoint.h"
#include "plugins/accelerator/web-acceleration/records/ReverseProxySettings.h"

#include "AwaitTask.h"
#include "QtTestSupport.h"
#include "StubDnsServer.h"
#include "TestPeers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>

#include <signal.h>

namespace {

namespace Wire = Veyra::Zentrix::Plugins::Accelerator;
using LumoraTest::Await;
using LumoraTest::WaitUntil;
using Veyra::Zentrix::Client::IpcEndpoint;
using Veyra::Zentrix::WebService::AccelerateProjectDTO;

const QString AcceleratorPath = QStringLiteral(LUMORA_ACCELERATOR_PATH);

std::string Text(const std::vector<std::byte>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

class AcceleratorChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("XDG_RUNTIME_DIR", runtime_.filePath(QStringLiteral("run")).toLocal8Bit());
        QDir().mkpath(runtime_.filePath(QStringLiteral("run")));
        // Private, or the endpoint falls back to the shared runtime folder of parallel tests.
        QFile::setPermissions(runtime_.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        endpoint_ = std::make_unique<IpcEndpoint>(QStringLiteral("accel_e2e"), nullptr);
        ASSERT_TRUE(endpoint_->AdmitPeerExecutable(AcceleratorPath));
        QString error;
        ASSERT_TRUE(endpoint_->Listen(&error)) << error.toStdString();
        peerName_ = endpoint_->PeerNameOf(QStringLiteral("Accelerator"));
    }

    void TearDown() override
    {
        if (child_.state() != QProcess::NotRunning) {
            child_.kill();
            child_.waitForFinished(5000);
        }
    }

    // Starts the child with its hello on standard input, as the main process does; its home
    // has a browser certificate database (Chromium's) unless told otherwise. `ignoringHangUp`:
    // started as a program under nohup starts it, SIGHUP ignored.
    void StartChild(const QString& upstreamCa, bool browserDatabase = true, bool ignoringHangUp = false)
    {
        if (browserDatabase) {
            const QString database = runtime_.filePath(QStringLiteral("home/.pki/nssdb"));
            QDir().mkpath(database);
            ASSERT_EQ(QProcess::execute(QStringLiteral("certutil"),
                                        {QStringLiteral("-N"), QStringLiteral("-d"), QStringLiteral("sql:") + database,
                                         QStringLiteral("--empty-password")}),
                      0);
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LUMORA_TEST_PARENT_EXECUTABLE"),
                           QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
        environment.insert(QStringLiteral("HOME"), runtime_.filePath(QStringLiteral("home")));
        child_.setProcessEnvironment(environment);
        child_.setProcessChannelMode(QProcess::ForwardedChannels);
        child_.setChildProcessModifier([ignoringHangUp] { ::signal(SIGHUP, ignoringHangUp ? SIG_IGN : SIG_DFL); });
        child_.start(AcceleratorPath,
                     {QStringLiteral("--channel"), endpoint_->PipeName(), QStringLiteral("--parent"),
                      QString::number(QCoreApplication::applicationPid()), QStringLiteral("--hosts-http-port"),
                      QStringLiteral("0"), QStringLiteral("--hosts-https-port"), QStringLiteral("0"),
                      QStringLiteral("--upstream-ca"), upstreamCa});
        ASSERT_TRUE(child_.waitForStarted(10000));
        const nlohmann::json hello = {{"socket", endpoint_->SocketPath().toStdString()},
                                      {"token", endpoint_->Token().toStdString()},
                                      {"appData", runtime_.filePath(QStringLiteral("data")).toStdString()},
                                      {"cache", runtime_.filePath(QStringLiteral("cache")).toStdString()}};
        child_.write(QByteArray::fromStdString(hello.dump() + "\n"));
        ASSERT_TRUE(WaitUntil([&] { return endpoint_->Peer(peerName_) != nullptr; }, 20000));
    }

    Veyra::Zentrix::Client::IpcPeerSource Source()
    {
        return [this] { return endpoint_->Peer(peerName_); };
    }

    // The upstream's test authority in a file, for the child's --upstream-ca.
    QString WriteUpstreamCa(const ProxyTest::TestCertificate& authority)
    {
        const QString path = runtime_.filePath(QStringLiteral("upstream-ca.pem"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(authority.Pem()));
        return path;
    }

    // Hosts mode for one project, example.test on the upstream's port, resolved by `dns` alone.
    static Wire::ReverseProxySettings HostsSettings(std::uint16_t upstreamPort, AcceleratorTest::StubDnsServer& dns)
    {
        AccelerateProjectDTO project;
        project.MatchDomainNames = "example.test";
        project.Port = upstreamPort;
        Wire::ReverseProxySettings settings;
        settings.ProxyDomains = std::vector{project};
        settings.ProxyMode = Wire::ProxyMode::Hosts;
        settings.ProxyDNS = "127.0.0.1:" + std::to_string(dns.Port());
        return settings;
    }

    // The bound TLS port, from the start's live log (0 when the log has none).
    static std::uint16_t HttpsPortOf(const std::string& lines)
    {
        constexpr std::string_view Listening = "Listening https 127.0.0.1:";
        const std::size_t at = lines.find(Listening);
        EXPECT_NE(at, std::string::npos) << lines;
        return at == std::string::npos ? 0 : static_cast<std::uint16_t>(std::stoi(lines.substr(at + Listening.size())));
    }

    // A TLS client for example.test that trusts only our root.
    static ProxyTest::ClientOptions TrustingClient(const std::vector<std::byte>& root)
    {
        ProxyTest::ClientOptions client;
        client.Tls = true;
        client.ServerName = "example.test";
        client.VerifyHost = "example.test";
        client.TrustPem = Text(root);
        return client;
    }

    QTemporaryDir runtime_;
    std::unique_ptr<IpcEndpoint> endpoint_;
    QString peerName_;
    QProcess child_;
};

TEST_F(AcceleratorChannelTest, AChannelThatCannotBeReachedEndsTheProcess)
{
    // A hello whose socket nobody listens on, and one that is no hello: the first connection
    // fails, and the process must not stay behind without its channel.
    for (const QByteArray& hello :
         {QByteArray::fromStdString(
              nlohmann::json{{"socket", runtime_.filePath(QStringLiteral("run/none")).toStdString()},
                             {"token", endpoint_->Token().toStdString()},
                             {"appData", runtime_.filePath(QStringLiteral("data")).toStdString()},
                             {"cache", runtime_.filePath(QStringLiteral("cache")).toStdString()}}
                  .dump() +
              "\n"),
          QByteArray("not a hello\n")}) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), runtime_.filePath(QStringLiteral("home")));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(AcceleratorPath, {QStringLiteral("--channel"), endpoint_->PipeName(), QStringLiteral("--parent"),
                                      QString::number(QCoreApplication::applicationPid())});
        ASSERT_TRUE(child.waitForStarted(10000));
        child.write(hello);
        const bool ended = WaitUntil([&] { return child.state() == QProcess::NotRunning; }, 20000);
        if (!ended) {
            child.kill();
            child.waitForFinished(5000);
        }
        EXPECT_TRUE(ended) << hello.toStdString();
        EXPECT_NE(child.exitCode(), 0) << hello.toStdString();
    }
}

TEST_F(AcceleratorChannelTest, ARootThatCannotBeTrustedFailsTheStart)
{
    // No browser certificate database at all: trust asked for cannot be given.
    const ProxyTest::TestCertificate upstreamCa = ProxyTest::MakeTestCertificate("Upstream Test CA", nullptr, nullptr);
    ASSERT_NO_FATAL_FAILURE(StartChild(WriteUpstreamCa(upstreamCa), false));
    const auto proxy = Wire::MakeReverseProxyServiceProxy(Source());
    const auto certificates = Wire::MakeCertificateManagerProxy(Source());
    EXPECT_EQ(Await(certificates->SetupRootCertificateWithResult()), Wire::StartProxyResultCode::Ok);
    AcceleratorTest::StubDnsServer dns("127.0.0.1");
    const Wire::StartProxyResult started = Await(proxy->StartProxyAsync(HostsSettings(1, dns).Encode()));
    EXPECT_EQ(started.Code, Wire::StartProxyResultCode::NoBrowserCertificateStore) << started.ToString();
    EXPECT_FALSE(Await(proxy->ProxyRunning()));
    EXPECT_EQ(Await(certificates->IsRootCertificateInstalled()), false);
    // Asked again once the root exists: still a failure, not a success.
    EXPECT_EQ(Await(certificates->SetupRootCertificateWithResult()),
              Wire::StartProxyResultCode::NoBrowserCertificateStore);
}

TEST_F(AcceleratorChannelTest, HostStartsProxyReachesUpstreamAndEndsTheProcess)
{
    const ProxyTest::TestCertificate upstreamCa = ProxyTest::MakeTestCertificate("Upstream Test CA", nullptr, nullptr);
    ProxyTest::TestUpstream upstream(
        ProxyTest::MakeTestCertificate("example.test", "DNS:example.test,IP:127.0.0.1", &upstreamCa));
    upstream.Reply("HTTP/1.1 200 OK\r\nContent-Length: 14\r\nConnection: close\r\n\r\nupstream page\n");
    ASSERT_NO_FATAL_FAILURE(StartChild(WriteUpstreamCa(upstreamCa)));
    const auto proxy = Wire::MakeReverseProxyServiceProxy(Source());
    const auto certificates = Wire::MakeCertificateManagerProxy(Source());

    // Garbage start settings are refused with their own code and leave the proxy stopped.
    const Wire::StartProxyResult garbage = Await(proxy->StartProxyAsync({std::byte{3}, std::byte{9}}));
    EXPECT_EQ(garbage.Code, Wire::StartProxyResultCode::DeserializeReverseProxySettingsFail);
    EXPECT_FALSE(Await(proxy->ProxyRunning()));

    // Before the first start there are no domains yet: the root is made by the start.
    EXPECT_FALSE(Await(certificates->CerFilePath()));
    EXPECT_EQ(Await(certificates->GenerateCertificate()), false);
    EXPECT_EQ(Await(certificates->SetupRootCertificateWithResult()), Wire::StartProxyResultCode::Ok);

    // Hosts mode: the upstream's name is resolved by the settings' DNS server alone.
    AcceleratorTest::StubDnsServer dns("127.0.0.1");
    const Wire::ReverseProxySettings settings = HostsSettings(upstream.Port(), dns);
    const Wire::StartProxyResult started = Await(proxy->StartProxyAsync(settings.Encode()));
    ASSERT_EQ(started.Code, Wire::StartProxyResultCode::Ok) << started.ToString();
    EXPECT_TRUE(Await(proxy->ProxyRunning()));

    // The bound TLS port, from the live log.
    const std::optional<Wire::ProxyLogUpdate> log = Await(proxy->GetLogUpdateAsync({}, 0));
    ASSERT_TRUE(log);
    const std::uint16_t httpsPort = HttpsPortOf(Text(log->Utf8));
    ASSERT_NE(httpsPort, 0);

    // The root made for the catalogue's domain; its key never crosses the channel.
    const std::optional<std::string> rootPath = Await(certificates->CerFilePath());
    ASSERT_TRUE(rootPath);
    EXPECT_FALSE(Await(certificates->PfxPassword()));
    EXPECT_FALSE(Await(certificates->PfxFilePath()));
    const std::optional<std::vector<std::byte>> packable = Await(certificates->RootCertificatePackable());
    ASSERT_TRUE(packable);
    EXPECT_NE(Text(*packable).find("BEGIN CERTIFICATE"), std::string::npos);
    EXPECT_EQ(Text(*packable).find("PRIVATE KEY"), std::string::npos);

    const ProxyTest::ClientResult result = ProxyTest::Exchange(
        httpsPort, "GET / HTTP/1.1\r\nHost: example.test\r\nConnection: close\r\n\r\n", TrustingClient(*packable));
    EXPECT_TRUE(result.TlsOk);
    EXPECT_NE(result.Response.find("upstream page"), std::string::npos) << result.Response;
    const std::vector<std::string> asked = dns.Names();
    EXPECT_NE(std::find(asked.begin(), asked.end(), "example.test"), asked.end());
    ASSERT_EQ(upstream.Requests().size(), 1u);
    EXPECT_EQ(upstream.Requests()[0].ServerName, "example.test");

    const std::optional<Wire::FlowStatistics> flow =
        Await(Wire::ReverseProxyServiceExtensions::GetFlowStatistics(*proxy));
    ASSERT_TRUE(flow);
    EXPECT_GT(flow->TotalRead, 0);
    EXPECT_GT(flow->TotalWrite, 0);

    EXPECT_NE(Await(certificates->GetCertificateInfo()).value_or("").find("example.test"), std::string::npos);
    Await(proxy->StopProxyAsync());
    EXPECT_FALSE(Await(proxy->ProxyRunning()));

    // The call goes out from this thread's event loop, which the wait must keep running.
    proxy->Exit();
    ASSERT_TRUE(WaitUntil([&] { return child_.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(child_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child_.exitCode(), 0);
}

// The mask of one signal set line ("SigBlk", "SigIgn") of a process's status, or 0.
std::uint64_t SignalMask(qint64 pid, const QString& line)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& entry : status.readAll().split('\n')) {
        if (entry.startsWith(line.toLatin1().append(':'))) {
            return entry.mid(line.size() + 1).trimmed().toULongLong(nullptr, 16);
        }
    }
    return 0;
}

TEST_F(AcceleratorChannelTest, AHangUpItWasStartedIgnoringLeavesItServing)
{
    constexpr std::uint64_t HangUp = std::uint64_t(1) << (SIGHUP - 1);
    const ProxyTest::TestCertificate upstreamCa = ProxyTest::MakeTestCertificate("Upstream Test CA", nullptr, nullptr);
    // Under nohup: the hang-up of a closed terminal cannot reach it (a blocked signal would be
    // kept for it even while ignored), and it serves on; its parent's end still ends it.
    ASSERT_NO_FATAL_FAILURE(StartChild(WriteUpstreamCa(upstreamCa), false, true));
    const qint64 pid = child_.processId();
    EXPECT_NE(SignalMask(pid, QStringLiteral("SigIgn")) & HangUp, 0u);
    EXPECT_EQ(SignalMask(pid, QStringLiteral("SigBlk")) & HangUp, 0u);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGHUP), 0);
    const auto proxy = Wire::MakeReverseProxyServiceProxy(Source());
    EXPECT_FALSE(Await(proxy->ProxyRunning()));
    EXPECT_EQ(child_.state(), QProcess::Running);
    endpoint_.reset();
    ASSERT_TRUE(WaitUntil([&] { return child_.state() == QProcess::NotRunning; }, 20000));

    // Started as usual: a hang-up ends it in order.
    endpoint_ = std::make_unique<IpcEndpoint>(QStringLiteral("accel_e2e"), nullptr);
    ASSERT_TRUE(endpoint_->AdmitPeerExecutable(AcceleratorPath));
    QString error;
    ASSERT_TRUE(endpoint_->Listen(&error)) << error.toStdString();
    peerName_ = endpoint_->PeerNameOf(QStringLiteral("Accelerator"));
    ASSERT_NO_FATAL_FAILURE(StartChild(WriteUpstreamCa(upstreamCa), false));
    EXPECT_NE(SignalMask(child_.processId(), QStringLiteral("SigBlk")) & HangUp, 0u);
    ASSERT_EQ(::kill(static_cast<pid_t>(child_.processId()), SIGHUP), 0);
    ASSERT_TRUE(WaitUntil([&] { return child_.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(child_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child_.exitCode(), 0);
}

// A start with user scripts: the built file in the plugin's cache folder named by the start
// settings is injected into the intercepted page, the page of another script's site gets none.
TEST_F(AcceleratorChannelTest, StartSettingsScriptsAreInjectedIntoMatchingPages)
{
    const ProxyTest::TestCertificate upstreamCa = ProxyTest::MakeTestCertificate("Upstream Test CA", nullptr, nullptr);
    ProxyTest::TestUpstream upstream(
        ProxyTest::MakeTestCertificate("example.test", "DNS:example.test,IP:127.0.0.1", &upstreamCa));
    const std::string page = "<html><head><title>t</title></head><body>upstream page</body></html>";
    upstream.Reply("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
                   "\r\nConnection: close\r\n\r\n" + page);
    const QString build = runtime_.filePath(QStringLiteral("cache/Plugins/Accelerator/Build"));
    ASSERT_TRUE(QDir().mkpath(build));
    for (const auto& [name, text] :
         {std::pair{"mine.js", "window.injectedByLumora = 42;"}, std::pair{"other.js", "window.otherSite = 1;"}}) {
        QFile file(build + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    ASSERT_NO_FATAL_FAILURE(StartChild(WriteUpstreamCa(upstreamCa)));
    const auto proxy = Wire::MakeReverseProxyServiceProxy(Source());
    const auto certificates = Wire::MakeCertificateManagerProxy(Source());

    AcceleratorTest::StubDnsServer dns("127.0.0.1");
    Wire::ReverseProxySettings settings = HostsSettings(upstream.Port(), dns);
    settings.IsEnableScript = true;
    Veyra::Zentrix::WebService::ScriptIPCDTO mine;
    mine.LocalId = 7;
    mine.CachePath = "Build\\mine.js";
    mine.MatchDomainNamesArray = std::vector<std::optional<std::string>>{"example.test"};
    Veyra::Zentrix::WebService::ScriptIPCDTO other = mine;
    other.LocalId = 8;
    other.CachePath = "Build\\other.js";
    other.MatchDomainNamesArray = std::vector<std::optional<std::string>>{"other.test"};
    settings.Scripts = std::vector{mine, other};
    const Wire::StartProxyResult started = Await(proxy->StartProxyAsync(settings.Encode()));
    ASSERT_EQ(started.Code, Wire::StartProxyResultCode::Ok) << started.ToString();

    const std::optional<Wire::ProxyLogUpdate> log = Await(proxy->GetLogUpdateAsync({}, 0));
    ASSERT_TRUE(log);
    const std::string lines = Text(log->Utf8);
    EXPECT_NE(lines.find("2 user script(s) ready for injection"), std::string::npos) << lines;
    const std::uint16_t httpsPort = HttpsPortOf(lines);
    ASSERT_NE(httpsPort, 0);
    const std::optional<std::vector<std::byte>> packable = Await(certificates->RootCertificatePackable());
    ASSERT_TRUE(packable);

    const ProxyTest::ClientResult result = ProxyTest::Exchange(
        httpsPort, "GET / HTTP/1.1\r\nHost: example.test\r\nUser-Agent: Mozilla/5.0\r\nConnection: close\r\n\r\n",
        TrustingClient(*packable));
    EXPECT_TRUE(result.TlsOk);
    const std::size_t script = result.Response.find("window.injectedByLumora = 42;");
    ASSERT_NE(script, std::string::npos) << result.Response;
    EXPECT_LT(script, result.Response.find("</head>"));
    EXPECT_EQ(result.Response.find("window.otherSite"), std::string::npos);
    EXPECT_NE(result.Response.find("upstream page"), std::string::npos);

    Await(proxy->StopProxyAsync());
    proxy->Exit();
    ASSERT_TRUE(WaitUntil([&] { return child_.state() == QProcess::NotRunning; }, 20000));
}

} // namespace
