// SPDX-License-Identifier: GPL-3.0-or-later
// The RSA helpers: the system's default encryption padding and public-key encryption with it,
// used to send a fresh AES key to the web service.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace Veyra::Common {

// An RSA encryption padding: PKCS #1 v1.5, or OAEP with a hash algorithm.
struct RSAEncryptionPadding {
    enum class PaddingMode {
        Pkcs1,
        Oaep,
    };
    enum class HashAlgorithm {
        SHA1,
        SHA256,
        SHA384,
        SHA512,
    };

    PaddingMode Mode = PaddingMode::Oaep;
    HashAlgorithm OaepHashAlgorithm = HashAlgorithm::SHA256;

    friend bool operator==(const RSAEncryptionPadding&, const RSAEncryptionPadding&) = default;
};

class RSAUtils
{
public:
    RSAUtils() = delete;

    // OAEP with SHA-256 (the MGF1 hash is the same).
    static RSAEncryptionPadding DefaultPadding() noexcept;

    // Encrypts `data` with the public key given by its big-endian modulus and exponent (the
    // platform's RSA parameter form). Throws CryptographicException for an unusable key or data
    // too long for the key and padding.
    static QByteArray Encrypt(QByteArrayView modulus, QByteArrayView exponent, QByteArrayView data,
                              const RSAEncryptionPadding& padding = DefaultPadding());
};

} // namespace Veyra::Common
