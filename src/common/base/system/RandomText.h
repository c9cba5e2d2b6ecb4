// SPDX-License-Identifier: GPL-3.0-or-later
// Random numbers and random text drawn from the operating system's cryptographic source, so that
// names and identifiers made from them cannot be predicted. Safe to call from any thread; there is
// no generator state in the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Veyra::Common {

class RandomText
{
public:
    static constexpr std::string_view Alphanumeric = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static constexpr std::string_view LowerCaseLetters = "abcdefghijklmnopqrstuvwxyz";

    // `length` characters, each drawn independently and uniformly from `alphabet` (single-byte
    // characters, normally ASCII). Length 0 gives "". Fails with ArgumentOutOfRangeException
    // ("length") for a negative length and with ArgumentException("alphabet") for an empty
    // alphabet when at least one character is wanted.
    static std::string GenerateRandomString(int length, std::string_view alphabet);

    // The character at `index`, where an index equal to the length counts as 0 and a larger one
    // is taken modulo the length. Fails with ArgumentException("text") for an empty text and with
    // ArgumentOutOfRangeException("index") for a negative index.
    static char RandomCharAt(std::string_view text, int index);

    // A uniform integer in [0, maxValue) (0 when maxValue is 0), or in [minValue, maxValue);
    // ArgumentOutOfRangeException for maxValue < 0 or minValue > maxValue. No modulo bias.
    static int Next(int maxValue);
    static int Next(int minValue, int maxValue);
    // Uniform in [0, bound) for bound > 0.
    static std::uint32_t NextBelow(std::uint32_t bound);

    // Fills the buffer from the cryptographic source. Fails with InvalidOperationException when
    // the source is unavailable (never falls back to a weaker generator).
    static void GetBytes(std::span<std::uint8_t> buffer);
    static void GetBytes(std::span<std::byte> buffer);
};

} // namespace Veyra::Common
