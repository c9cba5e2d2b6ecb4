// SPDX-License-Identifier: GPL-3.0-or-later
// The page's view model and the per-window option state, with an engine that has no X server
// behind it (every window operation fails, as for a window that has closed).
#include "plugins/game-tools/window-tool/BorderlessGamePageViewModel.h"
#include "plugins/game-tools/window-tool/BorderlessWindowControls.h"

#include "common/core/window-tools/WindowToolsController.h"

#include "common/core/toast/IToast.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

namespace Veyra::Zentrix::UI::ViewModels {
namespace {

using namespace Veyra::Zentrix::Models;

// Drives the page's view model and the per-window option state through their public calls and
// checks what comes out: toasts, persisted rule lists, clipboard text and opened paths.
// PageFixture builds the view model with callbacks that write into the fixture's own fields, so a
// test acts on vm and then reads those fields. RecordingToast keeps the toasts in order, which
// lets a test count them and look at the last one. The clipboard and question coroutines finish
// without suspending, so results are checked right after a call, with no event loop. The last test
// uses the option state alone, with its own callback.
class RecordingToast final : public Common::IToast
{
public:
    // Both overloads record the same pair and drop the duration, so a test sees the toast
    // whichever one is called.
    void Show(Common::ToastIcon icon, const QString& text, std::optional<int>) override
    {
        shown.emplace_back(icon, text);
    }
    void Show(Common::ToastIcon icon, const QString& text, Common::ToastLength) override
    {
        shown.emplace_back(icon, text);
    }
    std::vector<std::pair<Common::ToastIcon, QString>> shown;
};

// vm is declared last and therefore destroyed first, while the fields its callbacks write to still
// exist. The callbacks capture this, so a fixture has to stay where it was built.
struct PageFixture {
    std::shared_ptr<Client::WindowTools::WindowToolsController> engine =
        std::make_shared<Client::WindowTools::WindowToolsController>(
            Client::WindowTools::WindowToolsController::Config{"no-such-display:99", {}, nullptr, {}});
    std::shared_ptr<RecordingToast> toast = std::make_shared<RecordingToast>();
    std::vector<std::vector<NativeWindowRule>> persisted;
    QString clipboard;
    bool clipboardFails = false;
    std::vector<QString> opened;
    bool openerFails = false;
    std::unique_ptr<BorderlessGamePageViewModel> vm;

