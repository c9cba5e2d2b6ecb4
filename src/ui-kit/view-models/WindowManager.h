// SPDX-License-Identifier: GPL-3.0-or-later
// The window contract that view models (the host's and the plugins') use instead of window
// objects: task dialogs hosted in the main window, and the operations on a window found by its
// view model (close with the view model's veto, hide, show, visibility). The desktop shell
// implements it (DesktopWindowManagerImpl) and registers IWindowManager in the service container
// of the UI process.
//
// Threads: UI thread unless a member says otherwise.
#pragma once

#include "ui-kit/view-models/ViewModels.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace Veyra::Zentrix::Client {

// The answers of a task dialog.
enum class TaskDialogResult { None = 0, OK = 1, Cancel = 2, Yes = 3, No = 4, Retry = 5, Close = 6 };

// When a task dialog's footer shows: never, once the person opens it with the dialog's
// "more details" button, or at once.
enum class TaskDialogFooterVisibility { Never = 0, Auto = 1, Always = 2 };

struct TaskDialogOptions {
    QString Title;
    QString Header; // empty: the title
    QString SubHeader;
    // The dialog's text (a message box's content); empty: none.
    QString Content;
    // The page shown for the view model (a page name); empty: the text only.
    QString Page;
    bool IsDialog = false;
    bool ShowProgressBar = false;
    bool RememberChoice = false;
    bool ShowConfirm = true;
    bool ShowCancel = false;
    bool ShowRetry = false;
    QString ConfirmText; // empty: the text table's "Confirm"
    QString RetryText; // empty: the text table's "Retry"
    QString FooterText; // wins over the check box
    TaskDialogFooterVisibility FooterVisibility = TaskDialogFooterVisibility::Always;
    // Receives the answer (neither Cancel nor No) and returns true to keep the dialog open.
    std::function<bool(TaskDialogResult)> ClosingCheck;
    // The text is never scrolled: it takes the height the dialog leaves it and is cut there.
    bool DisableScroll = false;
    bool Wide = false;

    // A one-line input instead of the text: shown with its value, placeholder and limit.
    bool HasInput = false;
    QString InputValue;
    QString InputPlaceholder;
    int InputMaxLength = 0;
    bool InputIsPassword = false;
};

class IWindowManager
{
public:
    virtual ~IWindowManager() = default;

    // True when the dialog closed with Confirm (or the view model's Close(true)). Any thread: the
    // dialog is shown from the UI thread, where the task continues.
    virtual QCoro::Task<bool> ShowTaskDialogAsync(std::shared_ptr<WindowViewModel> viewModel,
                                                  TaskDialogOptions options) = 0;

    virtual void CloseWindow(const WindowViewModel& viewModel) = 0;
    virtual bool IsVisibleWindow(const WindowViewModel& viewModel) const = 0;
    virtual void HideWindow(const WindowViewModel& viewModel) = 0;
    virtual void ShowWindow(const WindowViewModel& viewModel) = 0;
};

} // namespace Veyra::Zentrix::Client
