// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/qml/ScriptViewAdapters.h"

#include "plugins/accelerator/user-scripts/viewmodels/ScriptAddAndInspectViewModel.h"
#include "plugins/accelerator/user-scripts/viewmodels/ScriptSettingsViewModel.h"
#include "plugins/accelerator/user-scripts/viewmodels/ScriptStoreViewModels.h"
#include "plugins/accelerator/user-scripts/viewmodels/ScriptViewModels.h"

#include "plugins/accelerator/user-scripts/records/ScriptStrings.h"
#include "plugins/accelerator/user-scripts/records/UnicodeText.h"

#include "common/core/common/SignalOrGone.h"
#include "common/core/utils/Browser.h"

#include <algorithm>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

// Converts from UTF-8 without shortening. Texts that a script's author chose freely and that could
// be very long go through ShownText instead.
QString AdapterText(const std::string& text)
{
    return QString::fromStdString(text);
}

// The uncut counterpart of ShownList: every value, at full length.
QStringList AdapterList(const std::vector<std::string>& values)
{
    QStringList list;
    for (const auto& value : values)
        list.append(AdapterText(value));
    return list;
}

// A text a script's author chose, as a view shows it (ScriptViewModels.h).
QString ShownText(std::string_view text, std::size_t maxBytes)
{
    return QString::fromStdString(Text::ShownStart(text, maxBytes));
}

// The first ShownListCount values of a list, each cut to ShownTextBytes; ScriptMoreValues counts
// the others.
QStringList ShownList(const std::vector<std::string>& values)
{
    QStringList list;
    for (std::size_t i = 0; i < values.size() && i < ShownListCount; ++i)
        list.append(ShownText(values[i], ShownTextBytes));
    return list;
}

