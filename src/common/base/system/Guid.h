// SPDX-License-Identifier: GPL-3.0-or-later
// A 128-bit GUID held as its 16 bytes in the .NET byte order: the first group (4 bytes) and the
// second and third groups (2 bytes each) little-endian, then the last 8 bytes as written in the
// text form. Bytes() is that order, so codecs copy it to and from the wire unchanged.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace Veyra::Common {

class Guid
{
public:
    using Bytes16 = std::array<std::uint8_t, 16>;

    // The empty GUID (all zero).
    constexpr Guid() noexcept = default;
    constexpr explicit Guid(const Bytes16& bytes) noexcept : bytes_(bytes) {}
    // Fails with ArgumentException("b") unless exactly 16 bytes are given.
    explicit Guid(std::span<const std::uint8_t> bytes);
    explicit Guid(std::span<const std::byte> bytes);
    // The components as .NET's Guid(int a, short b, short c, byte d..k).
    Guid(std::uint32_t a, std::uint16_t b, std::uint16_t c, std::uint8_t d, std::uint8_t e, std::uint8_t f,
         std::uint8_t g, std::uint8_t h, std::uint8_t i, std::uint8_t j, std::uint8_t k) noexcept;

    static constexpr Guid Empty() noexcept { return Guid(); }
    // A random (version 4) GUID from the operating system's cryptographic source.
    static Guid NewGuid();

    constexpr const Bytes16& Bytes() const noexcept { return bytes_; }
    constexpr Bytes16 ToByteArray() const noexcept { return bytes_; }
    constexpr bool IsEmpty() const noexcept { return *this == Guid(); }

    // Formats: 'N' 32 digits, 'D' 8-4-4-4-12 with hyphens, 'B' D in braces, 'P' D in
    // parentheses (upper-case letters accepted for the format); digits are lower-case hex.
    // Any other format fails with FormatException.
    std::string ToString(char format = 'D') const;

    // Any of the N, D, B and P forms, hex digits of either case, surrounding white space ignored.
    // Parse fails with FormatException; TryParse returns false and leaves `result` empty.
    static Guid Parse(std::string_view text);
    static bool TryParse(std::string_view text, Guid& result) noexcept;
    // Exactly the given form (N, D, B or P; either case), no white space.
    static bool TryParseExact(std::string_view text, char format, Guid& result) noexcept;
    static Guid ParseExact(std::string_view text, char format);

    friend constexpr bool operator==(const Guid&, const Guid&) noexcept = default;
    // The .NET order: the first three groups as numbers, then the last 8 bytes.
    friend std::strong_ordering operator<=>(const Guid& a, const Guid& b) noexcept;

private:
    Bytes16 bytes_{};
};

} // namespace Veyra::Common

template <>
struct std::hash<Veyra::Common::Guid> {
    std::size_t operator()(const Veyra::Common::Guid& value) const noexcept
    {
        std::size_t hash = 14695981039346656037ULL;
        for (const std::uint8_t b : value.Bytes())
            hash = (hash ^ b) * 1099511628211ULL;
        return hash;
    }
};
