// SPDX-License-Identifier: GPL-3.0-or-later
// The plain message box and the link confirmation as real Qt dialogs (offscreen): answered by
// pressing their buttons once they are shown.
#include "shell/shell/NativeDialogs.h"

#include "common/core/utils/Browser.h"
#include "common/core/utils/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace Veyra::Zentrix::Client {

namespace Native = Veyra::Common;
namespace {

// Runs the action on the next message box that is shown (queued, once the dialog's own loop
// runs), then stops watching.
class AnswerNextBox final : public QObject
{
public:
    // The filter sits on the application object, so it sees the events of every object in the main
    // thread, whichever dialog is opened. Create the watcher before the call that opens the box,
    // because that call does not come back until the box is answered.
    explicit AnswerNextBox(std::function<void(QMessageBox&)> answer) : answer_(std::move(answer))
    {
        qApp->installEventFilter(this);
    }
    ~AnswerNextBox() override { qApp->removeEventFilter(this); }
    // Copied while the box is being shown, since the box may be gone by the time the test
    // compares. If no box appears, these keep their initial values and the comparisons against
    // real text or buttons fail.
    QString SeenText;
    Qt::TextFormat SeenFormat = Qt::AutoText;
    QMessageBox::StandardButton SeenDefault = QMessageBox::NoButton;
    QMessageBox::StandardButtons SeenButtons;
    QMessageBox::Icon SeenIcon = QMessageBox::NoIcon;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QMessageBox*>(watched);
        // answer_ doubles as the one-shot flag: once it is empty, later boxes pass through
        // unanswered and the Seen values stay those of the first.
        if (box != nullptr && event->type() == QEvent::Show && answer_) {
            SeenText = box->text();
            SeenFormat = box->textFormat();
            SeenDefault = box->standardButton(box->defaultButton());
            SeenButtons = box->standardButtons();
            SeenIcon = box->icon();
            // Becomes null if the box is destroyed before the queued call runs.
            QPointer<QMessageBox> target(box);
            // With this object as the context, a call still pending when the watcher is destroyed
            // is dropped, so the lambda does not touch a dead watcher.
            QMetaObject::invokeMethod(
                this,
                [this, target, answer = std::move(answer_)] {
                    if (target) {
                        answer(*target);
                    }
                },
                Qt::QueuedConnection);
            // A moved-from std::function is in an unspecified state, so it is emptied explicitly
            // for the check above to hold.
            answer_ = nullptr;
        }
        // Returning true would swallow the event and keep it from the box.
        return false;
    }

private:
    std::function<void(QMessageBox&)> answer_;
};

std::function<void(QMessageBox&)> Press(QMessageBox::StandardButton button)
{
    // The button is captured by value because the action runs long after Press has returned. The
    // box must have that button: QMessageBox::button gives null for one it lacks.
    return [button](QMessageBox& box) { box.button(button)->click(); };
}

