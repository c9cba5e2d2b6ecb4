// SPDX-License-Identifier: GPL-3.0-or-later
// The probes against real peers on the loopback: a UDP DNS server, a DNS-over-HTTPS server with
// its own test authority, a page server and a scripted classic STUN server.
#include "plugins/accelerator/web-acceleration/services/NetworkTestService.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/Log.h"

#include "AwaitTask.h"
#include "LocalHttpServer.h"
#include "RecordingLogger.h"
#include "TestAuthority.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <functional>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

using LumoraTest::Await;

QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// The answer to a query: its id (or another), flags, its question, and A records.
QByteArray Answer(const QByteArray& query, std::vector<QByteArray> addresses, int rcode = 0, int idDelta = 0)
{
    QByteArray out = query.left(2);
    const int id = ((static_cast<unsigned char>(out[0]) << 8) | static_cast<unsigned char>(out[1])) + idDelta;
    out[0] = static_cast<char>((id >> 8) & 0xFF);
    out[1] = static_cast<char>(id & 0xFF);
    out += Bytes({0x81, 0x80 | rcode, 0, 1, 0, static_cast<int>(addresses.size()), 0, 0, 0, 0});
    out += query.mid(12);
    for (const auto& address : addresses)
        out += Bytes({0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4}) + address;
    return out;
}

// A UDP DNS server on the loopback that answers each query with `reply` (no datagram for an empty
// reply).
class StubDnsServer
{
public:
    using Reply = std::function<QByteArray(const QByteArray& query)>;

    StubDnsServer(QHostAddress address, quint16 port, Reply reply) : reply_(std::move(reply))
    {
        bound = socket_.bind(address, port);
        QObject::connect(&socket_, &QUdpSocket::readyRead, &socket_, [this] {
            while (socket_.hasPendingDatagrams()) {
                const QNetworkDatagram query = socket_.receiveDatagram();
                ++Queries;
                if (BeforeReply)
                    BeforeReply(query);
                const QByteArray answer = reply_(query.data());
                if (!answer.isEmpty())
                    socket_.writeDatagram(answer, query.senderAddress(), query.senderPort());
            }
        });
    }
    quint16 Port() const { return socket_.localPort(); }

    bool bound = false;
    int Queries = 0;
    std::function<void(const QNetworkDatagram&)> BeforeReply;

private:
    QUdpSocket socket_;
    Reply reply_;
};

class NetworkTestServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        logs_ = std::make_shared<LumoraTest::RecordingLoggerFactory>();
        Common::Log::FactorySource = [logs = logs_] { return logs; };
        options_.DnsTimeout = std::chrono::milliseconds(300);
        options_.StunReceiveTimeout = std::chrono::milliseconds(150);
    }
    void TearDown() override { Common::Log::ResetForTesting(); }

    bool Logged(const QString& text) const
    {
        for (const auto& entry : logs_->Entries()) {
            if (entry.category == QStringLiteral("NetworkTestService") && entry.rendered.contains(text))
                return true;
        }
        return false;
    }

    std::shared_ptr<LumoraTest::RecordingLoggerFactory> logs_;
    NetworkTestOptions options_;
};

TEST_F(NetworkTestServiceTest, UdpQueryReadsTheAnswerOfTheServerAsked)
{
    StubDnsServer server(QHostAddress::LocalHost, 0, [](const QByteArray& q) {
        return Answer(q, {Bytes({10, 1, 2, 3})});
    });
    ASSERT_TRUE(server.bound);
    // A forged answer from another port arrives first and is ignored.
    QUdpSocket forger;
    server.BeforeReply = [&](const QNetworkDatagram& query) {
        forger.writeDatagram(Answer(query.data(), {Bytes({6, 6, 6, 6})}), query.senderAddress(), query.senderPort());
    };
    NetworkTestService service(options_);
    const DnsTestResult result = Await(service.TestDNSAsync(
        QStringLiteral("store.example.test"), QStringLiteral("127.0.0.1"), server.Port(), DnsRecordType::A));
    ASSERT_EQ(result.Addresses.size(), 1u);
    EXPECT_EQ(result.Addresses[0], QHostAddress(QStringLiteral("10.1.2.3")));
    EXPECT_GE(result.ElapsedMilliseconds, 0);
}

TEST_F(NetworkTestServiceTest, UdpQueryFailures)
{
    const struct {
        const char* name;
        StubDnsServer::Reply reply;
        bool canceled;
    } cases[] = {
        {"wrong id",
         [](const QByteArray& q) {
             return Answer(q, {Bytes({1, 2, 3, 4})}, 0, 1);
         },
         false},
        {"name error", [](const QByteArray& q) { return Answer(q, {}, 3); }, false},
        {"silent", [](const QByteArray&) { return QByteArray(); }, true},
    };
    NetworkTestService service(options_);
    for (const auto& c : cases) {
        StubDnsServer server(QHostAddress::LocalHost, 0, c.reply);
        try {
            (void)Await(service.TestDNSAsync(QStringLiteral("a.bc"), QStringLiteral("127.0.0.1"), server.Port(),
                                             DnsRecordType::A));
            ADD_FAILURE() << c.name << " gave a result";
        } catch (const Common::OperationCanceledException&) {
            EXPECT_TRUE(c.canceled) << c.name;
        } catch (const Common::IOException& e) {
            EXPECT_FALSE(c.canceled) << c.name;
            EXPECT_STREQ(e.what(), "DNS response does not match the query or indicates an error.");
        }
        EXPECT_EQ(server.Queries, 1) << c.name << ": no retransmission";
    }
    EXPECT_THROW(
        (void)Await(service.TestDNSAsync(QStringLiteral("a.bc"), QStringLiteral("dns.example"), 53, DnsRecordType::A)),
        Common::ArgumentException);
}

