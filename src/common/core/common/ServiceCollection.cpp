// SPDX-License-Identifier: GPL-3.0-or-later
// Registration list of the service container.
#include "common/core/common/ServiceCollection.h"

#include <algorithm>

namespace Veyra::Common {

ServiceCollection& ServiceCollection::Add(ServiceDescriptor descriptor)
{
    if (!descriptor.ImplementationInstance && !descriptor.Factory) {
        throw ArgumentNullException("descriptor");
    }
    descriptors_.push_back(std::move(descriptor));
    return *this;
}

bool ServiceCollection::TryAdd(ServiceDescriptor descriptor)
{
    if (Contains(descriptor.ServiceType)) {
        return false;
    }
    Add(std::move(descriptor));
    return true;
}

bool ServiceCollection::Contains(std::type_index serviceType) const
{
    return std::any_of(descriptors_.begin(), descriptors_.end(),
                       [&](const ServiceDescriptor& d) { return d.ServiceType == serviceType; });
}

std::shared_ptr<ServiceProvider> ServiceCollection::BuildServiceProvider() const
{
    return std::make_shared<ServiceProvider>(descriptors_);
}

} // namespace Veyra::Common
