// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/accelerator-channel/ContractScriptInjection.h"

#include "common/base/system/Ascii.h"
#include "common/base/system/File.h"
#include "common/base/system/Utf16.h"
#include "plugins/accelerator/user-scripts/records/ScriptInspection.h"
#include "plugins/accelerator/user-scripts/records/ScriptUserAgentMatcher.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace Veyra::Zentrix::Accelerator {

// The script manager refuses and the start leaves out what this side would not read.
static_assert(ContractScriptInjection::MaxScriptBytes == Plugins::Accelerator::MaxInjectedScriptBytes);
static_assert(ContractScriptInjection::MaxTotalBytes == Plugins::Accelerator::MaxInjectedScriptsBytes);

namespace {

constexpr auto GlobMatches = &Veyra::Common::Ascii::GlobMatchesIgnoreCase;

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

// A JavaScript string literal of `text` (UTF-8) that cannot end a script element or a line
// early, and reads the same in a page of any charset: it is pure ASCII, every other character
// written as its UTF-16 escapes (a pair of them beyond U+FFFF), a byte that is no UTF-8 as
// U+FFFD.
std::string JsString(std::string_view text)
{
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (const char16_t unit : Veyra::Common::Utf16::FromUtf8(text)) {
        if (unit == u'"' || unit == u'\\') {
            out += '\\';
            out += static_cast<char>(unit);
        } else if (unit < 0x20 || unit >= 0x7f || unit == u'<' || unit == u'>' || unit == u'&') {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(unit));
            out += code;
        } else {
            out += static_cast<char>(unit);
        }
    }
    return out + '"';
}

std::string JsArray(const std::vector<std::string>& values)
{
    std::string out = "[";
    for (const std::string& value : values) {
        out += (out.size() > 1 ? "," : "") + JsString(value);
    }
    return out + ']';
}

// An API name a script can call: GM_name, GM.name or unsafeWindow.
bool IsApiName(std::string_view name)
{
    if (name == "unsafeWindow") {
        return true;
    }
    std::string_view rest;
    if (name.starts_with("GM_") || name.starts_with("GM.")) {
        rest = name.substr(3);
    }
    return !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// The text one script runs as: its own, wrapped to run when its "@run-at" asks, inside what its
// grants give it.
std::string ScriptText(std::string_view source, ContractScriptInjection::RunAt runAt, const std::string& prelude,
                       const std::string& call)
{
    std::string text;
    text.reserve(prelude.size() + source.size() + call.size() + 200);
    // Run once the document is parsed (and, for idle, once the task that parsed it is done).
    using RunAt = ContractScriptInjection::RunAt;
    if (runAt != RunAt::DocumentStart) {
        text += runAt == RunAt::DocumentEnd ? "(function(){var lumoraRun=function(){\n"
                                            : "(function(){var lumoraRun=function(){setTimeout(function(){\n";
    }
    text += prelude;
    text += source;
    text += call;
    if (runAt != RunAt::DocumentStart) {
        text += runAt == RunAt::DocumentEnd ? "\n};" : "\n},0);};";
        text += "if(document.readyState==='loading'){document.addEventListener('DOMContentLoaded',lumoraRun,"
                "{once:true});}else{lumoraRun();}})();";
    }
    return text;
}

// The one script element that runs a page's scripts, in order. The page's parser never sees a
// script's own text: the element's body holds each as a string literal with every "<", ">" and
// "&" written as an escape, so nothing in it ("</script", "<!--", "<script" and the like) can
// change how the page around it parses. The body hands each text to a script element of its
// own, made through the DOM, which runs it at once where it is inserted (an error in one stops
// no other), with the nonce the proxy gave the element (which the page's content security
// policy then lets run). A page that takes script text only through Trusted Types gets it
// through one policy of ours, made once for the page (the proxy adds its name to the page's
// list).
std::string LoaderElement(const std::string& ids, const std::string& calls)
{
    std::string element;
    element.reserve(ids.size() + calls.size() + 600);
    element += "<script type=\"text/javascript\" data-lumora-script=\"";
    element += ids;
    element += "\">(function(){var p=null;try{if(window.trustedTypes&&trustedTypes.createPolicy){"
               "p=trustedTypes.createPolicy(\"";
    element += ScriptTrustedTypesPolicy;
    element += "\",{createScript:function(s){return s;}});}}catch(e){}var n=document.currentScript;"
               "var r=function(t){var s=document.createElement(\"script\");if(n&&n.nonce){s.nonce=n.nonce;}"
               "s.textContent=p?p.createScript(t):t;(document.head||document.documentElement).appendChild(s);"
               "s.remove();};";
    element += calls;
    element += "})();\n</script>";
    return element;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return Veyra::Common::Ascii::ToLower(x) == Veyra::Common::Ascii::ToLower(y);
           });
}

