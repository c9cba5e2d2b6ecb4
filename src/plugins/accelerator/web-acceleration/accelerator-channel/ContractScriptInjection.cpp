// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/accelerator-channel/ContractScriptInjection.h"

#include "common/base/system/Ascii.h"
#include "common/base/system/File.h"
#include "plugins/accelerator/user-scripts/records/ScriptUserAgentMatcher.h"

#include <algorithm>
#include <utility>

namespace Veyra::Zentrix::Accelerator {
namespace {

// "*" any run, "?" one character, ASCII letters in any case. Linear in practice: the last "*"
// is the only point returned to, so no input makes it backtrack further.
bool GlobMatches(std::string_view pattern, std::string_view text)
{
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Veyra::Common::Ascii::ToLower(pattern[p]) ==
                                                            Veyra::Common::Ascii::ToLower(text[t]))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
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

std::string_view Trim(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The built file's path inside the cache folder, or empty when the name leaves it.
std::string PathInside(const std::string& folder, std::string relative)
{
    std::replace(relative.begin(), relative.end(), '\\', '/');
    if (folder.empty() || relative.empty() || relative.front() == '/' || relative.find('\0') != std::string::npos) {
        return {};
    }
    std::size_t start = 0;
    while (start <= relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        if (relative.compare(start, end - start, "..") == 0) {
            return {};
        }
        start = end + 1;
    }
    return folder + '/' + relative;
}

std::string ScriptElement(std::int32_t localId, std::string_view source)
{
    std::string element = "<script type=\"text/javascript\" data-lumora-script=\"" + std::to_string(localId) + "\">";
    element.reserve(element.size() + source.size() + 16);
    static constexpr std::string_view End = "</script";
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '<' && i + End.size() <= source.size() &&
            std::equal(End.begin(), End.end(), source.begin() + static_cast<std::ptrdiff_t>(i), [](char a, char b) {
                return Veyra::Common::Ascii::ToLower(a) == Veyra::Common::Ascii::ToLower(b);
            })) {
            element += "<\\";
            continue;
        }
        element += source[i];
    }
    element += "\n</script>";
    return element;
}

} // namespace

ContractScriptInjection::ContractScriptInjection(std::string cacheFolder)
    : cacheFolder_(std::move(cacheFolder)), state_(std::make_shared<State>())
{
}

bool ContractScriptInjection::RuleMatches(std::string_view rule, std::string_view host, std::string_view target)
{
    rule = Trim(rule);
    if (rule.empty()) {
        return false;
    }
    if (rule == "*") {
        return true;
    }
    if (rule.find('/') == std::string_view::npos) {
        return GlobMatches(rule, host);
    }
    for (const std::string_view scheme : {std::string_view("https://"), std::string_view("http://")}) {
        std::string address;
        address.reserve(scheme.size() + host.size() + target.size());
        address.append(scheme).append(host).append(target.empty() ? std::string_view("/") : target);
        if (GlobMatches(rule, address)) {
            return true;
        }
    }
    return false;
}

ContractScriptInjection::LoadReport
ContractScriptInjection::Configure(const Plugins::Accelerator::ReverseProxySettings& settings)
{
    auto state = std::make_shared<State>();
    LoadReport report;
    if (settings.IsEnableScript && settings.Scripts) {
        std::size_t total = 0;
        for (const WebService::ScriptIPCDTO& dto : *settings.Scripts) {
            const std::string name = dto.CachePath.value_or(std::string());
            const std::string label = "Script " + std::to_string(dto.LocalId) + " ('" + name + "')";
            const std::string path = PathInside(cacheFolder_, name);
            if (path.empty()) {
                report.Problems.push_back(label + " is left out: its file is not inside the script cache");
                continue;
            }
            Common::RegularFileOptions options;
            options.MaxSize = MaxScriptBytes;
            Common::FileResult<std::string> source = Common::ReadRegularFile(path, options);
            if (!source) {
                report.Problems.push_back(label + " is left out: " + source.Error().Message);
                continue;
            }
            if (total + source.Value().size() > MaxTotalBytes) {
                report.Problems.push_back(label + " is left out: the scripts together are larger than 16 MiB");
                continue;
            }
            total += source.Value().size();
            Script script;
            script.LocalId = dto.LocalId;
            script.Order = dto.Order;
            if (dto.MatchDomainNamesArray) {
                for (const auto& rule : *dto.MatchDomainNamesArray) {
                    std::vector<std::string> parts = WebService::SplitValues(rule);
                    script.Match.insert(script.Match.end(), parts.begin(), parts.end());
                }
            }
            script.Exclude = WebService::SplitValues(dto.ExcludeDomainNames);
            script.Element = ScriptElement(dto.LocalId, source.Value());
            state->Scripts.push_back(std::move(script));
            ++report.Loaded;
        }
        std::stable_sort(state->Scripts.begin(), state->Scripts.end(),
                         [](const Script& a, const Script& b) { return a.Order < b.Order; });
    }
    state->ScopeMode = static_cast<std::uint8_t>(settings.ScriptInjectScopeMode);
    state->Presets = static_cast<std::uint32_t>(settings.ScriptUserAgentPresets);
    state->CustomRules =
        Plugins::Accelerator::ScriptUserAgentMatcher::ParseCustomRules(settings.ScriptCustomUserAgents);
    state->OnlySteamBrowser = settings.IsOnlyWorkSteamBrowser;
    std::lock_guard lock(mutex_);
    state_ = std::move(state);
    return report;
}

std::string ContractScriptInjection::MarkupFor(const InjectionRequest& request)
{
    std::shared_ptr<const State> state;
    {
        std::lock_guard lock(mutex_);
        state = state_;
    }
    if (state->Scripts.empty()) {
        return {};
    }
    const std::optional<std::string> agent =
        request.UserAgent.empty() ? std::nullopt : std::optional<std::string>(std::string(request.UserAgent));
    if (!Plugins::Accelerator::ScriptUserAgentMatcher::Evaluate(agent, state->ScopeMode, state->Presets,
                                                                &state->CustomRules, state->OnlySteamBrowser)
             .IsMatch) {
        return {};
    }
    const auto matches = [&](const std::vector<std::string>& rules) {
        return std::any_of(rules.begin(), rules.end(),
                           [&](const std::string& rule) { return RuleMatches(rule, request.Host, request.Target); });
    };
    std::string markup;
    for (const Script& script : state->Scripts) {
        if (matches(script.Match) && !matches(script.Exclude)) {
            markup += script.Element;
        }
    }
    return markup;
}

} // namespace Veyra::Zentrix::Accelerator