TEST(NativeDialogsTest, ButtonSetsDefaultsAndAnswers)
{
    struct Case {
        Native::MessageBoxButton Set;
        // Counts through the set in steps of 0x100: for YesNoCancel, 0x100 makes No the default
        // and 0x200 makes Cancel the default, while 0 stands for the first button.
        int DefaultFlag;
        QMessageBox::StandardButtons Buttons;
        QMessageBox::StandardButton Default;
        QMessageBox::StandardButton Pressed; // NoButton: closed with Escape
        // Closing without a button gives the refusing answer of the set: Cancel where there is
        // one, No for YesNo, and OK when OK is the only button.
        Native::MessageBoxResult Answer;
    };
    const Case cases[] = {
        {Native::MessageBoxButton::OK, 0, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok,
         Native::MessageBoxResult::OK},
        {Native::MessageBoxButton::OK, 0, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::NoButton,
         Native::MessageBoxResult::OK},
        {Native::MessageBoxButton::OKCancel, 0x100, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel,
         QMessageBox::Ok, Native::MessageBoxResult::OK},
        {Native::MessageBoxButton::OKCancel, 0, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok,
         QMessageBox::NoButton, Native::MessageBoxResult::Cancel},
        {Native::MessageBoxButton::YesNoCancel, 0x200, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         QMessageBox::Cancel, QMessageBox::No, Native::MessageBoxResult::No},
        {Native::MessageBoxButton::YesNoCancel, 0x100, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         QMessageBox::No, QMessageBox::NoButton, Native::MessageBoxResult::Cancel},
        {Native::MessageBoxButton::YesNo, 0, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::Yes,
         Native::MessageBoxResult::Yes},
        {Native::MessageBoxButton::YesNo, 0x100, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
         QMessageBox::NoButton, Native::MessageBoxResult::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Set) * 1000 + c.DefaultFlag + static_cast<int>(c.Pressed));
        Native::MessageBoxRequest request;
        request.Text = QStringLiteral("The text");
        request.Caption = QStringLiteral("Caption");
        request.Button = c.Set;
        // The same in each row, and expected to appear as Critical below.
        request.Icon = Native::MessageBoxImage::Error;
        request.DefaultButtonFlag = c.DefaultFlag;
        // A new watcher for each row, as one answers a single box. reject() ends the box with no
        // button clicked, so the result has to come from the button set.
        AnswerNextBox answer(c.Pressed == QMessageBox::NoButton
                                 ? std::function<void(QMessageBox&)>([](QMessageBox& box) { box.reject(); })
                                 : Press(c.Pressed));
        EXPECT_EQ(NativeDialogs::Present(request), c.Answer);
        EXPECT_EQ(answer.SeenButtons, c.Buttons);
        EXPECT_EQ(answer.SeenDefault, c.Default);
        EXPECT_EQ(answer.SeenIcon, QMessageBox::Critical);
        EXPECT_EQ(answer.SeenText, QStringLiteral("The text"));
        EXPECT_EQ(answer.SeenFormat, Qt::PlainText);
    }
}

TEST(NativeDialogsTest, AnotherThreadWaitsForTheAnswerGivenOnTheUiThread)
{
    NativeDialogs::Install();
    AnswerNextBox answer(Press(QMessageBox::No));
    QEventLoop loop;
    Native::MessageBoxResult result = Native::MessageBoxResult::None;
    std::thread caller([&] {
        // Written on the other thread and read here only after join(), which orders the two
        // accesses without a lock.
        result =
            Veyra::Common::MessageBox::ShowCore(false, QStringLiteral("Crashed"), QStringLiteral("Error"), 4, 16, 0, 0);
        // Queued to the thread that owns the loop. Even if it is posted before exec() starts, it
        // is handled once the loop runs, whereas a direct quit() that early would be lost.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Keeps this thread handling events while the caller waits, so the box can be shown and
    // answered here. Going straight to join() would leave both threads waiting for each other.
    loop.exec();
    caller.join();
    EXPECT_EQ(result, Native::MessageBoxResult::No);
    EXPECT_EQ(answer.SeenText, QStringLiteral("Crashed"));
    // Both hooks are set through static calls and would outlast this test, so they are emptied for
    // the tests that follow.
    Veyra::Common::MessageBox::SetPresenter({});
    Veyra::Common::Browser::SetConfirmation({});
}

TEST(NativeDialogsTest, LinkConfirmationShowsTheLinkAsPlainTextAndDefaultsToNo)
{
    const QString link = QStringLiteral("file:///tmp/<b>notes</b>.txt");
    {
        AnswerNextBox answer(Press(QMessageBox::Yes));
        EXPECT_TRUE(NativeDialogs::ConfirmLink(link));
        // text() returns the raw string in either format, so this check is what shows that the <b>
        // tags in the link are displayed literally.
        EXPECT_EQ(answer.SeenFormat, Qt::PlainText);
        EXPECT_TRUE(answer.SeenText.contains(link));
        EXPECT_EQ(answer.SeenDefault, QMessageBox::No);
    }
    // Pressing No and closing the box without a button must both count as a refusal.
    for (const auto& refuse :
         {Press(QMessageBox::No), std::function<void(QMessageBox&)>([](QMessageBox& box) { box.reject(); })}) {
        AnswerNextBox answer(refuse);
        EXPECT_FALSE(NativeDialogs::ConfirmLink(link));
    }
}

} // namespace
} // namespace Veyra::Zentrix::Client
