// SPDX-License-Identifier: GPL-3.0-or-later
// Lets the user point at a window (the platform service's window pick): the engine grabs the
// pointer with a cross cursor until the next left-button release, and the client window under
// the pointer then is reported with its process (from the X server's own record). Nothing is
// reported for the desktop, a window of this process, or a window whose process is unknown. The
// grab ends at the release or at Cancel, and the cursor is the desktop's own again.
//
// Thread: start and results on the thread that owns the picker (the UI thread); the grab waits on
// a worker thread of its own, which the destructor cancels and joins.
#pragma once

#include "common/core/window-tools/NativeWindowRecords.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace Veyra::Zentrix::Client::WindowTools {

class WindowToolsController;

class WindowPicker final : public QObject
{
public:
    enum class Start { Started, AlreadyPicking, Unsupported };
    using Done = std::function<void(std::optional<Models::NativeWindowModel>)>;

    explicit WindowPicker(std::shared_ptr<WindowToolsController> engine, QObject* parent = nullptr);
    ~WindowPicker() override;

    // Starts a pick; `done` runs once on this object's thread with the window, or none (also
    // when the pointer could not be grabbed). Unsupported without a usable X server; a second
    // request while one runs is refused.
    Start GetMoveMouseDownWindow(Done done);
    // Ends a running pick without a result (`done` gets none).
    void Cancel();
    bool IsPicking() const { return picking_; }
    // Runs on the worker thread once the pointer is held (tests click only after that).
    void SetGrabbedForTesting(std::function<void()> grabbed) { grabbedForTesting_ = std::move(grabbed); }

private:
    void Finish(std::optional<Models::NativeWindowModel> window);

    std::shared_ptr<WindowToolsController> engine_;
    std::thread worker_;
    bool picking_ = false;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    Done done_;
    std::function<void()> grabbedForTesting_;
};

} // namespace Veyra::Zentrix::Client::WindowTools
