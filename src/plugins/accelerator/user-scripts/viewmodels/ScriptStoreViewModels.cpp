// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/viewmodels/ScriptStoreViewModels.h"

#include "plugins/accelerator/user-scripts/records/ScriptStrings.h"
#include "plugins/accelerator/user-scripts/records/ScriptVersionComparer.h"
#include "plugins/accelerator/user-scripts/records/UnicodeText.h"

#include "common/base/system/Exceptions.h"

#include <QString>

#include <algorithm>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

std::string StoreText(const std::optional<std::string>& text)
{
    return text.value_or(std::string());
}

} // namespace

// ---- ScriptStoreItemViewModel ----

ScriptStoreItemViewModel::ScriptStoreItemViewModel(ScriptRecord model)
    : model_(std::move(model)), workshopVersion_(StoreText(model_->Version))
{
}

std::string ScriptStoreItemViewModel::Name() const
{
    return StoreText(model_->Name);
}
std::string ScriptStoreItemViewModel::AuthorName() const
{
    const std::string author = StoreText(model_->AuthorName);
    return Text::IsBlank(author) ? ScriptStrings::Get("Script_Inspect_None") : author;
}
std::string ScriptStoreItemViewModel::VersionDisplay() const
{
    return ScriptVersionComparer::FormatVersionDisplay(model_->Version);
}
std::string ScriptStoreItemViewModel::Describe() const
{
    return StoreText(model_->Describe);
}
bool ScriptStoreItemViewModel::HasDescription() const
{
    return !Text::IsBlank(Describe());
}
std::string ScriptStoreItemViewModel::SourceLink() const
{
    return StoreText(model_->SourceLink);
}
bool ScriptStoreItemViewModel::HasSourceLink() const
{
    return ScriptUrlResolver::TryGetHttpUri(model_->SourceLink).has_value();
}
std::string ScriptStoreItemViewModel::MatchSummary() const
{
    return ScriptMatchSummary(*model_);
}
bool ScriptStoreItemViewModel::HasMatchSummary() const
{
    return !model_->MatchDomainNamesArray().empty();
}
std::string ScriptStoreItemViewModel::NewVersionBadge() const
{
    return ScriptNewVersionBadge(model_->NewVersion);
}
std::string ScriptStoreItemViewModel::UpdateButtonTooltip() const
{
    return ScriptUpdateButtonTooltip(model_->NewVersion);
}

void ScriptStoreItemViewModel::NotifyActionState()
{
    for (const char* name : {"ShowInstalledBadge", "ShowGetButton", "ShowUpdateButton"})
        notifier_.Raise(name);
}

void ScriptStoreItemViewModel::NotifyUpdateVersion()
{
    notifier_.Raise("NewVersionBadge");
    notifier_.Raise("UpdateButtonTooltip");
}

void ScriptStoreItemViewModel::SetLoading(bool loading)
{
    if (model_->IsLoading == loading)
        return;
    model_->IsLoading = loading;
    notifier_.Raise("IsDownloading");
    NotifyActionState();
}

void ScriptStoreItemViewModel::SynchronizeInstalledState(const ScriptRecord& installed)
{
    const bool update =
        installed && ScriptVersionComparer::Compare(std::optional(workshopVersion_), installed->Version) > 0;
    const std::optional<std::string> newVersion = update ? std::optional(workshopVersion_) : std::nullopt;
    const bool newVersionChanged = newVersion != model_->NewVersion;
    const bool updateChanged = update != model_->IsUpdate;
    model_->LocalId = installed ? installed->LocalId : 0;
    model_->NewVersion = newVersion;
    const std::optional<std::string> version =
        installed && installed->Version ? installed->Version : std::optional(workshopVersion_);
    if (version != model_->Version) {
        model_->Version = version;
        notifier_.Raise("VersionDisplay");
    }
    if (model_->IsExist != static_cast<bool>(installed)) {
        model_->IsExist = static_cast<bool>(installed);
        notifier_.Raise("IsInstalled");
        NotifyActionState();
    }
    if (updateChanged) {
        model_->IsUpdate = update;
        notifier_.Raise("IsUpdate");
        NotifyUpdateVersion();
        NotifyActionState();
    }
    if (newVersionChanged && !updateChanged)
        NotifyUpdateVersion();
}

// ---- ScriptStorePageViewModel ----

ScriptStorePageViewModel::ScriptStorePageViewModel(std::shared_ptr<ScriptListService> service,
                                                   std::shared_ptr<IScriptWorkshopService> workshop,
                                                   std::shared_ptr<Common::IToast> toast)
    : service_(std::move(service)), workshop_(std::move(workshop)), toast_(std::move(toast))
{
    listToken_ = service_->SubscribeListChanged([this] { SynchronizeInstalledState(); });
    SetInitialized();
}

ScriptStorePageViewModel::~ScriptStorePageViewModel()
{
    Dispose();
}

void ScriptStorePageViewModel::Dispose()
{
    if (disposed_)
        return;
    disposed_ = true;
    lifetime_.Cancel();
    service_->Unsubscribe(listToken_);
    loaded_.clear();
    filtered_.clear();
}

void ScriptStorePageViewModel::SetSearchText(std::optional<std::string> text)
{
    std::string value = text.value_or(std::string());
    if (value == searchText_)
        return;
    searchText_ = std::move(value);
    notifier_.Raise("SearchText");
    notifier_.Raise("HasActiveFilter");
}

void ScriptStorePageViewModel::SetSelectedFilterIndex(std::int32_t index)
{
    if (index == filterIndex_)
        return;
    filterIndex_ = index;
    notifier_.Raise("SelectedFilterIndex");
    notifier_.Raise("HasActiveFilter");
    Refilter();
}

