// SPDX-License-Identifier: GPL-3.0-or-later
// Starting work in the background without awaiting it, and the ready-made
// completed task.
#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

namespace Veyra::Common {

class BackgroundTasks
{
public:
    BackgroundTasks() = delete;

    // Starts the action and returns at once. The action runs on the shared
    // thread pool or, with longRunning, on a thread of its own (so that a
    // blocking action does not hold a pool thread).
    // A failure of the action is not lost: it goes to the process-wide
    // unhandled-failure handler (SetUnhandledExceptionHandler); with no
    // handler installed it terminates the process, as an unhandled failure
    // on any thread does.
    // Throws ArgumentNullException("action") when the action is empty.
    static void InBackground(std::function<void()> action, bool longRunning = false);

    // The handler of failures that escape background actions. The host
    // installs its global failure handler here at start-up. Called on the
    // thread of the failed action; must not throw. An empty handler removes it.
    using UnhandledExceptionHandler = std::function<void(std::exception_ptr)>;
    static void SetUnhandledExceptionHandler(UnhandledExceptionHandler handler);

    // Hands a failure to the installed handler (or terminates, see above).
    static void RaiseUnhandledException(std::exception_ptr failure) noexcept;

    // An already completed task.
    static QCoro::Task<> CompletedTask();
};

} // namespace Veyra::Common
