// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/settings/SettingsPropertyBase.h"

#include "common/core/common/Log.h"
#include "common/core/essentials/MainThread.h"

namespace Veyra::Zentrix::Client {

namespace {

struct HandlerSlot {
    std::mutex mutex;
    SettingsPropertyBase<>::UnhandledExceptionHandler handler;
};

HandlerSlot& UnhandledSlot()
{
    static HandlerSlot slot;
    return slot;
}

} // namespace

void SettingsPropertyBase<void>::SetUnhandledExceptionHandler(UnhandledExceptionHandler handler)
{
    HandlerSlot& slot = UnhandledSlot();
    std::lock_guard lock(slot.mutex);
    slot.handler = std::move(handler);
}

void SettingsPropertyBase<void>::ReportUnhandled(std::exception_ptr failure)
{
    static const QString source = QStringLiteral("SettingsPropertyBase.ValueChanged");
    UnhandledExceptionHandler handler;
    {
        HandlerSlot& slot = UnhandledSlot();
        std::lock_guard lock(slot.mutex);
        handler = slot.handler;
    }
    try {
        if (handler) {
            handler(failure, source);
            return;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    Veyra::Common::Log::Error(QStringLiteral("SettingsPropertyBase"), failure,
                              QStringLiteral("A value-changed handler of a setting failed"));
}

void SettingsPropertyBase<void>::RunOnMainThread(std::function<void()> raise)
{
    std::shared_ptr<Veyra::Common::IMainThreadPlatformService> service;
    try {
        service = Veyra::Common::MainThread::Interface();
    } catch (...) {
        // No container or no main-thread service: the process has no UI thread to go to.
    }
    if (!service) {
        raise();
        return;
    }
    service->BeginInvokeOnMainThread(std::move(raise), Veyra::Common::ThreadingDispatcherPriority::Normal);
}

void SettingsPropertyBase<void>::RememberBridge(const PropertyChangedHandler* handler,
                                                std::shared_ptr<const void> wrapper)
{
    std::lock_guard lock(bridgeMutex_);
    bridge_[handler] = std::move(wrapper);
}

std::shared_ptr<const void> SettingsPropertyBase<void>::ForgetBridge(const PropertyChangedHandler* handler)
{
    std::lock_guard lock(bridgeMutex_);
    const auto it = bridge_.find(handler);
    if (it == bridge_.end()) {
        return nullptr;
    }
    auto wrapper = std::move(it->second);
    bridge_.erase(it);
    return wrapper;
}

template class SettingsPropertyBase<bool>;
template class SettingsPropertyBase<std::int32_t>;
template class SettingsPropertyBase<double>;
template class SettingsPropertyBase<std::optional<QString>>;
template class SettingsPropertyBase<Veyra::Common::DateTimeOffset>;

} // namespace Veyra::Zentrix::Client
