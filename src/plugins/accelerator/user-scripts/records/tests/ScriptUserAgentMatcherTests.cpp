// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/records/ScriptUserAgentMatcher.h"

#include "GrowthCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

constexpr const char* SteamAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.6478.183 "
    "Safari/537.36 Valve Steam Client";
constexpr const char* EdgeAgent =
    "Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 Chrome/120.0 Safari/537.36 Edg/120.0";
constexpr const char* ChromeAgent = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/120.0 Safari/537.36";
constexpr const char* OperaAgent = "Mozilla/5.0 (Windows NT 10.0) Chrome/120.0 Safari/537.36 OPR/106.0";
constexpr const char* ChromeIosAgent = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0) CriOS/120.0 Mobile/15E148";
constexpr const char* FirefoxAgent = "Mozilla/5.0 (X11; Linux x86_64; rv:120.0) Gecko/20100101 Firefox/120.0";

constexpr std::uint32_t Steam = 1, Chrome = 2, Edge = 4;

struct PresetCase {
    const char* agent;
    std::uint32_t presets;
    bool match;
    const char* label;
};

TEST(ScriptUserAgentMatcher, PresetsNeverOverlap)
{
    const PresetCase cases[] = {
        {SteamAgent, Steam, true, "SteamBrowser"},   {SteamAgent, Chrome, false, nullptr},
        {SteamAgent, Edge, false, nullptr},          {EdgeAgent, Edge, true, "Edge"},
        {EdgeAgent, Chrome, false, nullptr},         {ChromeAgent, Chrome, true, "Chrome"},
        {ChromeAgent, Steam | Edge, false, nullptr}, {OperaAgent, Chrome, false, nullptr},
        {ChromeIosAgent, Chrome, true, "Chrome"},    {FirefoxAgent, Steam | Chrome | Edge, false, nullptr},
        {"", Steam | Chrome | Edge, false, nullptr},
    };
    for (const auto& c : cases) {
        const auto result = ScriptUserAgentMatcher::Evaluate(std::string(c.agent), 1, c.presets, nullptr, false);
        EXPECT_EQ(result.IsMatch, c.match) << c.agent << " presets " << c.presets;
        EXPECT_EQ(result.Label, c.label ? std::optional<std::string>(c.label) : std::nullopt) << c.agent;
    }
}

TEST(ScriptUserAgentMatcher, UnrestrictedScopeMatchesEverythingUnlessLimitedToSteam)
{
    EXPECT_EQ(ScriptUserAgentMatcher::Evaluate(std::string(), 0, 0, nullptr, false).Label, "All");
    EXPECT_TRUE(ScriptUserAgentMatcher::Evaluate(std::nullopt, 0, 0, nullptr, false).IsMatch);
    // only-Steam with nothing configured limits the unrestricted scope to the Steam browser
    EXPECT_EQ(ScriptUserAgentMatcher::Evaluate(std::string(SteamAgent), 0, 0, nullptr, true).Label, "SteamBrowser");
    EXPECT_FALSE(ScriptUserAgentMatcher::Evaluate(std::string(ChromeAgent), 0, 0, nullptr, true).IsMatch);
    EXPECT_EQ(ScriptUserAgentMatcher::Evaluate(std::string(ChromeAgent), 0, Edge, nullptr, true).Label, "All");
    // restricted with nothing configured: nothing matches
    EXPECT_FALSE(ScriptUserAgentMatcher::Evaluate(std::string(ChromeAgent), 1, 0, nullptr, false).IsMatch);
}

TEST(ScriptUserAgentMatcher, ParsesStoredRules)
{
    const auto rules =
        ScriptUserAgentMatcher::ParseCustomRules(std::string("  Firefox \r\n\r\n# comment\nfirefox\r/x/i\n  \n"));
    EXPECT_EQ(rules, (std::vector<std::string>{"Firefox", "/x/i"}));
    EXPECT_TRUE(ScriptUserAgentMatcher::ParseCustomRules(std::nullopt).empty());
    EXPECT_GROWS_IN_STEP(
        "distinct stored rules", 1'000,
        [](std::size_t units) {
            std::string text;
            for (std::size_t n = 0; n < units; ++n)
                text += "Agent" + std::to_string(n) + "\n";
            return std::optional<std::string>(text);
        },
        [](const std::optional<std::string>& text) { (void)ScriptUserAgentMatcher::ParseCustomRules(text); });
}

