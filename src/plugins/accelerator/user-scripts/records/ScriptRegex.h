// SPDX-License-Identifier: GPL-3.0-or-later
// A PCRE2 expression for rules and page texts from outside: UTF-8 (invalid bytes never match),
// no JIT, and a bounded match. The bound stands in for a wall-clock time-out: the match and depth
// limits cut a pathological pattern off after a fixed amount of work, and a cut-off counts as no
// match. A compiled expression is immutable; matching is safe from several threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Veyra::Zentrix::Plugins::Accelerator {

class ScriptRegex
{
public:
    enum Options : std::uint32_t {
        None = 0,
        IgnoreCase = 1,
        Multiline = 2,
        Singleline = 4,
    };
    // The work bounds of one match (PCRE2 match and depth limits).
    static constexpr std::uint32_t MatchLimit = 200000;
    static constexpr std::uint32_t DepthLimit = 5000;

    // Throws std::invalid_argument with the engine's message for an invalid pattern.
    ScriptRegex(std::string_view pattern, std::uint32_t options);
    ~ScriptRegex();
    ScriptRegex(const ScriptRegex&) = delete;
    ScriptRegex& operator=(const ScriptRegex&) = delete;

    enum class Outcome : std::uint8_t { Match, NoMatch, LimitReached };
    struct Found {
        std::size_t Offset = 0;
        std::size_t Length = 0;
        std::string Group; // the named group asked for, when it matched
    };

    // Searches from `start`; a cut-off or an engine error is reported as LimitReached.
    Outcome Search(std::string_view subject, std::size_t start = 0, Found* found = nullptr,
                   const char* groupName = nullptr) const;
    // Search == Match.
    bool IsMatch(std::string_view subject) const { return Search(subject) == Outcome::Match; }

    // The text as a literal pattern.
    static std::string Escape(std::string_view text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
