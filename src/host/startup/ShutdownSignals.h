// SPDX-License-Identifier: GPL-3.0-or-later
// The signals that ask a process to end (Ctrl+C's SIGINT, SIGTERM, SIGHUP), turned into a call on
// the event loop of the thread that installs them, so that the process ends through its ordinary
// shutdown (exit steps, socket removal) instead of at once.
//
// A signal that arrives again after the first one (its handling under way, or the installing
// thread blocked and not serving its events) ends the process at once, as it would without this:
// a process that hangs stays easy to end. A signal that the process was started ignoring (nohup,
// a background job of a script) stays ignored.
#pragma once

#include <functional>

namespace Veyra::Zentrix::Client {

class ShutdownSignals
{
public:
    ShutdownSignals() = delete;

    using Handler = std::function<void(int signalNumber)>;

    // Routes the signals to `handler`, called on the calling thread's event loop (the start
    // thread). A later call replaces the handler. False when the signals cannot be routed (they
    // then keep their default action).
    static bool Install(Handler handler);

    // Whether a shutdown signal has arrived since Install. Any thread.
    static bool Received() noexcept;
};

} // namespace Veyra::Zentrix::Client
