// SPDX-License-Identifier: GPL-3.0-or-later
// The code arithmetic shared by every authenticator kind: the HMAC of a moving factor, RFC 4226
// dynamic truncation, the decimal code text and Steam's five-character alphabet. Pure functions;
// safe from any thread. Secrets pass by span and are never copied here.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Veyra::Zentrix::Models {
enum class HMACTypes : std::int32_t;
}

namespace VovOzoz::OtpCodes {

// HMAC of the 8-byte big-endian moving factor. Fails with VovOzozInvalidHMACAlgorithmException
// for a hash outside the enumeration, and with ArgumentNullException("key") without a key.
std::vector<std::uint8_t> HmacOfCounter(Veyra::Zentrix::Models::HMACTypes hash, std::span<const std::uint8_t> key,
                                        std::int64_t movingFactor);

// RFC 4226 dynamic truncation: offset = low nibble of the last byte (byte 19 for SHA-1),
// 4 bytes big-endian from there with the top bit cleared.
std::uint32_t Truncate(std::span<const std::uint8_t> hmac);

// The code number modulo 10^digits (saturated to 32 bits for 10 digits or more), left-padded
// with "0" to `digits` characters; 0 digits gives "0". Negative digits are refused
// (ArgumentOutOfRangeException("CodeDigits")).
std::string DecimalCode(std::uint32_t truncated, std::int32_t digits);

// Five characters of "23456789BCDFGHJKMNPQRTVWXY", least significant first.
std::string SteamCode(std::uint32_t truncated);

} // namespace VovOzoz::OtpCodes
