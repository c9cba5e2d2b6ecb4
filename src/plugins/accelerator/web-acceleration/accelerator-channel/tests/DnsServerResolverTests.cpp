// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/accelerator-channel/DnsServerResolver.h"

#include "StubDnsServer.h"
#include "StubDohServer.h"

#include <QTemporaryDir>
#include <fstream>

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace Veyra::Zentrix::Accelerator;
using AcceleratorTest::StubDnsServer;

// A port on 127.0.0.1 where nothing listens (its sends are refused at once).
std::uint16_t ClosedUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    close(fd);
    return ntohs(local.sin_port);
}

ResolveResult ResolveNow(IResolver& resolver, const std::string& host)
{
    std::promise<ResolveResult> promise;
    auto future = promise.get_future();
    resolver.Resolve(host, [&promise](ResolveResult result) { promise.set_value(std::move(result)); });
    return future.get();
}

class RecordingResolver final : public IResolver
{
public:
    void Resolve(const std::string& host, std::function<void(ResolveResult)> done) override
    {
        asked.push_back(host);
        done({{"192.0.2.7"}, {}});
    }
    std::vector<std::string> asked;
};

TEST(DnsServerResolver, ServerListsKeepTheirOrderAndSkipWhatIsNoAddress)
{
    std::vector<std::string> skipped;
    const std::vector<DnsServer> servers =
        ParseDnsServerList(" 223.5.5.5\r\n119.29.29.29:5353;[2001:db8::1]:54, "
                           "::1\n\nhttps://dns.example.test/dns-query\ndns.example.test\n"
                           "1.2.3.4:0\n1.2.3.4:99999\n[::1]\nhttp://dns.example.test/dns-query",
                           &skipped);
    const DnsServer doh{"dns.example.test", 443,
                        Veyra::Zentrix::Plugins::Accelerator::DohEndpoint{"dns.example.test", 443, "/dns-query"}};
    EXPECT_EQ(servers, (std::vector<DnsServer>{
                           {"223.5.5.5", 53}, {"119.29.29.29", 5353}, {"2001:db8::1", 54}, {"::1", 53}, doh}));
    EXPECT_EQ(skipped, (std::vector<std::string>{"dns.example.test", "1.2.3.4:0", "1.2.3.4:99999", "[::1]",
                                                 "http://dns.example.test/dns-query"}));
    EXPECT_TRUE(ParseDnsServerList("").empty());
}

TEST(DnsServerResolver, NamesAreAnsweredByTheConfiguredServer)
{
    StubDnsServer stub("10.1.2.3");
    DnsServerResolver resolver;
    resolver.Configure({{"127.0.0.1", stub.Port()}}, nullptr);
    const ResolveResult result = ResolveNow(resolver, "store.example.test");
    EXPECT_EQ(result.Addresses, std::vector<std::string>{"10.1.2.3"}) << result.Error;
    EXPECT_EQ(stub.Names(), std::vector<std::string>{"store.example.test"});
    // A numeric address needs no server.
    EXPECT_EQ(ResolveNow(resolver, "::1").Addresses, std::vector<std::string>{"::1"});
}

TEST(DnsServerResolver, RepliesThatDoNotAnswerTheQueryAreIgnored)
{
    for (const auto prelude : {StubDnsServer::Prelude::WrongId, StubDnsServer::Prelude::NotAResponse}) {
        StubDnsServer stub("10.1.2.3", prelude);
        DnsServerResolver resolver;
        resolver.Configure({{"127.0.0.1", stub.Port()}}, nullptr);
        const ResolveResult result = ResolveNow(resolver, "a.example.test");
        EXPECT_EQ(result.Addresses, std::vector<std::string>{"10.1.2.3"}) << result.Error;
    }
}

TEST(DnsServerResolver, ATruncatedAnswerIsAskedAgainOverTcp)
{
    StubDnsServer stub("10.4.5.6", StubDnsServer::Prelude::Truncated);
    DnsServerResolver resolver;
    resolver.Configure({{"127.0.0.1", stub.Port()}}, nullptr);
    const ResolveResult result = ResolveNow(resolver, "long.example.test");
    EXPECT_EQ(result.Addresses, std::vector<std::string>{"10.4.5.6"}) << result.Error;
    // Once over UDP, once over TCP.
    EXPECT_EQ(stub.Names(), (std::vector<std::string>{"long.example.test", "long.example.test"}));
}

TEST(DnsServerResolver, ADefiniteRefusalEndsTheWaitForThatServer)
{
    // A time-out far beyond the test's own: only the server's answer can end these lookups.
    const std::chrono::hours never(1);
    {
        // NXDOMAIN: the name does not exist; neither the AAAA query nor the next server is asked.
        StubDnsServer missing("10.1.2.3", StubDnsServer::Prelude::None, 3);
        StubDnsServer other("10.9.9.9");
        DnsServerResolver resolver(never);
        resolver.Configure({{"127.0.0.1", missing.Port()}, {"127.0.0.1", other.Port()}}, nullptr);
        const ResolveResult result = ResolveNow(resolver, "typo.example.test");
        EXPECT_TRUE(result.Addresses.empty());
        EXPECT_NE(result.Error.find("no such name"), std::string::npos) << result.Error;
        EXPECT_EQ(missing.Names(), std::vector<std::string>{"typo.example.test"});
        EXPECT_TRUE(other.Names().empty());
    }
    for (const std::uint8_t code : {2, 5}) {
        // SERVFAIL or REFUSED: that server is done with, the next one answers.
        StubDnsServer failing("10.1.2.3", StubDnsServer::Prelude::None, code);
        StubDnsServer other("10.9.9.9");
        DnsServerResolver resolver(never);
        resolver.Configure({{"127.0.0.1", failing.Port()}, {"127.0.0.1", other.Port()}}, nullptr);
        const ResolveResult result = ResolveNow(resolver, "store.example.test");
        EXPECT_EQ(result.Addresses, std::vector<std::string>{"10.9.9.9"}) << int(code) << " " << result.Error;
    }
}

