// SPDX-License-Identifier: GPL-3.0-or-later
// The window-style members of the platform service on X11: they change a top-level window's
// decorations and window-manager functions through its Motif hints (_MOTIF_WM_HINTS), which
// window managers read to draw the frame and offer the buttons. Without an X server (a
// Wayland-only session, no display) they report that they are not supported.
//
// Thread: any; each call opens its own display connection.
#pragma once

#include "common/core/window-tools/WindowToolsNative.h"

#include <cstdint>
#include <string>

namespace Veyra::Zentrix::Client::WindowTools::WindowStyles {

enum class ResizeMode { NoResize = 0, CanMinimize = 1, CanResize = 2, CanResizeWithGrip = 3 };

enum class Outcome {
    Applied,
    // Nothing to change (no window, or a mode that changes nothing).
    Unchanged,
    // No X server here.
    Unsupported,
    // The server refused (a window id that names no window).
    Failed,
};

// The words of MotifHints: [0] flags, [1] functions, [2] decorations, [3] input mode, [4] status.
inline constexpr std::uint32_t HintsFunctions = 1;
inline constexpr std::uint32_t HintsDecorations = 2;
inline constexpr std::uint32_t FunctionAll = 1;
inline constexpr std::uint32_t FunctionResize = 2;
inline constexpr std::uint32_t FunctionMove = 4;
inline constexpr std::uint32_t FunctionMinimize = 8;
inline constexpr std::uint32_t FunctionMaximize = 16;
inline constexpr std::uint32_t FunctionClose = 32;
inline constexpr std::uint32_t DecorationAll = 1;
inline constexpr std::uint32_t DecorationBorder = 2;
inline constexpr std::uint32_t DecorationResize = 4;
inline constexpr std::uint32_t DecorationTitle = 8;
inline constexpr std::uint32_t DecorationMenu = 16;
inline constexpr std::uint32_t DecorationMinimize = 32;
inline constexpr std::uint32_t DecorationMaximize = 64;

// The hints after each change (pure; "all" forms are expanded first, so a cleared bit stays
// cleared). Beautified takes the title bar and the minimise and maximise buttons, keeping the
// border and resize handles; NoResize takes minimise and maximise, CanMinimize only maximise,
// the other modes change nothing.
MotifHints Beautified(MotifHints hints);
MotifHints WithResizeMode(MotifHints hints, ResizeMode mode);

// On the X server of displayName (the DISPLAY variable when empty).
Outcome BeautifyTheWindow(std::uint64_t window, const std::string& displayName = {});
Outcome SetResizeMode(std::uint64_t window, ResizeMode mode, const std::string& displayName = {});

} // namespace Veyra::Zentrix::Client::WindowTools::WindowStyles
