// SPDX-License-Identifier: GPL-3.0-or-later
// Ordering and display of script versions: free texts written by script authors (1.2.3, v2.0,
// 1.0.0-beta.2, dates with dots), ordered the way semantic versions are: an optional leading
// "v" before a digit, any number of dot-separated core parts (missing ones count as "0"),
// pre-release parts after the first "-" (a version with them is lower), build text after "+"
// ignored. Numeric parts are below non-numeric ones; non-numeric parts compare by character
// codes. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

class ScriptVersionComparer
{
public:
    ScriptVersionComparer() = delete;

    struct Parts {
        std::vector<std::string> Core;
        std::vector<std::string> PreRelease;
        bool HasPreRelease = false;
    };

    // Negative, zero or positive as left is lower, equal or higher; only the sign counts. Either
    // may be absent (as the empty text).
    static int Compare(const std::optional<std::string>& left, const std::optional<std::string>& right);
    static int Compare(std::string_view left, std::string_view right);
    // Trimmed, without one leading "v" or "V".
    static std::string TrimVersionPrefix(std::string_view version);
    // "v" and the trimmed version, or the "None" text for an empty one.
    static std::string FormatVersionDisplay(const std::optional<std::string>& version);
    static Parts Parse(std::string_view version);
    static int CompareIdentifier(std::string_view left, std::string_view right);
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