// "*.example.com" (that name and its subdomains), "*" (any), or a pattern for the host.
bool HostPatternMatches(std::string_view pattern, std::string_view host)
{
    if (pattern == "*") {
        return true;
    }
    if (pattern.starts_with("*.")) {
        const std::string_view domain = pattern.substr(2);
        if (domain.find_first_of("*?") == std::string_view::npos) {
            return EqualsIgnoringCase(domain, host) ||
                   (host.size() > domain.size() && host[host.size() - domain.size() - 1] == '.' &&
                    EqualsIgnoringCase(domain, host.substr(host.size() - domain.size())));
        }
    }
    return GlobMatches(pattern, host);
}

} // namespace

ContractScriptInjection::ContractScriptInjection(std::string cacheFolder)
    : cacheFolder_(std::move(cacheFolder)), state_(std::make_shared<State>())
{
}

ContractScriptInjection::Rule ContractScriptInjection::Compile(std::string_view text)
{
    Rule rule;
    rule.Text = std::string(Trim(text));
    if (rule.Text.size() > 2 && rule.Text.front() == '/' && rule.Text.back() == '/') {
        auto expression = std::make_shared<QRegularExpression>(
            QString::fromUtf8(rule.Text.data() + 1, static_cast<qsizetype>(rule.Text.size() - 2)),
            QRegularExpression::CaseInsensitiveOption);
        // A broken expression matches nothing.
        rule.Expression = std::move(expression);
    }
    return rule;
}

bool ContractScriptInjection::Matches(const Rule& rule, std::string_view scheme, std::string_view host,
                                      std::string_view target)
{
    const std::string_view text = rule.Text;
    if (text.empty()) {
        return false;
    }
    if (text == "*" || text == "<all_urls>") {
        return true;
    }
    const std::string_view path = target.empty() ? std::string_view("/") : target;
    std::string address;
    address.reserve(scheme.size() + 3 + host.size() + path.size());
    address.append(scheme).append("://").append(host).append(path);
    if (rule.Expression) {
        return rule.Expression->isValid() &&
               rule.Expression->match(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())))
                   .hasMatch();
    }
    if (const std::size_t separator = text.find("://"); separator != std::string_view::npos) {
        // scheme://host/path: the scheme as written ("*" for both), the host with "*." for the
        // name and its subdomains, the path as a pattern.
        const std::string_view ruleScheme = text.substr(0, separator);
        const std::string_view rest = text.substr(separator + 3);
        const std::size_t slash = rest.find('/');
        const std::string_view ruleHost = rest.substr(0, slash);
        const std::string_view rulePath = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
        const bool schemeMatches =
            ruleScheme == "*" ? (scheme == "http" || scheme == "https") : GlobMatches(ruleScheme, scheme);
        if (!schemeMatches) {
            return false;
        }
        // A port in the pattern's host is no part of the page's name here.
        std::string_view hostOnly = ruleHost;
        if (const std::size_t colon = hostOnly.rfind(':');
            colon != std::string_view::npos && hostOnly.find(']') == std::string_view::npos) {
            hostOnly = hostOnly.substr(0, colon);
        }
        return HostPatternMatches(hostOnly, host) && GlobMatches(rulePath, path);
    }
    if (text.find('/') != std::string_view::npos) {
        return GlobMatches(text, address) || GlobMatches(text, address.substr(scheme.size() + 3));
    }
    return GlobMatches(text, host);
}

