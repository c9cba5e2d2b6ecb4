// SPDX-License-Identifier: GPL-3.0-or-later
// The view models of the script list page: one row per installed script (ScriptItemViewModel)
// and the page (ScriptPageViewModel) with its filter tabs, search, counts, texts and commands.
// Plain C++ objects that the page's QObject adapter binds to; each announces its changed
// properties by name (the QML names start with a lower-case letter).
//
// The page follows the script list service: every change of the list rebuilds the rows (an
// unchanged record keeps its row), every stored update result reaches its row. Dialogs, message
// boxes, the clipboard and the browser are function-valued properties that the page sets, so
// that the view models stay testable without a window.
//
// Threads: the UI thread only, like the service.
#pragma once

#include "plugins/accelerator/user-scripts/services/ScriptListService.h"

#include "ui-kit/view-models/ViewModels.h"

#include "common/core/common/CancellationToken.h"
#include "common/core/toast/IToast.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

// Property-change announcements by name.
class PropertyNotifier
{
public:
    using Handler = std::function<void(std::string_view property)>;
    std::size_t Subscribe(Handler handler)
    {
        handlers_.emplace_back(++last_, std::move(handler));
        return last_;
    }
    void Unsubscribe(std::size_t token)
    {
        std::erase_if(handlers_, [token](const auto& e) { return e.first == token; });
    }
    void Raise(std::string_view property) const
    {
        const auto handlers = handlers_;
        for (const auto& [token, handler] : handlers)
            handler(property);
    }

private:
    std::vector<std::pair<std::size_t, Handler>> handlers_;
    std::size_t last_ = 0;
};

class ScriptAddAndInspectViewModel;
class ScriptStorePageViewModel;

// The content height of the add-and-inspect dialog and of the workshop dialog shown in a window
// `hostHeight` high (0: not known yet).
double ScriptInspectDialogContentHeight(double hostHeight);
double ScriptStoreDialogContentHeight(double hostHeight);

// The author line of a script: "Author: {0}" of the tables, "None" for a script that names none.
std::string ScriptAuthorLine(const std::string& author);

// What a view shows of the texts a script's author chose, at any length: a name or a line cut to
// ShownNameBytes, a description, an address or one rule to ShownTextBytes, a list as its first
// ShownListCount entries and a line counting the others. The whole stays in the records (and the
// raw header can be copied whole).
inline constexpr std::size_t ShownNameBytes = 256;
inline constexpr std::size_t ShownTextBytes = 4096;
inline constexpr std::size_t ShownListCount = 50;
// "… and {n} more" for the entries of a list of `count` past the first ShownListCount; empty for
// a list shown whole.
std::string ScriptMoreValues(std::size_t count);
// The start of a script's text as a view shows it: at most `maxBytes` bytes (ShownNameBytes or
// ShownTextBytes), cut at a character and ended with "…" when longer.
std::string ShownScriptText(std::string_view text, std::size_t maxBytes);

// "No match rules", or "{n} match rules"; the tooltip lists the rules one per line (the first
// ShownListCount of them).
std::string ScriptMatchSummary(const WebService::ScriptDTO& script);
std::string ScriptMatchTooltip(const WebService::ScriptDTO& script);
// "New v{0}" and "Update" / "Update to v{0}" of a newer version.
std::string ScriptNewVersionBadge(const std::optional<std::string>& newVersion);
std::string ScriptUpdateButtonTooltip(const std::optional<std::string>& newVersion);

class ScriptItemViewModel
{
public:
    ScriptItemViewModel(ScriptRecord model, std::shared_ptr<ScriptListService> service);
    ~ScriptItemViewModel();
    ScriptItemViewModel(const ScriptItemViewModel&) = delete;
    ScriptItemViewModel& operator=(const ScriptItemViewModel&) = delete;

    const ScriptRecord& Model() const noexcept { return model_; }
    PropertyNotifier& PropertyChanged() noexcept { return notifier_; }

    std::string Name() const;
    std::optional<std::string> IconUrl() const;
    std::string AuthorName() const;
    std::string AuthorLine() const { return ScriptAuthorLine(AuthorName()); }
    std::string Describe() const;
    bool HasDescription() const;
    std::string VersionDisplay() const;
    bool IsUpdate() const;
    std::optional<std::string> NewVersion() const;
    std::string NewVersionBadge() const;
    std::string UpdateButtonTooltip() const;
    bool IsEnabled() const;
    // Switches the script on or off; the service stores the state.
    void SetIsEnabled(bool enabled);
    bool IsLoading() const;
    bool IsCheckingUpdate() const noexcept { return checking_; }
    void SetIsCheckingUpdate(bool checking);
    bool IsBusy() const;
    std::string SourceLink() const;
    std::string SourceLabel() const;
    bool IsExternalMarketSource() const;
    std::string MatchSummary() const;
    std::string MatchTooltip() const;
    bool HasRemoteUpdateLink() const;
    std::string CopyableLink() const;
    bool HasCopyableLink() const;
    const std::string& UpdateStatusText() const noexcept { return updateStatusText_; }
    void SetUpdateStatusText(std::string text);
    bool HasUpdateStatusText() const;

