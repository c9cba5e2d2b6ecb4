// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/viewmodels/ScriptViewModels.h"
#include "plugins/accelerator/user-scripts/viewmodels/ScriptStoreViewModels.h"

#include <QFileInfo>

#include "plugins/accelerator/user-scripts/viewmodels/ScriptAddAndInspectViewModel.h"

#include "plugins/accelerator/user-scripts/records/ScriptStrings.h"
#include "plugins/accelerator/user-scripts/records/ScriptVersionComparer.h"
#include "plugins/accelerator/user-scripts/records/UnicodeText.h"

#include "common/base/system/Ascii.h"
#include "common/base/system/Exceptions.h"

#include <QString>

#include <algorithm>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

// A token captured by value in the start functions of the inspectors.
struct CancellationTokenHolder {
    Common::CancellationToken Token;
};

std::string ItemText(const std::optional<std::string>& text)
{
    return text.value_or(std::string());
}

bool IsWebAddress(const std::optional<std::string>& text)
{
    return ScriptUrlResolver::TryGetHttpUri(text).has_value();
}

bool RecordBefore(const WebService::ScriptDTO& a, const WebService::ScriptDTO& b)
{
    if (a.Order != b.Order)
        return a.Order < b.Order;
    return ItemText(a.Name) < ItemText(b.Name);
}

} // namespace

double ScriptInspectDialogContentHeight(double hostHeight)
{
    return hostHeight > 0 ? std::clamp(hostHeight - 210, 340.0, 490.0) : 460;
}

double ScriptStoreDialogContentHeight(double hostHeight)
{
    return hostHeight > 0 ? std::clamp(hostHeight - 200, 360.0, 500.0) : 480;
}

std::string ScriptAuthorLine(const std::string& author)
{
    return ScriptStrings::Format("Plugin_Author",
                                 Text::IsBlank(author) ? ScriptStrings::Get("Script_Inspect_None") : author);
}

std::string ScriptMatchSummary(const WebService::ScriptDTO& script)
{
    const auto rules = script.MatchDomainNamesArray();
    if (rules.empty())
        return ScriptStrings::Get("Script_NoMatchRules");
    return ScriptStrings::FormatCount("Script_MatchRulesSummaryFormat", rules.size());
}

std::string ShownScriptText(std::string_view text, std::size_t maxBytes)
{
    return Text::ShownStart(text, maxBytes);
}

std::string ScriptMoreValues(std::size_t count)
{
    return count > ShownListCount
               ? ScriptStrings::Format("Script_Inspect_MoreValues", std::to_string(count - ShownListCount))
               : std::string();
}

std::string ScriptMatchTooltip(const WebService::ScriptDTO& script)
{
    const auto rules = script.MatchDomainNamesArray();
    if (rules.empty())
        return ScriptMatchSummary(script);
    std::string text;
    for (std::size_t i = 0; i < rules.size() && i < ShownListCount; ++i) {
        if (i != 0)
            text += "\r\n";
        text += Text::ShownStart(rules[i], ShownTextBytes);
    }
    if (const std::string more = ScriptMoreValues(rules.size()); !more.empty())
        text += "\r\n" + more;
    return text;
}

std::string ScriptNewVersionBadge(const std::optional<std::string>& newVersion)
{
    return ScriptStrings::Format("Script_NewVersionBadgeFormat",
                                 ScriptVersionComparer::TrimVersionPrefix(newVersion.value_or(std::string())));
}

std::string ScriptUpdateButtonTooltip(const std::optional<std::string>& newVersion)
{
    if (!newVersion || Text::IsBlank(*newVersion))
        return ScriptStrings::Get("Script_UpdateNow");
    return ScriptStrings::Format("Script_UpdateToVersionFormat", ScriptVersionComparer::TrimVersionPrefix(*newVersion));
}

// ---- ScriptItemViewModel ----

