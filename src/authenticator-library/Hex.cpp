// SPDX-License-Identifier: GPL-3.0-or-later
#include "authenticator-library/Hex.h"

#include "common/base/system/Exceptions.h"

#include <openssl/crypto.h>

namespace VovOzoz::Hex {

namespace {

// Converts between bytes and hexadecimal text. Both ToUpper overloads end in one loop that looks
// up two digits per byte, and Decode reverses it through NibbleOf, which takes either case.
// DecodeToText builds on Decode and wipes the intermediate bytes, since the text may be a secret.
constexpr char Digits[] = "0123456789ABCDEF";

int NibbleOf(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

int DigitValue(char c) noexcept
{
    return NibbleOf(c);
}

std::string ToUpper(std::span<const std::uint8_t> bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const auto b : bytes) {
        // The high nibble goes first: 0xAF gives index 10, then 15, so "AF".
        out.push_back(Digits[b >> 4]);
        out.push_back(Digits[b & 15]);
    }
    return out;
}

std::string ToUpper(std::string_view utf8)
{
    return ToUpper(std::span(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()));
}

std::vector<std::uint8_t> Decode(std::string_view text)
{
    if (text.size() % 2 != 0)
        throw Veyra::Common::FormatException(
            "The input is not a valid hex string as its length is not a multiple of 2.");
    std::vector<std::uint8_t> out(text.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int high = NibbleOf(text[2 * i]);
        const int low = NibbleOf(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            // Only the i bytes before the bad pair have been written, so only those are wiped.
            OPENSSL_cleanse(out.data(), i); // what was decoded of a secret, maybe
            throw Veyra::Common::FormatException(
                "The input is not a valid hex string as it contains a non-hex character.");
        }
        // "4f" gives high 4 and low 15, so 4 * 16 + 15 = 79.
        out[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return out;
}

std::string DecodeToText(std::string_view text)
{
    auto bytes = Decode(text);
    std::string decoded(bytes.begin(), bytes.end());
    // The vector frees its block without clearing it, so it is wiped once the string has its copy.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return decoded;
}

} // namespace VovOzoz::Hex
