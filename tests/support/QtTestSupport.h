// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for tests that run inside the QCoreApplication of the Qt test main.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace LumoraTest {

// Processes events until the predicate holds or the time-out passes; returns
// whether the predicate held. The default is generous: a passing test never waits it out, and a
// sanitizer build with every core busy can take seconds for what takes milliseconds alone.
inline bool WaitUntil(const std::function<bool()>& predicate, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs a coroutine to completion on the main thread's event loop and hands
// back its result; a failure of the task is raised again here, and a task that
// does not finish within a minute fails with std::runtime_error.
template <typename T>
T RunTask(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr failure;
    bool done = false;
    auto runner = [](QCoro::Task<T> t, std::optional<T>& out, std::exception_ptr& error,
                     bool& finished) -> QCoro::Task<> {
        try {
            out.emplace(co_await std::move(t));
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
    };
    auto running = runner(std::move(task), result, failure, done);
    if (!WaitUntil([&] { return done; }, 60000)) {
        throw std::runtime_error("RunTask: the task did not finish within 60 s");
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return std::move(*result);
}

inline void RunTask(QCoro::Task<> task)
{
    std::exception_ptr failure;
    bool done = false;
    auto runner = [](QCoro::Task<> t, std::exception_ptr& error, bool& finished) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
    };
    auto running = runner(std::move(task), failure, done);
    if (!WaitUntil([&] { return done; }, 60000)) {
        throw std::runtime_error("RunTask: the task did not finish within 60 s");
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace LumoraTest