ScriptItemViewModel::ScriptItemViewModel(ScriptRecord model, std::shared_ptr<ScriptListService> service)
    : model_(std::move(model)), service_(std::move(service))
{
    resultToken_ = service_->SubscribeUpdateResultChanged(
        [this](const ScriptUpdateCheckResult& result) { ApplyUpdateResult(result); });
    if (const auto result = service_->GetScriptUpdateResult(model_))
        ApplyUpdateResult(*result);
}

ScriptItemViewModel::~ScriptItemViewModel()
{
    service_->Unsubscribe(resultToken_);
}

std::string ScriptItemViewModel::Name() const
{
    return ItemText(model_->Name);
}
std::optional<std::string> ScriptItemViewModel::IconUrl() const
{
    return model_->IconUrl;
}
std::string ScriptItemViewModel::AuthorName() const
{
    return ItemText(model_->AuthorName);
}
std::string ScriptItemViewModel::Describe() const
{
    return ItemText(model_->Describe);
}
bool ScriptItemViewModel::HasDescription() const
{
    return !Text::IsBlank(Describe());
}
std::string ScriptItemViewModel::VersionDisplay() const
{
    return ScriptVersionComparer::FormatVersionDisplay(model_->Version);
}
bool ScriptItemViewModel::IsUpdate() const
{
    return model_->IsUpdate;
}
std::optional<std::string> ScriptItemViewModel::NewVersion() const
{
    return model_->NewVersion;
}
std::string ScriptItemViewModel::NewVersionBadge() const
{
    return ScriptNewVersionBadge(model_->NewVersion);
}
std::string ScriptItemViewModel::UpdateButtonTooltip() const
{
    return ScriptUpdateButtonTooltip(model_->NewVersion);
}
bool ScriptItemViewModel::IsEnabled() const
{
    return !model_->Disable;
}
void ScriptItemViewModel::SetIsEnabled(bool enabled)
{
    if (model_->Disable == !enabled)
        return;
    model_->Disable = !enabled;
    OnModelPropertyChanged("Disable");
    service_->SaveEnabledStateAsync(model_); // runs on; failures are logged by the service
}
bool ScriptItemViewModel::IsLoading() const
{
    return model_->IsLoading;
}
void ScriptItemViewModel::SetIsCheckingUpdate(bool checking)
{
    if (checking_ == checking)
        return;
    checking_ = checking;
    notifier_.Raise("IsCheckingUpdate");
    notifier_.Raise("IsBusy");
}
bool ScriptItemViewModel::IsBusy() const
{
    return model_->IsLoading || checking_;
}
std::string ScriptItemViewModel::SourceLink() const
{
    return ItemText(model_->SourceLink);
}
std::string ScriptItemViewModel::SourceLabel() const
{
    return ScriptExternalLinks::GetSourceLabel(ScriptUrlResolver::Classify(model_.get(), std::nullopt));
}
bool ScriptItemViewModel::IsExternalMarketSource() const
{
    const auto kind = ScriptUrlResolver::Classify(model_.get(), std::nullopt);
    return kind == ScriptSourceKind::ScriptCat || kind == ScriptSourceKind::GreasyFork;
}
std::string ScriptItemViewModel::MatchSummary() const
{
    return ScriptMatchSummary(*model_);
}
std::string ScriptItemViewModel::MatchTooltip() const
{
    return ScriptMatchTooltip(*model_);
}
bool ScriptItemViewModel::HasRemoteUpdateLink() const
{
    return model_->Id.has_value() || IsWebAddress(model_->UpdateLink) || IsWebAddress(model_->DownloadLink) ||
           ScriptUrlResolver::CanResolveScriptLink(model_->SourceLink);
}
std::string ScriptItemViewModel::CopyableLink() const
{
    for (const auto* link : {&model_->UpdateLink, &model_->DownloadLink, &model_->SourceLink}) {
        if (IsWebAddress(*link))
            return **link;
    }
    return {};
}
bool ScriptItemViewModel::HasCopyableLink() const
{
    return !CopyableLink().empty();
}
void ScriptItemViewModel::SetUpdateStatusText(std::string text)
{
    if (text != updateStatusText_) {
        updateStatusText_ = std::move(text);
        notifier_.Raise("UpdateStatusText");
    }
    notifier_.Raise("HasUpdateStatusText");
}
bool ScriptItemViewModel::HasUpdateStatusText() const
{
    return !Text::IsBlank(updateStatusText_);
}

