// SPDX-License-Identifier: GPL-3.0-or-later
// The installation's secret pair (key bytes, IV bytes) that keys the AES step of local data
// protection. Derived from the per-user key file, so it is the same on every run of this user on
// this machine and never stored in clear.
#pragma once

#include <QByteArray>

#include <memory>
#include <mutex>
#include <optional>

namespace Veyra::Common {

class IServiceProvider;
class LocalKeyStore;

// Computed once, on first use; thread-safe. A failure of the key store raises
// CryptographicException and is retried on the next call.
class DeviceIdHelper
{
public:
    struct SecretPair {
        QByteArray Key; // 32 bytes
        QByteArray IV; // 16 bytes
    };

    explicit DeviceIdHelper(std::shared_ptr<LocalKeyStore> keyStore);
    // Resolves LocalKeyStore (required).
    explicit DeviceIdHelper(IServiceProvider& provider);

    SecretPair GetSecretPair();

private:
    std::shared_ptr<LocalKeyStore> keyStore_;
    std::mutex mutex_;
    std::optional<SecretPair> pair_;
};

} // namespace Veyra::Common
