// SPDX-License-Identifier: GPL-3.0-or-later
// The one way to reach the UI thread. A platform supplies two members (is
// this the UI thread; post an action to it); the contract builds the four
// operations the rest of the system calls on top of them.
#pragma once

#include "common/core/common/TaskCompletionSource.h"
#include "common/core/common/TaskExtensions.h"
#include "common/core/essentials/ThreadingDispatcherPriority.h"

#include <qcoro/qcorotask.h>

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace Veyra::Common {

class IMainThreadPlatformService
{
public:
    using Action = std::function<void()>;

    virtual ~IMainThreadPlatformService() = default;

    // --- supplied by the platform ---

    // True when the calling thread is the UI thread. May answer true on every
    // thread until the UI exists, so that everything runs inline.
    virtual bool PlatformIsMainThread() const = 0;

    // Queues the action on the UI thread and returns at once.
    virtual void PlatformBeginInvokeOnMainThread(Action action, ThreadingDispatcherPriority priority) = 0;

    // --- supplied by the contract; callable from any thread ---

    // Fire and forget. On the UI thread the action runs at once on the
    // caller's stack and its failure reaches the caller; from any other
    // thread it is posted, and a failure surfaces on the UI thread.
    void BeginInvokeOnMainThread(Action action,
                                 ThreadingDispatcherPriority priority = ThreadingDispatcherPriority::Normal);

    // Runs the action on the UI thread; the task completes when it has run.
    // On the UI thread the action runs before the call returns and a failure
    // is thrown from this call (no task is returned). From another thread the
    // failure travels in the task.
    QCoro::Task<> InvokeOnMainThreadAsync(Action action,
                                          ThreadingDispatcherPriority priority = ThreadingDispatcherPriority::Normal);

    // Runs a coroutine function on the UI thread; the returned task completes
    // (with the function's result) when the function's own task has
    // finished, not when the function returns it. On the UI thread the
    // function is called directly and its task awaited in place. From
    // another thread every failure, synchronous or awaited, travels in the
    // returned task.
    template <typename F>
    requires std::invocable<F&> && QCoroTask<std::invoke_result_t<F&>> std::invoke_result_t<F&>
    InvokeOnMainThreadAsync(F func, ThreadingDispatcherPriority priority = ThreadingDispatcherPriority::Normal)
    {
        using T = typename std::invoke_result_t<F&>::value_type;
        if (PlatformIsMainThread()) {
            // A coroutine lambda's captures live in the lambda object, not in
            // its frame: the function is kept until its task has finished.
            auto holder = std::make_shared<F>(std::move(func));
            auto task = (*holder)();
            return AwaitKeepingAlive<T>(std::move(task), std::move(holder));
        }
        auto source = std::make_shared<TaskCompletionSource<T>>();
        auto task = source->Task();
        BeginInvokeOnMainThread([source, func = std::move(func)]() mutable { RunAndComplete<T>(func, source); },
                                priority);
        return task;
    }

private:
    template <typename T, typename F>
    static QCoro::Task<T> AwaitKeepingAlive(QCoro::Task<T> task, std::shared_ptr<F> holder)
    {
        static_cast<void>(holder);
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            co_return co_await std::move(task);
        }
    }

    // The wrapper posted to the UI thread: awaits the function's task and
    // moves its outcome into the source. It never lets a failure escape.
    template <typename T, typename F>
    static QCoro::Task<> RunAndComplete(F func, std::shared_ptr<TaskCompletionSource<T>> source)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await func();
                source->SetResult();
            } else {
                source->SetResult(co_await func());
            }
        } catch (...) {
            source->TrySetException(std::current_exception());
        }
    }
};

} // namespace Veyra::Common
