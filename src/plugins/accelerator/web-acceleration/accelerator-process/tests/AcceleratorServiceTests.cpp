// SPDX-License-Identifier: GPL-3.0-or-later
// The service behind the controller's contract: start, stop, a port that is taken, the root it
// creates for intercepting starts, and the live log's stream contract.
#include "plugins/accelerator/web-acceleration/accelerator-process/AcceleratorService.h"
#include "plugins/accelerator/web-acceleration/accelerator-process/ProxyLog.h"
#include "plugins/accelerator/web-acceleration/proxy/CertificateAuthority.h"

#include "TestResolver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include <cerrno>
#include <filesystem>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace Veyra::Zentrix::Accelerator;
using Veyra::Common::Guid;

class AcceleratorServiceTest : public ::testing::Test
{
protected:
    AcceleratorServiceTest()
    {
        char pattern[] = "/tmp/lumora-service-XXXXXX";
        base_ = mkdtemp(pattern);
        options_.DataDir = base_ + "/Accelerator";
        options_.Resolver = &resolver_;
    }
    ~AcceleratorServiceTest() override { std::filesystem::remove_all(base_); }

    static AcceleratorStartSettings SystemMode()
    {
        AcceleratorStartSettings settings;
        settings.ProxyMode = StartProxyMode::System;
        settings.ProxyPort = 0;
        AcceleratorProject project;
        project.MatchDomainNames = "example.test";
        settings.ProxyDomains.push_back(project);
        return settings;
    }

    std::string base_;
    AcceleratorTest::NoResolver resolver_;
    AcceleratorServiceOptions options_;
};

