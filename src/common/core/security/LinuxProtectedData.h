// SPDX-License-Identifier: GPL-3.0-or-later
// The platform protection of the local layer on this system: values sealed under the per-user
// key file, bound to the user and the machine (see LocalKeyStore). Both forms of the contract are
// met by the same sealing; a value copied to another user or machine fails to unprotect.
#pragma once

#include "common/core/security/LocalDataProtectionProvider.h"

#include <memory>

namespace Veyra::Common {

class IServiceProvider;
class LocalKeyStore;

// IProtectedData: Protect seals, Unprotect opens; a value that does not open here raises
// CryptographicException. Thread-safe.
class LinuxProtectedData : public IProtectedData
{
public:
    explicit LinuxProtectedData(std::shared_ptr<LocalKeyStore> keyStore);
    // Resolves LocalKeyStore (required).
    explicit LinuxProtectedData(IServiceProvider& provider);

    QByteArray Protect(QByteArray data) override;
    QByteArray Unprotect(QByteArray data) override;

private:
    std::shared_ptr<LocalKeyStore> keyStore_;
};

// IDataProtectionProvider with the same sealing; the tasks complete at once (the work is a few
// microseconds of CPU and a one-time read of a 32-byte file). Thread-safe.
class LinuxDataProtectionProvider : public IDataProtectionProvider
{
public:
    explicit LinuxDataProtectionProvider(std::shared_ptr<LocalKeyStore> keyStore);
    explicit LinuxDataProtectionProvider(IServiceProvider& provider);

    QCoro::Task<QByteArray> ProtectAsync(QByteArray data) override;
    QCoro::Task<QByteArray> UnprotectAsync(QByteArray data) override;

private:
    std::shared_ptr<LocalKeyStore> keyStore_;
};

} // namespace Veyra::Common
