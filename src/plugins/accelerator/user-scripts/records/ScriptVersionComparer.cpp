// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/records/ScriptVersionComparer.h"

#include "plugins/accelerator/user-scripts/records/ScriptStrings.h"
#include "plugins/accelerator/user-scripts/records/UnicodeText.h"

#include <algorithm>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

// Orders two version texts by parsing each into dot-separated parts and comparing them pair by
// pair, the core first and the pre-release on a tie. Compare drives this: Parse cuts the text with
// SplitDots, and CompareIdentifier settles each pair, with IsNumeric choosing between number and
// character order. Display takes a separate path through TrimVersionPrefix and
// FormatVersionDisplay and does not parse the parts.
std::vector<std::string> SplitDots(std::string_view text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        parts.emplace_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        // The last part is already stored here, so an empty text yields one empty part and "1..2"
        // yields "1", "" and "2".
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

bool IsNumeric(std::string_view part) noexcept
{
    // all_of is true for an empty range, so without the first test an empty part would count as a
    // number.
    return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int Sign(int value) noexcept
{
    return (value > 0) - (value < 0);
}

} // namespace

std::string ScriptVersionComparer::TrimVersionPrefix(std::string_view version)
{
    std::string_view trimmed = Text::Trim(version);
    // Drops the letter even when no digit follows, unlike Parse.
    if (!trimmed.empty() && (trimmed[0] == 'v' || trimmed[0] == 'V'))
        trimmed.remove_prefix(1);
    return std::string(trimmed);
}

std::string ScriptVersionComparer::FormatVersionDisplay(const std::optional<std::string>& version)
{
    const std::string trimmed = TrimVersionPrefix(version.value_or(std::string()));
    if (trimmed.empty())
        return ScriptStrings::Get("Script_Inspect_None");
    return "v" + trimmed;
}

ScriptVersionComparer::Parts ScriptVersionComparer::Parse(std::string_view version)
{
    std::string_view text = Text::Trim(version);
    // The size test guards the read of index 1. "v2" loses its letter, while "vNext" keeps it and
    // is compared as a word.
    if (text.size() > 1 && text[1] >= '0' && text[1] <= '9' && (text[0] == 'v' || text[0] == 'V'))
        text.remove_prefix(1);
    // Cut before the dash is looked for, so the dash in "1.0+a-b" starts no pre-release.
    if (const std::size_t plus = text.find('+'); plus != std::string_view::npos)
        text = text.substr(0, plus);
    Parts parts;
    if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
        parts.Core = SplitDots(text.substr(0, dash));
        parts.PreRelease = SplitDots(text.substr(dash + 1));
        // Set even for "1.0-", whose pre-release is one empty part, so it still ranks below "1.0".
        parts.HasPreRelease = true;
    } else if (!text.empty()) {
        parts.Core = SplitDots(text);
    }
    return parts;
}

int ScriptVersionComparer::CompareIdentifier(std::string_view left, std::string_view right)
{
    const bool leftNumeric = IsNumeric(left);
    const bool rightNumeric = IsNumeric(right);
    if (leftNumeric && rightNumeric) {
        // Digits are compared as text, so no length overflows. For an all-zero part the search
        // gives npos; min turns that into the full length and leaves an empty text for zero.
        left.remove_prefix(std::min(left.find_first_not_of('0'), left.size()));
        right.remove_prefix(std::min(right.find_first_not_of('0'), right.size()));
        // Without leading zeros the longer number is greater: "9" is below "010", one digit
        // against two.
        if (left.size() != right.size())
            return left.size() < right.size() ? -1 : 1;
        return Sign(left.compare(right));
    }
    if (leftNumeric != rightNumeric)
        return leftNumeric ? -1 : 1;
    return Sign(left.compare(right));
}

int ScriptVersionComparer::Compare(std::string_view left, std::string_view right)
{
    const Parts a = Parse(left);
    const Parts b = Parse(right);
    const std::size_t coreCount = std::max(a.Core.size(), b.Core.size());
    for (std::size_t i = 0; i < coreCount; ++i) {
        const std::string_view l = i < a.Core.size() ? std::string_view(a.Core[i]) : std::string_view("0");
        const std::string_view r = i < b.Core.size() ? std::string_view(b.Core[i]) : std::string_view("0");
        if (const int c = CompareIdentifier(l, r); c != 0)
            return c;
    }
    if (a.HasPreRelease && b.HasPreRelease) {
        const std::size_t count = std::min(a.PreRelease.size(), b.PreRelease.size());
        for (std::size_t i = 0; i < count; ++i) {
            if (const int c = CompareIdentifier(a.PreRelease[i], b.PreRelease[i]); c != 0)
                return c;
        }
        // The shared parts are equal, so the shorter list is lower: "1.0-beta" comes before
        // "1.0-beta.1".
        if (a.PreRelease.size() == b.PreRelease.size())
            return 0;
        return a.PreRelease.size() < b.PreRelease.size() ? -1 : 1;
    }
    if (a.HasPreRelease != b.HasPreRelease)
        return a.HasPreRelease ? -1 : 1;
    return 0;
}

int ScriptVersionComparer::Compare(const std::optional<std::string>& left, const std::optional<std::string>& right)
{
    return Compare(left ? std::string_view(*left) : std::string_view(),
                   right ? std::string_view(*right) : std::string_view());
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
