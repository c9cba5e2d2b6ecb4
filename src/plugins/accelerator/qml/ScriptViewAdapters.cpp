// SPDX-License-Identifier: GPL-3.0-or-later
#include "qml/ScriptViewAdapters.h"

#include "viewmodels/ScriptAddAndInspectViewModel.h"
#include "viewmodels/ScriptStoreViewModels.h"
#include "viewmodels/ScriptViewModels.h"

#include "scripts/ScriptStrings.h"

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

// Puts a Qt face on the script view models, which use std::string and their own property
// notifications, so that pages can bind to them. Getters read the view model or the string table
// when called and cache nothing, while setters and commands are passed straight on. Changes come
// back through PropertyChanged, which each adapter turns into its one changed signal. The two list
// adapters also create a rows model that reads the filtered list by row and role; it is reset
// before changed is emitted whenever that list is replaced. Each list adapter therefore needs its
// view model first, then its rows, then the subscription.
QString AdapterText(const std::string& text)
{
    return QString::fromStdString(text);
}

QStringList AdapterList(const std::vector<std::string>& values)
{
    // Keeps the order of the values; an empty vector gives an empty list.
    QStringList list;
    for (const auto& value : values)
        list.append(AdapterText(value));
    return list;
}

// Rows of a filtered script list: the roles both lists share are answered here, the list's own roles by
// `ownRole`. The view model outlives the rows (the rows are a child of the adapter that owns it).
template <class TViewModel, class TOwnRole>
ScriptRowsModel* MakeScriptRows(TViewModel* viewModel, QList<QByteArray> roles, TOwnRole ownRole, QObject* parent)
{
    // The model gets two callbacks instead of a copy of the rows. Both ask the view model for its
    // filtered list at each call, so they follow a new search or filter without being rebuilt.
    // They hold a bare pointer and add no ownership.
    return new ScriptRowsModel(
        std::move(roles), [viewModel] { return static_cast<int>(viewModel->FilteredScripts().size()); },
        [viewModel, ownRole](int row, const QByteArray& role) -> QVariant {
            // The row is not checked here. ScriptRowsModel::data has already compared it with the
            // current row count, and another caller would have to do the same.
            const auto& item = *viewModel->FilteredScripts()[static_cast<std::size_t>(row)];
            // Compares the text of the role name, not an address. The shared names are tested
            // first, so a list cannot give one of these six a meaning of its own through ownRole.
            if (role == "name")
                return AdapterText(item.Name());
            if (role == "author")
                return AdapterText(item.AuthorName());
            if (role == "describe")
                return AdapterText(item.Describe());
            if (role == "versionDisplay")
                return AdapterText(item.VersionDisplay());
            if (role == "matchSummary")
                return AdapterText(item.MatchSummary());
            if (role == "newVersionBadge")
                return AdapterText(item.NewVersionBadge());
            // Reached for the names not handled above; the callbacks passed in this document's
            // adapters answer an unknown name with an invalid QVariant.
            return ownRole(item, role);
        },
        parent);
}

// A new filtered list rebuilds the rows; every change is passed on to the page.
template <class TViewModel, class TAdapter>
void ForwardScriptListChanges(TViewModel& viewModel, ScriptRowsModel* rows, TAdapter* adapter)
{
    viewModel.PropertyChanged().Subscribe([rows, adapter](std::string_view property) {
        // A reset makes views discard their rows and read everything again, so it is kept for the
        // replaced list and not done for other properties, such as a changed count text.
        if (property == "FilteredScripts")
            rows->Reset();
        // Emitted after the reset, so a handler that looks at the rows already finds the new ones.
        // It is emitted for every property, the list included.
        emit adapter->changed();
    });
}

} // namespace

// The order of the role names matters: data and roleNames both derive the role numbers from a
// name's position in this list.
ScriptRowsModel::ScriptRowsModel(QList<QByteArray> roles, Rows rows, Value value, QObject* parent)
    : QAbstractListModel(parent), roles_(std::move(roles)), rows_(std::move(rows)), value_(std::move(value))
{
}

int ScriptRowsModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has no children, so a valid parent has zero rows, as Qt expects of list models.
    return parent.isValid() ? 0 : rows_();
}

