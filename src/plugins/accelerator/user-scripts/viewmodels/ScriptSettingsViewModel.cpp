// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/viewmodels/ScriptSettingsViewModel.h"

#include "plugins/accelerator/user-scripts/records/ScriptStrings.h"
#include "plugins/accelerator/user-scripts/records/ScriptUrls.h"
#include "plugins/accelerator/user-scripts/records/ScriptUserAgentMatcher.h"
#include "plugins/accelerator/user-scripts/records/UnicodeText.h"

#include "common/base/system/Ascii.h"

#include <filesystem>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

std::string JoinRules(const std::vector<std::string>& rules)
{
    std::string text;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (i != 0)
            text.push_back('\n');
        text += rules[i];
    }
    return text;
}

} // namespace

ScriptSettingsViewModel::ScriptSettingsViewModel(std::shared_ptr<IScriptScopeSettings> settings,
                                                 OpenWorkshop openWorkshop)
    : settings_(std::move(settings)), openWorkshop_(std::move(openWorkshop))
{
    settings_->MigrateScriptScope();
    token_ = settings_->Subscribe([this](std::string_view key) {
        if (key == "IsEnableScript" || key == "IsAutoCheckScriptUpdate" || key == "OnlyEnableProxyScript")
            notifier_.Raise(key);
        else if (key == "ScriptInjectScopeMode" || key == "ScriptUserAgentPresets")
            NotifyScopeChanged();
        else if (key == "ScriptCustomUserAgents")
            LoadCustomRules(settings_->ScriptCustomUserAgents());
    });
    LoadCustomRules(settings_->ScriptCustomUserAgents());
    SetInitialized();
}

ScriptSettingsViewModel::~ScriptSettingsViewModel()
{
    settings_->Unsubscribe(token_);
}

void ScriptSettingsViewModel::SetIsScopeAll(bool value)
{
    if (value)
        settings_->SetScriptInjectScopeMode(0);
}

void ScriptSettingsViewModel::SetIsScopeSelected(bool value)
{
    if (value)
        settings_->SetScriptInjectScopeMode(1);
}

void ScriptSettingsViewModel::SetPreset(std::uint32_t preset, bool enabled)
{
    const std::uint32_t current = settings_->ScriptUserAgentPresets();
    settings_->SetScriptUserAgentPresets(enabled ? (current | preset) : (current & ~preset));
}

bool ScriptSettingsViewModel::IsScopeEmptyWarning() const
{
    return IsScopeSelected() && (settings_->ScriptUserAgentPresets() & 7u) == 0 && customRules_.empty();
}

std::string ScriptSettingsViewModel::ScopeSummary() const
{
    if (IsScopeAll())
        return ScriptStrings::Get("Script_ScopeSummary_All");
    if (IsScopeEmptyWarning())
        return ScriptStrings::Get("Script_ScopeSummary_None");
    std::vector<std::string> labels;
    if (PresetSteamBrowser())
        labels.push_back(ScriptStrings::Get("Script_Settings_Preset_Steam"));
    if (PresetChrome())
        labels.push_back(ScriptStrings::Get("Script_Settings_Preset_Chrome"));
    if (PresetEdge())
        labels.push_back(ScriptStrings::Get("Script_Settings_Preset_Edge"));
    if (!customRules_.empty())
        labels.push_back(
            ScriptStrings::Format("Script_ScopeSummary_CustomCountFormat", std::to_string(customRules_.size())));
    // ", " in English, "、" in Chinese.
    const std::string separator = ScriptStrings::Get("Format_ListSeparator");
    std::string joined;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i != 0)
            joined += separator;
        joined += labels[i];
    }
    return ScriptStrings::Format("Script_ScopeSummary_RestrictedFormat", joined);
}

void ScriptSettingsViewModel::LoadCustomRules(const std::optional<std::string>& text)
{
    customRules_ = ScriptUserAgentMatcher::ParseCustomRules(text);
    notifier_.Raise("CustomUserAgents");
    notifier_.Raise("HasCustomUserAgents");
    NotifyScopeChanged();
}

void ScriptSettingsViewModel::NotifyScopeChanged()
{
    for (const char* name : {"IsScopeAll", "IsScopeSelected", "PresetSteamBrowser", "PresetChrome", "PresetEdge",
                             "IsScopeEmptyWarning", "ScopeSummary"})
        notifier_.Raise(name);
    NotifyTestResult();
}

void ScriptSettingsViewModel::NotifyTestResult()
{
    const std::string input(Text::Trim(testInput_));
    const auto result = ScriptUserAgentMatcher::Evaluate(input, settings_->ScriptInjectScopeMode(),
                                                         settings_->ScriptUserAgentPresets(), &customRules_, false);
    std::string label = result.Label.value_or(std::string());
    if (label == "All")
        label = ScriptStrings::Get("Script_Settings_ScopeModeAll");
    else if (label == "SteamBrowser")
        label = ScriptStrings::Get("Script_Settings_Preset_Steam");
    else if (label == "Chrome")
        label = ScriptStrings::Get("Script_Settings_Preset_Chrome");
    else if (label == "Edge")
        label = ScriptStrings::Get("Script_Settings_Preset_Edge");
    testMatched_ = !Text::IsBlank(testInput_) && result.IsMatch;
    testResult_ = testMatched_ ? ScriptStrings::Format("Script_Settings_UaTesterMatch", label)
                               : ScriptStrings::Get("Script_Settings_UaTesterNoMatch");
    notifier_.Raise("TestUserAgentMatched");
    notifier_.Raise("TestUserAgentResultText");
}

