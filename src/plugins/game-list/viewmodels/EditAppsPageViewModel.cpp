// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-list/viewmodels/EditAppsPageViewModel.h"

#include "plugins/game-list/services/GameLibraryService.h"
#include "plugins/game-list/services/GameListTexts.h"
#include "plugins/game-list/viewmodels/GameAppListModel.h"
#include "plugins/game-list/viewmodels/GameListEnvironment.h"

#include "ui-kit/texts/LineBreaks.h"

#include "common/core/common/Log.h"
#include "common/core/common/TaskExtensions.h"

#include <QDateTime>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>

namespace Veyra::Zentrix::Plugins::GameList {

using UI::ViewModels::AppEditComparison;
using UI::ViewModels::BasicEditField;
using UI::ViewModels::LaunchEditStatus;
using UI::ViewModels::LaunchItemText;

namespace {

// "3 changes", "1 change".
QString ChangeBadge(int count)
{
    // The count goes in twice: as a number to choose between the singular and plural form, and as
    // text to fill {0}.
    return GameListTexts::FormatCount(u"L10nGames_EditCountBadge", static_cast<std::uint64_t>(count), u"{0} change",
                                      u"{0} changes", {QString::number(count)});
}

// These keys are never translated, because UndoFieldAsync compares against the same spellings;
// rename one only together with its branch there. The default branch stands for Publisher, so a
// new enum value needs its own case or it would be taken for that field.
QString FieldKey(BasicEditField field)
{
    switch (field) {
    case BasicEditField::Name:
        return QStringLiteral("Name");
    case BasicEditField::SortAs:
        return QStringLiteral("SortAs");
    case BasicEditField::Developer:
        return QStringLiteral("Developer");
    default:
        return QStringLiteral("Publisher");
    }
}

// Undos that Steam has not received yet count as work for the apply step, next to the edited rows.
// Without a library there are none.
std::size_t UnwrittenUndos()
{
    const GameLibraryService* library = GameListEnvironment::Current().Library;
    return library ? library->UnwrittenUndoCount() : 0;
}

// The translated counterpart of FieldKey, for display and search only; nothing may compare against
// it.
QString FieldLabel(BasicEditField field)
{
    switch (field) {
    case BasicEditField::Name:
        return GameListTexts::Get(u"Name", u"Name");
    case BasicEditField::SortAs:
        return GameListTexts::Get(u"SortAs", u"Sort as");
    case BasicEditField::Developer:
        return GameListTexts::Get(u"Developer", u"Developers");
    default:
        return GameListTexts::Get(u"Publisher", u"Publisher");
    }
}

// For display only: an empty value becomes a visible placeholder, while a value of blanks stays as
// it is. The stored edit is not touched.
QString OrEmpty(const QString& value)
{
    return value.isEmpty() ? GameListTexts::Get(u"L10nGames_EditEmptyValue", u"(Empty)") : value;
}

// Lays out one side of a launch option in a fixed order of five lines, with a placeholder for each
// empty part, so the original and edited blocks can be compared line by line.
QString Fields(const LaunchItemText& item)
{
    return GameListTexts::Format(u"L10nGames_EditLaunchCommand",
                                 u"Name: {0}\nExecutable: {1}\nArguments: {2}\nWorking directory: {3}\nPlatform: {4}",
                                 {OrEmpty(item.Label), OrEmpty(item.Executable), OrEmpty(item.Arguments),
                                  OrEmpty(item.WorkingDir), OrEmpty(item.Platform)});
}

QString StatusLabel(LaunchEditStatus status)
{
    switch (status) {
    case LaunchEditStatus::Added:
        return GameListTexts::Get(u"L10nGames_EditLaunchAdded", u"Added");
    case LaunchEditStatus::Modified:
        return GameListTexts::Get(u"L10nGames_EditLaunchModified", u"Modified");
    case LaunchEditStatus::Removed:
        return GameListTexts::Get(u"L10nGames_EditLaunchRemoved", u"Removed");
    default:
        return GameListTexts::Get(u"L10nGames_EditLaunchUnchanged", u"Unchanged");
    }
}

// Builds up to two blocks, original first, separated by a blank line. An option changed while
// moving from index 0 to index 2 reads "Original launch option #1" with its fields, then "Edited
// launch option #3" with its own; the stored indexes count from 0, the shown ones from 1.
QString CommandDetails(const UI::ViewModels::LaunchEditChange& change)
{
    QStringList parts;
    // An unchanged option skips this block, as its fields would otherwise appear twice. An option
    // without an original side, such as a new one, skips it too.
    if (change.Original && change.Status != LaunchEditStatus::Unchanged)
        parts.append(GameListTexts::Format(u"L10nGames_EditLaunchBefore", u"Original launch option #{0}",
                                           {QString::number(change.OriginalIndex + 1)}) +
                     QStringLiteral("\r\n") + Fields(*change.Original));
    if (change.Edited) {
        const QString fields = Fields(*change.Edited);
        // Unchanged options show their bare fields; the numbered heading is only needed to tell
        // the edited block from the original one.
        parts.append(change.Status == LaunchEditStatus::Unchanged
                         ? fields
                         : GameListTexts::Format(u"L10nGames_EditLaunchAfter", u"Edited launch option #{0}",
                                                 {QString::number(change.EditedIndex + 1)}) +
                               QStringLiteral("\r\n") + fields);
    }
    return parts.join(QStringLiteral("\r\n\r\n"));
}

// Joins the names of the changed fields, with the launch options last and counted: a new name and
// two changed launch options give "Name, Launch options (2)". Both the metadata line and the
// search use this text.
QString ChangedSummary(const AppEditComparison& changes)
{
    QStringList labels;
    for (const auto& basic : changes.BasicChanges)
        labels.append(FieldLabel(basic.Field));
    if (changes.ChangedLaunchCount() > 0)
        labels.append(GameListTexts::Format(u"L10nGames_EditLaunchSummary", u"Launch options ({0})",
                                            {QString::number(changes.ChangedLaunchCount())}));
    return labels.join(GameListTexts::Get(u"L10nGames_EditFieldSeparator", u", "));
}

// Starts a task that nobody awaits. The invokable slots return at once through this, so a
// coroutine passed here must keep alive, or check for, whatever it uses after a suspension.
void LaunchEditsTask(QCoro::Task<> task)
{
    Veyra::Common::TaskExtensions::ForgetAndDispose(std::move(task));
}

// Connects the applier to the functions of the host. Each one may be unset: a query, the ending of
// Steam, the save and the confirmation then answer false, and starting Steam does nothing. An
// unset confirmation therefore counts as a refusal, never as consent.
AppEditApplier::Dependencies ApplierDependencies()
{
    // Looked up at each use: the host fills the environment after the pages may exist.
    AppEditApplier::Dependencies deps;
    deps.IsSteamRunning = [] {
        const auto& env = GameListEnvironment::Current();
        return env.IsSteamRunning && env.IsSteamRunning();
    };
    deps.EndSteam = []() -> QCoro::Task<bool> {
        const auto& env = GameListEnvironment::Current();
        if (!env.EndSteam)
            co_return false;
        co_return co_await env.EndSteam();
    };
    deps.SaveToSteam = [] {
        const auto& env = GameListEnvironment::Current();
        return env.SaveEditsToSteam && env.SaveEditsToSteam();
    };
    deps.StartSteam = [] {
        if (const auto& start = GameListEnvironment::Current().StartSteam)
            start();
    };
    deps.Confirm = [](QString text) -> QCoro::Task<bool> {
        const auto& env = GameListEnvironment::Current();
        if (!env.Confirm)
            co_return false;
        co_return co_await env.Confirm(std::move(text), true);
    };
    return deps;
}

} // namespace

// Tests the cheap texts first and builds the launch details last. The app id matches on any part
// of its digits, so "12" finds 3120. An empty text would match every row; Recompute leaves the
// call out in that case.
bool EditAppTreeItem::Matches(const QString& text) const
{
    if (DisplayName.contains(text, Qt::CaseInsensitive) || QString::number(App->AppId()).contains(text) ||
        ChangedSummary(Changes).contains(text, Qt::CaseInsensitive))
        return true;
    for (const auto& basic : Changes.BasicChanges) {
        if (basic.OriginalValue.contains(text, Qt::CaseInsensitive) ||
            basic.NewValue.contains(text, Qt::CaseInsensitive))
            return true;
    }
    for (const auto& launch : Changes.LaunchChanges) {
        // Unchanged launch options are left out, so a row is found by what was edited and not by a
        // command that merely belongs to the app.
        if (launch.Status != LaunchEditStatus::Unchanged && CommandDetails(launch).contains(text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

EditAppsPageViewModel::EditAppsPageViewModel(QObject* parent) : QObject(parent), applier_(ApplierDependencies())
{
    if (GameLibraryService* library = GameListEnvironment::Current().Library) {
        connect(library, &GameLibraryService::AppsReset, this, &EditAppsPageViewModel::Rebuild);
        connect(library, &GameLibraryService::AppChanged, this, &EditAppsPageViewModel::Rebuild);
        connect(library, &GameLibraryService::AppRemoved, this, &EditAppsPageViewModel::Rebuild);
        // A change in the number of unwritten undos leaves the rows as they are but can alter
        // CanApply, so the signal is passed on without a rebuild.
        connect(library, &GameLibraryService::UnwrittenUndosChanged, this, &EditAppsPageViewModel::Changed);
    }
    // The signals above only report later changes, so the first set of rows is loaded here.
    Rebuild();
}

EditAppsPageViewModel::~EditAppsPageViewModel() = default;

// Rows alone do not decide this: with no edited app left but one undo still unwritten, applying
// must stay possible so that Steam gets the original values back. It is off while an apply runs.
bool EditAppsPageViewModel::CanApply() const
{
    return !applying_ && (!rows_.empty() || UnwrittenUndos() > 0);
}

QStringList EditAppsPageViewModel::Filters() const
{
    // The position is the meaning: Recompute tests filterIndex_ against 1 for basic info and 2 for
    // launch options. A new entry in the middle would shift both.
    return {GameListTexts::Get(u"L10nGames_EditFilterAll", u"All edited games"),
            GameListTexts::Get(u"L10nGames_EditFilterBasic", u"With basic info changes"),
            GameListTexts::Get(u"L10nGames_EditFilterLaunch", u"With launch option changes")};
}

QStringList EditAppsPageViewModel::SortOptions() const
{
    // The order must agree with the comparison in Recompute, where 1 sorts by name, 2 by app id
    // and every other index by change count.
    return {GameListTexts::Get(u"L10nGames_EditSortCount", u"Change count ↓"),
            GameListTexts::Get(u"L10nGames_EditSortName", u"Game name A–Z"),
            GameListTexts::Get(u"L10nGames_EditSortAppId", u"App ID")};
}

// The index is stored without a range check. Values other than 1 and 2 filter nothing, so a -1
// from a list without a selection behaves like the first entry.
void EditAppsPageViewModel::SetFilterIndex(int index)
{
    if (index != filterIndex_) {
        filterIndex_ = index;
        Recompute();
    }
}

void EditAppsPageViewModel::SetSortIndex(int index)
{
    if (index != sortIndex_) {
        sortIndex_ = index;
        Recompute();
    }
}

// Keeps the text as typed, blanks included, so that the view reads back what the user entered; the
// trimming happens where the text is used.
void EditAppsPageViewModel::SetSearchText(const QString& text)
{
    if (text != searchText_) {
        searchText_ = text;
        Recompute();
    }
}

// Makes all rows anew from the library, comparing each app's edited values with its originals. It
// runs on each library signal connected in the constructor, so anything kept only in a row is lost
// unless it is carried over, as the expansion is.
void EditAppsPageViewModel::Rebuild()
{
    // Expansion is remembered by app id because the row objects themselves are about to be
    // destroyed.
    std::set<std::uint32_t> expanded;
    for (const auto& row : rows_) {
        if (row->IsExpanded)
            expanded.insert(row->App->AppId());
    }
    // From here until Recompute refills it, filtered_ holds pointers to destroyed rows. Nothing in
    // between may read it, emit Changed or suspend.
    rows_.clear();
    if (const GameLibraryService* library = GameListEnvironment::Current().Library) {
        for (const auto& app : library->EditedApps()) {
            auto row = std::make_unique<EditAppTreeItem>();
            row->App = app;
            row->DisplayName = app->DisplayName();
            row->Changes = AppEditComparison::Compare(app->App());
            row->Metadata = GameListTexts::Format(u"L10nGames_EditMetadata", u"App ID {0} · Changed: {1}",
                                                  {QString::number(app->AppId()), ChangedSummary(row->Changes)});
            row->ChangeBadge = ChangeBadge(row->Changes.ChangeCount());
            row->IsExpanded = expanded.count(app->AppId()) > 0;
            rows_.push_back(std::move(row));
        }
    }
    Recompute();
}

// Derives the visible list from rows_, the filter, the search and the sort order, then announces
// it. filtered_ only borrows its pointers: rows_ owns each row through a unique_ptr, so the
// addresses stay valid until the next Rebuild.
void EditAppsPageViewModel::Recompute()
{
    filtered_.clear();
    const QString text = searchText_.trimmed();
    for (const auto& row : rows_) {
        if (filterIndex_ == 1 && row->Changes.BasicChanges.empty())
            continue;
        if (filterIndex_ == 2 && row->Changes.ChangedLaunchCount() == 0)
            continue;
        if (!text.isEmpty() && !row->Matches(text))
            continue;
        filtered_.push_back(row.get());
    }
    // Change count sorts downwards, and ties fall to the lower app id. Apps 20, 10 and 7 with 3, 5
    // and 3 changes come out as 10, 7, 20.
    std::stable_sort(filtered_.begin(), filtered_.end(), [this](const EditAppTreeItem* a, const EditAppTreeItem* b) {
        if (sortIndex_ == 1) {
            // Both names are lowered first so that case does not decide the order. Names that
            // still compare equal go on to the app id below.
            const int c = QString::localeAwareCompare(a->DisplayName.toLower(), b->DisplayName.toLower());
            if (c != 0)
                return c < 0;
        } else if (sortIndex_ != 2) {
            if (a->Changes.ChangeCount() != b->Changes.ChangeCount())
                return a->Changes.ChangeCount() > b->Changes.ChangeCount();
        }
        // This last key gives equal rows a fixed place, so the list does not jump when a rebuild
        // delivers the apps in another order.
        return a->App->AppId() < b->App->AppId();
    });
    emit Changed();
}

// Turns the visible rows into plain maps for the view, with every text already translated. The
// maps are copies: a change in a row shows only after Changed makes the view read the list again.
QVariantList EditAppsPageViewModel::FilteredGamesList() const
{
    QVariantList list;
    for (EditAppTreeItem* row : filtered_) {
        QVariantMap item;
        // Widened to 64 bits, so that a large unsigned id does not turn negative on its way to the
        // view.
        item.insert(QStringLiteral("appId"), static_cast<qint64>(row->App->AppId()));
        item.insert(QStringLiteral("displayName"), row->DisplayName);
        item.insert(QStringLiteral("metadata"), row->Metadata);
        item.insert(QStringLiteral("changeBadge"), row->ChangeBadge);
        item.insert(QStringLiteral("isExpanded"), row->IsExpanded);
        item.insert(QStringLiteral("headerImage"), GameAppListModel::ImageUrl(row->App->App(), true));
        const bool installed = row->App->App().IsInstalled();
        item.insert(QStringLiteral("isInstalled"), installed);
        item.insert(QStringLiteral("installStatus"),
                    installed ? GameListTexts::Get(u"GameList_Saves_Installed", u"Installed")
                              : GameListTexts::Get(u"GameList_Saves_NotInstalled", u"Not Installed"));
        QVariantList basic;
        for (const auto& change : row->Changes.BasicChanges) {
            QVariantMap entry;
            entry.insert(QStringLiteral("field"), FieldKey(change.Field));
            entry.insert(QStringLiteral("label"), FieldLabel(change.Field));
            entry.insert(QStringLiteral("originalValue"), OrEmpty(change.OriginalValue));
            entry.insert(QStringLiteral("newValue"), OrEmpty(change.NewValue));
            basic.append(entry);
        }
        item.insert(QStringLiteral("basicChanges"), basic);
        item.insert(QStringLiteral("hasBasicChanges"), !basic.isEmpty());
        item.insert(QStringLiteral("basicChangeBadge"), ChangeBadge(static_cast<int>(basic.size())));
        item.insert(QStringLiteral("hasLaunchChanges"), row->Changes.ChangedLaunchCount() > 0);
        item.insert(QStringLiteral("launchChangeBadge"), ChangeBadge(row->Changes.ChangedLaunchCount()));
        QVariantList launch;
        for (const auto& change : row->Changes.LaunchChanges) {
            QVariantMap entry;
            // A change must hold at least one side. The edited one is preferred; an option that
            // has only its original, such as a removed one, is shown by that.
            const LaunchItemText& shown = change.Edited ? *change.Edited : *change.Original;
            entry.insert(QStringLiteral("status"), static_cast<int>(change.Status));
            entry.insert(QStringLiteral("statusLabel"), StatusLabel(change.Status));
            entry.insert(QStringLiteral("label"), shown.Label);
            QStringList command;
            // Blank parts are dropped so that no stray space remains: "game.exe" with "-windowed"
            // gives "game.exe -windowed", and with blank arguments just "game.exe".
            for (const QString& part : {shown.Executable, shown.Arguments})
                if (!part.trimmed().isEmpty())
                    command.append(part);
            entry.insert(QStringLiteral("commandSummary"), command.join(QLatin1Char(' ')));
            entry.insert(QStringLiteral("commandDetails"), CommandDetails(change));
            entry.insert(QStringLiteral("workingDir"), shown.WorkingDir);
            entry.insert(QStringLiteral("platform"), shown.Platform);
            launch.append(entry);
        }
        // All or nothing: once one launch option differs, the unchanged ones are listed too as
        // context. With no difference the list is empty, even though the comparison may hold
        // unchanged entries.
        item.insert(QStringLiteral("launchChanges"), row->Changes.ChangedLaunchCount() > 0 ? launch : QVariantList());
        list.append(item);
    }
    return list;
}

QString EditAppsPageViewModel::GameCountSummary() const
{
    // The summaries wrap between their parts, never inside a Chinese word.
    const QString total = QString::number(rows_.size());
    // The short form needs both no filter and no search. A search of only blanks counts as none,
    // in agreement with Recompute, so the text does not speak of a selection when all rows are
    // showing.
    if (filterIndex_ < 1 && searchText_.trimmed().isEmpty())
        return Client::Resources::JoinHanWords(
            GameListTexts::Format(u"L10nGames_EditGamesSummary", u"Edited games: {0}", {total}));
    return Client::Resources::JoinHanWords(GameListTexts::Format(u"L10nGames_EditFilteredGamesSummary",
                                                                 u"Edited games: {0} · Showing {1}",
                                                                 {total, QString::number(filtered_.size())}));
}

// Adds up all edited games, not just the visible ones, so these totals stay the same while the
// user filters or searches.
QString EditAppsPageViewModel::ChangeCountSummary() const
{
    int all = 0;
    int basic = 0;
    int launch = 0;
    for (const auto& row : rows_) {
        all += row->Changes.ChangeCount();
        basic += static_cast<int>(row->Changes.BasicChanges.size());
        launch += row->Changes.ChangedLaunchCount();
    }
    const QString launchOptions =
        GameListTexts::FormatCount(u"L10nGames_EditLaunchCount", static_cast<std::uint64_t>(launch),
                                   u"{0} launch option", u"{0} launch options", {QString::number(launch)});
    return Client::Resources::JoinHanWords(
        GameListTexts::Format(u"L10nGames_EditChangesSummary", u"{0} · {1} basic info · {2}",
                              {ChangeBadge(all), QString::number(basic), launchOptions}));
}

QString EditAppsPageViewModel::EmptyMessage() const
{
    // Separates having no edits at all from having them all filtered out. It does not look at
    // filtered_, so it gives the second text even while rows are visible; the view has to decide
    // when to show it.
    return rows_.empty() ? GameListTexts::Get(u"L10nGames_EditEmpty", u"There are no edited games yet.")
                         : GameListTexts::Get(u"L10nGames_EditNoMatches", u"No games match your search or filters.");
}

void EditAppsPageViewModel::refresh()
{
    // The callback tells the library whether this page still exists and is shown. It holds a
    // QPointer because the refresh can outlive the page.
    if (GameLibraryService* library = GameListEnvironment::Current().Library)
        LaunchEditsTask(library->RefreshGamesListAsync(
            true, [self = QPointer<EditAppsPageViewModel>(this)] { return self && self->shown_; }));
}

void EditAppsPageViewModel::applyToSteam()
{
    // The page goes in as a parameter, not a capture: parameters are moved into the coroutine's
    // frame, whereas captures belong to the lambda object, which is gone after this statement
    // while the coroutine may still be suspended. The other slots below follow the same pattern.
    LaunchEditsTask([](QPointer<EditAppsPageViewModel> self) -> QCoro::Task<> {
        if (self)
            co_await self->ApplyToSteamAsync();
    }(this));
}

// Hands the edits to the applier and reports its outcome in a toast. The count passed on is rows
// plus unwritten undos, so three edited games and two undos make 5.
QCoro::Task<AppEditApplier::Result> EditAppsPageViewModel::ApplyToSteamAsync()
{
    // The flag is set before the first suspension, so a second request made during a confirmation
    // or while Steam is closing ends here as cancelled, without a toast.
    if (applying_)
        co_return AppEditApplier::Result{AppEditApplier::Outcome::Cancelled, {}};
    applying_ = true;
    emit Changed();
    QPointer<EditAppsPageViewModel> self(this);
    const auto result = co_await applier_.ApplyAsync(static_cast<int>(rows_.size() + UnwrittenUndos()));
    // Done before the check on the page: Steam has the edits now, and the library must record that
    // even if the page was closed meanwhile.
    if (result.Succeeded())
        if (GameLibraryService* library = GameListEnvironment::Current().Library)
            library->MarkWrittenToSteam();
    // The page may have been destroyed during the wait, so no member may be touched until this has
    // passed.
    if (!self)
        co_return result;
    applying_ = false;
    emit Changed();
    GameListEnvironment::Current().ShowToast(result.Succeeded() ? ToastKind::Success : ToastKind::Error,
                                             result.Message);
    co_return result;
}

void EditAppsPageViewModel::exportBackup()
{
    LaunchEditsTask([](QPointer<EditAppsPageViewModel> self) -> QCoro::Task<> {
        if (self)
            co_await self->ExportAsync();
    }(this));
}

// Returns the number of records written, or nothing when there was nothing to export, no path was
// chosen, the page is gone or the write failed. The edits are taken before the file chooser opens,
// so an edit made while it is open is not in the file.
QCoro::Task<std::optional<int>> EditAppsPageViewModel::ExportAsync()
{
    const auto& env = GameListEnvironment::Current();
    const SteamClient::SteamAppEdits edits = env.Library ? env.Library->EditsOfLibrary() : SteamClient::SteamAppEdits{};
    if (edits.empty()) {
        env.ShowToast(ToastKind::Warning,
                      GameListTexts::Get(u"L10nGames_ExportEmpty", u"There is no edited game data to export."));
        co_return std::nullopt;
    }
    QPointer<EditAppsPageViewModel> self(this);
    const QString suggested = AppEditBackup::SuggestedFileName(QDateTime::currentDateTime());
    // (No conditional expression of class type inside a coroutine: GCC 12 destroys its temporary
    // twice.)
    std::optional<QString> path;
    if (env.PickSaveFile)
        path = co_await env.PickSaveFile(suggested);
    if (!self || !path)
        co_return std::nullopt;
    exporting_ = true;
    emit Changed();
    std::optional<int> written;
    try {
        AppEditBackup::Export(*path, edits);
        // Set only after Export has returned, so a failed export leaves the result empty.
        written = static_cast<int>(edits.size());
        env.ShowToast(ToastKind::Success,
                      GameListTexts::FormatCount(u"L10nGames_ExportSuccess", static_cast<std::uint64_t>(*written),
                                                 u"Exported successfully: {0} edited record.",
                                                 u"Exported successfully: {0} edited records.",
                                                 {QString::number(*written)}));
    } catch (const std::exception& failure) {
        // The message is wrapped in a new runtime_error because make_exception_ptr copies by
        // static type: given the caught reference, it would keep only the std::exception base and
        // lose the text.
        Veyra::Common::Log::Error(QStringLiteral("EditAppsPageViewModel"),
                                  std::make_exception_ptr(std::runtime_error(failure.what())),
                                  QStringLiteral("Unable to export the game edits."));
        env.ShowToast(ToastKind::Error, GameListTexts::Get(u"L10nGames_ExportFailed",
                                                           u"Export failed. Check file permissions and try again."));
    }
    // Reached after success and failure alike, since the catch above does not return; the flag
    // therefore does not stay set after a failed write.
    exporting_ = false;
    emit Changed();
    co_return written;
}

void EditAppsPageViewModel::importBackup()
{
    LaunchEditsTask([](QPointer<EditAppsPageViewModel> self) -> QCoro::Task<> {
        if (self)
            co_await self->ImportAsync();
    }(this));
}

// Reads the file, plans against the current library, asks before replacing anything and only then
// saves. Returns the number of apps saved; every exit before the saving loop returns 0 and leaves
// the edits unchanged.
QCoro::Task<int> EditAppsPageViewModel::ImportAsync()
{
    const auto& env = GameListEnvironment::Current();
    QPointer<EditAppsPageViewModel> self(this);
    std::optional<QString> path;
    if (env.PickOpenFile)
        path = co_await env.PickOpenFile();
    if (!self || !path || !env.Library)
        co_return 0;
    AppEditBackup::ImportPlan plan;
    try {
        const SteamClient::SteamAppEdits imported = AppEditBackup::Read(*path);
        GameLibraryService* library = env.Library;
        plan = AppEditBackup::Plan(
            imported, [library](std::uint32_t id) { return library->Find(id) != nullptr; }, library->EditsOfLibrary());
        // Tells a file without usable content from one whose games are not here. Five records that
        // are all skipped as empty end with this warning; five records with two skipped and the
        // rest unknown to the library get the one further down.
        if (imported.empty() || imported.size() == static_cast<std::size_t>(plan.EmptySkipped)) {
            env.ShowToast(ToastKind::Warning, GameListTexts::Get(u"L10nGames_ImportEmpty",
                                                                 u"The imported file contains no data to restore."));
            co_return 0;
        }
    } catch (const std::exception& failure) {
        Veyra::Common::Log::Error(QStringLiteral("EditAppsPageViewModel"),
                                  std::make_exception_ptr(std::runtime_error(failure.what())),
                                  QStringLiteral("Unable to import the game edits."));
        env.ShowToast(ToastKind::Error,
                      GameListTexts::Get(u"L10nGames_ImportFailed", u"Import failed. The file format may be invalid."));
        co_return 0;
    }
    if (plan.ToImport.empty()) {
        env.ShowToast(ToastKind::Warning,
                      GameListTexts::Get(u"L10nGames_ImportNoMatches",
                                         u"None of the imported games are in the current library."));
        co_return 0;
    }
    if (!plan.Overwrites.empty()) {
        const QString question = GameListTexts::FormatCount(
            u"L10nGames_ImportOverwriteConfirm", plan.Overwrites.size(),
            u"The import replaces the local edits of {0} game. Continue?",
            u"The import replaces the local edits of {0} games. Continue?", {QString::number(plan.Overwrites.size())});
        // Without a way to ask, the answer is no, so local edits are never replaced unasked. The
        // question covers the whole import: a refusal also drops the records that would replace
        // nothing.
        if (!env.Confirm || !co_await env.Confirm(question, true))
            co_return 0;
    }
    int imported = 0;
    try {
        for (const auto& [id, edit] : plan.ToImport) {
            // Looked up again because the library can change while the question is open or an
            // earlier save is awaited. An app that has gone is passed over and not counted.
            if (const auto app = env.Library->Find(id)) {
                co_await env.Library->SaveGameAppEditAsync(app, edit);
                ++imported;
            }
        }
    } catch (const std::exception& failure) {
        Veyra::Common::Log::Error(QStringLiteral("EditAppsPageViewModel"),
                                  std::make_exception_ptr(std::runtime_error(failure.what())),
                                  QStringLiteral("Unable to import the game edits."));
        env.ShowToast(ToastKind::Error,
                      GameListTexts::Get(u"L10nGames_ImportFailed", u"Import failed. The file format may be invalid."));
        // Saves already made are not rolled back. If the third of five fails, the first two stay
        // and 2 is returned.
        co_return imported;
    }
    env.ShowToast(ToastKind::Success, GameListTexts::FormatCount(
                                          u"L10nGames_ImportSuccess", static_cast<std::uint64_t>(imported),
                                          u"Imported local edits for {0} game. Fully exit Steam before applying them.",
                                          u"Imported local edits for {0} games. Fully exit Steam before applying them.",
                                          {QString::number(imported)}));
    co_return imported;
}

void EditAppsPageViewModel::expandAll()
{
    // Only visible rows are touched, so rows hidden by a filter keep their state. Expansion
    // affects neither filter nor order, which is why Changed is emitted without Recompute.
    for (EditAppTreeItem* row : filtered_)
        row->IsExpanded = true;
    emit Changed();
}

void EditAppsPageViewModel::collapseAll()
{
    for (EditAppTreeItem* row : filtered_)
        row->IsExpanded = false;
    emit Changed();
}

void EditAppsPageViewModel::setExpanded(int appId, bool expanded)
{
    // Searches all rows, so a row that is filtered out can be set too. Nothing is emitted when the
    // state is already as asked, which keeps a view that writes its value back from looping.
    for (const auto& row : rows_) {
        if (static_cast<int>(row->App->AppId()) == appId && row->IsExpanded != expanded) {
            row->IsExpanded = expanded;
            emit Changed();
        }
    }
}

QObject* EditAppsPageViewModel::EditorObject() const
{
    return editor_.get();
}

void EditAppsPageViewModel::editApp(int appId)
{
    const GameLibraryService* library = GameListEnvironment::Current().Library;
    const auto app = library ? library->Find(static_cast<std::uint32_t>(appId)) : nullptr;
    // One editor at a time: while one is open, a further request is ignored so that its draft is
    // not thrown away.
    if (!app || editor_)
        return;
    editor_ = std::make_unique<EditAppInfoPageViewModel>(app);
    emit EditorChanged();
}

void EditAppsPageViewModel::closeEditor(bool save)
{
    if (!editor_)
        return;
    // Ownership leaves the page before the save starts. EditorObject returns null at once, the
    // view lets go of the dialog, and another app can be opened while this save is still running.
    std::unique_ptr<EditAppInfoPageViewModel> editor = std::move(editor_);
    emit EditorChanged();
    LaunchEditsTask([](std::unique_ptr<EditAppInfoPageViewModel> closing, bool store) -> QCoro::Task<> {
        // The order matters. Running downloads are cancelled first so that no late picture changes
        // the draft during the save, and the editor is disposed only after the save has read it.
        closing->OnClosing();
        if (store)
            co_await closing->SaveEditAppInfoAsync();
        closing->DisposeEditor();
        // Deletion is left to the event loop, because the view may still be handling the signal
        // that took the editor away.
        closing.release()->deleteLater();
    }(std::move(editor), save));
}

void EditAppsPageViewModel::undoEdit(int appId)
{
    LaunchEditsTask([](QPointer<EditAppsPageViewModel> self, std::uint32_t id) -> QCoro::Task<> {
        if (self)
            co_await self->ConfirmAndUndoEditAsync(id);
    }(this, static_cast<std::uint32_t>(appId)));
}

void EditAppsPageViewModel::undoField(int appId, const QString& field)
{
    LaunchEditsTask([](QPointer<EditAppsPageViewModel> self, std::uint32_t id, QString name) -> QCoro::Task<> {
        if (self)
            co_await self->UndoFieldAsync(id, std::move(name));
    }(this, static_cast<std::uint32_t>(appId), field));
}

namespace {

void ShowUndoFailure(const std::exception& failure)
{
    Veyra::Common::Log::Error(QStringLiteral("EditAppsPage"),
                              std::make_exception_ptr(std::runtime_error(failure.what())),
                              QStringLiteral("Unable to undo the local game edit."));
    GameListEnvironment::Current().ShowToast(
        ToastKind::Error,
        GameListTexts::Get(u"L10nGames_EditUndoFailed", u"Could not undo the local game info edits."));
}

} // namespace

// Undoes all edits of one app after asking. True means the undo was confirmed and ran without an
// exception; a refusal, a failure or a question already open gives false.
QCoro::Task<bool> EditAppsPageViewModel::ConfirmAndUndoEditAsync(std::uint32_t appId)
{
    const auto& env = GameListEnvironment::Current();
    const auto app = env.Library ? env.Library->Find(appId) : nullptr;
    if (undoing_ || !app)
        co_return false;
    undoing_ = true;
    QPointer<EditAppsPageViewModel> self(this);
    bool undone = false;
    try {
        const QString question = GameListTexts::Format(
            u"L10nGames_EditUndoConfirm", u"Undo the local game info edits for “{0}”?", {app->DisplayName()});
        if (env.Confirm && co_await env.Confirm(question, true)) {
            // The page is gone, so its undoing_ flag must not be written; leaving here is the one
            // path that skips the reset.
            if (!self)
                co_return false;
            co_await UndoEditAsync(appId);
            undone = true;
        }
    } catch (const std::exception& failure) {
        ShowUndoFailure(failure);
    }
    if (self)
        undoing_ = false;
    co_return undone;
}

// Undoes one field without asking. It works on a copy of the stored edit, clears one optional and
// saves the rest: with a name and a sort name edited, "Name" leaves the sort name in place. Launch
// options are undone as a whole under "Launch".
QCoro::Task<bool> EditAppsPageViewModel::UndoFieldAsync(std::uint32_t appId, QString field)
{
    const auto& env = GameListEnvironment::Current();
    const auto app = env.Library ? env.Library->Find(appId) : nullptr;
    if (!app)
        co_return false;
    SteamClient::SteamAppEdit edit = env.Library->EditOf(appId);
    const SteamClient::SteamAppEdit before = edit;
    if (field == u"Name")
        edit.Name.reset();
    else if (field == u"SortAs")
        edit.SortAs.reset();
    else if (field == u"Developer")
        edit.Developer.reset();
    else if (field == u"Publisher")
        edit.Publisher.reset();
    else if (field == u"Launch")
        edit.LaunchItems.reset();
    // Covers both an unknown key and a field that was not edited: nothing is saved and the caller
    // gets false.
    if (edit == before)
        co_return false;
    try {
        co_await env.Library->SaveGameAppEditAsync(app, std::move(edit));
    } catch (const std::exception& failure) {
        ShowUndoFailure(failure);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> EditAppsPageViewModel::UndoEditAsync(std::uint32_t appId)
{
    const auto& env = GameListEnvironment::Current();
    if (!env.Library)
        co_return;
    // An edit with no field set replaces the stored one, which clears all fields at once.
    // Exceptions pass through to the caller, and ConfirmAndUndoEditAsync turns them into a toast.
    if (const auto app = env.Library->Find(appId))
        co_await env.Library->SaveGameAppEditAsync(app, SteamClient::SteamAppEdit{});
}

} // namespace Veyra::Zentrix::Plugins::GameList
