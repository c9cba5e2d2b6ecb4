// SPDX-License-Identifier: GPL-3.0-or-later
// An asynchronous lock with one holder and first-come order, not re-entrant. A waiter suspends
// (no thread is blocked) and resumes holding the lock; a waiter whose token is cancelled gives up
// with OperationCanceledException once it is woken. The holder releases by dropping its Guard.
// Any thread; waiters resume on their own thread (TaskCompletionSource).
#pragma once

#include "common/core/common/CancellationToken.h"
#include "common/core/common/TaskCompletionSource.h"

#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>
#include <mutex>

namespace Veyra::Common {

class AsyncLock : public std::enable_shared_from_this<AsyncLock>
{
public:
    class Guard
    {
    public:
        Guard() = default;
        explicit Guard(std::shared_ptr<AsyncLock> lock) : lock_(std::move(lock)) {}
        Guard(Guard&& other) noexcept = default;
        Guard& operator=(Guard&& other) noexcept
        {
            Release();
            lock_ = std::move(other.lock_);
            return *this;
        }
        ~Guard() { Release(); }
        void Release()
        {
            if (auto lock = std::exchange(lock_, nullptr))
                lock->Unlock();
        }

    private:
        std::shared_ptr<AsyncLock> lock_;
    };

    static std::shared_ptr<AsyncLock> Create() { return std::shared_ptr<AsyncLock>(new AsyncLock()); }

    QCoro::Task<Guard> LockAsync(CancellationToken cancellation = {})
    {
        cancellation.ThrowIfCancellationRequested();
        std::shared_ptr<TaskCompletionSource<void>> wait;
        {
            std::lock_guard lock(mutex_);
            if (!held_) {
                held_ = true;
            } else {
                wait = std::make_shared<TaskCompletionSource<void>>();
                waiters_.push_back(wait);
            }
        }
        if (wait) {
            auto task = wait->Task();
            co_await std::move(task);
        }
        Guard guard(shared_from_this());
        cancellation.ThrowIfCancellationRequested();
        co_return guard;
    }

    bool IsHeld() const
    {
        std::lock_guard lock(mutex_);
        return held_;
    }

private:
    AsyncLock() = default;

    void Unlock()
    {
        std::shared_ptr<TaskCompletionSource<void>> next;
        {
            std::lock_guard lock(mutex_);
            if (waiters_.empty()) {
                held_ = false;
                return;
            }
            next = waiters_.front();
            waiters_.pop_front();
        }
        next->TrySetResult(); // ownership passes to the next waiter
    }

    mutable std::mutex mutex_;
    bool held_ = false;
    std::deque<std::shared_ptr<TaskCompletionSource<void>>> waiters_;
};

} // namespace Veyra::Common