// The raw header as the dialog shows it: its first lines, each cut to a readable length, and a
// last line "…" when there is more (the whole is copied by copyHeader).
// Past the cut, the lines that name a rule reaching beyond one site (`broad`) stay in sight, each
// between lines "…" where lines were left out.
QString ShownHeader(std::string_view header, const std::vector<std::string>& broad)
{
    constexpr std::size_t lines = 200;
    const auto namesBroadRule = [&broad](std::string_view line) {
        return std::any_of(broad.begin(), broad.end(), [line](const std::string& rule) {
            const std::size_t at = line.find(rule);
            return at != std::string_view::npos && at > 0 && (line[at - 1] == ' ' || line[at - 1] == '\t') &&
                   Text::IsBlank(line.substr(at + rule.size()));
        });
    };
    std::string shown;
    std::size_t start = 0;
    bool skipping = false;
    // The condition allows start to equal the size, so an empty header, or the empty rest after a
    // final line break, still gets one turn; that turn finds no further break and ends the loop.
    for (std::size_t n = 0; start <= header.size(); ++n) {
        const std::size_t end = header.find('\n', start);
        const std::string_view line =
            header.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (n < lines || namesBroadRule(line)) {
            // The gap is marked only when the next visible line arrives, so any number of skipped
            // lines in a row gives a single "…".
            if (skipping)
                shown += "\xE2\x80\xA6\n";
            skipping = false;
            shown += Text::ShownStart(line, ShownNameBytes);
            // The last line of the header takes no line break, so the shown text does not end in
            // an empty line.
            if (end == std::string_view::npos)
                break;
            shown += '\n';
        } else {
            skipping = true;
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    // Lines were still being skipped at the end, so the text closes with "…". The line before it
    // already ended in a break, which puts the mark on a line of its own. Otherwise a break left
    // over from a header that itself ended in one is removed.
    if (skipping)
        shown += "\xE2\x80\xA6";
    else if (!shown.empty() && shown.back() == '\n')
        shown.pop_back();
    return QString::fromStdString(shown);
}

// Rows of a filtered script list: the roles both lists share are answered here, the list's own roles by
// `ownRole`. The view model outlives the rows (the rows are a child of the adapter that owns it).
template <class TViewModel, class TOwnRole>
ScriptRowsModel* MakeScriptRows(TViewModel* viewModel, QList<QByteArray> roles, TOwnRole ownRole, QObject* parent)
{
    // The row count and the values are read from the view model at each call and nothing is
    // copied, so after a change of the list a reset of the model is enough. The functions hold a
    // plain pointer to the view model, which must therefore stay alive as long as the rows are
    // used.
    return new ScriptRowsModel(
        std::move(roles), [viewModel] { return static_cast<int>(viewModel->FilteredScripts().size()); },
        [viewModel, ownRole](int row, const QByteArray& role) -> QVariant {
            // The row is not checked here, because ScriptRowsModel::data turns away rows outside
            // the list before it asks for a value.
            const auto& item = *viewModel->FilteredScripts()[static_cast<std::size_t>(row)];
            if (role == "name")
                return ShownText(item.Name(), ShownNameBytes);
            if (role == "authorName")
                return ShownText(item.AuthorName(), ShownNameBytes);
            if (role == "describe")
                return ShownText(item.Describe(), ShownTextBytes);
            if (role == "versionDisplay")
                return ShownText(item.VersionDisplay(), ShownNameBytes);
            if (role == "matchSummary")
                return AdapterText(item.MatchSummary());
            if (role == "newVersionBadge")
                return AdapterText(item.NewVersionBadge());
            // Reached only for names not handled above, so a list cannot give a shared role a
            // meaning of its own through `ownRole`.
            return ownRole(item, role);
        },
        parent);
}

// A new filtered list rebuilds the rows; every change is passed on to the page.
template <class TViewModel, class TAdapter>
std::size_t ForwardScriptListChanges(TViewModel& viewModel, ScriptRowsModel* rows, TAdapter* adapter)
{
    // The rows are reset before the page hears of the change, so bindings that react to the signal
    // already meet the new rows. The returned token has to be unsubscribed before the adapter
    // goes, since the handler holds plain pointers to it and to the rows.
    return viewModel.PropertyChanged().Subscribe([rows, adapter](std::string_view property) {
        if (property == "FilteredScripts")
            rows->Reset();
        emit adapter->changed();
    });
}

} // namespace

// The model keeps no rows itself: `rows` answers how many there are and `value` answers one role
// of one row. The order of `roles` fixes the role numbers.
ScriptRowsModel::ScriptRowsModel(QList<QByteArray> roles, Rows rows, Value value, QObject* parent)
    : QAbstractListModel(parent), roles_(std::move(roles)), rows_(std::move(rows)), value_(std::move(value))
{
}

int ScriptRowsModel::rowCount(const QModelIndex& parent) const
{
    // Qt asks with a valid parent for the children of a row; a flat list has none.
    return parent.isValid() ? 0 : rows_();
}

QVariant ScriptRowsModel::data(const QModelIndex& index, int role) const
{
    // Undoes the numbering of roleNames. The first name has the number Qt::UserRole + 1 and
    // becomes 0 here, the second becomes 1. Qt's built-in roles, such as the display role with
    // number 0, become negative and get an empty value below.
    const int r = role - Qt::UserRole - 1;
    // The row is compared with the present count, as a view may still hold an index from before
    // the list became shorter.
    if (!index.isValid() || index.row() >= rows_() || r < 0 || r >= roles_.size())
        return {};
    return value_(index.row(), roles_[r]);
}

QHash<int, QByteArray> ScriptRowsModel::roleNames() const
{
    QHash<int, QByteArray> names;
    // The numbers start just above Qt::UserRole, so they cannot clash with Qt's own roles. data()
    // relies on the same offset; the two have to be changed together.
    for (int i = 0; i < roles_.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, roles_[i]);
    return names;
}

// Nothing happens between the two calls because the view model's list has already changed by then.
// The pair only tells the views to drop their rows and read everything again, and is needed
// whenever the list is replaced.
void ScriptRowsModel::Reset()
{
    beginResetModel();
    endResetModel();
}

// ---- the script list page ----

ScriptPageAdapter::ScriptPageAdapter(std::shared_ptr<ScriptPageViewModel> viewModel, QObject* parent)
    : QObject(parent), viewModel_(std::move(viewModel))
{
    // A name in this list needs a branch either in MakeScriptRows or in the function below. A name
    // without one still reaches QML as a role, but its value is empty.
    rows_ = MakeScriptRows(
        viewModel_.get(),
        {"name",
         "authorName",
         "describe",
         "versionDisplay",
         "sourceLabel",
         "matchSummary",
         "isEnabled",
         "isUpdate",
         "newVersionBadge",
         "updateStatusText",
         "isBusy",
         "iconUrl",
         "hasDescription",
         "isExternalMarketSource",
         "matchTooltip",
         "hasUpdateStatusText",
         "hasRemoteUpdateLink",
         "hasCopyableLink",
         "updateButtonTooltip",
         "authorLine"},
        [](const auto& item, const QByteArray& role) -> QVariant {
            if (role == "authorLine")
                return ShownText(item.AuthorLine(), ShownNameBytes);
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
            // A script without an icon gives an empty text, so QML gets a string in either case.
            if (role == "iconUrl")
                return AdapterText(item.IconUrl().value_or(std::string()));
            if (role == "hasDescription")
                return item.HasDescription();
            if (role == "isExternalMarketSource")
                return item.IsExternalMarketSource();
            if (role == "matchTooltip")
                return AdapterText(item.MatchTooltip());
            if (role == "hasUpdateStatusText")
                return item.HasUpdateStatusText();
            if (role == "hasRemoteUpdateLink")
                return item.HasRemoteUpdateLink();
            if (role == "hasCopyableLink")
                return item.HasCopyableLink();
            if (role == "updateButtonTooltip")
                return AdapterText(item.UpdateButtonTooltip());
            return {};
        },
        this);
    // This page does not use ForwardScriptListChanges because it also follows each row. When the
    // list is replaced, the old items are let go first, then the views read the new rows, and then
    // the new items are followed. Other properties only raise the common signal.
    token_ = viewModel_->PropertyChanged().Subscribe([this](std::string_view property) {
        if (property == "FilteredScripts") {
            ForgetRows();
            rows_->Reset();
            WatchRows();
        }
        emit changed();
    });
    // The list may already hold items when the adapter is made, and those would otherwise go
    // unwatched until the next new list.
    WatchRows();

    // The dialog host: the add-and-inspect dialog is shown in this page's window, over the page.
    viewModel_->ShowInspectDialogAsync = [this](std::shared_ptr<ScriptAddAndInspectViewModel> inspector) {
        return ShowInspectDialogCoreAsync(std::move(inspector));
    };
    // A close asked for by the view model carries the result 0, which ShowInspectDialogCoreAsync
    // does not take as a confirmation, so nothing is installed.
    viewModel_->CloseInspectDialog = [this] { closeInspector(0); };
    viewModel_->ShowScriptStoreDialogAsync = [this](std::shared_ptr<ScriptStorePageViewModel> store) {
        return ShowScriptStoreDialogCoreAsync(std::move(store));
    };
}

// Shows the workshop and ends when it is closed. The QML side follows storeChanged and Store(): an
// object means open, null means closed.
QCoro::Task<> ScriptPageAdapter::ShowScriptStoreDialogCoreAsync(std::shared_ptr<ScriptStorePageViewModel> store)
{
    // One workshop at a time: a second request while one is open returns at once and leaves the
    // open one as it is.
    if (!store || store_)
        co_return;
    store_ = new ScriptStoreAdapter(store, this);
    emit storeChanged();
    // Loading starts after the dialog was announced and is not awaited, so the dialog can appear
    // while entries are still on their way.
    store->ReloadAsync(false);
    // A page that goes with the workshop open ends the wait here and touches nothing of itself.
    if (!co_await Veyra::Common::SignalOrGone(this, &ScriptPageAdapter::storeClosed))
        co_return;
    // The member is emptied and announced before the adapter goes, so the QML lets go of it first.
    // Deletion waits for the event loop, because the close may have come from a handler that
    // belongs to that very adapter.
    auto* shown = std::exchange(store_, nullptr);
    emit storeChanged();
    shown->deleteLater();
}

// Shows the dialog, waits for closeInspector, and installs if the user confirmed. The result is
// true only when an installation ran and succeeded; a cancelled dialog, a dialog that just shows
// rules, and a page that went away all give false.
QCoro::Task<bool> ScriptPageAdapter::ShowInspectDialogCoreAsync(std::shared_ptr<ScriptAddAndInspectViewModel> inspector)
{
    // As with the workshop, a second dialog is refused while one is open, and its caller gets
    // false.
    if (!inspector || inspector_)
        co_return false;
    // The view model is kept beside its adapter because InspectorIsAddMode reads from it while the
    // dialog is open.
    inspectorModel_ = inspector;
    inspector_ = new ScriptInspectorAdapter(inspector, this);
    emit inspectorChanged();
    // A page that goes with the dialog open ends the wait here and touches nothing of itself.
    if (!co_await Veyra::Common::SignalOrGone(this, &ScriptPageAdapter::inspectorClosed))
        co_return false;
    // closeInspector stored the result before it raised the signal. It is copied here, before the
    // dialog's state is cleared and another dialog could overwrite it.
    const int result = inspectorResult_;
    auto* shown = std::exchange(inspector_, nullptr);
    // Only the page's share is given up; the parameter `inspector` keeps the view model alive for
    // the installation below.
    inspectorModel_.reset();
    emit inspectorChanged();
    shown->deleteLater();
    // The installation runs after the dialog has closed; the inspector reports its outcome.
    if (result == 1 && inspector->IsAddMode()) {
        // From here on only locals of the coroutine are used, so the page may be gone by the time
        // the installation ends.
        const bool installed = co_await inspector->ConfirmInstallAsync();
        co_return installed;
    }
    co_return false;
}

// The view model is shared and can outlive this adapter, so everything in it that leads back here
// is removed: the subscription, the row subscriptions and the dialog callbacks. AskAsync is
// cleared as well, although the constructor does not set it.
ScriptPageAdapter::~ScriptPageAdapter()
{
    viewModel_->PropertyChanged().Unsubscribe(token_);
    ForgetRows();
    viewModel_->ShowInspectDialogAsync = nullptr;
    viewModel_->CloseInspectDialog = nullptr;
    viewModel_->ShowScriptStoreDialogAsync = nullptr;
    viewModel_->AskAsync = nullptr;
}

// Follows every item of the present list, so that a change of one script redraws one row instead
// of the whole list. ForgetRows has to run before the next call, or items that stay in the list
// would be followed twice.
void ScriptPageAdapter::WatchRows()
{
    const auto& items = viewModel_->FilteredScripts();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        // The row number is looked up at each change rather than remembered, because the position
        // may have moved. The plain pointer is only compared, never followed; a shared pointer in
        // the item's own handler would keep the item alive through itself.
        const std::size_t token = item->PropertyChanged().Subscribe([this, raw = item.get()](std::string_view) {
            const auto& now = viewModel_->FilteredScripts();
            const auto at = std::find_if(now.begin(), now.end(), [raw](const auto& e) { return e.get() == raw; });
            // The item is no longer in the filtered list, so there is no row to redraw.
            if (at == now.end())
                return;
            const QModelIndex index = rows_->index(static_cast<int>(at - now.begin()));
            // No roles are named, which tells the views that any value of this row may have
            // changed.
            emit rows_->dataChanged(index, index);
        });
        // The item is stored with its token so that it still exists when ForgetRows unsubscribes,
        // even if the list has dropped it by then.
        rowTokens_.emplace_back(item, token);
    }
}

