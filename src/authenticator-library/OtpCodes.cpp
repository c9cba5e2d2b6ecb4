// SPDX-License-Identifier: GPL-3.0-or-later
#include "authenticator-library/OtpCodes.h"

#include "authenticator-library/AuthenticatorValue.h"
#include "authenticator-library/Errors.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cmath>
#include <limits>

namespace VovOzoz::OtpCodes {

using Veyra::Zentrix::Models::HMACTypes;

// Computes one-time codes in steps that callers chain. HmacOfCounter hashes the counter as 8
// big-endian bytes, Truncate picks a 31-bit number out of the result, and DecimalCode or SteamCode
// turns that number into text. No state is kept between calls.
std::vector<std::uint8_t> HmacOfCounter(HMACTypes hash, std::span<const std::uint8_t> key, std::int64_t movingFactor)
{
    const EVP_MD* md = nullptr;
    switch (hash) {
    case HMACTypes::SHA1:
        md = EVP_sha1();
        break;
    case HMACTypes::SHA256:
        md = EVP_sha256();
        break;
    case HMACTypes::SHA512:
        md = EVP_sha512();
        break;
    default:
        throw VovOzozInvalidHMACAlgorithmException();
    }
    std::uint8_t message[8];
    auto value = static_cast<std::uint64_t>(movingFactor);
    for (int i = 7; i >= 0; --i) {
        message[i] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
    std::vector<std::uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    // An empty span may carry a null pointer, so HMAC is given a valid address together with
    // length 0.
    static const std::uint8_t emptyKey = 0;
    if (HMAC(md, key.empty() ? &emptyKey : key.data(), static_cast<int>(key.size()), message, sizeof message,
             out.data(), &length) == nullptr)
        throw VovOzozException("HMAC computation failed");
    out.resize(length);
    return out;
}

std::uint32_t Truncate(std::span<const std::uint8_t> hmac)
{
    // A last byte of 0x5A gives offset 10, so bytes 10 to 13 are read. The largest offset, 15,
    // ends at byte 18, within SHA-1's 20 bytes.
    const std::size_t offset = hmac.back() & 0x0F;
    return ((static_cast<std::uint32_t>(hmac[offset]) & 0x7F) << 24) |
           (static_cast<std::uint32_t>(hmac[offset + 1]) << 16) | (static_cast<std::uint32_t>(hmac[offset + 2]) << 8) |
           static_cast<std::uint32_t>(hmac[offset + 3]);
}

std::string DecimalCode(std::uint32_t truncated, std::int32_t digits)
{
    if (digits < 0)
        throw Veyra::Common::ArgumentOutOfRangeException("CodeDigits");
    const double power = std::pow(10.0, digits);
    // Converting 10^10 to 32 bits would be undefined, hence the cap.
    const std::uint32_t modulus =
        power >= 4294967295.0 ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(power);
    std::string text = std::to_string(truncated % modulus);
    // 1000042 with 6 digits leaves 42, which becomes "000042".
    if (text.size() < static_cast<std::size_t>(digits))
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    return text;
}

std::string SteamCode(std::uint32_t truncated)
{
    static constexpr char Alphabet[] = "23456789BCDFGHJKMNPQRTVWXY";
    std::string code;
    code.reserve(5);
    for (int i = 0; i < 5; ++i) {
        // 30 gives index 4, then 1, then zeros: "63222".
        code.push_back(Alphabet[truncated % 26]);
        truncated /= 26;
    }
    return code;
}

} // namespace VovOzoz::OtpCodes
