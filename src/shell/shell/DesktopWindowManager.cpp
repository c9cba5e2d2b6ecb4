// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/DesktopWindowManager.h"

#include "shell/shell/App.h"
#include "shell/shell/ShellController.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/Log.h"

#include "common/core/common/SignalWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QThread>

#include <coroutine>
#include <typeinfo>

namespace Veyra::Zentrix::Client {

namespace {
const QString windowManagerTag = QStringLiteral("DesktopWindowManagerImpl");
// Set on a standalone window that HideWindow hid: it is kept for a later ShowWindow.
constexpr const char* hiddenByManager = "lumoraHiddenByManager";

// The name is the compiler's own spelling of the type and may be mangled, so it suits a log line
// but no comparison with a written name.
QString TypeNameOf(const WindowViewModel& viewModel)
{
    return QString::fromUtf8(typeid(viewModel).name());
}

// Continues the awaiting coroutine on the application's (UI) thread: at once when it runs there,
// otherwise queued to that thread's event loop.
struct ResumeOnUIThread {
    bool await_ready() const noexcept
    {
        // Without an application there is no thread to move to, and the coroutine simply goes on
        // where it is.
        const QCoreApplication* application = QCoreApplication::instance();
        return application == nullptr || QThread::currentThread() == application->thread();
    }
    void await_suspend(std::coroutine_handle<> continuation) const
    {
        // Queued, so the rest of the coroutine runs from the UI thread's event loop and not inside
        // this call.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [continuation] { continuation.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};
} // namespace

// Both are kept as plain pointers: the app and the controller must outlive the manager.
DesktopWindowManagerImpl::DesktopWindowManagerImpl(App& app, ShellController& host) : app_(&app), host_(&host) {}

App* DesktopWindowManagerImpl::AppOf() const
{
    // The global App is looked up anew at each call when none is held. The result may still be
    // null, so callers check it.
    return app_ != nullptr ? app_ : App::Instance();
}

// Prefers the controller it was given, then the App's. It throws when neither exists, since a
// reference cannot say "none".
ShellController& DesktopWindowManagerImpl::Host() const
{
    ShellController* host = host_;
    if (host == nullptr) {
        const App* app = AppOf();
        host = app != nullptr ? app->Controller() : nullptr;
    }
    if (host == nullptr) {
        throw Veyra::Common::InvalidOperationException("No main window is available for user interaction.");
    }
    return *host;
}

void DesktopWindowManagerImpl::RegisterWindow(QWindow* window, std::shared_ptr<WindowViewModel> viewModel)
{
    // Entries whose window or view model has gone are cleared out at each registration. The list
    // holds both weakly and keeps neither alive.
    std::erase_if(windows_, [](const auto& entry) { return entry.first.isNull() || entry.second.expired(); });
    windows_.emplace_back(window, viewModel);
}

QWindow* DesktopWindowManagerImpl::WindowOf(const WindowViewModel& viewModel) const
{
    for (const auto& [window, model] : windows_) {
        // Matched by address: another view model with the same contents finds nothing. An entry
        // whose window is already destroyed is passed over.
        if (const auto alive = model.lock(); alive.get() == &viewModel && window != nullptr) {
            return window;
        }
    }
    return nullptr;
}

QWindow* DesktopWindowManagerImpl::GetWindowTopLevel() const
{
    const App* app = AppOf();
    return app != nullptr ? app->MainWindow() : nullptr;
}

// Gives a main window to put a dialog over, bringing it back first when it is missing, hidden or
// minimized. It throws when there is none even after that.
QWindow* DesktopWindowManagerImpl::GetOrRestoreWindowTopLevel()
{
    App* app = AppOf();
    QWindow* window = GetWindowTopLevel();
    if (app != nullptr && (window == nullptr || !window->isVisible() || window->visibility() == QWindow::Minimized)) {
        app->RestoreMainWindow();
    }
    // Asked again, since the pointer read before the restore may have been null.
    window = GetWindowTopLevel();
    if (window == nullptr) {
        throw Veyra::Common::InvalidOperationException("No main window is available for user interaction.");
    }
    return window;
}

// Returns as soon as the dialog is pushed: the caller gets the pointer and no answer is waited
// for. The main window is fetched first, so that a missing one throws before a dialog is made.
TaskDialog* DesktopWindowManagerImpl::OpenTaskDialog(std::shared_ptr<WindowViewModel> viewModel,
                                                     TaskDialogOptions options)
{
    GetOrRestoreWindowTopLevel();
    auto* dialog = new TaskDialog(std::move(options), std::move(viewModel));
    Host().PushTaskDialog(dialog);
    return dialog;
}

QCoro::Task<bool> DesktopWindowManagerImpl::ShowTaskDialogAsync(std::shared_ptr<WindowViewModel> viewModel,
                                                                TaskDialogOptions options)
{
    // The parameters are taken by value and live in the coroutine, so they survive the change of
    // thread. Everything below touches windows and needs the UI thread.
    co_await ResumeOnUIThread();
    GetOrRestoreWindowTopLevel();
    // Owned here: the wait for its answer ends before the dialog goes.
    const auto dialog = std::make_unique<TaskDialog>(std::move(options), std::move(viewModel));
    Host().PushTaskDialog(dialog.get(), false);
    // Suspends the coroutine without blocking the UI. A wait that ends without the signal gives an
    // empty answer, which counts as not OK.
    const auto answer = co_await Veyra::Common::WaitForSignal(dialog.get(), &TaskDialog::finished);
    co_return answer&& static_cast<TaskDialogResult>(std::get<0>(*answer)) == TaskDialogResult::OK;
}

// The blocking counterpart of ShowTaskDialogAsync. It does not change threads itself, so it must
// be called on the UI thread.
bool DesktopWindowManagerImpl::ShowTaskDialog(DialogWindowViewModel& viewModel, const QString& title,
                                              const QString& text, bool cancelButton)
{
    TaskDialogOptions options;
    options.Title = title;
    options.Content = text;
    options.ShowConfirm = true;
    options.ShowCancel = cancelButton;
    options.RememberChoice = viewModel.IsShowRememberChoose;
    auto* input = dynamic_cast<TextBoxWindowViewModel*>(&viewModel);
    // Filled in once the dialog exists. The closing check goes into the options before that, so it
    // captures this variable by reference and reads it only when the dialog closes.
    TaskDialog* dialog = nullptr;
    if (input != nullptr) {
        options.Content.clear();
        options.SubHeader = text;
        options.HasInput = true;
        options.InputValue = input->Value.value_or(QString());
        options.InputPlaceholder = input->Placeholder.value_or(QString());
        options.InputMaxLength = input->MaxLength;
        options.InputIsPassword = input->InputType == 1;
        // The entered text reaches the view model before it validates; a failing input keeps
        // the dialog open.
        options.ClosingCheck = [input, &dialog](TaskDialogResult result) {
            // True holds the dialog open. Cancel gives false at once and leaves the view model's
            // Value as it was.
            if (result != TaskDialogResult::OK || dialog == nullptr) {
                return false;
            }
            input->Value = dialog->InputValue();
            return !input->InputValidator();
        };
    }
    GetOrRestoreWindowTopLevel();
    // The caller owns the view model and outlives the dialog: the dialog only borrows it.
    std::shared_ptr<WindowViewModel> borrowed(std::shared_ptr<void>(), &viewModel);
    // The borrowed pointer has no owner behind it, so releasing it never deletes the view model. A
    // weak_ptr made from it would count as expired.
    const auto owned = std::make_unique<TaskDialog>(std::move(options), borrowed);
    dialog = owned.get();
    // The view model's own OK and Cancel, unless it has its own; they live as long as the dialog.
    viewModel.DialogResult.reset();
    // Noted before anything is bound: only commands that were empty are set here and cleared after
    // the loop, and those the view model brought stay untouched.
    const bool bindsOk = !viewModel.OkCommand;
    const bool bindsCancel = !viewModel.CancelCommand;
    const QPointer<TaskDialog> open(dialog);
    if (bindsOk) {
        viewModel.OkCommand = [&viewModel, open] {
            viewModel.DialogResult = true;
            // OnOKClickCanClose may refuse, and the dialog then stays open with DialogResult
            // already true; the value is settled after the loop.
            if (open && viewModel.OnOKClickCanClose()) {
                open->close(static_cast<int>(TaskDialogResult::OK));
            }
        };
    }
    if (bindsCancel) {
        viewModel.CancelCommand = [&viewModel, open] {
            viewModel.DialogResult = false;
            if (open) {
                open->close(static_cast<int>(TaskDialogResult::Cancel));
            }
        };
    }
    Host().PushTaskDialog(dialog, false);
    QEventLoop loop;
    // The signal's result becomes the loop's exit code, which is how exec below returns the
    // TaskDialogResult.
    QObject::connect(dialog, &TaskDialog::finished, &loop, [&loop](int result) { loop.exit(result); });
    // A nested event loop: other UI code can run before this call returns.
    const auto result = static_cast<TaskDialogResult>(loop.exec());
    viewModel.RememberChoose = dialog->RememberChoice();
    // The way the dialog ended decides, whatever the commands set before: a refused OK followed by
    // Cancel ends as false.
    viewModel.DialogResult = result == TaskDialogResult::OK;
    // The bound commands refer to this view model and this dialog. Clearing them also lets the
    // next ShowTaskDialog with the same model find them empty and bind its own.
    if (bindsOk) {
        viewModel.OkCommand = nullptr;
    }
    if (bindsCancel) {
        viewModel.CancelCommand = nullptr;
    }
    return result == TaskDialogResult::OK;
}

void DesktopWindowManagerImpl::CloseWindow(const WindowViewModel& viewModel)
{
    try {
        QWindow* window = WindowOf(viewModel);
        if (window == nullptr) {
            return;
        }
        bool cancel = false;
        // The view model can veto the close by setting cancel. The cast is needed because callers
        // pass a const reference while OnClosing is called on a mutable one.
        const_cast<WindowViewModel&>(viewModel).OnClosing(cancel);
        if (!cancel) {
            window->close();
        }
    } catch (...) {
        // Nothing is thrown to the caller: when OnClosing throws, the error is logged and the
        // window stays open.
        Veyra::Common::Log::Error(windowManagerTag, std::current_exception(),
                                  QStringLiteral("CloseWindow fail, vmType: %1").arg(TypeNameOf(viewModel)));
    }
}

bool DesktopWindowManagerImpl::IsVisibleWindow(const WindowViewModel& viewModel) const
{
    QWindow* window = WindowOf(viewModel);
    return window != nullptr && window->isVisible();
}

void DesktopWindowManagerImpl::HideWindow(const WindowViewModel& viewModel)
{
    if (QWindow* window = WindowOf(viewModel)) {
        // Must be set before hide: hiding emits visibleChanged, and the handler from ShowAsync
        // deletes a window that becomes invisible without this mark.
        window->setProperty(hiddenByManager, true);
        window->hide();
    }
}

void DesktopWindowManagerImpl::ShowWindow(const WindowViewModel& viewModel)
{
    QWindow* window = WindowOf(viewModel);
    if (window == nullptr) {
        return;
    }
    // With the mark gone, the next close deletes the window again.
    window->setProperty(hiddenByManager, false);
    if (ReactiveAppWindow* base = App::WindowBaseOf(window)) {
        base->Show();
    } else {
        window->show();
    }
}

} // namespace Veyra::Zentrix::Client

namespace Veyra::Zentrix::Client {

QString DesktopWindowManagerImpl::GetWindowType(AppEndPoint endpoint)
{
    // The name is the key by which TryShowSingletonWindow finds an open window. For another
    // endpoint the exception ends in ShowAsync's log.
    if (endpoint == AppEndPoint::Content) {
        return QStringLiteral("ContentWindow");
    }
    throw Veyra::Common::ArgumentOutOfRangeException("endpoint",
                                                     "No standalone window is registered for this endpoint.");
}

// Brings an already open window of this type to the front and tells whether there was one.
bool DesktopWindowManagerImpl::TryShowSingletonWindow(const QString& windowType)
{
    // Destroyed windows go first, so the loop can use each entry without a null check.
    std::erase_if(standalone_, [](const QPointer<QWindow>& window) { return window.isNull(); });
    for (const QPointer<QWindow>& window : standalone_) {
        if (window->objectName() != windowType) {
            continue;
        }
        // A window hidden by HideWindow is in use again and must be deleted at its next close.
        window->setProperty(hiddenByManager, false);
        if (window->visibility() == QWindow::Minimized) {
            window->showNormal();
        } else if (ReactiveAppWindow* base = App::WindowBaseOf(window)) {
            base->Show();
        } else {
            window->show();
        }
        // A window that was visible all along may lie behind others, so showing it is not enough.
        window->raise();
        window->requestActivate();
        return true;
    }
    return false;
}

QCoro::Task<> DesktopWindowManagerImpl::ShowAsync(AppEndPoint endpoint,
                                                  std::shared_ptr<ContentWindowViewModel> viewModel, QString title,
                                                  ResizeMode resizeMode, bool isDialog, bool isParent)
{
    co_await ResumeOnUIThread();
    // Declared outside the try so that the catch can log the type and remove a half-made window.
    QString windowType;
    QPointer<QWindow> window;
    try {
        const QString type = GetWindowType(endpoint);
        // The open window wins: the new view model and title are not used, and the task ends at
        // once even for a dialog.
        if (TryShowSingletonWindow(type)) {
            co_return;
        }
        App* app = AppOf();
        QQmlEngine* engine = app != nullptr ? app->ViewEngine() : nullptr;
        if (engine == nullptr || viewModel == nullptr) {
            throw Veyra::Common::InvalidOperationException("No view engine or view model for the window.");
        }
        if (!title.isEmpty()) {
            viewModel->SetTitleNotified(title);
        }
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Lumora/Shell/ContentWindow.qml")));
        // Created invisible, so that its size limits, parent, position and modality are in place
        // before it is first shown.
        QObject* created = component.createWithInitialProperties(
            {{QStringLiteral("shell"), QVariant::fromValue(static_cast<QObject*>(&Host()))},
             {QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(viewModel.get()))},
             {QStringLiteral("visible"), false}});
        window = qobject_cast<QWindow*>(created);
        if (window == nullptr) {
            // The component failed (null, where delete does nothing) or its root object is no
            // window.
            delete created;
            throw Veyra::Common::InvalidOperationException(component.errorString().toStdString());
        }
        windowType = type;
        // The window keeps its view model alive while it is open and goes away once closed (a
        // window hidden through HideWindow stays).
        QObject::connect(window, &QWindow::visibleChanged, window, [window, viewModel](bool visible) {
            if (!visible && window != nullptr && !window->property(hiddenByManager).toBool()) {
                // Deferred, because the window is still emitting the signal that runs this
                // handler.
                window->deleteLater();
            }
        });
        if (resizeMode == ResizeMode::CanMinimize) {
            // Equal minimum and maximum sizes fix the window at the size it was created with.
            window->setMinimumSize(window->size());
            window->setMaximumSize(window->size());
        }
        if (isParent) {
            if (QWindow* parent = GetWindowTopLevel()) {
                window->setTransientParent(parent);
                const QRect area = parent->geometry();
                // With the main window at (100, 100) and 1000 by 800 in size, the centre is (599,
                // 499), and an 800 by 600 window goes to (199, 199).
                window->setPosition(area.center() - QPoint(window->width() / 2, window->height() / 2));
            }
        }
        if (isDialog) {
            // Input to the program's other windows is blocked while this one is shown. The task
            // waits for the window's destruction, so HideWindow does not end it.
            window->setModality(Qt::ApplicationModal);
        }
        auto* base = new ReactiveAppWindow(window, type, resizeMode != ResizeMode::CanMinimize, ContentPlacements);
        base->CanResize = resizeMode != ResizeMode::CanMinimize;
        // Entered in two lists: standalone_ finds the window by type for a second ShowAsync, and
        // windows_ finds it by view model for CloseWindow, HideWindow and ShowWindow.
        standalone_.emplace_back(window);
        RegisterWindow(window, viewModel);
        base->Show();
    } catch (...) {
        Veyra::Common::Log::Error(windowManagerTag, std::current_exception(),
                                  QStringLiteral("Show fail, windowType: %1").arg(windowType));
        if (window != nullptr) {
            // Removed at once: deleteLater leaves the pointer valid until the event loop runs, and
            // TryShowSingletonWindow could still find the window.
            std::erase(standalone_, window);
            window->deleteLater(); // half made: never shown again
        }
        // The awaiting caller sees a task that ended normally; the failure shows only in the log.
        co_return;
    }
    // A dialog's task ends when its window has closed (it is deleted then).
    if (isDialog && window != nullptr) {
        // The wait's own context hears the destruction: a queued call to the window itself would
        // be dropped with it and never resume this task.
        co_await Veyra::Common::WaitForSignal(window.data(), &QObject::destroyed);
    }
}

} // namespace Veyra::Zentrix::Client
