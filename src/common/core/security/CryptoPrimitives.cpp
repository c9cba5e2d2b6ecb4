// SPDX-License-Identifier: GPL-3.0-or-later
// OpenSSL-backed primitives of the module: random bytes, digests, HKDF and AES-256-GCM.
#include "common/core/security/CryptoPrimitives.h"

#include "common/core/security/CryptographicException.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

namespace Veyra::Common::CryptoPrimitives {

namespace {

constexpr int kGcmNonceSize = 12;
constexpr int kGcmTagSize = 16;

struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

const unsigned char* Bytes(QByteArrayView view) noexcept
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

unsigned char* Bytes(QByteArray& array)
{
    return reinterpret_cast<unsigned char*>(array.data());
}

int CheckedLength(QByteArrayView view)
{
    // Leaves room for a block of padding and the tag in int-sized OpenSSL lengths.
    if (view.size() > INT_MAX - 64)
        throw CryptographicException("The input is too large for one cryptographic operation.");
    return static_cast<int>(view.size());
}

QByteArray Digest(const EVP_MD* md, QByteArrayView data)
{
    QByteArray out(EVP_MD_get_size(md), Qt::Uninitialized);
    unsigned int outLength = 0;
    if (EVP_Digest(data.data(), static_cast<size_t>(data.size()), Bytes(out), &outLength, md, nullptr) != 1)
        throw CryptographicException("The digest could not be computed.");
    out.resize(static_cast<qsizetype>(outLength));
    return out;
}

} // namespace

QByteArray RandomBytes(qsizetype count)
{
    QByteArray out(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(Bytes(out), static_cast<int>(count)) != 1)
        throw CryptographicException("The random number generator failed.");
    return out;
}

QByteArray Sha1(QByteArrayView data)
{
    return Digest(EVP_sha1(), data);
}

QByteArray Md5(QByteArrayView data)
{
    return Digest(EVP_md5(), data);
}

QByteArray Sha256(QByteArrayView data)
{
    return Digest(EVP_sha256(), data);
}

QByteArray HkdfSha256(QByteArrayView key, QByteArrayView salt, QByteArrayView info, int length)
{
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_HKDF, nullptr);
    if (!kdf)
        throw CryptographicException("HKDF is not available.");
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
    EVP_KDF_free(kdf);
    if (!ctx)
        throw CryptographicException("HKDF is not available.");

    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(key.data()),
                                          static_cast<size_t>(key.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()),
                                          static_cast<size_t>(salt.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()),
                                          static_cast<size_t>(info.size())),
        OSSL_PARAM_construct_end(),
    };
    QByteArray out(length, Qt::Uninitialized);
    const int rc = EVP_KDF_derive(ctx, Bytes(out), static_cast<size_t>(length), params);
    EVP_KDF_CTX_free(ctx);
    if (rc != 1)
        throw CryptographicException("The key could not be derived.");
    return out;
}

QByteArray GcmSeal(QByteArrayView key, QByteArrayView nonce, QByteArrayView aad, QByteArrayView plain)
{
    if (key.size() != 32 || nonce.size() != kGcmNonceSize)
        throw CryptographicException("Bad AES-GCM key or nonce size.");
    const int plainLength = CheckedLength(plain);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    QByteArray out(plainLength + kGcmTagSize, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, Bytes(key), Bytes(nonce)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &written, Bytes(aad), CheckedLength(aad)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), Bytes(out), &written, Bytes(plain), plainLength) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), Bytes(out) + written, &finalWritten) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagSize, Bytes(out) + written + finalWritten) != 1)
        throw CryptographicException("AES-GCM encryption failed.");
    return out;
}

QByteArray GcmOpen(QByteArrayView key, QByteArrayView nonce, QByteArrayView aad, QByteArrayView cipherTextAndTag)
{
    if (key.size() != 32 || nonce.size() != kGcmNonceSize)
        throw CryptographicException("Bad AES-GCM key or nonce size.");
    if (cipherTextAndTag.size() < kGcmTagSize)
        throw CryptographicException("The protected data is too short.");
    const QByteArrayView cipherText = cipherTextAndTag.first(cipherTextAndTag.size() - kGcmTagSize);
    QByteArray tag = cipherTextAndTag.last(kGcmTagSize).toByteArray();
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    QByteArray out(CheckedLength(cipherText), Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, Bytes(key), Bytes(nonce)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &written, Bytes(aad), CheckedLength(aad)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), Bytes(out), &written, Bytes(cipherText), static_cast<int>(cipherText.size())) !=
            1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagSize, Bytes(tag)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), Bytes(out) + written, &finalWritten) != 1) {
        OPENSSL_cleanse(out.data(), static_cast<size_t>(out.size()));
        throw CryptographicException("The protected data does not open for this user or machine.");
    }
    out.resize(written + finalWritten);
    return out;
}

} // namespace Veyra::Common::CryptoPrimitives
