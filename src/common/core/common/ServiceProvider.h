// SPDX-License-Identifier: GPL-3.0-or-later
// The service container of a process: services registered by type (see ServiceCollection.h)
// and resolved from the provider that the registrations build. Ioc.h installs one provider per
// process; code resolves through it by type.
#pragma once

#include "common/core/common/Disposable.h"
#include "common/core/common/TypeName.h"

#include "common/base/system/Exceptions.h"

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace Veyra::Common {

class IServiceProvider;

// How long a resolved service lives (the numbers of .NET's lifetimes; there are no scopes).
enum class ServiceLifetime {
    Singleton = 0,
    Transient = 2,
};

// One resolved object with its disposal interfaces, which alias the same object (null when it
// implements neither).
struct ServiceInstance {
    std::shared_ptr<void> Object;
    std::shared_ptr<IDisposable> Disposable;
    std::shared_ptr<IAsyncDisposable> AsyncDisposable;
    // The address of the whole object, the same whichever interface it is resolved as.
    const void* Identity = nullptr;

    // `object` is converted to TService (the pointer the provider hands out); the disposal
    // interfaces are looked up on the object's own type R, so an implementation that is
    // disposable behind a non-disposable interface is still found.
    template <typename TService, typename R>
    static ServiceInstance Make(std::shared_ptr<R> object)
    {
        ServiceInstance instance;
        instance.Identity = object.get();
        if constexpr (std::is_polymorphic_v<R>) {
            if (object) {
                instance.Identity = dynamic_cast<const void*>(object.get());
                if (auto* disposable = dynamic_cast<IDisposable*>(object.get())) {
                    instance.Disposable = std::shared_ptr<IDisposable>(object, disposable);
                }
                if (auto* asyncDisposable = dynamic_cast<IAsyncDisposable*>(object.get())) {
                    instance.AsyncDisposable = std::shared_ptr<IAsyncDisposable>(object, asyncDisposable);
                }
            }
        }
        std::shared_ptr<TService> service = std::move(object);
        instance.Object = std::move(service);
        return instance;
    }
};

using ServiceFactory = std::function<ServiceInstance(IServiceProvider&)>;

// One registration: a service type with either a ready instance (singletons only; the provider
// never disposes it, its owner does) or a factory that the provider calls.
struct ServiceDescriptor {
    std::type_index ServiceType;
    std::string ServiceTypeName; // .NET form, see TypeName()
    ServiceLifetime Lifetime = ServiceLifetime::Singleton;
    std::shared_ptr<void> ImplementationInstance;
    ServiceFactory Factory;
};

// Resolves services by type. Safe for use from any thread.
class IServiceProvider
{
public:
    virtual ~IServiceProvider() = default;

    // The service of the newest registration for the type, null when the type has none.
    // Failures of a factory pass through unchanged.
    virtual std::shared_ptr<void> GetServiceObject(std::type_index serviceType) = 0;
    // The services of every registration for the type, oldest registration first.
    virtual std::vector<std::shared_ptr<void>> GetServiceObjects(std::type_index serviceType) = 0;

    template <typename T>
    std::shared_ptr<T> GetService()
    {
        return std::static_pointer_cast<T>(GetServiceObject(typeid(T)));
    }

    // Like GetService(), but a type without a registration (or whose factory gave null) raises
    // InvalidOperationException "No service for type '<full name>' has been registered.".
    template <typename T>
    std::shared_ptr<T> GetRequiredService()
    {
        std::shared_ptr<T> service = GetService<T>();
        if (!service) {
            ThrowNoService(TypeName<T>());
        }
        return service;
    }

    template <typename T>
    std::vector<std::shared_ptr<T>> GetServices()
    {
        std::vector<std::shared_ptr<T>> services;
        for (auto& object : GetServiceObjects(typeid(T))) {
            services.push_back(std::static_pointer_cast<T>(std::move(object)));
        }
        return services;
    }

    [[noreturn]] static void ThrowNoService(std::string_view serviceTypeName);
};

// The provider built from a ServiceCollection.
// - Singletons are created once, on first resolution, under a lock of their own registration;
//   a factory that fails leaves nothing cached (the next resolution calls it again). A factory
//   that resolves its own service on the same thread raises InvalidOperationException instead of
//   dead-locking.
// - Transients are created on every resolution and owned by the caller.
// - Disposal (Dispose or DisposeAsync, once): every object the provider created that is still
//   alive and implements IDisposable or IAsyncDisposable is disposed, newest first, each object
//   once even when it serves several types; ready instances given at registration are left to
//   their owner. DisposeAsync prefers IAsyncDisposable; Dispose uses IDisposable and reports an
//   object that only implements IAsyncDisposable. Every object is visited even when one fails;
//   one failure is rethrown as is, several as AggregateException. Afterwards the singletons are
//   released and resolution raises ObjectDisposedException.
class ServiceProvider final : public IServiceProvider, public IDisposable, public IAsyncDisposable
{
public:
    explicit ServiceProvider(std::vector<ServiceDescriptor> descriptors);
    ~ServiceProvider() override;
    ServiceProvider(const ServiceProvider&) = delete;
    ServiceProvider& operator=(const ServiceProvider&) = delete;

    std::shared_ptr<void> GetServiceObject(std::type_index serviceType) override;
    std::vector<std::shared_ptr<void>> GetServiceObjects(std::type_index serviceType) override;

    void Dispose() override;
    QCoro::Task<> DisposeAsync() override;

private:
    struct Registration {
        explicit Registration(ServiceDescriptor d) : descriptor(std::move(d)) {}
        ServiceDescriptor descriptor;
        std::mutex mutex;
        std::atomic<std::thread::id> creatingThread{};
        std::optional<ServiceInstance> singleton;
    };

    // An object created by the provider that may need disposal.
    struct Created {
        const void* identity;
        const std::string* serviceTypeName;
        std::weak_ptr<IDisposable> disposable;
        std::weak_ptr<IAsyncDisposable> asyncDisposable;
    };

    std::shared_ptr<void> Resolve(Registration& registration);
    void Track(const ServiceInstance& instance, const Registration& registration);
    void ThrowIfDisposed() const;
    bool BeginDispose();
    std::vector<Created> TakeCreatedNewestFirst();
    void ReleaseSingletons();

    std::unordered_map<std::type_index, std::vector<std::unique_ptr<Registration>>> registrations_;
    std::mutex createdMutex_;
    std::vector<Created> created_;
    std::size_t pruneAt_ = 64;
    std::atomic<bool> disposed_{false};
};

} // namespace Veyra::Common