    void ApplyUpdateResult(const ScriptUpdateCheckResult& result);
    // The record changed one of its flags (Disable, IsLoading, IsUpdate).
    void OnModelPropertyChanged(std::string_view property);
    void NotifyVersionChanged();

private:
    ScriptRecord model_;
    std::shared_ptr<ScriptListService> service_;
    std::size_t resultToken_ = 0;
    bool checking_ = false;
    std::string updateStatusText_;
    PropertyNotifier notifier_;
};

using ScriptItem = std::shared_ptr<ScriptItemViewModel>;

class ScriptPageViewModel : public Client::ViewModelBase
{
public:
    // Shows the add-and-inspect dialog for an inspector; true when the user confirmed it and the
    // inspector's ConfirmInstallAsync succeeded.
    using ShowInspection = std::function<QCoro::Task<bool>(std::shared_ptr<ScriptAddAndInspectViewModel> inspector)>;
    // Asks a question (OK and Cancel); true for OK.
    using AskQuestion = std::function<QCoro::Task<bool>(std::string question)>;
    using CopyText = std::function<void(std::string text)>;
    using OpenAddress = std::function<bool(std::string address)>;
    using ReadClipboard = std::function<QCoro::Task<std::optional<std::string>>()>;
    // Lets the user pick a script file; none when nothing was picked.
    using PickFile = std::function<QCoro::Task<std::optional<QString>>()>;
    // Starts a text editor on a file and returns at once.
    using OpenFile = std::function<void(const QString& path)>;
    using ShowWorkshop = std::function<QCoro::Task<>(std::shared_ptr<ScriptStorePageViewModel> store)>;
    using MakeWorkshop = std::function<std::shared_ptr<ScriptStorePageViewModel>()>;

    ScriptPageViewModel(std::shared_ptr<ScriptListService> service, std::shared_ptr<ScriptManager> manager,
                        std::shared_ptr<Common::IToast> toast);
    ~ScriptPageViewModel() override;

    PropertyNotifier& PropertyChanged() noexcept { return notifier_; }

    // ---- the lists ----
    const std::vector<ScriptRecord>& ProxyScripts() const noexcept { return sortedRecords_; }
    const std::vector<ScriptItem>& AllScripts() const noexcept { return allScripts_; }
    const std::vector<ScriptItem>& FilteredScripts() const noexcept { return filtered_; }

    const std::string& SearchText() const noexcept { return searchText_; }
    void SetSearchText(std::optional<std::string> text);
    const std::string& QuickUrlText() const noexcept { return quickUrlText_; }
    void SetQuickUrlText(std::optional<std::string> text);
    std::int32_t SelectedFilterIndex() const noexcept { return filterIndex_; }
    void SetSelectedFilterIndex(std::int32_t index);
    bool IsCheckingUpdates() const noexcept { return checkingUpdates_; }
    bool IsUpdatingAll() const noexcept { return updatingAll_; }
    bool CanRunBatch() const noexcept { return !checkingUpdates_ && !updatingAll_; }

    // ---- counts and texts ----
    std::int32_t TotalScriptCount() const;
    std::int32_t EnabledScriptCount() const;
    std::int32_t AvailableUpdateCount() const;
    bool HasAvailableUpdates() const { return AvailableUpdateCount() > 0; }
    bool HasAnyScripts() const { return TotalScriptCount() > 0; }
    // Whether the core script is installed.
    bool HasCoreScript() const;
    bool IsFilteredEmpty() const { return TotalScriptCount() >= 1 && filtered_.empty(); }
    bool IsCompletelyEmpty() const { return TotalScriptCount() < 1; }
    bool ShowRestartProxyHint() const;
    std::string TotalCountText() const;
    std::string EnabledCountText() const;
    std::string UpdatesCountText() const;
    std::string UpdateBannerMessage() const;
    const std::optional<std::string>& LastUpdateCheckSummary() const noexcept { return lastSummary_; }
    bool HasLastUpdateCheckSummary() const;