QVariant ScriptRowsModel::data(const QModelIndex& index, int role) const
{
    // Reverses the numbering of roleNames. For the second name, "author", the role is Qt::UserRole
    // + 2 and r becomes 1. Qt's built-in roles such as Qt::DisplayRole lie below Qt::UserRole,
    // give a negative r and are answered with an empty value.
    const int r = role - Qt::UserRole - 1;
    // The row count is asked anew, so an index kept from a longer list yields an empty value
    // instead of a read past the end of a list that has since shrunk.
    if (!index.isValid() || index.row() >= rows_() || r < 0 || r >= roles_.size())
        return {};
    return value_(index.row(), roles_[r]);
}

QHash<int, QByteArray> ScriptRowsModel::roleNames() const
{
    QHash<int, QByteArray> names;
    // Numbering starts at Qt::UserRole + 1, so the first name, "name", gets that number. Changing
    // the offset means changing it in data too.
    for (int i = 0; i < roles_.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, roles_[i]);
    return names;
}

void ScriptRowsModel::Reset()
{
    // Nothing happens between the two calls because the model stores no rows: the list has changed
    // in the view model by the time this runs. The pair only tells attached views to forget their
    // indexes and read the count and the data again.
    beginResetModel();
    endResetModel();
}

// ---- the script list page ----

ScriptPageAdapter::ScriptPageAdapter(std::shared_ptr<ScriptPageViewModel> viewModel, QObject* parent)
    : QObject(parent), viewModel_(std::move(viewModel))
{
    // Uses the member, since the constructor's parameter has been moved from. The names listed
    // here and the branches of the callback belong together: a listed name without a branch shows
    // an empty value, and a branch for an unlisted name is never asked for.
    rows_ = MakeScriptRows(
        viewModel_.get(),
        {"name", "author", "describe", "versionDisplay", "sourceLabel", "matchSummary", "isEnabled", "isUpdate",
         "newVersionBadge", "updateStatusText", "isBusy"},
        [](const auto& item, const QByteArray& role) -> QVariant {
            if (role == "sourceLabel")
                return AdapterText(item.SourceLabel());
            if (role == "isEnabled")
                return item.IsEnabled();
            if (role == "isUpdate")
                return item.IsUpdate();
            if (role == "updateStatusText")
                return AdapterText(item.UpdateStatusText());
            if (role == "isBusy")
                return item.IsBusy();
            return {};
        },
        this);
    // Comes after rows_ is set, because the subscription copies the pointer at this moment.
    ForwardScriptListChanges(*viewModel_, rows_, this);
}

