// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/WindowStyles.h"

#include "common/Log.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

namespace Veyra::Zentrix::Client::WindowStyles {

using Veyra::Common::Log;

namespace {

// Changes or reads a window's Motif hints over an X11 connection that lasts for one call.
// BeautifyTheWindow and SetResizeMode hand a pure function to Change, which reads the property,
// applies the function, writes all five values back and turns X errors into an Outcome. The pure
// functions first expand unset or "all" values into explicit bits, so that clearing one bit leaves
// the others alone. XErrors joins the error handler to these calls: it is reset before the first
// request and read after XSync.
const QString WindowLogTag = QStringLiteral("WindowsPlatformS");

// unique_ptr does not run its deleter on null, so a display that failed to open never reaches
// XCloseDisplay.
struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// A window id that names no window is an X error, not a crash: errors are counted, not fatal.
thread_local int XErrors = 0;
// Xlib's default handler ends the process; this one returns, and Xlib ignores the value it
// returns.
int CountError(Display*, XErrorEvent*)
{
    ++XErrors;
    return 0;
}

DisplayHandle OpenDisplay()
{
    // An unset or empty DISPLAY gives the same null handle as a failed XOpenDisplay, so callers
    // have one case to test.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        return DisplayHandle();
    }
    return DisplayHandle(XOpenDisplay(nullptr));
}

// Returns true with all-zero hints when the property is missing or has another type or format;
// false means that the request itself failed.
bool Read(Display* display, Window window, Atom atom, MotifHints* hints)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    *hints = MotifHints();
    // Offset and length count 32-bit units, so 0 and 5 cover the whole hints structure.
    if (XGetWindowProperty(display, window, atom, 0, 5, False, atom, &type, &format, &count, &after, &data) !=
        Success) {
        return false;
    }
    if (data != nullptr && type == atom && format == 32 && count >= 3) {
        // Xlib hands out format 32 data as an array of long, even where long has 64 bits, so the
        // values must not be read as 32-bit integers.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        hints->Flags = values[0];
        hints->Functions = values[1];
        hints->Decorations = values[2];
        // A property with only three or four values is still accepted; input mode and state then
        // stay zero.
        if (count >= 5) {
            hints->InputMode = static_cast<long>(values[3]);
            hints->State = values[4];
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return true;
}

// The change is a plain function pointer, so the lambdas passed in cannot capture; what they need
// travels in argument. The member name is used only for the log.
Outcome Change(std::uint64_t window, const char* member, MotifHints (*change)(MotifHints, int), int argument)
{
    if (window == 0) {
        return Outcome::Unchanged;
    }
    const DisplayHandle display = OpenDisplay();
    if (!display) {
        Log::Warn(WindowLogTag, QLatin1String(member) + QStringLiteral(" is not supported without an X11 display."));
        return Outcome::Unsupported;
    }
    // The counter outlives a call, so an error left from an earlier one would make this one fail.
    XErrors = 0;
    const auto previous = XSetErrorHandler(CountError);
    const Atom atom = XInternAtom(display.get(), "_MOTIF_WM_HINTS", False);
    MotifHints hints;
    bool ok = Read(display.get(), static_cast<Window>(window), atom, &hints);
    XSync(display.get(), False);
    ok = ok && XErrors == 0;
    if (ok) {
        const MotifHints changed = change(hints, argument);
        const unsigned long values[5] = {changed.Flags, changed.Functions, changed.Decorations,
                                         static_cast<unsigned long>(changed.InputMode), changed.State};
        XChangeProperty(display.get(), static_cast<Window>(window), atom, atom, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(values), 5);
        // XChangeProperty has no reply, so its error arrives later. XSync waits for it while
        // CountError is still installed; otherwise it would be missed here and go to the previous
        // handler, at the latest when the display closes.
        XSync(display.get(), False);
        ok = XErrors == 0;
    }
    XSetErrorHandler(previous);
    if (!ok) {
        Log::Error(WindowLogTag,
                   QLatin1String(member) + QStringLiteral(" failed for window ") + QString::number(window));
        return Outcome::Failed;
    }
    return Outcome::Applied;
}

// Turns the functions into a plain list of allowed bits. With the "all" bit set the other bits are
// exceptions: 17 (all, maximise) becomes 62 without 16, which is 46. Without the flag the field
// has no meaning and the result is the full 62.
unsigned long ExpandedFunctions(const MotifHints& hints)
{
    if ((hints.Flags & HintsFunctions) == 0 || (hints.Functions & FunctionAll) != 0) {
        // Unset, or "all but the listed ones".
        const unsigned long listed = (hints.Flags & HintsFunctions) != 0 ? hints.Functions & ~FunctionAll : 0;
        return (FunctionResize | FunctionMove | FunctionMinimize | FunctionMaximize | FunctionClose) & ~listed;
    }
    return hints.Functions;
}

unsigned long ExpandedDecorations(const MotifHints& hints)
{
    if ((hints.Flags & HintsDecorations) == 0 || (hints.Decorations & DecorationAll) != 0) {
        const unsigned long listed = (hints.Flags & HintsDecorations) != 0 ? hints.Decorations & ~DecorationAll : 0;
        return (DecorationBorder | DecorationResize | DecorationTitle | DecorationMenu | DecorationMinimize |
                DecorationMaximize) &
               ~listed;
    }
    return hints.Decorations;
}

} // namespace

// For a window without hints the decorations go from 126 to 22 (border, resize, menu) and the
// functions from 62 to 38 (resize, move, close).
MotifHints Beautified(MotifHints hints)
{
    hints.Decorations = ExpandedDecorations(hints) & ~(DecorationTitle | DecorationMinimize | DecorationMaximize);
    hints.Functions = ExpandedFunctions(hints) & ~(FunctionMinimize | FunctionMaximize);
    // The flags are set last because the expansion reads them: set earlier, an unused zero field
    // would count as an explicit empty list and the window would lose everything.
    hints.Flags |= HintsDecorations | HintsFunctions;
    return hints;
}

MotifHints WithResizeMode(MotifHints hints, ResizeMode mode)
{
    unsigned long removedFunctions = 0;
    unsigned long removedDecorations = 0;
    if (mode == ResizeMode::NoResize) {
        removedFunctions = FunctionMinimize | FunctionMaximize;
        removedDecorations = DecorationMinimize | DecorationMaximize;
    } else if (mode == ResizeMode::CanMinimize) {
        // On a window without hints this leaves functions 46 and decorations 62.
        removedFunctions = FunctionMaximize;
        removedDecorations = DecorationMaximize;
    } else {
        return hints;
    }
    hints.Functions = ExpandedFunctions(hints) & ~removedFunctions;
    hints.Decorations = ExpandedDecorations(hints) & ~removedDecorations;
    hints.Flags |= HintsDecorations | HintsFunctions;
    return hints;
}

Outcome BeautifyTheWindow(std::uint64_t window)
{
    return Change(
        window, "BeautifyTheWindow", [](MotifHints hints, int) { return Beautified(hints); }, 0);
}

Outcome SetResizeMode(std::uint64_t window, ResizeMode mode)
{
    // Returning here keeps the property untouched. Change would write the expanded or unchanged
    // hints back and report Applied even for a mode that alters nothing.
    if (mode != ResizeMode::NoResize && mode != ResizeMode::CanMinimize) {
        return Outcome::Unchanged;
    }
    return Change(
        window, "SetResizeMode",
        [](MotifHints hints, int value) { return WithResizeMode(hints, static_cast<ResizeMode>(value)); },
        static_cast<int>(mode));
}

bool ReadMotifHints(std::uint64_t window, MotifHints* hints)
{
    const DisplayHandle display = OpenDisplay();
    // On this path the caller's hints are not written; past it they are reset before the request,
    // so a failed read leaves them zero.
    if (!display || window == 0) {
        return false;
    }
    XErrors = 0;
    const auto previous = XSetErrorHandler(CountError);
    const Atom atom = XInternAtom(display.get(), "_MOTIF_WM_HINTS", False);
    bool ok = Read(display.get(), static_cast<Window>(window), atom, hints);
    XSync(display.get(), False);
    ok = ok && XErrors == 0;
    XSetErrorHandler(previous);
    return ok;
}

} // namespace Veyra::Zentrix::Client::WindowStyles