void ScriptItemViewModel::ApplyUpdateResult(const ScriptUpdateCheckResult& result)
{
    if (result.Script != model_)
        return;
    switch (result.Status) {
    case ScriptUpdateCheckStatus::UpToDate:
        SetUpdateStatusText(ScriptStrings::Get("Script_UpdateStatus_Latest"));
        break;
    case ScriptUpdateCheckStatus::UpdateAvailable:
        SetUpdateStatusText(ScriptStrings::Format(
            "Script_UpdateStatus_Updatable", ScriptVersionComparer::TrimVersionPrefix(ItemText(result.RemoteVersion))));
        break;
    case ScriptUpdateCheckStatus::NoUpdateUrl:
        SetUpdateStatusText(ScriptStrings::Get("Script_UpdateStatus_NoRemoteUrl"));
        break;
    default:
        SetUpdateStatusText(ScriptStrings::Get("Script_UpdateStatus_Failed"));
        break;
    }
    NotifyVersionChanged();
}

void ScriptItemViewModel::OnModelPropertyChanged(std::string_view property)
{
    if (property == "Disable") {
        notifier_.Raise("IsEnabled");
    } else if (property == "IsLoading") {
        notifier_.Raise("IsLoading");
        notifier_.Raise("IsBusy");
    } else if (property == "IsUpdate") {
        NotifyVersionChanged();
    }
}

void ScriptItemViewModel::NotifyVersionChanged()
{
    for (const char* name : {"IsUpdate", "NewVersion", "NewVersionBadge", "UpdateButtonTooltip"})
        notifier_.Raise(name);
}

// ---- ScriptPageViewModel ----

ScriptPageViewModel::ScriptPageViewModel(std::shared_ptr<ScriptListService> service,
                                         std::shared_ptr<ScriptManager> manager, std::shared_ptr<Common::IToast> toast)
    : service_(std::move(service)), manager_(std::move(manager)), toast_(std::move(toast))
{
    listToken_ = service_->SubscribeListChanged([this] { RebuildItems(); });
    // Rows follow the update results through their own subscription; the page re-filters so that
    // the "Updates" tab and the counts follow too.
    resultToken_ = service_->SubscribeUpdateResultChanged([this](const ScriptUpdateCheckResult&) { Refilter(); });
    RebuildItems();
    SetInitialized();
}

ScriptPageViewModel::~ScriptPageViewModel()
{
    Dispose();
}

void ScriptPageViewModel::Dispose()
{
    if (disposed_)
        return;
    disposed_ = true;
    ShowInspectDialogAsync = nullptr;
    AskAsync = nullptr;
    lifetime_.Cancel();
    service_->Unsubscribe(listToken_);
    service_->Unsubscribe(resultToken_);
    filtered_.clear();
    allScripts_.clear();
}

void ScriptPageViewModel::RebuildItems()
{
    std::vector<ScriptItem> items;
    for (const auto& record : service_->ProxyScripts()) {
        const auto existing = std::find_if(allScripts_.begin(), allScripts_.end(),
                                           [&](const ScriptItem& item) { return item->Model() == record; });
        items.push_back(existing != allScripts_.end() ? *existing
                                                      : std::make_shared<ScriptItemViewModel>(record, service_));
    }
    allScripts_ = std::move(items);
    sortedRecords_ = service_->ProxyScripts();
    std::stable_sort(sortedRecords_.begin(), sortedRecords_.end(),
                     [](const ScriptRecord& a, const ScriptRecord& b) { return RecordBefore(*a, *b); });
    notifier_.Raise("ProxyScripts");
    Refilter();
}

