// SPDX-License-Identifier: GPL-3.0-or-later
#include "authenticator-library/Base32.h"

#include "authenticator-library/Errors.h"

#include <openssl/crypto.h>

#include <array>
#include <exception>

namespace VovOzoz {

namespace {

// Converts between bytes and Base32 text by shifting bits through a small integer buffer, eight at
// a time on one side and five on the other. Decoding looks characters up in a table built at
// compile time from the same alphabet that encoding indexes, with -1 marking characters outside
// it.
constexpr std::array<std::int8_t, 256> BuildDecodeTable()
{
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table)
        entry = -1;
    for (std::size_t i = 0; i < Base32::Alphabet.size(); ++i)
        table[static_cast<unsigned char>(Base32::Alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr auto DecodeTable = BuildDecodeTable();

bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '-';
}

} // namespace

std::string Base32::Encode(std::span<const std::uint8_t> bytes)
{
    std::string out;
    if (bytes.empty())
        return out;
    out.reserve((bytes.size() * 8 + 4) / 5);
    std::uint32_t buffer = bytes[0];
    std::size_t next = 1;
    int bitsLeft = 8;
    while (bitsLeft > 0 || next < bytes.size()) {
        if (bitsLeft < 5) {
            if (next < bytes.size()) {
                buffer = (buffer << 8) | bytes[next++];
                bitsLeft += 8;
            } else {
                // Zero bits fill up the last group: the single byte 0xFF gives 11111 and then 111
                // padded to 11100, so "74".
                const int pad = 5 - bitsLeft;
                buffer <<= pad;
                bitsLeft += pad;
            }
        }
        const auto index = (buffer >> (bitsLeft - 5)) & 31U;
        bitsLeft -= 5;
        out.push_back(Alphabet[index]);
    }
    return out;
}

std::vector<std::uint8_t> Base32::Decode(std::string_view text)
{
    // The text is a secret as often as not: the cleaned copy goes wiped, and so does what was
    // decoded of a text refused half-way.
    std::string cleaned;
    std::vector<std::uint8_t> out;
    struct Wiped {
        std::string& cleaned;
        std::vector<std::uint8_t>& out;
        // Compared in the destructor, so an exception already in flight when decoding starts
        // doesn't count as a failure here.
        const int exceptions = std::uncaught_exceptions();
        ~Wiped()
        {
            OPENSSL_cleanse(cleaned.data(), cleaned.size());
            if (std::uncaught_exceptions() > exceptions)
                OPENSSL_cleanse(out.data(), out.size());
        }
    } wiped{cleaned, out};
    // Reserving the full length keeps push_back from reallocating and leaving an unwiped copy of
    // the text behind.
    cleaned.reserve(text.size());
    for (const char c : text) {
        if (!IsSeparator(c))
            cleaned.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    // Only trailing "=" goes; one in the middle is refused below as an illegal character.
    while (!cleaned.empty() && cleaned.back() == '=')
        cleaned.pop_back();

    out.reserve(cleaned.size() * 5 / 8);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : cleaned) {
        // The cast keeps bytes above 0x7F from becoming negative indexes where char is signed.
        const auto value = DecodeTable[static_cast<unsigned char>(c)];
        if (value < 0)
            throw VovOzozBase32DecodingException(std::string("Illegal character: ") + c);
        buffer = (buffer << 5) | static_cast<std::uint32_t>(value);
        bits += 5;
        if (bits > 7) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(buffer >> bits));
        }
        // Keeps just the bits not yet output, at most seven. For "74" two zero bits remain after
        // 0xFF and are dropped.
        buffer &= (1U << bits) - 1U;
    }
    return out;
}

} // namespace VovOzoz
