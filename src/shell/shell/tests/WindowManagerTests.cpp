// SPDX-License-Identifier: GPL-3.0-or-later
// Task dialogs hosted in the real main window (offscreen): the message box's "No more
// reminders", the text input's validation, Escape, and a window in the tray brought back first,
// by the UI loop's manager and by the container's.
#include "QuickHost.h"
#include "shell/shell/App.h"
#include "shell/shell/DesktopWindowManager.h"
#include "shell/shell/NavigationService.h"
#include "shell/shell/ShellController.h"

#include "common/base/system/Exceptions.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace Veyra::Zentrix::Client {
namespace {

using Testing::FindNamedItem;

// Drives the task dialogs and content windows of the desktop window manager against a real main
// window, checking what the user sees and what the caller gets back. The fixture loads the window,
// attaches the application to it and builds a manager on both, and its helpers find items by name
// and click them. Where a call blocks until the dialog is answered, the test queues its clicks
// with a zero timer first, and they run inside the dialog's own event loop. Calls that return a
// task are started directly and their answer is awaited by spinning the event loop.
struct DialogFixture {
    NavigationService Navigation;
    ShellController Controller{Navigation};
    QQmlApplicationEngine Engine;
    QQuickWindow* Window = nullptr;
    App Application;
    std::unique_ptr<DesktopWindowManagerImpl> Manager;

    DialogFixture()
    {
        Controller.HidesOnClose = [] { return true; };
        Window = qobject_cast<QQuickWindow*>(App::LoadMainWindow(Engine, Controller));
        Application.Attach(Window, &Controller);
        Manager = std::make_unique<DesktopWindowManagerImpl>(Application, Controller);
    }
    ~DialogFixture() { Application.Detach(); }

    QQuickItem* Item(const QString& name) const { return FindNamedItem(Window->contentItem(), name); }

    // Lets the window lay out and draw what changed (layouts settle on their polish, before the
    // next frame).
    void Settle() const
    {
        // The flag is captured by reference, so the connection has to be cut before this function
        // returns. Connecting before update() makes sure the requested frame cannot be missed.
        bool drawn = false;
        const auto connection = QObject::connect(Window, &QQuickWindow::frameSwapped, [&drawn] { drawn = true; });
        Window->update();
        EXPECT_TRUE(QTest::qWaitFor([&] { return drawn; }));
        QObject::disconnect(connection);
    }

    void Click(const QString& name) const
    {
        // The click position is computed from the item's geometry, so a layout still pending would
        // send the click to the old place.
        Settle();
        QQuickItem* item = Item(name);
        // A fatal assertion leaves only this helper. The calling test goes on, so a dialog that
        // was to be closed by this click stays open.
        ASSERT_NE(item, nullptr) << name.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return item->isVisible() && item->width() > 0; })) << name.toStdString();
        // The centre is taken in the item's own coordinates and then mapped to the scene: an item
        // of 100 by 40 is clicked at (50, 20) from its corner, wherever its parents put it.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(Window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
};

