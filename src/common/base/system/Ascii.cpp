// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/base/system/Ascii.h"

#include <algorithm>
#include <limits>

namespace Veyra::Common::Ascii {

std::string ToLower(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](char c) { return ToLower(c); });
    return result;
}

std::string ToUpper(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](char c) { return ToUpper(c); });
    return result;
}

bool GlobMatchesIgnoreCase(std::string_view pattern, std::string_view text) noexcept
{
    return GlobMatchesIgnoreCaseWithin(pattern, text, std::numeric_limits<std::size_t>::max()).value_or(false);
}

std::optional<bool> GlobMatchesIgnoreCaseWithin(std::string_view pattern, std::string_view text,
                                                std::size_t steps) noexcept
{
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        if (steps-- == 0) {
            return std::nullopt;
        }
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || ToLower(pattern[p]) == ToLower(text[t]))) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

} // namespace Veyra::Common::Ascii
