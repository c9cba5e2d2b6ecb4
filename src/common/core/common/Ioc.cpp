// SPDX-License-Identifier: GPL-3.0-or-later
// The installed provider of the service locator.
#include "common/core/common/Ioc.h"

#include <atomic>

namespace Veyra::Common {

namespace {

std::atomic<std::shared_ptr<IServiceProvider>>& ProviderField()
{
    static std::atomic<std::shared_ptr<IServiceProvider>> field;
    return field;
}

} // namespace

void Ioc::SetProvider(std::shared_ptr<IServiceProvider> provider)
{
    ProviderField().store(std::move(provider));
}

std::shared_ptr<IServiceProvider> Ioc::Provider() noexcept
{
    return ProviderField().load();
}

void Ioc::ThrowNoProvider(std::string_view serviceTypeName)
{
    throw Exception("DI.Get* fail, serviceType: " + std::string(serviceTypeName));
}

QCoro::Task<> Ioc::DisposeAsync()
{
    // Held in the coroutine frame, so the provider outlives its own disposal even when it is
    // replaced meanwhile.
    const std::shared_ptr<IServiceProvider> provider = Provider();
    if (!provider) {
        co_return;
    }
    if (auto* asyncDisposable = dynamic_cast<IAsyncDisposable*>(provider.get())) {
        co_await asyncDisposable->DisposeAsync();
    } else if (auto* disposable = dynamic_cast<IDisposable*>(provider.get())) {
        disposable->Dispose();
    }
}

} // namespace Veyra::Common
