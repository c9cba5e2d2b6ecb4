// SPDX-License-Identifier: GPL-3.0-or-later
// The X11 operations of the window engine, on one xcb connection: the client list, the process
// that owns a window (asked of the X server through X-Resource, never read from _NET_WM_PID,
// which any client can set), the client window that carries WM_STATE, EWMH and ICCCM properties,
// RandR monitors, input shapes and the window pick.
//
// Every member is safe to call from any thread (xcb serialises requests). Failures come back as
// false or an empty optional; nothing here throws for a window that has gone.
#pragma once

#include "common/core/window-tools/NativeWindowRecords.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct xcb_connection_t;

namespace Veyra::Zentrix::Client::WindowTools {

using WindowId = std::uint32_t;

// _MOTIF_WM_HINTS as five 32-bit words: flags, functions, decorations, input mode, status.
using MotifHints = std::array<std::uint32_t, 5>;

// The EWMH states the engine reads and changes.
enum class WindowStateAtom { Above, Below, MaximizedVert, MaximizedHorz, Fullscreen, Hidden };

struct FrameExtents {
    std::int32_t Left = 0, Right = 0, Top = 0, Bottom = 0;
    friend bool operator==(const FrameExtents&, const FrameExtents&) = default;
};

class WindowToolsNative
{
public:
    // Connects to displayName (the DISPLAY variable when empty). Check Ok().
    explicit WindowToolsNative(const std::string& displayName = {});
    ~WindowToolsNative();
    WindowToolsNative(const WindowToolsNative&) = delete;
    WindowToolsNative& operator=(const WindowToolsNative&) = delete;

    // False when no X server could be reached, or a required extension (RandR, Shape, XFixes,
    // X-Resource) is missing.
    bool Ok() const { return ok_; }
    const QString& Failure() const { return failure_; }
    // Wayland session without an X server: the window tool does not work there.
    static bool IsWaylandOnly();

    WindowId Root() const { return root_; }
    xcb_connection_t* Connection() const { return connection_; }

    // --- identity and relations ---
    std::vector<WindowId> ClientList() const; // _NET_CLIENT_LIST, mapping order
    std::optional<WindowId> ActiveWindow() const; // _NET_ACTIVE_WINDOW
    bool Exists(WindowId window) const;
    // The process of the X client that created the window, from the X server's own record.
    std::optional<std::uint32_t> ProcessIdOf(WindowId window) const;
    // The top-level child of the root that holds the window (the window manager's frame or the
    // window itself when it has none).
    std::optional<WindowId> TopLevelOf(WindowId window) const;
    // The window with WM_STATE at or below a top-level window (ICCCM client window search).
    std::optional<WindowId> ClientWindowOf(WindowId topLevel) const;
    // Where the pointer is now, in root coordinates; none without a connection.
    std::optional<std::pair<std::int32_t, std::int32_t>> PointerPosition() const;
    // The client window under a root point, or none.
    std::optional<WindowId> ClientWindowAt(std::int32_t x, std::int32_t y) const;
    QString Title(WindowId window) const;
    QString ClassName(WindowId window) const;
    bool IsViewable(WindowId window) const;
    bool IsTransient(WindowId window) const; // WM_TRANSIENT_FOR set
    bool HasWmState(WindowId window) const;

    // A full window record for a client window; nullopt when it has no owning process.
    std::optional<Models::NativeWindowModel> Describe(WindowId window) const;

    // --- geometry ---
    // Client area in root coordinates.
    std::optional<Models::NativeWindowBounds> ClientBounds(WindowId window) const;
    FrameExtents Extents(WindowId window) const; // _NET_FRAME_EXTENTS, zeros when unset
    // Client area grown by the frame extents.
    std::optional<Models::NativeWindowBounds> OuterBounds(WindowId window) const;
    // _NET_MOVERESIZE_WINDOW for an outer rectangle (frame included).
    bool MoveResize(WindowId window, const Models::NativeWindowBounds& outer) const;
    // The same with the client size given directly (the frame extents may be about to change).
    bool MoveResizeClient(WindowId window, std::int32_t outerX, std::int32_t outerY, std::int32_t clientWidth,
                          std::int32_t clientHeight) const;
    std::vector<Models::NativeWindowMonitor> Monitors() const; // RandR active monitors, unsorted

    // --- properties and states ---
    std::optional<MotifHints> ReadMotifHints(WindowId window) const;
    bool WriteMotifHints(WindowId window, const std::optional<MotifHints>& hints) const;
    std::vector<WindowStateAtom> States(WindowId window) const;
    bool HasState(WindowId window, WindowStateAtom state) const;
    // _NET_WM_STATE client message to the root: the window manager adds or removes the states.
    bool ChangeStates(WindowId window, bool add, WindowStateAtom first,
                      std::optional<WindowStateAtom> second = std::nullopt) const;
    std::optional<std::uint32_t> ReadOpacity(WindowId window) const; // _NET_WM_WINDOW_OPACITY
    bool WriteOpacity(WindowId window, std::optional<std::uint32_t> value) const;
    // True when the input region of the window is empty (clicks pass through it).
    bool InputShapeEmpty(WindowId window) const;
    // Empty input region, or back to the default region (the window's bounds).
    bool SetInputShapeEmpty(WindowId window, bool empty) const;

    // Four XFixes pointer barriers around a root rectangle that keep the pointer inside it;
    // empty when the server refused them. ReleaseBarriers removes them again.
    std::vector<std::uint32_t> ConfinePointer(const Models::NativeWindowBounds& area) const;
    void ReleaseBarriers(const std::vector<std::uint32_t>& barriers) const;

    bool Map(WindowId window) const;
    bool Unmap(WindowId window) const; // withdraws: unmap plus the synthetic UnmapNotify of ICCCM
    // Places a withdrawn window (one no window manager manages, which ignores the messages of
    // MoveResizeClient for it) straight through the X server, so that it is mapped where it was.
    bool ConfigureWithdrawn(WindowId window, std::int32_t outerX, std::int32_t outerY, std::int32_t clientWidth,
                            std::int32_t clientHeight) const;
    bool Activate(WindowId window) const;

    // --- pick ---
    // Grabs the pointer with a cross cursor and waits for a left-button release anywhere; returns
    // the client window under the release point. Cancel() from another thread ends the wait with
    // none; so does a failed grab (another program holds the pointer) or a closed connection.
    // onGrabbed runs on the calling thread once the pointer is held.
    std::optional<WindowId> PickWindow(const std::function<void()>& onGrabbed = {});
    void CancelPick();

    // Flushes and waits until the server has handled every request sent so far.
    void Sync() const;

private:
    std::uint32_t Atom(const char* name) const;
    std::optional<std::vector<std::uint32_t>> ReadCardinals(WindowId window, std::uint32_t property,
                                                            std::uint32_t type) const;
    bool SendRootMessage(WindowId window, std::uint32_t type, const std::array<std::uint32_t, 5>& data) const;
    std::uint32_t StateAtom(WindowStateAtom state) const;

    xcb_connection_t* connection_ = nullptr;
    WindowId root_ = 0;
    bool ok_ = false;
    QString failure_;
    int cancelFd_ = -1;
    std::atomic<bool> picking_{false};
};

} // namespace Veyra::Zentrix::Client::WindowTools
