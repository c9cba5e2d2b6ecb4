// SPDX-License-Identifier: GPL-3.0-or-later
// The window members of the platform service on Linux. Under X11 (a DISPLAY that can be opened)
// they change a top-level window's decorations and window-manager functions through its Motif
// hints (_MOTIF_WM_HINTS), which window managers read to draw the frame and offer the buttons.
// Without X11 (a Wayland-only session, no display) they report that they are not supported.
//
// Thread: any; each call opens its own display connection.
#pragma once

#include <QString>

#include <cstdint>

namespace Veyra::Zentrix::Client::WindowStyles {

enum class ResizeMode { NoResize = 0, CanMinimize = 1, CanResize = 2, CanResizeWithGrip = 3 };

enum class Outcome {
    Applied,
    // Nothing to change (no window, or a mode that changes nothing).
    Unchanged,
    // No X11 display here.
    Unsupported,
    // The display refused (a window id that names no window).
    Failed,
};

// Takes the title bar and the minimise and maximise buttons from the window, keeping its border
// and resize handles.
Outcome BeautifyTheWindow(std::uint64_t window);
// NoResize: no minimise or maximise; CanMinimize: no maximise; the other modes change nothing.
Outcome SetResizeMode(std::uint64_t window, ResizeMode mode);

// The Motif hints as the window manager reads them: flags, functions, decorations, input mode,
// state.
struct MotifHints {
    unsigned long Flags = 0;
    unsigned long Functions = 0;
    unsigned long Decorations = 0;
    long InputMode = 0;
    unsigned long State = 0;
};
inline constexpr unsigned long HintsFunctions = 1;
inline constexpr unsigned long HintsDecorations = 2;
inline constexpr unsigned long FunctionAll = 1;
inline constexpr unsigned long FunctionResize = 2;
inline constexpr unsigned long FunctionMove = 4;
inline constexpr unsigned long FunctionMinimize = 8;
inline constexpr unsigned long FunctionMaximize = 16;
inline constexpr unsigned long FunctionClose = 32;
inline constexpr unsigned long DecorationAll = 1;
inline constexpr unsigned long DecorationBorder = 2;
inline constexpr unsigned long DecorationResize = 4;
inline constexpr unsigned long DecorationTitle = 8;
inline constexpr unsigned long DecorationMenu = 16;
inline constexpr unsigned long DecorationMinimize = 32;
inline constexpr unsigned long DecorationMaximize = 64;

// The hints after each change (pure; "all" flags are expanded first, so a cleared bit stays
// cleared).
MotifHints Beautified(MotifHints hints);
MotifHints WithResizeMode(MotifHints hints, ResizeMode mode);

// The hints of a window now (none set: all zero); false without a display or window.
bool ReadMotifHints(std::uint64_t window, MotifHints* hints);

} // namespace Veyra::Zentrix::Client::WindowStyles