bool ContractScriptInjection::RuleMatches(std::string_view rule, std::string_view scheme, std::string_view host,
                                          std::string_view target)
{
    return Matches(Compile(rule), scheme, host, target);
}

std::vector<std::string> ContractScriptInjection::HeaderValues(std::string_view source, std::string_view key)
{
    std::vector<std::string> values;
    const std::size_t begin = source.find("==UserScript==");
    if (begin == std::string_view::npos) {
        return values;
    }
    const std::size_t end = source.find("==/UserScript==", begin);
    std::string_view header =
        source.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
    while (!header.empty()) {
        const std::size_t lineEnd = std::min(header.find('\n'), header.size());
        std::string_view line = Trim(header.substr(0, lineEnd));
        header.remove_prefix(std::min(lineEnd + 1, header.size()));
        if (!line.starts_with("//")) {
            continue;
        }
        line = Trim(line.substr(2));
        if (line.size() <= key.size() + 1 || line.front() != '@' ||
            !EqualsIgnoringCase(line.substr(1, key.size()), key) ||
            (line[key.size() + 1] != ' ' && line[key.size() + 1] != '\t')) {
            continue;
        }
        values.emplace_back(Trim(line.substr(key.size() + 1)));
    }
    return values;
}

ContractScriptInjection::RunAt ContractScriptInjection::RunAtOf(std::string_view source)
{
    const std::vector<std::string> values = HeaderValues(source, "run-at");
    if (values.empty()) {
        return RunAt::DocumentIdle;
    }
    const std::string& value = values.front();
    if (EqualsIgnoringCase(value, "document-start")) {
        return RunAt::DocumentStart;
    }
    if (EqualsIgnoringCase(value, "document-end") || EqualsIgnoringCase(value, "document-body")) {
        return RunAt::DocumentEnd;
    }
    return RunAt::DocumentIdle;
}

