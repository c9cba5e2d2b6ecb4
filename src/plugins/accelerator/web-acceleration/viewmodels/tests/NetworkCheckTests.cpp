// SPDX-License-Identifier: GPL-3.0-or-later
// The network check against a scripted probe: the DNS test's order, limits and texts, the NAT
// mapping and marks, the domain rule and the IPv6 echo.
#include "plugins/accelerator/web-acceleration/viewmodels/NetworkCheckViewModel.h"

#include "ControllerFixture.h"
#include "ProgramTexts.h"

#include "common/base/system/Exceptions.h"

#include <map>

namespace {

using namespace Veyra::Zentrix::Plugins::Accelerator;
using ControllerTest::World;
using LumoraTest::Await;

// What one DNS server does when asked.
struct Behaviour {
    enum Kind { Answer, Empty, Timeout, Error, OverallTimeout } What = Empty;
    QString Address;
    std::int64_t Ms = 0;
};

class ScriptedTester final : public INetworkTestService
{
public:
    std::map<QString, Behaviour> Servers;
    std::vector<std::pair<QString, bool>> Asked; // server, over HTTPS
    std::optional<StunClassicResult> Stun;
    bool PingOk = true;
    std::function<void()> FireOverallLimit;

    QCoro::Task<UrlTimingResult> TestOpenUrlAsync(QString, HttpClientProvider,
                                                  Veyra::Common::CancellationToken) override
    {
        co_return UrlTimingResult{PingOk, PingOk ? std::optional<std::int64_t>(12) : std::nullopt};
    }
    QCoro::Task<std::optional<StunClassicResult>> TestStunClient3489Async(std::optional<QString>,
                                                                          std::optional<quint16>,
                                                                          std::optional<IpEndPoint>,
                                                                          Veyra::Common::CancellationToken) override
    {
        co_return Stun;
    }
    QCoro::Task<DnsTestResult> TestDNSAsync(QString, QString server, quint16, DnsRecordType,
                                            Veyra::Common::CancellationToken token) override
    {
        return Run(server, false, token);
    }
    QCoro::Task<DnsTestResult> TestDNSOverHttpsAsync(QString, QString server, DnsRecordType,
                                                     Veyra::Common::CancellationToken token) override
    {
        return Run(server, true, token);
    }

private:
    QCoro::Task<DnsTestResult> Run(QString server, bool https, Veyra::Common::CancellationToken token)
    {
        Asked.emplace_back(server, https);
        const Behaviour behaviour = Servers.count(server) ? Servers[server] : Behaviour{};
        switch (behaviour.What) {
        case Behaviour::Answer:
            co_return DnsTestResult{{QHostAddress(behaviour.Address)}, behaviour.Ms};
        case Behaviour::Empty:
            co_return DnsTestResult{};
        case Behaviour::Timeout:
            throw Veyra::Common::OperationCanceledException("per-query limit");
        case Behaviour::Error:
            throw std::runtime_error("SERVFAIL from " + server.toStdString());
        case Behaviour::OverallTimeout:
            FireOverallLimit();
            token.ThrowIfCancellationRequested();
            co_return DnsTestResult{};
        }
        co_return DnsTestResult{};
    }
};

class NetworkCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        world_ = std::make_unique<World>(dir_.path());
        ProxySettings::ResolverServersMigrated().SetValue(true);
        tester_ = std::make_shared<ScriptedTester>();
        tester_->FireOverallLimit = [this] {
            ASSERT_TRUE(limit_);
            limit_();
        };
    }

    std::unique_ptr<NetworkCheckControlViewModel> Make(std::optional<QString> ipv6 = std::nullopt)
    {
        NetworkCheckControlViewModel::Dependencies deps;
        deps.Tester = tester_;
        deps.QueryIpv6 = [ipv6]() -> QCoro::Task<std::optional<QString>> { co_return ipv6; };
        deps.Schedule = [this](std::chrono::milliseconds delay, std::function<void()> action) {
            EXPECT_EQ(delay, std::chrono::milliseconds(15000));
            limit_ = std::move(action);
        };
        deps.LogError = [this](const QString& tag, const QString& message) {
            logged_.push_back(tag + QStringLiteral(": ") + message);
        };
        return std::make_unique<NetworkCheckControlViewModel>(std::move(deps));
    }

    void SetServers(const QString& list) { ProxySettings::ProxyMasterDns().SetValue(list); }

    QTemporaryDir dir_;
    std::unique_ptr<World> world_;
    std::shared_ptr<ScriptedTester> tester_;
    std::function<void()> limit_;
    QStringList logged_;
};