struct RuleCase {
    const char* rule;
    const char* agent;
    bool match;
};

TEST(ScriptUserAgentMatcher, MatchesKeywordWildcardAndExpressionRules)
{
    const RuleCase cases[] = {
        {"firefox", FirefoxAgent, true},
        {"FIREFOX/120", FirefoxAgent, true},
        {"Mozilla*Gecko", FirefoxAgent, true},
        {"Gecko*Mozilla", FirefoxAgent, false},
        {"rv:12?.0", FirefoxAgent, true},
        {"rv:1?.0", FirefoxAgent, false},
        {"/firefox/i", FirefoxAgent, true},
        {"/firefox/m", FirefoxAgent, false},
        {"/Firefox/m", FirefoxAgent, true},
        {"/firefox/", FirefoxAgent, true},
        {"/a(/i", "a(", false},
        {"/firefox/x", FirefoxAgent, false},
        {"/firefox", FirefoxAgent, false},
        {"#firefox", FirefoxAgent, false},
        {"   ", FirefoxAgent, false},
        {"/^a.b$/s", "a\nb", true},
        {"/^a.b$/i", "a\nb", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScriptUserAgentMatcher::MatchesRule(c.agent, c.rule), c.match) << c.rule;

    const std::vector<std::string> rules{"/bad(/", "Firefox"};
    const auto result = ScriptUserAgentMatcher::Evaluate(std::string(FirefoxAgent), 1, 0, &rules, false);
    EXPECT_TRUE(result.IsMatch);
    EXPECT_EQ(result.Label, "Firefox"); // an invalid rule does not stop later ones
}

TEST(ScriptUserAgentMatcher, PathologicalExpressionIsCutOffAsNoMatch)
{
    const std::string agent = std::string(40, 'a') + "!";
    EXPECT_FALSE(ScriptUserAgentMatcher::MatchesRule(agent, "/^(a+)+$/"));
    EXPECT_FALSE(ScriptUserAgentMatcher::MatchesRule(std::string(5000, 'a') + "b", "a*a*a*a*a*a*c"));
}

TEST(ScriptUserAgentMatcher, ValidatesTypedRules)
{
    struct Case {
        const char* input;
        bool ok;
        const char* error;
    } cases[] = {
        {"  Steam  ", true, nullptr},
        {"", false, "Enter UA keyword, wildcard, or /regex/"},
        {"# note", false, "Enter UA keyword, wildcard, or /regex/"},
        {"a\nb", false, "Enter UA keyword, wildcard, or /regex/"},
        {"/ok/i", true, nullptr},
    };
    for (const auto& c : cases) {
        std::string normalized;
        std::optional<std::string> error;
        EXPECT_EQ(ScriptUserAgentMatcher::TryValidateCustomRule(std::string(c.input), normalized, error), c.ok)
            << c.input;
        EXPECT_EQ(error, c.error ? std::optional<std::string>(c.error) : std::nullopt) << c.input;
    }
    std::string normalized;
    std::optional<std::string> error;
    EXPECT_TRUE(ScriptUserAgentMatcher::TryValidateCustomRule(std::string("  Steam  "), normalized, error));
    EXPECT_EQ(normalized, "Steam");
    for (const char* bad : {"/a(/", "/x/q", "/", "//"}) {
        EXPECT_FALSE(ScriptUserAgentMatcher::TryValidateCustomRule(std::string(bad), normalized, error)) << bad;
        ASSERT_TRUE(error);
        EXPECT_EQ(error->rfind("Invalid regular expression: ", 0), 0u) << *error;
    }
}

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator
