// SPDX-License-Identifier: GPL-3.0-or-later
// Small UTF-8 text helpers of the script formats: Unicode white space (the characters .NET's
// char.IsWhiteSpace accepts), trimming by it, and line splitting at CR LF, LF or CR. Bytes that
// are not valid UTF-8 are never white space and are kept as they are. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator::Text {

// The length in bytes of the white-space character at `pos`, or 0 when there is none.
std::size_t WhiteSpaceAt(std::string_view text, std::size_t pos) noexcept;
// Whether the text ends with a white-space character; its length in `length`.
bool EndsWithWhiteSpace(std::string_view text, std::size_t& length) noexcept;

std::string_view TrimStart(std::string_view text) noexcept;
std::string_view TrimEnd(std::string_view text) noexcept;
std::string_view Trim(std::string_view text) noexcept;
// Empty or only white space.
bool IsBlank(std::string_view text) noexcept;

// The lines of a text, split at CR LF, LF or CR; a final line break adds no empty line.
std::vector<std::string_view> SplitLines(std::string_view text);

// At most `maxBytes` bytes of the text's start, cut at a character boundary and ended with "…"
// when the text was longer (the mark counted in the bound).
std::string ShownStart(std::string_view text, std::size_t maxBytes);

// Ordinal, ASCII letter case ignored.
bool ContainsIgnoreCase(std::string_view text, std::string_view part) noexcept;
bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) noexcept;

} // namespace Veyra::Zentrix::Plugins::Accelerator::Text
