// SPDX-License-Identifier: GPL-3.0-or-later
// The UI start of the UI main process.
#include "host/startup/Program.h"

#include "host/startup/ProcessSetUp.h"

namespace Veyra::Zentrix::Client {

int Program::StartUIApplication()
{
    // A per-app window child (achievements, cloud saves) opens a window of the desktop UI shell;
    // until the shell is part of the build there is no window to open, and the child must not
    // linger without one.
    if (!IsMainProcess && !ProcessSetUp::HasDesktopUI()) {
        ReportFailure(QStringLiteral("The requested window (achievements or cloud saves) is not available: this build "
                                     "has no desktop UI yet."));
        UIExitCode = FailureExitCode;
        return FailureExitCode;
    }
    // Without a graphical session the UI cannot start: the start fails and says so, rather than
    // ending at once as if the user had closed it.
    if (!ProcessSetUp::CanInteractWithUser()) {
        ReportFailure(QStringLiteral("No display is available: the window needs a graphical session (DISPLAY or "
                                     "WAYLAND_DISPLAY), or a Qt platform chosen with QT_QPA_PLATFORM."));
        UIExitCode = FailureExitCode;
        return FailureExitCode;
    }
    const int exitCode = ProcessSetUp::RunUILoop(*this);
    UIExitCode = exitCode;
    return exitCode;
}

} // namespace Veyra::Zentrix::Client
