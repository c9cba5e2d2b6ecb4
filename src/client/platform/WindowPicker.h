// SPDX-License-Identifier: GPL-3.0-or-later
// Lets the user point at a window under X11 (the game tools' window pick): the pointer is grabbed
// with a cross cursor until the next button release, and the top-level window under the pointer
// then is reported with its process. Nothing is reported for the desktop, docks and panels, a
// window of this process, or a window whose process is unknown. The grab ends at the release or
// at Cancel, and the cursor is the desktop's own again.
//
// Thread: start and results on the thread that owns the picker (the UI thread); the grab waits on
// a worker thread of its own.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

namespace Veyra::Zentrix::Client {

struct PickedWindow {
    std::uint64_t Handle = 0;
    QString Title;
    QString ClassName;
    qint64 ProcessId = 0;
    QString ImagePath;
    QString ProcessName;
};

class WindowPicker final : public QObject
{
public:
    enum class Start { Started, AlreadyPicking, Unsupported };

    WindowPicker();
    ~WindowPicker() override;

    // Starts a pick; `done` runs once on this object's thread with the window, or none.
    // Unsupported without an X11 display; a second request while one runs is ignored.
    Start GetMoveMouseDownWindow(std::function<void(std::optional<PickedWindow>)> done);
    // Ends a running pick without a result (`done` gets none).
    void Cancel();
    bool IsPicking() const { return picking_; }

private:
    void Finish(std::optional<PickedWindow> window);

    std::thread worker_;
    std::atomic<bool> cancel_{false};
    bool picking_ = false;
    int wake_[2] = {-1, -1};
    std::function<void(std::optional<PickedWindow>)> done_;
};

} // namespace Veyra::Zentrix::Client