TEST_F(NetworkCheckTest, DnsTestTriesEntriesInOrderUntilOneAnswers)
{
    SetServers(QStringLiteral("HTTPS://doh.example/dns-query\nhttp://plain.example\nsystem default\n"
                              "9.9.9.9\n1.1.1.1"));
    tester_->Servers[QStringLiteral("HTTPS://doh.example/dns-query")] = {Behaviour::Empty};
    // The real probe refuses a server text that is not an address.
    tester_->Servers[QStringLiteral("http://plain.example")] = {Behaviour::Error};
    tester_->Servers[QStringLiteral("System Default")] = {Behaviour::Timeout};
    tester_->Servers[QStringLiteral("9.9.9.9")] = {Behaviour::Answer, QStringLiteral("203.0.113.7"), 23};
    tester_->Servers[QStringLiteral("1.1.1.1")] = {Behaviour::Answer, QStringLiteral("203.0.113.8"), 1};
    auto check = Make();
    Await(check->DnsCheckAsync());

    const std::vector<std::pair<QString, bool>> expected{{QStringLiteral("HTTPS://doh.example/dns-query"), true},
                                                         {QStringLiteral("http://plain.example"), false},
                                                         {QStringLiteral("System Default"), false},
                                                         {QStringLiteral("9.9.9.9"), false}};
    EXPECT_EQ(tester_->Asked, expected);
    EXPECT_EQ(check->DnsTestDelay(), QStringLiteral("23ms "));
    EXPECT_EQ(check->DnsTestResult(), QStringLiteral("203.0.113.7 (server: 9.9.9.9)"));
    EXPECT_FALSE(check->IsDnsChecking());
    // The http entry failed in the plain path and was logged; the time-out was not.
    ASSERT_EQ(logged_.size(), 1);
    EXPECT_TRUE(logged_[0].startsWith(QStringLiteral("NetworkCheckControlViewModel: "))) << logged_[0].toStdString();
}

TEST_F(NetworkCheckTest, DnsTestFailureTexts)
{
    const struct {
        std::vector<Behaviour::Kind> Kinds;
        QString Result;
    } cases[] = {
        {{Behaviour::Error, Behaviour::Timeout, Behaviour::Empty},
         QStringLiteral("All DNS server tests failed or timed out")},
        {{Behaviour::Error, Behaviour::Empty, Behaviour::Error}, QStringLiteral("All DNS server tests failed")},
        // The overall limit runs out at the second entry: the third is never asked.
        {{Behaviour::Empty, Behaviour::OverallTimeout, Behaviour::Answer},
         QStringLiteral("DNS test overall timeout (testing: 10.0.0.2)")},
    };
    for (const auto& c : cases) {
        tester_->Asked.clear();
        SetServers(QStringLiteral("10.0.0.1\n10.0.0.2\n10.0.0.3"));
        for (int i = 0; i < 3; ++i) {
            tester_->Servers[QStringLiteral("10.0.0.%1").arg(i + 1)] = {c.Kinds[static_cast<std::size_t>(i)],
                                                                        QStringLiteral("192.0.2.1"), 5};
        }
        auto check = Make();
        Await(check->DnsCheckAsync());
        EXPECT_EQ(check->DnsTestResult(), c.Result);
        EXPECT_EQ(check->DnsTestDelay(), QString());
        if (c.Kinds[1] == Behaviour::OverallTimeout) {
            EXPECT_EQ(tester_->Asked.size(), 2u);
        }
    }
}

TEST_F(NetworkCheckTest, BlankServerListTestsTheDefaultListAndAnEmptyDomainTheDefaultDomain)
{
    SetServers(QStringLiteral("\n  \n\r\n"));
    auto check = Make();
    Await(check->DnsCheckAsync());
    EXPECT_EQ(tester_->Asked.size(), 6u);
    EXPECT_TRUE(tester_->Asked.front().second);
    EXPECT_FALSE(tester_->Asked.back().second);
}

TEST_F(NetworkCheckTest, DomainRuleEnablesTheDnsTest)
{
    auto check = Make();
    const struct {
        const char* Domain;
        bool Allowed;
    } cases[] = {{"", true},      {"a.bc", true},  {"store.steampowered.com", true}, {"ab.c", false}, {"abc", false},
                 {".com", false}, {"a.b/c", false}};
    for (const auto& c : cases) {
        check->SetDomainPendingTest(QString::fromLatin1(c.Domain));
        EXPECT_EQ(check->CanCheckDns(), c.Allowed) << c.Domain;
    }
    check->SetDomainPendingTest(QStringLiteral("abc"));
    Await(check->DnsCheckAsync());
    EXPECT_TRUE(tester_->Asked.empty());
}