    explicit PageFixture(std::vector<NativeWindowRule> rules = {})
    {
        vm = std::make_unique<BorderlessGamePageViewModel>(
            engine, toast, std::move(rules), [this](const auto& r) { persisted.push_back(r); },
            [this](QString text) -> QCoro::Task<void> {
                // Thrown inside the coroutine body, so the error reaches the view model when it
                // awaits the task, as a real clipboard failure would.
                if (clipboardFails)
                    throw std::runtime_error("no clipboard owner");
                clipboard = text;
                co_return;
            },
            [this](const QString& path) {
                // Recorded before the result is decided, so a failed opening also counts in
                // opened.
                opened.push_back(path);
                return !openerFails;
            });
    }
};

// Only the name and the auto-apply switch vary between rules. The fields are filled by position,
// so this list has to follow the field order of NativeWindowRule.
NativeWindowRule Rule(const char* name, bool autoApply)
{
    return {QString::fromUtf8(name),
            autoApply,
            false,
            false,
            100,
            std::nullopt,
            false,
            NativeWindowBackgroundPriority::Unchanged};
}

// Title and class name are fixed; handle, process and name tell the windows apart. No path is set,
// so a test that needs one assigns window.Path afterwards.
NativeWindowModel Window(std::uint32_t handle, std::shared_ptr<NativeWindowProcess> process, const char* name)
{
    return {handle, QStringLiteral("A game"), QStringLiteral("GameClass"), std::move(process),
            {},     QString::fromUtf8(name)};
}

TEST(BorderlessGamePageViewModel, WithoutXTheToolSaysWhyAndFailuresAreShown)
{
    PageFixture f;
    EXPECT_FALSE(f.vm->IsSupported());
    EXPECT_FALSE(f.vm->UnsupportedText().isEmpty());
    // A pick needs no display: the record is taken as given, which provides a selected window for
    // the failing operations below.
    f.vm->OnWindowPicked(Window(5, std::make_shared<NativeWindowProcess>(1, 1), "game"));
    ASSERT_TRUE(f.vm->HasSelectedWindow());
    ASSERT_TRUE(f.vm->Controls());
    f.vm->normalWindow();
    ASSERT_EQ(f.toast->shown.size(), 1u);
    EXPECT_EQ(f.toast->shown[0].first, Common::ToastIcon::Error);
    // Runs through the callback the view model gave the controls. That callback fails, which adds
    // the toast and leaves the old option in force.
    f.vm->Controls()->SetTopmost(true);
    EXPECT_EQ(f.toast->shown.size(), 2u) << "a refused option is reported";
    EXPECT_FALSE(f.vm->Controls()->Topmost()) << "and the switch falls back";
    f.vm->setBounds();
    EXPECT_EQ(f.toast->shown.size(), 3u) << "no position and size known: not applied";
    // Borderless, Maximize, Show and Hide on a window that is gone: each says so.
    f.vm->borderlessWindow();
    f.vm->maximizeWindow();
    f.vm->showWindow();
    f.vm->hideWindow();
    // Three toasts from before plus one for each of the four calls make seven; the loop checks
    // entries 3 to 6.
    ASSERT_EQ(f.toast->shown.size(), 7u);
    for (std::size_t i = 3; i < 7; ++i)
        EXPECT_EQ(f.toast->shown[i].first, Common::ToastIcon::Error) << i;
}

TEST(BorderlessGamePageViewModel, EndProcessAsksFirstNamingTheProcess)
{
    // A process of our own that a person would end: a child that waits.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not return into the test framework, or the remaining tests would run twice.
    // It waits for a signal and could only leave through _exit.
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    PageFixture f;
    // Opened from the child's real process id, so that ending it can be observed; the other tests
    // use made-up numbers.
    f.vm->OnWindowPicked(Window(5, NativeWindowProcess::Open(static_cast<std::uint32_t>(child)), "Game.exe"));
    f.vm->killWindow();
    // With WNOHANG, waitpid returns 0 while the child is still running. Once the child has ended
    // the call would reap it, so this check is used only before the kill that is meant to succeed.
    const auto alive = [child] { return ::waitpid(child, nullptr, WNOHANG) == 0; };
    EXPECT_TRUE(alive()) << "without a question nothing is ended";

    std::vector<QString> asked;
    bool answer = false;
    // answer is captured by reference, so setting it to true later changes the reply of this same
    // asker.
    f.vm->SetAsker([&](QString, QString text) -> QCoro::Task<bool> {
        asked.push_back(text);
        co_return answer;
    });
    f.vm->killWindow();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("Game.exe"))) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].contains(QString::number(child))) << asked[0].toStdString();
    EXPECT_TRUE(alive()) << "no is no";

    answer = true;
    f.vm->killWindow();
    int status = 0;
    // Blocks until the child is gone and reaps it, so no zombie process is left behind.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An end by signal rather than by the child's own _exit(0) shows that killWindow caused it.
    EXPECT_TRUE(WIFSIGNALED(status));
}

TEST(BorderlessGamePageViewModel, PickingTheSameWindowAgainReusesItsEntry)
{
    PageFixture f;
    const auto process = std::make_shared<NativeWindowProcess>(10, 100);
    f.vm->OnWindowPicked(Window(5, process, "game"));
    // A second process object with the same two numbers: the entry is matched by the process's
    // values, not by its pointer.
    f.vm->OnWindowPicked(Window(5, std::make_shared<NativeWindowProcess>(10, 100), "game"));
    EXPECT_EQ(f.vm->WindowList().size(), 1);
    // The handle is still 5 and only the process differs, which is enough for a new entry. It goes
    // to the front, so index 0 is the latest pick.
    f.vm->OnWindowPicked(Window(5, std::make_shared<NativeWindowProcess>(11, 100), "other"));
    ASSERT_EQ(f.vm->WindowList().size(), 2) << "the handle now belongs to another process";
    EXPECT_EQ(f.vm->SelectedIndex(), 0);
    EXPECT_EQ(f.vm->SelectedName(), QStringLiteral("other"));
}

