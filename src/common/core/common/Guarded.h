// SPDX-License-Identifier: GPL-3.0-or-later
// A value that several threads read and replace, behind a mutex of its own: a process-wide
// handler, a list of factories. Get hands out a copy, so that what the caller does with it
// (calling the handler, walking the list) runs without the lock held and may itself set the
// value again.
//
// Threads: any; each call takes the lock for its own length only.
#pragma once

#include <mutex>
#include <utility>

namespace Veyra::Common {

template <typename T>
class Guarded
{
public:
    void Set(T value)
    {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    T Get() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }
    // Changes the value in place under the lock; change must not reach this object again.
    template <typename Change>
    void Update(Change&& change)
    {
        std::lock_guard lock(mutex_);
        std::forward<Change>(change)(value_);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

} // namespace Veyra::Common
