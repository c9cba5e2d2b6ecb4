// SPDX-License-Identifier: GPL-3.0-or-later
// The view models of the script workshop page: one catalogue entry (ScriptStoreItemViewModel)
// and the page (ScriptStorePageViewModel) that loads the catalogue through the workshop service,
// filters it by install state, matches entries to installed scripts by their workshop id, and
// installs or updates an entry through the script list service. An install shows the script's
// rules first (the page's confirmation hook); without it nothing is installed.
//
// The search box's quiet period belongs to the view: it calls ReloadAsync(false) once the user
// stopped typing. Threads: the UI thread only.
#pragma once

#include "plugins/accelerator/user-scripts/viewmodels/ScriptViewModels.h"

namespace Veyra::Zentrix::Plugins::Accelerator {

class ScriptStoreItemViewModel
{
public:
    explicit ScriptStoreItemViewModel(ScriptRecord model);

    const ScriptRecord& Model() const noexcept { return model_; }
    PropertyNotifier& PropertyChanged() noexcept { return notifier_; }
    const std::string& WorkshopVersion() const noexcept { return workshopVersion_; }

    std::string Name() const;
    std::string AuthorName() const;
    std::string VersionDisplay() const;
    std::string Describe() const;
    bool HasDescription() const;
    std::string SourceLink() const;
    bool HasSourceLink() const;
    std::string MatchSummary() const;
    bool HasMatchSummary() const;
    bool IsInstalled() const { return model_->IsExist; }
    bool IsUpdate() const { return model_->IsUpdate; }
    bool IsDownloading() const { return model_->IsLoading; }
    std::string NewVersionBadge() const;
    std::string UpdateButtonTooltip() const;
    bool ShowInstalledBadge() const { return model_->IsExist && !model_->IsUpdate && !model_->IsLoading; }
    bool ShowGetButton() const { return !model_->IsExist && !model_->IsLoading; }
    bool ShowUpdateButton() const { return model_->IsExist && model_->IsUpdate && !model_->IsLoading; }

    void SynchronizeInstalledState(const ScriptRecord& installed);
    void SetLoading(bool loading);

private:
    void NotifyActionState();
    void NotifyUpdateVersion();

    ScriptRecord model_;
    std::string workshopVersion_;
    PropertyNotifier notifier_;
};

using ScriptStoreItem = std::shared_ptr<ScriptStoreItemViewModel>;

class ScriptStorePageViewModel : public Client::ViewModelBase
{
public:
    ScriptStorePageViewModel(std::shared_ptr<ScriptListService> service,
                             std::shared_ptr<IScriptWorkshopService> workshop, std::shared_ptr<Common::IToast> toast);
    ~ScriptStorePageViewModel() override;

    PropertyNotifier& PropertyChanged() noexcept { return notifier_; }

    const std::string& SearchText() const noexcept { return searchText_; }
    void SetSearchText(std::optional<std::string> text);
    std::int32_t SelectedFilterIndex() const noexcept { return filterIndex_; }
    void SetSelectedFilterIndex(std::int32_t index);
    bool IsLoading() const noexcept { return loading_; }
    bool HasError() const noexcept { return errorMessage_.has_value(); }
    const std::optional<std::string>& ErrorMessage() const noexcept { return errorMessage_; }
    const std::vector<ScriptStoreItem>& LoadedScripts() const noexcept { return loaded_; }
    const std::vector<ScriptStoreItem>& FilteredScripts() const noexcept { return filtered_; }
    std::string CountSummary() const;
    bool HasActiveFilter() const;
    bool ShowEmptyState() const { return !loading_ && !HasError() && filtered_.empty(); }

    // Shows a catalogue entry's rules before it is installed; true when the user agreed.
    ScriptListService::ConfirmInstall ConfirmInstall;

    QCoro::Task<> ReloadAsync(bool force);
    void ClearFilter();
    QCoro::Task<> DownloadScriptItemAsync(ScriptStoreItem item);
    void SynchronizeInstalledState();
    static std::function<bool(const WebService::ScriptDTO&)> CreateFilter(std::int32_t index);

    void Dispose();
    bool IsDisposed() const noexcept { return disposed_; }

private:
    void ReportLoadError(std::optional<std::string> message);
    void Refilter();
    ScriptRecord FindInstalledScript(const WebService::ScriptDTO& script) const;

    std::shared_ptr<ScriptListService> service_;
    std::shared_ptr<IScriptWorkshopService> workshop_;
    std::shared_ptr<Common::IToast> toast_;
    Common::CancellationTokenSource lifetime_;
    std::size_t listToken_ = 0;
    std::vector<ScriptStoreItem> loaded_;
    std::vector<ScriptStoreItem> filtered_;
    std::string searchText_;
    std::int32_t filterIndex_ = 0;
    bool loading_ = false;
    std::optional<std::string> errorMessage_;
    std::optional<std::string> lastQuery_;
    std::int32_t loadNumber_ = 0;
    bool disposed_ = false;
    PropertyNotifier notifier_;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