TEST(BorderlessGamePageViewModel, RulesAreStoredInPlaceToggledAndRemoved)
{
    // Passed in unsorted on purpose. A plain character comparison would put "Zeta" first, since
    // 'Z' sorts before 'a'.
    PageFixture f({Rule("Zeta", true), Rule("alpha", false)});
    EXPECT_EQ(f.vm->RuleLabels(),
              (QStringList{QStringLiteral("alpha (auto-apply off)"), QStringLiteral("Zeta (auto-apply)")}))
        << "sorted by name ignoring case";
    // Upper case against the rule "alpha": the auto-apply check after the toggle holds only if the
    // names are matched ignoring case.
    f.vm->OnWindowPicked(Window(5, std::make_shared<NativeWindowProcess>(1, 1), "ALPHA"));
    EXPECT_FALSE(f.vm->Controls()->AutoApply());
    f.vm->SetSelectedRule(0);
    f.vm->toggleRule();
    EXPECT_EQ(f.vm->RuleLabels().at(0), QStringLiteral("alpha (auto-apply)"));
    EXPECT_TRUE(f.vm->Controls()->AutoApply()) << "the picked window of that process follows";
    ASSERT_EQ(f.persisted.size(), 1u);
    EXPECT_TRUE(f.persisted.back().at(0).AutoApply);

    // Zeta at index 1 goes first, so alpha is still at index 0 for the second removal.
    f.vm->SetSelectedRule(1);
    f.vm->removeRule();
    f.vm->SetSelectedRule(0);
    f.vm->removeRule();
    EXPECT_TRUE(f.vm->RuleLabels().isEmpty());
    EXPECT_FALSE(f.vm->HasSelectedRule());
    // One store for the toggle and one for each removal.
    ASSERT_EQ(f.persisted.size(), 3u);
    EXPECT_TRUE(f.persisted.back().empty()) << "removing the last rule stores an empty list";
}

// Another program changes the rules file while the page is open (an editor's save): the next
// change is made to the rules as the file holds them then, so the rules it added stay.
TEST(BorderlessGamePageViewModel, RulesAnotherProgramAddedStayAtTheNextChange)
{
    using OnDisk = BorderlessGamePageViewModel::RulesOnDisk;
    PageFixture f({Rule("alpha", false)});
    OnDisk file{std::vector<NativeWindowRule>{Rule("alpha", false)}};
    // The source reads file by reference, so each later assignment to file acts as a save by
    // another program, seen the next time the view model reads its rules.
    f.vm->SetRulesSource([&file] { return file; }, QStringLiteral("/rules.json"));
    // Out of order on purpose: the expected lists below are sorted, so the rules must be sorted
    // again after they are taken from the file.
    file.Rules = std::vector<NativeWindowRule>{Rule("gamma", false), Rule("alpha", false), Rule("beta", true)};

    f.vm->SetSelectedRule(0); // alpha, as the page shows it
    f.vm->toggleRule();
    ASSERT_EQ(f.persisted.size(), 1u);
    const std::vector<NativeWindowRule> toggled{Rule("alpha", true), Rule("beta", true), Rule("gamma", false)};
    EXPECT_EQ(f.persisted.back(), toggled) << "the other program's rules stay, the change is made to alpha";
    // Does what a real sink would do. Without it the source would still report alpha as off, and
    // the next change would take that for another program's edit.
    file.Rules = f.persisted.back();

    // A removal the same, with the selection kept on the rule picked.
    file.Rules->push_back(Rule("delta", false));
    // With delta added, the sorted list is alpha, beta, delta, gamma, and index 2 is then delta.
    // The expected result keeps delta and lacks gamma, so the selection must follow the name and
    // not the number.
    f.vm->SetSelectedRule(2); // gamma
    f.vm->removeRule();
    const std::vector<NativeWindowRule> removed{Rule("alpha", true), Rule("beta", true), Rule("delta", false)};
    EXPECT_EQ(f.persisted.back(), removed);

    // A file that is gone leaves the page's rules as they are (the change writes them anew).
    file.Rules.reset();
    f.vm->SetSelectedRule(0);
    // The first toggle switched alpha on, so this one switches it off. The three rules come from
    // the page's own list, as the source has none to give.
    f.vm->toggleRule();
    EXPECT_EQ(f.persisted.back().size(), 3u);
    EXPECT_FALSE(f.persisted.back().at(0).AutoApply);
}