// DNS over HTTPS against a TLS server on loopback whose certificate our test authority signed.
class DnsOverHttps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        trust_ = folder_.filePath(QStringLiteral("ca.pem")).toStdString();
        std::ofstream(trust_) << authority_.Pem();
    }
    std::string Address(const AcceleratorTest::StubDohServer& server, const char* host = "127.0.0.1") const
    {
        return "https://" + std::string(host) + ":" + std::to_string(server.Port()) + "/dns-query";
    }

    QTemporaryDir folder_;
    std::string trust_;
    ProxyTest::TestCertificate authority_ = ProxyTest::MakeTestCertificate("DoH Test CA", nullptr, nullptr);
};

TEST_F(DnsOverHttps, NamesAreAnsweredByATrustedServer)
{
    AcceleratorTest::StubDohServer server(ProxyTest::MakeTestCertificate("doh", "IP:127.0.0.1", &authority_),
                                          "10.7.7.7");
    DnsServerResolver resolver;
    ASSERT_TRUE(resolver.AddTrustFile(trust_));
    resolver.Configure(ParseDnsServerList(Address(server)), nullptr);
    const ResolveResult result = ResolveNow(resolver, "store.example.test");
    EXPECT_EQ(result.Addresses, std::vector<std::string>{"10.7.7.7"}) << result.Error;
    EXPECT_EQ(server.Names(), std::vector<std::string>{"store.example.test"});
    ASSERT_EQ(server.Heads().size(), 1u);
    EXPECT_EQ(server.Heads()[0].rfind("POST /dns-query HTTP/1.1\r\n", 0), 0u) << server.Heads()[0];
}

TEST_F(DnsOverHttps, UntrustedOrWrongServersAreRefusedAndTheNextOneAsked)
{
    // A certificate of another authority, one for another address, and a server answering HTML.
    const ProxyTest::TestCertificate stranger = ProxyTest::MakeTestCertificate("Other CA", nullptr, nullptr);
    AcceleratorTest::StubDohServer untrusted(ProxyTest::MakeTestCertificate("doh", "IP:127.0.0.1", &stranger),
                                             "10.6.6.6");
    AcceleratorTest::StubDohServer misnamed(ProxyTest::MakeTestCertificate("doh", "IP:127.0.0.2", &authority_),
                                            "10.6.6.6");
    AcceleratorTest::StubDohServer html(ProxyTest::MakeTestCertificate("doh", "IP:127.0.0.1", &authority_), "10.6.6.6");
    html.Answer("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2\r\n\r\nhi");
    StubDnsServer plain("10.1.2.3");
    DnsServerResolver resolver;
    ASSERT_TRUE(resolver.AddTrustFile(trust_));
    resolver.Configure(ParseDnsServerList(Address(untrusted) + "\n" + Address(misnamed) + "\n" + Address(html) +
                                          "\n127.0.0.1:" + std::to_string(plain.Port())),
                       nullptr);
    const ResolveResult result = ResolveNow(resolver, "a.example.test");
    EXPECT_EQ(result.Addresses, std::vector<std::string>{"10.1.2.3"}) << result.Error;
    EXPECT_TRUE(untrusted.Names().empty());
    EXPECT_TRUE(misnamed.Names().empty());

    resolver.Configure(ParseDnsServerList(Address(untrusted) + "\n" + Address(html)), nullptr);
    const ResolveResult failed = ResolveNow(resolver, "b.example.test");
    EXPECT_TRUE(failed.Addresses.empty());
    EXPECT_NE(failed.Error.find("did not answer with a DNS message"), std::string::npos) << failed.Error;
    EXPECT_FALSE(resolver.AddTrustFile(folder_.filePath(QStringLiteral("missing.pem")).toStdString()));
}

TEST(DnsServerResolver, FailingServersAreSkippedInOrder)
{
    StubDnsServer refusing("10.9.9.9", StubDnsServer::Prelude::None, 5);
    StubDnsServer good("10.1.2.3");
    DnsServerResolver resolver;
    resolver.Configure({{"127.0.0.1", ClosedUdpPort()}, {"127.0.0.1", refusing.Port()}, {"127.0.0.1", good.Port()}},
                       nullptr);
    const ResolveResult result = ResolveNow(resolver, "b.example.test");
    EXPECT_EQ(result.Addresses, std::vector<std::string>{"10.1.2.3"}) << result.Error;
    EXPECT_EQ(refusing.Names(), std::vector<std::string>{"b.example.test"});

    resolver.Configure({{"127.0.0.1", refusing.Port()}}, nullptr);
    const ResolveResult failed = ResolveNow(resolver, "c.example.test");
    EXPECT_TRUE(failed.Addresses.empty());
    EXPECT_NE(failed.Error.find("c.example.test"), std::string::npos) << failed.Error;
}

TEST(DnsServerResolver, WithoutServersOnlyAGivenFallbackAnswers)
{
    DnsServerResolver resolver;
    const ResolveResult refused = ResolveNow(resolver, "store.example.test");
    EXPECT_TRUE(refused.Addresses.empty());
    EXPECT_NE(refused.Error.find("no DNS server"), std::string::npos);

    RecordingResolver fallback;
    resolver.Configure({}, &fallback);
    EXPECT_EQ(ResolveNow(resolver, "store.example.test").Addresses, std::vector<std::string>{"192.0.2.7"});
    EXPECT_EQ(fallback.asked, std::vector<std::string>{"store.example.test"});
}

} // namespace