std::string ScriptStorePageViewModel::CountSummary() const
{
    const auto installed =
        std::count_if(loaded_.begin(), loaded_.end(), [](const ScriptStoreItem& i) { return i->Model()->IsExist; });
    return ScriptStrings::FormatCount("Script_Store_CountFormat", loaded_.size(), std::to_string(installed));
}

bool ScriptStorePageViewModel::HasActiveFilter() const
{
    return !Text::IsBlank(searchText_) || filterIndex_ != 0;
}

std::function<bool(const WebService::ScriptDTO&)> ScriptStorePageViewModel::CreateFilter(std::int32_t index)
{
    switch (index) {
    case 1:
        return [](const WebService::ScriptDTO& s) { return !s.IsExist; };
    case 2:
        return [](const WebService::ScriptDTO& s) { return s.IsExist; };
    case 3:
        return [](const WebService::ScriptDTO& s) { return s.IsUpdate; };
    default:
        return [](const WebService::ScriptDTO&) { return true; };
    }
}

void ScriptStorePageViewModel::Refilter()
{
    const auto filter = CreateFilter(filterIndex_);
    std::vector<ScriptStoreItem> filtered;
    std::copy_if(loaded_.begin(), loaded_.end(), std::back_inserter(filtered),
                 [&](const ScriptStoreItem& item) { return filter(*item->Model()); });
    std::stable_sort(filtered.begin(), filtered.end(), [](const ScriptStoreItem& a, const ScriptStoreItem& b) {
        if (a->Model()->Order != b->Model()->Order)
            return a->Model()->Order < b->Model()->Order;
        return a->Name() < b->Name();
    });
    filtered_ = std::move(filtered);
    notifier_.Raise("FilteredScripts");
    notifier_.Raise("ShowEmptyState");
}

void ScriptStorePageViewModel::ClearFilter()
{
    SetSearchText(std::string());
    SetSelectedFilterIndex(0);
}

ScriptRecord ScriptStorePageViewModel::FindInstalledScript(const WebService::ScriptDTO& script) const
{
    if (!script.Id)
        return nullptr;
    for (const auto& installed : service_->ProxyScripts()) {
        if (installed->Id && *installed->Id == *script.Id)
            return installed;
    }
    return nullptr;
}

void ScriptStorePageViewModel::SynchronizeInstalledState()
{
    if (disposed_)
        return;
    for (const auto& item : loaded_)
        item->SynchronizeInstalledState(FindInstalledScript(*item->Model()));
    notifier_.Raise("CountSummary");
    Refilter();
}

void ScriptStorePageViewModel::ReportLoadError(std::optional<std::string> message)
{
    errorMessage_ = message && !Text::IsBlank(*message) ? *message : ScriptStrings::Get("Script_Store_LoadFailed");
    notifier_.Raise("ErrorMessage");
    notifier_.Raise("HasError");
    loaded_.clear();
    notifier_.Raise("CountSummary");
    Refilter();
}

QCoro::Task<> ScriptStorePageViewModel::ReloadAsync(bool force)
{
    if (disposed_)
        co_return;
    const std::string query(Text::Trim(searchText_));
    if (!force && lastQuery_ && *lastQuery_ == query)
        co_return;
    lastQuery_ = query;
    const std::int32_t number = ++loadNumber_;
    if (errorMessage_) {
        errorMessage_.reset();
        notifier_.Raise("ErrorMessage");
        notifier_.Raise("HasError");
    }
    loading_ = true;
    notifier_.Raise("IsLoading");
    notifier_.Raise("ShowEmptyState");
    std::exception_ptr failure;
    try {
        auto request = workshop_->QueryAsync(query, 1, 100, lifetime_.Token());
        auto response = co_await std::move(request);
        if (!disposed_ && number == loadNumber_) {
            if (response.IsSuccess() && response.Content) {
                std::vector<ScriptStoreItem> items;
                for (const auto& record : response.Content->DataSource) {
                    auto item =
                        std::make_shared<ScriptStoreItemViewModel>(std::make_shared<WebService::ScriptDTO>(record));
                    item->SynchronizeInstalledState(FindInstalledScript(*item->Model()));
                    items.push_back(std::move(item));
                }
                loaded_ = std::move(items);
                notifier_.Raise("CountSummary");
                Refilter();
            } else {
                ReportLoadError(response.InternalMessage);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !disposed_ && number == loadNumber_ && !lifetime_.IsCancellationRequested())
        ReportLoadError(std::nullopt);
    if (!disposed_ && number == loadNumber_) {
        loading_ = false;
        notifier_.Raise("IsLoading");
        notifier_.Raise("ShowEmptyState");
    }
}

QCoro::Task<> ScriptStorePageViewModel::DownloadScriptItemAsync(ScriptStoreItem item)
{
    if (disposed_ || !item || (!item->ShowGetButton() && !item->ShowUpdateButton()))
        co_return;
    item->SetLoading(true);
    std::exception_ptr failure;
    bool ok = false;
    std::string why;
    try {
        auto update = service_->UpdateScriptAsync(item->Model(), lifetime_.Token(), ConfirmInstall, &why);
        ok = co_await std::move(update);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!disposed_ && !lifetime_.IsCancellationRequested() && toast_)
        toast_->Show(ok ? Common::ToastIcon::Success : Common::ToastIcon::Error,
                     QString::fromStdString(ok            ? ScriptStrings::Get("Download_ScriptOk")
                                            : why.empty() ? ScriptStrings::Get("Script_UpdateStatus_Failed")
                                                          : why));
    item->SetLoading(false);
    SynchronizeInstalledState();
    (void)failure;
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
