// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/common/Task2.h"

#include "common/base/system/Exceptions.h"

#include <QThreadPool>

#include <mutex>
#include <thread>

namespace Veyra::Common {

namespace {

// Runs actions on the global thread pool or on a detached thread and sends what they throw to one
// process-wide handler. The handler is shared state, read and replaced under a mutex. With no
// handler set, or when the handler itself throws, the process terminates.
std::mutex& HandlerMutex()
{
    static std::mutex mutex;
    return mutex;
}

Task2::UnhandledExceptionHandler& Handler()
{
    static Task2::UnhandledExceptionHandler handler;
    return handler;
}

[[noreturn]] void Terminate(std::exception_ptr failure) noexcept
{
    // Rethrowing inside a noexcept function calls std::terminate with the
    // failure still current, so the runtime prints its type and message.
    std::rethrow_exception(std::move(failure));
}

} // namespace

void Task2::InBackground(std::function<void()> action, bool longRunning)
{
    // Checked on the calling thread, so an empty action fails at the call and not later in the
    // background.
    if (!action) {
        throw ArgumentNullException("action");
    }
    auto body = [action = std::move(action)] {
        try {
            action();
        } catch (...) {
            RaiseUnhandledException(std::current_exception());
        }
    };
    if (longRunning) {
        // A thread of its own keeps long work from occupying a pool thread.
        std::thread(std::move(body)).detach();
    } else {
        QThreadPool::globalInstance()->start(std::move(body));
    }
}

void Task2::SetUnhandledExceptionHandler(UnhandledExceptionHandler handler)
{
    std::lock_guard lock(HandlerMutex());
    Handler() = std::move(handler);
}

void Task2::RaiseUnhandledException(std::exception_ptr failure) noexcept
{
    // The handler is copied under the lock and called after its release, so it may itself call
    // SetUnhandledExceptionHandler without deadlocking.
    UnhandledExceptionHandler handler;
    {
        std::lock_guard lock(HandlerMutex());
        handler = Handler();
    }
    if (!handler) {
        Terminate(std::move(failure));
    }
    try {
        handler(std::move(failure));
    } catch (...) {
        Terminate(std::current_exception());
    }
}

QCoro::Task<> Task2::CompletedTask()
{
    co_return;
}

} // namespace Veyra::Common
