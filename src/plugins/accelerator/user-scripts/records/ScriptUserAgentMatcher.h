// SPDX-License-Identifier: GPL-3.0-or-later
// The user-agent scope of user scripts: whether scripts are injected into a request with a given
// User-Agent text (ScriptInjectScopeMode and ScriptUserAgentPreset: engine/AcceleratorEnums.h).
// Scope mode 0 injects everywhere; any other mode only into agents that match a
// preset (the Steam built-in browser, Edge, Chrome; they never overlap) or a custom rule. Custom
// rules are stored one per line: "#" comments, "/pattern/flags" expressions (flags i, m, s; none
// means ignore case), wildcard patterns with "*" and "?", and keywords (substring, any case).
// Expressions are bounded (ScriptRegex), and a rule that fails to build or is cut off never
// matches. Pure functions except the wildcard cache, which is locked; any thread.
#pragma once

#include "plugins/accelerator/user-scripts/records/ScriptRegex.h"
#include "plugins/accelerator/web-acceleration/records/AcceleratorEnums.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

class ScriptUserAgentMatcher
{
public:
    ScriptUserAgentMatcher() = delete;

    struct Evaluation {
        bool IsMatch = false;
        std::optional<std::string> Label; // "All", "SteamBrowser", "Edge", "Chrome" or the rule
    };

    static std::vector<std::string> ParseCustomRules(const std::optional<std::string>& text);
    // Whether a typed rule may be added; `normalized` is what to store, `error` what to show.
    static bool TryValidateCustomRule(const std::optional<std::string>& input, std::string& normalized,
                                      std::optional<std::string>& error);
    static Evaluation Evaluate(const std::optional<std::string>& userAgent, std::uint8_t scopeMode,
                               std::uint32_t presets, const std::vector<std::string>* customRules,
                               bool onlySteamBrowser);
    static bool MatchesRule(std::string_view userAgent, std::string_view rule);
    // The expression of a "/pattern/flags" rule; std::invalid_argument for an invalid one.
    static std::shared_ptr<const ScriptRegex> CreateRegex(std::string_view rule);
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
