// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the service's records on their way to a view. An answer may unpack to many times
// what any view shows, and one oversized member would fill the memory and hold the UI thread
// while it is laid out; each text member is therefore held to a bound far below the unpack cap.
// A longer text is cut at a character boundary and ends with "…". Any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace Veyra::Zentrix::WebService {

// 16 KiB of UTF-8: pages of text, where a view shows a few lines.
inline constexpr std::size_t MaxDisplayTextBytes = 16 * 1024;

// Cuts the text (UTF-8) to at most `maxBytes` bytes, the mark included; a text within the bound
// stays as it is.
void BoundDisplayText(std::string& text, std::size_t maxBytes = MaxDisplayTextBytes);
void BoundDisplayText(std::optional<std::string>& text, std::size_t maxBytes = MaxDisplayTextBytes);

} // namespace Veyra::Zentrix::WebService
