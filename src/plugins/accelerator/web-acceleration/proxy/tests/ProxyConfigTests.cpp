// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/proxy/ProxyConfig.h"
#include "plugins/accelerator/web-acceleration/proxy/ScriptInjection.h"

#include <gtest/gtest.h>

namespace {

using namespace Veyra::Zentrix::Accelerator;

TEST(ProxyConfigTest, RulesMatchTheirNamesAndSubdomainsOnly)
{
    ProxyConfig config;
    config.Rules.resize(2);
    config.Rules[0].Domains = {"store.example.com"};
    config.Rules[1].Domains = {"*.example.com", "example.org"};
    config.Rules[1].Intercept = true;
    EXPECT_EQ(MatchRule(config, "store.example.com"), &config.Rules[0]);
    EXPECT_EQ(MatchRule(config, "cdn.example.com"), &config.Rules[1]);
    EXPECT_EQ(MatchRule(config, "a.b.example.com"), &config.Rules[1]);
    EXPECT_EQ(MatchRule(config, "example.org"), &config.Rules[1]);
    for (const char* other : {"example.com", "badexample.com", "example.com.evil", "www.example.org", ""}) {
        EXPECT_EQ(MatchRule(config, other), nullptr) << other;
    }
    EXPECT_EQ(InterceptedDomains(config), (std::vector<std::string>{"example.com", "example.org"}));
}

TEST(ProxyConfigTest, TheParentIsBypassedForTheListedHostsAndLoopback)
{
    const ParentProxy parent{"192.0.2.1",
                             3128,
                             std::nullopt,
                             std::nullopt,
                             {"intranet.test", "*.corp.test", ".lan.test", "10.0.0.0/8", "198.51.100.7"}};
    struct Case {
        const char* Host;
        bool Direct;
    };
    const Case cases[] = {
        {"intranet.test", true}, {"www.intranet.test", false},  {"a.corp.test", true},   {"corp.test", false},
        {"lan.test", true},      {"x.lan.test", true},          {"evillan.test", false}, {"10.20.30.40", true},
        {"11.0.0.1", false},     {"198.51.100.7", true},        {"localhost", true},     {"127.0.0.53", true},
        {"::1", true},           {"steamcommunity.com", false},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(BypassesParent(parent, each.Host), each.Direct) << each.Host;
    }
    EXPECT_TRUE(BypassesParent(ParentProxy{"192.0.2.1", 3128, std::nullopt, std::nullopt, {"*"}}, "any.test"));
}

TEST(ProxyConfigTest, ThePacFileLeavesOutNamesThatCouldBreakItsStrings)
{
    ProxyConfig config;
    config.Rules.resize(1);
    config.Rules[0].Domains = {"a.test", "b\"); alert(1); (\".test"};
    const std::string pac = MakePacFile(config, "127.0.0.1:8080");
    EXPECT_NE(pac.find("host == \"a.test\""), std::string::npos);
    EXPECT_EQ(pac.find("alert"), std::string::npos);
}

TEST(ScriptInjectionTest, MarkupGoesBeforeTheHeadEndElseTheLastBodyEnd)
{
    struct Case {
        const char* Html;
        const char* Expected; // null when nothing is inserted
    };
    const Case cases[] = {
        {"<html><HEAD></Head><body></body></html>", "<html><HEAD>[s]</Head><body></body></html>"},
        {"<body><p></body></body>", "<body><p></body>[s]</body>"},
        {"<p>fragment</p>", nullptr},
        {"", nullptr},
    };
    for (const Case& each : cases) {
        std::string html = each.Html;
        EXPECT_EQ(InsertIntoHtml(html, "[s]"), each.Expected != nullptr) << each.Html;
        EXPECT_EQ(html, each.Expected ? each.Expected : each.Html);
    }
    EXPECT_TRUE(IsHtmlContentType("Text/HTML ; charset=utf-8"));
    EXPECT_FALSE(IsHtmlContentType("text/htmlx"));
    EXPECT_FALSE(IsHtmlContentType("application/json"));
}

} // namespace
