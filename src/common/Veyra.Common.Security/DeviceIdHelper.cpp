// SPDX-License-Identifier: GPL-3.0-or-later
// The installation's secret pair.
#include "Veyra.Common.Security/DeviceIdHelper.h"

#include "Veyra.Common.Security/LocalKeyStore.h"
#include "Veyra.Common.System/Exceptions.h"
#include "Veyra.Common/ServiceProvider.h"

namespace Veyra::Common {

// Reads the device secret key and IV from the key store on the first GetSecretPair call and
// answers later calls from the kept copy.
DeviceIdHelper::DeviceIdHelper(std::shared_ptr<LocalKeyStore> keyStore)
    : keyStore_(std::move(keyStore))
{
    if (!keyStore_)
        throw ArgumentNullException("keyStore");
}

DeviceIdHelper::DeviceIdHelper(IServiceProvider& provider)
    : DeviceIdHelper(provider.GetRequiredService<LocalKeyStore>())
{
}

DeviceIdHelper::SecretPair DeviceIdHelper::GetSecretPair()
{
    // Held across both store reads, so concurrent first callers share one load; if a read throws,
    // pair_ stays unset and the next call retries.
    std::lock_guard lock(mutex_);
    if (!pair_)
        pair_ = SecretPair{keyStore_->DeviceSecretKey(), keyStore_->DeviceSecretIV()};
    return *pair_;
}

} // namespace Veyra::Common
