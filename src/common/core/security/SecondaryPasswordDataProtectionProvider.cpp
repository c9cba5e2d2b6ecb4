// SPDX-License-Identifier: GPL-3.0-or-later
// The secondary-password layer.
#include "common/core/security/SecondaryPasswordDataProtectionProvider.h"

#include "common/base/system/Exceptions.h"
#include "common/core/security/CryptoPrimitives.h"
#include "common/core/security/LittleEndian.h"

#include <openssl/crypto.h>

#include <zlib.h>

namespace Veyra::Common {

namespace {

// Turns a password into AES parameters and uses them to wrap bytes behind a 4-byte type marker, or
// to unwrap them again. Both directions check the password first, pass absent or empty bytes
// through, then build a cipher from the same derivation, which is why a value opens again with no
// stored salt or IV.
void ThrowIfNoPassword(const std::optional<QString>& secondaryPassword)
{
    if (!secondaryPassword || secondaryPassword->isEmpty())
        throw ArgumentNullException("secondaryPassword");
}

} // namespace

AESUtils::Parameters SecondaryPasswordDataProtectionProvider::DeriveParameters(const QString& secondaryPassword)
{
    QByteArray p = secondaryPassword.toUtf8();
    QByteArray key = CryptoPrimitives::Sha1(p);
    const uLong crc =
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(p.constData()), static_cast<uInt>(p.size()));
    // The CRC fills the 20 hash bytes up to 24, high byte first: a CRC of 0x11223344 appends 11 22
    // 33 44. Another order gives another key, and stored values no longer open.
    for (int shift = 24; shift >= 0; shift -= 8)
        key.append(static_cast<char>((crc >> shift) & 0xFF));
    AESUtils::Parameters parameters;
    parameters.SetMode(CipherMode::CBC);
    parameters.SetPadding(PaddingMode::PKCS7);
    parameters.SetKeyByteArray(std::move(key));
    parameters.SetIVByteArray(CryptoPrimitives::Md5(p));
    // The wipe comes last because the hash, the CRC and the IV all read p. It clears this UTF-8
    // copy, not the caller's string.
    OPENSSL_cleanse(p.data(), static_cast<size_t>(p.size()));
    return parameters;
}

std::optional<QByteArray> SecondaryPasswordDataProtectionProvider::EB(std::optional<QByteArray> value,
                                                                      const std::optional<QString>& secondaryPassword)
{
    ThrowIfNoPassword(secondaryPassword);
    if (!value || value->isEmpty())
        return value;
    if (type_ != 0)
        return std::nullopt;
    const AesCipher cipher = DeriveParameters(*secondaryPassword).CreateCipher();
    QByteArray out = LittleEndian::Int32Bytes(type_);
    out.append(cipher.Encrypt(*value));
    return out;
}

std::optional<QByteArray> SecondaryPasswordDataProtectionProvider::DB(std::optional<QByteArray> value,
                                                                      const std::optional<QString>& secondaryPassword)
{
    ThrowIfNoPassword(secondaryPassword);
    if (!value || value->isEmpty())
        return value;
    // Four marker bytes and at least one cipher byte; the size test goes first so that the marker
    // read has its bytes.
    if (value->size() < 5 || LittleEndian::ReadInt32(*value) != 0)
        return std::nullopt;
    try {
        const AesCipher cipher = DeriveParameters(*secondaryPassword).CreateCipher();
        return cipher.Decrypt(QByteArrayView(*value).sliced(4));
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace Veyra::Common