TEST_F(NetworkTestServiceTest, SystemDefaultDependsOnTheProxyMode)
{
    StubDnsServer empty(QHostAddress::LocalHost, 0, [](const QByteArray& q) { return Answer(q, {}); });
    ASSERT_TRUE(empty.bound);
    StubDnsServer second(QHostAddress(QStringLiteral("127.0.0.2")), empty.Port(), [](const QByteArray& q) {
        return Answer(q, {Bytes({10, 9, 9, 9})});
    });
    ASSERT_TRUE(second.bound);
    ProxyMode mode = ProxyMode::Hosts;
    options_.ProxyModeValue = [&] { return mode; };
    options_.FallbackResolvers = {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")};
    NetworkTestService service(options_);

    // Hosts mode: the fallback resolvers, in order, at the given port; the empty answer moves on.
    const auto viaFallback = Await(service.TestDNSAsync(QStringLiteral("localhost"), QStringLiteral("system default"),
                                                        empty.Port(), DnsRecordType::A));
    ASSERT_EQ(viaFallback.Addresses.size(), 1u);
    EXPECT_EQ(viaFallback.Addresses[0], QHostAddress(QStringLiteral("10.9.9.9")));
    EXPECT_EQ(empty.Queries, 1);
    EXPECT_EQ(second.Queries, 1);

    // System mode: the system resolver.
    mode = ProxyMode::System;
    const auto viaSystem = Await(service.TestDNSAsync(QStringLiteral("localhost"), QStringLiteral("SYSTEM DEFAULT"),
                                                      empty.Port(), DnsRecordType::A));
    EXPECT_FALSE(viaSystem.Addresses.empty());
    EXPECT_EQ(empty.Queries, 1);
}

TEST_F(NetworkTestServiceTest, DnsOverHttpsPostsTheQueryToAnHttpsServer)
{
    const auto authority = LumoraTest::MakeAuthority();
    LumoraTest::LocalHttpServer doh(authority.Server);
    int status = 200;
    doh.On("/dns-query", [&](const LumoraTest::HttpTestRequest& request) {
        LumoraTest::HttpTestReply reply;
        reply.status = status;
        reply.headers = {{"Content-Type", "application/dns-message"}};
        reply.body = Answer(request.body, {Bytes({192, 0, 2, 7}), Bytes({192, 0, 2, 8})});
        return reply;
    });
    options_.CaCertificatesPem = authority.CaPem;
    NetworkTestService service(options_);
    const QString url = QString::fromLatin1(doh.Base() + "/dns-query");
    const auto result = Await(service.TestDNSOverHttpsAsync(QStringLiteral("a.bc"), url, DnsRecordType::A));
    ASSERT_EQ(result.Addresses.size(), 2u);
    EXPECT_EQ(result.Addresses[1], QHostAddress(QStringLiteral("192.0.2.8")));
    ASSERT_EQ(doh.Requests().size(), 1u);
    EXPECT_EQ(doh.Requests()[0].method, "POST");
    EXPECT_EQ(doh.Requests()[0].target, "/dns-query");
    EXPECT_EQ(doh.Requests()[0].Header("Accept"), "application/dns-message");
    EXPECT_EQ(doh.Requests()[0].Header("Content-Type"), "application/dns-message");
    EXPECT_EQ(doh.Requests()[0].body.mid(2), Bytes({1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 'a', 2, 'b', 'c', 0, 0, 1, 0, 1}));

    status = 500;
    EXPECT_ANY_THROW((void)Await(service.TestDNSOverHttpsAsync(QStringLiteral("a.bc"), url, DnsRecordType::A)));

    for (const char* bad : {"http://127.0.0.1/dns-query", "dns-query", "https://"}) {
        try {
            (void)Await(
                service.TestDNSOverHttpsAsync(QStringLiteral("a.bc"), QString::fromLatin1(bad), DnsRecordType::A));
            ADD_FAILURE() << bad;
        } catch (const Common::ArgumentException& e) {
            EXPECT_EQ(e.ParamName(), "dohServer");
            EXPECT_NE(std::string(e.what()).find("DoH server must be an HTTPS URI."), std::string::npos);
        }
    }
    EXPECT_EQ(doh.Requests().size(), 2u);
}

TEST_F(NetworkTestServiceTest, PageTimingCountsAnyResponse)
{
    LumoraTest::LocalHttpServer pages;
    NetworkTestService service(options_);
    const auto missing = Await(service.TestOpenUrlAsync(QString::fromLatin1(pages.Base() + "/missing")));
    EXPECT_TRUE(missing.Success);
    EXPECT_TRUE(missing.ElapsedMilliseconds.has_value());

    const auto refused = Await(service.TestOpenUrlAsync(QStringLiteral("http://127.0.0.1:1/")));
    EXPECT_FALSE(refused.Success);
    EXPECT_FALSE(refused.ElapsedMilliseconds.has_value());
    EXPECT_TRUE(Logged(QStringLiteral("测试打开 URL 异常")));
}

// A classic STUN server on 127.0.0.1 whose "changed address" is 127.0.0.2; it answers as the
// scenario says, reporting the client's port shifted by `Translation` (a NAT) on the primary
// address and by `ChangedTranslation` on the changed one.
struct StunScenario {
    const char* name;
    bool answer = true;
    bool changedAttribute = true;
    int Translation = 0;
    int ChangedTranslation = 0;
    bool answerChangeBoth = true;
    bool answerChangePort = true;
    bool changedAnswers = true;
    NatType expected = NatType::Unknown;
};

class StubStunServer
{
public:
    explicit StubStunServer(const StunScenario& scenario) : scenario_(scenario)
    {
        primary_.bind(QHostAddress::LocalHost, 0);
        otherPort_.bind(QHostAddress::LocalHost, 0);
        changed_.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0);
        for (QUdpSocket* socket : {&primary_, &changed_})
            QObject::connect(socket, &QUdpSocket::readyRead, socket, [this, socket] { Serve(*socket); });
    }
    quint16 Port() const { return primary_.localPort(); }

private:
    static QByteArray Address(int type, const QHostAddress& address, int port)
    {
        const quint32 ip = address.toIPv4Address();
        return Bytes({0, type, 0, 8, 0, 1, (port >> 8) & 0xFF, port & 0xFF, static_cast<int>(ip >> 24),
                      static_cast<int>((ip >> 16) & 0xFF), static_cast<int>((ip >> 8) & 0xFF),
                      static_cast<int>(ip & 0xFF)});
    }

    void Serve(QUdpSocket& socket)
    {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram request = socket.receiveDatagram();
            const QByteArray data = request.data();
            if (data.size() < 20 || !scenario_.answer)
                continue;
            const int flags = data.size() >= 28 ? static_cast<unsigned char>(data[27]) : 0;
            const bool onChanged = &socket == &changed_;
            QUdpSocket* from = &socket;
            if (flags == 0x06) {
                if (!scenario_.answerChangeBoth)
                    continue;
                from = &changed_;
            } else if (flags == 0x02) {
                if (!scenario_.answerChangePort)
                    continue;
                from = &otherPort_;
            } else if (onChanged && !scenario_.changedAnswers) {
                continue;
            }
            const int shift = onChanged ? scenario_.ChangedTranslation : scenario_.Translation;
            QByteArray attributes = Address(1, request.senderAddress(), request.senderPort() + shift);
            if (scenario_.changedAttribute)
                attributes += Address(5, QHostAddress(QStringLiteral("127.0.0.2")), changed_.localPort());
            QByteArray reply =
                Bytes({0x01, 0x01, 0, static_cast<int>(attributes.size())}) + data.mid(4, 16) + attributes;
            from->writeDatagram(reply, request.senderAddress(), request.senderPort());
        }
    }

    StunScenario scenario_;
    QUdpSocket primary_;
    QUdpSocket otherPort_;
    QUdpSocket changed_;
};