std::function<bool(const ScriptItemViewModel&)> ScriptPageViewModel::CreateFilter(std::string_view searchText,
                                                                                  std::int32_t filterIndex)
{
    const std::string search(Text::Trim(searchText));
    const auto tab = static_cast<std::uint8_t>(filterIndex);
    return [search, tab](const ScriptItemViewModel& item) {
        const auto& model = *item.Model();
        switch (tab) {
        case 1:
            if (model.Disable)
                return false;
            break;
        case 2:
            if (!model.Disable)
                return false;
            break;
        case 3:
            if (!model.IsUpdate)
                return false;
            break;
        default:
            break;
        }
        if (search.empty())
            return true;
        if (Text::ContainsIgnoreCase(ItemText(model.Name), search) ||
            Text::ContainsIgnoreCase(item.AuthorName(), search) || Text::ContainsIgnoreCase(item.Describe(), search))
            return true;
        for (const auto& rule : model.MatchDomainNamesArray()) {
            if (Text::ContainsIgnoreCase(rule, search))
                return true;
        }
        return false;
    };
}

void ScriptPageViewModel::Refilter()
{
    const auto filter = CreateFilter(searchText_, filterIndex_);
    std::vector<ScriptItem> filtered;
    std::copy_if(allScripts_.begin(), allScripts_.end(), std::back_inserter(filtered),
                 [&](const ScriptItem& item) { return filter(*item); });
    std::stable_sort(filtered.begin(), filtered.end(),
                     [](const ScriptItem& a, const ScriptItem& b) { return RecordBefore(*a->Model(), *b->Model()); });
    filtered_ = std::move(filtered);
    notifier_.Raise("FilteredScripts");
    NotifyCounts();
    if (service_->IsScriptConfigDirtyWhileProxyRunning() != lastDirty_) {
        lastDirty_ = service_->IsScriptConfigDirtyWhileProxyRunning();
        notifier_.Raise("ShowRestartProxyHint");
    }
}

void ScriptPageViewModel::SetSearchText(std::optional<std::string> text)
{
    std::string value = text.value_or(std::string());
    if (value == searchText_)
        return;
    searchText_ = std::move(value);
    notifier_.Raise("SearchText");
    Refilter();
}

void ScriptPageViewModel::SetQuickUrlText(std::optional<std::string> text)
{
    std::string value = text.value_or(std::string());
    if (value == quickUrlText_)
        return;
    quickUrlText_ = std::move(value);
    notifier_.Raise("QuickUrlText");
}

void ScriptPageViewModel::SetSelectedFilterIndex(std::int32_t index)
{
    if (index == filterIndex_)
        return;
    filterIndex_ = index;
    notifier_.Raise("SelectedFilterIndex");
    Refilter();
}

std::int32_t ScriptPageViewModel::TotalScriptCount() const
{
    return static_cast<std::int32_t>(allScripts_.size());
}
std::int32_t ScriptPageViewModel::EnabledScriptCount() const
{
    return static_cast<std::int32_t>(std::count_if(allScripts_.begin(), allScripts_.end(),
                                                   [](const ScriptItem& i) { return !i->Model()->Disable; }));
}
std::int32_t ScriptPageViewModel::AvailableUpdateCount() const
{
    return static_cast<std::int32_t>(std::count_if(allScripts_.begin(), allScripts_.end(),
                                                   [](const ScriptItem& i) { return i->Model()->IsUpdate; }));
}
bool ScriptPageViewModel::ShowRestartProxyHint() const
{
    return service_->IsScriptConfigDirtyWhileProxyRunning();
}
std::string ScriptPageViewModel::TotalCountText() const
{
    return ScriptStrings::FormatCount("Script_TotalCountFormat", static_cast<std::size_t>(TotalScriptCount()));
}
std::string ScriptPageViewModel::EnabledCountText() const
{
    return ScriptStrings::Format("Script_EnabledCountFormat", std::to_string(EnabledScriptCount()));
}
std::string ScriptPageViewModel::UpdatesCountText() const
{
    return ScriptStrings::FormatCount("Script_UpdatesCountFormat", static_cast<std::size_t>(AvailableUpdateCount()));
}
std::string ScriptPageViewModel::UpdateBannerMessage() const
{
    return ScriptStrings::FormatCount("Script_UpdateAvailableBanner", static_cast<std::size_t>(AvailableUpdateCount()));
}
bool ScriptPageViewModel::HasLastUpdateCheckSummary() const
{
    return lastSummary_ && !Text::IsBlank(*lastSummary_);
}

