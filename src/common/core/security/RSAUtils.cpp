// SPDX-License-Identifier: GPL-3.0-or-later
// RSA public-key encryption over OpenSSL EVP.
#include "common/core/security/RSAUtils.h"

#include "common/core/security/CryptographicException.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <memory>

namespace Veyra::Common {

namespace {

// Encrypts short data under an RSA public key given as raw modulus and exponent bytes. The pointer
// aliases tie each OpenSSL object to its free function, so a throw at any step releases what was
// built before it. PublicKey turns the two numbers into an EVP key; Encrypt then sets the padding,
// asks for the output size and encrypts. Each call builds its own key and context, so calls share
// no state.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const noexcept { Free(p); }
};
using BigNum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using ParamBld = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using PKeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;

// The first byte is the most significant: 01 00 01 becomes 65537. A null result means the
// allocation failed, which PublicKey checks.
BigNum FromBigEndian(QByteArrayView bytes)
{
    return BigNum(
        BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), nullptr));
}

// SHA256 leaves the switch for the final return, so a value outside the enum also ends up with
// SHA-256.
const EVP_MD* DigestOf(RSAEncryptionPadding::HashAlgorithm hash)
{
    switch (hash) {
    case RSAEncryptionPadding::HashAlgorithm::SHA1:
        return EVP_sha1();
    case RSAEncryptionPadding::HashAlgorithm::SHA384:
        return EVP_sha384();
    case RSAEncryptionPadding::HashAlgorithm::SHA512:
        return EVP_sha512();
    case RSAEncryptionPadding::HashAlgorithm::SHA256:
        break;
    }
    return EVP_sha256();
}

PKey PublicKey(QByteArrayView modulus, QByteArrayView exponent)
{
    // The limit of 2048 bytes allows numbers up to 16384 bits and keeps the cast to int in
    // FromBigEndian in range.
    if (modulus.isEmpty() || exponent.isEmpty() || modulus.size() > 2048 || exponent.size() > 2048)
        throw CryptographicException("The RSA public key is not valid.");
    BigNum n = FromBigEndian(modulus);
    BigNum e = FromBigEndian(exponent);
    ParamBld bld(OSSL_PARAM_BLD_new());
    if (!n || !e || !bld || OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
        throw CryptographicException("The RSA public key is not valid.");
    // The builder holds only pointers to n and e until this call copies them, so both must still
    // be alive here.
    Params params(OSSL_PARAM_BLD_to_param(bld.get()));
    PKeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        throw CryptographicException("The RSA public key is not valid.");
    // Ownership of the raw key passes to the smart pointer.
    return PKey(key);
}

} // namespace

RSAEncryptionPadding RSAUtils::DefaultPadding() noexcept
{
    return RSAEncryptionPadding{RSAEncryptionPadding::PaddingMode::Oaep, RSAEncryptionPadding::HashAlgorithm::SHA256};
}

QByteArray RSAUtils::Encrypt(QByteArrayView modulus, QByteArrayView exponent, QByteArrayView data,
                             const RSAEncryptionPadding& padding)
{
    PKey key = PublicKey(modulus, exponent);
    PKeyCtx ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1)
        throw CryptographicException("RSA encryption failed.");
    if (padding.Mode == RSAEncryptionPadding::PaddingMode::Oaep) {
        const EVP_MD* md = DigestOf(padding.OaepHashAlgorithm);
        // The padding mode must be set first, since OpenSSL accepts an OAEP digest only in OAEP
        // mode. The same digest serves the label hash and MGF1, and the decrypting side has to
        // match both.
        if (EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
            EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), md) != 1 || EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), md) != 1)
            throw CryptographicException("RSA encryption failed.");
    } else if (EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
        throw CryptographicException("RSA encryption failed.");
    }
    const auto* in = reinterpret_cast<const unsigned char*>(data.data());
    size_t outLength = 0;
    // With a null output this only reports the space needed, the modulus length: 256 bytes for a
    // 2048-bit key.
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &outLength, in, static_cast<size_t>(data.size())) != 1)
        throw CryptographicException("RSA encryption failed.");
    QByteArray out(static_cast<qsizetype>(outLength), Qt::Uninitialized);
    // Data over the limit fails here. A 2048-bit key takes 256 - 2 * 32 - 2 = 190 bytes with OAEP
    // and SHA-256, or 256 - 11 = 245 with PKCS#1 v1.5.
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &outLength, in,
                         static_cast<size_t>(data.size())) != 1)
        throw CryptographicException("The data is too long for the RSA key and padding.");
    // The second call stores the length actually written, which replaces the reserved size.
    out.resize(static_cast<qsizetype>(outLength));
    return out;
}

} // namespace Veyra::Common
