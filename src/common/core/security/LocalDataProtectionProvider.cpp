// SPDX-License-Identifier: GPL-3.0-or-later
// The local protection layer.
#include "common/core/security/LocalDataProtectionProvider.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/ServiceProvider.h"
#include "common/core/security/DeviceIdHelper.h"
#include "common/core/security/LittleEndian.h"

namespace Veyra::Common {

// Encrypts values with AES-CFB under a secret pair that a subclass supplies, then wraps the result
// in a platform protection if the type asks for one. EB puts the type in front as a 4-byte prefix;
// DB reads that prefix to choose the unwrap step and then decrypts, so the layers come off in
// reverse order. Both directions share one cipher, built on first use. EB lets failures propagate,
// while DB turns them into an empty result.
LocalDataProtectionType LocalDataProtectionProviderBase::DefaultType() noexcept
{
    return LocalDataProtectionType::ProtectedDataWithAesCFB;
}

LocalDataProtectionProviderBase::LocalDataProtectionProviderBase(
    std::shared_ptr<IProtectedData> protectedData, std::shared_ptr<IDataProtectionProvider> dataProtectionProvider,
    LocalDataProtectionType defaultType)
    : protectedData_(std::move(protectedData)), dataProtectionProvider_(std::move(dataProtectionProvider)),
      defaultType_(defaultType)
{
    if (!protectedData_)
        throw ArgumentNullException("protectedData");
    if (!dataProtectionProvider_)
        throw ArgumentNullException("dataProtectionProvider");
}

// The returned reference stays valid after the lock is released, because cipher_ is set once and
// not replaced. If building it raises, cipher_ stays empty and the next call tries again.
const AesCipher& LocalDataProtectionProviderBase::Cipher()
{
    std::lock_guard lock(cipherMutex_);
    if (!cipher_) {
        // Virtual, so it cannot move to the constructor, where the subclass's override is not yet
        // reachable. It runs with cipherMutex_ held: an override that called EB or DB on this
        // object would lock the mutex twice.
        LocalSecretPair pair = SecretPair();
        if (!pair.IVByteArray)
            throw NullReferenceException("IVByteArray");
        if (!pair.KeyByteArray)
            throw NullReferenceException("KeyByteArray");
        cipher_.emplace(std::move(*pair.KeyByteArray), std::move(*pair.IVByteArray), CipherMode::CFB,
                        PaddingMode::PKCS7, 8);
    }
    return *cipher_;
}

QCoro::Task<std::optional<QByteArray>> LocalDataProtectionProviderBase::EB(std::optional<QByteArray> value)
{
    if (!value || value->isEmpty())
        co_return value;
    const auto type = defaultType_;
    if (type != LocalDataProtectionType::AesCFB && type != LocalDataProtectionType::ProtectedDataWithAesCFB &&
        type != LocalDataProtectionType::Win10WithAesCFB)
        throw ArgumentOutOfRangeException("defaultELocalDataProtectionType");

    QByteArray protectedBytes = Cipher().Encrypt(*value);
    // AesCFB matches neither branch and keeps the bare AES output.
    if (type == LocalDataProtectionType::ProtectedDataWithAesCFB)
        protectedBytes = protectedData_->Protect(std::move(protectedBytes));
    else if (type == LocalDataProtectionType::Win10WithAesCFB)
        protectedBytes = co_await dataProtectionProvider_->ProtectAsync(std::move(protectedBytes));

    // The prefix stays outside both layers, so DB can read it before using any key. Type 2 gives
    // the bytes 02 00 00 00.
    QByteArray out = LittleEndian::Int32Bytes(static_cast<std::int32_t>(type));
    out.append(protectedBytes);
    co_return out;
}

QCoro::Task<std::optional<QByteArray>> LocalDataProtectionProviderBase::DB(std::optional<QByteArray> value)
{
    if (!value)
        co_return std::nullopt;
    if (value->isEmpty())
        co_return value;
    try {
        // The co_await has to stay inside the try, since exceptions from DBCore surface where its
        // task is awaited. A secret pair that cannot be obtained also ends as nothing, just like a
        // damaged value.
        co_return co_await DBCore(std::move(*value));
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> LocalDataProtectionProviderBase::DBCore(QByteArray value)
{
    // Four prefix bytes and at least one byte of content; ReadInt32 relies on the first four being
    // there.
    if (value.size() < 5)
        co_return std::nullopt;
    const std::int32_t type = LittleEndian::ReadInt32(value);
    QByteArray rest = value.sliced(4);
    switch (static_cast<LocalDataProtectionType>(type)) {
    case LocalDataProtectionType::None:
        // The whole value goes back, not `rest`, because type None has no prefix to strip: 00 00
        // 00 00 41 returns all five bytes.
        co_return value;
    case LocalDataProtectionType::AesCFB:
        break;
    case LocalDataProtectionType::ProtectedDataWithAesCFB:
        rest = protectedData_->Unprotect(std::move(rest));
        break;
    case LocalDataProtectionType::Win10WithAesCFB:
        rest = co_await dataProtectionProvider_->UnprotectAsync(std::move(rest));
        break;
    default:
        co_return std::nullopt;
    }
    co_return Cipher().Decrypt(rest);
}

LocalDataProtectionProvider::LocalDataProtectionProvider(
    std::shared_ptr<IProtectedData> protectedData, std::shared_ptr<IDataProtectionProvider> dataProtectionProvider,
    std::shared_ptr<DeviceIdHelper> deviceIdHelper, LocalDataProtectionType defaultType)
    : LocalDataProtectionProviderBase(std::move(protectedData), std::move(dataProtectionProvider), defaultType),
      deviceIdHelper_(std::move(deviceIdHelper))
{
    if (!deviceIdHelper_)
        throw ArgumentNullException("deviceIdHelper");
}

// Passes no default type, so DefaultType() decides what EB writes.
LocalDataProtectionProvider::LocalDataProtectionProvider(IServiceProvider& provider)
    : LocalDataProtectionProvider(provider.GetRequiredService<IProtectedData>(),
                                  provider.GetRequiredService<IDataProtectionProvider>(),
                                  provider.GetRequiredService<DeviceIdHelper>())
{
}

LocalSecretPair LocalDataProtectionProvider::SecretPair()
{
    const DeviceIdHelper::SecretPair pair = deviceIdHelper_->GetSecretPair();
    return LocalSecretPair{pair.Key, pair.IV};
}

} // namespace Veyra::Common
