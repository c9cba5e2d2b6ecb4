// SPDX-License-Identifier: GPL-3.0-or-later
// The add-and-inspect dialog's view model: before a script is installed the user sees its name,
// version, source, size, warnings, match and exclude rules, permissions, connections, requires and
// raw header. It inspects through the script manager, keeps the one result everything shown is
// derived from, and on confirmation installs it through the script list service. Read-only, it
// shows the rules of an installed script. In review mode it shows an incoming update that the
// list service prepared; confirming then only answers the service's question.
//
// Threads: the UI thread only. Disposal cancels a running inspection or installation silently.
#pragma once

#include "plugins/accelerator/user-scripts/viewmodels/ScriptViewModels.h"

#include <QString>

namespace Veyra::Zentrix::Plugins::Accelerator {

class ScriptAddAndInspectViewModel : public Client::ViewModelBase
{
public:
    struct FileType {
        std::string Name;
        std::vector<std::string> Patterns;
        std::vector<std::string> MediaTypes;
    };
    static const std::vector<FileType>& ScriptFileTypes();

    ScriptAddAndInspectViewModel(std::shared_ptr<ScriptListService> service, std::shared_ptr<ScriptManager> manager,
                                 std::shared_ptr<Common::IToast> toast, bool isAddMode, bool wantsUrlBar);
    ~ScriptAddAndInspectViewModel() override;

    PropertyNotifier& PropertyChanged() noexcept { return notifier_; }

    // ---- state ----
    bool IsAddMode() const noexcept { return isAddMode_; }
    bool ShowUrlInputBar() const noexcept { return showUrlBar_; }
    const std::string& UrlInput() const noexcept { return urlInput_; }
    void SetUrlInput(std::optional<std::string> text);
    const std::optional<std::string>& ErrorMessage() const noexcept { return error_; }
    bool IsBusy() const noexcept { return busy_; }
    bool EnableAfterAdd() const noexcept { return enableAfterAdd_; }
    void SetEnableAfterAdd(bool value);
    bool CompileRequires() const noexcept { return compileRequires_; }
    void SetCompileRequires(bool value);
    const std::optional<ScriptInspectionResult>& Result() const noexcept { return result_; }

    // ---- derived ----
    std::string DialogTitle() const;
    bool ShowReadyHint() const;
    bool CanConfirmInstall() const;
    std::string ConfirmButtonText() const;
    bool HasError() const { return error_ && !error_->empty(); }
    bool HasResult() const { return result_.has_value(); }
    std::optional<std::string> ScriptIconUrl() const;
    std::string ScriptName() const;
    std::string ScriptVersion() const;
    std::string ScriptAuthor() const;
    std::string ScriptAuthorLine() const;
    std::string RunAt() const;
    const std::string& ScriptDescription() const;
    const std::string& SourceOriginLabel() const;
    const std::string& HomepageUrl() const;
    const std::string& DownloadUrl() const;
    const std::string& UpdateUrl() const;
    const std::string& HeaderPreview() const;
    std::string SizeDisplay() const;
    std::string InstallModeBadge() const;
    // The result stands for an installed script (a catalogue entry not installed yet does not).
    bool IsUpgradeOrReplace() const
    {
        return result_ && result_->ExistingScript && result_->ExistingScript->LocalId >= 1;
    }
    std::vector<ScriptRuleWarning> Warnings() const;
    // The lists whole, as the script names them (a view shows their start).
    const std::vector<std::string>& MatchRules() const;
    // The match rules that reach beyond one site, broadest first (ScriptMetadataParser::BroadRules),
    // judged once per inspection.
    const std::vector<std::string>& BroadMatchRules() const { return broadMatchRules_; }
    // The match rules in the order the question lists them: those that reach beyond one site
    // first (broadest first), then the others in the script's order.
    std::vector<std::string> MatchRulesBroadestFirst() const;
    const std::vector<std::string>& ExcludeRules() const;
    const std::vector<std::string>& Grants() const;
    const std::vector<std::string>& Connects() const;
    const std::vector<std::string>& Requires() const;
    bool HasPermissions() const { return HasGrants() || HasConnects(); }
    bool HasDescription() const;
    bool HasHomepageUrl() const;
    bool HasDownloadUrl() const;
    bool HasUpdateUrl() const;
    bool HasHeaderPreview() const;
    bool HasWarnings() const { return result_ && !result_->Warnings.empty(); }
    bool HasMatchRules() const { return result_ && !result_->EffectiveMatchRules.empty(); }
    bool HasExcludeRules() const { return result_ && !result_->ExcludeRules.empty(); }
    bool HasGrants() const { return result_ && !result_->Grants.empty(); }
    bool HasConnects() const { return result_ && !result_->Connects.empty(); }
    bool HasRequires() const { return result_ && !result_->Requires.empty(); }
    std::int32_t MatchRulesCount() const { return static_cast<std::int32_t>(MatchRules().size()); }
    std::int32_t ExcludeRulesCount() const { return static_cast<std::int32_t>(ExcludeRules().size()); }
    std::int32_t RequiresCount() const { return static_cast<std::int32_t>(Requires().size()); }

