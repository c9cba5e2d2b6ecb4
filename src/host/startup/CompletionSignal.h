// SPDX-License-Identifier: GPL-3.0-or-later
// A one-shot completion signal with a value that any number of waiters may await, before or
// after it completes: the start-up object's ServicesReady and AppReady.
#pragma once

#include "common/core/common/TaskCompletionSource.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace Veyra::Zentrix::Client {

// Complete() sets the value once (later calls return false and change nothing); Wait() gives a
// task that completes with the value, at once when it is already set. A waiter resumes as
// TaskCompletionSource resumes it (posted back to a thread that serves events). Thread-safe.
template <typename T>
class CompletionSignal
{
public:
    bool Complete(T value)
    {
        std::vector<std::shared_ptr<Veyra::Common::TaskCompletionSource<T>>> waiters;
        {
            std::lock_guard lock(mutex_);
            if (value_) {
                return false;
            }
            value_.emplace(value);
            waiters.swap(waiters_);
        }
        for (const auto& waiter : waiters) {
            waiter->TrySetResult(value);
        }
        return true;
    }

    bool IsCompleted() const
    {
        std::lock_guard lock(mutex_);
        return value_.has_value();
    }

    // The value once completed, nothing before.
    std::optional<T> TryGet() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }

    QCoro::Task<T> Wait()
    {
        std::shared_ptr<Veyra::Common::TaskCompletionSource<T>> waiter;
        {
            std::lock_guard lock(mutex_);
            if (value_) {
                T value = *value_;
                co_return value;
            }
            waiter = std::make_shared<Veyra::Common::TaskCompletionSource<T>>();
            waiters_.push_back(waiter);
        }
        co_return co_await waiter->Task();
    }

private:
    mutable std::mutex mutex_;
    std::optional<T> value_;
    std::vector<std::shared_ptr<Veyra::Common::TaskCompletionSource<T>>> waiters_;
};

} // namespace Veyra::Zentrix::Client
