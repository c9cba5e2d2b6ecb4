// SPDX-License-Identifier: GPL-3.0-or-later
// The installation's secret pair.
#include "common/core/security/DeviceIdHelper.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/ServiceProvider.h"
#include "common/core/security/LocalKeyStore.h"

namespace Veyra::Common {

DeviceIdHelper::DeviceIdHelper(std::shared_ptr<LocalKeyStore> keyStore) : keyStore_(std::move(keyStore))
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
    std::lock_guard lock(mutex_);
    if (!pair_)
        pair_ = SecretPair{keyStore_->DeviceSecretKey(), keyStore_->DeviceSecretIV()};
    return *pair_;
}

} // namespace Veyra::Common
