// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/records/ScriptUrls.h"

#include "GrowthCheck.h"
#include "NestingCases.h"

#include <gtest/gtest.h>

#include <string>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

TEST(ScriptUrlResolver, AcceptsOnlyAbsoluteHttpAddresses)
{
    for (const char* good : {"  https://example.org/a.user.js ", "http://EXAMPLE.org", "https://[::1]:8443/x"})
        EXPECT_TRUE(ScriptUrlResolver::TryGetHttpUri(std::string_view(good))) << good;
    for (const char* bad :
         {"", "   ", "ftp://example.org/a.js", "/relative/a.js", "file:///tmp/a.js", "https://user@example.org/a.js",
          "https:///a.js", "https://ex ample.org/", "https://example.org:99999/"})
        EXPECT_FALSE(ScriptUrlResolver::TryGetHttpUri(std::string_view(bad))) << bad;
    EXPECT_EQ(ScriptUrlResolver::TryGetHttpUri(std::string_view("HTTPS://Example.ORG:443"))->ToString(),
              "https://example.org/");
}

TEST(ScriptUrlResolver, ResolvesLinksWithoutTheNetwork)
{
    const ScriptSites sites;
    struct Case {
        const char* link;
        const char* download;
        const char* page;
        ScriptSourceKind kind;
        ScriptUrlResolver::SitePage site;
    } cases[] = {
        {"https://github.com/o/r/blob/main/s.user.js", "https://raw.githubusercontent.com/o/r/main/s.user.js",
         "https://github.com/o/r/blob/main/s.user.js", ScriptSourceKind::ExternalUrl,
         ScriptUrlResolver::SitePage::None},
        {"https://github.com/o/r/tree/main/s.user.js", "https://github.com/o/r/tree/main/s.user.js", nullptr,
         ScriptSourceKind::ExternalUrl, ScriptUrlResolver::SitePage::None},
        {"https://greasyfork.org/en/scripts/123-name", "", "https://greasyfork.org/en/scripts/123-name",
         ScriptSourceKind::GreasyFork, ScriptUrlResolver::SitePage::GreasyFork},
        {"https://greasyfork.org/en/scripts/name", "https://greasyfork.org/en/scripts/name", nullptr,
         ScriptSourceKind::GreasyFork, ScriptUrlResolver::SitePage::None},
        {"https://cdn.greasyfork.org/scripts/1/code/a.user.js", "https://cdn.greasyfork.org/scripts/1/code/a.user.js",
         nullptr, ScriptSourceKind::GreasyFork, ScriptUrlResolver::SitePage::None},
        {"https://notgreasyfork.org/scripts/1", "https://notgreasyfork.org/scripts/1", nullptr,
         ScriptSourceKind::ExternalUrl, ScriptUrlResolver::SitePage::None},
        {"https://scriptcat.org/zh-CN/script-show-page/77/", "", "https://scriptcat.org/zh-CN/script-show-page/77/",
         ScriptSourceKind::ScriptCat, ScriptUrlResolver::SitePage::ScriptCat},
    };
    for (const auto& c : cases) {
        const auto r = ScriptUrlResolver::ResolveOffline(c.link, sites);
        ASSERT_TRUE(r) << c.link;
        EXPECT_EQ(r->Resolved.DownloadUrl, c.download) << c.link;
        EXPECT_EQ(r->Resolved.SourcePageUrl, c.page ? std::optional<std::string>(c.page) : std::nullopt) << c.link;
        EXPECT_EQ(r->Resolved.SourceKind, c.kind) << c.link;
        EXPECT_EQ(r->Page, c.site) << c.link;
    }
    const auto sleazy = ScriptUrlResolver::ResolveOffline("https://sleazyfork.org/scripts/9-x", sites);
    EXPECT_EQ(sleazy->SiteBaseUrl, "https://sleazyfork.org");
    EXPECT_EQ(ScriptUrlResolver::GreasyForkFallbackCodeUrl(sleazy->SiteBaseUrl, sleazy->ScriptId),
              "https://sleazyfork.org/scripts/9/code/script.user.js");
}

TEST(ScriptUrlResolver, RewritesMetadataAddresses)
{
    EXPECT_EQ(ScriptUrlResolver::GetCodeUrl("https://a.example/x/s.META.JS?v=1"), "https://a.example/x/s.user.js?v=1");
    EXPECT_EQ(ScriptUrlResolver::GetCodeUrl("https://a.example/s.user.js"), "https://a.example/s.user.js");
    EXPECT_TRUE(ScriptUrlResolver::IsMetadataUrl("https://a.example/s.meta.js"));
    EXPECT_FALSE(ScriptUrlResolver::IsMetadataUrl("ftp://a.example/s.meta.js"));
}

