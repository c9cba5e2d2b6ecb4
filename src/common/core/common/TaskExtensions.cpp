// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/common/TaskExtensions.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QThreadPool>

#include <future>
#include <memory>

namespace Veyra::Common {

namespace {

QCoro::Task<> Drive(std::function<QCoro::Task<>()> body, std::exception_ptr& error, QEventLoop* loop)
{
    try {
        co_await body();
    } catch (...) {
        error = std::current_exception();
    }
    // The coroutine may have been resumed on another thread; quitting through
    // the loop's own thread is safe from anywhere. The loop outlives this
    // call because it only returns after handling the posted quit.
    QMetaObject::invokeMethod(loop, &QEventLoop::quit, Qt::QueuedConnection);
}

} // namespace

void TaskExtensions::RunSyncCore(std::function<QCoro::Task<>()> body)
{
    auto done = std::make_shared<std::promise<std::exception_ptr>>();
    std::future<std::exception_ptr> outcome = done->get_future();
    QThreadPool::globalInstance()->start([body = std::move(body), done]() mutable {
        std::exception_ptr error;
        {
            QEventLoop loop;
            QCoro::Task<> runner;
            // Start the body inside the running loop so that everything it
            // awaits sees a thread with an event loop to resume on.
            QMetaObject::invokeMethod(
                &loop, [&] { runner = Drive(std::move(body), error, &loop); }, Qt::QueuedConnection);
            loop.exec();
        }
        done->set_value(error);
    });
    if (std::exception_ptr error = outcome.get()) {
        std::rethrow_exception(error);
    }
}

void TaskExtensions::OnTaskLog(const TaskLog& log) noexcept
{
    // Dropped on purpose: fire-and-forget work reports nothing.
    static_cast<void>(log);
}

} // namespace Veyra::Common
