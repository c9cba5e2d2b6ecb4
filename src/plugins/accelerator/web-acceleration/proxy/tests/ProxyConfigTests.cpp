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