TEST(WindowManagerTest, AConfirmedMessageBoxWithTheCheckBoxTickedRemembersItsKey)
{
    for (const bool tick : {true, false}) {
        SCOPED_TRACE(tick ? "ticked" : "not ticked");
        DialogFixture fixture;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fixture.Window));
        // Declared inside the loop, so that the key remembered in the ticked pass cannot suppress
        // the box in the second pass.
        std::set<DontPromptType> remembered;
        DontPromptStore store{[&](DontPromptType key) { return remembered.contains(key); },
                              [&](DontPromptType key) { remembered.insert(key); }};
        MessageBox box(*fixture.Manager, nullptr, store);
        QString header;
        QStringList buttons;
        // Queued before Show, which returns only with the result. The lambda runs once Show's
        // event loop turns, when the dialog's items exist, and everything it captures by reference
        // outlives that call.
        QTimer::singleShot(0, [&] {
            header = fixture.Item(QStringLiteral("dialogHeader"))->property("text").toString();
            // Probes three button results and keeps those that have an item. OKCancel must give 1
            // and 2 in this order, and a button for 5 would show up as an extra entry in the
            // comparison below.
            for (const int result : {5, 1, 2}) {
                if (fixture.Item(QStringLiteral("dialogButton:%1").arg(result)) != nullptr) {
                    buttons.append(QString::number(result));
                }
            }
            // The tick must come before the button, since the button ends the dialog.
            if (tick) {
                fixture.Click(QStringLiteral("dialogRemember"));
            }
            fixture.Click(QStringLiteral("dialogButton:1"));
        });
        const MessageBoxResult result =
            box.Show(QStringLiteral("Reset the hosts file?"), QStringLiteral("Hosts"), MessageBoxButton::OKCancel,
                     MessageBoxImage::None, DontPromptType::ResetHostsFile);
        EXPECT_EQ(result, MessageBoxResult::OK);
        EXPECT_EQ(header, QStringLiteral("Hosts"));
        EXPECT_EQ(buttons, QStringList({QStringLiteral("1"), QStringLiteral("2")}));
        // Both passes confirm the box, so only the tick can make the difference: the key is stored
        // in the first pass and absent in the second.
        EXPECT_EQ(remembered.contains(DontPromptType::ResetHostsFile), tick);
        EXPECT_EQ(fixture.Controller.TopTaskDialog(), nullptr);
        // Gone once it has faded out.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !fixture.Item(QStringLiteral("taskDialogView"))->isVisible(); }));
    }
}

TEST(WindowManagerTest, ATextInputStaysOpenWhileItFailsValidation)
{
    DialogFixture fixture;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fixture.Window));
    // Starts without text, which is what makes the first click on the button fail.
    TextBoxWindowViewModel input;
    input.SetTitle(QStringLiteral("Rename"));
    input.NullOrWhiteSpaceMessage = QStringLiteral("A name is needed");
    QStringList toasts;
    input.ShowToast = [&](const QString& text, int) { toasts.append(text); };
    bool stayedOpen = false;
    QTimer::singleShot(0, [&] {
        fixture.Click(QStringLiteral("dialogButton:1")); // empty: refused
        // Sampled between the two clicks, because after ShowDialog returns the dialog is gone in
        // either case.
        stayedOpen = fixture.Controller.TopTaskDialog() != nullptr;
        // Clicking the field gives it the keyboard focus, and the key events below go to whichever
        // item has it.
        fixture.Click(QStringLiteral("dialogInput"));
        for (const QChar c : QStringLiteral("Main rig")) {
            QTest::keyClick(fixture.Window, c.toLatin1());
        }
        fixture.Click(QStringLiteral("dialogButton:1"));
    });
    EXPECT_EQ(TextBoxWindowViewModel::ShowDialog(*fixture.Manager, input), QStringLiteral("Main rig"));
    EXPECT_TRUE(stayedOpen);
    // Exactly one toast: the refused empty text raised it, and the accepted second click added
    // none.
    EXPECT_EQ(toasts, QStringList{QStringLiteral("A name is needed")});
}

TEST(WindowManagerTest, EscapeCancelsAndADialogBringsTheWindowBackFromTheTray)
{
    // The UI loop's own manager, and the container's, which finds the running application.
    for (const bool fromContainer : {false, true}) {
        SCOPED_TRACE(fromContainer ? "container's manager" : "UI loop's manager");
        DialogFixture fixture;
        // Built without an application or controller. It has to reach the fixture's window through
        // the running application, which the fixture attached before.
        DesktopWindowManagerImpl running;
        DesktopWindowManagerImpl& manager = fromContainer ? running : *fixture.Manager;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fixture.Window));
        // The fixture's HidesOnClose answers true, so closing only hides the window and the object
        // stays usable for the rest of the test.
        fixture.Window->close(); // hidden to the tray
        ASSERT_FALSE(fixture.Window->isVisible());
        // The hidden window must still be found, or a dialog would have nothing to be hosted in.
        EXPECT_EQ(manager.GetWindowTopLevel(), fixture.Window);

        std::optional<bool> answer;
        TaskDialogOptions options;
        options.Title = QStringLiteral("Update");
        options.ShowCancel = true;
        // The lambda captures nothing on purpose: the closure is a temporary that dies with this
        // statement, while the coroutine goes on after it. The options are moved into the
        // coroutine's frame; the manager and the answer are references to locals that live until
        // the end of the pass.
        [](DesktopWindowManagerImpl& shown, TaskDialogOptions o, std::optional<bool>& out) -> QCoro::Task<> {
            out = co_await shown.ShowTaskDialogAsync(nullptr, std::move(o));
        }(manager, options, answer);
        // Checked without turning the event loop, so the window has to come back before the
        // coroutine first suspends.
        EXPECT_TRUE(fixture.Window->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fixture.Window));
        // Escape is delivered to the item with the active focus, so pressing it earlier could miss
        // the dialog.
        ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.Item(QStringLiteral("taskDialog"))->hasActiveFocus(); }));
        QTest::keyClick(fixture.Window, Qt::Key_Escape);
        EXPECT_EQ(fixture.Controller.TopTaskDialog(), nullptr);
        // The dialog leaves the controller with the key press itself, but the awaiting coroutine
        // may resume only when the event loop runs.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
        EXPECT_FALSE(*answer);
    }
}