    // ---- hooks set by the page ----
    ShowInspection ShowInspectDialogAsync;
    // Closes the open add-and-inspect dialog as cancelled.
    std::function<void()> CloseInspectDialog;
    AskQuestion AskAsync;
    CopyText CopyToClipboard;
    OpenAddress OpenBrowser;
    ReadClipboard ReadClipboardText;
    PickFile PickScriptFile;
    OpenFile OpenInTextEditor;
    // The workshop: shown only to a user signed in to the web service, else the sign-in is offered.
    std::function<bool()> IsSignedIn;
    std::function<void()> ShowSignIn;
    MakeWorkshop CreateScriptStore;
    ShowWorkshop ShowScriptStoreDialogAsync;

    // ---- commands ----
    void ClearFilter();
    // Shows an inspector (its first inspection started without waiting); disposes it afterwards.
    QCoro::Task<bool> ShowInspectorAsync(std::shared_ptr<ScriptAddAndInspectViewModel> inspector,
                                         std::function<QCoro::Task<>(ScriptAddAndInspectViewModel&)> start = {});
    QCoro::Task<bool> OpenAddFromUrlDialogAsync();
    QCoro::Task<> QuickInspectUrlAsync();
    QCoro::Task<bool> AddFromFileAsync(QString path);
    // Puts the clipboard's text, trimmed, into the quick address box; blank text changes nothing.
    QCoro::Task<> PasteQuickUrlAsync();
    // Asks for a local file and shows it for adding; nothing when the user picks none.
    QCoro::Task<> AddNewScriptAsync();
    // Opens the script's file in a text editor, then offers to refresh the cached copy; a script
    // whose file is gone is offered for deletion instead.
    QCoro::Task<> EditScriptAsync(ScriptItem item);
    QCoro::Task<> OpenScriptStoreAsync();
    QCoro::Task<> InspectScriptRulesAsync(ScriptItem item);
    // The service's question before an update that changes what the user agreed to: the
    // incoming version is shown in the dialog for review.
    ScriptListService::ConfirmInstall ConfirmUpdate();
    // Installs the core script at the user's request, after its rules were shown.
    QCoro::Task<> InstallCoreScriptAsync();
    QCoro::Task<> CheckAllUpdatesAsync();
    QCoro::Task<> CheckSingleUpdateAsync(ScriptItem item);
    QCoro::Task<> UpdateScriptItemAsync(ScriptItem item);
    QCoro::Task<> UpdateAllScriptsAsync();
    QCoro::Task<> RefreshAllScriptsAsync();
    QCoro::Task<> RefreshScriptAsync(ScriptItem item);
    QCoro::Task<> DeleteScriptAsync(ScriptItem item, std::string question);
    void CopyScriptLink(const ScriptItem& item);
    bool OpenScriptHome(const ScriptItem& item);
    // Runs an item command: nothing for an absent or busy item; failures go to the reporter.
    QCoro::Task<> RunItemCommand(ScriptItem item, std::function<QCoro::Task<>(ScriptItem)> action);
    // Reports a command's failure: ignored after disposal and for cancellations.
    void ShowCommandError(const std::exception_ptr& failure);

    // The item predicate of a search text and a filter tab.
    static std::function<bool(const ScriptItemViewModel&)> CreateFilter(std::string_view searchText,
                                                                        std::int32_t filterIndex);

    void Dispose();
    bool IsDisposed() const noexcept { return disposed_; }

private:
    // A dialog's view model with the page's clipboard, file picker, browser and workshop.
    std::shared_ptr<ScriptAddAndInspectViewModel> MakeInspector(bool addMode, bool wantsUrlBar);
    void RebuildItems();
    void Refilter();
    bool ScriptFileExists(const ScriptItemViewModel& item) const;
    void NotifyCounts();
    void NotifyEmptyState();
    void SetCheckingUpdates(bool value);
    void SetUpdatingAll(bool value);
    void SetLastUpdateCheckSummary(std::optional<std::string> text);
    void Toast(Common::ToastIcon icon, const std::string& text);

    std::shared_ptr<ScriptListService> service_;
    std::shared_ptr<ScriptManager> manager_;
    std::shared_ptr<Common::IToast> toast_;
    Common::CancellationTokenSource lifetime_;
    std::size_t listToken_ = 0;
    std::size_t resultToken_ = 0;
    std::vector<ScriptRecord> sortedRecords_;
    std::vector<ScriptItem> allScripts_;
    std::vector<ScriptItem> filtered_;
    std::string searchText_;
    std::string quickUrlText_;
    std::int32_t filterIndex_ = 0;
    bool checkingUpdates_ = false;
    bool updatingAll_ = false;
    std::optional<std::string> lastSummary_;
    bool lastDirty_ = false;
    bool disposed_ = false;
    PropertyNotifier notifier_;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