// A rules file another program left unreadable (an editor's save with a typo) is held: every
// change is refused with a word and nothing is written, the page names the file, and the rules
// come back once the person mends it and reads it again; or a new file is started, the old one
// kept beside it.
TEST(BorderlessGamePageViewModel, ARulesFileLeftUnreadableIsHeldUntilThePersonDecides)
{
    using Services::GameTools::RulesFileProblem;
    using OnDisk = BorderlessGamePageViewModel::RulesOnDisk;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("GameWindowToolsSettings.json"));
    // A real file is needed because startNewRulesFile moves it aside on disk; what the view model
    // reads comes from the source below.
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write("{\"GameWindowToolsSettings\": {\"Rules\": [");
    written.close();

    PageFixture f({Rule("alpha", false)});
    // No rules together with a problem means unreadable. No rules without a problem is the missing
    // file of the test above, which does not block a change.
    OnDisk file{std::nullopt, RulesFileProblem::Damaged};
    f.vm->SetRulesSource([&file] { return file; }, path);
    f.vm->SetSelectedRule(0);
    f.vm->toggleRule();
    EXPECT_TRUE(f.vm->RulesFileHeld());
    EXPECT_TRUE(f.persisted.empty()) << "nothing is written over the person's file";
    EXPECT_TRUE(f.vm->RulesFileProblemText().contains(path));
    EXPECT_TRUE(f.vm->RulesFileProblemText().contains(QStringLiteral("No rule is in use")));
    ASSERT_FALSE(f.toast->shown.empty());
    EXPECT_EQ(f.toast->shown.back().first, Common::ToastIcon::Warning);
    EXPECT_TRUE(f.vm->RuleLabels().isEmpty());

    // A second change, even once the file reads again: refused until the person decides.
    file = OnDisk{std::vector<NativeWindowRule>{Rule("beta", true)}};
    f.vm->OnWindowPicked(Window(5, std::make_shared<NativeWindowProcess>(1, 1), "game"));
    f.vm->removeRule();
    EXPECT_TRUE(f.persisted.empty());
    // One toast for the refused toggle and one for the refused removal; the pick between them adds
    // none.
    EXPECT_EQ(f.toast->shown.size(), 2u);

    // Read again: the mended file's rules are the page's.
    f.vm->readRulesFileAgain();
    EXPECT_FALSE(f.vm->RulesFileHeld());
    EXPECT_EQ(f.vm->RuleLabels(), QStringList{QStringLiteral("beta (auto-apply)")});
    // Reading again only takes the rules into the page and writes nothing back.
    EXPECT_TRUE(f.persisted.empty());

    // Held again, and a new file started: the old one is kept beside it, the new one is empty.
    file = OnDisk{std::nullopt, RulesFileProblem::Damaged};
    f.vm->SetSelectedRule(0);
    // The hold comes back through a change, because the toggle reads the file before it does
    // anything else.
    f.vm->toggleRule();
    ASSERT_TRUE(f.vm->RulesFileHeld());
    f.vm->startNewRulesFile();
    EXPECT_FALSE(f.vm->RulesFileHeld());
    EXPECT_EQ(f.vm->RulesFileKeptAs(), path + QStringLiteral(".load.bak"));
    QFile kept(f.vm->RulesFileKeptAs());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The same bytes as written at the start, so the old file was kept as it was.
    EXPECT_EQ(kept.readAll(), QByteArray("{\"GameWindowToolsSettings\": {\"Rules\": ["));
    // The fixture's sink only records, so nothing creates the file anew and its old place stays
    // empty.
    EXPECT_FALSE(QFileInfo::exists(path));
    // The only store in the whole test: the empty list of the new file.
    ASSERT_EQ(f.persisted.size(), 1u);
    EXPECT_TRUE(f.persisted.back().empty());
}

TEST(BorderlessGamePageViewModel, GameInfoHasFourLinesEvenWithoutAPath)
{
    PageFixture f;
    f.vm->OnWindowPicked(Window(5, std::make_shared<NativeWindowProcess>(1, 1), "game"));
    f.vm->copyGameInfo();
    // An empty path leaves its label in place, so there are four lines and the text ends with a
    // space.
    EXPECT_EQ(f.clipboard, QStringLiteral("Title: A game\nProcess: game\nType name: GameClass\nProgram path: "));
    EXPECT_EQ(f.toast->shown.back().first, Common::ToastIcon::Success);
}

