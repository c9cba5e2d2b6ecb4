// SPDX-License-Identifier: GPL-3.0-or-later
// The view model of the game window page: the windows picked so far (most recent first), the
// selected window and its option state, the monitors and the per-process rules; every command
// of the page becomes a call of the window engine. Failures of the engine are shown as the
// operation-failed toast. UI thread; the pick runs on a worker thread and comes back queued.
#pragma once

#include "plugins/game-tools/rules-file/HeldRulesFile.h"
#include "plugins/game-tools/window-tool/BorderlessWindowControls.h"

#include "common/core/common/LifetimeGuard.h"
#include "common/core/window-tools/NativeWindowRecords.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Veyra::Common {
class IToast;
}
namespace Veyra::Zentrix::Client::WindowTools {
class WindowToolsController;
class WindowPicker;
} // namespace Veyra::Zentrix::Client::WindowTools

namespace Veyra::Zentrix::UI::ViewModels {

class BorderlessGamePageViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isSupported READ IsSupported CONSTANT)
    Q_PROPERTY(QString unsupportedText READ UnsupportedText CONSTANT)
    // What could not be put back after the last session, one sentence each.
    Q_PROPERTY(QStringList recoveryProblems READ RecoveryProblems CONSTANT)
    Q_PROPERTY(bool canLowerPriority READ CanLowerPriority CONSTANT)
    Q_PROPERTY(bool isPicking READ IsPicking NOTIFY IsPickingChanged)
    Q_PROPERTY(QVariantList windowList READ WindowList NOTIFY WindowListChanged)
    Q_PROPERTY(int selectedIndex READ SelectedIndex WRITE SetSelectedIndex NOTIFY SelectWindowChanged)
    Q_PROPERTY(bool hasSelectedWindow READ HasSelectedWindow NOTIFY SelectWindowChanged)
    Q_PROPERTY(bool hasExecutablePath READ HasExecutablePath NOTIFY SelectWindowChanged)
    Q_PROPERTY(QString selectedTitle READ SelectedTitle NOTIFY SelectWindowChanged)
    Q_PROPERTY(QString selectedName READ SelectedName NOTIFY SelectWindowChanged)
    Q_PROPERTY(QString selectedClassName READ SelectedClassName NOTIFY SelectWindowChanged)
    Q_PROPERTY(QString selectedPath READ SelectedPath NOTIFY SelectWindowChanged)
    Q_PROPERTY(QObject* controls READ ControlsObject NOTIFY ControlsChanged)
    Q_PROPERTY(QStringList monitors READ MonitorLabels NOTIFY MonitorsChanged)
    Q_PROPERTY(QStringList priorities READ Priorities CONSTANT)
    Q_PROPERTY(QStringList windowRules READ RuleLabels NOTIFY WindowRulesChanged)
    Q_PROPERTY(int selectedRule READ SelectedRule WRITE SetSelectedRule NOTIFY SelectedRuleChanged)
    Q_PROPERTY(bool hasSelectedRule READ HasSelectedRule NOTIFY SelectedRuleChanged)
    // A rules file another program left unreadable: held (no rule of it in use, nothing written
    // over it) until the person reads it again or starts a new one.
    Q_PROPERTY(bool rulesFileHeld READ RulesFileHeld NOTIFY RulesFileChanged)
    Q_PROPERTY(QString rulesFileProblem READ RulesFileProblemText NOTIFY RulesFileChanged)
    // Where the file that could not be read was kept when a new one was started; empty before.
    Q_PROPERTY(QString rulesFileKeptAs READ RulesFileKeptAs NOTIFY RulesFileChanged)

