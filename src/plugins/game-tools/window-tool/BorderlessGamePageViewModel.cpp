// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-tools/window-tool/BorderlessGamePageViewModel.h"

#include "common/core/window-tools/WindowPicker.h"
#include "common/core/window-tools/WindowToolsController.h"

#include "common/core/common/Log.h"
#include "common/core/common/PropertyValue.h"
#include "common/core/common/QStringExtensions.h"
#include "common/core/toast/IToast.h"
#include "plugin-api/PluginTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>

namespace Veyra::Zentrix::UI::ViewModels {

using Client::WindowTools::NativeWindowMonitorAction;
using Client::WindowTools::WindowToolsController;
using Common::ToastIcon;
using Models::NativeWindowBounds;
using Models::NativeWindowModel;
using Models::NativeWindowRule;
using Models::NativeWindowToolOptions;
using Plugins::PluginTexts;
using Services::GameTools::RulesFileProblem;

namespace {

// Case is ignored, so "Game" and "game" count as equal here. The callers use a stable sort, which
// leaves such entries in the order they came in.
bool ByProcessName(const NativeWindowRule& a, const NativeWindowRule& b)
{
    return a.ProcessName.compare(b.ProcessName, Qt::CaseInsensitive) < 0;
}

QString OperationFailedText()
{
    return PluginTexts::Get(
        u"GameTools_Win_OperationFailed",
        u"Could not apply the window setting. The window may have closed or rejected the operation.");
}

// A process number can be given to a new process once the old one has ended, so the start time has
// to match too. Two windows without a known process count as alike; one with and one without do
// not.
bool SameProcess(const NativeWindowModel& a, const NativeWindowModel& b)
{
    if (!a.Process || !b.Process)
        return !a.Process && !b.Process;
    return a.Process->ProcessId() == b.Process->ProcessId() && a.Process->StartTime() == b.Process->StartTime();
}

} // namespace

// The saved rules are sorted for display, and the same sorted list becomes knownRules_, the state
// of the file as this page last knew it. ReadChangesOfOthers compares the file with it to notice
// edits made elsewhere.
BorderlessGamePageViewModel::BorderlessGamePageViewModel(std::shared_ptr<WindowToolsController> engine,
                                                         std::shared_ptr<Common::IToast> toast,
                                                         std::vector<NativeWindowRule> savedRules,
                                                         RulesSink persistRules, ClipboardSink clipboard,
                                                         FolderOpener openFolder, QObject* parent)
    : QObject(parent), engine_(std::move(engine)), toast_(std::move(toast)), persistRules_(std::move(persistRules)),
      clipboard_(std::move(clipboard)), openFolder_(std::move(openFolder)), rules_(std::move(savedRules))
{
    refreshMonitors();
    std::stable_sort(rules_.begin(), rules_.end(), ByProcessName);
    knownRules_ = rules_;
}

// The watch is ended first, so a question from killWindow that is still open finds the page gone
// when its answer comes and does not touch it.
BorderlessGamePageViewModel::~BorderlessGamePageViewModel()
{
    alive_.End();
    picker_.reset(); // cancels a running pick and waits for its thread
}

bool BorderlessGamePageViewModel::IsSupported() const
{
    return engine_ && engine_->IsSupported();
}

QString BorderlessGamePageViewModel::UnsupportedText() const
{
    return engine_ ? engine_->Failure() : QString();
}

bool BorderlessGamePageViewModel::CanLowerPriority() const
{
    return WindowToolsController::CanRestoreLoweredPriority();
}

// Null when nothing is selected. The pointer leads into windows_, so it must not be kept across an
// insertion; code that needs the window later copies it.
const NativeWindowModel* BorderlessGamePageViewModel::Selected() const
{
    return selected_ >= 0 && selected_ < static_cast<int>(windows_.size())
               ? &windows_[static_cast<std::size_t>(selected_)]
               : nullptr;
}

QVariantList BorderlessGamePageViewModel::WindowList() const
{
    QVariantList list;
    for (const auto& w : windows_)
        list.push_back(QVariantMap{{QStringLiteral("name"), w.Name}, {QStringLiteral("title"), w.Title}});
    return list;
}

// An index of -1 clears the selection. An index out of range, or the one already selected, changes
// nothing and emits nothing. The selection is announced before its controls are looked up.
void BorderlessGamePageViewModel::SetSelectedIndex(int index)
{
    if (index < -1 || index >= static_cast<int>(windows_.size()) || index == selected_)
        return;
    selected_ = index;
    emit SelectWindowChanged();
    SelectControls();
}

// A relative or empty path does not count, because the folder could not be found from it.
bool BorderlessGamePageViewModel::HasExecutablePath() const
{
    const auto* w = Selected();
    return w && !w->Path.isEmpty() && QDir::isAbsolutePath(w->Path);
}

QStringList BorderlessGamePageViewModel::MonitorLabels() const
{
    QStringList labels;
    for (const auto& m : monitors_)
        labels.push_back(m.ToString());
    return labels;
}

QStringList BorderlessGamePageViewModel::Priorities() const
{
    return {PluginTexts::Get(u"GameTools_Win_PriorityUnchanged", u"Keep current priority"),
            PluginTexts::Get(u"GameTools_Win_PriorityBelowNormal", u"Below normal"),
            PluginTexts::Get(u"GameTools_Win_PriorityIdle", u"Idle")};
}

// The name is put into a copy of the template, so both templates serve the whole loop.
QStringList BorderlessGamePageViewModel::RuleLabels() const
{
    const QString on = PluginTexts::Get(u"GameTools_Win_RuleEnabled", u"{0} (auto-apply)");
    const QString off = PluginTexts::Get(u"GameTools_Win_RuleDisabled", u"{0} (auto-apply off)");
    QStringList labels;
    for (const auto& r : rules_)
        labels.push_back(QString(r.AutoApply ? on : off).replace(QLatin1String("{0}"), r.ProcessName));
    return labels;
}

// Unlike SetSelectedIndex, an index out of range is not ignored but clears the selection.
// SelectedRuleChanged is emitted only when the value differs from the stored one, which is why
// some callers set selectedRule_ to -2 first.
void BorderlessGamePageViewModel::SetSelectedRule(int index)
{
    if (index < -1 || index >= static_cast<int>(rules_.size()))
        index = -1;
    if (Veyra::Common::SetProperty(selectedRule_, index)) {
        emit SelectedRuleChanged();
    }
}

// Both ways of picking end here. A window already listed, with the same handle and the same
// process, is selected again; a new one goes to the top of the list.
void BorderlessGamePageViewModel::OnWindowPicked(NativeWindowModel window)
{
    int index = -1;
    for (std::size_t i = 0; i < windows_.size(); ++i)
        if (windows_[i].Handle == window.Handle && SameProcess(windows_[i], window)) {
            index = static_cast<int>(i);
            break;
        }
    if (index < 0) {
        windows_.insert(windows_.begin(), std::move(window));
        // With entry 2 selected, an insertion at the front moves that window to 3, so the index
        // follows it. The list is announced only after this, so listeners never see the new list
        // with the old index.
        if (selected_ >= 0)
            ++selected_; // the entries moved down by one
        emit WindowListChanged();
        index = 0;
    }
    // Picking the window that is already selected would be ignored by SetSelectedIndex, so its
    // state is read again instead.
    if (index != selected_)
        SetSelectedIndex(index);
    else
        Reread();
}

// Each window keeps its own controls object in controlsTable_, made when it is first selected.
// Going back to a window therefore finds its monitor, auto-apply and fit choices as they were
// left. Without a selection controls_ is null, which the other methods check for.
void BorderlessGamePageViewModel::SelectControls()
{
    const auto* window = Selected();
    if (!window) {
        controls_ = nullptr;
        emit ControlsChanged();
        return;
    }
    auto found = std::find_if(controlsTable_.begin(), controlsTable_.end(),
                              [&](const auto& entry) { return entry.first == *window; });
    if (found == controlsTable_.end()) {
        // The first rule for this program, whatever the case of its name, gives new controls their
        // auto-apply and fit monitor. The remaining values come from the window itself in Reread.
        const auto rule = std::find_if(rules_.begin(), rules_.end(), [&](const auto& r) {
            return r.ProcessName.compare(window->Name, Qt::CaseInsensitive) == 0;
        });
        // The callback keeps a copy, because a later pick inserts into windows_ and would leave
        // the pointer dangling.
        const NativeWindowModel target = *window;
        auto* controls = new BorderlessWindowControls(
            [this, target](const NativeWindowToolOptions& current, const NativeWindowToolOptions& next) {
                // Click-through has an engine call of its own, so when it differs only that call
                // is made; any other change goes through SetOptions. The result is returned to the
                // controls, and a failure is shown as well.
                const bool ok = current.ClickThrough != next.ClickThrough
                                    ? engine_->SetClickThrough(target, next.ClickThrough)
                                    : engine_->SetOptions(target, next);
                if (!ok)
                    ShowOperationFailed();
                return ok;
            },
            monitors_.empty() ? -1 : 0, rule != rules_.end() && rule->AutoApply,
            rule != rules_.end() ? rule->FitMonitor : std::nullopt, this);
        controlsTable_.emplace_back(*window, controls);
        found = std::prev(controlsTable_.end());
    }
    controls_ = found->second;
    emit ControlsChanged();
    Reread();
}

// Copies the window's present state into its controls. When the engine has no information about
// the window, the controls keep what they showed.
void BorderlessGamePageViewModel::Reread()
{
    const auto* window = Selected();
    if (!window || !controls_ || !engine_)
        return;
    if (const auto info = engine_->GetInfo(*window))
        controls_->Read(*info);
}

void BorderlessGamePageViewModel::ShowOperationFailed()
{
    if (toast_)
        toast_->Show(ToastIcon::Error, OperationFailedText());
}

// The common path for actions on the selected window. Without a window or an engine it returns
// false and shows nothing; a failed operation shows the toast. The state is read again in both
// cases, so the controls show what the window really has and not what was asked for.
bool BorderlessGamePageViewModel::ApplyPattern(const std::function<bool(const NativeWindowModel&)>& operation)
{
    const auto* window = Selected();
    if (!window || !engine_)
        return false;
    const bool ok = operation(*window);
    if (!ok)
        ShowOperationFailed();
    Reread();
    return ok;
}

void BorderlessGamePageViewModel::pickWindowUnderPointer()
{
    if (!IsSupported() || picking_)
        return;
    if (auto picked = engine_->PickWindowUnderPointer())
        OnWindowPicked(std::move(*picked));
}

void BorderlessGamePageViewModel::cancelPick()
{
    if (picker_)
        picker_->Cancel();
}

// Starts a pick that ends later in the callback. While picking_ is set, neither this method nor
// pickWindowUnderPointer starts another one.
void BorderlessGamePageViewModel::pickWindow()
{
    if (!IsSupported() || picking_)
        return;
    if (!picker_)
        picker_ = std::make_unique<Client::WindowTools::WindowPicker>(engine_);
    // The callback gets no window when the pick yields none, but it clears picking_ first either
    // way, so the page can pick again.
    const auto started = picker_->GetMoveMouseDownWindow([this](std::optional<NativeWindowModel> picked) {
        picking_ = false;
        emit IsPickingChanged();
        if (picked)
            OnWindowPicked(std::move(*picked));
    });
    // picking_ is set only after the picker reports that it started, so a refused start leaves the
    // page ready for another try.
    if (started != Client::WindowTools::WindowPicker::Start::Started)
        return;
    picking_ = true;
    emit IsPickingChanged();
}

QString BorderlessGamePageViewModel::GameInfoText() const
{
    const auto* w = Selected();
    if (!w)
        return {};
    // The four values go into a single arg call, which replaces all the places in one pass. A
    // window title that contains "%2" is therefore kept as it is.
    return QStringLiteral("Title: %1\nProcess: %2\nType name: %3\nProgram path: %4")
        .arg(w->Title, w->Name, w->ClassName, w->Path);
}

void BorderlessGamePageViewModel::copyGameInfo()
{
    CopyGameInfoAsync(); // runs on; the toast tells the outcome
}

QCoro::Task<> BorderlessGamePageViewModel::CopyGameInfoAsync()
{
    if (!Selected() || !clipboard_)
        co_return;
    // The text is built before the wait, so the clipboard gets the window that was selected when
    // the copy was asked for.
    const QString text = GameInfoText();
    // After the wait only these copies are used: the page may have gone meanwhile.
    const auto toast = toast_;
    QString failure;
    // Exceptions are caught here because copyGameInfo does not wait for the task and could not
    // receive them. They become the text of the error toast.
    try {
        co_await clipboard_(text);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!toast)
        co_return;
    if (failure.isEmpty())
        toast->Show(ToastIcon::Success, PluginTexts::Get(u"CopyToClipboard", u"Copied to the clipboard"));
    else
        toast->Show(ToastIcon::Error,
                    PluginTexts::Get(u"GameTools_Win_CopyFailed", u"Could not copy to the clipboard:") + u' ' +
                        failure);
}

void BorderlessGamePageViewModel::openExecutableLocation()
{
    if (!HasExecutablePath())
        return;
    const QString path = Selected()->Path;
    // Only the folder has to exist. A program file that was removed or replaced since still leads
    // to its folder.
    if (!QFileInfo(path).absoluteDir().exists()) {
        if (toast_)
            toast_->Show(ToastIcon::Warning, PluginTexts::Get(u"FilePathNotExist", u"The file path does not exist"));
        return;
    }
    if (!openFolder_ || !openFolder_(path)) {
        if (toast_)
            toast_->Show(ToastIcon::Error, PluginTexts::Get(u"GameTools_Win_OpenFolderFailed",
                                                            u"Could not open the folder in the file manager."));
    }
}

// Each failure is shown: a window that closed or refused says so instead of nothing happening.
void BorderlessGamePageViewModel::borderlessWindow()
{
    ApplyPattern([this](const NativeWindowModel& w) { return engine_->Borderless(w); });
}

void BorderlessGamePageViewModel::maximizeWindow()
{
    ApplyPattern([this](const NativeWindowModel& w) { return engine_->Show(w, Client::WindowTools::SW_MAXIMIZE); });
}

void BorderlessGamePageViewModel::showWindow()
{
    ApplyPattern([this](const NativeWindowModel& w) { return engine_->Show(w, Client::WindowTools::SW_SHOW); });
}

void BorderlessGamePageViewModel::hideWindow()
{
    ApplyPattern([this](const NativeWindowModel& w) { return engine_->Show(w, Client::WindowTools::SW_HIDE); });
}

// A restored window no longer fills a monitor, so the noted fit is cleared; otherwise saveRule
// would store it in the rule. After a failure the note stays.
void BorderlessGamePageViewModel::normalWindow()
{
    if (ApplyPattern([this](const NativeWindowModel& w) { return engine_->Restore(w); }) && controls_)
        controls_->SetFitMonitor(std::nullopt);
}

// Makes one sentence for each failure the engine noted, in the engine's order, with the failure's
// subject in place of {0}. Without an engine the list is empty.
QStringList BorderlessGamePageViewModel::RecoveryProblems() const
{
    using Kind = WindowToolsController::RecoveryFailure::Kind;
    QStringList problems;
    if (!engine_)
        return problems;
    for (const auto& failure : engine_->RecoveryFailures()) {
        QString text;
        switch (failure.What) {
        case Kind::JournalUnreadable:
            text = PluginTexts::Get(u"GameTools_Win_RecoveryJournalUnreadable",
                                    u"The list of what changed in the last session could not be read ({0}), so "
                                    u"nothing was put back.");
            break;
        case Kind::JournalDamaged:
            text = PluginTexts::Get(u"GameTools_Win_RecoveryJournalDamaged",
                                    u"The list of what changed in the last session was damaged and was kept as {0}; "
                                    u"nothing was put back.");
            break;
        case Kind::ProcessOfAnotherUser:
            text = PluginTexts::Get(u"GameTools_Win_RecoveryProcessOtherUser",
                                    u"{0} now runs as another user, so its sound and priority could not be put back. "
                                    u"It stays on the list and is tried again at the next start.");
            break;
        case Kind::ProcessNotPutBack:
            text = PluginTexts::Get(u"GameTools_Win_RecoveryProcessNotPutBack",
                                    u"The sound or priority of {0} could not be put back after the last session. It "
                                    u"stays on the list and is tried again when the program ends and at the next "
                                    u"start.");
            break;
        case Kind::WindowNotPutBack:
            text = PluginTexts::Get(u"GameTools_Win_RecoveryWindowNotPutBack",
                                    u"The window \"{0}\" could not be put back after the last session; it is tried "
                                    u"again when the program ends.");
            break;
        }
        problems.append(Common::QStringExtensions::Format(text, failure.Subject));
    }
    return problems;
}

// Does nothing for a window without a process, for a process that has already ended, or when no
// ask_ function is set: nothing is ended without a question.
void BorderlessGamePageViewModel::killWindow()
{
    const auto* w = Selected();
    if (!w || !w->Process || w->Process->HasExited() || !ask_)
        return;
    // Asked first: ending a game loses whatever it has not saved. The process is named by what
    // the person sees of it, and ended only if it is still the one they were asked about.
    const QString name = w->Name.isEmpty() ? w->Title : w->Name;
    const QString text = Common::QStringExtensions::Format(
        PluginTexts::Get(u"GameTools_Win_EndProcessQuestion",
                         u"End {0} (process {1})? Whatever it has not saved, such as game progress, is lost."),
        name, static_cast<qlonglong>(w->Process->ProcessId()));
    // A copy, because the selection and windows_ may change while the question is open.
    const auto process = *w->Process;
    // The lambda captures nothing and takes everything as parameters. A coroutine keeps its
    // parameters in its own frame, while captures live in the lambda object, which is gone as soon
    // as this statement ends.
    [](BorderlessGamePageViewModel* self, Common::LifetimeWatch alive, Asker ask, QString title, QString text,
       Models::NativeWindowProcess process) -> QCoro::Task<> {
        const bool yes = co_await ask(std::move(title), std::move(text));
        // The watch is checked before self is used, since the page may have been destroyed during
        // the wait. A process that ended by itself in the meantime needs no further action.
        if (!yes || !alive || process.HasExited())
            co_return;
        if (!process.Kill() && self->toast_)
            self->toast_->Show(ToastIcon::Error,
                               PluginTexts::Get(u"GameTools_Win_EndProcessFailed", u"Could not end the process"));
    }(this, alive_.Watch(), ask_, PluginTexts::Get(u"GameTools_Win_EndProcess", u"End process"), text, process);
}

// The monitor chosen in the current controls, or null when there are no controls or the index is
// outside the list, such as -1 when no monitor is known. The pointer leads into monitors_, which
// refreshMonitors replaces, so callers copy the value.
const Models::NativeWindowMonitor* BorderlessGamePageViewModel::ControlsMonitor() const
{
    if (!controls_ || controls_->Monitor() < 0 || controls_->Monitor() >= static_cast<int>(monitors_.size()))
        return nullptr;
    return &monitors_[static_cast<std::size_t>(controls_->Monitor())];
}

void BorderlessGamePageViewModel::toWallpaperWindow()
{
    const auto* monitor = ControlsMonitor();
    if (!monitor)
        return;
    const auto target = *monitor;
    ApplyPattern([this, target](const NativeWindowModel& w) { return engine_->SetWallpaper(w, target); });
}

void BorderlessGamePageViewModel::pauseWallpaper()
{
    ApplyPattern([this](const NativeWindowModel& w) { return engine_->PauseWallpaper(w); });
}

// Goes past ApplyPattern because it concerns no particular window and works without a selection.
// Reread then updates the selected window, if there is one.
void BorderlessGamePageViewModel::resetWallpaper()
{
    if (!engine_)
        return;
    engine_->ResetWallpaper();
    Reread();
}

// The action number is passed on as a NativeWindowMonitorAction: 0 from centerWindow, 1 from
// moveToMonitor, 2 from fitMonitor. After a success only 2 notes the monitor's device name for a
// later rule; the other two clear the note, as the window no longer fills the monitor.
void BorderlessGamePageViewModel::MoveToMonitorAction(int action)
{
    const auto* monitor = ControlsMonitor();
    if (!monitor)
        return;
    const auto target = *monitor;
    if (ApplyPattern([&](const NativeWindowModel& w) {
            return engine_->MoveToMonitor(w, target, static_cast<NativeWindowMonitorAction>(action));
        }) &&
        controls_)
        controls_->SetFitMonitor(action == 2 ? std::optional(target.DeviceName) : std::nullopt);
}

void BorderlessGamePageViewModel::centerWindow()
{
    MoveToMonitorAction(0);
}

void BorderlessGamePageViewModel::moveToMonitor()
{
    MoveToMonitorAction(1);
}

void BorderlessGamePageViewModel::fitMonitor()
{
    MoveToMonitorAction(2);
}

void BorderlessGamePageViewModel::setBounds()
{
    if (!Selected())
        return;
    // All four fields need a value, and width and height must be at least 1. X and Y may be
    // negative, as for a monitor to the left of the first. Anything else is reported as a failed
    // operation, and the engine is not called.
    if (!controls_ || !controls_->XValue() || !controls_->YValue() || !controls_->WidthValue() ||
        !controls_->HeightValue() || *controls_->WidthValue() < 1 || *controls_->HeightValue() < 1) {
        ShowOperationFailed();
        return;
    }
    const NativeWindowBounds bounds{
        static_cast<std::int32_t>(*controls_->XValue()), static_cast<std::int32_t>(*controls_->YValue()),
        static_cast<std::int32_t>(*controls_->WidthValue()), static_cast<std::int32_t>(*controls_->HeightValue())};
    if (ApplyPattern([&](const NativeWindowModel& w) { return engine_->SetBounds(w, bounds); }))
        controls_->SetFitMonitor(std::nullopt);
}

// The controls hold a monitor as an index, which loses its meaning when the list changes. The
// device names are therefore noted before the list is replaced and looked up again afterwards.
void BorderlessGamePageViewModel::refreshMonitors()
{
    std::vector<std::pair<BorderlessWindowControls*, std::optional<QString>>> noted;
    for (const auto& [window, controls] : controlsTable_) {
        const int i = controls->Monitor();
        noted.emplace_back(controls, i >= 0 && i < static_cast<int>(monitors_.size())
                                         ? std::optional(monitors_[static_cast<std::size_t>(i)].DeviceName)
                                         : std::nullopt);
    }
    monitors_ = engine_ ? engine_->GetMonitors() : std::vector<Models::NativeWindowMonitor>{};
    emit MonitorsChanged();
    for (const auto& [controls, name] : noted) {
        // With DP-1 and HDMI-1 listed and index 1 chosen, removing DP-1 leaves HDMI-1 at index 0,
        // and the controls follow it there. A monitor that is gone falls back to the first one, or
        // to -1 when the list is empty.
        int index = monitors_.empty() ? -1 : 0;
        for (std::size_t i = 0; name && i < monitors_.size(); ++i)
            if (monitors_[i].DeviceName == *name) {
                index = static_cast<int>(i);
                break;
            }
        controls->SetMonitor(index);
    }
    Reread();
}

// Called before a rule is changed, so that edits made to the file by another program are taken
// over and not overwritten. True means the change may go on; false means the file is held as
// unreadable, and the person has been told. It can replace rules_ and move the selection, so
// callers look at both only afterwards.
bool BorderlessGamePageViewModel::ReadChangesOfOthers()
{
    const auto refuse = [this] {
        if (toast_)
            toast_->Show(ToastIcon::Warning,
                         PluginTexts::Get(u"GameTools_Win_RulesFileHeldToast",
                                          u"The rules file could not be read: the process rules say why and what you "
                                          u"can do."));
        return false;
    };
    if (RulesFileHeld())
        return refuse();
    // Without a source to read from there is nothing to compare, and the list in memory counts.
    if (!rulesSource_)
        return true;
    RulesOnDisk onDisk = rulesSource_();
    if (onDisk.Problem != RulesFileProblem::None) {
        // Another program left what cannot be read (an editor's save with a typo): it stays as it
        // is, and no rule of it is in use, until the person reads it again or starts anew.
        Common::Log::Warn(QStringLiteral("BorderlessGamePageViewModel"),
                          QStringLiteral("The window rules file cannot be read; it is held as it is."));
        // From here on RulesFileHeld stops each change to the rules until readRulesFileAgain or
        // startNewRulesFile clears the state. The engine gets an empty list too, so it stops using
        // the old rules.
        held_ = onDisk.Problem;
        rules_.clear();
        knownRules_.clear();
        if (engine_)
            engine_->SetRules({});
        emit WindowRulesChanged();
        SetSelectedRule(-1);
        emit RulesFileChanged();
        return refuse();
    }
    if (!onDisk.Rules)
        return true; // missing: the settings framework writes it anew
    // Both sides are sorted the same way, so a file that differs only in the order of differently
    // named rules is not taken for a change.
    std::stable_sort(onDisk.Rules->begin(), onDisk.Rules->end(), ByProcessName);
    if (*onDisk.Rules == knownRules_)
        return true;
    TakeRules(std::move(*onDisk.Rules));
    return true;
}

// Replaces the list and keeps the selection on the same program, found by name, since its index
// may differ in the new list. If the program has no rule any more, nothing is selected. It neither
// writes the file nor informs the engine; that is left to the caller.
void BorderlessGamePageViewModel::TakeRules(std::vector<NativeWindowRule> rules)
{
    // The name is copied before rules_ is replaced, because the index belongs to the old list.
    const QString selected =
        selectedRule_ >= 0 ? rules_[static_cast<std::size_t>(selectedRule_)].ProcessName : QString();
    rules_ = std::move(rules);
    knownRules_ = rules_;
    emit WindowRulesChanged();
    const auto found = std::find_if(rules_.begin(), rules_.end(), [&](const auto& r) {
        return !selected.isEmpty() && r.ProcessName.compare(selected, Qt::CaseInsensitive) == 0;
    });
    selectedRule_ = -2; // force the notification below
    SetSelectedRule(found == rules_.end() ? -1 : static_cast<int>(found - rules_.begin()));
}

QString BorderlessGamePageViewModel::RulesFileProblemText() const
{
    return RulesFileHeld() ? Services::GameTools::RulesFileHeldText(rulesPath_, held_) : QString();
}

// Works only while the file is held. If it still cannot be read, the reason is updated, as it may
// have changed, and the file stays held.
void BorderlessGamePageViewModel::readRulesFileAgain()
{
    if (!RulesFileHeld() || !rulesSource_)
        return;
    RulesOnDisk onDisk = rulesSource_();
    if (onDisk.Problem != RulesFileProblem::None) {
        held_ = onDisk.Problem;
        emit RulesFileChanged();
        if (toast_)
            toast_->Show(ToastIcon::Warning, PluginTexts::Get(u"GameTools_Cpu_RulesFileStillUnreadable",
                                                              u"The rules file still cannot be read."));
        return;
    }
    held_ = RulesFileProblem::None;
    // A file that has been deleted meanwhile reads as no problem and no rules, and so becomes an
    // empty list. Nothing is written here, as the list has just come from the disk; only the
    // engine is informed.
    std::vector<NativeWindowRule> rules = onDisk.Rules.value_or(std::vector<NativeWindowRule>{});
    std::stable_sort(rules.begin(), rules.end(), ByProcessName);
    TakeRules(std::move(rules));
    if (engine_)
        engine_->SetRules(rules_);
    emit RulesFileChanged();
}

void BorderlessGamePageViewModel::startNewRulesFile()
{
    if (!RulesFileHeld())
        return;
    try {
        // The old file is moved aside before anything is written in its place. If that fails, the
        // method returns with the file still held, and PersistRules does not overwrite it.
        keptAs_ = Services::GameTools::KeepRulesFileAside(rulesPath_);
    } catch (const std::exception&) {
        Common::Log::Error(QStringLiteral("BorderlessGamePageViewModel"), std::current_exception(),
                           QStringLiteral("Could not keep the window rules aside."));
        if (toast_)
            toast_->Show(ToastIcon::Error, PluginTexts::Get(u"GameTools_Cpu_RulesFileNotKept",
                                                            u"The rules file could not be moved aside, so no new one "
                                                            u"was started."));
        return;
    }
    held_ = RulesFileProblem::None;
    TakeRules({});
    PersistRules(); // the new file, empty
    emit RulesFileChanged();
}

// The rule is a snapshot of the window: borderless, topmost, opacity, mute and priority are asked
// from the engine now, while auto-apply and the fit monitor are known only to the controls. A
// window without a process name cannot have a rule, as rules are found by that name.
void BorderlessGamePageViewModel::saveRule()
{
    const auto* w = Selected();
    const auto info = w && engine_ ? engine_->GetInfo(*w) : std::nullopt;
    if (!w || w->Name.isEmpty() || !controls_ || !info) {
        ShowOperationFailed();
        return;
    }
    StoreRule(NativeWindowRule{w->Name, controls_->AutoApply(), info->Borderless, info->Options.Topmost,
                               info->Options.Opacity, controls_->FitMonitor(), info->Options.MuteInBackground,
                               info->Options.BackgroundPriority});
}

void BorderlessGamePageViewModel::toggleRule()
{
    // The file is read first, because that can move or clear the selection; the index is tested
    // and used only after it.
    if (!ReadChangesOfOthers() || selectedRule_ < 0)
        return;
    // A copy, since StoreRule reads the file once more and may replace rules_ while it still needs
    // this rule.
    NativeWindowRule rule = rules_[static_cast<std::size_t>(selectedRule_)];
    rule.AutoApply = !rule.AutoApply;
    StoreRule(rule);
}

void BorderlessGamePageViewModel::removeRule()
{
    if (!ReadChangesOfOthers() || selectedRule_ < 0)
        return;
    rules_.erase(rules_.begin() + selectedRule_);
    emit WindowRulesChanged();
    SetSelectedRule(-1);
    PersistRules();
}

// Keeps one rule per program, ignoring case: a rule for "Game" replaces the one for "game" at its
// place, and a new name goes to the end. The search comes after the file is read, as iterators
// into the old list would no longer be valid.
void BorderlessGamePageViewModel::StoreRule(const NativeWindowRule& rule)
{
    if (!ReadChangesOfOthers())
        return;
    auto found = std::find_if(rules_.begin(), rules_.end(), [&](const auto& r) {
        return r.ProcessName.compare(rule.ProcessName, Qt::CaseInsensitive) == 0;
    });
    int index = 0;
    if (found != rules_.end()) {
        *found = rule;
        index = static_cast<int>(found - rules_.begin());
    } else {
        rules_.push_back(rule);
        index = static_cast<int>(rules_.size()) - 1;
    }
    emit WindowRulesChanged();
    // The index may be the same as before although the rule behind it has changed, and without
    // this the listeners would not be told.
    selectedRule_ = -2; // force the notification below
    SetSelectedRule(index);
    PersistRules();
}

// The last step of each change to the rules: the list goes to the settings, then to the engine,
// and the auto-apply state of all known windows is brought into line with it.
void BorderlessGamePageViewModel::PersistRules()
{
    if (persistRules_)
        persistRules_(rules_);
    // rules_ may have a new entry at the end, but ReadChangesOfOthers compares sorted lists. After
    // b is added to a and c, rules_ holds a, c, b while this holds a, b, c, so the page's own save
    // is not mistaken for someone else's edit.
    knownRules_ = rules_;
    std::stable_sort(knownRules_.begin(), knownRules_.end(), ByProcessName);
    if (engine_)
        engine_->SetRules(rules_);
    for (const auto& [window, controls] : controlsTable_) {
        const QString& name = window.Name; // a lambda may not capture a structured binding (clang 14)
        const auto rule = std::find_if(rules_.begin(), rules_.end(), [&](const auto& r) {
            return r.ProcessName.compare(name, Qt::CaseInsensitive) == 0;
        });
        // A window whose program has lost its rule falls back to false, so removing a rule also
        // clears the switch in its controls.
        controls->SetAutoApply(rule != rules_.end() && rule->AutoApply);
    }
}

} // namespace Veyra::Zentrix::UI::ViewModels
