// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-tools/cpu-tool/CpuSchedulingRule.h"

#include "GrowthCheck.h"

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Services::GameTools {
namespace {

// The default priority gives the rule one valid setting, so a case that changes only the name is
// judged by its name alone. Passing std::nullopt leaves the rule without any setting.
CpuSchedulingRule Rule(std::string name, std::optional<std::int32_t> priority = PriorityClass::High)
{
    CpuSchedulingRule rule;
    rule.ExeName = std::move(name);
    rule.Priority = priority;
    return rule;
}

TEST(CpuSchedulingRule, Validity)
{
    // Each use starts from a fresh valid rule and makes its change through a reference to that
    // copy, so no table row can affect another. Cases that need a rule without a priority must
    // reset it themselves, since Rule() sets High.
    const auto with = [](auto change) {
        CpuSchedulingRule rule = Rule("game.exe");
        change(rule);
        return rule;
    };
    const struct {
        const char* what;
        CpuSchedulingRule rule;
        bool valid;
    } cases[] = {
        {"GAME.EXE", Rule("GAME.EXE"), true},
        {"a.Exe", Rule("a.Exe"), true},
        {".exe", Rule(".exe"), true},
        {"a native program without extension", Rule("hl2_linux"), true},
        {"a name with a blank after it", Rule("game.exe "), true},
        {"empty", Rule(""), false},
        {"blank", Rule("  "), false},
        {"a folder", Rule("bin/game"), false},
        {"a Windows folder", Rule("C:\\game.exe"), false},
        {"no setting", Rule("game.exe", std::nullopt), false},
        {"real-time priority", Rule("game.exe", PriorityClass::RealTime), false},
        {"an undefined priority", Rule("game.exe", 0x21), false},
        {"mask 0", with([](CpuSchedulingRule& r) { r.AffinityMask = 0; }), false},
        {"mask only", with([](CpuSchedulingRule& r) { r.Priority.reset(), r.AffinityMask = 3; }), true},
        {"eco mode only", with([](CpuSchedulingRule& r) { r.Priority.reset(), r.EcoMode = 2; }), true},
        {"eco mode 3", with([](CpuSchedulingRule& r) { r.EcoMode = 3; }), false},
        {"disabled and with a path", with([](CpuSchedulingRule& r) { r.Enabled = false, r.ImagePath = "/x"; }), true},
    };
    // A failing row doesn't stop the loop, and the streamed text tells which row it was.
    for (const auto& c : cases)
        EXPECT_EQ(IsValidRule(c.rule), c.valid) << c.what;
}

TEST(CpuSchedulingRule, FileTextRoundTrip)
{
    CpuSchedulingRuleSettings settings;
    CpuSchedulingRule rule = Rule("game.exe");
    rule.AffinityMask = 255;
    // The vector holds a copy of the rule, so later changes to the local one would not reach the
    // settings.
    settings.Rules = std::vector<CpuSchedulingRule>{rule};
    // Compact, and only what the rule holds: the file is read back under a cap, which thousands
    // of indented rules, or of rules with every member written, would pass.
    const std::string expected =
        R"({"Disabled":false,"Rules":[{"ExeName":"game.exe","Priority":"High","AffinityMask":255}]})";
    EXPECT_EQ(SerializeCpuSchedulingRules(settings), expected);
    const auto back = ParseCpuSchedulingRules(expected);
    EXPECT_EQ(back.Error, "");
    EXPECT_EQ(back.Settings, settings);
    // Unlike the file text, this form names every member: an unset one has nothing after its
    // equals sign, and the mask is decimal.
    EXPECT_EQ(rule.ToString(), "CpuSchedulingRule { ExeName = game.exe, ImagePath = , Priority = High, AffinityMask = "
                               "255, EcoMode = , Enabled = True }");

    CpuSchedulingRuleSettings none;
    // Rules is left unset here, which is not the same as an empty list: it is written as null.
    none.Disabled = true;
    EXPECT_EQ(SerializeCpuSchedulingRules(none), R"({"Disabled":true,"Rules":null})");
    // A file indented by hand (or by an earlier version) reads the same.
    EXPECT_EQ(ParseCpuSchedulingRules("{\n  \"Disabled\": false,\n  \"Rules\": [\n    {\"ExeName\": \"game.exe\", "
                                      "\"Priority\": \"High\", \"AffinityMask\": 255}\n  ]\n}")
                  .Settings,
              settings);
}

// A rule is written as it was read, never in more room: absent and null members stay out, enums
// keep the form the file gave them, "Enabled" is written only when false.
TEST(CpuSchedulingRule, RulesAreWrittenAsTheyWereRead)
{
    // Both texts are a single rule object, which the loop wraps in the same outer text. In the
    // second row 128 stays a number while the null members and the true "Enabled" disappear; in
    // the fourth "Extra" is lost and the mask moves ahead of "EcoMode", because the writer has its
    // own member order.
    const struct {
        const char* read;
        const char* written;
    } cases[] = {
        {R"({"ExeName":"g000001","Priority":"Idle"})", R"({"ExeName":"g000001","Priority":"Idle"})"},
        {R"({"ExeName":"a","ImagePath":null,"Priority":128,"AffinityMask":null,"EcoMode":null,"Enabled":true})",
         R"({"ExeName":"a","Priority":128})"},
        {R"({"ExeName":"a","EcoMode":0,"Enabled":false})", R"({"ExeName":"a","EcoMode":0,"Enabled":false})"},
        {R"({"ExeName":"a","ImagePath":"/p/a","EcoMode":"On","AffinityMask":3,"Extra":1})",
         R"({"ExeName":"a","ImagePath":"/p/a","AffinityMask":3,"EcoMode":"On"})"},
        {R"({"ExeName":"\u0067ame","Priority":"High"})", R"({"ExeName":"game","Priority":"High"})"},
    };
    for (const auto& c : cases) {
        const std::string file = std::string(R"({"Disabled":false,"Rules":[)") + c.read + "]}";
        const auto parsed = ParseCpuSchedulingRules(file);
        ASSERT_EQ(parsed.Error, "") << c.read;
        const std::string written = SerializeCpuSchedulingRules(parsed.Settings);
        EXPECT_EQ(written, std::string(R"({"Disabled":false,"Rules":[)") + c.written + "]}") << c.read;
        // Equal length is allowed, as a rule already in the written form, such as the first row,
        // cannot get shorter.
        EXPECT_LE(written.size(), file.size()) << c.read;
        // This compares values only. A change from number to name would pass here, so the text
        // comparison above is what guards the form.
        EXPECT_EQ(ParseCpuSchedulingRules(written).Settings, parsed.Settings) << c.read;
    }
    // The form is no part of a rule's value.
    CpuSchedulingRule named = Rule("a");
    CpuSchedulingRule numbered = named;
    numbered.PriorityAsNumber = true;
    EXPECT_EQ(named, numbered);
}

// Reading and writing take time in step with the file: 200,000 short rules, as a file of the
// most rules that is read holds, cost no more per rule than 25,000.
TEST(CpuSchedulingRule, ReadingAndWritingGrowInStepWithTheRules)
{
    // Counting from 1,000,000 keeps every name at seven digits, g1000000 to g1199999 for 200,000
    // rules, so the text grows by the same amount with each rule.
    const auto make = [](std::size_t rules) {
        std::string text = R"({"Disabled":false,"Rules":[)";
        for (std::size_t i = 0; i < rules; ++i)
            text += (i ? "," : "") + std::string(R"({"ExeName":"g)") + std::to_string(1'000'000 + i) +
                    R"(","Priority":"Idle"})";
        return text + "]}";
    };
    EXPECT_GROWS_IN_STEP("short rules read and written", 25'000, make, [](const std::string& text) {
        const auto parsed = ParseCpuSchedulingRules(text);
        const std::string written = SerializeCpuSchedulingRules(parsed.Settings);
        // The input is already in the compact written form, so equal sizes show that the rules
        // were really read and written. Without this, a parse that failed early would look fast.
        ASSERT_EQ(written.size(), text.size());
    });
}

