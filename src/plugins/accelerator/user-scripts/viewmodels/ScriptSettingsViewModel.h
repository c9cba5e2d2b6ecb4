// SPDX-License-Identifier: GPL-3.0-or-later
// The script settings pane's view model: the feature switches, the injection scope (all user
// agents, or only those matching a browser preset or a custom rule), the custom rules with their
// validation, a user-agent tester and the reset of the scope. It keeps no settings of its own:
// it reads and writes the accelerator's settings and turns their changes into announcements.
// Threads: the UI thread only.
#pragma once

#include "plugins/accelerator/user-scripts/viewmodels/ScriptViewModels.h"

#include "plugins/accelerator/user-scripts/services/ScriptScopeSettings.h"

#include <exception>
#include <functional>

namespace Veyra::Zentrix::Plugins::Accelerator {

class ScriptSettingsViewModel : public Client::ViewModelBase
{
public:
    using OpenWorkshop = std::function<QCoro::Task<>()>;
    // Opens an address in the system browser; false when nothing could open it.
    using OpenAddress = std::function<bool(std::string address)>;
    // Shows a folder in the file manager; throws when it cannot.
    using OpenFolder = std::function<void(const std::string& folder)>;
    using ReportError = std::function<void(std::string_view operation, const std::exception_ptr& failure)>;

    // `openWorkshop` shows the workshop dialog (the script page passes its own).
    explicit ScriptSettingsViewModel(std::shared_ptr<IScriptScopeSettings> settings, OpenWorkshop openWorkshop = {});
    ~ScriptSettingsViewModel() override;

    PropertyNotifier& PropertyChanged() noexcept { return notifier_; }

    bool IsEnableScript() const { return settings_->IsEnableScript(); }
    void SetIsEnableScript(bool value) { settings_->SetIsEnableScript(value); }
    bool IsAutoCheckScriptUpdate() const { return settings_->IsAutoCheckScriptUpdate(); }
    void SetIsAutoCheckScriptUpdate(bool value) { settings_->SetIsAutoCheckScriptUpdate(value); }
    bool OnlyEnableProxyScript() const { return settings_->OnlyEnableProxyScript(); }
    void SetOnlyEnableProxyScript(bool value) { settings_->SetOnlyEnableProxyScript(value); }
    bool IsScopeAll() const { return settings_->ScriptInjectScopeMode() == 0; }
    void SetIsScopeAll(bool value);
    bool IsScopeSelected() const { return settings_->ScriptInjectScopeMode() == 1; }
    void SetIsScopeSelected(bool value);
    bool PresetSteamBrowser() const { return (settings_->ScriptUserAgentPresets() & 1u) != 0; }
    void SetPresetSteamBrowser(bool value) { SetPreset(1, value); }
    bool PresetChrome() const { return (settings_->ScriptUserAgentPresets() & 2u) != 0; }
    void SetPresetChrome(bool value) { SetPreset(2, value); }
    bool PresetEdge() const { return (settings_->ScriptUserAgentPresets() & 4u) != 0; }
    void SetPresetEdge(bool value) { SetPreset(4, value); }
    bool IsScopeEmptyWarning() const;
    std::string ScopeSummary() const;

    const std::vector<std::string>& CustomUserAgents() const noexcept { return customRules_; }
    bool HasCustomUserAgents() const { return !customRules_.empty(); }
    const std::string& NewCustomUserAgent() const noexcept { return newRule_; }
    void SetNewCustomUserAgent(std::optional<std::string> text);
    const std::optional<std::string>& CustomUserAgentError() const noexcept { return ruleError_; }
    bool HasCustomUserAgentError() const;
    const std::string& TestUserAgentInput() const noexcept { return testInput_; }
    void SetTestUserAgentInput(std::optional<std::string> text);
    bool HasTestUserAgentInput() const;
    bool TestUserAgentMatched() const noexcept { return testMatched_; }
    const std::string& TestUserAgentResultText() const noexcept { return testResult_; }

    void SetPreset(std::uint32_t preset, bool enabled);
    void AddCustomUserAgent();
    void RemoveCustomUserAgent(const std::string& rule);
    void ResetScope();
    void FillSampleUserAgent(std::string_view kind);

    // ---- the quick links ----
    // The accelerator's data folder, which holds "Scripts".
    std::string DataDirectory;
    OpenAddress OpenBrowser;
    OpenFolder OpenFolderInFileManager;
    ReportError ReportFailure;
    // ScriptCat's Chinese-language home page and Greasy Fork's home page, from the site settings.
    static std::string ScriptCatHomeAddress();
    static std::string GreasyForkHomeAddress();
    void OpenScriptCat();
    void OpenGreasyFork();
    QCoro::Task<> OpenScriptStoreAsync();
    // Creates the scripts folder when missing and shows it; failures go to ReportFailure.
    void OpenScriptsDirectory();

private:
    void LoadCustomRules(const std::optional<std::string>& text);
    void NotifyScopeChanged();
    void NotifyTestResult();
    void SetCustomUserAgentError(std::optional<std::string> error);

    std::shared_ptr<IScriptScopeSettings> settings_;
    OpenWorkshop openWorkshop_;
    std::size_t token_ = 0;
    std::vector<std::string> customRules_;
    std::string newRule_;
    std::optional<std::string> ruleError_;
    std::string testInput_;
    bool testMatched_ = false;
    std::string testResult_;
    PropertyNotifier notifier_;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
