// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/accelerator-channel/ContractMapping.h"

#include <gtest/gtest.h>

namespace {

using namespace Veyra::Zentrix::Accelerator;
namespace Wire = Veyra::Zentrix::Plugins::Accelerator;
using Veyra::Zentrix::WebService::AccelerateProjectDTO;
using Veyra::Zentrix::WebService::ProxyType;

AccelerateProjectDTO Project(std::string names, ProxyType type = ProxyType::Local)
{
    AccelerateProjectDTO project;
    project.MatchDomainNames = std::move(names);
    project.ProxyType = type;
    return project;
}

TEST(ContractMapping, StartSettingsCarryEveryMemberTheServiceUses)
{
    AccelerateProjectDTO steam = Project("store.example.test;*.community.example.test");
    steam.ForwardDomainNames = "edge.example.test";
    steam.Port = 8443;
    steam.IgnoreSSLCertVerification = true;
    steam.FakeServerName = "front.example.test";
    steam.FakeUserAgent = "Agent/1";
    steam.Items = std::vector{Project("child.example.test", ProxyType::ServerAccelerate)};

    Wire::ReverseProxySettings settings;
    settings.ProxyDomains = std::vector{steam, Project("direct.example.test", ProxyType::DirectSuccess)};
    settings.IsEnableScript = true;
    settings.ProxyPort = 26561;
    settings.ProxyIp = "127.0.0.2";
    settings.ProxyMode = Wire::ProxyMode::PAC;
    settings.Socks5ProxyEnable = true;
    settings.Socks5ProxyPortId = 8868;
    settings.EnableHttpProxyToHttps = true;

    const AcceleratorStartSettings start = ToStartSettings(settings, 8080, 8443);
    ASSERT_EQ(start.ProxyDomains.size(), 2u);
    const AcceleratorProject& first = start.ProxyDomains[0];
    EXPECT_EQ(first.MatchDomainNames, "store.example.test;*.community.example.test");
    EXPECT_EQ(first.ForwardDomainNames, "edge.example.test");
    EXPECT_EQ(first.Port, 8443);
    EXPECT_TRUE(first.IgnoreSSLCertVerification);
    EXPECT_EQ(first.FakeServerName, "front.example.test");
    EXPECT_EQ(first.FakeUserAgent, "Agent/1");
    EXPECT_EQ(first.ProxyType, ProjectProxyType::Local);
    ASSERT_EQ(first.Items.size(), 1u);
    EXPECT_EQ(first.Items[0].MatchDomainNames, "child.example.test");
    EXPECT_EQ(first.Items[0].ProxyType, ProjectProxyType::ServerAccelerate);
    EXPECT_EQ(start.ProxyDomains[1].ProxyType, ProjectProxyType::DirectSuccess);
    EXPECT_TRUE(start.IsEnableScript);
    EXPECT_EQ(start.ProxyPort, 26561);
    EXPECT_EQ(start.ProxyIp, "127.0.0.2");
    EXPECT_EQ(start.ProxyMode, StartProxyMode::PAC);
    EXPECT_TRUE(start.Socks5ProxyEnable);
    EXPECT_EQ(start.Socks5ProxyPortId, 8868);
    EXPECT_TRUE(start.EnableHttpProxyToHttps);
    EXPECT_EQ(start.HostsHttpPort, 8080);
    EXPECT_EQ(start.HostsHttpsPort, 8443);
}

// The upstream proxy crosses the channel's binary form and becomes the proxy's parent; the
// hosts that go direct, and the mark of a proxy taken over from the desktop, travel in slots of
// their own, written only when set.
TEST(ContractMapping, TheUpstreamProxyBecomesTheParentOfOutgoingConnections)
{
    struct Case {
        const char* Label;
        bool Enable;
        Wire::ExternalProxyType Type;
        std::uint16_t Port;
        std::optional<std::string> Bypass;
        bool Parent; // a parent results
        std::uint16_t ParentPort;
        ParentKind Kind;
        bool FromDesktop = false;
    };
    const Case cases[] = {
        {"HTTP with a bypass list", true, Wire::ExternalProxyType::Http, 3128, "intranet.test;*.corp.test", true, 3128,
         ParentKind::Http},
        {"HTTP on the default port", true, Wire::ExternalProxyType::Http, 0, std::nullopt, true, 7890,
         ParentKind::Http},
        {"switched off", false, Wire::ExternalProxyType::Http, 3128, std::nullopt, false, 0, ParentKind::Http},
        {"SOCKS5", true, Wire::ExternalProxyType::Socks5, 1080, std::nullopt, true, 1080, ParentKind::Socks5},
        {"SOCKS4", true, Wire::ExternalProxyType::Socks4, 1080, "intranet.test", true, 1080, ParentKind::Socks4},
        {"the desktop's, with a bypass list", true, Wire::ExternalProxyType::Http, 3128, "intranet.test", true, 3128,
         ParentKind::Http, true},
        {"the desktop's, without one", true, Wire::ExternalProxyType::Socks5, 1080, std::nullopt, true, 1080,
         ParentKind::Socks5, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.Label);
        Wire::ReverseProxySettings settings;
        settings.TwoLevelAgentEnable = each.Enable;
        settings.TwoLevelAgentProxyType = each.Type;
        settings.TwoLevelAgentIp = "192.0.2.10";
        settings.TwoLevelAgentPortId = each.Port;
        settings.TwoLevelAgentUserName = "user";
        settings.TwoLevelAgentPassword = "secret";
        settings.TwoLevelAgentBypass = each.Bypass;
        settings.TwoLevelAgentFromDesktop = each.FromDesktop;
        const std::vector<std::byte> bytes = settings.Encode();
        EXPECT_EQ(static_cast<std::uint8_t>(bytes.front()),
                  each.FromDesktop ? Wire::ReverseProxySettings::DesktopSlotCount
                  : each.Bypass    ? Wire::ReverseProxySettings::ExtendedSlotCount
                                   : Wire::ReverseProxySettings::SlotCount);
        const Wire::ReverseProxySettings decoded = Wire::ReverseProxySettings::Decode(bytes);
        EXPECT_EQ(decoded, settings);
        EXPECT_EQ(decoded.ToString().find("secret"), std::string::npos);

        const AcceleratorStartSettings start = ToStartSettings(decoded, 80, 443);
        const ProxyConfig config = StartSettingsToConfig(start);
        ASSERT_EQ(config.Parent.has_value(), each.Parent);
        if (!each.Parent) {
            continue;
        }
        EXPECT_EQ(config.Parent->Kind, each.Kind);
        EXPECT_EQ(config.Parent->Host, "192.0.2.10");
        EXPECT_EQ(config.Parent->Port, each.ParentPort);
        EXPECT_EQ(config.Parent->UserName, "user");
        EXPECT_EQ(config.Parent->Password, "secret");
        EXPECT_EQ(config.Parent->FromDesktop, each.FromDesktop);
        std::vector<std::string> bypass;
        const std::string listed = each.Bypass.value_or(std::string());
        for (std::string_view rest = listed; !rest.empty();) {
            const std::size_t semicolon = rest.find(';');
            bypass.emplace_back(rest.substr(0, semicolon));
            rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
        }
        EXPECT_EQ(config.Parent->Bypass, bypass);
    }
}

TEST(ContractMapping, AbsentMembersGiveNoRules)
{
    // Everything absent, as the decoder gives it for the empty record.
    Wire::ReverseProxySettings settings;
    AccelerateProjectDTO nameless;
    nameless.MatchDomainNames = std::nullopt;
    settings.ProxyDomains = std::vector{nameless};
    settings.ProxyMode = Wire::ProxyMode::Hosts;
    const AcceleratorStartSettings start = ToStartSettings(settings);
    ASSERT_EQ(start.ProxyDomains.size(), 1u);
    EXPECT_EQ(start.ProxyDomains[0].MatchDomainNames, "");
    EXPECT_FALSE(start.ProxyIp);
    EXPECT_EQ(start.HostsHttpsPort, 443);
    EXPECT_TRUE(StartSettingsToConfig(start).Rules.empty());

    const Wire::ReverseProxySettings decoded = Wire::ReverseProxySettings::Decode(settings.Encode());
    EXPECT_TRUE(ToStartSettings(decoded).ProxyDomains.size() == 1);
    EXPECT_TRUE(ToStartSettings(Wire::ReverseProxySettings{}).ProxyDomains.empty());
}

TEST(ContractMapping, EveryModeKeepsItsNumber)
{
    for (const Wire::ProxyMode mode : {Wire::ProxyMode::DNSIntercept, Wire::ProxyMode::Hosts, Wire::ProxyMode::System,
                                       Wire::ProxyMode::VPN, Wire::ProxyMode::ProxyOnly, Wire::ProxyMode::PAC}) {
        Wire::ReverseProxySettings settings;
        settings.ProxyMode = mode;
        EXPECT_EQ(static_cast<int>(ToStartSettings(settings).ProxyMode), static_cast<int>(mode));
    }
}

TEST(ContractMapping, StartOutcomesBecomeResultCodes)
{
    const struct {
        ProxyStartCode Code;
        Wire::StartProxyResultCode Expected;
    } cases[] = {
        {ProxyStartCode::Ok, Wire::StartProxyResultCode::Ok},
        {ProxyStartCode::GenerateCertificateFail, Wire::StartProxyResultCode::GenerateCertificateFail},
        {ProxyStartCode::Exception, Wire::StartProxyResultCode::Exception},
        {ProxyStartCode::ListenerBindFailed, Wire::StartProxyResultCode::ListenerBindFailed},
        {ProxyStartCode::TooManySites, Wire::StartProxyResultCode::TooManySites},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(ToResultCode(each.Code), each.Expected) << static_cast<int>(each.Code);
    }
    EXPECT_EQ(ToStartProxyResult({}), (Wire::StartProxyResult{Wire::StartProxyResultCode::Ok, std::nullopt}));
    EXPECT_EQ(ToStartProxyResult({ProxyStartCode::ListenerBindFailed, "port 443 in use"}),
              (Wire::StartProxyResult{Wire::StartProxyResultCode::ListenerBindFailed, "port 443 in use"}));
    // A list too long for one root: the counts, which the main process words; not the log's text.
    EXPECT_EQ(ToStartProxyResult({ProxyStartCode::TooManySites, "The 250000 names ...", 250'000, 41'120}),
              (Wire::StartProxyResult{Wire::StartProxyResultCode::TooManySites, "250000 41120"}));
}

TEST(ContractMapping, CountersAndLogPiecesKeepTheirValues)
{
    const Wire::FlowStatistics flow = ToFlowStatistics({1LL << 40, 7, 2.5, 0.25});
    EXPECT_EQ(flow, (Wire::FlowStatistics{1LL << 40, 7, 2.5, 0.25}));
    EXPECT_EQ(Wire::FlowStatistics::Decode(Wire::FlowStatistics::Encode(flow)), flow);

    ProxyLog log;
    log.Append("Proxy started");
    log.Append("caf\xc3\xa9");
    const ProxyLogPiece piece = log.Read({}, 0);
    const Wire::ProxyLogUpdate update = ToProxyLogUpdate(piece);
    EXPECT_EQ(update.StreamId, piece.StreamId);
    EXPECT_EQ(update.End, piece.End);
    EXPECT_EQ(update.Reset, piece.Reset);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(update.Utf8.data()), update.Utf8.size()),
              "Proxy started\ncaf\xc3\xa9\n");
}

} // namespace