TEST(CpuSchedulingRule, ReadingIsLenientWhereTheFormatAllowsAndRefusesTheRest)
{
    // Numbers for enums, unknown properties, missing Enabled; invalid rules dropped in place.
    const auto lenient = ParseCpuSchedulingRules(R"({"Rules":[
        {"ExeName":"a.exe","Priority":128,"Extra":[1,2],"EcoMode":1},
        {"ExeName":"b.exe","Priority":"RealTime"},
        {"ExeName":"c","AffinityMask":3,"Enabled":false}]})");
    ASSERT_EQ(lenient.Error, "");
    ASSERT_TRUE(lenient.Settings.Rules);
    // Three rules go in and two come out: "RealTime" is a known name but makes b.exe invalid, so c
    // moves up to index 1.
    ASSERT_EQ(lenient.Settings.Rules->size(), 2u);
    EXPECT_EQ((*lenient.Settings.Rules)[0].Priority, PriorityClass::High);
    EXPECT_EQ((*lenient.Settings.Rules)[0].EcoMode, 1);
    EXPECT_TRUE((*lenient.Settings.Rules)[0].Enabled);
    EXPECT_FALSE((*lenient.Settings.Rules)[1].Enabled);
    EXPECT_FALSE(lenient.Settings.Disabled);

    const auto nullRules = ParseCpuSchedulingRules(R"({"Disabled":true,"Rules":null})");
    EXPECT_TRUE(nullRules.Error.empty());
    EXPECT_TRUE(nullRules.Settings.Disabled);
    EXPECT_FALSE(nullRules.Settings.Rules);
    // A file holding just null counts as readable, not as damaged.
    EXPECT_TRUE(ParseCpuSchedulingRules("null").Error.empty());

    // One such value fails the whole file, whereas an invalid rule is merely dropped: "Fast" is no
    // priority name and gives an error, while "RealTime" above cost only its own rule.
    for (const char* bad :
         {"{", "[]", R"({"Disabled":1})", R"({"Rules":{}})", R"({"Rules":[1]})",
          R"({"Rules":[{"ExeName":"a","Priority":"Fast"}]})", R"({"Rules":[{"ExeName":"a","AffinityMask":-1}]})",
          R"({"Rules":[{"ExeName":"a","AffinityMask":1.5}]})", "\xff"}) {
        const auto result = ParseCpuSchedulingRules(bad);
        EXPECT_FALSE(result.Error.empty()) << bad;
        // A failed read returns default settings, never the part read before the error.
        EXPECT_EQ(result.Settings, CpuSchedulingRuleSettings{}) << bad;
    }

    // Nesting is bounded; brackets inside a name are no nesting.
    const std::string deep =
        R"({"Rules":[{"ExeName":"a","Priority":"High","Extra":)" + std::string(20, '[') + std::string(20, ']') + "}]}";
    // The brackets are balanced, so the text is well-formed and only its depth can fail it: 20
    // arrays inside the rule, the list and the outer object make 23 levels.
    EXPECT_EQ(ParseCpuSchedulingRules(deep).Error, "The file is nested too deeply.");
    const auto quoted =
        ParseCpuSchedulingRules(R"({"Rules":[{"ExeName":"[[[[[[[[[[[[[[[[[[[[\"{","Priority":"High"}]})");
    ASSERT_EQ(quoted.Error, "");
    // The escaped quote must not end the name early, or the brace after it would be taken for
    // structure. The name comes back with the escape resolved.
    EXPECT_EQ(quoted.Settings.Rules->at(0).ExeName, std::string(20, '[') + "\"{");
}

} // namespace
} // namespace Veyra::Zentrix::Services::GameTools
