// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/common/BackgroundTasks.h"

#include "common/base/system/Exceptions.h"

#include <QThreadPool>

#include <mutex>
#include <thread>

namespace Veyra::Common {

namespace {

// Starts actions on the shared pool or on their own thread and passes exceptions that escape them
// to one process-wide handler. This mutex guards that handler, which is read and replaced only
// under it.
std::mutex& HandlerMutex()
{
    static std::mutex mutex;
    return mutex;
}

BackgroundTasks::UnhandledExceptionHandler& Handler()
{
    static BackgroundTasks::UnhandledExceptionHandler handler;
    return handler;
}

[[noreturn]] void Terminate(std::exception_ptr failure) noexcept
{
    // Rethrowing inside a noexcept function calls std::terminate with the
    // failure still current, so the runtime prints its type and message.
    std::rethrow_exception(std::move(failure));
}

} // namespace

void BackgroundTasks::InBackground(std::function<void()> action, bool longRunning)
{
    if (!action) {
        throw ArgumentNullException("action");
    }
    // The catch keeps exceptions inside the body; one leaving a std::thread function would
    // terminate the process before the handler saw it.
    auto body = [action = std::move(action)] {
        try {
            action();
        } catch (...) {
            RaiseUnhandledException(std::current_exception());
        }
    };
    if (longRunning) {
        // Destroying a joinable std::thread terminates the process, hence the detach.
        std::thread(std::move(body)).detach();
    } else {
        QThreadPool::globalInstance()->start(std::move(body));
    }
}

void BackgroundTasks::SetUnhandledExceptionHandler(UnhandledExceptionHandler handler)
{
    std::lock_guard lock(HandlerMutex());
    Handler() = std::move(handler);
}

void BackgroundTasks::RaiseUnhandledException(std::exception_ptr failure) noexcept
{
    UnhandledExceptionHandler handler;
    {
        std::lock_guard lock(HandlerMutex());
        // Calling a copy after unlocking lets the handler itself install another one without
        // deadlock.
        handler = Handler();
    }
    if (!handler) {
        Terminate(std::move(failure));
    }
    try {
        handler(std::move(failure));
    } catch (...) {
        // Here the handler's own exception is reported, not the original failure.
        Terminate(std::current_exception());
    }
}

QCoro::Task<> BackgroundTasks::CompletedTask()
{
    // This statement makes the function a coroutine.
    co_return;
}

} // namespace Veyra::Common
