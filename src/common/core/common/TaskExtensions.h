// SPDX-License-Identifier: GPL-3.0-or-later
// Running a coroutine to completion from synchronous code, and letting a task
// run unobserved.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include "common/base/system/SourceLocation.h"
#include <concepts>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace Veyra::Common {

// The record of a fire-and-forget task that failed. It is handed to one
// handler that drops it: the failure is observed, neither logged nor raised.
struct TaskLog {
    QString CallerFilePath;
    QString CallerMemberName;
    std::exception_ptr Exception;
    int CallerLineNumber = 0;
};

namespace Detail {
template <typename T>
struct IsQCoroTask : std::false_type {
};
template <typename T>
struct IsQCoroTask<QCoro::Task<T>> : std::true_type {
};
} // namespace Detail

template <typename T>
concept QCoroTask = Detail::IsQCoroTask<std::remove_cvref_t<T>>::value;

class TaskExtensions
{
public:
    TaskExtensions() = delete;

    // Runs the coroutine function to completion and blocks the calling
    // thread meanwhile; returns its result. The function is called on a
    // thread-pool thread inside an event loop of its own, so its
    // continuations never need the caller's thread: a UI thread that blocks
    // here does not wait for itself (unless the function posts work to the UI
    // thread and waits for it, which deadlocks as it would anywhere).
    // A failure is rethrown to the caller as the very failure the function
    // raised. Must not be called from a pool thread the work itself needs.
    // The locale (QLocale's default) is process-wide, so the function sees
    // the caller's culture without any hand-over.
    template <typename F>
    requires std::invocable<F&> && QCoroTask<std::invoke_result_t<F&>>
    static auto RunSync(F func) -> typename std::invoke_result_t<F&>::value_type
    {
        using T = typename std::invoke_result_t<F&>::value_type;
        if constexpr (std::is_void_v<T>) {
            RunSyncCore([func = std::move(func)]() mutable -> QCoro::Task<> { return func(); });
        } else {
            std::optional<T> result;
            RunSyncCore([func = std::move(func), &result]() mutable { return Store(func(), result); });
            return std::move(*result);
        }
    }

    // Lets the task run unobserved: a failure is caught and dropped (handed
    // to the do-nothing TaskLog handler with the caller's location). Never
    // blocks. The task keeps running after this call returns.
    template <typename T>
    static void ForgetAndDispose(QCoro::Task<T>&& task, SourceLocation caller = SourceLocation::current())
    {
        Observe(std::move(task), caller);
    }

private:
    static void RunSyncCore(std::function<QCoro::Task<>()> body);
    static void OnTaskLog(const TaskLog& log) noexcept;

    template <typename T>
    static QCoro::Task<> Store(QCoro::Task<T> task, std::optional<T>& out)
    {
        out.emplace(co_await std::move(task));
    }

    template <typename T>
    static QCoro::Task<> Observe(QCoro::Task<T> task, SourceLocation caller)
    {
        try {
            co_await std::move(task);
        } catch (...) {
            OnTaskLog(TaskLog{
                QString::fromUtf8(caller.file_name()),
                QString::fromUtf8(caller.function_name()),
                std::current_exception(),
                static_cast<int>(caller.line()),
            });
        }
    }
};

} // namespace Veyra::Common
