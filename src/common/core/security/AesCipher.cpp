// SPDX-License-Identifier: GPL-3.0-or-later
// AES with the platform's modes and paddings over OpenSSL EVP. Padding is done here, with
// OpenSSL's own padding off, so that all five padding modes behave the same in every mode.
#include "common/core/security/AesCipher.h"

#include "common/base/system/Exceptions.h"
#include "common/core/security/CryptoPrimitives.h"
#include "common/core/security/CryptographicException.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace Veyra::Common {

namespace {

constexpr int kBlockSize = 16;

struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};

const EVP_CIPHER* SelectCipher(int keyBytes, CipherMode mode, int feedbackBits)
{
    const bool cfb8 = feedbackBits == 8;
    switch (keyBytes) {
    case 16:
        return mode == CipherMode::CBC   ? EVP_aes_128_cbc()
               : mode == CipherMode::ECB ? EVP_aes_128_ecb()
               : cfb8                    ? EVP_aes_128_cfb8()
                                         : EVP_aes_128_cfb128();
    case 24:
        return mode == CipherMode::CBC   ? EVP_aes_192_cbc()
               : mode == CipherMode::ECB ? EVP_aes_192_ecb()
               : cfb8                    ? EVP_aes_192_cfb8()
                                         : EVP_aes_192_cfb128();
    default:
        return mode == CipherMode::CBC   ? EVP_aes_256_cbc()
               : mode == CipherMode::ECB ? EVP_aes_256_ecb()
               : cfb8                    ? EVP_aes_256_cfb8()
                                         : EVP_aes_256_cfb128();
    }
}

[[noreturn]] void ThrowInvalidPadding()
{
    throw CryptographicException("Padding is invalid and cannot be removed.");
}

} // namespace

AesCipher::AesCipher(QByteArray key, QByteArray iv, CipherMode mode, PaddingMode padding, int feedbackSizeBits)
    : key_(std::move(key)), iv_(std::move(iv)), mode_(mode), padding_(padding), feedbackSizeBits_(feedbackSizeBits)
{
    if (key_.size() != 16 && key_.size() != 24 && key_.size() != 32)
        throw CryptographicException("Specified key is not a valid size for this algorithm.");
    if (iv_.size() != kBlockSize)
        throw CryptographicException(
            "Specified initialization vector (IV) does not match the block size for this algorithm.");
    if (mode_ != CipherMode::CBC && mode_ != CipherMode::ECB && mode_ != CipherMode::CFB)
        throw CryptographicException("Specified cipher mode is not valid for this algorithm.");
    if (mode_ == CipherMode::CFB && feedbackSizeBits_ != 8 && feedbackSizeBits_ != 128)
        throw CryptographicException("Specified feedback size is not valid for this algorithm.");
    if (static_cast<std::int32_t>(padding_) < static_cast<std::int32_t>(PaddingMode::None) ||
        static_cast<std::int32_t>(padding_) > static_cast<std::int32_t>(PaddingMode::ISO10126))
        throw ArgumentOutOfRangeException("value");
}

int AesCipher::PaddingBlockSize() const noexcept
{
    return mode_ == CipherMode::CFB ? feedbackSizeBits_ / 8 : kBlockSize;
}

bool AesCipher::Transform(bool encrypt, QByteArrayView input, QByteArray& out) const
{
    std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter> ctx(EVP_CIPHER_CTX_new());
    out = QByteArray(input.size() + kBlockSize, Qt::Uninitialized);
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    int written = 0;
    int finalWritten = 0;
    const bool ok =
        ctx &&
        EVP_CipherInit_ex(ctx.get(), SelectCipher(static_cast<int>(key_.size()), mode_, feedbackSizeBits_), nullptr,
                          reinterpret_cast<const unsigned char*>(key_.constData()),
                          mode_ == CipherMode::ECB ? nullptr : reinterpret_cast<const unsigned char*>(iv_.constData()),
                          encrypt ? 1 : 0) == 1 &&
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
        EVP_CipherUpdate(ctx.get(), outBytes, &written, reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) == 1 &&
        EVP_CipherFinal_ex(ctx.get(), outBytes + written, &finalWritten) == 1;
    if (ok)
        out.resize(written + finalWritten);
    return ok;
}

QByteArray AesCipher::Encrypt(QByteArrayView plain) const
{
    if (plain.size() > INT_MAX - 2 * kBlockSize)
        throw CryptographicException("The input is too large for one cryptographic operation.");
    const int block = PaddingBlockSize();
    const auto rest = static_cast<int>(plain.size() % block);
    QByteArray input = plain.toByteArray();
    switch (padding_) {
    case PaddingMode::None:
        if (rest != 0)
            throw CryptographicException("The input data is not a complete block.");
        break;
    case PaddingMode::Zeros:
        if (rest != 0)
            input.append(block - rest, '\0');
        break;
    case PaddingMode::PKCS7:
        input.append(block - rest, static_cast<char>(block - rest));
        break;
    case PaddingMode::ANSIX923:
        input.append(block - rest - 1, '\0');
        input.append(static_cast<char>(block - rest));
        break;
    case PaddingMode::ISO10126:
        input.append(CryptoPrimitives::RandomBytes(block - rest - 1));
        input.append(static_cast<char>(block - rest));
        break;
    }

    QByteArray out;
    const bool ok = Transform(true, input, out);
    OPENSSL_cleanse(input.data(), static_cast<size_t>(input.size()));
    if (!ok)
        throw CryptographicException("AES encryption failed.");
    return out;
}

QByteArray AesCipher::Decrypt(QByteArrayView cipherText) const
{
    if (cipherText.size() > INT_MAX - 2 * kBlockSize)
        throw CryptographicException("The input is too large for one cryptographic operation.");
    const int block = PaddingBlockSize();
    if (mode_ != CipherMode::CFB && cipherText.size() % kBlockSize != 0)
        throw CryptographicException("The input data is not a complete block.");

    QByteArray out;
    if (!Transform(false, cipherText, out))
        throw CryptographicException("AES decryption failed.");

    const auto strip = [&](int count) {
        OPENSSL_cleanse(out.data() + out.size() - count, static_cast<size_t>(count));
        out.chop(count);
    };
    switch (padding_) {
    case PaddingMode::None:
    case PaddingMode::Zeros:
        // Zero padding cannot be told from data; it stays, as on the platform.
        break;
    case PaddingMode::PKCS7:
    case PaddingMode::ANSIX923:
    case PaddingMode::ISO10126: {
        if (out.size() < block || out.isEmpty())
            ThrowInvalidPadding();
        const int count = static_cast<unsigned char>(out.back());
        if (count < 1 || count > block || count > out.size())
            ThrowInvalidPadding();
        if (padding_ != PaddingMode::ISO10126) {
            const char fill = padding_ == PaddingMode::PKCS7 ? static_cast<char>(count) : '\0';
            // Checks every padding byte without an early exit.
            unsigned char diff = 0;
            for (qsizetype i = out.size() - count; i < out.size() - 1; ++i)
                diff |= static_cast<unsigned char>(out[i] ^ fill);
            if (diff != 0)
                ThrowInvalidPadding();
        }
        strip(count);
        break;
    }
    }
    return out;
}

} // namespace Veyra::Common
