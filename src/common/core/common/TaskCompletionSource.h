// SPDX-License-Identifier: GPL-3.0-or-later
// A task whose outcome is set by hand, from any thread: the bridge between
// callbacks (work posted to another thread, signals) and QCoro coroutines.
#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <qcoro/qcorotask.h>

#include "common/base/system/Exceptions.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace Veyra::Common {

namespace Detail {

// Where a suspended awaiter resumes once the outcome is set. A thread that
// serves events (one running an event loop, and always the application's
// main thread) gets the resumption posted back to it, so the awaiting
// coroutine and the QCoro tasks around it are only ever touched on their own
// thread. A thread that serves no events has no place to resume on and is
// resumed inline by whoever sets the outcome; await there only when nothing
// else awaits the same task chain concurrently.
struct ResumeTarget {
    std::coroutine_handle<> handle;
    QPointer<QAbstractEventDispatcher> dispatcher;
    QThread* thread = nullptr;

    static ResumeTarget Capture(std::coroutine_handle<> handle)
    {
        ResumeTarget target;
        target.handle = handle;
        QThread* current = QThread::currentThread();
        const QCoreApplication* app = QCoreApplication::instance();
        const bool servesEvents =
            current != nullptr && (current->loopLevel() > 0 || (app != nullptr && app->thread() == current));
        if (servesEvents && current->eventDispatcher() != nullptr) {
            target.dispatcher = current->eventDispatcher();
            target.thread = current;
        }
        return target;
    }

    void Resume() const
    {
        if (!handle) {
            return;
        }
        if (thread != nullptr && thread != QThread::currentThread()) {
            if (QAbstractEventDispatcher* d = dispatcher.data()) {
                const std::coroutine_handle<> h = handle;
                if (QMetaObject::invokeMethod(
                        d, [h] { h.resume(); }, Qt::QueuedConnection)) {
                    return;
                }
            }
        }
        handle.resume();
    }
};

template <typename T>
struct CompletionState {
    std::mutex mutex;
    bool completed = false;
    bool taskTaken = false;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    ResumeTarget waiter;
};

} // namespace Detail

// TaskCompletionSource<T>: one producer sets the result or the failure once;
// the coroutine that awaits Task() receives it. Thread-safe. Task() may be
// taken once. Setting an outcome twice is a programming error
// (InvalidOperationException from Set*, false from TrySet*).
template <typename T = void>
class TaskCompletionSource
{
public:
    TaskCompletionSource() : m_state(std::make_shared<Detail::CompletionState<T>>()) {}

    template <typename U = T>
    requires(!std::is_void_v<U>) bool TrySetResult(U value)
    {
        return Complete([&](auto& s) { s.value.emplace(std::move(value)); });
    }

    template <typename U = T>
    requires std::is_void_v<U>
    bool TrySetResult()
    {
        return Complete([](auto& s) { s.value.emplace(true); });
    }

    bool TrySetException(std::exception_ptr error)
    {
        return Complete([&](auto& s) { s.error = std::move(error); });
    }

    template <typename U = T>
    requires(!std::is_void_v<U>) void SetResult(U value)
    {
        if (!TrySetResult<U>(std::move(value))) {
            ThrowAlreadyCompleted();
        }
    }

    template <typename U = T>
    requires std::is_void_v<U>
    void SetResult()
    {
        if (!TrySetResult<U>()) {
            ThrowAlreadyCompleted();
        }
    }

    void SetException(std::exception_ptr error)
    {
        if (!TrySetException(std::move(error))) {
            ThrowAlreadyCompleted();
        }
    }

    bool IsCompleted() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->completed;
    }

    // The task that completes with the outcome. The source may be dropped
    // while the task is pending; the producer keeps its own copy.
    QCoro::Task<T> Task()
    {
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->taskTaken) {
                throw InvalidOperationException("The task of this completion source was already taken.");
            }
            m_state->taskTaken = true;
        }
        return AwaitState(m_state);
    }

private:
    using State = Detail::CompletionState<T>;

    struct Awaiter {
        std::shared_ptr<State> state;

        bool await_ready() const
        {
            std::lock_guard lock(state->mutex);
            return state->completed;
        }

        bool await_suspend(std::coroutine_handle<> handle)
        {
            std::lock_guard lock(state->mutex);
            if (state->completed) {
                return false;
            }
            state->waiter = Detail::ResumeTarget::Capture(handle);
            return true;
        }

        T await_resume()
        {
            std::lock_guard lock(state->mutex);
            if (state->error) {
                std::rethrow_exception(state->error);
            }
            if constexpr (!std::is_void_v<T>) {
                return std::move(*state->value);
            }
        }
    };

    static QCoro::Task<T> AwaitState(std::shared_ptr<State> state)
    {
        // A named awaiter: GCC 12 destroys a braced temporary in a co_await
        // expression twice.
        Awaiter awaiter{std::move(state)};
        if constexpr (std::is_void_v<T>) {
            co_await awaiter;
        } else {
            co_return co_await awaiter;
        }
    }

    template <typename Fill>
    bool Complete(Fill&& fill)
    {
        Detail::ResumeTarget waiter;
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->completed) {
                return false;
            }
            fill(*m_state);
            m_state->completed = true;
            waiter = std::exchange(m_state->waiter, {});
        }
        waiter.Resume();
        return true;
    }

    [[noreturn]] static void ThrowAlreadyCompleted()
    {
        throw InvalidOperationException(
            "An attempt was made to transition a task to a final state when it had already completed.");
    }

    std::shared_ptr<State> m_state;
};

} // namespace Veyra::Common
