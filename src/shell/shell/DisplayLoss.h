// SPDX-License-Identifier: GPL-3.0-or-later
// The end of the X display (the X server ended with the desktop session). Qt's X11 platform then
// ends the process with exit(1) from inside its event processing, as soon as it finds the
// connection broken: the exit handlers would take down the services and the view models still
// bound to the views while nothing runs the views any more, and nothing the program started
// would be stopped, since no event loop runs for the ordinary shutdown. The watch finds the end
// first and ends the program in order: it runs the synchronous steps of AbruptEnd (the
// card-farming bot, the idle children, the desktop's proxy settings put back), flushes the log
// and ends the process at once with exit code 1, before any exit handler. The accelerator and the
// elevated helper see their parent go and end by themselves; the helper then takes the program's
// block out of the hosts file.
//
// The end is found from the display connection itself, whatever the person's logging rules:
// - with Qt's GLib event loop (its default), a source of the main loop at a priority above all of
//   Qt's, ready once the connection has an error or its socket hung up; GLib dispatches only the
//   highest priority that is ready, so it runs before Qt's X11 source looks at the connection;
// - with Qt's own event loop (QT_NO_GLIB=1), a notifier on the hang-up of the connection's
//   socket, which the event loop runs before it hands over to the X11 platform.
// Qt's warning that the connection broke (it comes just before the exit, on the main thread) is
// watched as well, for an end that comes in between: the default logging category's warnings
// are let through to the watch even where the rules turn them off, and only the watch sees those.
#pragma once

namespace Veyra::Zentrix::Client {

class DisplayLoss
{
public:
    DisplayLoss() = delete;

    // Installs the watch. Main thread, once the UI application exists, before its event loop
    // runs; the watch goes with the application.
    static void Install();

private:
    // The watch on the connection to the display server, where there is one (platform file).
    static void WatchConnection();
    // Ends the program as above; the first caller only (a second waits for the end).
    [[noreturn]] static void End();
};

} // namespace Veyra::Zentrix::Client
