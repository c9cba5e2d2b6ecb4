// SPDX-License-Identifier: GPL-3.0-or-later
// The service provider: resolution, singleton creation and ordered disposal.
#include "common/core/common/ServiceProvider.h"

#include <algorithm>
#include <unordered_set>

namespace Veyra::Common {

namespace {

// Rethrows nothing, the only failure, or all of them together.
void RethrowCollected(std::vector<std::exception_ptr>& failures)
{
    if (failures.size() == 1) {
        std::rethrow_exception(failures.front());
    }
    if (!failures.empty()) {
        throw AggregateException(std::move(failures));
    }
}

} // namespace

void IServiceProvider::ThrowNoService(std::string_view serviceTypeName)
{
    throw InvalidOperationException("No service for type '" + std::string(serviceTypeName) + "' has been registered.");
}

ServiceProvider::ServiceProvider(std::vector<ServiceDescriptor> descriptors)
{
    for (auto& descriptor : descriptors) {
        const std::type_index type = descriptor.ServiceType;
        registrations_[type].push_back(std::make_unique<Registration>(std::move(descriptor)));
    }
}

ServiceProvider::~ServiceProvider() = default;

void ServiceProvider::ThrowIfDisposed() const
{
    if (disposed_.load(std::memory_order_acquire)) {
        throw ObjectDisposedException("IServiceProvider");
    }
}

std::shared_ptr<void> ServiceProvider::GetServiceObject(std::type_index serviceType)
{
    ThrowIfDisposed();
    const auto found = registrations_.find(serviceType);
    if (found == registrations_.end() || found->second.empty()) {
        return nullptr;
    }
    return Resolve(*found->second.back());
}

std::vector<std::shared_ptr<void>> ServiceProvider::GetServiceObjects(std::type_index serviceType)
{
    ThrowIfDisposed();
    std::vector<std::shared_ptr<void>> services;
    const auto found = registrations_.find(serviceType);
    if (found != registrations_.end()) {
        services.reserve(found->second.size());
        for (const auto& registration : found->second) {
            services.push_back(Resolve(*registration));
        }
    }
    return services;
}

std::shared_ptr<void> ServiceProvider::Resolve(Registration& registration)
{
    const ServiceDescriptor& descriptor = registration.descriptor;
    if (descriptor.ImplementationInstance || !descriptor.Factory) {
        return descriptor.ImplementationInstance;
    }
    if (descriptor.Lifetime != ServiceLifetime::Singleton) {
        ServiceInstance instance = descriptor.Factory(*this);
        Track(instance, registration);
        return std::move(instance.Object);
    }

    // A factory that (directly or through others) asks for its own service on this thread would
    // wait for itself on the registration's lock.
    if (registration.creatingThread.load(std::memory_order_acquire) == std::this_thread::get_id()) {
        throw InvalidOperationException("A circular dependency was detected for the service of type '" +
                                        descriptor.ServiceTypeName + "'.");
    }
    std::lock_guard lock(registration.mutex);
    if (registration.singleton) {
        return registration.singleton->Object;
    }
    registration.creatingThread.store(std::this_thread::get_id(), std::memory_order_release);
    ServiceInstance instance;
    try {
        instance = descriptor.Factory(*this);
    } catch (...) {
        registration.creatingThread.store(std::thread::id(), std::memory_order_release);
        throw;
    }
    registration.creatingThread.store(std::thread::id(), std::memory_order_release);
    Track(instance, registration);
    registration.singleton = instance;
    return instance.Object;
}

void ServiceProvider::Track(const ServiceInstance& instance, const Registration& registration)
{
    if (!instance.Disposable && !instance.AsyncDisposable) {
        return;
    }
    std::lock_guard lock(createdMutex_);
    // Transients that their owners have already released leave expired entries behind.
    if (created_.size() >= pruneAt_) {
        std::erase_if(created_, [](const Created& c) { return c.disposable.expired() && c.asyncDisposable.expired(); });
        pruneAt_ = std::max<std::size_t>(64, created_.size() * 2);
    }
    created_.push_back(Created{instance.Identity, &registration.descriptor.ServiceTypeName, instance.Disposable,
                               instance.AsyncDisposable});
}

bool ServiceProvider::BeginDispose()
{
    return !disposed_.exchange(true, std::memory_order_acq_rel);
}

std::vector<ServiceProvider::Created> ServiceProvider::TakeCreatedNewestFirst()
{
    std::vector<Created> created;
    {
        std::lock_guard lock(createdMutex_);
        created.swap(created_);
    }
    std::reverse(created.begin(), created.end());
    // An object resolved under several types (or resolved again) is disposed once, at the
    // position of its newest creation.
    std::unordered_set<const void*> seen;
    std::erase_if(created, [&](const Created& c) { return !seen.insert(c.identity).second; });
    return created;
}

void ServiceProvider::ReleaseSingletons()
{
    for (auto& [type, list] : registrations_) {
        for (auto& registration : list) {
            std::lock_guard lock(registration->mutex);
            registration->singleton.reset();
        }
    }
}

void ServiceProvider::Dispose()
{
    if (!BeginDispose()) {
        return;
    }
    std::vector<std::exception_ptr> failures;
    for (const Created& c : TakeCreatedNewestFirst()) {
        try {
            if (auto disposable = c.disposable.lock()) {
                disposable->Dispose();
            } else if (c.asyncDisposable.lock()) {
                throw InvalidOperationException(
                    "'" + *c.serviceTypeName +
                    "' type only implements IAsyncDisposable. Use DisposeAsync to dispose the "
                    "container.");
            }
        } catch (...) {
            failures.push_back(std::current_exception());
        }
    }
    ReleaseSingletons();
    RethrowCollected(failures);
}

QCoro::Task<> ServiceProvider::DisposeAsync()
{
    if (!BeginDispose()) {
        co_return;
    }
    std::vector<std::exception_ptr> failures;
    for (const Created& c : TakeCreatedNewestFirst()) {
        try {
            if (auto asyncDisposable = c.asyncDisposable.lock()) {
                co_await asyncDisposable->DisposeAsync();
            } else if (auto disposable = c.disposable.lock()) {
                disposable->Dispose();
            }
        } catch (...) {
            failures.push_back(std::current_exception());
        }
    }
    ReleaseSingletons();
    RethrowCollected(failures);
}

} // namespace Veyra::Common
