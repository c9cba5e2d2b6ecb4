// SPDX-License-Identifier: GPL-3.0-or-later
// Registration of the data-protection services on a process's service collection.
#pragma once

#include "common/core/common/ServiceCollection.h"
#include "common/core/security/DeviceIdHelper.h"
#include "common/core/security/LinuxProtectedData.h"
#include "common/core/security/LocalKeyStore.h"
#include "common/core/security/SecurityService.h"

#include <memory>

namespace Veyra::Common {

// The security service with the concrete embedded provider TEmbedded and local provider TLocal,
// all singletons: add-if-absent IProtectedData -> EmptyProtectedData, IDataProtectionProvider ->
// EmptyDataProtectionProvider and ISecondaryPasswordDataProtectionProvider ->
// SecondaryPasswordDataProtectionProvider; then IEmbeddedAesDataProtectionProvider -> TEmbedded,
// ILocalDataProtectionProvider -> TLocal, ISecurityService -> SecurityService.
template <typename TEmbedded, typename TLocal>
ServiceCollection& AddSecurityService(ServiceCollection& services)
{
    services.TryAddSingleton<IProtectedData, LocalDataProtectionProviderBase::EmptyProtectedData>();
    services.TryAddSingleton<IDataProtectionProvider, LocalDataProtectionProviderBase::EmptyDataProtectionProvider>();
    services.TryAddSingleton<ISecondaryPasswordDataProtectionProvider, SecondaryPasswordDataProtectionProvider>();
    services.AddSingleton<IEmbeddedAesDataProtectionProvider, TEmbedded>();
    services.AddSingleton<ILocalDataProtectionProvider, TLocal>();
    services.AddSingleton<ISecurityService, SecurityService>();
    return services;
}

// This system's platform protection of the local layer, registered before AddSecurityService so
// that its fallbacks are not used: the per-user key store, DeviceIdHelper over it, and
// LinuxProtectedData / LinuxDataProtectionProvider as IProtectedData / IDataProtectionProvider.
inline ServiceCollection& AddPlatformDataProtection(ServiceCollection& services, LocalKeyStoreOptions options = {})
{
    services.AddSingleton<LocalKeyStore>(std::make_shared<LocalKeyStore>(std::move(options)));
    services.AddSingleton<DeviceIdHelper, DeviceIdHelper>();
    services.AddSingleton<IProtectedData, LinuxProtectedData>();
    services.AddSingleton<IDataProtectionProvider, LinuxDataProtectionProvider>();
    return services;
}

} // namespace Veyra::Common
