// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/NativeDialogs.h"

#include "common/core/utils/Browser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QThread>

namespace Veyra::Zentrix::Client {

namespace Native = Veyra::Common;

namespace {

// Shows message box requests and link questions as modal Qt boxes and returns the user's answer.
// Install registers Present and ConfirmLink; each gives ExecOnUiThread a function that creates its
// box, and that helper creates, runs and destroys the box on the application's thread while the
// caller waits. An empty optional means that no box was run: Present passes it on, ConfirmLink
// turns it into a refusal.
QMessageBox::Icon IconOf(Native::MessageBoxImage image)
{
    switch (image) {
    case Native::MessageBoxImage::Error:
        return QMessageBox::Critical;
    case Native::MessageBoxImage::Question:
        return QMessageBox::Question;
    case Native::MessageBoxImage::Warning:
        return QMessageBox::Warning;
    case Native::MessageBoxImage::Information:
        return QMessageBox::Information;
    case Native::MessageBoxImage::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The set's buttons in their order (first, second, third).
std::vector<QMessageBox::StandardButton> ButtonsOf(Native::MessageBoxButton button)
{
    // The order matters to CreateMessageBox, which picks the default button by its index in this
    // list.
    switch (button) {
    case Native::MessageBoxButton::OKCancel:
        return {QMessageBox::Ok, QMessageBox::Cancel};
    case Native::MessageBoxButton::YesNoCancel:
        return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    case Native::MessageBoxButton::YesNo:
        return {QMessageBox::Yes, QMessageBox::No};
    case Native::MessageBoxButton::OK:
        break;
    }
    return {QMessageBox::Ok};
}

bool HasWidgetsApplication()
{
    // The cast fails for a null instance and for an application without widgets, where a
    // QMessageBox cannot be created.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr && !QCoreApplication::closingDown();
}

// Runs the modal dialog on the UI thread, from any thread; nothing without a widgets application.
template <typename Create>
std::optional<QMessageBox::StandardButton> ExecOnUiThread(Create create)
{
    if (!HasWidgetsApplication()) {
        return std::nullopt;
    }
    QCoreApplication* application = QCoreApplication::instance();
    std::optional<QMessageBox::StandardButton> clicked;
    // The box is created inside the lambda, not before it, because widgets must be made and used
    // on the UI thread. Capturing by reference works since both paths below finish the call before
    // this function returns.
    const auto run = [&] {
        const std::unique_ptr<QMessageBox> box = create();
        box->exec();
        // When no button is recorded as clicked this gives NoButton, which ResultOf then maps by
        // the button set.
        clicked = box->standardButton(box->clickedButton());
    };
    // On the UI thread the call must be direct: a blocking queued call to the caller's own thread
    // would deadlock.
    if (QThread::currentThread() == application->thread()) {
        run();
    } else if (!QMetaObject::invokeMethod(application, run, Qt::BlockingQueuedConnection)) {
        return std::nullopt;
    }
    return clicked;
}

} // namespace

std::unique_ptr<QMessageBox> NativeDialogs::CreateMessageBox(const Native::MessageBoxRequest& request)
{
    auto box = std::make_unique<QMessageBox>();
    box->setWindowTitle(request.Caption);
    // Shown as it is: the text can hold what others wrote (an update's notes, a service's message).
    box->setTextFormat(Qt::PlainText);
    box->setText(request.Text);
    box->setIcon(IconOf(request.Icon));
    const std::vector<QMessageBox::StandardButton> buttons = ButtonsOf(request.Button);
    // The flags hold no order, so the vector is kept for the default button below.
    QMessageBox::StandardButtons set;
    for (const QMessageBox::StandardButton button : buttons) {
        set |= button;
    }
    box->setStandardButtons(set);
    const std::size_t defaultIndex = request.DefaultButtonFlag == 0x200   ? 2
                                     : request.DefaultButtonFlag == 0x100 ? 1
                                                                          : 0;
    // An index past the set falls back to the first button. For YesNo, 0x100 gives index 1, No;
    // 0x200 gives index 2, which two buttons do not have, so Yes becomes the default.
    box->setDefaultButton(buttons[defaultIndex < buttons.size() ? defaultIndex : 0]);
    if ((request.Options & static_cast<int>(Veyra::Common::MessageBoxOptions::RtlReading)) != 0) {
        box->setLayoutDirection(Qt::RightToLeft);
    }
    // Either option is enough to keep the box on top. The flag is set before the box is shown, as
    // changing window flags hides a visible widget.
    if ((request.Options & static_cast<int>(Veyra::Common::MessageBoxOptions::ServiceNotification)) != 0 ||
        (request.Options & static_cast<int>(Veyra::Common::MessageBoxOptions::DefaultDesktopOnly)) != 0) {
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    return box;
}

Native::MessageBoxResult NativeDialogs::ResultOf(Native::MessageBoxButton button, QMessageBox::StandardButton clicked)
{
    switch (clicked) {
    case QMessageBox::Ok:
        return Native::MessageBoxResult::OK;
    case QMessageBox::Cancel:
        return Native::MessageBoxResult::Cancel;
    case QMessageBox::Yes:
        return Native::MessageBoxResult::Yes;
    case QMessageBox::No:
        return Native::MessageBoxResult::No;
    default:
        break;
    }
    // Reached when the click is none of the four buttons above, such as NoButton. The answer is
    // then the set's declining one: Cancel for YesNoCancel, No for YesNo; a box with just OK gives
    // OK.
    switch (button) {
    case Native::MessageBoxButton::OKCancel:
    case Native::MessageBoxButton::YesNoCancel:
        return Native::MessageBoxResult::Cancel;
    case Native::MessageBoxButton::YesNo:
        return Native::MessageBoxResult::No;
    case Native::MessageBoxButton::OK:
        break;
    }
    return Native::MessageBoxResult::OK;
}

std::optional<Native::MessageBoxResult> NativeDialogs::Present(const Native::MessageBoxRequest& request)
{
    const std::optional<QMessageBox::StandardButton> clicked =
        ExecOnUiThread([&request] { return CreateMessageBox(request); });
    if (!clicked) {
        return std::nullopt;
    }
    return ResultOf(request.Button, *clicked);
}

std::unique_ptr<QMessageBox> NativeDialogs::CreateLinkConfirmation(const QString& link)
{
    auto box = std::make_unique<QMessageBox>();
    box->setWindowTitle(QStringLiteral("Open link"));
    box->setIcon(QMessageBox::Warning);
    // Plain text: the link comes from outside and must not format the dialog.
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("This link does not lead to a web page. Open it anyway?\n\n") + link);
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Pressing Enter without choosing refuses the link.
    box->setDefaultButton(QMessageBox::No);
    return box;
}

bool NativeDialogs::ConfirmLink(const QString& link)
{
    const std::optional<QMessageBox::StandardButton> clicked =
        ExecOnUiThread([&link] { return CreateLinkConfirmation(link); });
    // An empty optional never equals Yes, so a link is also refused when the question could not be
    // shown.
    return clicked == QMessageBox::Yes;
}

// Both functions can be called from any thread. A caller off the UI thread is blocked until the
// user answers, so it must not hold a lock that the UI thread may need meanwhile.
void NativeDialogs::Install()
{
    Veyra::Common::MessageBox::SetPresenter(&NativeDialogs::Present);
    Veyra::Common::Browser::SetConfirmation(&NativeDialogs::ConfirmLink);
}

} // namespace Veyra::Zentrix::Client
