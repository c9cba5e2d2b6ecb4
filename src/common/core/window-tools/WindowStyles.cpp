// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/window-tools/WindowStyles.h"

#include "common/core/common/Log.h"

#include <cstdlib>

namespace Veyra::Zentrix::Client::WindowTools::WindowStyles {

using Veyra::Common::Log;

namespace {

// Takes buttons and decorations away from a window by rewriting its Motif hints. The two public
// calls go through Change, which checks the window and the display, reads the current hints,
// applies a pure hint function and writes the result back. Those functions first expand the hints
// to plain lists, because an "all but" list turns the meaning of each bit around.
const QString WindowStylesLogTag = QStringLiteral("WindowsPlatformS");

std::uint32_t ExpandedFunctions(const MotifHints& hints)
{
    const bool set = (hints[0] & HintsFunctions) != 0;
    // For All | Resize the listed bit is Resize, so the result is move, minimize, maximize and
    // close.
    if (!set || (hints[1] & FunctionAll) != 0) {
        // Unset, or "all but the listed ones".
        const std::uint32_t listed = set ? hints[1] & ~FunctionAll : 0;
        return (FunctionResize | FunctionMove | FunctionMinimize | FunctionMaximize | FunctionClose) & ~listed;
    }
    return hints[1];
}

std::uint32_t ExpandedDecorations(const MotifHints& hints)
{
    const bool set = (hints[0] & HintsDecorations) != 0;
    if (!set || (hints[2] & DecorationAll) != 0) {
        const std::uint32_t listed = set ? hints[2] & ~DecorationAll : 0;
        return (DecorationBorder | DecorationResize | DecorationTitle | DecorationMenu | DecorationMinimize |
                DecorationMaximize) &
               ~listed;
    }
    return hints[2];
}

// Clearing a bit directly in an "all but" list would grant that function, so both lists are
// expanded first.
MotifHints Without(const MotifHints& hints, std::uint32_t functions, std::uint32_t decorations)
{
    MotifHints changed = hints;
    changed[1] = ExpandedFunctions(hints) & ~functions;
    changed[2] = ExpandedDecorations(hints) & ~decorations;
    // Both flags are set, since a list without its flag counts as unset; the other hint fields are
    // kept.
    changed[0] |= HintsFunctions | HintsDecorations;
    return changed;
}

Outcome Change(std::uint64_t window, const char* member, const std::string& displayName,
               MotifHints (*change)(MotifHints, ResizeMode), ResizeMode mode)
{
    if (window == 0)
        return Outcome::Unchanged;
    // The environment matters only when no display name was given.
    const char* display = std::getenv("DISPLAY");
    if (displayName.empty() && (display == nullptr || *display == '\0')) {
        Log::Warn(WindowStylesLogTag,
                  QLatin1String(member) + QStringLiteral(" is not supported without an X11 display."));
        return Outcome::Unsupported;
    }
    WindowToolsNative native(displayName);
    if (!native.Ok()) {
        Log::Warn(WindowStylesLogTag,
                  QLatin1String(member) + QStringLiteral(" is not supported here: ") + native.Failure());
        return Outcome::Unsupported;
    }
    const auto id = static_cast<WindowId>(window);
    // The range check comes first because the cast above drops the upper bits: 0x100000001 would
    // become window 1. A window without hints starts from empty ones, which expand to everything
    // allowed.
    if (window > UINT32_MAX || !native.Exists(id) ||
        !native.WriteMotifHints(id, change(native.ReadMotifHints(id).value_or(MotifHints{}), mode))) {
        Log::Error(WindowStylesLogTag,
                   QLatin1String(member) + QStringLiteral(" failed for window ") + QString::number(window));
        return Outcome::Failed;
    }
    return Outcome::Applied;
}

} // namespace

MotifHints Beautified(MotifHints hints)
{
    return Without(hints, FunctionMinimize | FunctionMaximize,
                   DecorationTitle | DecorationMinimize | DecorationMaximize);
}

MotifHints WithResizeMode(MotifHints hints, ResizeMode mode)
{
    switch (mode) {
    case ResizeMode::NoResize:
        return Without(hints, FunctionMinimize | FunctionMaximize, DecorationMinimize | DecorationMaximize);
    case ResizeMode::CanMinimize:
        return Without(hints, FunctionMaximize, DecorationMaximize);
    case ResizeMode::CanResize:
    case ResizeMode::CanResizeWithGrip:
        break;
    }
    return hints;
}

Outcome BeautifyTheWindow(std::uint64_t window, const std::string& displayName)
{
    // The lambda captures nothing, so it converts to the function pointer that Change takes; it
    // ignores the mode passed along.
    return Change(
        window, "BeautifyTheWindow", displayName, [](MotifHints hints, ResizeMode) { return Beautified(hints); },
        ResizeMode::CanResize);
}

Outcome SetResizeMode(std::uint64_t window, ResizeMode mode, const std::string& displayName)
{
    // The resizable modes change no hint, so they return before a display is opened or the
    // property is written.
    if (mode != ResizeMode::NoResize && mode != ResizeMode::CanMinimize)
        return Outcome::Unchanged;
    return Change(window, "SetResizeMode", displayName, WithResizeMode, mode);
}

} // namespace Veyra::Zentrix::Client::WindowTools::WindowStyles