// A game service's list of 50,000 long names starts, and its root permits each of them.
TEST_F(AcceleratorServiceTest, AListOfFiftyThousandLongNamesStarts)
{
    AcceleratorStartSettings settings = SystemMode();
    for (int i = 0; i < 50'000; ++i) {
        AcceleratorProject project;
        project.MatchDomainNames = "cdn-" + std::to_string(i) + "-assets-and-downloads-of-a-long-game-service.g" +
                                   std::to_string(i % 1000) + ".world.test";
        settings.ProxyDomains.push_back(project);
    }
    AcceleratorService service(options_);
    const auto started = std::chrono::steady_clock::now();
    const ProxyStartOutcome outcome = service.StartProxy(settings);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(outcome.Code, ProxyStartCode::Ok) << outcome.Error;
    std::printf("A start with 50,000 long names: %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_NE(service.RootCertificateDomains().find("cdn-49999-assets"), std::string::npos);
}

// A list past what one root may permit is refused whole with its counts: nothing listens, no
// root is made, and a proxy that ran before with a list that fit is stopped, not left serving the
// old list.
TEST_F(AcceleratorServiceTest, AListPastWhatOneRootMayPermitIsRefusedWithItsCounts)
{
    AcceleratorService service(options_);
    ASSERT_EQ(service.StartProxy(SystemMode()).Code, ProxyStartCode::Ok);
    std::filesystem::remove_all(options_.DataDir);

    // Names of 200 characters: 8 MiB holds 40,329 of them (208 bytes each).
    AcceleratorStartSettings settings = SystemMode();
    const std::size_t sites = 45'000;
    for (std::size_t i = 1; i < sites; ++i) {
        AcceleratorProject project;
        // Labels of 60 characters: a name of 200 in all.
        std::string name = "s" + std::to_string(i) + ".";
        std::string labels(200 - name.size() - 5, 'a');
        for (std::size_t dot = 60; dot + 1 < labels.size(); dot += 61) {
            labels[dot] = '.';
        }
        project.MatchDomainNames = name + labels + ".test";
        settings.ProxyDomains.push_back(project);
    }
    const ProxyStartOutcome refused = service.StartProxy(settings);
    EXPECT_EQ(refused.Code, ProxyStartCode::TooManySites) << refused.Error;
    EXPECT_EQ(refused.Sites, sites);
    // The short name of SystemMode and as many long ones as fit beside it.
    EXPECT_EQ(refused.SitesAtOnce, 1 + (CertificateAuthority::MaxConstraintBytes - 16) / 208);
    EXPECT_FALSE(service.ProxyRunning());
    EXPECT_FALSE(std::filesystem::exists(options_.DataDir + "/" + CertificateAuthority::CertificateFileName));
    const std::string log = service.Log().Read(Guid(), 0).Utf8;
    EXPECT_NE(log.find("The 45000 names to route are more than one root certificate may permit"), std::string::npos)
        << log;
}

TEST_F(AcceleratorServiceTest, StartsAndStopsAndCreatesTheRootForInterceptedNames)
{
    AcceleratorService service(options_);
    EXPECT_FALSE(service.ProxyRunning());
    const ProxyStartOutcome started = service.StartProxy(SystemMode());
    ASSERT_EQ(started.Code, ProxyStartCode::Ok) << started.Error;
    EXPECT_TRUE(service.ProxyRunning());
    EXPECT_NE(service.Port(ListenerKind::HttpProxy), 0);
    EXPECT_EQ(service.RootCertificatePath(), options_.DataDir + "/" + CertificateAuthority::CertificateFileName);
    EXPECT_TRUE(std::filesystem::exists(service.RootCertificatePath()));
    // A second start replaces the first.
    ASSERT_EQ(service.StartProxy(SystemMode()).Code, ProxyStartCode::Ok);
    service.StopProxy();
    EXPECT_FALSE(service.ProxyRunning());
    EXPECT_EQ(service.Port(ListenerKind::HttpProxy), 0);
}

TEST_F(AcceleratorServiceTest, AMalformedCatalogueNameCostsOnlyItselfAndIsLoggedEscaped)
{
    AcceleratorService service(options_);
    AcceleratorStartSettings settings = SystemMode();
    AcceleratorProject bad;
    bad.MatchDomainNames = "bad name.test;evil.test\r\n2026-01-01 forged line;good.test";
    settings.ProxyDomains.push_back(bad);
    std::string error;
    ASSERT_TRUE(service.EnsureRootCertificate(settings, error)) << error;
    EXPECT_EQ(service.RootCertificateDomains(), "example.test;good.test");
    const ProxyStartOutcome started = service.StartProxy(settings);
    ASSERT_EQ(started.Code, ProxyStartCode::Ok) << started.Error;
    const std::string log = service.Log().Read(Guid(), 0).Utf8;
    EXPECT_NE(log.find("Skipped the catalogue name 'bad name.test'"), std::string::npos) << log;
    EXPECT_NE(log.find("evil.test\\x0d\\x0a2026-01-01 forged line"), std::string::npos) << log;
    EXPECT_EQ(log.find("\n2026-01-01"), std::string::npos) << log;
    service.StopProxy();
}

// A desktop proxy whose host the PAC file cannot hold is said once in the log; the file then
// sends the other names direct, as without a parent.
TEST_F(AcceleratorServiceTest, ADesktopProxyThePacFileCannotNameIsLogged)
{
    struct Case {
        const char* Label;
        const char* Host;
        bool FromDesktop;
        bool Logged;
    };
    const Case cases[] = {
        {"the desktop's, with a quote", "proxy\".corp.test", true, true},
        {"the desktop's, plain", "proxy.corp.test", true, false},
        {"our own setting, with a quote", "proxy\".corp.test", false, false},
    };
    constexpr std::string_view line = "The PAC file cannot name the desktop's proxy";
    for (const Case& each : cases) {
        SCOPED_TRACE(each.Label);
        AcceleratorService service(options_);
        AcceleratorStartSettings settings = SystemMode();
        settings.ProxyMode = StartProxyMode::PAC;
        settings.TwoLevelAgentEnable = true;
        settings.TwoLevelAgentIp = each.Host;
        settings.TwoLevelAgentPortId = 3128;
        settings.TwoLevelAgentFromDesktop = each.FromDesktop;
        const ProxyStartOutcome started = service.StartProxy(settings);
        ASSERT_EQ(started.Code, ProxyStartCode::Ok) << started.Error;
        const std::string log = service.Log().Read(Guid(), 0).Utf8;
        const std::size_t at = log.find(line);
        EXPECT_EQ(at != std::string::npos, each.Logged) << log;
        if (at != std::string::npos) {
            EXPECT_EQ(log.find(line, at + 1), std::string::npos) << log;
        }
        service.StopProxy();
    }
}

TEST_F(AcceleratorServiceTest, DeletingTheRootRemovesItsKeyAndTheNextStartMakesANewOne)
{
    AcceleratorService service(options_);
    ASSERT_EQ(service.StartProxy(SystemMode()).Code, ProxyStartCode::Ok);
    const std::string key = options_.DataDir + "/" + CertificateAuthority::KeyFileName;
    ASSERT_TRUE(std::filesystem::exists(key));
    std::string error;
    ASSERT_TRUE(service.DeleteRootCertificate(error)) << error;
    EXPECT_FALSE(service.ProxyRunning());
    EXPECT_FALSE(std::filesystem::exists(key));
    EXPECT_FALSE(std::filesystem::exists(options_.DataDir + "/" + CertificateAuthority::CertificateFileName));
    EXPECT_EQ(service.RootCertificatePath(), "");
    ASSERT_EQ(service.StartProxy(SystemMode()).Code, ProxyStartCode::Ok);
    EXPECT_TRUE(std::filesystem::exists(key));
}

// The elevated helper binds the privileged ports and hands the sockets over; every start uses
// them instead of binding, a start after a stop too (nothing could open those ports again).
TEST_F(AcceleratorServiceTest, HandedOverListenersStandForTheHostsModePortsUntilTheProxyStops)
{
    const auto loopback = [](std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    };
    int sockets[2];
    std::uint16_t ports[2];
    for (int i = 0; i < 2; ++i) {
        sockets[i] = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        ASSERT_EQ(bind(sockets[i], reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(sockets[i], 4), 0);
        socklen_t length = sizeof address;
        getsockname(sockets[i], reinterpret_cast<sockaddr*>(&address), &length);
        ports[i] = ntohs(address.sin_port);
    }
    const auto connects = [&](std::uint16_t port) {
        const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopback(port);
        const bool connected = connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        const int error = errno;
        close(client);
        return connected ? 0 : error;
    };
    AcceleratorService service(options_);
    service.AdoptListener(ListenerKind::Http, sockets[0]);
    service.AdoptListener(ListenerKind::Https, sockets[1]);
    AcceleratorStartSettings settings = SystemMode();
    settings.ProxyMode = StartProxyMode::Hosts; // ports 80 and 443, which are never bound here
    // A start with other settings while it runs keeps them.
    for (int start = 0; start < 2; ++start) {
        ASSERT_EQ(service.StartProxy(settings).Code, ProxyStartCode::Ok) << "start " << start;
        EXPECT_EQ(service.Port(ListenerKind::Http), ports[0]);
        EXPECT_EQ(service.Port(ListenerKind::Https), ports[1]);
        EXPECT_EQ(connects(ports[1]), 0) << "start " << start;
    }
    // A stop gives them up: a connection is refused at once, another program may bind them.
    service.StopProxy();
    for (const std::uint16_t port : ports) {
        EXPECT_EQ(connects(port), ECONNREFUSED) << port;
        const int other = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopback(port);
        EXPECT_EQ(bind(other, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << port;
        close(other);
    }
}

TEST_F(AcceleratorServiceTest, ATakenPortFailsTheStartWithTheListenerCode)
{
    const int taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    socklen_t length = sizeof address;
    getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);

    AcceleratorService service(options_);
    AcceleratorStartSettings settings = SystemMode();
    settings.ProxyPort = ntohs(address.sin_port);
    const ProxyStartOutcome outcome = service.StartProxy(settings);
    EXPECT_EQ(outcome.Code, ProxyStartCode::ListenerBindFailed);
    EXPECT_NE(outcome.Error.find(std::to_string(settings.ProxyPort)), std::string::npos) << outcome.Error;
    EXPECT_FALSE(service.ProxyRunning());
    const ProxyLogPiece log = service.Log().Read(Guid::Empty(), 0);
    EXPECT_NE(log.Utf8.find(outcome.Error), std::string::npos);
    close(taken);
}

TEST(ProxyLogTest, ReadersContinueOrStartAnewAsTheStreamSays)
{
    ProxyLog log(32, 8);
    log.Append("one");
    log.Append("two");
    // A reader without a stream gets it from the start, in pieces of at most 8 bytes.
    const ProxyLogPiece first = log.Read(Guid::Empty(), 0);
    EXPECT_TRUE(first.Reset);
    EXPECT_EQ(first.Utf8, "one\ntwo\n");
    EXPECT_EQ(first.End, 8);
    const ProxyLogPiece idle = log.Read(first.StreamId, first.End);
    EXPECT_FALSE(idle.Reset);
    EXPECT_EQ(idle.Utf8, "");
    EXPECT_EQ(idle.End, 8);
    log.Append("three");
    const ProxyLogPiece next = log.Read(first.StreamId, first.End);
    EXPECT_FALSE(next.Reset);
    EXPECT_EQ(next.Utf8, "three\n");
    EXPECT_EQ(next.End, 14);
    // Beyond the capacity whole lines go from the front; a reader left behind starts anew.
    for (const char* line : {"four", "five", "six", "seven", "eight"}) {
        log.Append(line);
    }
    const ProxyLogPiece behind = log.Read(first.StreamId, 4); // "two" is gone by now
    EXPECT_TRUE(behind.Reset);
    EXPECT_TRUE(behind.Utf8.starts_with("three\n")) << behind.Utf8;
    // A restart is a new stream: old readers are reset onto it, even when it is empty.
    log.Restart();
    const ProxyLogPiece restarted = log.Read(first.StreamId, next.End);
    EXPECT_TRUE(restarted.Reset);
    EXPECT_NE(restarted.StreamId, first.StreamId);
    EXPECT_EQ(restarted.Utf8, "");
    EXPECT_EQ(restarted.End, 0);
}

} // namespace