TEST_F(NetworkTestServiceTest, ClassicStunNatTypes)
{
    const StunScenario scenarios[] = {
        {.name = "blocked", .answer = false, .expected = NatType::UdpBlocked},
        {.name = "no changed address", .changedAttribute = false, .expected = NatType::UnsupportedServer},
        {.name = "open", .expected = NatType::OpenInternet},
        {.name = "firewall", .answerChangeBoth = false, .expected = NatType::SymmetricUdpFirewall},
        {.name = "full cone", .Translation = 7, .ChangedTranslation = 7, .expected = NatType::FullCone},
        {.name = "restricted",
         .Translation = 7,
         .ChangedTranslation = 7,
         .answerChangeBoth = false,
         .expected = NatType::RestrictedCone},
        {.name = "port restricted",
         .Translation = 7,
         .ChangedTranslation = 7,
         .answerChangeBoth = false,
         .answerChangePort = false,
         .expected = NatType::PortRestrictedCone},
        {.name = "symmetric",
         .Translation = 7,
         .ChangedTranslation = 9,
         .answerChangeBoth = false,
         .expected = NatType::Symmetric},
        {.name = "changed silent",
         .Translation = 7,
         .answerChangeBoth = false,
         .changedAnswers = false,
         .expected = NatType::Unknown},
    };
    NetworkTestService service(options_);
    for (const auto& scenario : scenarios) {
        StubStunServer server(scenario);
        const auto result = Await(service.TestStunClient3489Async(QStringLiteral("127.0.0.1"), server.Port(),
                                                                  IpEndPoint{QHostAddress::LocalHost, 0}));
        ASSERT_TRUE(result) << scenario.name;
        EXPECT_EQ(result->NatType, scenario.expected) << scenario.name;
        ASSERT_TRUE(result->LocalEndPoint) << scenario.name;
        EXPECT_EQ(result->LocalEndPoint->Address, "127.0.0.1");
        if (scenario.answer) {
            ASSERT_TRUE(result->PublicEndPoint) << scenario.name;
            EXPECT_EQ(result->PublicEndPoint->Port, result->LocalEndPoint->Port + scenario.Translation);
        }
    }
    EXPECT_FALSE(Await(service.TestStunClient3489Async(QStringLiteral("no such host!"))).has_value());
    EXPECT_TRUE(Logged(QStringLiteral("TestStunClient3489Async 异常")));
}

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator
