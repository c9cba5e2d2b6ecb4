// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a coroutine to completion on the main thread's event loop and hands back its result or
// rethrows its failure (for tests that expect a task to fail).
#pragma once

#include "QtTestSupport.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace LumoraTest {

template <typename T>
T Await(QCoro::Task<T> task, int timeoutMs = 60000)
{
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr failure;
    bool done = false;
    [](QCoro::Task<T> t, auto& out, std::exception_ptr& error, bool& finished) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                out.emplace(true);
            } else {
                out.emplace(co_await std::move(t));
            }
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
    }(std::move(task), result, failure, done);
    if (!WaitUntil([&] { return done; }, timeoutMs)) {
        throw std::runtime_error("the task did not finish in time");
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

} // namespace LumoraTest
