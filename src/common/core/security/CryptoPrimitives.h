// SPDX-License-Identifier: GPL-3.0-or-later
// Small OpenSSL-backed primitives shared inside this module: cryptographic random bytes,
// digests, HKDF and AES-256-GCM. Not part of the module's public surface.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace Veyra::Common::CryptoPrimitives {

// `count` bytes from OpenSSL's CSPRNG. Throws CryptographicException when it fails.
QByteArray RandomBytes(qsizetype count);

// One-pass digests.
QByteArray Sha1(QByteArrayView data);
QByteArray Md5(QByteArrayView data);
QByteArray Sha256(QByteArrayView data);

// HKDF-SHA256 (RFC 5869, extract then expand) giving `length` bytes.
QByteArray HkdfSha256(QByteArrayView key, QByteArrayView salt, QByteArrayView info, int length);

// AES-256-GCM with a 12-byte nonce and a 16-byte tag. GcmOpen throws CryptographicException
// when the tag does not verify (wrong key, altered bytes, other associated data).
QByteArray GcmSeal(QByteArrayView key, QByteArrayView nonce, QByteArrayView aad,
                   QByteArrayView plain); // returns cipher text followed by the tag
QByteArray GcmOpen(QByteArrayView key, QByteArrayView nonce, QByteArrayView aad, QByteArrayView cipherTextAndTag);

} // namespace Veyra::Common::CryptoPrimitives