    // ---- hooks the page sets: the clipboard, the file picker, the browser ----
    using ReadClipboard = std::function<QCoro::Task<std::optional<std::string>>()>;
    using PickFile = std::function<QCoro::Task<std::optional<QString>>()>;
    using OpenAddress = std::function<bool(std::string address)>;
    using CopyText = std::function<void(std::string text)>;
    ReadClipboard ReadClipboardText;
    PickFile PickScriptFile;
    OpenAddress OpenBrowser;
    CopyText CopyToClipboard;
    // Raised by OpenScriptStore: the page closes the dialog and opens the workshop.
    std::function<void()> OpenScriptStoreRequested;

    // ---- operations ----
    QCoro::Task<> InspectFromUrlAsync(std::string url, Common::CancellationToken cancellation = {});
    QCoro::Task<> InspectFromFileAsync(QString path, Common::CancellationToken cancellation = {});
    QCoro::Task<> LoadInstalledScriptAsync(ScriptRecord script, Common::CancellationToken cancellation = {});
    // Shows an inspection made elsewhere (an update that the list service found) for review.
    void Review(ScriptInspectionResult incoming);
    // Installs the current result (in review mode: answers yes); true on success.
    QCoro::Task<bool> ConfirmInstallAsync(Common::CancellationToken cancellation = {});
    void PasteUrl(std::optional<std::string> clipboardText);

    // ---- commands of the dialog ----
    // Puts the clipboard's text, trimmed, into the address box (blank text changes nothing); the
    // inspection waits for the fetch button. A failure to read is shown as an error toast.
    QCoro::Task<> PasteUrlAsync();
    // Inspects the address in the box (the fetch button, or Enter in the box).
    QCoro::Task<> InspectUrlAsync();
    // Lets the user pick a script file and inspects it; nothing when none is picked.
    QCoro::Task<> PickLocalFileAsync();
    void OpenScriptCat();
    void OpenGreasyFork();
    void OpenScriptStore();
    // The summary's and the links' buttons: the homepage in the browser (web addresses only),
    // an address to the clipboard.
    bool OpenAddressInBrowser(const std::string& address);
    void CopyAddress(const std::string& text);

    void Dispose();
    bool IsDisposed() const noexcept { return disposed_; }

private:
    using Inspect = std::function<QCoro::Task<ScriptResponse<ScriptInspectionResult>>(Common::CancellationToken)>;
    QCoro::Task<> RunInspectionAsync(Inspect inspect, Common::CancellationToken cancellation,
                                     std::optional<std::string> address);
    void ApplyInspection(std::optional<ScriptInspectionResult> result, std::optional<std::string> error);
    void NotifyInspectionChanged();

    std::shared_ptr<ScriptListService> service_;
    std::shared_ptr<ScriptManager> manager_;
    std::shared_ptr<Common::IToast> toast_;
    bool isAddMode_;
    bool showUrlBar_;
    bool reviewOnly_ = false;
    std::string urlInput_;
    std::optional<std::string> error_;
    std::vector<std::string> broadMatchRules_;
    std::optional<ScriptInspectionResult> result_;
    bool busy_ = false;
    bool enableAfterAdd_ = true;
    bool compileRequires_ = true;
    bool disposed_ = false;
    Common::CancellationTokenSource lifetime_;
    PropertyNotifier notifier_;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