QStringList ScriptPageAdapter::FilterTabs() const
{
    // The position of a tab is the index a page can hand to SetSelectedFilterIndex, which passes
    // it on unchanged. Reordering the tabs therefore has to go along with the view model's own
    // numbering.
    return {AdapterText(ScriptStrings::Get("Script_Filter_All")),
            AdapterText(ScriptStrings::Get("Script_Filter_Enabled")),
            AdapterText(ScriptStrings::Get("Script_Filter_Disabled")),
            AdapterText(ScriptStrings::Get("Script_Filter_Updatable"))};
}
QString ScriptPageAdapter::SearchText() const
{
    return AdapterText(viewModel_->SearchText());
}
void ScriptPageAdapter::SetSearchText(const QString& text)
{
    // Emits nothing itself: the page hears of the new text, and of the list it leads to, only when
    // the view model reports them.
    viewModel_->SetSearchText(text.toStdString());
}
int ScriptPageAdapter::SelectedFilterIndex() const
{
    return viewModel_->SelectedFilterIndex();
}
void ScriptPageAdapter::SetSelectedFilterIndex(int index)
{
    viewModel_->SetSelectedFilterIndex(index);
}
bool ScriptPageAdapter::HasAvailableUpdates() const
{
    return viewModel_->HasAvailableUpdates();
}
bool ScriptPageAdapter::IsCompletelyEmpty() const
{
    return viewModel_->IsCompletelyEmpty();
}
bool ScriptPageAdapter::IsFilteredEmpty() const
{
    return viewModel_->IsFilteredEmpty();
}
bool ScriptPageAdapter::ShowRestartProxyHint() const
{
    return viewModel_->ShowRestartProxyHint();
}
bool ScriptPageAdapter::CanRunBatch() const
{
    return viewModel_->CanRunBatch();
}
void ScriptPageAdapter::clearFilter()
{
    viewModel_->ClearFilter();
}
QString ScriptPageAdapter::TotalCountText() const
{
    return AdapterText(viewModel_->TotalCountText());
}
QString ScriptPageAdapter::EnabledCountText() const
{
    return AdapterText(viewModel_->EnabledCountText());
}
QString ScriptPageAdapter::UpdatesCountText() const
{
    return AdapterText(viewModel_->UpdatesCountText());
}
QString ScriptPageAdapter::UpdateBannerMessage() const
{
    return AdapterText(viewModel_->UpdateBannerMessage());
}
QString ScriptPageAdapter::text(const QString& key) const
{
    return AdapterText(ScriptStrings::Get(key.toStdString()));
}
void ScriptPageAdapter::checkAllUpdates()
{
    // Nothing is awaited, so this does not tell the page when the check has ended. What comes of
    // it shows in the properties and reaches the page through changed.
    viewModel_->CheckAllUpdatesAsync();
}
void ScriptPageAdapter::updateAll()
{
    viewModel_->UpdateAllScriptsAsync();
}
void ScriptPageAdapter::refreshAll()
{
    viewModel_->RefreshAllScriptsAsync();
}
void ScriptPageAdapter::setRowEnabled(int row, bool enabled)
{
    // The row counts within the filtered list, not among all scripts. A row that is gone is
    // ignored: with three scripts left after a search, rows 0 to 2 are accepted and 3 does
    // nothing.
    if (row >= 0 && static_cast<std::size_t>(row) < viewModel_->FilteredScripts().size())
        viewModel_->FilteredScripts()[static_cast<std::size_t>(row)]->SetIsEnabled(enabled);
}

// ---- the workshop page ----

ScriptStoreAdapter::ScriptStoreAdapter(std::shared_ptr<ScriptStorePageViewModel> viewModel, QObject* parent)
    : QObject(parent), viewModel_(std::move(viewModel))
{
    // Same construction as on the script list page, but the roles of its own say which button or
    // badge a row shows.
    rows_ = MakeScriptRows(
        viewModel_.get(),
        {"name", "author", "describe", "versionDisplay", "matchSummary", "showGetButton", "showUpdateButton",
         "showInstalledBadge", "newVersionBadge", "isDownloading"},
        [](const auto& item, const QByteArray& role) -> QVariant {
            if (role == "showGetButton")
                return item.ShowGetButton();
            if (role == "showUpdateButton")
                return item.ShowUpdateButton();
            if (role == "showInstalledBadge")
                return item.ShowInstalledBadge();
            if (role == "isDownloading")
                return item.IsDownloading();
            return {};
        },
        this);
    ForwardScriptListChanges(*viewModel_, rows_, this);
}

QStringList ScriptStoreAdapter::FilterTabs() const
{
    // The first and last tabs share their texts with the script list page, while the two between
    // them are the workshop's own. The order again fixes the index each tab stands for.
    return {AdapterText(ScriptStrings::Get("Script_Filter_All")),
            AdapterText(ScriptStrings::Get("Script_Store_Filter_NotInstalled")),
            AdapterText(ScriptStrings::Get("Script_Store_Filter_Installed")),
            AdapterText(ScriptStrings::Get("Script_Filter_Updatable"))};
}
QString ScriptStoreAdapter::SearchText() const
{
    return AdapterText(viewModel_->SearchText());
}
void ScriptStoreAdapter::SetSearchText(const QString& text)
{
    viewModel_->SetSearchText(text.toStdString());
}
int ScriptStoreAdapter::SelectedFilterIndex() const
{
    return viewModel_->SelectedFilterIndex();
}
void ScriptStoreAdapter::SetSelectedFilterIndex(int index)
{
    viewModel_->SetSelectedFilterIndex(index);
}
bool ScriptStoreAdapter::IsLoading() const
{
    return viewModel_->IsLoading();
}
bool ScriptStoreAdapter::HasError() const
{
    return viewModel_->HasError();
}
bool ScriptStoreAdapter::ShowEmptyState() const
{
    return viewModel_->ShowEmptyState();
}
QString ScriptStoreAdapter::CountSummary() const
{
    return AdapterText(viewModel_->CountSummary());
}
QString ScriptStoreAdapter::ErrorMessage() const
{
    // The message is optional in the view model; without one the page gets an empty string.
    return AdapterText(viewModel_->ErrorMessage().value_or(std::string()));
}
QString ScriptStoreAdapter::text(const QString& key) const
{
    return AdapterText(ScriptStrings::Get(key.toStdString()));
}
void ScriptStoreAdapter::refresh()
{
    viewModel_->ReloadAsync(true);
}
void ScriptStoreAdapter::download(int row)
{
    // Hands over the list element and not its row number, so the view model need not look the row
    // up again in a list that may have been filtered anew.
    if (row >= 0 && static_cast<std::size_t>(row) < viewModel_->FilteredScripts().size())
        viewModel_->DownloadScriptItemAsync(viewModel_->FilteredScripts()[static_cast<std::size_t>(row)]);
}