void ScriptSettingsViewModel::SetNewCustomUserAgent(std::optional<std::string> text)
{
    std::string value = text.value_or(std::string());
    if (value != newRule_) {
        newRule_ = std::move(value);
        notifier_.Raise("NewCustomUserAgent");
    }
    SetCustomUserAgentError(std::nullopt);
}

void ScriptSettingsViewModel::SetCustomUserAgentError(std::optional<std::string> error)
{
    if (error != ruleError_) {
        ruleError_ = std::move(error);
        notifier_.Raise("CustomUserAgentError");
    }
    notifier_.Raise("HasCustomUserAgentError");
}

bool ScriptSettingsViewModel::HasCustomUserAgentError() const
{
    return ruleError_ && !Text::IsBlank(*ruleError_);
}

void ScriptSettingsViewModel::SetTestUserAgentInput(std::optional<std::string> text)
{
    std::string value = text.value_or(std::string());
    if (value != testInput_) {
        testInput_ = std::move(value);
        notifier_.Raise("TestUserAgentInput");
    }
    notifier_.Raise("HasTestUserAgentInput");
    NotifyTestResult();
}

bool ScriptSettingsViewModel::HasTestUserAgentInput() const
{
    return !Text::IsBlank(testInput_);
}

void ScriptSettingsViewModel::AddCustomUserAgent()
{
    std::string normalized;
    std::optional<std::string> error;
    if (ScriptUserAgentMatcher::TryValidateCustomRule(newRule_, normalized, error)) {
        const bool duplicate = std::any_of(customRules_.begin(), customRules_.end(), [&](const std::string& rule) {
            return Common::Ascii::EqualsIgnoreCase(rule, normalized);
        });
        if (duplicate) {
            error = ScriptStrings::Get("Script_Settings_CustomUaDuplicate");
        } else {
            std::vector<std::string> rules = customRules_;
            rules.push_back(normalized);
            settings_->SetScriptCustomUserAgents(JoinRules(rules)); // reloads the list at once
            SetNewCustomUserAgent(std::string());
            error.reset();
        }
    }
    SetCustomUserAgentError(std::move(error));
}

void ScriptSettingsViewModel::RemoveCustomUserAgent(const std::string& rule)
{
    std::vector<std::string> rules;
    std::copy_if(customRules_.begin(), customRules_.end(), std::back_inserter(rules),
                 [&](const std::string& r) { return r != rule; });
    const std::string text = JoinRules(rules);
    settings_->SetScriptCustomUserAgents(text.empty() ? std::nullopt : std::optional(text));
}

void ScriptSettingsViewModel::ResetScope()
{
    settings_->SetScriptInjectScopeMode(0);
    settings_->SetScriptUserAgentPresets(0);
    settings_->SetScriptCustomUserAgents(std::nullopt);
    if (!newRule_.empty()) {
        newRule_.clear();
        notifier_.Raise("NewCustomUserAgent");
    }
    SetCustomUserAgentError(std::nullopt);
}

void ScriptSettingsViewModel::FillSampleUserAgent(std::string_view kind)
{
    std::string sample = testInput_;
    if (kind == "steam")
        sample = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 "
                 "Safari/537.36 Valve Steam Client";
    else if (kind == "chrome")
        sample = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 "
                 "Safari/537.36";
    else if (kind == "edge")
        sample = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 "
                 "Safari/537.36 Edg/131.0.0.0";
    else if (kind == "firefox")
        sample = "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:133.0) Gecko/20100101 Firefox/133.0";
    SetTestUserAgentInput(sample);
}

} // namespace Veyra::Zentrix::Plugins::Accelerator

namespace Veyra::Zentrix::Plugins::Accelerator {

std::string ScriptSettingsViewModel::ScriptCatHomeAddress()
{
    std::string base = ScriptSites::Current().ScriptCatBaseUrl;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + "/zh-CN";
}

std::string ScriptSettingsViewModel::GreasyForkHomeAddress()
{
    std::string base = ScriptSites::Current().GreasyForkBaseUrl;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + "/";
}

void ScriptSettingsViewModel::OpenScriptCat()
{
    if (OpenBrowser)
        (void)OpenBrowser(ScriptCatHomeAddress());
}

void ScriptSettingsViewModel::OpenGreasyFork()
{
    if (OpenBrowser)
        (void)OpenBrowser(GreasyForkHomeAddress());
}

QCoro::Task<> ScriptSettingsViewModel::OpenScriptStoreAsync()
{
    if (openWorkshop_)
        co_await openWorkshop_();
}

void ScriptSettingsViewModel::OpenScriptsDirectory()
{
    try {
        if (DataDirectory.empty())
            throw std::runtime_error("The accelerator has no data folder.");
        const auto folder = std::filesystem::path(DataDirectory) / "Scripts";
        std::filesystem::create_directories(folder);
        if (!OpenFolderInFileManager)
            throw std::runtime_error("No file manager is available to show " + folder.string() + ".");
        OpenFolderInFileManager(folder.string());
    } catch (...) {
        if (ReportFailure)
            ReportFailure("OpenScriptsDirectory", std::current_exception());
    }
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
