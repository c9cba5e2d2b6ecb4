// SPDX-License-Identifier: GPL-3.0-or-later
// The process-wide service locator. The host installs its container's provider once at start-up
// (before other threads resolve services) and disposes it at exit; any code then asks Ioc for
// a service by type. Each process has its own.
#pragma once

#include "common/core/common/ServiceProvider.h"
#include "common/core/common/TypeName.h"

#include "common/base/system/Exceptions.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <string>

namespace Veyra::Common {

class Ioc
{
public:
    Ioc() = delete;

    // Installs the provider (null uninstalls it). Thread-safe.
    static void SetProvider(std::shared_ptr<IServiceProvider> provider);
    // The installed provider, null before SetProvider.
    static std::shared_ptr<IServiceProvider> Provider() noexcept;

    // The required service. Without a provider: Exception with the message
    // "DI.Get* fail, serviceType: <full type name>". With one: the provider's GetRequiredService
    // (InvalidOperationException for an unregistered type). Failures of the service's factory
    // pass through unchanged.
    template <typename T>
    static std::shared_ptr<T> Get()
    {
        const auto provider = Provider();
        if (!provider) {
            ThrowNoProvider(TypeName<T>());
        }
        return provider->GetRequiredService<T>();
    }

    // The service, or null when the type is not registered or no provider is installed.
    // Failures of the service's factory pass through unchanged.
    template <typename T>
    static std::shared_ptr<T> Get_Nullable()
    {
        const auto provider = Provider();
        return provider ? provider->GetService<T>() : nullptr;
    }

    // At exit: disposes the provider asynchronously when it supports that, else synchronously
    // when it is disposable; nothing without a provider. The provider stays installed (resolving
    // from a disposed ServiceProvider raises ObjectDisposedException).
    static QCoro::Task<> DisposeAsync();

private:
    [[noreturn]] static void ThrowNoProvider(std::string_view serviceTypeName);
};

} // namespace Veyra::Common
