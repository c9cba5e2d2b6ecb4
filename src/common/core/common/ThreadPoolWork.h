// SPDX-License-Identifier: GPL-3.0-or-later
// Blocking work handed to the global thread pool and awaited as a future. Await the future with
// QCoro (qcoro/qcorofuture.h): a coroutine of the main thread resumes on the main thread.
#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace Veyra::Common {

// Runs `work` on the global thread pool; the future holds its result or its failure (the
// original exception, rethrown where the future is awaited). Callers name the work and the future
// before awaiting: gcc 12 destroys temporaries of a co_await expression twice.
template <class T, class Work>
QFuture<T> RunOnThreadPool(Work work)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<T>)
                work();
            else
                promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace Veyra::Common
