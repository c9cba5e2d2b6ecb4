// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewmodels/ScriptSettingsViewModel.h"

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

class ScriptSettingsViewModelTest : public ::testing::Test
{
protected:
    std::shared_ptr<MemoryScriptScopeSettings> settings = std::make_shared<MemoryScriptScopeSettings>();
};

TEST_F(ScriptSettingsViewModelTest, SummarisesTheScope)
{
    ScriptSettingsViewModel vm(settings);
    EXPECT_EQ(vm.ScopeSummary(), "Scope: All browsers");
    EXPECT_FALSE(vm.IsScopeEmptyWarning());
    vm.SetIsScopeAll(false); // only the true write of a radio button counts
    EXPECT_TRUE(vm.IsScopeAll());
    vm.SetIsScopeSelected(true);
    EXPECT_TRUE(vm.IsScopeEmptyWarning());
    EXPECT_EQ(vm.ScopeSummary(), "Scope: None (inactive)");
    vm.SetPresetSteamBrowser(true);
    vm.SetPresetEdge(true);
    settings->SetScriptCustomUserAgents(std::string("a\nb"));
    EXPECT_EQ(vm.ScopeSummary(), "Scope: Steam Built-in Browser, Microsoft Edge, Custom UA (2)");
    vm.SetPresetSteamBrowser(false);
    vm.SetPresetEdge(false);
    settings->SetScriptCustomUserAgents(std::string("a"));
    EXPECT_EQ(vm.ScopeSummary(), "Scope: Custom UA (1)");
    vm.ResetScope();
    EXPECT_TRUE(vm.IsScopeAll());
    EXPECT_EQ(settings->ScriptUserAgentPresets(), 0u);
    EXPECT_EQ(settings->ScriptCustomUserAgents(), std::nullopt);
}

TEST_F(ScriptSettingsViewModelTest, AddsAndRemovesCustomRules)
{
    settings->SetScriptCustomUserAgents(std::string("Keep\r\n\r\n# note\nkeep\nOther"));
    ScriptSettingsViewModel vm(settings);
    EXPECT_EQ(vm.CustomUserAgents(), (std::vector<std::string>{"Keep", "Other"}));

    vm.SetNewCustomUserAgent(std::string("  Firefox/  "));
    vm.AddCustomUserAgent();
    EXPECT_EQ(settings->ScriptCustomUserAgents(), "Keep\nOther\nFirefox/");
    EXPECT_EQ(vm.NewCustomUserAgent(), "");
    EXPECT_FALSE(vm.HasCustomUserAgentError());

    struct Case {
        const char* input;
        const char* error;
    } cases[] = {{"firefox/", "This UA rule already exists"},
                 {"   ", "Enter UA keyword, wildcard, or /regex/"},
                 {"# note", "Enter UA keyword, wildcard, or /regex/"}};
    for (const auto& c : cases) {
        vm.SetNewCustomUserAgent(std::string(c.input));
        vm.AddCustomUserAgent();
        EXPECT_EQ(vm.CustomUserAgentError(), c.error) << c.input;
        EXPECT_EQ(vm.NewCustomUserAgent(), c.input); // the typed text stays
    }
    vm.SetNewCustomUserAgent(std::string("/[/"));
    vm.AddCustomUserAgent();
    ASSERT_TRUE(vm.CustomUserAgentError());
    EXPECT_EQ(vm.CustomUserAgentError()->rfind("Invalid regular expression: ", 0), 0u);
    vm.SetNewCustomUserAgent(std::string("x"));
    EXPECT_FALSE(vm.HasCustomUserAgentError()); // typing clears the message

    vm.RemoveCustomUserAgent("firefox/"); // exact comparison
    EXPECT_EQ(vm.CustomUserAgents().size(), 3u);
    vm.RemoveCustomUserAgent("Keep");
    vm.RemoveCustomUserAgent("Other");
    vm.RemoveCustomUserAgent("Firefox/");
    EXPECT_EQ(settings->ScriptCustomUserAgents(), std::nullopt);
}

TEST_F(ScriptSettingsViewModelTest, TestsUserAgentsAgainstTheScope)
{
    settings->SetScriptInjectScopeMode(1);
    settings->SetScriptUserAgentPresets(2);
    ScriptSettingsViewModel vm(settings);
    vm.FillSampleUserAgent("chrome");
    EXPECT_TRUE(vm.TestUserAgentMatched());
    EXPECT_EQ(vm.TestUserAgentResultText(), "Matched: scripts will inject (Google Chrome)");
    for (const char* kind : {"steam", "edge"}) {
        vm.FillSampleUserAgent(kind);
        EXPECT_FALSE(vm.TestUserAgentMatched()) << kind;
        EXPECT_EQ(vm.TestUserAgentResultText(), "Not matched: scripts will not inject");
    }
    const std::string before = vm.TestUserAgentInput();
    vm.FillSampleUserAgent("Steam");
    EXPECT_EQ(vm.TestUserAgentInput(), before);

    settings->SetScriptCustomUserAgents(std::string("Firefox/"));
    vm.FillSampleUserAgent("firefox");
    EXPECT_EQ(vm.TestUserAgentResultText(), "Matched: scripts will inject (Firefox/)");
    settings->SetScriptInjectScopeMode(0);
    EXPECT_EQ(vm.TestUserAgentResultText(),
              "Matched: scripts will inject (All browsers and clients (no UA restriction))");
    vm.SetTestUserAgentInput(std::string("  "));
    EXPECT_FALSE(vm.TestUserAgentMatched()); // a blank input never matches
}

TEST_F(ScriptSettingsViewModelTest, MigratesTheOlderSteamOnlySwitchOnce)
{
    settings->SetIsOnlyWorkSteamBrowser(true);
    ScriptSettingsViewModel vm(settings);
    EXPECT_TRUE(vm.IsScopeSelected());
    EXPECT_TRUE(vm.PresetSteamBrowser());
    vm.ResetScope();
    ScriptSettingsViewModel again(settings);
    EXPECT_TRUE(again.IsScopeAll());
}

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator
