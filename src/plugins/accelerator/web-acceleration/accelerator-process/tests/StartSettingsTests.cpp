// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/accelerator-process/StartSettings.h"

#include <gtest/gtest.h>

namespace {

using namespace Veyra::Zentrix::Accelerator;

TEST(StartSettingsTest, ProjectsBecomeRulesAndTheModeChoosesTheListeners)
{
    AcceleratorStartSettings settings;
    settings.IsEnableScript = true;
    settings.ProxyPort = 26561;
    AcceleratorProject steam;
    steam.MatchDomainNames = "Store.Steam.Test; *.steam.test;;";
    steam.ForwardDomainNames = "203.0.113.7;203.0.113.8";
    steam.Port = 8443;
    steam.FakeServerName = "front.test";
    steam.FakeUserAgent = "Agent";
    AcceleratorProject child;
    child.MatchDomainNames = "cdn.test";
    child.IgnoreSSLCertVerification = true;
    steam.Items.push_back(child);
    AcceleratorProject server;
    server.MatchDomainNames = "server.test";
    server.ProxyType = ProjectProxyType::ServerAccelerate;
    settings.ProxyDomains = {steam, server};

    const ProxyConfig hosts = StartSettingsToConfig(settings);
    EXPECT_EQ(hosts.ListenAddress, "127.0.0.1");
    EXPECT_EQ(hosts.HttpPort, 80);
    EXPECT_EQ(hosts.HttpsPort, 443);
    EXPECT_FALSE(hosts.HttpProxyPort);
    EXPECT_FALSE(hosts.Socks5Port);
    ASSERT_EQ(hosts.Rules.size(), 2u);
    const ProxyRule& rule = hosts.Rules[0];
    EXPECT_EQ(rule.Domains, (std::vector<std::string>{"store.steam.test", "*.steam.test"}));
    EXPECT_EQ(rule.UpstreamHost, "203.0.113.7");
    EXPECT_EQ(rule.UpstreamPort, 8443);
    EXPECT_TRUE(rule.Intercept);
    EXPECT_EQ(rule.ServerName, "front.test");
    EXPECT_TRUE(rule.VerifyUpstream);
    EXPECT_EQ(rule.UserAgent, "Agent");
    EXPECT_TRUE(rule.InjectScripts);
    EXPECT_EQ(hosts.Rules[1].Domains, (std::vector<std::string>{"cdn.test"}));
    EXPECT_FALSE(hosts.Rules[1].UpstreamHost);
    EXPECT_FALSE(hosts.Rules[1].VerifyUpstream);

    for (StartProxyMode mode : {StartProxyMode::System, StartProxyMode::PAC}) {
        settings.ProxyMode = mode;
        settings.ProxyIp = "192.0.2.1";
        const ProxyConfig proxy = StartSettingsToConfig(settings);
        EXPECT_EQ(proxy.HttpProxyPort, 26561);
        EXPECT_FALSE(proxy.HttpsPort);
        EXPECT_EQ(proxy.ListenAddress, "192.0.2.1");
    }
    settings.Socks5ProxyEnable = true;
    settings.Socks5ProxyPortId = 1080;
    EXPECT_EQ(StartSettingsToConfig(settings).Socks5Port, 1080);
    EXPECT_FALSE(StartSettingsToConfig(settings).HttpToHttps);
    settings.EnableHttpProxyToHttps = true;
    EXPECT_TRUE(StartSettingsToConfig(settings).HttpToHttps);
}

TEST(StartSettingsTest, LoopbackAddresses)
{
    for (const char* yes : {"127.0.0.1", "127.1.2.3", "::1"}) {
        EXPECT_TRUE(IsLoopbackAddress(yes)) << yes;
    }
    for (const char* no : {"0.0.0.0", "192.168.1.2", "::", "localhost", ""}) {
        EXPECT_FALSE(IsLoopbackAddress(no)) << no;
    }
}

} // namespace