ContractScriptInjection::Granted ContractScriptInjection::GrantedApis(std::string_view source,
                                                                      const WebService::ScriptIPCDTO& dto)
{
    const auto texts = [](const WebService::List<WebService::Text>& list) {
        std::vector<std::string> values;
        for (const WebService::Text& value : list.value_or(std::vector<WebService::Text>())) {
            if (value && !Trim(*value).empty()) {
                values.emplace_back(Trim(*value));
            }
        }
        return values;
    };
    Granted granted;
    const std::vector<std::string> grants = texts(dto.Grants);
    // Each name once, in the order first asked for (the order of the wrapper's parameters).
    std::vector<std::string> names;
    std::unordered_set<std::string_view> seen;
    for (const std::string& grant : grants) {
        if (IsApiName(grant) && seen.insert(grant).second) {
            names.push_back(grant);
        }
    }
    if (names.empty()) {
        return granted; // "none", or only what every page has (window.close and the like)
    }
    const std::vector<std::string> name = HeaderValues(source, "name");
    const std::vector<std::string> version = HeaderValues(source, "version");
    std::string& prelude = granted.Prelude;
    prelude = "(function(){var lumoraInfo={script:{name:" + JsString(name.empty() ? "" : name.front()) +
              ",version:" + JsString(version.empty() ? "" : version.front()) + ",grant:" + JsArray(grants) +
              ",connects:" + JsArray(texts(dto.Connects)) +
              "},scriptHandler:\"Lumora\",version:\"1\"};"
              "var lumoraError=function(n){return new Error(n+\" is not available to scripts the accelerator "
              "injects\");};var lumoraMissing=function(n){return function(){throw lumoraError(n);};};"
              "var lumoraAddStyle=function(css){var e=document.createElement(\"style\");e.textContent=String(css);"
              "(document.head||document.documentElement).appendChild(e);return e;};"
              "var lumoraGM={info:lumoraInfo};";
    std::string parameters = "GM_info,GM";
    std::string arguments = "lumoraInfo,lumoraGM";
    for (const std::string& api : names) {
        if (api == "GM_info" || api == "GM.info") {
            continue;
        }
        if (api.starts_with("GM.")) {
            const std::string member = api.substr(3);
            prelude +=
                "lumoraGM." + member + "=" +
                (member == "addStyle" ? std::string("function(css){return Promise.resolve(lumoraAddStyle(css));}")
                                      : "function(){return Promise.reject(lumoraError(" + JsString(api) + "));}") +
                ";";
            if (member != "addStyle") {
                granted.Unavailable.push_back(api);
            }
            continue;
        }
        parameters += "," + api;
        if (api == "unsafeWindow") {
            arguments += ",window";
        } else if (api == "GM_addStyle") {
            arguments += ",lumoraAddStyle";
        } else {
            arguments += ",lumoraMissing(" + JsString(api) + ")";
            granted.Unavailable.push_back(api);
        }
    }
    prelude += "(function(" + parameters + "){\n";
    granted.Call = "\n}).call(window," + arguments + ");})();";
    return granted;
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
            std::string shown = name;
            std::replace(shown.begin(), shown.end(), '\\', '/');
            const std::string label = "Script " + std::to_string(dto.LocalId) + " ('" + shown + "')";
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
                    // One rule each; an expression is taken whole (";" may be part of it).
                    const std::string text = rule.value_or(std::string());
                    const std::string_view whole = Trim(text);
                    if (whole.size() > 2 && whole.front() == '/' && whole.back() == '/') {
                        script.Match.push_back(Compile(whole));
                        continue;
                    }
                    for (const std::string& part : WebService::SplitValues(rule)) {
                        script.Match.push_back(Compile(part));
                    }
                }
            }
            for (const std::string& part : WebService::SplitValues(dto.ExcludeDomainNames)) {
                script.Exclude.push_back(Compile(part));
            }
            for (const std::vector<Rule>* rules : {&script.Match, &script.Exclude}) {
                for (const Rule& rule : *rules) {
                    if (rule.Expression && !rule.Expression->isValid()) {
                        report.Problems.push_back(label + ": the rule '" + rule.Text +
                                                  "' is no valid expression and matches nothing");
                    }
                }
            }
            const Granted granted = GrantedApis(source.Value(), dto);
            if (!granted.Unavailable.empty()) {
                std::string names;
                for (const std::string& api : granted.Unavailable) {
                    names += (names.empty() ? "" : ", ") + api;
                }
                report.Problems.push_back(label + " asks for " + names +
                                          ", which the page cannot give it: calling them fails with a message");
            }
            script.Literal =
                JsString(ScriptText(source.Value(), RunAtOf(source.Value()), granted.Prelude, granted.Call));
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
    const std::string_view scheme = request.Scheme.empty() ? std::string_view("https") : request.Scheme;
    const auto matches = [&](const std::vector<Rule>& rules) {
        return std::any_of(rules.begin(), rules.end(),
                           [&](const Rule& rule) { return Matches(rule, scheme, request.Host, request.Target); });
    };
    std::string ids;
    std::string calls;
    for (const Script& script : state->Scripts) {
        if (matches(script.Match) && !matches(script.Exclude)) {
            ids += (ids.empty() ? "" : " ") + std::to_string(script.LocalId);
            calls.append("r(").append(script.Literal).append(");");
        }
    }
    return ids.empty() ? std::string() : LoaderElement(ids, calls);
}

} // namespace Veyra::Zentrix::Accelerator