// ---- the add-and-inspect dialog ----

ScriptInspectorAdapter::ScriptInspectorAdapter(std::shared_ptr<ScriptAddAndInspectViewModel> viewModel, QObject* parent)
    : QObject(parent), viewModel_(std::move(viewModel))
{
    // There is no rows model here, so the property's name is not needed: any change makes the page
    // read all its bindings to changed again.
    viewModel_->PropertyChanged().Subscribe([this](std::string_view) { emit changed(); });
}

QString ScriptInspectorAdapter::DialogTitle() const
{
    return AdapterText(viewModel_->DialogTitle());
}
QString ScriptInspectorAdapter::ScriptName() const
{
    return AdapterText(viewModel_->ScriptName());
}
QString ScriptInspectorAdapter::ScriptVersion() const
{
    return AdapterText(viewModel_->ScriptVersion());
}
QString ScriptInspectorAdapter::ScriptAuthor() const
{
    return AdapterText(viewModel_->ScriptAuthor());
}
QString ScriptInspectorAdapter::SourceOriginLabel() const
{
    return AdapterText(viewModel_->SourceOriginLabel());
}
QString ScriptInspectorAdapter::InstallModeBadge() const
{
    return AdapterText(viewModel_->InstallModeBadge());
}
QString ScriptInspectorAdapter::SizeDisplay() const
{
    return AdapterText(viewModel_->SizeDisplay());
}
QString ScriptInspectorAdapter::RunAt() const
{
    return AdapterText(viewModel_->RunAt());
}
QVariantList ScriptInspectorAdapter::Warnings() const
{
    QVariantList list;
    // Each warning becomes one map, in the view model's order. Its keys are the names a page has
    // to use, and the severity goes over as a plain number, so renumbering the enum changes what
    // the page receives.
    for (const auto& warning : viewModel_->Warnings())
        list.append(QVariantMap{{QStringLiteral("severity"), static_cast<int>(warning.Severity)},
                                {QStringLiteral("title"), AdapterText(warning.Title)},
                                {QStringLiteral("detail"), AdapterText(warning.Detail)}});
    return list;
}
QStringList ScriptInspectorAdapter::MatchRules() const
{
    // Like the four lists after it, this is converted again at each read, so the page holds a copy
    // and changes to it do not reach the view model.
    return AdapterList(viewModel_->MatchRules());
}
QStringList ScriptInspectorAdapter::ExcludeRules() const
{
    return AdapterList(viewModel_->ExcludeRules());
}
QStringList ScriptInspectorAdapter::Grants() const
{
    return AdapterList(viewModel_->Grants());
}
QStringList ScriptInspectorAdapter::Connects() const
{
    return AdapterList(viewModel_->Connects());
}
QStringList ScriptInspectorAdapter::Requires() const
{
    return AdapterList(viewModel_->Requires());
}
QString ScriptInspectorAdapter::ConfirmButtonText() const
{
    return AdapterText(viewModel_->ConfirmButtonText());
}
bool ScriptInspectorAdapter::CanConfirmInstall() const
{
    return viewModel_->CanConfirmInstall();
}
QString ScriptInspectorAdapter::text(const QString& key) const
{
    return AdapterText(ScriptStrings::Get(key.toStdString()));
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