void ScriptPageViewModel::NotifyCounts()
{
    for (const char* name :
         {"TotalScriptCount", "EnabledScriptCount", "AvailableUpdateCount", "HasAvailableUpdates", "HasAnyScripts",
          "TotalCountText", "EnabledCountText", "UpdatesCountText", "UpdateBannerMessage"})
        notifier_.Raise(name);
    NotifyEmptyState();
}

void ScriptPageViewModel::NotifyEmptyState()
{
    notifier_.Raise("IsFilteredEmpty");
    notifier_.Raise("IsCompletelyEmpty");
}

void ScriptPageViewModel::SetCheckingUpdates(bool value)
{
    if (checkingUpdates_ == value)
        return;
    checkingUpdates_ = value;
    notifier_.Raise("IsCheckingUpdates");
}

void ScriptPageViewModel::SetUpdatingAll(bool value)
{
    if (updatingAll_ == value)
        return;
    updatingAll_ = value;
    notifier_.Raise("IsUpdatingAll");
}

void ScriptPageViewModel::SetLastUpdateCheckSummary(std::optional<std::string> text)
{
    if (text != lastSummary_) {
        lastSummary_ = std::move(text);
        notifier_.Raise("LastUpdateCheckSummary");
    }
    notifier_.Raise("HasLastUpdateCheckSummary");
}

void ScriptPageViewModel::Toast(Common::ToastIcon icon, const std::string& text)
{
    if (toast_)
        toast_->Show(icon, QString::fromStdString(text));
}

void ScriptPageViewModel::ShowCommandError(const std::exception_ptr& failure)
{
    if (disposed_ || !failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const Common::OperationCanceledException&) {
        return;
    } catch (const std::exception& e) {
        if (toast_)
            toast_->Show(Common::ToastIcon::Error, QString::fromUtf8(e.what()), 3500);
    } catch (...) {
    }
}

void ScriptPageViewModel::ClearFilter()
{
    SetSearchText(std::string());
    if (filterIndex_ != 0)
        SetSelectedFilterIndex(0);
}

QCoro::Task<bool>
ScriptPageViewModel::ShowInspectorAsync(std::shared_ptr<ScriptAddAndInspectViewModel> inspector,
                                        std::function<QCoro::Task<>(ScriptAddAndInspectViewModel&)> start)
{
    const ShowInspection show = ShowInspectDialogAsync;
    if (!show)
        co_return false;
    bool installed = false;
    std::exception_ptr failure;
    try {
        if (start)
            start(*inspector); // runs on while the dialog opens; the inspector shows its progress
        auto dialog = show(inspector);
        installed = co_await std::move(dialog);
    } catch (...) {
        failure = std::current_exception();
    }
    inspector->Dispose();
    if (failure)
        std::rethrow_exception(failure);
    co_return installed;
}

std::shared_ptr<ScriptAddAndInspectViewModel> ScriptPageViewModel::MakeInspector(bool addMode, bool wantsUrlBar)
{
    auto inspector = std::make_shared<ScriptAddAndInspectViewModel>(service_, manager_, toast_, addMode, wantsUrlBar);
    inspector->ReadClipboardText = ReadClipboardText;
    inspector->PickScriptFile = PickScriptFile;
    inspector->OpenBrowser = OpenBrowser;
    inspector->CopyToClipboard = CopyToClipboard;
    // The workshop replaces the dialog: it closes, then the workshop opens.
    inspector->OpenScriptStoreRequested = [this] {
        if (disposed_)
            return;
        if (CloseInspectDialog)
            CloseInspectDialog();
        OpenScriptStoreAsync();
    };
    return inspector;
}