// Ends all row subscriptions. Clearing the list also gives up its hold on items that the view
// model no longer shows.
void ScriptPageAdapter::ForgetRows()
{
    for (auto& [item, token] : rowTokens_)
        item->PropertyChanged().Unsubscribe(token);
    rowTokens_.clear();
}

// Turns a row number from QML into its item, or null when the row is outside the list, as can
// happen after the list became shorter. The shared pointer keeps the item alive for an action that
// goes on after the list was rebuilt.
std::shared_ptr<ScriptItemViewModel> ScriptPageAdapter::RowItem(int row) const
{
    const auto& items = viewModel_->FilteredScripts();
    if (row < 0 || static_cast<std::size_t>(row) >= items.size())
        return nullptr;
    return items[static_cast<std::size_t>(row)];
}

bool ScriptPageAdapter::IsCheckingUpdates() const
{
    return viewModel_->IsCheckingUpdates();
}
bool ScriptPageAdapter::IsUpdatingAll() const
{
    return viewModel_->IsUpdatingAll();
}
bool ScriptPageAdapter::HasAnyScripts() const
{
    return viewModel_->HasAnyScripts();
}
bool ScriptPageAdapter::HasLastUpdateCheckSummary() const
{
    return viewModel_->HasLastUpdateCheckSummary();
}
// Without a summary the text is empty; HasLastUpdateCheckSummary tells the view whether there is
// one to show.
QString ScriptPageAdapter::LastUpdateCheckSummary() const
{
    return AdapterText(viewModel_->LastUpdateCheckSummary().value_or(std::string()));
}
bool ScriptPageAdapter::HasCoreScript() const
{
    return viewModel_->HasCoreScript();
}
// Like the other actions here that start an asynchronous call, this returns without waiting. What
// comes of it reaches the page through the view model's property changes and the signal they
// raise.
void ScriptPageAdapter::installCoreScript()
{
    viewModel_->InstallCoreScriptAsync();
}
// Null while no dialog is open, so QML can use it both as the switch for the dialog and as its
// data.
QObject* ScriptPageAdapter::Inspector() const
{
    return inspector_;
}
// False as well when no dialog is open.
bool ScriptPageAdapter::InspectorIsAddMode() const
{
    return inspectorModel_ && inspectorModel_->IsAddMode();
}
QObject* ScriptPageAdapter::Store() const
{
    return store_;
}
// Only raises the signal; ShowScriptStoreDialogCoreAsync is waiting for it and does the clearing
// up. Without an open workshop nothing is raised.
void ScriptPageAdapter::closeStore()
{
    if (store_)
        emit storeClosed();
}
void ScriptPageAdapter::openScriptStore()
{
    viewModel_->OpenScriptStoreAsync();
}
void ScriptPageAdapter::editRow(int row)
{
    if (auto item = RowItem(row))
        viewModel_->EditScriptAsync(std::move(item));
}
// The result is stored before the signal, because the waiting coroutine reads it from the member.
// 1 stands for a confirmed dialog; any other value closes it without installing. With no dialog
// open the call has no effect.
void ScriptPageAdapter::closeInspector(int result)
{
    if (inspector_) {
        inspectorResult_ = result;
        emit inspectorClosed(result);
    }
}
double ScriptPageAdapter::inspectDialogHeight(double hostHeight)
{
    return ScriptInspectDialogContentHeight(hostHeight);
}
double ScriptPageAdapter::storeDialogHeight(double hostHeight)
{
    return ScriptStoreDialogContentHeight(hostHeight);
}
void ScriptPageAdapter::addScript()
{
    viewModel_->OpenAddFromUrlDialogAsync();
}
void ScriptPageAdapter::updateRow(int row)
{
    if (auto item = RowItem(row))
        viewModel_->UpdateScriptItemAsync(std::move(item));
}
// In the end this leads back to ShowInspectDialogAsync, which the constructor set, so the rules
// appear in the dialog over this page. A row outside the list is ignored, as in the other row
// actions.
void ScriptPageAdapter::inspectRow(int row)
{
    if (auto item = RowItem(row))
        viewModel_->InspectScriptRulesAsync(std::move(item));
}
void ScriptPageAdapter::checkRow(int row)
{
    if (auto item = RowItem(row))
        viewModel_->CheckSingleUpdateAsync(std::move(item));
}
void ScriptPageAdapter::refreshRow(int row)
{
    if (auto item = RowItem(row))
        viewModel_->RefreshScriptAsync(std::move(item));
}
void ScriptPageAdapter::copyRowLink(int row)
{
    if (auto item = RowItem(row))
        viewModel_->CopyScriptLink(item);
}
// The second argument is a text looked up at the moment of the call, not one kept from when the
// page was built.
void ScriptPageAdapter::deleteRow(int row)
{
    if (auto item = RowItem(row))
        viewModel_->DeleteScriptAsync(std::move(item), ScriptStrings::Get("Script_DeleteItem"));
}

