// SPDX-License-Identifier: GPL-3.0-or-later
// Hexadecimal text of byte fields, as the secret text forms write them (upper case).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace VovOzoz::Hex {

// The value of one hexadecimal digit (either case), or -1.
int DigitValue(char c) noexcept;

std::string ToUpper(std::span<const std::uint8_t> bytes);
std::string ToUpper(std::string_view utf8);
// Either case; an odd length or a non-hexadecimal character fails with FormatException.
std::vector<std::uint8_t> Decode(std::string_view text);
std::string DecodeToText(std::string_view text);

} // namespace VovOzoz::Hex