QCoro::Task<bool> ScriptPageViewModel::OpenAddFromUrlDialogAsync()
{
    auto show = ShowInspectorAsync(MakeInspector(true, true));
    co_return co_await std::move(show);
}

QCoro::Task<> ScriptPageViewModel::QuickInspectUrlAsync()
{
    const std::string url(Text::Trim(quickUrlText_));
    std::function<QCoro::Task<>(ScriptAddAndInspectViewModel&)> start;
    const CancellationTokenHolder token{lifetime_.Token()};
    if (!url.empty())
        start = [url, token](ScriptAddAndInspectViewModel& inspector) {
            return inspector.InspectFromUrlAsync(url, token.Token);
        };
    auto show = ShowInspectorAsync(MakeInspector(true, true), start);
    const bool installed = co_await std::move(show);
    if (installed && std::string(Text::Trim(quickUrlText_)) == url)
        SetQuickUrlText(std::string());
}

QCoro::Task<bool> ScriptPageViewModel::AddFromFileAsync(QString path)
{
    const CancellationTokenHolder token{lifetime_.Token()};
    auto show = ShowInspectorAsync(MakeInspector(true, false), [path, token](ScriptAddAndInspectViewModel& inspector) {
        return inspector.InspectFromFileAsync(path, token.Token);
    });
    co_return co_await std::move(show);
}

bool ScriptPageViewModel::ScriptFileExists(const ScriptItemViewModel& item) const
{
    const auto path = manager_->DataPath(item.Model()->FilePath);
    return path && QFileInfo(*path).isFile();
}

QCoro::Task<> ScriptPageViewModel::PasteQuickUrlAsync()
{
    if (!ReadClipboardText)
        co_return;
    auto read = ReadClipboardText();
    const std::optional<std::string> text = co_await std::move(read);
    if (!text)
        co_return;
    const std::string trimmed(Text::Trim(*text));
    if (!trimmed.empty())
        SetQuickUrlText(trimmed);
}

QCoro::Task<> ScriptPageViewModel::AddNewScriptAsync()
{
    if (!PickScriptFile)
        co_return;
    auto pick = PickScriptFile();
    const std::optional<QString> path = co_await std::move(pick);
    if (!path || path->isEmpty())
        co_return;
    auto add = AddFromFileAsync(*path);
    co_await std::move(add);
}

QCoro::Task<> ScriptPageViewModel::EditScriptAsync(ScriptItem item)
{
    if (!ScriptFileExists(*item)) {
        auto remove = DeleteScriptAsync(item, ScriptStrings::Get("Script_NoFileDeleteItem"));
        co_await std::move(remove);
        co_return;
    }
    if (OpenInTextEditor)
        OpenInTextEditor(*manager_->DataPath(item->Model()->FilePath));
    if (!AskAsync)
        co_return;
    auto ask = AskAsync(ScriptStrings::Get("Script_EditTxt"));
    if (co_await std::move(ask)) {
        auto refresh = RefreshScriptAsync(item);
        co_await std::move(refresh);
    }
}