TEST_F(NetworkCheckTest, NatTestMapsTypesAndShowsExactlyOneMarkAfterARun)
{
    const struct {
        int Code;
        const char* Level;
    } cases[] = {{3, "Open NAT"},        {5, "Open NAT"},        {4, "Moderate NAT"}, {6, "Moderate NAT"},
                 {7, "Moderate NAT"},    {2, "Strict NAT"},      {8, "Strict NAT"},   {0, "NAT unavailable"},
                 {1, "NAT unavailable"}, {42, "NAT unavailable"}};
    for (const auto& c : cases) {
        EXPECT_EQ(NetworkCheckControlViewModel::GetNatText(c.Code).first, QString::fromLatin1(c.Level)) << c.Code;
    }

    auto check = Make();
    EXPECT_FALSE(check->PingOkVisible());
    EXPECT_FALSE(check->PingErrorVisible());
    tester_->Stun = StunClassicResult{NatType::FullCone, StunEndPoint{"198.51.100.4", 50000}, std::nullopt};
    tester_->PingOk = false;
    const auto result = Await(check->NatCheckAsync());
    ASSERT_TRUE(result);
    EXPECT_EQ(check->PublicEndPoint(), QStringLiteral("198.51.100.4"));
    EXPECT_EQ(check->LocalEndPoint(), QStringLiteral("Unknown"));
    EXPECT_EQ(check->NatLevel(), QStringLiteral("Open NAT"));
    EXPECT_FALSE(check->PingOkVisible());
    EXPECT_TRUE(check->PingErrorVisible());

    // A STUN test that could not run counts as unknown.
    tester_->Stun.reset();
    tester_->PingOk = true;
    Await(check->NatCheckAsync());
    EXPECT_EQ(check->NatLevel(), QStringLiteral("NAT unavailable"));
    EXPECT_EQ(check->PublicEndPoint(), QStringLiteral("Unknown"));
    EXPECT_TRUE(check->PingOkVisible());
    EXPECT_FALSE(check->PingErrorVisible());
}

TEST_F(NetworkCheckTest, Ipv6RunsAtConstructionAndAcceptsOnlyAnIpv6Address)
{
    const struct {
        std::optional<QString> Echo;
        bool Supported;
    } cases[] = {{QStringLiteral("2001:db8::1"), true},
                 {QStringLiteral("203.0.113.5"), false},
                 {QStringLiteral("<html>oops</html>"), false},
                 {std::nullopt, false}};
    for (const auto& c : cases) {
        auto check = Make(c.Echo);
        ASSERT_TRUE(ControllerTest::WaitUntil([&] { return !check->IsIpv6Checking(); }, 30000));
        EXPECT_EQ(check->IsSupportIpv6(), c.Supported);
        EXPECT_EQ(check->Ipv6Address(), c.Supported ? *c.Echo : QString());
    }
}

} // namespace

