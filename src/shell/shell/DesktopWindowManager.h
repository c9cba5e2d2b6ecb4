// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop implementation of the window contract (IWindowManager, ui-kit): task dialogs hosted in the main window
// (restored from the tray first when needed), the message box and text input dialogs on top of them, and the operations
// on a window found by its view model (close with the view model's veto, hide, show, visibility).
//
// Threads: UI thread.
#pragma once

#include "shell/shell/ContentWindow.h"
#include "shell/shell/ReactiveAppWindow.h"
#include "shell/shell/TaskDialog.h"
#include "ui-kit/view-models/Dialogs.h"
#include "ui-kit/view-models/WindowManager.h"

#include <QPointer>
#include <QWindow>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Veyra::Zentrix::Client {

class App;
class ShellController;

// How a standalone window may change its size.
enum class ResizeMode : std::uint8_t { NoResize = 0, CanMinimize = 1, CanResize = 2, CanResizeWithGrip = 3 };

class DesktopWindowManagerImpl final : public IWindowManager, public IDialogPresenter
{
public:
    // `app` gives the main window (restored when a dialog needs it), `host` shows the dialogs.
    DesktopWindowManagerImpl(App& app, ShellController& host);
    // The container's: the running application and its view state, found at each call (none
    // before the UI loop has made them and after it ended: no main window then).
    DesktopWindowManagerImpl() = default;

    // Opens the endpoint's standalone window with the view model (its title set to `title` when
    // that is not empty), or brings the one open already to the front (its view model unchanged).
    // CanMinimize fixes the window's size, the other modes leave it resizable; `isParent` makes
    // the main window its parent, centred over it; with `isDialog` it is modal and the task ends
    // when it closes. Failures (an endpoint without a window, no view engine) are logged as
    // "Show fail, windowType: {0}" and the task completes normally. Any thread: the work is
    // queued to the UI thread, where the task continues.
    QCoro::Task<> ShowAsync(AppEndPoint endpoint, std::shared_ptr<ContentWindowViewModel> viewModel, QString title,
                            ResizeMode resizeMode = ResizeMode::NoResize, bool isDialog = false, bool isParent = false);
    // Where the standalone windows keep their placements (the UI settings; none kept when empty).
    WindowPlacementStore ContentPlacements = WindowPlacementStore::UISettingsStore();
    // "ContentWindow" for Content; ArgumentOutOfRangeException ("endpoint") for any other.
    static QString GetWindowType(AppEndPoint endpoint);
    // Shows, un-minimises and activates the open window of the kind; false when none is open.
    bool TryShowSingletonWindow(const QString& windowType);

    // The window whose view model this is (the main window is registered by the UI loop).
    void RegisterWindow(QWindow* window, std::shared_ptr<WindowViewModel> viewModel);

    // Hosts the dialog and returns it at once (owned by the host until it finishes). Throws
    // InvalidOperationException when no main window can be shown.
    TaskDialog* OpenTaskDialog(std::shared_ptr<WindowViewModel> viewModel, TaskDialogOptions options);
    QCoro::Task<bool> ShowTaskDialogAsync(std::shared_ptr<WindowViewModel> viewModel,
                                          TaskDialogOptions options) override;

    // IDialogPresenter: the message box and text input dialogs, waited for in a local event
    // loop. A text input keeps its dialog open while the input fails validation. The view
    // model's OkCommand and CancelCommand answer the dialog while it is open (unless it had its
    // own), and its DialogResult holds the answer afterwards. UI thread.
    bool ShowTaskDialog(DialogWindowViewModel& viewModel, const QString& title, const QString& text,
                        bool cancelButton) override;

    void CloseWindow(const WindowViewModel& viewModel) override;
    bool IsVisibleWindow(const WindowViewModel& viewModel) const override;
    void HideWindow(const WindowViewModel& viewModel) override;
    void ShowWindow(const WindowViewModel& viewModel) override;

    // The main window; null when there is none.
    QWindow* GetWindowTopLevel() const;
    // The main window, shown first when it is hidden (in the tray) or minimised. Throws
    // InvalidOperationException "No main window is available for user interaction." when
    // there is none.
    QWindow* GetOrRestoreWindowTopLevel();

private:
    QWindow* WindowOf(const WindowViewModel& viewModel) const;
    App* AppOf() const;
    // The dialogs' host; throws InvalidOperationException when the UI loop has none.
    ShellController& Host() const;

    App* app_ = nullptr;
    ShellController* host_ = nullptr;
    std::vector<std::pair<QPointer<QWindow>, std::weak_ptr<WindowViewModel>>> windows_;
    // The open standalone windows (each deletes itself when it closes).
    std::vector<QPointer<QWindow>> standalone_;
};

} // namespace Veyra::Zentrix::Client
