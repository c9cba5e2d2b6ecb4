// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/records/ScriptMetadataParser.h"

#include "GrowthCheck.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

using Options = ScriptMetadataParser::Options;

// Tests the metadata parser and its inspection result on short scripts written inline. ParseText
// runs the parser and supplies an English culture chain when a test sets none, while Installed
// makes a stored script for the lookup tests to find. The growth tests pair a function that builds
// input of a given number of units with one that processes it. HeaderOf builds such input where a
// whole header is needed.
ScriptInspectionResult ParseText(const std::string& text, Options options = {})
{
    if (!options.Culture)
        options.Culture = std::vector<std::string>{"en-US", "en"};
    return ScriptMetadataParser::Parse(text, options);
}

// Builds a stored script, with DownloadLink left untouched when no link is given. The record is
// returned as a shared object, so a test can go on changing it and later compare it with the
// parser's ExistingScript.
ScriptRecord Installed(const char* name, const char* version, const char* link = nullptr)
{
    auto script = std::make_shared<WebService::ScriptDTO>();
    script->Name = name;
    script->Version = version;
    if (link)
        script->DownloadLink = link;
    return script;
}

TEST(ScriptMetadataParser, ReadsTheFirstBlockWithCaseInsensitiveKeys)
{
    // The text opens with a byte order mark and mixes CR LF, LF and CR. The opening marker is in
    // lower case without a space, and a second block follows that must contribute nothing.
    const std::string text = "\xEF\xBB\xBF//==userscript==\r\n"
                             "//   @Name   My Script  \n"
                             "// @name Second\r"
                             "// @version\n"
                             "//  plain comment\n"
                             "\n"
                             "// @match https://a.example/*\n"
                             "// ==/UserScript==\n"
                             "// ==UserScript==\n// @name Other\n// ==/UserScript==\n";
    std::string preview;
    const auto map = ScriptMetadataParser::ReadMetadata(text, preview);
    ASSERT_NE(map.Find("NAME"), nullptr);
    // @Name and @name share one key, with values in reading order. "Other" is missing because it
    // stands in the second block.
    EXPECT_EQ(*map.Find("name"), (std::vector<std::string>{"My Script", "Second"}));
    EXPECT_EQ(map.Find("version"), nullptr); // a key without a value stores nothing
    // The preview is not a raw copy: the byte order mark and the blanks after "My Script" are
    // gone, and each line break has become CR LF. Plain and empty lines stay, and no break follows
    // the closing line.
    EXPECT_EQ(preview, "//==userscript==\r\n//   @Name   My Script\r\n// @name Second\r\n// @version\r\n"
                       "//  plain comment\r\n\r\n// @match https://a.example/*\r\n// ==/UserScript==");
    const auto result = ParseText(text);
    EXPECT_TRUE(result.HasUserScriptHeader);
    EXPECT_EQ(result.Name, "My Script");
}

TEST(ScriptMetadataParser, StrayStatementOrMissingEndClearsTheHeader)
{
    // The first text has a statement inside the block, the second never closes it. Either one
    // voids the whole header, including entries read before the fault.
    for (const std::string& text : {std::string("// ==UserScript==\n// @name A\nvar x = 1;\n// ==/UserScript==\n"),
                                    std::string("// ==UserScript==\n// @name A\n// @match *://*/*\n")}) {
        Options options;
        options.SourceFilePath = std::string("/tmp/x.user.js");
        const auto result = ParseText(text, options);
        EXPECT_FALSE(result.HasUserScriptHeader);
        EXPECT_TRUE(result.HeaderPreview.empty());
        // "@name A" goes with the header, so the name comes from the file. Only the last extension
        // is removed: "x.user.js" gives "x.user".
        EXPECT_EQ(result.Name, "x.user");
        EXPECT_TRUE(result.MatchRules.empty());
        ASSERT_GE(result.Warnings.size(), 2u);
        // The critical warning must come first, since the test reads the list by position.
        EXPECT_TRUE(result.Warnings[0].IsCritical());
        EXPECT_EQ(result.Warnings[0].Title, "Missing ==UserScript== header");
        EXPECT_EQ(result.Warnings[1].Title, "No match rules declared");
        EXPECT_EQ(result.SourceKind, ScriptSourceKind::LocalFile);
    }
}

