// SPDX-License-Identifier: GPL-3.0-or-later
// AES cipher factory and the AES parameter record.
#include "common/core/security/AESUtils.h"

#include "common/base/system/Exceptions.h"
#include "common/core/security/CryptoPrimitives.h"
#include "common/core/security/CryptographicException.h"

#include <algorithm>

namespace Veyra::Common {

AesCipher AESUtils::Create(int keySize, PaddingMode padding, CipherMode mode)
{
    if (keySize != 128 && keySize != 192 && keySize != 256)
        throw CryptographicException("Specified key is not a valid size for this algorithm.");
    return AesCipher(CryptoPrimitives::RandomBytes(keySize / 8), CryptoPrimitives::RandomBytes(16), mode, padding);
}

AESUtils::Parameters::Parameters() = default;

AESUtils::Parameters AESUtils::Parameters::FromCipher(const AesCipher& cipher)
{
    Parameters p;
    p.SetMode(cipher.Mode());
    p.SetPadding(cipher.Padding());
    p.SetKeyByteArray(cipher.Key());
    p.SetIVByteArray(cipher.IV());
    return p;
}

void AESUtils::Parameters::SetKeyByteArray(std::optional<QByteArray> value)
{
    keyByteArray_ = std::move(value);
    key_ = keyByteArray_ ? QString::fromLatin1(keyByteArray_->toBase64()) : QString();
}

void AESUtils::Parameters::SetIVByteArray(std::optional<QByteArray> value)
{
    ivByteArray_ = std::move(value);
    iv_ = ivByteArray_ ? QString::fromLatin1(ivByteArray_->toBase64()) : QString();
}

void AESUtils::Parameters::SetMode(CipherMode value)
{
    mode_ = value;
    OnModeOrPaddingChanged();
}

void AESUtils::Parameters::SetPadding(PaddingMode value)
{
    padding_ = value;
    OnModeOrPaddingChanged();
}

void AESUtils::Parameters::SetFlags(std::uint16_t value)
{
    flags_ = value;
    OnFlagsChanged();
}

std::uint16_t AESUtils::Parameters::FlagsOf(CipherMode mode, PaddingMode padding) noexcept
{
    std::uint16_t modeBit = FlagCBC;
    switch (mode) {
    case CipherMode::CFB:
        modeBit = FlagCFB;
        break;
    case CipherMode::OFB:
        modeBit = FlagOFB;
        break;
    case CipherMode::ECB:
        modeBit = FlagECB;
        break;
    case CipherMode::CTS:
        modeBit = FlagCTS;
        break;
    default:
        break;
    }
    std::uint16_t paddingBit = FlagPKCS7;
    switch (padding) {
    case PaddingMode::None:
        paddingBit = FlagNone;
        break;
    case PaddingMode::Zeros:
        paddingBit = FlagZeros;
        break;
    case PaddingMode::ANSIX923:
        paddingBit = FlagANSIX923;
        break;
    case PaddingMode::ISO10126:
        paddingBit = FlagISO10126;
        break;
    default:
        break;
    }
    return static_cast<std::uint16_t>(modeBit | paddingBit);
}

void AESUtils::Parameters::OnModeOrPaddingChanged()
{
    flags_ = FlagsOf(mode_, padding_);
}

void AESUtils::Parameters::OnFlagsChanged()
{
    if (flags_ & FlagCBC)
        mode_ = CipherMode::CBC;
    else if (flags_ & FlagCTS)
        mode_ = CipherMode::CTS;
    else if (flags_ & FlagOFB)
        mode_ = CipherMode::OFB;
    else if (flags_ & FlagCFB)
        mode_ = CipherMode::CFB;
    else if (flags_ & FlagECB)
        mode_ = CipherMode::ECB;

    if (flags_ & FlagPKCS7)
        padding_ = PaddingMode::PKCS7;
    else if (flags_ & FlagZeros)
        padding_ = PaddingMode::Zeros;
    else if (flags_ & FlagANSIX923)
        padding_ = PaddingMode::ANSIX923;
    else if (flags_ & FlagISO10126)
        padding_ = PaddingMode::ISO10126;
    else if (flags_ & FlagNone)
        padding_ = PaddingMode::None;
}

// The byte layout is fixed by the web service that reads it: no member-count header and no
// length fields, unlike the compact record form of the other records; it is therefore written
// here by hand.
QByteArray AESUtils::Parameters::ToByteArray() const
{
    if (!ivByteArray_)
        throw NullReferenceException("IVByteArray");
    if (!keyByteArray_)
        throw NullReferenceException("KeyByteArray");
    QByteArray out;
    out.reserve(2 + ivByteArray_->size() + keyByteArray_->size());
    out.append(static_cast<char>(flags_ & 0xFF));
    out.append(static_cast<char>(flags_ >> 8));
    out.append(*ivByteArray_);
    const qsizetype keyStart = out.size();
    out.append(*keyByteArray_);
    std::reverse(out.begin() + keyStart, out.end());
    return out;
}

AESUtils::Parameters AESUtils::Parameters::FromByteArray(QByteArrayView bytes, int ivLength)
{
    if (ivLength < 0 || bytes.size() < 2 + ivLength)
        throw CryptographicException("The AES parameter record is too short.");
    const qsizetype keyLength = bytes.size() - 2 - ivLength;
    if (keyLength != 16 && keyLength != 24 && keyLength != 32)
        throw CryptographicException("Specified key is not a valid size for this algorithm.");
    Parameters p;
    p.SetFlags(
        static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned char>(bytes[1]) << 8)));
    p.SetIVByteArray(bytes.sliced(2, ivLength).toByteArray());
    QByteArray key = bytes.sliced(2 + ivLength).toByteArray();
    std::reverse(key.begin(), key.end());
    p.SetKeyByteArray(std::move(key));
    return p;
}

AesCipher AESUtils::Parameters::CreateCipher() const
{
    if (!ivByteArray_)
        throw NullReferenceException("IVByteArray");
    if (!keyByteArray_)
        throw NullReferenceException("KeyByteArray");
    return AesCipher(*keyByteArray_, *ivByteArray_, mode_, padding_);
}

} // namespace Veyra::Common
