// SPDX-License-Identifier: GPL-3.0-or-later
// The registrations of a process's services, in the order they are made, and the provider
// built from them. Not thread-safe: fill it on one thread, then build.
#pragma once

#include "common/core/common/ServiceProvider.h"

#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace Veyra::Common {

namespace Detail {

template <typename F, typename TService>
concept ServiceFactoryOf = std::invocable<F&, IServiceProvider&> &&
    std::is_convertible_v<std::invoke_result_t<F&, IServiceProvider&>, std::shared_ptr<TService>>;

// A factory returning shared_ptr<R>: the disposal interfaces are looked up on R.
template <typename TService, typename F>
ServiceFactory WrapFactory(F factory)
{
    return [factory = std::move(factory)](IServiceProvider& provider) mutable {
        auto object = factory(provider);
        if constexpr (requires { typename decltype(object)::element_type; }) {
            return ServiceInstance::Make<TService>(std::move(object));
        } else {
            return ServiceInstance::Make<TService>(std::shared_ptr<TService>(std::move(object)));
        }
    };
}

// TImplementation built from the provider when it takes one, else default-constructed.
template <typename TService, typename TImplementation>
ServiceFactory ConstructingFactory()
{
    static_assert(std::is_convertible_v<TImplementation*, TService*>,
                  "the implementation must derive from the service type");
    return [](IServiceProvider& provider) {
        if constexpr (std::is_constructible_v<TImplementation, IServiceProvider&>) {
            return ServiceInstance::Make<TService>(std::make_shared<TImplementation>(provider));
        } else {
            return ServiceInstance::Make<TService>(std::make_shared<TImplementation>());
        }
    };
}

} // namespace Detail

// Registration operations. For one service type, GetService() resolves the newest registration
// and GetServices() all of them in registration order. The TryAdd... forms add only when the
// type has no registration yet, so defaults registered last never replace earlier choices.
class ServiceCollection
{
public:
    // A ready instance, shared by every resolution and never disposed by the provider.
    // Raises ArgumentNullException for a null instance.
    template <typename TService>
    ServiceCollection& AddSingleton(std::shared_ptr<TService> instance)
    {
        return Add(InstanceDescriptor<TService>(std::move(instance)));
    }

    // factory(IServiceProvider&) -> shared_ptr convertible to shared_ptr<TService>; called
    // once, on first resolution.
    template <typename TService, typename F>
    requires Detail::ServiceFactoryOf<F, TService> ServiceCollection& AddSingleton(F factory)
    {
        return Add(
            FactoryDescriptor<TService>(ServiceLifetime::Singleton, Detail::WrapFactory<TService>(std::move(factory))));
    }

    // TImplementation constructed from the provider (when it has such a constructor) or by
    // default, once.
    template <typename TService, typename TImplementation = TService>
    ServiceCollection& AddSingleton()
    {
        return Add(FactoryDescriptor<TService>(ServiceLifetime::Singleton,
                                               Detail::ConstructingFactory<TService, TImplementation>()));
    }

    // factory called on every resolution.
    template <typename TService, typename F>
    requires Detail::ServiceFactoryOf<F, TService> ServiceCollection& AddTransient(F factory)
    {
        return Add(
            FactoryDescriptor<TService>(ServiceLifetime::Transient, Detail::WrapFactory<TService>(std::move(factory))));
    }

    template <typename TService, typename TImplementation = TService>
    ServiceCollection& AddTransient()
    {
        return Add(FactoryDescriptor<TService>(ServiceLifetime::Transient,
                                               Detail::ConstructingFactory<TService, TImplementation>()));
    }

    template <typename TService>
    bool TryAddSingleton(std::shared_ptr<TService> instance)
    {
        return TryAdd(InstanceDescriptor<TService>(std::move(instance)));
    }

    template <typename TService, typename F>
    requires Detail::ServiceFactoryOf<F, TService>
    bool TryAddSingleton(F factory)
    {
        return TryAdd(
            FactoryDescriptor<TService>(ServiceLifetime::Singleton, Detail::WrapFactory<TService>(std::move(factory))));
    }

    template <typename TService, typename TImplementation = TService>
    bool TryAddSingleton()
    {
        return TryAdd(FactoryDescriptor<TService>(ServiceLifetime::Singleton,
                                                  Detail::ConstructingFactory<TService, TImplementation>()));
    }

    template <typename TService, typename F>
    requires Detail::ServiceFactoryOf<F, TService>
    bool TryAddTransient(F factory)
    {
        return TryAdd(
            FactoryDescriptor<TService>(ServiceLifetime::Transient, Detail::WrapFactory<TService>(std::move(factory))));
    }

    template <typename TService, typename TImplementation = TService>
    bool TryAddTransient()
    {
        return TryAdd(FactoryDescriptor<TService>(ServiceLifetime::Transient,
                                                  Detail::ConstructingFactory<TService, TImplementation>()));
    }

    // Raises ArgumentNullException when the descriptor has neither instance nor factory.
    ServiceCollection& Add(ServiceDescriptor descriptor);
    // Adds and returns true only when the type has no registration yet.
    bool TryAdd(ServiceDescriptor descriptor);

    template <typename TService>
    bool Contains() const
    {
        return Contains(typeid(TService));
    }
    bool Contains(std::type_index serviceType) const;

    const std::vector<ServiceDescriptor>& Descriptors() const noexcept { return descriptors_; }
    std::size_t Count() const noexcept { return descriptors_.size(); }

    // A provider over a copy of the registrations made so far.
    std::shared_ptr<ServiceProvider> BuildServiceProvider() const;

private:
    template <typename TService>
    static ServiceDescriptor InstanceDescriptor(std::shared_ptr<TService> instance)
    {
        if (!instance) {
            throw ArgumentNullException("instance");
        }
        return ServiceDescriptor{typeid(TService), std::string(TypeName<TService>()), ServiceLifetime::Singleton,
                                 std::move(instance), nullptr};
    }

    template <typename TService>
    static ServiceDescriptor FactoryDescriptor(ServiceLifetime lifetime, ServiceFactory factory)
    {
        return ServiceDescriptor{typeid(TService), std::string(TypeName<TService>()), lifetime, nullptr,
                                 std::move(factory)};
    }

    std::vector<ServiceDescriptor> descriptors_;
};

} // namespace Veyra::Common