// A dialog view model's OK asks it first and answers with true; Cancel answers false; a command
// the view model brought stays its own, and the bound ones go with the dialog.
TEST(WindowManagerTest, TheDialogsOkAndCancelCommandsAnswerItWhileItIsOpen)
{
    struct Guarded : MessageBoxWindowViewModel {
        int asked = 0;
        // Refuses the first request and accepts the second: the counter gives 1 > 1, false, and
        // then 2 > 1, true.
        bool OnOKClickCanClose() override { return ++asked > 1; }
    };
    DialogFixture fixture;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fixture.Window));
    Guarded dialog;
    bool stayedOpen = false;
    QTimer::singleShot(0, [&] {
        // The manager has bound this command by the time the timer fires. The view model set none
        // itself.
        dialog.OkCommand(); // refused by the view model
        stayedOpen = fixture.Controller.TopTaskDialog() != nullptr;
        dialog.OkCommand();
    });
    EXPECT_TRUE(fixture.Manager->ShowTaskDialog(dialog, QStringLiteral("Title"), QStringLiteral("Text"), true));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(dialog.asked, 2);
    EXPECT_EQ(dialog.DialogResult, std::optional<bool>(true));
    // An empty std::function tests false, which shows that both bound commands were taken away
    // with the dialog.
    EXPECT_FALSE(dialog.OkCommand);
    EXPECT_FALSE(dialog.CancelCommand);

    int ownCancels = 0;
    // Set before the second showing, so the manager finds a command already there and has to leave
    // it alone.
    dialog.CancelCommand = [&ownCancels] { ++ownCancels; };
    QTimer::singleShot(0, [&] {
        // Only raises the counter. If it answered the dialog, the button clicked next would no
        // longer be needed to end it.
        dialog.CancelCommand(); // the view model's own: does not answer
        fixture.Click(QStringLiteral("dialogButton:2"));
    });
    EXPECT_FALSE(fixture.Manager->ShowTaskDialog(dialog, QStringLiteral("Title"), QStringLiteral("Text"), true));
    EXPECT_EQ(ownCancels, 1);
    EXPECT_EQ(dialog.DialogResult, std::optional<bool>(false));
    EXPECT_TRUE(dialog.CancelCommand);
}

// A dialog asked for from a worker thread is shown from the UI thread, and its answer arrives
// there.
TEST(WindowManagerTest, ADialogAskedForFromAWorkerThreadShowsOnTheUIThread)
{
    DialogFixture fixture;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fixture.Window));
    std::optional<bool> answer;
    QThread* answeredOn = nullptr;
    // Lives outside the worker so that the task object outlasts the thread that starts the
    // coroutine.
    std::optional<QCoro::Task<>> running;
    std::thread worker([&] {
        TaskDialogOptions options;
        options.Title = QStringLiteral("From a worker");
        options.ShowCancel = true;
        // No captures here either, since the coroutine resumes long after the closure is gone.
        // What it needs comes in as parameters.
        running.emplace([](DesktopWindowManagerImpl& shown, TaskDialogOptions o, std::optional<bool>& out,
                           QThread*& thread) -> QCoro::Task<> {
            const bool confirmed = co_await shown.ShowTaskDialogAsync(nullptr, std::move(o));
            // The thread is noted before the answer is set, because the test waits for the answer
            // and then reads both.
            thread = QThread::currentThread();
            out = confirmed;
        }(*fixture.Manager, options, answer, answeredOn));
    });
    // The UI thread is blocked here and cannot show or answer anything. The join can return only
    // because the request does not wait for the dialog on the worker.
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.Controller.TopTaskDialog() != nullptr; }));
    fixture.Click(QStringLiteral("dialogButton:1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 30000));
    EXPECT_TRUE(*answer);
    EXPECT_EQ(answeredOn, QThread::currentThread());
}

std::vector<QWindow*> ContentWindows()
{
    std::vector<QWindow*> windows;
    // The list also holds hidden windows, which lets the last test tell a hidden window from a
    // destroyed one. The object name leaves the main window out.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QLatin1String("ContentWindow")) {
            windows.push_back(window);
        }
    }
    return windows;
}

