// SPDX-License-Identifier: GPL-3.0-or-later
// The CPU scheduling rules and their file "CpuSchedulingRules.json": UTF-8 JSON without a
// byte-order mark, written compact (one line), a root of "Disabled" and "Rules" (null or an array
// of rules). A rule is written as it was read: "ExeName", then only the settings it holds (an
// absent one is left out, not written as null), an enum as the name or the number the file gave
// it, and "Enabled" only when false. So a rule never takes more room written than it took read,
// and a file of the most rules that is read (MaxReadRulesFileBytes) is still written whole once
// rules are removed or turned off. Reading takes enum values by member name or number, ignores
// unknown properties and null members, and treats a missing "Enabled" as true.
//
// Rules name an executable by its file name as this system runs it ("hl2_linux", or "game.exe"
// for a game under Wine); no extension is required. Names and paths are compared ignoring ASCII
// case. Standard C++ only; parsing is safe on any input (fuzzed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Services::GameTools {

// Priority class values.
namespace PriorityClass {
inline constexpr std::int32_t Idle = 0x40;
inline constexpr std::int32_t BelowNormal = 0x4000;
inline constexpr std::int32_t Normal = 0x20;
inline constexpr std::int32_t AboveNormal = 0x8000;
inline constexpr std::int32_t High = 0x80;
inline constexpr std::int32_t RealTime = 0x100;
} // namespace PriorityClass

enum class CpuEcoMode : std::int32_t { SystemManaged = 0, Off = 1, On = 2 };

// The member name of a priority class ("Idle", ... "RealTime"); empty for another value.
std::string_view PriorityClassName(std::int32_t value);
std::optional<std::int32_t> PriorityClassFromName(std::string_view name);

struct CpuSchedulingRule {
    std::string ExeName;
    std::optional<std::string> ImagePath;
    std::optional<std::int32_t> Priority;
    std::optional<std::uint64_t> AffinityMask;
    std::optional<std::int32_t> EcoMode; // a CpuEcoMode value
    bool Enabled = true;
    // How the file gave the enums: as numbers rather than member names (written back the same
    // way). Not part of the rule's value.
    bool PriorityAsNumber = false;
    bool EcoModeAsNumber = false;
    // The rule's value: its six fields.
    friend bool operator==(const CpuSchedulingRule& a, const CpuSchedulingRule& b)
    {
        return a.ExeName == b.ExeName && a.ImagePath == b.ImagePath && a.Priority == b.Priority &&
               a.AffinityMask == b.AffinityMask && a.EcoMode == b.EcoMode && a.Enabled == b.Enabled;
    }

    // The key (ExeName, ImagePath) of both, ignoring case; an absent path matches only another.
    bool SameKey(const CpuSchedulingRule& other) const;
    // "CpuSchedulingRule { ExeName = game.exe, ImagePath = , Priority = High, ... }"
    std::string ToString() const;
};

struct CpuSchedulingRuleSettings {
    bool Disabled = false;
    std::optional<std::vector<CpuSchedulingRule>> Rules;
    friend bool operator==(const CpuSchedulingRuleSettings&, const CpuSchedulingRuleSettings&) = default;
};

// A rule is valid with a name that is a bare file name (not blank, no folder), a priority that is
// a class other than RealTime, an eco mode of 0..2, a non-zero mask, and at least one of them.
bool IsValidRule(const CpuSchedulingRule& rule);

struct CpuRulesParseResult {
    CpuSchedulingRuleSettings Settings;
    // Empty when the text was read; otherwise why not (the settings are then empty).
    std::string Error;
};

// The most a change that adds to the rules may make the file: a larger one is not written.
inline constexpr std::size_t MaxRulesFileBytes = 16 * 1024 * 1024;
// The most the file may hold to be read: a larger file is not read. The room above
// MaxRulesFileBytes is for the changes that only remove rules or turn them off, which are written
// past that cap (turning one rule off adds its "Enabled":false), so that a file near the cap is
// still read back after them; such a change is refused only when it would pass this one.
inline constexpr std::size_t MaxReadRulesFileBytes = MaxRulesFileBytes + 1024 * 1024;

// Reads the file's text; invalid rules are dropped, JSON null gives empty settings.
CpuRulesParseResult ParseCpuSchedulingRules(std::string_view text);
std::string SerializeCpuSchedulingRules(const CpuSchedulingRuleSettings& settings);

} // namespace Veyra::Zentrix::Services::GameTools
