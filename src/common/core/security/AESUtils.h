// SPDX-License-Identifier: GPL-3.0-or-later
// The AES helpers shared by data protection, the fixed application settings and the
// web-service client: a factory of configured ciphers and the parameter record that describes
// one cipher, with the binary form the web service reads.
#pragma once

#include "common/core/security/AesCipher.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace Veyra::Common {

class AESUtils
{
public:
    AESUtils() = delete;

    // A new cipher with a fresh random key of `keySize` bits and a fresh random IV (both from
    // the cryptographic random source). Throws CryptographicException for a key size other than
    // 128, 192 or 256, or an unsupported mode.
    static AesCipher Create(int keySize, PaddingMode padding, CipherMode mode);

    // Flag bits that fold mode and padding into one 16-bit set.
    enum Flag : std::uint16_t {
        FlagCBC = 0x0002,
        FlagISO10126 = 0x0004,
        FlagPKCS7 = 0x0008,
        FlagECB = 0x0010,
        FlagOFB = 0x0020,
        FlagCFB = 0x0040,
        FlagCTS = 0x0200,
        FlagZeros = 0x0400,
        FlagANSIX923 = 0x0800,
        FlagNone = 0x1000,
    };

    // Describes one AES key with its IV, mode and padding. Mode and padding are kept in step with
    // the flags in both directions, and each byte array with its standard Base64 text. A byte
    // array is either absent or present (possibly empty). Not thread-safe for writes.
    class Parameters
    {
    public:
        // CBC with PKCS7 (flags 0x000A), no key and no IV.
        Parameters();

        // Mode, padding, key and a copy of the IV of `cipher`, in that order.
        static Parameters FromCipher(const AesCipher& cipher);

        // Reads the binary form of ToByteArray. The form has no length fields, so the IV length
        // must be known; the rest after the IV is the key. Throws CryptographicException when the
        // input is shorter than 2 + ivLength + 16 bytes or the key is not 16, 24 or 32 bytes.
        static Parameters FromByteArray(QByteArrayView bytes, int ivLength = 16);

        const QString& Key() const noexcept { return key_; }
        const std::optional<QByteArray>& KeyByteArray() const noexcept { return keyByteArray_; }
        void SetKeyByteArray(std::optional<QByteArray> value);

        const QString& IV() const noexcept { return iv_; }
        const std::optional<QByteArray>& IVByteArray() const noexcept { return ivByteArray_; }
        void SetIVByteArray(std::optional<QByteArray> value);

        CipherMode Mode() const noexcept { return mode_; }
        void SetMode(CipherMode value);
        PaddingMode Padding() const noexcept { return padding_; }
        void SetPadding(PaddingMode value);

        // Setting the flags recomputes mode and padding from them; the flags are then kept as
        // given, even when they hold more bits than mode and padding account for.
        std::uint16_t Flags() const noexcept { return flags_; }
        void SetFlags(std::uint16_t value);

        // 2 bytes flags (little-endian), the IV bytes, the key bytes in reverse order.
        // Throws NullReferenceException carrying "IVByteArray" or "KeyByteArray" for a missing
        // array (the IV is checked first).
        QByteArray ToByteArray() const;

        // A cipher with this key, IV, mode and padding (CFB with the default 8-bit feedback).
        // Throws NullReferenceException for a missing array, CryptographicException for an
        // unusable key, IV or mode.
        AesCipher CreateCipher() const;

        static std::uint16_t FlagsOf(CipherMode mode, PaddingMode padding) noexcept;

    private:
        void OnModeOrPaddingChanged();
        void OnFlagsChanged();

        QString key_;
        std::optional<QByteArray> keyByteArray_;
        QString iv_;
        std::optional<QByteArray> ivByteArray_;
        CipherMode mode_ = CipherMode::CBC;
        PaddingMode padding_ = PaddingMode::PKCS7;
        std::uint16_t flags_ = FlagCBC | FlagPKCS7;
    };
};

} // namespace Veyra::Common
