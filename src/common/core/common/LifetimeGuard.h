// SPDX-License-Identifier: GPL-3.0-or-later
// Whether an object still lives when one of its coroutines resumes. The object holds a
// LifetimeGuard; a coroutine (or a callback that may run after the object is gone) takes a
// LifetimeWatch before it suspends and asks it after each co_await, touching the object only
// while the watch says so:
//
//     QCoro::Task<> PageViewModel::LoadAsync()
//     {
//         const Veyra::Common::LifetimeWatch alive = alive_.Watch();
//         auto rows = co_await service_->RowsAsync();
//         if (!alive) {
//             co_return; // the page is gone
//         }
//         rows_ = std::move(rows);
//     }
//
// A watch ends when the guard is destroyed, or earlier with End() (an object that is done before
// its destructor, or one that ends its watches first thing in its destructor). Watches are
// copied freely and may be asked on any thread; the guard belongs to its object's thread.
#pragma once

#include <memory>

namespace Veyra::Common {

class LifetimeWatch
{
public:
    LifetimeWatch() = default;
    // Whether the guarded object still lives; a default watch watches nothing and says false.
    explicit operator bool() const noexcept { return !token_.expired(); }

private:
    friend class LifetimeGuard;
    explicit LifetimeWatch(std::weak_ptr<const bool> token) : token_(std::move(token)) {}
    std::weak_ptr<const bool> token_;
};

class LifetimeGuard
{
public:
    LifetimeGuard() = default;
    LifetimeGuard(const LifetimeGuard&) = delete;
    LifetimeGuard& operator=(const LifetimeGuard&) = delete;

    LifetimeWatch Watch() const { return LifetimeWatch(token_); }
    // Ends every watch now; later watches say false at once.
    void End() noexcept { token_.reset(); }

private:
    std::shared_ptr<const bool> token_ = std::make_shared<const bool>(true);
};

} // namespace Veyra::Common
