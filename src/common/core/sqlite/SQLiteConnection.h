// SPDX-License-Identifier: GPL-3.0-or-later
// A connection to one SQLite file. Every connection to the same file (by absolute path) shares
// one handle: one open SQLite database, one lock and one worker thread, so that all statements
// on a file run one at a time, in the order they were submitted.
//
// Run() executes on the calling thread while holding the file's lock (the synchronous form).
// RunAsync() executes on the file's worker thread and hands the result or failure back to the
// awaiting coroutine: on its own thread when that is the main thread or a thread running an
// event loop, otherwise on the worker thread. Neither form may be called from inside the work
// of the other on the same file (the lock is not recursive).
//
// The file is opened on the first statement, not when the connection is made; a failed open
// keeps nothing, so the next statement tries again.
#pragma once

#include "common/core/sqlite/SQLiteDatabase.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace Veyra::Common {

namespace Detail {

// Runs posted jobs one after another on a thread of its own, started with the first job.
class SQLiteWorker
{
public:
    SQLiteWorker();
    ~SQLiteWorker();
    SQLiteWorker(const SQLiteWorker&) = delete;
    SQLiteWorker& operator=(const SQLiteWorker&) = delete;

    void Post(std::function<void()> job);
    // Returns once every job posted before it has run; at once on the worker's own thread.
    void Drain();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

struct SQLiteSharedHandle {
    explicit SQLiteSharedHandle(QString path) : Database(std::move(path)) {}

    template <typename F>
    auto RunLocked(F& work) -> std::invoke_result_t<F&, SQLiteDatabase&>
    {
        std::lock_guard lock(Lock);
        Database.Open();
        return work(Database);
    }

    std::mutex Lock;
    SQLiteDatabase Database;
    // Declared last: destroyed (and its thread stopped) first.
    SQLiteWorker Worker;
};

// Where a coroutine suspended on the worker resumes: posted to its own thread when that thread
// can process events (the main thread, or any thread inside an event loop), else inline.
class SQLiteResumer
{
public:
    static SQLiteResumer Capture(std::coroutine_handle<> handle);
    void Resume() const;

private:
    std::coroutine_handle<> m_handle;
    QPointer<QObject> m_dispatcher;
};

template <typename R>
class SQLiteRunAwaiter
{
public:
    SQLiteRunAwaiter(std::shared_ptr<SQLiteSharedHandle> handle, std::function<R(SQLiteDatabase&)> work)
        : m_handle(std::move(handle)), m_work(std::move(work))
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        const SQLiteResumer resumer = SQLiteResumer::Capture(awaiting);
        SQLiteSharedHandle* handle = m_handle.get();
        handle->Worker.Post([this, handle, resumer] {
            try {
                if constexpr (std::is_void_v<R>) {
                    handle->RunLocked(m_work);
                } else {
                    m_value.emplace(handle->RunLocked(m_work));
                }
            } catch (...) {
                m_failure = std::current_exception();
            }
            // This awaiter (and possibly the handle) may be gone once the coroutine resumes.
            resumer.Resume();
        });
    }

    R await_resume()
    {
        if (m_failure) {
            std::rethrow_exception(m_failure);
        }
        if constexpr (!std::is_void_v<R>) {
            return std::move(*m_value);
        }
    }

private:
    std::shared_ptr<SQLiteSharedHandle> m_handle;
    std::function<R(SQLiteDatabase&)> m_work;
    std::optional<std::conditional_t<std::is_void_v<R>, char, R>> m_value;
    std::exception_ptr m_failure;
};

} // namespace Detail

class SQLiteConnection
{
public:
    // No file; every operation raises InvalidOperationException.
    SQLiteConnection() = default;

    // The connection to the file at databasePath (made absolute). Does not touch the file and
    // does not create directories.
    static SQLiteConnection Open(const QString& databasePath);

    bool IsValid() const noexcept { return m_handle != nullptr; }
    QString DatabasePath() const;

    // work(SQLiteDatabase&) on this thread, holding the file's lock.
    template <typename F>
    auto Run(F&& work) const -> std::invoke_result_t<F&, SQLiteDatabase&>
    {
        return Handle()->RunLocked(work);
    }

    // work(SQLiteDatabase&) on the file's worker thread, in turn with every other statement on
    // the file. work is copied to the worker; anything it refers to must outlive the task.
    template <typename F>
    auto RunAsync(F work) const -> QCoro::Task<std::invoke_result_t<F&, SQLiteDatabase&>>
    {
        using R = std::invoke_result_t<F&, SQLiteDatabase&>;
        return RunAsyncCore<R>(Handle(), std::function<R(SQLiteDatabase&)>(std::move(work)));
    }

    // Waits until every operation RunAsync started so far on this file has run on its worker,
    // for an owner whose operations refer to it and that is about to go.
    void WaitForStartedWork() const;

    // Whether CreateTable<T>() has run on this file. Any thread; never blocks on statements.
    template <SQLiteEntity T>
    bool HasMapping() const
    {
        return Handle()->Database.HasMapping<T>();
    }

    // Both connections lead to the same file handle.
    friend bool operator==(const SQLiteConnection& a, const SQLiteConnection& b) noexcept
    {
        return a.m_handle == b.m_handle;
    }

    // See SQLiteDatabase::InjectFailuresForTesting.
    void InjectFailuresForTesting(int extendedResult, int count) const;
    int InjectedFailuresRaisedForTesting() const;

private:
    explicit SQLiteConnection(std::shared_ptr<Detail::SQLiteSharedHandle> handle) : m_handle(std::move(handle)) {}

    const std::shared_ptr<Detail::SQLiteSharedHandle>& Handle() const;

    template <typename R>
    static QCoro::Task<R> RunAsyncCore(std::shared_ptr<Detail::SQLiteSharedHandle> handle,
                                       std::function<R(SQLiteDatabase&)> work)
    {
        Detail::SQLiteRunAwaiter<R> awaiter(std::move(handle), std::move(work));
        if constexpr (std::is_void_v<R>) {
            co_await awaiter;
        } else {
            co_return co_await awaiter;
        }
    }

    std::shared_ptr<Detail::SQLiteSharedHandle> m_handle;
};

} // namespace Veyra::Common
