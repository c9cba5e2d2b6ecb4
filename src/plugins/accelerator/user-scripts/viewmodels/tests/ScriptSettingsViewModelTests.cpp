// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/viewmodels/ScriptSettingsViewModel.h"

#include "plugins/accelerator/user-scripts/records/ScriptStrings.h"
#include "plugins/accelerator/user-scripts/records/ScriptUrls.h"

#include "AwaitTask.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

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

TEST_F(ScriptSettingsViewModelTest, JoinsTheScopesLabelsWithTheLanguagesListSeparator)
{
    // Chinese texts: the labels are joined with "、", never the English ", ".
    const std::map<std::string, std::string, std::less<>> chinese{
        {"Format_ListSeparator", "\u3001"},
        {"Script_Settings_Preset_Steam", "Steam \u5185\u7F6E\u6D4F\u89C8\u5668"},
        {"Script_Settings_Preset_Edge", "Microsoft Edge"},
        {"Script_ScopeSummary_CustomCountFormat", "\u81EA\u5B9A\u4E49 UA\uFF08{0}\uFF09"},
        {"Script_ScopeSummary_RestrictedFormat", "\u8303\u56F4\uFF1A{0}"}};
    ScriptStrings::SetLookup([&chinese](std::string_view key) -> std::optional<std::string> {
        const auto found = chinese.find(key);
        return found == chinese.end() ? std::nullopt : std::optional<std::string>(found->second);
    });
    struct Untable {
        ~Untable() { ScriptStrings::SetLookup({}); }
    } untable;
    ScriptSettingsViewModel vm(settings);
    vm.SetIsScopeSelected(true);
    vm.SetPresetSteamBrowser(true);
    vm.SetPresetEdge(true);
    settings->SetScriptCustomUserAgents(std::string("a\nb"));
    EXPECT_EQ(vm.ScopeSummary(), "\u8303\u56F4\uFF1ASteam \u5185\u7F6E\u6D4F\u89C8\u5668\u3001Microsoft "
                                 "Edge\u3001\u81EA\u5B9A\u4E49 UA\uFF08"
                                 "2\uFF09");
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

TEST_F(ScriptSettingsViewModelTest, QuickLinksOpenTheSitesTheWorkshopAndTheScriptsFolder)
{
    int workshops = 0;
    ScriptSettingsViewModel vm(settings, [&]() -> QCoro::Task<> {
        ++workshops;
        co_return;
    });
    std::vector<std::string> opened;
    vm.OpenBrowser = [&](std::string address) {
        opened.push_back(std::move(address));
        return false; // the result is ignored
    };
    const auto sites = ScriptSites::Current();
    auto moved = sites;
    moved.ScriptCatBaseUrl = "https://cat.example/";
    ScriptSites::SetCurrent(moved);
    vm.OpenScriptCat();
    ScriptSites::SetCurrent(sites);
    vm.OpenScriptCat();
    vm.OpenGreasyFork();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://cat.example/zh-CN", "https://scriptcat.org/zh-CN",
                                                "https://greasyfork.org/"}));
    LumoraTest::Await(vm.OpenScriptStoreAsync());
    EXPECT_EQ(workshops, 1);

    QTemporaryDir data;
    vm.DataDirectory = data.path().toStdString();
    std::vector<std::string> folders;
    std::vector<std::string> failures;
    vm.OpenFolderInFileManager = [&](const std::string& folder) { folders.push_back(folder); };
    vm.ReportFailure = [&](std::string_view operation, const std::exception_ptr&) { failures.emplace_back(operation); };
    vm.OpenScriptsDirectory();
    const auto scripts = std::filesystem::path(data.path().toStdString()) / "Scripts";
    EXPECT_TRUE(std::filesystem::is_directory(scripts));
    EXPECT_EQ(folders, std::vector<std::string>{scripts.string()});
    EXPECT_TRUE(failures.empty());

    // A file where the folder should be, and a file manager that fails: reported, not thrown.
    std::filesystem::remove(scripts);
    {
        std::FILE* f = std::fopen(scripts.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    vm.OpenScriptsDirectory();
    std::filesystem::remove(scripts);
    vm.OpenFolderInFileManager = [](const std::string&) { throw std::runtime_error("no file manager"); };
    vm.OpenScriptsDirectory();
    EXPECT_EQ(failures, (std::vector<std::string>{"OpenScriptsDirectory", "OpenScriptsDirectory"}));
    EXPECT_EQ(folders.size(), 1u);
}

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator
