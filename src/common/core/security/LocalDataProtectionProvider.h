// SPDX-License-Identifier: GPL-3.0-or-later
// The local layer of data protection: AES-CFB under the installation's secret pair, wrapped by a
// platform protection bound to this user and machine. A value copied elsewhere does not open.
#pragma once

#include "common/core/security/AesCipher.h"

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace Veyra::Common {

class DeviceIdHelper;
class IServiceProvider;

// Which local protection a value carries; its first 4 bytes, little-endian.
enum class LocalDataProtectionType : std::int32_t {
    None = 0, // nothing (and no prefix: never written)
    AesCFB = 1, // AES-CFB with the installation's key
    ProtectedDataWithAesCFB = 2, // AES-CFB, then IProtectedData
    Win10WithAesCFB = 3, // AES-CFB, then IDataProtectionProvider
};

// Platform protection, synchronous form. Failures raise (CryptographicException for a value
// that does not open here).
class IProtectedData
{
public:
    virtual ~IProtectedData() = default;
    virtual QByteArray Protect(QByteArray data) = 0;
    virtual QByteArray Unprotect(QByteArray data) = 0;
};

// Platform protection, asynchronous form. Failures raise from the awaited task.
class IDataProtectionProvider
{
public:
    virtual ~IDataProtectionProvider() = default;
    virtual QCoro::Task<QByteArray> ProtectAsync(QByteArray data) = 0;
    virtual QCoro::Task<QByteArray> UnprotectAsync(QByteArray data) = 0;
};

class ILocalDataProtectionProvider
{
public:
    virtual ~ILocalDataProtectionProvider() = default;
    // Absent or empty input is returned as it is. Failures of the platform protection propagate.
    virtual QCoro::Task<std::optional<QByteArray>> EB(std::optional<QByteArray> value) = 0;
    // Nothing when the value does not open here. Never raises.
    virtual QCoro::Task<std::optional<QByteArray>> DB(std::optional<QByteArray> value) = 0;
};

// The installation's secret pair that keys the AES-CFB step.
struct LocalSecretPair {
    std::optional<QByteArray> KeyByteArray;
    std::optional<QByteArray> IVByteArray;
};

// Output: the type as 4 bytes, then the protected bytes. Reading follows the type stored in the
// value, not the current default, so values written under another default stay readable.
//
// Writing never uses type None: its output would carry no prefix and would later be misread by
// its first four bytes. A default of None (or outside 1-3) raises ArgumentOutOfRangeException
// "defaultELocalDataProtectionType" from EB.
//
// Thread-safe: the AES cipher is created once, on first use, from SecretPair().
class LocalDataProtectionProviderBase : public ILocalDataProtectionProvider
{
public:
    // Fallbacks that return their input unchanged; registered only when the host registers no
    // platform protection.
    class EmptyProtectedData : public IProtectedData
    {
    public:
        QByteArray Protect(QByteArray data) override { return data; }
        QByteArray Unprotect(QByteArray data) override { return data; }
    };
    class EmptyDataProtectionProvider : public IDataProtectionProvider
    {
    public:
        QCoro::Task<QByteArray> ProtectAsync(QByteArray data) override { co_return data; }
        QCoro::Task<QByteArray> UnprotectAsync(QByteArray data) override { co_return data; }
    };

    // The default type on this platform: ProtectedDataWithAesCFB (the platform protection of
    // this system is not the Windows 10 runtime provider).
    static LocalDataProtectionType DefaultType() noexcept;

    LocalDataProtectionProviderBase(std::shared_ptr<IProtectedData> protectedData,
                                    std::shared_ptr<IDataProtectionProvider> dataProtectionProvider,
                                    LocalDataProtectionType defaultType = DefaultType());

    QCoro::Task<std::optional<QByteArray>> EB(std::optional<QByteArray> value) override;
    QCoro::Task<std::optional<QByteArray>> DB(std::optional<QByteArray> value) override;

    LocalDataProtectionType DefaultLocalDataProtectionType() const noexcept { return defaultType_; }

protected:
    // The installation's secret pair; the same on every run of the installation.
    virtual LocalSecretPair SecretPair() = 0;

private:
    // AES-CFB (8-bit feedback) with PKCS7 under SecretPair(). Raises NullReferenceException
    // carrying "IVByteArray" or "KeyByteArray" for a missing half.
    const AesCipher& Cipher();
    QCoro::Task<std::optional<QByteArray>> DBCore(QByteArray value);

    std::shared_ptr<IProtectedData> protectedData_;
    std::shared_ptr<IDataProtectionProvider> dataProtectionProvider_;
    LocalDataProtectionType defaultType_;
    std::mutex cipherMutex_;
    std::optional<AesCipher> cipher_;
};

// The program's local protection: the secret pair of DeviceIdHelper, with the registered
// IProtectedData and IDataProtectionProvider.
class LocalDataProtectionProvider : public LocalDataProtectionProviderBase
{
public:
    LocalDataProtectionProvider(std::shared_ptr<IProtectedData> protectedData,
                                std::shared_ptr<IDataProtectionProvider> dataProtectionProvider,
                                std::shared_ptr<DeviceIdHelper> deviceIdHelper,
                                LocalDataProtectionType defaultType = DefaultType());
    // Resolves IProtectedData, IDataProtectionProvider and DeviceIdHelper (all required).
    explicit LocalDataProtectionProvider(IServiceProvider& provider);

protected:
    LocalSecretPair SecretPair() override;

private:
    std::shared_ptr<DeviceIdHelper> deviceIdHelper_;
};

} // namespace Veyra::Common
