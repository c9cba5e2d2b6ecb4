// SPDX-License-Identifier: GPL-3.0-or-later
// The end of the X display (the X server ended with the desktop session). Qt's X11 platform then
// ends the process with exit(1) from inside its event processing, just after it warns that the
// connection broke: the exit handlers would take down the services and the view models still
// bound to the views while nothing runs the views any more, and nothing the program started
// would be stopped, since no event loop runs for the ordinary shutdown. The watch takes that
// warning as the end: it runs the synchronous steps of AbruptEnd (the card-farming bot, the idle
// children), flushes the log and ends the process at once with exit code 1, before any exit
// handler. The accelerator and the elevated helper see their parent go and end by themselves; the
// helper then takes the program's block out of the hosts file.
#pragma once

namespace Veyra::Zentrix::Client {

class DisplayLoss
{
public:
    DisplayLoss() = delete;

    // Installs the watch (a Qt message handler that hands every message on to the one before).
    // Main thread, once the UI application exists.
    static void Install();
};

} // namespace Veyra::Zentrix::Client
