// SPDX-License-Identifier: GPL-3.0-or-later
// Drives a task to completion on the calling thread (the start thread), serving its events
// meanwhile: how the entry point waits for the start sequence and the headless shortcut for its
// command. A failure of the task is raised here (QCoro::waitFor would wait for ever on one).
#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <utility>

namespace Veyra::Zentrix::Client {

template <typename T>
T RunToCompletion(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr failure;
    bool done = false;
    auto driver = [](QCoro::Task<T> inner, std::optional<T>& value, std::exception_ptr& error,
                     bool& finished) -> QCoro::Task<> {
        try {
            value.emplace(co_await std::move(inner));
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
    }(std::move(task), result, failure, done);
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return std::move(*result);
}

} // namespace Veyra::Zentrix::Client
