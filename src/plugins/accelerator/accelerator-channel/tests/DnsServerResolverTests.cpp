// SPDX-License-Identifier: GPL-3.0-or-later
#include "accelerator-channel/DnsServerResolver.h"

#include "StubDnsServer.h"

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
                           "1.2.3.4:0\n1.2.3.4:99999\n[::1]",
                           &skipped);
    EXPECT_EQ(servers,
              (std::vector<DnsServer>{{"223.5.5.5", 53}, {"119.29.29.29", 5353}, {"2001:db8::1", 54}, {"::1", 53}}));
    EXPECT_EQ(skipped, (std::vector<std::string>{"https://dns.example.test/dns-query", "dns.example.test", "1.2.3.4:0",
                                                 "1.2.3.4:99999", "[::1]"}));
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
