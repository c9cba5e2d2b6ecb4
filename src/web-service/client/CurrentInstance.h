// SPDX-License-Identifier: GPL-3.0-or-later
// The one instance of a service that the host registered, for code that reaches it without the
// container (views bound to a service's Current()). Set by the host when it creates the service,
// cleared by the service's destructor; any thread.
#pragma once

#include <atomic>

namespace Veyra::Zentrix::WebService {

template <class T>
class CurrentInstance
{
public:
    static T* Get() noexcept { return Slot().load(); }
    static void Set(T* instance) noexcept { Slot().store(instance); }
    // Forgets `instance` if it still is the current one.
    static void Clear(T* instance) noexcept { Slot().compare_exchange_strong(instance, nullptr); }

private:
    static std::atomic<T*>& Slot() noexcept
    {
        static std::atomic<T*> slot{nullptr};
        return slot;
    }
};

} // namespace Veyra::Zentrix::WebService
