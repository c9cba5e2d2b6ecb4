// SPDX-License-Identifier: GPL-3.0-or-later
// The platform protection of the local layer on Linux, over the per-user key file.
#include "common/core/security/LinuxProtectedData.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/ServiceProvider.h"
#include "common/core/security/LocalKeyStore.h"

namespace Veyra::Common {

// Adapts LocalKeyStore to the two platform protection interfaces, one synchronous and one
// returning tasks. Both classes hold a shared key store and pass the bytes to its Seal and Open,
// so a value protected through one form opens through the other when they share a store.
// Exceptions from the store reach the caller, in the asynchronous form through the awaited task.
LinuxProtectedData::LinuxProtectedData(std::shared_ptr<LocalKeyStore> keyStore) : keyStore_(std::move(keyStore))
{
    if (!keyStore_)
        throw ArgumentNullException("keyStore");
}

LinuxProtectedData::LinuxProtectedData(IServiceProvider& provider)
    : LinuxProtectedData(provider.GetRequiredService<LocalKeyStore>())
{
}

QByteArray LinuxProtectedData::Protect(QByteArray data)
{
    return keyStore_->Seal(data);
}

QByteArray LinuxProtectedData::Unprotect(QByteArray data)
{
    return keyStore_->Open(data);
}

LinuxDataProtectionProvider::LinuxDataProtectionProvider(std::shared_ptr<LocalKeyStore> keyStore)
    : keyStore_(std::move(keyStore))
{
    if (!keyStore_)
        throw ArgumentNullException("keyStore");
}

LinuxDataProtectionProvider::LinuxDataProtectionProvider(IServiceProvider& provider)
    : LinuxDataProtectionProvider(provider.GetRequiredService<LocalKeyStore>())
{
}

QCoro::Task<QByteArray> LinuxDataProtectionProvider::ProtectAsync(QByteArray data)
{
    // There is no co_await here, so the sealing, with the key file access on first use, runs on
    // the calling thread.
    co_return keyStore_->Seal(data);
}

QCoro::Task<QByteArray> LinuxDataProtectionProvider::UnprotectAsync(QByteArray data)
{
    co_return keyStore_->Open(data);
}

} // namespace Veyra::Common
