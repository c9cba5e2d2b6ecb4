// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8 <-> UTF-16 conversion for the places where .NET semantics count UTF-16 code units
// (string lengths, char indexes, binary forms that store UTF-16). Conversion never fails:
// ill-formed input becomes U+FFFD, one per maximal ill-formed subpart (the Unicode and WHATWG
// recommendation, as .NET's encoders do), so hostile input cannot crash or smuggle bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Veyra::Common::Utf16 {

inline constexpr char32_t ReplacementCharacter = U'\uFFFD';

// UTF-8 to UTF-16; ill-formed sequences (overlong forms, surrogates, values above U+10FFFF,
// stray or missing continuation bytes) become U+FFFD.
std::u16string FromUtf8(std::string_view utf8);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view utf16);

// The number of UTF-16 code units FromUtf8 would produce, without allocating.
std::size_t LengthOfUtf8(std::string_view utf8) noexcept;

// True when the text is well-formed UTF-8 (no replacement would be needed).
bool IsValidUtf8(std::string_view utf8) noexcept;

// True when every surrogate is part of a pair.
bool IsValidUtf16(std::u16string_view utf16) noexcept;

// The text with every ill-formed UTF-8 subpart replaced by U+FFFD (unchanged when valid).
std::string ReplaceInvalidUtf8(std::string_view utf8);

// Decodes the code point starting at `position` and advances it past the bytes consumed
// (a maximal ill-formed subpart yields U+FFFD). `position` must be less than utf8.size().
char32_t DecodeUtf8(std::string_view utf8, std::size_t& position) noexcept;

// Appends the UTF-8 form of a code point; surrogates and values above U+10FFFF append U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);

} // namespace Veyra::Common::Utf16