// The position in this list is what the view passes to SetSelectedFilterIndex: 0 all, 1 enabled, 2
// disabled, 3 updatable. The order has to agree with the view model's filter numbers.
QStringList ScriptPageAdapter::FilterTabs() const
{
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
// Lets QML fetch interface texts by key from the same tables that the C++ side uses.
QString ScriptPageAdapter::text(const QString& key) const
{
    return AdapterText(ScriptStrings::Get(key.toStdString()));
}
void ScriptPageAdapter::checkAllUpdates()
{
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
// The new state goes straight to the item. When the item reports the change, the handler set in
// WatchRows redraws its row; a row outside the list is ignored.
void ScriptPageAdapter::setRowEnabled(int row, bool enabled)
{
    if (row >= 0 && static_cast<std::size_t>(row) < viewModel_->FilteredScripts().size())
        viewModel_->FilteredScripts()[static_cast<std::size_t>(row)]->SetIsEnabled(enabled);
}

// ---- the workshop page ----

ScriptStoreAdapter::ScriptStoreAdapter(std::shared_ptr<ScriptStorePageViewModel> viewModel, QObject* parent)
    : QObject(parent), viewModel_(std::move(viewModel))
{
    // The workshop rows share the common roles with the script page and add those for getting,
    // updating and having a script. As there, a name without a branch gives an empty value.
    rows_ = MakeScriptRows(
        viewModel_.get(),
        {"name", "authorName", "describe", "versionDisplay", "matchSummary", "showGetButton", "showUpdateButton",
         "showInstalledBadge", "newVersionBadge", "isDownloading", "iconUrl", "isUpdate", "hasDescription",
         "hasMatchSummary", "matchTooltip", "sourceLink", "hasSourceLink", "updateButtonTooltip"},
        [](const auto& item, const QByteArray& role) -> QVariant {
            // The icon and the tooltip are taken from the catalogue record behind the item, not
            // from the item itself.
            if (role == "iconUrl")
                return AdapterText(item.Model()->IconUrl.value_or(std::string()));
            if (role == "isUpdate")
                return item.IsUpdate();
            if (role == "hasDescription")
                return item.HasDescription();
            if (role == "hasMatchSummary")
                return item.HasMatchSummary();
            if (role == "matchTooltip")
                return AdapterText(ScriptMatchTooltip(*item.Model()));
            // The address is passed on at full length here. Opening it goes through openSource,
            // which takes it from the item again.
            if (role == "sourceLink")
                return AdapterText(item.SourceLink());
            if (role == "hasSourceLink")
                return item.HasSourceLink();
            if (role == "updateButtonTooltip")
                return AdapterText(item.UpdateButtonTooltip());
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
    // Rows are not followed one by one here: they are read again only when the view model reports
    // a new filtered list, while every other property raises just the page's signal.
    token_ = ForwardScriptListChanges(*viewModel_, rows_, this);
}

ScriptStoreAdapter::~ScriptStoreAdapter()
{
    // The handler holds plain pointers to this adapter and its rows, and the view model may live
    // on elsewhere, so the subscription must not remain.
    viewModel_->PropertyChanged().Unsubscribe(token_);
}

// The positions are the filter numbers again, but with other meanings than on the script page: 0
// all, 1 not installed, 2 installed, 3 updatable.
QStringList ScriptStoreAdapter::FilterTabs() const
{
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
bool ScriptStoreAdapter::HasActiveFilter() const
{
    return viewModel_->HasActiveFilter();
}
void ScriptStoreAdapter::clearFilter()
{
    viewModel_->ClearFilter();
}
// Takes the address from the item by row, so QML never supplies it. A row outside the list opens
// nothing.
void ScriptStoreAdapter::openSource(int row)
{
    const auto& items = viewModel_->FilteredScripts();
    if (row < 0 || static_cast<std::size_t>(row) >= items.size())
        return;
    const auto& item = *items[static_cast<std::size_t>(row)];
    // Only a web address leaves for the browser.
    if (item.HasSourceLink())
        Common::Browser::Open(QString::fromStdString(item.SourceLink()));
}
QString ScriptStoreAdapter::CountSummary() const
{
    return AdapterText(viewModel_->CountSummary());
}
// Empty when there is no error; HasError is the property to test.
QString ScriptStoreAdapter::ErrorMessage() const
{
    return AdapterText(viewModel_->ErrorMessage().value_or(std::string()));
}
QString ScriptStoreAdapter::text(const QString& key) const
{
    return AdapterText(ScriptStrings::Get(key.toStdString()));
}
// Passes true, whereas the first load when the workshop is shown passes false.
void ScriptStoreAdapter::refresh()
{
    viewModel_->ReloadAsync(true);
}
void ScriptStoreAdapter::download(int row)
{
    // The row is tested for being negative before the cast, which would turn -1 into a huge
    // number. A row outside the list starts nothing.
    if (row >= 0 && static_cast<std::size_t>(row) < viewModel_->FilteredScripts().size())
        viewModel_->DownloadScriptItemAsync(viewModel_->FilteredScripts()[static_cast<std::size_t>(row)]);
}

// ---- the add-and-inspect dialog ----

ScriptInspectorAdapter::ScriptInspectorAdapter(std::shared_ptr<ScriptAddAndInspectViewModel> viewModel, QObject* parent)
    : QObject(parent), viewModel_(std::move(viewModel))
{
    // All properties share one change signal, so a change of any of them makes QML read every
    // bound value again. The getters below therefore have to stay cheap and without side effects.
    token_ = viewModel_->PropertyChanged().Subscribe([this](std::string_view) { emit changed(); });
}

ScriptInspectorAdapter::~ScriptInspectorAdapter()
{
    viewModel_->PropertyChanged().Unsubscribe(token_);
}

QString ScriptInspectorAdapter::DialogTitle() const
{
    return AdapterText(viewModel_->DialogTitle());
}
bool ScriptInspectorAdapter::IsAddMode() const
{
    return viewModel_->IsAddMode();
}
bool ScriptInspectorAdapter::ShowUrlInputBar() const
{
    return viewModel_->ShowUrlInputBar();
}
QString ScriptInspectorAdapter::UrlInput() const
{
    return AdapterText(viewModel_->UrlInput());
}
void ScriptInspectorAdapter::SetUrlInput(const QString& text)
{
    viewModel_->SetUrlInput(text.toStdString());
}
bool ScriptInspectorAdapter::ShowReadyHint() const
{
    return viewModel_->ShowReadyHint();
}
bool ScriptInspectorAdapter::IsBusy() const
{
    return viewModel_->IsBusy();
}
bool ScriptInspectorAdapter::HasError() const
{
    return viewModel_->HasError();
}
QString ScriptInspectorAdapter::ErrorMessage() const
{
    return AdapterText(viewModel_->ErrorMessage().value_or(std::string()));
}
bool ScriptInspectorAdapter::HasResult() const
{
    return viewModel_->HasResult();
}
QString ScriptInspectorAdapter::ScriptIconUrl() const
{
    return AdapterText(viewModel_->ScriptIconUrl().value_or(std::string()));
}
// The name, version, author and similar short texts come from the script's own header, so they are
// cut to ShownNameBytes; descriptions and addresses may take ShownTextBytes.
QString ScriptInspectorAdapter::ScriptName() const
{
    return ShownText(viewModel_->ScriptName(), ShownNameBytes);
}
QString ScriptInspectorAdapter::ScriptVersion() const
{
    return ShownText(viewModel_->ScriptVersion(), ShownNameBytes);
}
QString ScriptInspectorAdapter::ScriptAuthor() const
{
    return ShownText(viewModel_->ScriptAuthor(), ShownNameBytes);
}
QString ScriptInspectorAdapter::ScriptAuthorLine() const
{
    return ShownText(viewModel_->ScriptAuthorLine(), ShownNameBytes);
}
bool ScriptInspectorAdapter::HasDescription() const
{
    return viewModel_->HasDescription();
}
QString ScriptInspectorAdapter::ScriptDescription() const
{
    return ShownText(viewModel_->ScriptDescription(), ShownTextBytes);
}
QString ScriptInspectorAdapter::SourceOriginLabel() const
{
    return ShownText(viewModel_->SourceOriginLabel(), ShownNameBytes);
}
bool ScriptInspectorAdapter::IsUpgradeOrReplace() const
{
    return viewModel_->IsUpgradeOrReplace();
}
QString ScriptInspectorAdapter::InstallModeBadge() const
{
    return ShownText(viewModel_->InstallModeBadge(), ShownNameBytes);
}
QString ScriptInspectorAdapter::SizeDisplay() const
{
    return AdapterText(viewModel_->SizeDisplay());
}
QString ScriptInspectorAdapter::RunAt() const
{
    return ShownText(viewModel_->RunAt(), ShownNameBytes);
}
bool ScriptInspectorAdapter::HasHomepageUrl() const
{
    return viewModel_->HasHomepageUrl();
}
// This is only the text on display and may be cut. The actions that open or copy an address read
// it from the view model again, at full length.
QString ScriptInspectorAdapter::HomepageUrl() const
{
    return ShownText(viewModel_->HomepageUrl(), ShownTextBytes);
}
bool ScriptInspectorAdapter::HasDownloadUrl() const
{
    return viewModel_->HasDownloadUrl();
}
QString ScriptInspectorAdapter::DownloadUrl() const
{
    return ShownText(viewModel_->DownloadUrl(), ShownTextBytes);
}
bool ScriptInspectorAdapter::HasUpdateUrl() const
{
    return viewModel_->HasUpdateUrl();
}
QString ScriptInspectorAdapter::UpdateUrl() const
{
    return ShownText(viewModel_->UpdateUrl(), ShownTextBytes);
}
bool ScriptInspectorAdapter::HasHeaderPreview() const
{
    return viewModel_->HasHeaderPreview();
}
// The broad rules go along so that a rule reaching far beyond one site stays visible, even when a
// long header pushes it past the line limit.
QString ScriptInspectorAdapter::HeaderPreview() const
{
    return ShownHeader(viewModel_->HeaderPreview(), viewModel_->BroadMatchRules());
}
bool ScriptInspectorAdapter::HasWarnings() const
{
    return viewModel_->HasWarnings();
}
// QML gets each warning as a map, with the severity both as a number and as ready-made flags.
QVariantList ScriptInspectorAdapter::Warnings() const
{
    QVariantList list;
    for (const auto& warning : viewModel_->Warnings()) {
        // The flags rest on the numeric values of the enumeration: 1 is a warning, 2 is critical,
        // and any other value sets neither flag. Reordering the enumeration would change what the
        // dialog highlights.
        const int severity = static_cast<int>(warning.Severity);
        list.append(QVariantMap{{QStringLiteral("severity"), severity},
                                {QStringLiteral("isWarning"), severity == 1},
                                {QStringLiteral("isCritical"), severity == 2},
                                {QStringLiteral("title"), AdapterText(warning.Title)},
                                {QStringLiteral("detail"), AdapterText(warning.Detail)}});
    }
    return list;
}
bool ScriptInspectorAdapter::HasMatchRules() const
{
    return viewModel_->HasMatchRules();
}
int ScriptInspectorAdapter::MatchRulesCount() const
{
    return viewModel_->MatchRulesCount();
}
QStringList ScriptInspectorAdapter::MatchRules() const
{
    // Every rule that reaches beyond one site is in sight, however many there are.
    const std::vector<std::string> rules = viewModel_->MatchRulesBroadestFirst();
    QStringList list;
    // The broadest rules stand first, so a larger count brings in exactly the broad ones that
    // would be cut. If ShownListCount were 100, then 130 broad rules out of 400 would show 130
    // entries, and 20 broad ones would show 100.
    const std::size_t count = std::max(ShownListCount, viewModel_->BroadMatchRules().size());
    for (std::size_t i = 0; i < rules.size() && i < count; ++i)
        list.append(ShownText(rules[i], ShownTextBytes));
    return list;
}
bool ScriptInspectorAdapter::HasExcludeRules() const
{
    return viewModel_->HasExcludeRules();
}
int ScriptInspectorAdapter::ExcludeRulesCount() const
{
    return viewModel_->ExcludeRulesCount();
}
// Exclusions narrow a script's reach, so unlike the match rules they get the plain limit without
// an exception for broad ones.
QStringList ScriptInspectorAdapter::ExcludeRules() const
{
    return ShownList(viewModel_->ExcludeRules());
}
bool ScriptInspectorAdapter::HasPermissions() const
{
    return viewModel_->HasPermissions();
}
bool ScriptInspectorAdapter::HasGrants() const
{
    return viewModel_->HasGrants();
}
QStringList ScriptInspectorAdapter::Grants() const
{
    return ShownList(viewModel_->Grants());
}
bool ScriptInspectorAdapter::HasConnects() const
{
    return viewModel_->HasConnects();
}
QStringList ScriptInspectorAdapter::Connects() const
{
    return ShownList(viewModel_->Connects());
}
bool ScriptInspectorAdapter::HasRequires() const
{
    return viewModel_->HasRequires();
}
int ScriptInspectorAdapter::RequiresCount() const
{
    return viewModel_->RequiresCount();
}
QStringList ScriptInspectorAdapter::Requires() const
{
    return ShownList(viewModel_->Requires());
}
// Gives the text for the rules that MatchRules leaves out. With an assumed ShownListCount of 100,
// 130 broad rules and 400 in all, 400 - 30 = 370 is passed on; ScriptMoreValues takes off its 100
// and arrives at 270, which is 400 less the 130 shown.
QString ScriptInspectorAdapter::MatchRulesMore() const
{
    const std::size_t broad = viewModel_->BroadMatchRules().size();
    const std::size_t all = viewModel_->MatchRules().size();
    // ScriptMoreValues counts past ShownListCount: the broad rules shown beyond it are not "more".
    return AdapterText(ScriptMoreValues(broad > ShownListCount ? all - (broad - ShownListCount) : all));
}
// The full size is passed, because ScriptMoreValues itself takes off the ShownListCount entries
// that ShownList has put on view. The same holds for the grants, connects and requires below.
QString ScriptInspectorAdapter::ExcludeRulesMore() const
{
    return AdapterText(ScriptMoreValues(viewModel_->ExcludeRules().size()));
}
QString ScriptInspectorAdapter::GrantsMore() const
{
    return AdapterText(ScriptMoreValues(viewModel_->Grants().size()));
}
QString ScriptInspectorAdapter::ConnectsMore() const
{
    return AdapterText(ScriptMoreValues(viewModel_->Connects().size()));
}
QString ScriptInspectorAdapter::RequiresMore() const
{
    return AdapterText(ScriptMoreValues(viewModel_->Requires().size()));
}
QString ScriptInspectorAdapter::ConfirmButtonText() const
{
    return AdapterText(viewModel_->ConfirmButtonText());
}
bool ScriptInspectorAdapter::CanConfirmInstall() const
{
    return viewModel_->CanConfirmInstall();
}
bool ScriptInspectorAdapter::EnableAfterAdd() const
{
    return viewModel_->EnableAfterAdd();
}
void ScriptInspectorAdapter::SetEnableAfterAdd(bool value)
{
    viewModel_->SetEnableAfterAdd(value);
}
bool ScriptInspectorAdapter::CompileRequires() const
{
    return viewModel_->CompileRequires();
}
void ScriptInspectorAdapter::SetCompileRequires(bool value)
{
    viewModel_->SetCompileRequires(value);
}
QString ScriptInspectorAdapter::text(const QString& key) const
{
    return AdapterText(ScriptStrings::Get(key.toStdString()));
}
void ScriptInspectorAdapter::pasteUrl()
{
    viewModel_->PasteUrlAsync();
}
void ScriptInspectorAdapter::inspectUrl()
{
    viewModel_->InspectUrlAsync();
}
void ScriptInspectorAdapter::pickLocalFile()
{
    viewModel_->PickLocalFileAsync();
}
void ScriptInspectorAdapter::openScriptStore()
{
    viewModel_->OpenScriptStore();
}
void ScriptInspectorAdapter::openScriptCat()
{
    viewModel_->OpenScriptCat();
}
void ScriptInspectorAdapter::openGreasyFork()
{
    viewModel_->OpenGreasyFork();
}
void ScriptInspectorAdapter::openBrowser(const QString& address)
{
    (void)viewModel_->OpenAddressInBrowser(address.toStdString());
}
// Copies the whole header from the view model, not the shortened one that HeaderPreview gives to
// the dialog.
void ScriptInspectorAdapter::copyHeader()
{
    viewModel_->CopyAddress(viewModel_->HeaderPreview());
}
// Uses the complete address of the view model, since the one on display may have been cut.
void ScriptInspectorAdapter::openHomepage()
{
    (void)viewModel_->OpenAddressInBrowser(viewModel_->HomepageUrl());
}
// Copies the uncut address, for the same reason as openHomepage.
void ScriptInspectorAdapter::copyDownloadUrl()
{
    viewModel_->CopyAddress(viewModel_->DownloadUrl());
}
void ScriptInspectorAdapter::copyUpdateUrl()
{
    viewModel_->CopyAddress(viewModel_->UpdateUrl());
}
void ScriptInspectorAdapter::copyToClipboard(const QString& text)
{
    viewModel_->CopyAddress(text.toStdString());
}

// ---- the script settings pane ----

ScriptSettingsAdapter::ScriptSettingsAdapter(std::shared_ptr<ScriptSettingsViewModel> viewModel, QObject* parent)
    : QObject(parent), viewModel_(std::move(viewModel))
{
    // As in the inspector, any change raises the one common signal and QML reads all settings
    // again.
    token_ = viewModel_->PropertyChanged().Subscribe([this](std::string_view) { emit changed(); });
}

ScriptSettingsAdapter::~ScriptSettingsAdapter()
{
    viewModel_->PropertyChanged().Unsubscribe(token_);
}

bool ScriptSettingsAdapter::IsEnableScript() const
{
    return viewModel_->IsEnableScript();
}
void ScriptSettingsAdapter::SetIsEnableScript(bool value)
{
    viewModel_->SetIsEnableScript(value);
}
bool ScriptSettingsAdapter::IsAutoCheckScriptUpdate() const
{
    return viewModel_->IsAutoCheckScriptUpdate();
}
void ScriptSettingsAdapter::SetIsAutoCheckScriptUpdate(bool value)
{
    viewModel_->SetIsAutoCheckScriptUpdate(value);
}
bool ScriptSettingsAdapter::OnlyEnableProxyScript() const
{
    return viewModel_->OnlyEnableProxyScript();
}
void ScriptSettingsAdapter::SetOnlyEnableProxyScript(bool value)
{
    viewModel_->SetOnlyEnableProxyScript(value);
}
bool ScriptSettingsAdapter::IsScopeAll() const
{
    return viewModel_->IsScopeAll();
}
// A false value is passed on too, as when the other choice is taken; what it means for the scope
// is decided in the view model. SetIsScopeSelected works the same way.
void ScriptSettingsAdapter::SetIsScopeAll(bool value)
{
    viewModel_->SetIsScopeAll(value);
}
bool ScriptSettingsAdapter::IsScopeSelected() const
{
    return viewModel_->IsScopeSelected();
}
void ScriptSettingsAdapter::SetIsScopeSelected(bool value)
{
    viewModel_->SetIsScopeSelected(value);
}
bool ScriptSettingsAdapter::PresetSteamBrowser() const
{
    return viewModel_->PresetSteamBrowser();
}
void ScriptSettingsAdapter::SetPresetSteamBrowser(bool value)
{
    viewModel_->SetPresetSteamBrowser(value);
}
bool ScriptSettingsAdapter::PresetChrome() const
{
    return viewModel_->PresetChrome();
}
void ScriptSettingsAdapter::SetPresetChrome(bool value)
{
    viewModel_->SetPresetChrome(value);
}
bool ScriptSettingsAdapter::PresetEdge() const
{
    return viewModel_->PresetEdge();
}
void ScriptSettingsAdapter::SetPresetEdge(bool value)
{
    viewModel_->SetPresetEdge(value);
}
bool ScriptSettingsAdapter::IsScopeEmptyWarning() const
{
    return viewModel_->IsScopeEmptyWarning();
}
QString ScriptSettingsAdapter::ScopeSummary() const
{
    return AdapterText(viewModel_->ScopeSummary());
}
// The rules are given at full length because removeCustomUserAgent gets one of these texts back to
// say which rule to remove; a shortened text would no longer name it.
QStringList ScriptSettingsAdapter::CustomUserAgents() const
{
    return AdapterList(viewModel_->CustomUserAgents());
}
bool ScriptSettingsAdapter::HasCustomUserAgents() const
{
    return viewModel_->HasCustomUserAgents();
}
QString ScriptSettingsAdapter::NewCustomUserAgent() const
{
    return AdapterText(viewModel_->NewCustomUserAgent());
}
void ScriptSettingsAdapter::SetNewCustomUserAgent(const QString& text)
{
    viewModel_->SetNewCustomUserAgent(text.toStdString());
}
bool ScriptSettingsAdapter::HasCustomUserAgentError() const
{
    return viewModel_->HasCustomUserAgentError();
}
// An absent error becomes an empty text; HasCustomUserAgentError tells whether there is one.
QString ScriptSettingsAdapter::CustomUserAgentError() const
{
    return AdapterText(viewModel_->CustomUserAgentError().value_or(std::string()));
}
QString ScriptSettingsAdapter::TestUserAgentInput() const
{
    return AdapterText(viewModel_->TestUserAgentInput());
}
void ScriptSettingsAdapter::SetTestUserAgentInput(const QString& text)
{
    viewModel_->SetTestUserAgentInput(text.toStdString());
}
// Lets the view tell an empty test field from a user agent that was tested and did not match.
bool ScriptSettingsAdapter::HasTestUserAgentInput() const
{
    return viewModel_->HasTestUserAgentInput();
}
bool ScriptSettingsAdapter::TestUserAgentMatched() const
{
    return viewModel_->TestUserAgentMatched();
}
QString ScriptSettingsAdapter::TestUserAgentResultText() const
{
    return AdapterText(viewModel_->TestUserAgentResultText());
}
// The address is fixed and belongs to the class, so it does not depend on the state of this view
// model.
QString ScriptSettingsAdapter::ScriptCatHome() const
{
    return AdapterText(ScriptSettingsViewModel::ScriptCatHomeAddress());
}
QString ScriptSettingsAdapter::GreasyForkHome() const
{
    return AdapterText(ScriptSettingsViewModel::GreasyForkHomeAddress());
}
QString ScriptSettingsAdapter::text(const QString& key) const
{
    return AdapterText(ScriptStrings::Get(key.toStdString()));
}
void ScriptSettingsAdapter::addCustomUserAgent()
{
    viewModel_->AddCustomUserAgent();
}
// The rule is named by its text rather than by its position, so a list that changed in the
// meantime cannot make the call hit a neighbour.
void ScriptSettingsAdapter::removeCustomUserAgent(const QString& rule)
{
    viewModel_->RemoveCustomUserAgent(rule.toStdString());
}
void ScriptSettingsAdapter::fillSampleUserAgent(const QString& kind)
{
    viewModel_->FillSampleUserAgent(kind.toStdString());
}
void ScriptSettingsAdapter::resetScope()
{
    viewModel_->ResetScope();
}
void ScriptSettingsAdapter::openScriptCat()
{
    viewModel_->OpenScriptCat();
}
void ScriptSettingsAdapter::openGreasyFork()
{
    viewModel_->OpenGreasyFork();
}
// The settings view model does not own a workshop page. The preview, for one, gives it a callback
// that calls OpenScriptStoreAsync of the page's view model.
void ScriptSettingsAdapter::openScriptStore()
{
    viewModel_->OpenScriptStoreAsync();
}
void ScriptSettingsAdapter::openScriptsDirectory()
{
    viewModel_->OpenScriptsDirectory();
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
