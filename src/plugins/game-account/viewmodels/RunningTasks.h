// SPDX-License-Identifier: GPL-3.0-or-later
// The asynchronous work a page model started and does not await: kept until it ends, and
// awaitable as a whole (tests wait for it). One thread.
#pragma once

#include <qcoro/qcorotask.h>

#include <list>
#include <utility>

namespace Veyra::Zentrix::UI::ViewModels {

class RunningTasks
{
public:
    void Start(QCoro::Task<> task)
    {
        tasks_.remove_if([](const QCoro::Task<>& t) { return t.isReady(); });
        if (!task.isReady()) {
            tasks_.push_back(std::move(task));
        }
    }

    // Completes when every task started so far, and every one they start meanwhile, has ended.
    QCoro::Task<> Drain()
    {
        while (!tasks_.empty()) {
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            co_await std::move(task);
        }
    }

private:
    std::list<QCoro::Task<>> tasks_;
};

} // namespace Veyra::Zentrix::UI::ViewModels