TEST(ScriptMetadataParser, LocalisedKeysFollowTheCultureChain)
{
    const std::string text = "// ==UserScript==\n// @name Plain\n// @name:zh Zh\n// @name:zh-CN ZhCN\n"
                             "// @description:zh-CN D\n// ==/UserScript==\n";
    Options zh;
    zh.Culture = ScriptMetadataParser::CultureChainOf("zh-CN");
    // The most specific key wins although "@name:zh" stands earlier in the text.
    EXPECT_EQ(ParseText(text, zh).Name, "ZhCN");
    EXPECT_EQ(ParseText(text, zh).Description, "D");
    Options tw;
    tw.Culture = ScriptMetadataParser::CultureChainOf("zh-TW");
    // The text has no key for zh-TW, so the chain falls back to "zh".
    EXPECT_EQ(ParseText(text, tw).Name, "Zh");
    EXPECT_EQ(ParseText(text).Name, "Plain");
    // The only description is for zh-CN; an English reader gets an empty one, not the Chinese
    // text.
    EXPECT_EQ(ParseText(text).Description, "");
}

TEST(ScriptMetadataParser, FillsFieldsInOrderOfPreference)
{
    const std::string text = "// ==UserScript==\n// @name N\n// @match a\n// @match b\n// @include b\n"
                             "// @include c\n// @match A\n// @include a\n// @website https://w.example/\n"
                             "// @homepage https://h.example/\n// @exclude x\n// @exclude-match y\n"
                             "// @icon64 https://i.example/i.png\n// @run-at document-start\n"
                             "// @grant none\n// @connect api.example\n// @require https://r.example/r.js\n"
                             "// ==/UserScript==\nconsole.log('\xC3\xA9');\n";
    const auto result = ParseText(text);
    // @match rules come first, then the @include rules not yet present. The included "b" and "a"
    // are repeats and drop out, while "A" stays because rules are compared exactly, letter case
    // included.
    EXPECT_EQ(result.EffectiveMatchRules, (std::vector<std::string>{"a", "b", "A", "c"}));
    // @homepage is preferred even though @website comes first in the text.
    EXPECT_EQ(result.HomepageUrl, "https://h.example/");
    EXPECT_EQ(result.ExcludeRules, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(result.IconUrl, "https://i.example/i.png");
    EXPECT_EQ(result.RunAt, "document-start");
    EXPECT_EQ(result.Connects, (std::vector<std::string>{"api.example"}));
    EXPECT_EQ(result.Requires, (std::vector<std::string>{"https://r.example/r.js"}));
    EXPECT_EQ(result.ContentByteLength, static_cast<std::int64_t>(text.size())); // UTF-8 bytes, not characters
    // No file path was given here; the test that sets one expects LocalFile.
    EXPECT_EQ(result.SourceKind, ScriptSourceKind::ExternalUrl);
}

TEST(ScriptMetadataParser, ReinspectionKeepsStoredFields)
{
    auto existing = Installed("Stored", "2.0");
    existing->AuthorName = "Me";
    Options options;
    options.ExistingScript = existing;
    options.SourceFilePath = std::string("/data/Scripts/abc.js");
    const auto result = ParseText("// ==UserScript==\n// @match *://a/*\n// ==/UserScript==\n", options);
    // The header declares neither name, version nor author, so all three come from the stored
    // script. The stored name also wins over the file name "abc".
    EXPECT_EQ(result.Name, "Stored");
    EXPECT_EQ(result.Version, "2.0");
    EXPECT_EQ(result.Author, "Me");
    EXPECT_EQ(result.ExistingScript, existing);
    // The version reported is the stored one itself, so there is nothing newer to upgrade to.
    EXPECT_FALSE(result.IsUpgrade);
    EXPECT_EQ(result.ExistingVersion(), "2.0");
}

TEST(ScriptMetadataParser, FindsTheInstalledScriptByIdThenUrlThenName)
{
    auto byName = Installed("Tool", "1.0");
    // Differs from the @downloadURL below in the host's letter case and in its fragment, yet must
    // count as the same address.
    auto byUrl = Installed("Other", "1.0", "https://EXAMPLE.org/tool.user.js#x");
    auto core = Installed("Tool", "1.0", "https://example.org/tool.user.js");
    // This script stands first in the list and shares both the name and the exact URL with the
    // text. It would win either lookup if its id did not exclude it.
    core->Id = ScriptExternalLinks::BasicsScriptId();
    const std::vector<ScriptRecord> installed{core, byName, byUrl};
    Options options;
    options.InstalledScripts = &installed;
    const std::string text = "// ==UserScript==\n// @name tool\n// @version 1.1\n"
                             "// @downloadURL https://example.org/tool.user.js\n// ==/UserScript==\n";
    const auto viaUrl = ParseText(text, options);
    EXPECT_EQ(viaUrl.ExistingScript, byUrl); // a shared URL wins over an earlier script of that name
    // The text declares 1.1 against the installed 1.0.
    EXPECT_TRUE(viaUrl.IsUpgrade);

    const auto viaName = ParseText("// ==UserScript==\n// @name tool\n// ==/UserScript==\n", options);
    EXPECT_EQ(viaName.ExistingScript, byName); // the core script is never taken

    EXPECT_EQ(ParseText("// ==UserScript==\n// @name new\n// ==/UserScript==\n", options).ExistingScript, nullptr);
}

TEST(ScriptMetadataParser, WarnsAboutBroadMatchesPrivilegedGrantsAndMissingUpdateUrl)
{
    struct Case {
        std::vector<std::string> match;
        std::vector<std::string> grants;
        const char* update;
        std::vector<std::string> titles;
    } cases[] = {
        {{"*"}, {}, "https://u/x.meta.js", {"Matches all websites"}},
        {{"<all_urls>"}, {}, "https://u/", {"Matches all websites"}},
        {{"HTTPS://*/*"}, {}, "https://u/", {"Matches all websites"}},
        {{"https://*.example.com/*"}, {}, "https://u/", {}},
        {{}, {}, "https://u/", {"No match rules declared"}},
        {{"a"}, {"gm_xmlhttprequest", "none", "unsafeWindow"}, "https://u/", {"Requests privileged GM APIs"}},
        {{"a"}, {}, "file:///x.js", {"No remote update URL"}},
    };
    for (const auto& c : cases) {
        const auto warnings = ScriptMetadataParser::GetWarnings(true, c.match, c.grants, c.update, "");
        std::vector<std::string> titles;
        for (const auto& w : warnings)
            titles.push_back(w.Title);
        EXPECT_EQ(titles, c.titles);
    }
    const auto grants =
        ScriptMetadataParser::GetWarnings(true, {"a"}, {"unsafeWindow", "GM_setClipboard"}, "https://u/", "");
    ASSERT_EQ(grants.size(), 1u);
    // The detail names the grants in the order and spelling of the script.
    EXPECT_EQ(grants[0].Detail, "Detected permissions: unsafeWindow, GM_setClipboard. Confirm the source is trusted; "
                                "some GM APIs require the GM.js core script.");
    EXPECT_TRUE(grants[0].IsWarning());
    // A grant spelt in many letter cases is named once.
    const auto spelt = ScriptMetadataParser::GetWarnings(true, {"a"}, {"unsafeWindow", "UNSAFEWINDOW", "unsafewindow"},
                                                         "https://u/", "");
    ASSERT_EQ(spelt.size(), 1u);
    // The full stop directly after the name shows that no second spelling was listed.
    EXPECT_NE(spelt[0].Detail.find("permissions: unsafeWindow. "), std::string::npos) << spelt[0].Detail;
    const auto info = ScriptMetadataParser::GetWarnings(true, {"a"}, {}, "", "");
    ASSERT_EQ(info.size(), 1u);
    // A missing update address is reported only as information, unlike the privileged grants
    // above, which are a warning.
    EXPECT_TRUE(info[0].IsInfo());
}

// A rule is broad by what it matches: any address of unrelated hosts, whatever its spelling.
TEST(ScriptMetadataParser, RulesThatReachBeyondOneSiteAreWarnedWhateverTheirSpelling)
{
    // Breadth does not depend on a wildcard being written. The expression listing a to z has none,
    // yet practically any address contains one of those letters; the one listing endings accepts
    // any host under them.
    const char* broad[] = {
        "/.*/",
        "/^https?:\\/\\/.*$/",
        "/./",
        "/^http/",
        "/(a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q|r|s|t|u|v|w|x|y|z)/",
        "/\\.(com|org|net|io|cn|de)\\//",
        "*://*/*",
        "http*://*",
        "http*://*/*",
        "https://*",
        "*://*",
        "*",
        "<all_urls>",
        "  *  ",
        "https://*.com/*",
        "*://*.*/*",
        "https://*:8080/*",
        "http://*/*",
        "*/*",
        "*.*",
        "*://*/login",
        "*://?*/*", // "?" is any one character, as the accelerator reads it
        "http?://*",
        "/^https?:\\/\\/[^/]+\\/checkout/", // one path, on every host
        "/\\/cart\\/pay\\.html$/",
        "*/checkout/*",
    };
    // Most of these are tied to a named host or site, and an expression such as "/example\\.com/"
    // is enough for that. A local file pattern and the empty rule are not broad either.
    const char* narrow[] = {
        "https://shop-1.example/*",
        "*://*.example.com/*",
        "https://example.org/path/*",
        "/^https:\\/\\/shop-[0-9]+\\.example\\//",
        "/example\\.com/",
        "/^https:\\/\\/shop-1\\.example\\/checkout/",
        "shop-1.example/checkout/*",
        "*.example.com",
        "http://localhost/*",
        "file:///*",
        "/[/", // an expression the accelerator cannot read injects nowhere
        "",
    };
    for (const char* rule : broad) {
        // A narrow rule goes first, so the check must pick out the broad one alone. It must also
        // return it unchanged: "  *  " keeps its blanks.
        const std::vector<std::string> rules{"https://shop-1.example/*", rule};
        EXPECT_EQ(ScriptMetadataParser::BroadRules(rules), std::vector<std::string>{rule}) << rule;
        const auto warnings = ScriptMetadataParser::GetWarnings(true, rules, {}, "https://u/", "");
        ASSERT_EQ(warnings.size(), 1u) << rule;
        EXPECT_EQ(warnings[0].Title, "Matches all websites") << rule;
    }
    for (const char* rule : narrow) {
        const std::vector<std::string> rules{rule};
        EXPECT_TRUE(ScriptMetadataParser::BroadRules(rules).empty()) << rule;
        // Only this title is ruled out; another warning about a narrow rule would not fail the
        // test.
        for (const auto& warning : ScriptMetadataParser::GetWarnings(true, rules, {}, "https://u/", ""))
            EXPECT_NE(warning.Title, "Matches all websites") << rule;
    }
    // Broadest first: a rule of every address before one of every http address, then one of .com
    // hosts; the script's order among equals.
    EXPECT_EQ(ScriptMetadataParser::BroadRules(
                  {"https://a.example/*", "https://*.com/*", "http://*/*", "/.*/", "https://b.example/*", "*"}),
              (std::vector<std::string>{"/.*/", "*", "http://*/*", "https://*.com/*"}));
}

// A header of `units` entry lines, the nth made by `line(n)`.
template <class Line>
std::string HeaderOf(std::size_t units, Line line)
{
    std::string text = "// ==UserScript==\n";
    // Each entry must bring its own line break, or it would run into the next one.
    for (std::size_t n = 0; n < units; ++n)
        text += line(n);
    return text + "// ==/UserScript==\n";
}

TEST(ScriptMetadataParser, ManyKeysAndValuesAreReadInStep)
{
    // Every key is different, so none merge and the map grows with the input. A search through all
    // earlier keys for each line would show as time growing faster than the text.
    EXPECT_GROWS_IN_STEP(
        "distinct keys", 1'000,
        [](std::size_t units) {
            return HeaderOf(units, [](std::size_t n) { return "// @key" + std::to_string(n) + " v\n"; });
        },
        [](const std::string& text) {
            std::string preview;
            (void)ScriptMetadataParser::ReadMetadata(text, preview);
        });
    EXPECT_GROWS_IN_STEP(
        "distinct match rules", 1'000,
        [](std::size_t units) {
            return HeaderOf(units,
                            [](std::size_t n) { return "// @match https://" + std::to_string(n) + ".example/*\n"; });
        },
        [](const std::string& text) { (void)ParseText(text); });
}

// The broad-rule check tries a rule on the paths it names itself: on many rules, on many paths of
// one rule and on one long path, its time keeps in step with the rules' text, whatever the rule
// repeats of its own path.
TEST(ScriptMetadataParser, TheBroadRuleCheckKeepsInStepWithTheRulesAndTheirPaths)
{
    // Shared by all the cases below, so that each differs only in the rules it builds.
    const auto check = [](const std::vector<std::string>& rules) { (void)ScriptMetadataParser::BroadRules(rules); };
    EXPECT_GROWS_IN_STEP(
        "rules of one path each", 500,
        [](std::size_t units) {
            std::vector<std::string> rules;
            for (std::size_t n = 0; n < units; ++n)
                rules.push_back("shop-" + std::to_string(n) + ".example/p" + std::to_string(n) + "/checkout/*");
            return rules;
        },
        check);
    // The same shape as expressions, where every slash of the address is escaped because a bare
    // one delimits the rule.
    EXPECT_GROWS_IN_STEP(
        "expressions of one path each", 200,
        [](std::size_t units) {
            std::vector<std::string> rules;
            for (std::size_t n = 0; n < units; ++n)
                rules.push_back("/^https:\\/\\/shop-" + std::to_string(n) + "\\.example\\/p" + std::to_string(n) +
                                "\\/pay/");
            return rules;
        },
        check);
    EXPECT_GROWS_IN_STEP(
        "paths of one rule", 200,
        [](std::size_t units) {
            std::string rule = "shop.example";
            for (std::size_t n = 0; n < units; ++n)
                rule += "/p" + std::to_string(n) + "*";
            return std::vector<std::string>{rule};
        },
        check);
    // A long run of one letter that the rule names as its path and, after a star, as a part that
    // never quite matches it: the wildcard is tried again at every letter of the path.
    EXPECT_GROWS_IN_STEP(
        "one long path, tried again at every letter", 2'000,
        [](std::size_t units) {
            // Three units give "*aaab/aaaaaa". From most starting points in the path the part
            // after the star matches several letters and then fails for want of the "b", so a
            // plain retry costs the product of both lengths.
            return std::vector<std::string>{"*" + std::string(units, 'a') + "b/" + std::string(2 * units, 'a')};
        },
        check);
    EXPECT_GROWS_IN_STEP(
        "one long path of an expression", 2'000,
        [](std::size_t units) {
            // The same trap without a star: an unanchored expression may begin matching at any
            // letter, so three units give "/aaab\\/aaaaaa/".
            return std::vector<std::string>{"/" + std::string(units, 'a') + "b\\/" + std::string(2 * units, 'a') + "/"};
        },
        check);
}

TEST(ScriptMetadataParser, RepeatsAreDroppedAtTheirFirstPlace)
{
    // Keys in any letter case are one key and keep the place where they were first seen; values
    // repeat exactly or not at all.
    const std::string text = "// ==UserScript==\n// @b 1\n// @A x\n// @B 2\n// @a X\n// @b 1\n// @a x\n"
                             "// @match m2\n// @include m1\n// @match m1\n// @include m2\n// @include m3\n"
                             "// ==/UserScript==\n";
    std::string preview;
    const auto map = ScriptMetadataParser::ReadMetadata(text, preview);
    // The map itself drops nothing: "1" appears twice, as it was written.
    EXPECT_EQ(*map.Find("B"), (std::vector<std::string>{"1", "2", "1"}));
    // GetValues drops the exact repeats. Values follow the order of the keys asked for, not that
    // of the text, so those of "a" come first although "@b" opens the header; "x" and "X" remain
    // two values.
    EXPECT_EQ(ScriptMetadataParser::GetValues(map, {"a", "b"}), (std::vector<std::string>{"x", "X", "1", "2"}));
    const auto result = ParseText(text);
    EXPECT_EQ(result.MatchRules, (std::vector<std::string>{"m2", "m1"}));
    // MatchRules holds the @match values alone. Of the @include values only "m3" is new, so it is
    // the only one added here.
    EXPECT_EQ(result.EffectiveMatchRules, (std::vector<std::string>{"m2", "m1", "m3"}));
}

TEST(ScriptInspectionResult, ConvertsToTheScriptRecord)
{
    const std::string text = "// ==UserScript==\n// @name N\n// @version 1\n// @grant NONE\n// @match a\n"
                             "// @include b\n// @exclude c\n// @require https://r/1.js\n// @require https://r/2.js\n"
                             "// ==/UserScript==\nx('</SCRIPT>', '</script>');\n";
    const auto dto = ParseText(text).ToScriptDto(false, true);
    // @match and @include rules end up in one field, joined by semicolons.
    EXPECT_EQ(dto.MatchDomainNames, "a;b");
    EXPECT_EQ(dto.ExcludeDomainNames, "c");
    EXPECT_EQ(dto.RequiredJs, "https://r/1.js;https://r/2.js");
    // "NONE" in capitals still declares no need for the GM functions; the GM_info grant below sets
    // the flag.
    EXPECT_FALSE(dto.DependentGreasyForkFunction);
    // The first argument arrives reversed: false gives a disabled script here, and true gives an
    // enabled one below.
    EXPECT_TRUE(dto.Disable);
    EXPECT_TRUE(dto.IsCompile);
    // The text as written: the accelerator, not the record, keeps it from the page's parser.
    EXPECT_EQ(dto.Content, text);

    // This header has no rules and no required scripts, so the joined fields must come out empty,
    // without a stray separator.
    const auto bare = ParseText("// ==UserScript==\n// @grant GM_info\n// ==/UserScript==\n").ToScriptDto(true, false);
    EXPECT_TRUE(bare.DependentGreasyForkFunction);
    EXPECT_EQ(bare.MatchDomainNames, "");
    EXPECT_EQ(bare.RequiredJs, "");
    EXPECT_FALSE(bare.Disable);
}

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator
