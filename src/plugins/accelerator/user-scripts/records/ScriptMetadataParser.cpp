// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/records/ScriptMetadataParser.h"

#include "plugins/accelerator/user-scripts/records/ScriptRegex.h"
#include "plugins/accelerator/user-scripts/records/ScriptStrings.h"
#include "plugins/accelerator/user-scripts/records/ScriptVersionComparer.h"
#include "plugins/accelerator/user-scripts/records/UnicodeText.h"

#include "common/base/system/Ascii.h"
#include "common/base/system/RandomText.h"
#include "common/base/texts/TextFamily.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <stdexcept>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

// A wildcard rule tried on one address, with work in step with both: a rule that takes more (one
// whose part after a star nearly matches its own path, gone back to at every byte of it) is taken
// for one that matches, as an expression that gives up is.
bool GlobMatches(std::string_view rule, std::string_view address)
{
    const std::size_t steps = 16 * (rule.size() + address.size()) + 256;
    return Veyra::Common::Ascii::GlobMatchesIgnoreCaseWithin(rule, address, steps).value_or(true);
}

constexpr std::array<std::string_view, 11> PrivilegedGrants = {
    "GM_xmlhttpRequest", "GM.xmlHttpRequest", "unsafeWindow",  "GM_cookie",       "GM.cookie",      "GM_download",
    "GM.download",       "GM_webRequest",     "GM.webRequest", "GM_setClipboard", "GM.setClipboard"};

template <std::size_t N>
bool InSet(std::string_view value, const std::array<std::string_view, N>& set)
{
    return std::any_of(set.begin(), set.end(),
                       [&](std::string_view entry) { return Common::Ascii::EqualsIgnoreCase(entry, value); });
}

// An address made up to probe a rule with: on a host that no script's author can know.
struct ProbeAddress {
    std::string Scheme;
    std::string Host;
    std::string Whole;
};

std::vector<ProbeAddress> MakeProbeAddresses()
{
    std::vector<ProbeAddress> probes;
    constexpr std::array<std::string_view, 6> domains = {"com", "org", "net", "io", "cn", "de"};
    for (std::size_t i = 0; i < domains.size(); ++i) {
        std::string host =
            Common::RandomText::GenerateRandomString(10 + static_cast<int>(i), Common::RandomText::LowerCaseLetters);
        host = (i % 2 == 1 ? "www." : "") + host + '.' + std::string(domains[i]);
        for (const bool secure : {true, false}) {
            ProbeAddress probe;
            probe.Scheme = secure ? "https" : "http";
            probe.Host = host;
            const std::string path =
                secure == (i % 2 == 0)
                    ? std::string("/")
                    : "/" + Common::RandomText::GenerateRandomString(8, Common::RandomText::LowerCaseLetters) +
                          "/index.html?q=1";
            probe.Whole = probe.Scheme + "://" + probe.Host + path;
            probes.push_back(std::move(probe));
        }
    }
    return probes;
}

// Paths the rule names itself: its literal runs that begin with a path's "/" (not one of "://"),
// so that a rule of one path on every host is tried on that path too. An expression's escapes of
// "/", "." and "-" are read as those characters; any other escape ends a run. Four at most.
std::vector<std::string> RulePaths(std::string_view rule, bool expression)
{
    std::string text;
    text.reserve(rule.size());
    for (std::size_t i = 0; i < rule.size(); ++i) {
        if (expression && rule[i] == '\\' && i + 1 < rule.size()) {
            const char escaped = rule[++i];
            text += escaped == '/' || escaped == '.' || escaped == '-' ? escaped : '\0';
        } else {
            text += rule[i];
        }
    }
    const auto inPath = [](char c) {
        return Common::Ascii::IsLower(Common::Ascii::ToLower(c)) || (c >= '0' && c <= '9') || c == '/' || c == '_' ||
               c == '.' || c == '~' || c == '%' || c == '-';
    };
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < text.size() && paths.size() < 4; ++i) {
        const bool pathSlash = text[i] == '/' && (i == 0 || (text[i - 1] != '/' && text[i - 1] != ':')) &&
                               (i + 1 == text.size() || text[i + 1] != '/');
        if (!pathSlash)
            continue;
        std::size_t end = i + 1;
        while (end < text.size() && inPath(text[end]) && !(text[end] == '/' && text[end - 1] == '/'))
            ++end;
        std::string path = text.substr(i, end - i);
        if (path.size() > 1 && std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(std::move(path));
        i = end - 1;
    }
    return paths;
}

// How many of the probes the rule matches; an expression that gives up counts for all of them.
std::size_t ProbesMatched(std::string_view rule, const std::vector<ProbeAddress>& probes)
{
    rule = Text::Trim(rule);
    if (rule.empty())
        return 0;
    if (rule == "*" || Common::Ascii::EqualsIgnoreCase(rule, "<all_urls>"))
        return probes.size();
    if (rule.size() > 2 && rule.front() == '/' && rule.back() == '/') {
        std::optional<ScriptRegex> expression;
        try {
            expression.emplace(rule.substr(1, rule.size() - 2), ScriptRegex::IgnoreCase);
        } catch (const std::invalid_argument&) {
            return 0; // an expression the accelerator cannot read injects nowhere
        }
        const std::vector<std::string> paths = RulePaths(rule.substr(1, rule.size() - 2), true);
        std::size_t matched = 0;
        for (const ProbeAddress& probe : probes) {
            ScriptRegex::Outcome outcome = expression->Search(probe.Whole);
            for (std::size_t i = 0; i < paths.size() && outcome == ScriptRegex::Outcome::NoMatch; ++i)
                outcome = expression->Search(probe.Scheme + "://" + probe.Host + paths[i]);
            if (outcome == ScriptRegex::Outcome::LimitReached)
                return probes.size();
            matched += outcome == ScriptRegex::Outcome::Match ? 1 : 0;
        }
        return matched;
    }
    std::size_t matched = 0;
    if (const std::size_t separator = rule.find("://"); separator != std::string_view::npos) {
        // Where it runs is the scheme's and the host's to say: its path is on every host it names.
        const std::string_view scheme = rule.substr(0, separator);
        std::string_view host = rule.substr(separator + 3);
        host = host.substr(0, host.find('/'));
        if (const std::size_t colon = host.rfind(':');
            colon != std::string_view::npos && host.find(']') == std::string_view::npos)
            host = host.substr(0, colon);
        for (const ProbeAddress& probe : probes)
            matched += GlobMatches(scheme, probe.Scheme) && GlobMatches(host, probe.Host) ? 1 : 0;
        return matched;
    }
    if (rule.find('/') == std::string_view::npos) {
        for (const ProbeAddress& probe : probes)
            matched += GlobMatches(rule, probe.Host) ? 1 : 0;
        return matched;
    }
    const std::vector<std::string> paths = RulePaths(rule, false);
    const auto matchesAddress = [rule](std::string_view scheme, std::string_view address) {
        return GlobMatches(rule, address) || GlobMatches(rule, address.substr(scheme.size() + 3));
    };
    for (const ProbeAddress& probe : probes) {
        bool matches = matchesAddress(probe.Scheme, probe.Whole);
        for (std::size_t i = 0; i < paths.size() && !matches; ++i)
            matches = matchesAddress(probe.Scheme, probe.Scheme + "://" + probe.Host + paths[i]);
        matched += matches ? 1 : 0;
    }
    return matched;
}

// The normalised line: trimmed, leading byte-order marks removed, leading white space removed again.
std::string_view NormaliseLine(std::string_view line)
{
    line = Text::Trim(line);
    while (line.starts_with("\xEF\xBB\xBF"))
        line.remove_prefix(3);
    return Text::TrimStart(line);
}

// The values without repeats (compared exactly), each at its first place.
std::vector<std::string> Distinct(std::vector<std::string> values)
{
    std::vector<std::string> out;
    out.reserve(values.size());
    std::set<std::string_view> seen;
    for (auto& value : values) {
        if (seen.contains(value))
            continue;
        out.push_back(std::move(value));
        seen.insert(out.back()); // out never reallocates: reserved above
    }
    return out;
}

std::string FileNameWithoutExtension(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos)
        name = name.substr(0, dot);
    return std::string(name);
}

std::string Joined(const std::vector<std::string>& values, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0)
            out += separator;
        out += values[i];
    }
    return out;
}

} // namespace

void ScriptMetadata::Add(std::string_view key, std::string_view value)
{
    if (const auto found = index_.find(key); found != index_.end()) {
        entries_[found->second].second.emplace_back(value);
        return;
    }
    index_.emplace(std::string(key), entries_.size());
    entries_.emplace_back(std::string(key), std::vector<std::string>{std::string(value)});
}

const std::vector<std::string>* ScriptMetadata::Find(std::string_view key) const
{
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &entries_[found->second].second;
}

ScriptMetadata ScriptMetadataParser::ReadMetadata(std::string_view content, std::string& headerPreview)
{
    ScriptMetadata map;
    headerPreview.clear();
    std::string preview;
    bool started = false;
    for (const std::string_view line : Text::SplitLines(content)) {
        const std::string_view normalised = NormaliseLine(line);
        const bool comment = normalised.size() >= 2 && normalised.starts_with("//");
        const std::string_view rest = comment ? Text::TrimStart(normalised.substr(2)) : std::string_view();
        if (!started) {
            if (Common::Ascii::EqualsIgnoreCase(rest, "==UserScript==")) {
                started = true;
                preview.append(normalised).append("\r\n");
            }
            continue;
        }
        preview.append(Text::TrimEnd(line)).append("\r\n");
        if (Common::Ascii::EqualsIgnoreCase(rest, "==/UserScript==")) {
            headerPreview = std::string(Text::TrimEnd(preview));
            return map;
        }
        if (comment) {
            if (!rest.starts_with('@'))
                continue;
            std::size_t pos = 1;
            std::size_t space = 0;
            while (pos < rest.size() && (space = Text::WhiteSpaceAt(rest, pos)) == 0)
                ++pos;
            if (pos >= rest.size())
                continue; // a key without a value
            const std::string_view key = rest.substr(1, pos - 1);
            const std::string_view value = Text::Trim(rest.substr(pos + space));
            if (!key.empty() && !value.empty())
                map.Add(key, value);
            continue;
        }
        if (normalised.empty())
            continue;
        map.Clear(); // a statement inside the block: no header at all
        return map;
    }
    map.Clear();
    return map;
}

std::vector<std::string> ScriptMetadataParser::GetValues(const ScriptMetadata& map,
                                                         std::initializer_list<std::string_view> keys)
{
    std::vector<std::string> values;
    for (const auto key : keys) {
        if (const auto* found = map.Find(key))
            values.insert(values.end(), found->begin(), found->end());
    }
    return Distinct(std::move(values));
}

std::string ScriptMetadataParser::GetLocalized(const ScriptMetadata& map, std::string_view key,
                                               const std::vector<std::string>& cultureChain)
{
    for (const auto& culture : cultureChain) {
        if (culture.empty())
            continue;
        if (const auto* found = map.Find(std::string(key) + ":" + culture); found && !found->empty())
            return found->front();
    }
    if (const auto* found = map.Find(key); found && !found->empty())
        return found->front();
    return {};
}

std::string ScriptMetadataParser::FirstNonEmpty(std::initializer_list<const std::optional<std::string>*> candidates)
{
    for (const auto* candidate : candidates) {
        if (candidate && *candidate && !Text::IsBlank(**candidate))
            return **candidate;
    }
    return {};
}

std::vector<std::string> ScriptMetadataParser::CultureChainOf(std::string_view culture)
{
    std::vector<std::string> chain;
    while (!culture.empty()) {
        chain.emplace_back(culture);
        const std::size_t dash = culture.rfind('-');
        if (dash == std::string_view::npos)
            break;
        culture = culture.substr(0, dash);
    }
    return chain;
}

ScriptRecord ScriptMetadataParser::FindExisting(const std::vector<ScriptRecord>* installedScripts,
                                                const std::optional<Common::Guid>& scriptId, std::string_view name,
                                                const std::vector<std::optional<std::string>>& urls)
{
    if (!installedScripts)
        return nullptr;
    const Common::Guid& basics = ScriptExternalLinks::BasicsScriptId();
    const bool wantsBasics = scriptId && *scriptId == basics;
    std::vector<ScriptRecord> candidates;
    for (const auto& script : *installedScripts) {
        if (script && (wantsBasics || !(script->Id && *script->Id == basics)))
            candidates.push_back(script);
    }
    std::vector<HttpUrl> urlSet;
    for (const auto& url : urls) {
        if (auto uri = ScriptUrlResolver::TryGetHttpUri(url))
            urlSet.push_back(std::move(*uri));
    }
    if (scriptId) {
        for (const auto& script : candidates) {
            if (script->Id && *script->Id == *scriptId)
                return script;
        }
    }
    auto inSet = [&](const std::optional<std::string>& link) {
        const auto uri = ScriptUrlResolver::TryGetHttpUri(link);
        return uri && std::any_of(urlSet.begin(), urlSet.end(), [&](const HttpUrl& u) { return u.SameAddress(*uri); });
    };
    for (const auto& script : candidates) {
        if (inSet(script->SourceLink) || inSet(script->DownloadLink) || inSet(script->UpdateLink))
            return script;
    }
    if (!name.empty()) {
        for (const auto& script : candidates) {
            if (script->Name && Common::Ascii::EqualsIgnoreCase(*script->Name, name))
                return script;
        }
    }
    return nullptr;
}

std::vector<std::string> ScriptMetadataParser::BroadRules(const std::vector<std::string>& rules)
{
    if (rules.empty())
        return {};
    const std::vector<ProbeAddress> probes = MakeProbeAddresses();
    std::vector<std::pair<std::size_t, const std::string*>> broad;
    for (const std::string& rule : rules) {
        if (const std::size_t matched = ProbesMatched(rule, probes); matched > 0)
            broad.emplace_back(matched, &rule);
    }
    std::stable_sort(broad.begin(), broad.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> out;
    out.reserve(broad.size());
    for (const auto& entry : broad)
        out.push_back(*entry.second);
    return out;
}

std::vector<ScriptRuleWarning> ScriptMetadataParser::GetWarnings(bool hasHeader,
                                                                 const std::vector<std::string>& effectiveMatchRules,
                                                                 const std::vector<std::string>& grants,
                                                                 std::string_view updateUrl,
                                                                 std::string_view downloadUrl)
{
    std::vector<ScriptRuleWarning> warnings;
    if (!hasHeader) {
        warnings.push_back({ScriptRuleWarningSeverity::Critical,
                            ScriptStrings::Get("Script_Inspect_Warn_NoHeaderTitle"),
                            ScriptStrings::Get("Script_Inspect_Warn_NoHeaderDetail")});
    }
    if (effectiveMatchRules.empty()) {
        warnings.push_back({ScriptRuleWarningSeverity::Warning, ScriptStrings::Get("Script_Inspect_Warn_NoMatchTitle"),
                            ScriptStrings::Get("Script_Inspect_Warn_NoMatchDetail")});
    } else if (!BroadRules(effectiveMatchRules).empty()) {
        warnings.push_back({ScriptRuleWarningSeverity::Warning,
                            ScriptStrings::Get("Script_Inspect_Warn_BroadMatchTitle"),
                            ScriptStrings::Get("Script_Inspect_Warn_BroadMatchDetail")});
    }
    // Each privileged grant named once, however many letter cases the header spells it in.
    std::vector<std::string> flagged;
    std::set<std::string_view, Common::Ascii::IgnoreCaseLess> named;
    for (const auto& grant : grants) {
        if (InSet(grant, PrivilegedGrants) && named.insert(grant).second)
            flagged.push_back(grant);
    }
    if (!flagged.empty()) {
        warnings.push_back({ScriptRuleWarningSeverity::Warning,
                            ScriptStrings::Get("Script_Inspect_Warn_HighPrivGrantTitle"),
                            ScriptStrings::Format("Script_Inspect_Warn_HighPrivGrantDetail",
                                                  Joined(flagged, ScriptStrings::Get("Format_ListSeparator")))});
    }
    if (!ScriptUrlResolver::TryGetHttpUri(updateUrl) && !ScriptUrlResolver::TryGetHttpUri(downloadUrl)) {
        warnings.push_back({ScriptRuleWarningSeverity::Info, ScriptStrings::Get("Script_Inspect_Warn_NoUpdateUrlTitle"),
                            ScriptStrings::Get("Script_Inspect_Warn_NoUpdateUrlDetail")});
    }
    return warnings;
}

ScriptInspectionResult ScriptMetadataParser::Parse(std::string_view content, const Options& options)
{
    ScriptInspectionResult result;
    std::string preview;
    const ScriptMetadata map = ReadMetadata(content, preview);
    result.HasUserScriptHeader = !preview.empty();
    const std::vector<std::string> chain = options.Culture ? *options.Culture : Common::Texts::UICulture::Chain();
    const auto* existing = options.ExistingScript.get();
    const auto* resolved = options.ResolvedUrl ? &*options.ResolvedUrl : nullptr;
    auto single = [&](std::initializer_list<std::string_view> keys) -> std::optional<std::string> {
        const auto values = GetValues(map, keys);
        return values.empty() ? std::string() : values.front();
    };
    const std::optional<std::string> none;

    result.Name = GetLocalized(map, "name", chain);
    if (result.Name.empty()) {
        if (existing && existing->Name)
            result.Name = *existing->Name;
        else if (options.SourceFilePath)
            result.Name = FileNameWithoutExtension(*options.SourceFilePath);
    }
    const auto version = single({"version"});
    result.Version = FirstNonEmpty({&version, existing ? &existing->Version : &none});
    const auto author = single({"author"});
    result.Author = FirstNonEmpty({&author, existing ? &existing->AuthorName : &none});
    const std::optional<std::string> description = GetLocalized(map, "description", chain);
    result.Description = FirstNonEmpty({&description, existing ? &existing->Describe : &none});
    result.Namespace = single({"namespace"}).value_or(std::string());
    const auto icon = single({"icon", "icon64", "iconURL"});
    result.IconUrl = FirstNonEmpty({&icon, existing ? &existing->IconUrl : &none});
    const auto homepage = [&] {
        for (const auto key : {"homepageURL", "homepage", "website", "source"}) {
            if (const auto* found = map.Find(key); found && !found->empty())
                return std::optional<std::string>(found->front());
        }
        return std::optional<std::string>();
    }();
    result.HomepageUrl = FirstNonEmpty(
        {&homepage, resolved ? &resolved->SourcePageUrl : &none, existing ? &existing->SourceLink : &none});
    const auto download = single({"downloadURL"});
    const std::optional<std::string> resolvedDownload = resolved ? std::optional(resolved->DownloadUrl) : none;
    result.DownloadUrl = FirstNonEmpty({&download, &resolvedDownload, existing ? &existing->DownloadLink : &none});
    const auto update = single({"updateURL"});
    result.UpdateUrl = FirstNonEmpty({&update, existing ? &existing->UpdateLink : &none});
    result.RunAt = single({"run-at"}).value_or(std::string());

    result.ExistingScript = options.ExistingScript;
    if (!result.ExistingScript) {
        result.ExistingScript = FindExisting(options.InstalledScripts, options.ScriptId, result.Name,
                                             {result.HomepageUrl, result.DownloadUrl, result.UpdateUrl,
                                              resolved ? std::optional(resolved->OriginalInputUrl) : none,
                                              resolved ? resolved->SourcePageUrl : none, resolvedDownload});
    }
    if (resolved)
        result.SourceKind = resolved->SourceKind;
    else if (!options.ExistingScript && options.SourceFilePath)
        result.SourceKind = ScriptSourceKind::LocalFile;
    else
        result.SourceKind = ScriptUrlResolver::Classify(
            options.ExistingScript.get(),
            std::vector<std::optional<std::string>>{result.DownloadUrl, result.UpdateUrl, result.HomepageUrl});

    result.MatchRules = GetValues(map, {"match"});
    result.IncludeRules = GetValues(map, {"include"});
    std::vector<std::string> effective = result.MatchRules;
    effective.insert(effective.end(), result.IncludeRules.begin(), result.IncludeRules.end());
    result.EffectiveMatchRules = Distinct(std::move(effective));
    result.ContentByteLength = static_cast<std::int64_t>(content.size());
    result.HeaderPreview = preview;
    result.RawContent = std::string(content);
    result.SourceFilePath = options.SourceFilePath;
    result.SourcePageUrl = resolved ? resolved->SourcePageUrl : std::nullopt;
    result.SourceOriginLabel = resolved && !resolved->SourceLabel.empty()
                                   ? resolved->SourceLabel
                                   : ScriptExternalLinks::GetSourceLabel(result.SourceKind);
    result.ExcludeRules = GetValues(map, {"exclude", "exclude-match"});
    result.Grants = GetValues(map, {"grant"});
    result.Connects = GetValues(map, {"connect"});
    result.Requires = GetValues(map, {"require"});
    result.Warnings = GetWarnings(result.HasUserScriptHeader, result.EffectiveMatchRules, result.Grants,
                                  result.UpdateUrl, result.DownloadUrl);
    result.IsUpgrade = result.ExistingScript && ScriptVersionComparer::Compare(std::optional(result.Version),
                                                                               result.ExistingScript->Version) > 0;
    return result;
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