namespace {

TEST_F(NetworkCheckTest, SpeedTestTimesEveryResolvedAddressOnceAndShowsTheFastest)
{
    SetServers(QStringLiteral("10.0.0.1\n10.0.0.2\nhttps://doh.example/dns-query\n10.0.0.4"));
    tester_->Servers[QStringLiteral("10.0.0.1")] = {Behaviour::Answer, QStringLiteral("203.0.113.1"), 5};
    tester_->Servers[QStringLiteral("10.0.0.2")] = {Behaviour::Timeout};
    tester_->Servers[QStringLiteral("https://doh.example/dns-query")] = {Behaviour::Answer,
                                                                         QStringLiteral("203.0.113.2"), 7};
    tester_->Servers[QStringLiteral("10.0.0.4")] = {Behaviour::Answer, QStringLiteral("203.0.113.1"), 3};
    const std::map<QString, std::optional<std::int64_t>> connect{{QStringLiteral("203.0.113.1"), 80},
                                                                 {QStringLiteral("203.0.113.2"), 35}};
    std::vector<QString> timed;
    NetworkCheckControlViewModel::Dependencies deps;
    deps.Tester = tester_;
    deps.RunIpv6AtStart = false;
    deps.Schedule = [](std::chrono::milliseconds, std::function<void()>) {};
    deps.ConnectTime = [&](QHostAddress address, quint16 port) -> QCoro::Task<std::optional<std::int64_t>> {
        EXPECT_EQ(port, 443);
        timed.push_back(address.toString());
        co_return connect.at(address.toString());
    };
    NetworkCheckControlViewModel check(std::move(deps));
    Await(check.SpeedTestAsync(QStringLiteral("steamcommunity.com")));

    EXPECT_EQ(timed, (std::vector<QString>{QStringLiteral("203.0.113.1"), QStringLiteral("203.0.113.2")}));
    ASSERT_EQ(check.SpeedTestTimings().size(), 2u);
    EXPECT_EQ(check.SpeedTestTimings()[0].Address, QStringLiteral("203.0.113.2"));
    EXPECT_EQ(check.SpeedTestResult(),
              QStringLiteral("Fastest: 203.0.113.2 (35 ms, via https://doh.example/dns-query)"));
    EXPECT_FALSE(check.IsSpeedTesting());
}

// The rows' times and the fastest line's time read alike, in the language of the tables.
TEST_F(NetworkCheckTest, SpeedTestWordsEveryTimeOneWayPerLanguage)
{
    SetServers(QStringLiteral("10.0.0.1\n10.0.0.2"));
    tester_->Servers[QStringLiteral("10.0.0.1")] = {Behaviour::Answer, QStringLiteral("203.0.113.1"), 5};
    tester_->Servers[QStringLiteral("10.0.0.2")] = {Behaviour::Answer, QStringLiteral("203.0.113.2"), 5};
    const struct {
        const char* language;
        const char* fastest;
        const char* delay;
        const char* timeout;
    } cases[] = {
        {"en", "Fastest: 203.0.113.1 (42 ms, via 10.0.0.1)", "42 ms", "Timeout"},
        {"zh-Hans", "最快：203.0.113.1（42 毫秒，经由 10.0.0.1）", "42 毫秒", "超时"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        const LumoraTest::ProgramTexts texts(c.language);
        NetworkCheckControlViewModel::Dependencies deps;
        deps.Tester = tester_;
        deps.RunIpv6AtStart = false;
        deps.Schedule = [](std::chrono::milliseconds, std::function<void()>) {};
        deps.ConnectTime = [](QHostAddress address, quint16) -> QCoro::Task<std::optional<std::int64_t>> {
            co_return address.toString().endsWith(QLatin1String(".1")) ? std::optional<std::int64_t>(42) : std::nullopt;
        };
        NetworkCheckControlViewModel check(std::move(deps));
        Await(check.SpeedTestAsync(QStringLiteral("steamcommunity.com")));
        EXPECT_EQ(check.SpeedTestResult(), QString::fromUtf8(c.fastest));
        const QVariantList rows = check.SpeedTestRows();
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[0].toMap().value(QStringLiteral("delay")).toString(), QString::fromUtf8(c.delay));
        EXPECT_EQ(rows[1].toMap().value(QStringLiteral("delay")).toString(), QString::fromUtf8(c.timeout));
    }
}

TEST_F(NetworkCheckTest, SpeedTestSaysSoWhenNothingAnswersOrNothingConnects)
{
    SetServers(QStringLiteral("10.0.0.1"));
    tester_->Servers[QStringLiteral("10.0.0.1")] = {Behaviour::Answer, QStringLiteral("203.0.113.9"), 5};
    NetworkCheckControlViewModel::Dependencies deps;
    deps.Tester = tester_;
    deps.RunIpv6AtStart = false;
    deps.Schedule = [](std::chrono::milliseconds, std::function<void()>) {};
    deps.ConnectTime = [](QHostAddress, quint16) -> QCoro::Task<std::optional<std::int64_t>> {
        co_return std::nullopt;
    };
    NetworkCheckControlViewModel check(std::move(deps));
    Await(check.SpeedTestAsync(QStringLiteral("steamcommunity.com")));
    EXPECT_EQ(check.SpeedTestResult(), QStringLiteral("No resolved address could be reached"));

    tester_->Servers[QStringLiteral("10.0.0.1")] = {Behaviour::Error};
    Await(check.SpeedTestAsync(QStringLiteral("steamcommunity.com")));
    EXPECT_EQ(check.SpeedTestResult(), QStringLiteral("All DNS server tests failed"));
    EXPECT_TRUE(check.SpeedTestTimings().empty());
}

} // namespace
