// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for tests that run inside the QCoreApplication of the Qt test main.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace LumoraTest {

// Processes events until the predicate holds or the time-out passes; returns
// whether the predicate held.
inline bool WaitUntil(const std::function<bool()>& predicate, int timeoutMs = 5000)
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

// Runs a coroutine to completion on the main thread's event loop.
template <typename T>
T RunTask(QCoro::Task<T> task)
{
    std::optional<T> result;
    bool done = false;
    [](QCoro::Task<T> t, std::optional<T>& out, bool& finished) -> QCoro::Task<> {
        out.emplace(co_await std::move(t));
        finished = true;
    }(std::move(task), result, done);
    WaitUntil([&] { return done; }, 60000);
    return std::move(*result);
}

inline void RunTask(QCoro::Task<> task)
{
    bool done = false;
    [](QCoro::Task<> t, bool& finished) -> QCoro::Task<> {
        co_await std::move(t);
        finished = true;
    }(std::move(task), done);
    WaitUntil([&] { return done; }, 60000);
}

} // namespace LumoraTest
