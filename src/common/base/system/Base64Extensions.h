// SPDX-License-Identifier: GPL-3.0-or-later
// Standard Base64 ("+", "/", "=" padding) with or without line breaks, and the URL-safe form
// without padding that short identifiers use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Common {

enum class Base64FormattingOptions : int {
    None = 0,
    // Lines of 76 characters separated by CR LF (no line break after the last line).
    InsertLineBreaks = 1,
};

class Base64Extensions
{
public:
    // Fails with ArgumentOutOfRangeException("options") for an undefined option value.
    static std::string Base64Encode(std::span<const std::byte> bytes,
                                    Base64FormattingOptions options = Base64FormattingOptions::None);
    static std::string Base64Encode(std::span<const std::uint8_t> bytes,
                                    Base64FormattingOptions options = Base64FormattingOptions::None);

    // None: strict standard Base64 (length a multiple of 4, at most two "=" at the end, no white
    // space). InsertLineBreaks: the same, skipping white space (space, tab, CR, LF) anywhere.
    // Bad text fails with FormatException; an undefined option with
    // ArgumentOutOfRangeException("options"). Unused low bits of the last group are ignored.
    static std::vector<std::byte>
    Base64DecodeToByteArray(std::string_view text, Base64FormattingOptions options = Base64FormattingOptions::None);

    // URL-safe alphabet ("-", "_"), no padding.
    static std::string Base64UrlEncode(std::span<const std::uint8_t> bytes);
};

} // namespace Veyra::Common
