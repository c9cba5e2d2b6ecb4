// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop side of the lifecycle signals: it watches the top-level windows of the GUI
// application and reports ApplicationLifecycleHelper::InvokeSuspended once every window is
// minimised, hidden or off every screen, and InvokeResuming once one is back. The sessions of the
// analytics service pause and resume on these signals.
//
// Threads: Install and Uninstall on the GUI thread; the signals are raised there.
#pragma once

#include <optional>

namespace Veyra::Telemetry {

class ApplicationLifecycleHelperDesktop
{
public:
    ApplicationLifecycleHelperDesktop() = delete;

    // False (and nothing watched) when the process has no GUI application. A second call does
    // nothing more.
    static bool Install();
    static void Uninstall();

    // True as soon as one top-level window is shown, not minimised and on a screen; nothing
    // when no window qualifies or without a GUI application (read as false).
    static std::optional<bool> IsAnyWindowNotMinimized();
};

} // namespace Veyra::Telemetry