// The standalone window: one at a time, showing a page of the frame, found by its view model,
// and gone once closed; an endpoint without a window opens nothing.
TEST(WindowManagerTest, AContentWindowShowsItsPageOnceAndTheOpenOneComesForward)
{
    DialogFixture fixture;
    fixture.Application.SetViewEngine(&fixture.Engine);
    fixture.Manager->ContentPlacements = {};
    Veyra::Zentrix::Plugins::Abstractions::PluginPage page;
    page.PageType = QStringLiteral("SamplePage");
    page.View = QUrl(QStringLiteral("qrc:/Lumora/Shell/EmptyPage.qml"));
    fixture.Controller.AddPages({page});

    auto first = std::make_shared<ContentWindowViewModel>(QStringLiteral("SamplePage"));
    first->SetSize(520, 380);
    // The task is kept in a variable and not awaited, since the window stays open. The window
    // itself must exist as soon as the call returns.
    auto opening = fixture.Manager->ShowAsync(AppEndPoint::Content, first, QStringLiteral("Sample"));
    ASSERT_EQ(ContentWindows().size(), 1u);
    auto* window = qobject_cast<QQuickWindow*>(ContentWindows().front());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->title(), QStringLiteral("Sample"));
    EXPECT_EQ(window->size(), QSize(520, 380));
    EXPECT_TRUE(fixture.Manager->IsVisibleWindow(*first));
    QQuickItem* content = FindNamedItem(window->contentItem(), QStringLiteral("ViewContent"));
    ASSERT_NE(content, nullptr);
    // The item property holds the loaded page, so a value here means that the page was really
    // created from its View address.
    EXPECT_NE(content->property("item").value<QObject*>(), nullptr);

    // A second request brings the minimised window back and keeps its view model.
    window->showMinimized();
    auto second = std::make_shared<ContentWindowViewModel>(QStringLiteral("SamplePage"));
    auto again = fixture.Manager->ShowAsync(AppEndPoint::Content, second, QStringLiteral("Other"));
    ASSERT_EQ(ContentWindows().size(), 1u);
    EXPECT_NE(window->visibility(), QWindow::Minimized);
    EXPECT_EQ(window->title(), QStringLiteral("Sample"));
    // The second view model never got a window: the open one still belongs to the first, as the
    // unchanged title shows too.
    EXPECT_FALSE(fixture.Manager->IsVisibleWindow(*second));

    // The value 3 has no window type, so the lookup throws. Through ShowAsync below, the task is
    // not awaited and only the number of windows is checked.
    EXPECT_THROW(DesktopWindowManagerImpl::GetWindowType(static_cast<AppEndPoint>(3)),
                 Veyra::Common::ArgumentOutOfRangeException);
    auto unknown = fixture.Manager->ShowAsync(static_cast<AppEndPoint>(3), second, QString());
    EXPECT_EQ(ContentWindows().size(), 1u);

    // Hidden through the manager it stays; closed it goes.
    fixture.Manager->HideWindow(*first);
    // Carries out pending deleteLater calls at once, so a window that hiding had wrongly scheduled
    // for deletion would already be missing from the count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ContentWindows().size(), 1u);
    fixture.Manager->ShowWindow(*first);
    fixture.Manager->CloseWindow(*first);
    EXPECT_TRUE(QTest::qWaitFor([] { return ContentWindows().empty(); }));
}

} // namespace
} // namespace Veyra::Zentrix::Client