public:
    using RulesSink = std::function<void(const std::vector<Models::NativeWindowRule>&)>;
    // The rules file as it is now: its rules (none when it is missing or holds no settings), or
    // why it cannot be read.
    struct RulesOnDisk {
        std::optional<std::vector<Models::NativeWindowRule>> Rules;
        Services::GameTools::RulesFileProblem Problem = Services::GameTools::RulesFileProblem::None;
    };
    using RulesSource = std::function<RulesOnDisk()>;
    // Puts a text on the clipboard; completes once it is there, throws when it could not.
    using ClipboardSink = std::function<QCoro::Task<void>(QString)>;
    // Opens the desktop's file manager at a folder (the argument is the executable's full path);
    // false when nothing could be opened.
    using FolderOpener = std::function<bool(const QString&)>;
    // Asks the person a yes-or-no question in the program's dialog; true for yes.
    using Asker = std::function<QCoro::Task<bool>(QString title, QString text)>;

    BorderlessGamePageViewModel(std::shared_ptr<Client::WindowTools::WindowToolsController> engine,
                                std::shared_ptr<Common::IToast> toast, std::vector<Models::NativeWindowRule> savedRules,
                                RulesSink persistRules, ClipboardSink clipboard, FolderOpener openFolder = {},
                                QObject* parent = nullptr);
    ~BorderlessGamePageViewModel() override;
    // Where "End process" asks first; without one no process is ended.
    void SetAsker(Asker ask) { ask_ = std::move(ask); }
    // Where a change of the rules reads them first: rules another program put in the file since
    // they were last read or saved (an editor's save) are taken, so the change keeps them. A file
    // it left unreadable is held, named by its path on the page.
    void SetRulesSource(RulesSource source, QString path)
    {
        rulesSource_ = std::move(source);
        rulesPath_ = std::move(path);
    }

    bool IsSupported() const;
    QString UnsupportedText() const;
    QStringList RecoveryProblems() const;
    bool CanLowerPriority() const;
    bool IsPicking() const { return picking_; }
    QVariantList WindowList() const;
    int SelectedIndex() const { return selected_; }
    void SetSelectedIndex(int index);
    bool HasSelectedWindow() const { return Selected() != nullptr; }
    bool HasExecutablePath() const;
    QString SelectedTitle() const { return Selected() ? Selected()->Title : QString(); }
    QString SelectedName() const { return Selected() ? Selected()->Name : QString(); }
    QString SelectedClassName() const { return Selected() ? Selected()->ClassName : QString(); }
    QString SelectedPath() const { return Selected() ? Selected()->Path : QString(); }
    BorderlessWindowControls* Controls() const { return controls_; }
    QObject* ControlsObject() const { return controls_; }
    const std::vector<Models::NativeWindowMonitor>& Monitors() const { return monitors_; }
    QStringList MonitorLabels() const;
    QStringList Priorities() const;
    const std::vector<Models::NativeWindowRule>& Rules() const { return rules_; }
    QStringList RuleLabels() const;
    int SelectedRule() const { return selectedRule_; }
    void SetSelectedRule(int index);
    bool HasSelectedRule() const { return selectedRule_ >= 0; }
    bool RulesFileHeld() const { return held_ != Services::GameTools::RulesFileProblem::None; }
    QString RulesFileProblemText() const;
    const QString& RulesFileKeptAs() const { return keptAs_; }

    // The pick callback: selects the window (an entry for the same handle and process is reused).
    void OnWindowPicked(Models::NativeWindowModel window);

    // The pick with the pointer grabbed until the next click anywhere (from the keyboard).
    Q_INVOKABLE void pickWindow();
    // The end of a drag that began on the crosshair: picks the window under the pointer now.
    Q_INVOKABLE void pickWindowUnderPointer();
    // Ends a running pick without a result.
    Q_INVOKABLE void cancelPick();
    Q_INVOKABLE void copyGameInfo();
    Q_INVOKABLE void openExecutableLocation();
    Q_INVOKABLE void borderlessWindow();
    Q_INVOKABLE void maximizeWindow();
    Q_INVOKABLE void normalWindow();
    Q_INVOKABLE void showWindow();
    Q_INVOKABLE void hideWindow();
    Q_INVOKABLE void killWindow();
    Q_INVOKABLE void toWallpaperWindow();
    Q_INVOKABLE void pauseWallpaper();
    Q_INVOKABLE void resetWallpaper();
    Q_INVOKABLE void centerWindow();
    Q_INVOKABLE void moveToMonitor();
    Q_INVOKABLE void fitMonitor();
    Q_INVOKABLE void setBounds();
    Q_INVOKABLE void refreshMonitors();
    Q_INVOKABLE void saveRule();
    Q_INVOKABLE void toggleRule();
    Q_INVOKABLE void removeRule();
    // Reads the held rules file again (after the person mended it); its rules are taken once it
    // can be read.
    Q_INVOKABLE void readRulesFileAgain();
    // Keeps the held rules file aside and starts a new, empty one.
    Q_INVOKABLE void startNewRulesFile();

    // The four lines that copyGameInfo puts on the clipboard.
    QString GameInfoText() const;
    // copyGameInfo: the success toast comes once the clipboard holds the text, a failure shows
    // as an error toast.
    QCoro::Task<> CopyGameInfoAsync();

signals:
    void IsPickingChanged();
    void WindowListChanged();
    void SelectWindowChanged();
    void ControlsChanged();
    void MonitorsChanged();
    void WindowRulesChanged();
    void SelectedRuleChanged();
    void RulesFileChanged();

private:
    const Models::NativeWindowModel* Selected() const;
    void SelectControls();
    void Reread();
    bool ApplyPattern(const std::function<bool(const Models::NativeWindowModel&)>& operation);
    void ShowOperationFailed();
    void MoveToMonitorAction(int action);
    const Models::NativeWindowMonitor* ControlsMonitor() const;
    void StoreRule(const Models::NativeWindowRule& rule);
    void PersistRules();
    // Takes the file's rules where another program changed them since they were last read or
    // saved; the selected rule stays selected by its process name. False, with the person told,
    // when the file is held: then no change may be made.
    bool ReadChangesOfOthers();
    // Takes a list of rules read from the file as the page's and the engine's.
    void TakeRules(std::vector<Models::NativeWindowRule> rules);

    std::shared_ptr<Client::WindowTools::WindowToolsController> engine_;
    std::shared_ptr<Common::IToast> toast_;
    RulesSink persistRules_;
    ClipboardSink clipboard_;
    FolderOpener openFolder_;
    Asker ask_;
    std::vector<Models::NativeWindowModel> windows_;
    int selected_ = -1;
    // Option state per picked window, kept while the user switches between them.
    std::vector<std::pair<Models::NativeWindowModel, BorderlessWindowControls*>> controlsTable_;
    BorderlessWindowControls* controls_ = nullptr;
    std::vector<Models::NativeWindowMonitor> monitors_;
    std::vector<Models::NativeWindowRule> rules_;
    RulesSource rulesSource_;
    QString rulesPath_;
    Services::GameTools::RulesFileProblem held_ = Services::GameTools::RulesFileProblem::None;
    QString keptAs_;
    // The rules as last read or saved, sorted as rules_ is.
    std::vector<Models::NativeWindowRule> knownRules_;
    int selectedRule_ = -1;
    bool picking_ = false;
    std::unique_ptr<Client::WindowTools::WindowPicker> picker_;
    Veyra::Common::LifetimeGuard alive_;
};

} // namespace Veyra::Zentrix::UI::ViewModels