TEST(BorderlessGamePageViewModel, ACopyThatFailsIsShownAsAnError)
{
    PageFixture f;
    f.vm->OnWindowPicked(Window(5, std::make_shared<NativeWindowProcess>(1, 1), "game"));
    // The callback looks at this flag at each call, so it can be set after the view model was
    // built.
    f.clipboardFails = true;
    f.vm->copyGameInfo();
    ASSERT_FALSE(f.toast->shown.empty());
    EXPECT_EQ(f.toast->shown.back().first, Common::ToastIcon::Error);
    // The text of the exception is carried into the toast, so the person sees the cause.
    EXPECT_TRUE(f.toast->shown.back().second.contains(QStringLiteral("no clipboard owner")));
}

TEST(BorderlessGamePageViewModel, OpeningTheExecutableFolderNeedsItsFolderAndReportsAFailure)
{
    QTemporaryDir dir;
    // Only the folder exists, as the executable itself is never created: the check is on the
    // folder, not on the file.
    const QString executable = dir.filePath(QStringLiteral("game.x86_64"));
    PageFixture f;
    auto window = Window(5, std::make_shared<NativeWindowProcess>(1, 1), "game");
    window.Path = executable;
    f.vm->OnWindowPicked(window);
    f.vm->openExecutableLocation();
    EXPECT_EQ(f.opened, std::vector<QString>{executable}) << "the full path goes to the file manager";
    EXPECT_TRUE(f.toast->shown.empty());

    f.openerFails = true;
    f.vm->openExecutableLocation();
    ASSERT_EQ(f.toast->shown.size(), 1u);
    EXPECT_EQ(f.toast->shown.back().first, Common::ToastIcon::Error) << "a failure is shown, not swallowed";

    // The folder "gone" is never created, so the request ends with a warning before the opener is
    // called.
    window.Path = dir.filePath(QStringLiteral("gone/game"));
    // Another handle makes this an entry of its own instead of a reuse of the one picked above.
    window.Handle = 6;
    f.vm->OnWindowPicked(window);
    f.vm->openExecutableLocation();
    EXPECT_EQ(f.opened.size(), 2u) << "no folder, nothing opened";
    EXPECT_EQ(f.toast->shown.back(),
              std::make_pair(Common::ToastIcon::Warning, QStringLiteral("The file path does not exist")));

    // A relative path does not count as an executable path, so the opener is not reached and the
    // count stays at two.
    window.Path = QStringLiteral("relative/game");
    window.Handle = 7;
    f.vm->OnWindowPicked(window);
    EXPECT_FALSE(f.vm->HasExecutablePath());
    f.vm->openExecutableLocation();
    EXPECT_EQ(f.opened.size(), 2u);
}

TEST(BorderlessWindowControls, OptionChangesGoThroughTheCallbackAndRoundHalvesToEven)
{
    std::vector<NativeWindowToolOptions> applied;
    bool accept = true;
    // The callback records each request before it answers, and accept is read by reference, so the
    // same controls can be made to refuse later.
    BorderlessWindowControls controls(
        [&](const NativeWindowToolOptions&, const NativeWindowToolOptions& next) {
            applied.push_back(next);
            return accept;
        },
        0, false, std::nullopt);
    QSignalSpy topmost(&controls, &BorderlessWindowControls::TopmostChanged);
    controls.SetTopmost(false);
    EXPECT_TRUE(applied.empty()) << "an equal value calls nothing";
    EXPECT_EQ(topmost.count(), 0);

    // Rounding halves upward would turn 54.5 into 55; to the nearest even number it becomes 54,
    // while 55.5 becomes 56.
    const std::pair<double, int> opacities[] = {{54.5, 54}, {55.5, 56}, {85.0, 85}};
    for (const auto& [value, stored] : opacities) {
        controls.SetOpacity(value);
        EXPECT_EQ(controls.Options().Opacity, stored) << value;
    }
    accept = false;
    controls.SetTopmost(true);
    EXPECT_FALSE(controls.Topmost());
    // Three opacity changes and the refused switch make four, since each pass through
    // ChangeOptions with a new value raises every option signal.
    EXPECT_EQ(topmost.count(), 4) << "each change notifies, the refused one too";

    NativeWindowToolInfo info;
    // Copied from the controls so that the options compare equal and only the bounds are new.
    info.Options = controls.Options();
    info.Bounds = {1, 2, 3, 4};
    topmost.clear();
    controls.Read(info);
    EXPECT_EQ(topmost.count(), 0) << "equal options raise no option notifications";
    // The bounds are given as x, y, width and height, so the width is the third number.
    EXPECT_EQ(controls.Width().toInt(), 3);
}

} // namespace
} // namespace Veyra::Zentrix::UI::ViewModels
