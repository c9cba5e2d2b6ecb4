// SPDX-License-Identifier: GPL-3.0-or-later
// One configured AES cipher (key, IV, mode, padding), the unit that every protection layer and
// the web-service client encrypt with. Backed by OpenSSL EVP.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

namespace Veyra::Common {

// Cipher modes in the platform's numbering (stored in files and sent to the web service).
enum class CipherMode : std::int32_t {
    CBC = 1,
    ECB = 2,
    OFB = 3,
    CFB = 4,
    CTS = 5,
};

// Padding modes in the platform's numbering.
enum class PaddingMode : std::int32_t {
    None = 1,
    PKCS7 = 2,
    Zeros = 3,
    ANSIX923 = 4,
    ISO10126 = 5,
};

// An immutable AES configuration. Encrypt and Decrypt each run one complete (final-block)
// transform with their own OpenSSL context, so one instance may be used from any number of
// threads at once.
//
// Supported: key sizes 128/192/256 bits, a 16-byte IV, modes CBC, ECB and CFB (feedback 8 or
// 128 bits; 8 is the platform default), all five paddings. In CFB mode the padding block is the
// feedback size, so PKCS7 over CFB-8 always appends the single byte 01, as the platform does.
// OFB and CTS are refused, as the platform refuses them for AES.
class AesCipher
{
public:
    // Throws CryptographicException for a bad key or IV size, an unsupported mode or feedback
    // size; ArgumentOutOfRangeException for a padding outside the enumeration.
    AesCipher(QByteArray key, QByteArray iv, CipherMode mode = CipherMode::CBC,
              PaddingMode padding = PaddingMode::PKCS7, int feedbackSizeBits = 8);

    const QByteArray& Key() const noexcept { return key_; }
    const QByteArray& IV() const noexcept { return iv_; }
    CipherMode Mode() const noexcept { return mode_; }
    PaddingMode Padding() const noexcept { return padding_; }
    int FeedbackSize() const noexcept { return feedbackSizeBits_; }
    int KeySize() const noexcept { return static_cast<int>(key_.size()) * 8; }

    // Pads and encrypts. Throws CryptographicException when padding None meets an input that is
    // not a whole number of blocks, or when OpenSSL fails.
    QByteArray Encrypt(QByteArrayView plain) const;

    // Decrypts and removes the padding. Throws CryptographicException for an input that is not
    // a whole number of blocks or a padding that does not check (the usual sign of a wrong key).
    QByteArray Decrypt(QByteArrayView cipherText) const;

private:
    int PaddingBlockSize() const noexcept;
    // One complete OpenSSL transform with its own padding off; false when OpenSSL fails.
    bool Transform(bool encrypt, QByteArrayView input, QByteArray& out) const;

    QByteArray key_;
    QByteArray iv_;
    CipherMode mode_;
    PaddingMode padding_;
    int feedbackSizeBits_;
};

} // namespace Veyra::Common