TEST(ScriptUrlResolver, ReadsSiteAnswers)
{
    EXPECT_EQ(ScriptUrlResolver::ReadGreasyForkCodeUrl(R"({"code_url":"https://g.example/c.user.js"})"),
              "https://g.example/c.user.js");
    for (const char* bad : {R"({"code_url":5})", R"({"code_url":"/relative.js"})", "{", "[]", R"({})"})
        EXPECT_FALSE(ScriptUrlResolver::ReadGreasyForkCodeUrl(bad)) << bad;
    // The nesting sits in a member no reader uses.
    for (const auto& c : LumoraTest::NestingCases) {
        const std::string answer =
            R"({"code_url":"https://g.example/c.user.js","extra":)" + LumoraTest::NestedLists(c.levels) + "}";
        EXPECT_EQ(ScriptUrlResolver::ReadGreasyForkCodeUrl(answer).has_value(), c.read) << c.levels;
    }

    const char* page = R"(<a href="https://other.example/scripts/code/77/x.user.js">
        <a HREF = '/scripts/code/78/x.user.js'> <a href="/scripts/code/77/readme.txt">
        <a href="/scripts/code/77/&#x4E2D;.user.js">)";
    EXPECT_EQ(ScriptUrlResolver::FindScriptCatCodeUrl(page, "https://scriptcat.org", "77"),
              "https://scriptcat.org/scripts/code/77/\xE4\xB8\xAD.user.js");
    EXPECT_FALSE(ScriptUrlResolver::FindScriptCatCodeUrl(page, "https://scriptcat.org", "79"));
    EXPECT_EQ(ScriptUrlResolver::ScriptCatPageUrl("https://scriptcat.org", {"zh-CN", "script-show-page", "77", "code"}),
              "https://scriptcat.org/zh-CN/script-show-page/77");
}

TEST(ScriptUrlResolver, ALinkOfManyAmpersandsIsReadInStep)
{
    // Every "&" of a link without a ";" near it is a plain character; the page is read once.
    EXPECT_GROWS_IN_STEP(
        "ampersands in a link", 20'000,
        [](std::size_t units) { return "<a href=\"/scripts/code/77/" + std::string(units, '&') + ".user.js\">"; },
        [](const std::string& page) {
            (void)ScriptUrlResolver::FindScriptCatCodeUrl(page, "https://scriptcat.org", "77");
        });
    EXPECT_EQ(ScriptUrlResolver::FindScriptCatCodeUrl("<a href=\"/scripts/code/7/a&amp;&&b&#59;&lt.user.js\">",
                                                      "https://scriptcat.org", "7"),
              "https://scriptcat.org/scripts/code/7/a&&&b;&lt.user.js");
}

TEST(ScriptUrlResolver, ClassifiesScriptsBySource)
{
    WebService::ScriptDTO workshop;
    workshop.Id = Common::Guid::NewGuid();
    workshop.DownloadLink = "https://greasyfork.org/scripts/1/code/a.user.js";
    EXPECT_EQ(ScriptUrlResolver::Classify(&workshop, std::nullopt), ScriptSourceKind::Workshop);
    WebService::ScriptDTO core;
    core.Id = ScriptExternalLinks::BasicsScriptId();
    EXPECT_EQ(ScriptUrlResolver::Classify(&core, std::nullopt), ScriptSourceKind::Basics);
    WebService::ScriptDTO local;
    EXPECT_EQ(ScriptUrlResolver::Classify(&local, std::nullopt), ScriptSourceKind::LocalFile);
    WebService::ScriptDTO mixed;
    mixed.SourceLink = "https://other.example/";
    mixed.DownloadLink = "https://scriptcat.org/scripts/code/1/a.user.js";
    EXPECT_EQ(ScriptUrlResolver::Classify(&mixed, std::nullopt), ScriptSourceKind::ScriptCat);
    EXPECT_EQ(ScriptExternalLinks::GetSourceLabel(static_cast<ScriptSourceKind>(42)), "Local File");
    EXPECT_TRUE(ScriptUrlResolver::CanResolveScriptLink(std::string("https://greasyfork.org/scripts/5-x")));
    EXPECT_FALSE(ScriptUrlResolver::CanResolveScriptLink(std::string("https://greasyfork.org/scripts")));
}

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator
