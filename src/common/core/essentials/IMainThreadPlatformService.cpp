// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/essentials/IMainThreadPlatformService.h"

#include "common/core/common/BackgroundTasks.h"

namespace Veyra::Common {

namespace {

// Turns the bool task of the completion source into one without a value. A failure stored in the
// task is rethrown by the co_await and so still reaches the caller.
QCoro::Task<> DiscardResult(QCoro::Task<bool> task)
{
    co_await std::move(task);
}

} // namespace

void IMainThreadPlatformService::BeginInvokeOnMainThread(Action action, ThreadingDispatcherPriority priority)
{
    if (PlatformIsMainThread()) {
        action();
        return;
    }
    PlatformBeginInvokeOnMainThread(std::move(action), priority);
}

// Not a coroutine itself, which is why a failing action on the UI thread throws straight out of
// the call.
QCoro::Task<> IMainThreadPlatformService::InvokeOnMainThreadAsync(Action action, ThreadingDispatcherPriority priority)
{
    if (PlatformIsMainThread()) {
        action();
        return BackgroundTasks::CompletedTask();
    }
    // Shared, because the posted action outlives this call and std::function requires a copyable
    // callable.
    auto source = std::make_shared<TaskCompletionSource<bool>>();
    auto task = source->Task();
    BeginInvokeOnMainThread(
        [source, action = std::move(action)] {
            // Catches everything, so a failure goes to the awaiting caller and not into the UI
            // thread's event loop.
            try {
                action();
                source->SetResult(true);
            } catch (...) {
                source->TrySetException(std::current_exception());
            }
        },
        priority);
    return DiscardResult(std::move(task));
}

} // namespace Veyra::Common
