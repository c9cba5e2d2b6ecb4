// SPDX-License-Identifier: GPL-3.0-or-later
// Byte equality that ignores ASCII letter case, for comparing UTF-8 texts byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Veyra::Common {

// Two bytes are equal when they agree in every bit but bit 5 (0x20); the hash of a byte is the
// byte with bit 5 cleared. ASCII letters thus compare without regard to case. Non-letters that
// differ only in that bit are paired too (0x40 '@' with 0x60 '`', 0x5B '[' with 0x7B '{', and
// so on), and so are bytes of multi-byte sequences: this is a fast filter for ASCII keywords,
// not a Unicode case-insensitive comparison. Usable as the equality and hash of unordered
// containers of bytes and as a predicate of std::equal.
struct Utf8StringComparerOrdinalIgnoreCase {
    static constexpr bool Equals(std::uint8_t x, std::uint8_t y) noexcept { return ((x ^ y) & 0xDFu) == 0; }
    static constexpr int GetHashCode(std::uint8_t value) noexcept { return value & 0xDF; }

    constexpr bool operator()(std::uint8_t x, std::uint8_t y) const noexcept { return Equals(x, y); }
    constexpr bool operator()(std::byte x, std::byte y) const noexcept
    {
        return Equals(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y));
    }
    constexpr bool operator()(char x, char y) const noexcept
    {
        return Equals(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y));
    }

    struct Hash {
        constexpr std::size_t operator()(std::uint8_t value) const noexcept
        {
            return static_cast<std::size_t>(GetHashCode(value));
        }
    };
};

} // namespace Veyra::Common
