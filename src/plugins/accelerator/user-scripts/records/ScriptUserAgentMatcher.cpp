// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/records/ScriptUserAgentMatcher.h"

#include "plugins/accelerator/user-scripts/records/ScriptStrings.h"
#include "plugins/accelerator/user-scripts/records/UnicodeText.h"

#include "common/base/system/Ascii.h"

#include <map>
#include <mutex>
#include <set>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

// Decides whether a User-Agent text falls into the scope chosen for user scripts, and which preset
// or rule made it match. Evaluate handles the scope mode first, then the browser presets, then the
// custom rules in list order through MatchesRule. ParseCustomRules turns the stored text into that
// list, and TryValidateCustomRule checks a single rule before it is stored; validation and
// matching both build slash expressions with CreateRegex. Compiled wildcard rules are kept in one
// locked cache for the whole process.
constexpr std::string_view SteamToken = "Valve Steam";
constexpr std::string_view EdgeTokens[] = {"Edg/", "EdgA/", "EdgiOS/", "Edge/"};
constexpr std::string_view ChromeTokens[] = {"Chrome/", "CriOS/"};
// Browsers and shells built on Chromium usually carry a "Chrome/" token too, so the Chrome preset
// has to rule them out by their own tokens.
constexpr std::string_view NotChromeTokens[] = {"OPR/",       "Opera",           "Vivaldi/",
                                                "YaBrowser/", "SamsungBrowser/", "Electron/"};

template <std::size_t N>
bool ContainsAny(std::string_view text, const std::string_view (&tokens)[N])
{
    for (const auto token : tokens) {
        if (Text::ContainsIgnoreCase(text, token))
            return true;
    }
    return false;
}

// Wildcard expressions by pattern; bounded so that a flood of distinct rules cannot grow it.
class WildcardCache
{
public:
    // Translates "*" to ".*" and "?" to "." and escapes all else, so the dot in "Chrome/1?.*"
    // stays a literal dot while the "?" stands for one character. No anchors are added. The lock
    // is held while building, so two threads do not compile the same rule twice.
    std::shared_ptr<const ScriptRegex> Get(std::string_view rule)
    {
        std::lock_guard lock(mutex_);
        const auto it = cache_.find(std::string(rule));
        if (it != cache_.end())
            return it->second;
        std::string pattern;
        for (const char c : rule) {
            if (c == '*')
                pattern += ".*";
            else if (c == '?')
                pattern += ".";
            else
                pattern += ScriptRegex::Escape(std::string_view(&c, 1));
        }
        auto regex = std::make_shared<const ScriptRegex>(pattern, ScriptRegex::IgnoreCase);
        // Empties the whole cache at 256 entries instead of choosing one to drop. Expressions
        // already handed out stay alive through their shared pointers.
        if (cache_.size() >= 256)
            cache_.clear();
        cache_.emplace(std::string(rule), regex);
        return regex;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const ScriptRegex>, std::less<>> cache_;
};

WildcardCache& Wildcards()
{
    static WildcardCache cache;
    return cache;
}

} // namespace

std::vector<std::string> ScriptUserAgentMatcher::ParseCustomRules(const std::optional<std::string>& text)
{
    std::vector<std::string> rules;
    if (!text)
        return rules;
    std::size_t start = 0;
    const std::string_view all(*text);
    std::set<std::string_view, Common::Ascii::IgnoreCaseLess> seen; // views into *text
    // The start may equal the size when the text ends in a line break; the last piece is then
    // empty and is dropped. The same happens between the "\r" and "\n" of one line end.
    while (start <= all.size()) {
        const std::size_t end = all.find_first_of("\r\n", start);
        const std::string_view piece =
            Text::Trim(all.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        // Duplicates are found without regard to case and the first spelling wins: "Firefox",
        // "#note", "firefox" on three lines give just "Firefox".
        if (!piece.empty() && piece[0] != '#' && seen.insert(piece).second)
            rules.emplace_back(piece);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return rules;
}

// Expects a rule that starts with "/", which both callers check; the first character is dropped
// untested. The last slash ends the pattern, so slashes inside it need no escape: "/a/b/i" has its
// last slash at 4, giving the pattern "a/b" and the flag "i".
std::shared_ptr<const ScriptRegex> ScriptUserAgentMatcher::CreateRegex(std::string_view rule)
{
    const std::size_t last = rule.rfind('/');
    // Rejects a rule without a closing slash and the empty pattern "//", where the last slash is
    // at 1.
    if (last == std::string_view::npos || last <= 1)
        throw std::invalid_argument(std::string(rule));
    std::uint32_t options = ScriptRegex::None;
    const std::string_view flags = rule.substr(last + 1);
    // Ignoring case is the default for a rule without flags only: "/x/" ignores case, but "/x/m"
    // respects it unless "i" is added.
    if (flags.empty())
        options |= ScriptRegex::IgnoreCase;
    for (const char flag : flags) {
        if (flag == 'i')
            options |= ScriptRegex::IgnoreCase;
        else if (flag == 'm')
            options |= ScriptRegex::Multiline;
        else if (flag == 's')
            options |= ScriptRegex::Singleline;
        else
            throw std::invalid_argument(std::string(rule));
    }
    return std::make_shared<const ScriptRegex>(rule.substr(1, last - 1), options);
}

bool ScriptUserAgentMatcher::TryValidateCustomRule(const std::optional<std::string>& input, std::string& normalized,
                                                   std::optional<std::string>& error)
{
    normalized = input ? std::string(Text::Trim(*input)) : std::string();
    error.reset();
    // ParseCustomRules would skip an empty line or a comment and would split a text with a line
    // break into several rules, so none of these can be stored as one rule.
    if (normalized.empty() || normalized[0] == '#' || normalized.find_first_of("\r\n") != std::string::npos) {
        error = ScriptStrings::Get("Script_Settings_CustomUaPlaceholder");
        return false;
    }
    if (normalized[0] == '/') {
        try {
            // Built just to see whether it throws; the expression itself is discarded. Wildcards
            // and keywords need no such trial.
            CreateRegex(normalized);
        } catch (const std::invalid_argument& failure) {
            error = ScriptStrings::Format("Script_Settings_CustomUaInvalidRegex", failure.what());
            return false;
        }
    }
    return true;
}

bool ScriptUserAgentMatcher::MatchesRule(std::string_view userAgent, std::string_view rule)
{
    // The blank test also protects the access to the first character of an empty rule.
    if (Text::IsBlank(rule) || rule[0] == '#')
        return false;
    try {
        // The slash form is tested before the wildcards because expressions often contain "*" and
        // "?" themselves.
        if (rule[0] == '/')
            return CreateRegex(rule)->IsMatch(userAgent);
        if (rule.find_first_of("*?") == std::string_view::npos)
            return Text::ContainsIgnoreCase(userAgent, rule);
        return Wildcards().Get(rule)->IsMatch(userAgent);
    } catch (const std::invalid_argument&) {
        // A rule that cannot be built counts as no match, so the remaining rules of the list still
        // get their turn.
        return false;
    }
}

ScriptUserAgentMatcher::Evaluation ScriptUserAgentMatcher::Evaluate(const std::optional<std::string>& userAgent,
                                                                    std::uint8_t scopeMode, std::uint32_t presets,
                                                                    const std::vector<std::string>* customRules,
                                                                    bool onlySteamBrowser)
{
    const bool hasRules = customRules && !customRules->empty();
    if (scopeMode == 0) {
        // Mode 0 accepts a request even without a User-Agent, since it returns before the agent is
        // looked at. The exception is onlySteamBrowser with neither presets nor rules: it is then
        // handled as if the Steam preset alone were chosen.
        if (!onlySteamBrowser || presets != 0 || hasRules)
            return {true, std::string("All")};
        presets = static_cast<std::uint32_t>(ScriptUserAgentPreset::SteamBrowser);
    }
    if (!userAgent || userAgent->empty())
        return {};
    const std::string_view agent(*userAgent);
    const bool steam = Text::ContainsIgnoreCase(agent, SteamToken);
    // Edge agents also contain "Chrome/", so this result is needed below to keep them out of the
    // Chrome preset. With Chrome alone chosen, an agent with "Chrome/1 Edg/1" matches no preset,
    // though a custom rule may still accept it.
    const bool edge = !steam && ContainsAny(agent, EdgeTokens);
    if (steam && (presets & static_cast<std::uint32_t>(ScriptUserAgentPreset::SteamBrowser)))
        return {true, std::string("SteamBrowser")};
    if (edge && (presets & static_cast<std::uint32_t>(ScriptUserAgentPreset::Edge)))
        return {true, std::string("Edge")};
    if ((presets & static_cast<std::uint32_t>(ScriptUserAgentPreset::Chrome)) && !steam && !edge &&
        ContainsAny(agent, ChromeTokens) && !ContainsAny(agent, NotChromeTokens))
        return {true, std::string("Chrome")};
    if (customRules) {
        for (const auto& rule : *customRules) {
            if (MatchesRule(agent, rule))
                return {true, rule};
        }
    }
    return {};
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