QCoro::Task<> ScriptPageViewModel::OpenScriptStoreAsync()
{
    if (!IsSignedIn || !IsSignedIn()) {
        Toast(Common::ToastIcon::Error, ScriptStrings::Get("L10nAccel_146"));
        if (ShowSignIn)
            ShowSignIn();
        co_return;
    }
    if (!CreateScriptStore || !ShowScriptStoreDialogAsync)
        co_return;
    auto store = CreateScriptStore();
    std::exception_ptr failure;
    try {
        auto show = ShowScriptStoreDialogAsync(store);
        co_await std::move(show);
    } catch (...) {
        failure = std::current_exception();
    }
    store->Dispose();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> ScriptPageViewModel::InspectScriptRulesAsync(ScriptItem item)
{
    const CancellationTokenHolder token{lifetime_.Token()};
    const ScriptRecord model = item->Model();
    auto show = ShowInspectorAsync(MakeInspector(false, true), [model, token](ScriptAddAndInspectViewModel& inspector) {
        return inspector.LoadInstalledScriptAsync(model, token.Token);
    });
    co_await std::move(show);
}

ScriptListService::ConfirmInstall ScriptPageViewModel::ConfirmUpdate()
{
    return [this](const ScriptInspectionResult& incoming,
                  const std::optional<ScriptInspectionResult>&) -> QCoro::Task<bool> {
        if (disposed_ || !ShowInspectDialogAsync)
            co_return false;
        auto inspector = MakeInspector(true, false);
        inspector->Review(incoming);
        auto show = ShowInspectorAsync(inspector);
        co_return co_await std::move(show);
    };
}

bool ScriptPageViewModel::HasCoreScript() const
{
    return std::any_of(sortedRecords_.begin(), sortedRecords_.end(), [](const ScriptRecord& script) {
        return script->Id && *script->Id == ScriptExternalLinks::BasicsScriptId();
    });
}

QCoro::Task<> ScriptPageViewModel::InstallCoreScriptAsync()
{
    std::exception_ptr failure;
    try {
        auto install = service_->InstallCoreScriptAsync(ConfirmUpdate(), lifetime_.Token());
        const ScriptListService::CoreScriptInstall outcome = co_await std::move(install);
        if (outcome.Installed)
            Toast(Common::ToastIcon::Success, ScriptStrings::Get("Download_ScriptOk"));
        else if (!outcome.Failure.empty() && !disposed_)
            Toast(Common::ToastIcon::Error, outcome.Failure);
    } catch (...) {
        failure = std::current_exception();
    }
    ShowCommandError(failure);
}

QCoro::Task<> ScriptPageViewModel::RunItemCommand(ScriptItem item, std::function<QCoro::Task<>(ScriptItem)> action)
{
    if (!item || item->IsBusy())
        co_return;
    std::exception_ptr failure;
    try {
        auto run = action(item);
        co_await std::move(run);
    } catch (...) {
        failure = std::current_exception();
    }
    ShowCommandError(failure);
}

QCoro::Task<> ScriptPageViewModel::CheckAllUpdatesAsync()
{
    if (!CanRunBatch())
        co_return;
    SetCheckingUpdates(true);
    std::exception_ptr failure;
    try {
        auto check = service_->CheckScriptUpdatesAsync(true, lifetime_.Token());
        const auto batch = co_await std::move(check);
        SetLastUpdateCheckSummary(ScriptListService::GetScriptUpdateSummary(batch));
    } catch (...) {
        failure = std::current_exception();
    }
    SetCheckingUpdates(false);
    ShowCommandError(failure);
}

QCoro::Task<> ScriptPageViewModel::CheckSingleUpdateAsync(ScriptItem item)
{
    item->SetIsCheckingUpdate(true);
    std::exception_ptr failure;
    try {
        auto check = service_->CheckSingleScriptUpdateAsync(item->Model(), lifetime_.Token());
        co_await std::move(check);
    } catch (...) {
        failure = std::current_exception();
    }
    item->SetIsCheckingUpdate(false);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> ScriptPageViewModel::UpdateScriptItemAsync(ScriptItem item)
{
    auto update = service_->UpdateScriptAsync(item->Model(), lifetime_.Token(), ConfirmUpdate());
    const bool ok = co_await std::move(update);
    if (ok)
        Toast(Common::ToastIcon::Success, ScriptStrings::Get("Download_ScriptOk"));
    else
        Toast(Common::ToastIcon::Error, ScriptStrings::Get("Script_UpdateStatus_Failed"));
}

QCoro::Task<> ScriptPageViewModel::UpdateAllScriptsAsync()
{
    if (!CanRunBatch())
        co_return;
    SetUpdatingAll(true);
    std::exception_ptr failure;
    try {
        std::vector<ScriptRecord> due;
        for (const auto& item : allScripts_) {
            if (item->Model()->IsUpdate && !item->Model()->IsLoading && !item->IsCheckingUpdate())
                due.push_back(item->Model());
        }
        int successes = 0;
        for (const auto& record : due) {
            auto update = service_->UpdateScriptAsync(record, lifetime_.Token(), ConfirmUpdate());
            if (co_await std::move(update))
                ++successes;
        }
        const int failed = static_cast<int>(due.size()) - successes;
        SetLastUpdateCheckSummary(
            failed == 0 ? ScriptStrings::FormatCount("Script_UpdateAllComplete", static_cast<std::size_t>(successes))
                        : ScriptStrings::FormatCount("Script_UpdateAllPartial", static_cast<std::size_t>(successes),
                                                     std::to_string(failed)));
        Toast(failed == 0 ? Common::ToastIcon::Success : Common::ToastIcon::Warning, *lastSummary_);
    } catch (...) {
        failure = std::current_exception();
    }
    SetUpdatingAll(false);
    ShowCommandError(failure);
}

QCoro::Task<> ScriptPageViewModel::RefreshAllScriptsAsync()
{
    std::exception_ptr failure;
    try {
        auto refresh = service_->RefreshScript();
        co_await std::move(refresh);
        Toast(Common::ToastIcon::Success, ScriptStrings::Get("RefreshOK"));
    } catch (...) {
        failure = std::current_exception();
    }
    ShowCommandError(failure);
}

QCoro::Task<> ScriptPageViewModel::RefreshScriptAsync(ScriptItem item)
{
    if (!ScriptFileExists(*item)) {
        auto remove = DeleteScriptAsync(item, ScriptStrings::Get("Script_NoFileDeleteItem"));
        co_await std::move(remove);
        co_return;
    }
    auto refresh = service_->RefreshInstalledScriptAsync(item->Model());
    const auto response = co_await std::move(refresh);
    if (response.IsSuccess())
        Toast(Common::ToastIcon::Success, ScriptStrings::Get("RefreshOK"));
    else
        Toast(Common::ToastIcon::Error, response.InternalMessage.value_or(std::string()));
}

QCoro::Task<> ScriptPageViewModel::DeleteScriptAsync(ScriptItem item, std::string question)
{
    if (ScriptUrlResolver::Classify(item->Model().get(), std::nullopt) == ScriptSourceKind::Basics) {
        Toast(Common::ToastIcon::Warning, ScriptStrings::Get("Script_DeleteError"));
        co_return;
    }
    bool agreed = false;
    if (AskAsync) {
        auto ask = AskAsync(std::move(question));
        agreed = co_await std::move(ask);
    }
    if (!agreed)
        co_return;
    auto remove = service_->DeleteScriptAsync(item->Model());
    const auto response = co_await std::move(remove);
    const std::string text = response.Content ? *response.Content : response.InternalMessage.value_or(std::string());
    Toast(response.IsSuccess() ? Common::ToastIcon::Success : Common::ToastIcon::Error, text);
}

void ScriptPageViewModel::CopyScriptLink(const ScriptItem& item)
{
    const std::string link = item->CopyableLink();
    if (Text::IsBlank(link) || !CopyToClipboard)
        return;
    CopyToClipboard(link);
    Toast(Common::ToastIcon::Success, ScriptStrings::Get("CopyToClipboard"));
}

bool ScriptPageViewModel::OpenScriptHome(const ScriptItem& item)
{
    const std::string link = item->SourceLink();
    if (!ScriptUrlResolver::TryGetHttpUri(link) || !OpenBrowser)
        return false;
    return OpenBrowser(link);
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
