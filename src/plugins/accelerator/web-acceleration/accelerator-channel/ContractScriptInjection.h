// SPDX-License-Identifier: GPL-3.0-or-later
// The user scripts of the start settings, served to the proxy's injection hook. The controller
// sends, with every start, the enabled scripts (their built file, relative to the plugin's cache
// folder, their match and exclude rules and their order) and the user-agent scope. Configure
// reads each built file once, then the hook answers from memory on the proxy's thread.
//
// Rules, as the common script managers read @match and @include: "*" and "<all_urls>" match
// every page; "/.../" is a regular expression for the page address (any case); a rule with
// "://" is an address pattern whose scheme must match ("*" for http and https) and whose host
// "*.example.com" matches that name and its subdomains; any other rule with "/" is a pattern
// for the whole address; any other rule is a pattern for the host name ("example.com" that name
// only, "*.example.com" its subdomains only). In patterns "*" stands for any run of characters
// and "?" for one; letters match in any case. A page gets the scripts with a matching rule and
// no matching exclude rule, in ascending order, each in its own script element.
//
// When: each script runs as its header's "@run-at" asks: "document-start" at once where it is
// inserted (the end of the head), "document-end" once the document is parsed
// (DOMContentLoaded), "document-idle" (the default) just after that.
//
// Safety: built files are named relative to the cache folder (no absolute path, no "..", no
// NUL), must be regular files opened without blocking, at most MaxScriptBytes each and
// MaxTotalBytes together; a script that breaks a rule is left out and reported, never read from
// elsewhere. "</script" inside a script is written as "<\/script" so that it cannot end its
// element early.
//
// Threads: Configure from any thread; MarkupFor from any thread, concurrently with Configure
// (each call sees one whole configuration).
#pragma once

#include "plugins/accelerator/web-acceleration/proxy/ScriptInjection.h"

#include "plugins/accelerator/web-acceleration/records/ReverseProxySettings.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Accelerator {

class ContractScriptInjection final : public IScriptInjection
{
public:
    static constexpr std::size_t MaxScriptBytes = 4u * 1024 * 1024;
    static constexpr std::size_t MaxTotalBytes = 16u * 1024 * 1024;

    struct LoadReport {
        int Loaded = 0;
        std::vector<std::string> Problems; // one line per script left out
    };

    // `cacheFolder`: the accelerator plugin's cache folder, where the built files are.
    explicit ContractScriptInjection(std::string cacheFolder);

    // Replaces the scripts with those of `settings` (none unless IsEnableScript is set).
    LoadReport Configure(const Plugins::Accelerator::ReverseProxySettings& settings);

    std::string MarkupFor(const InjectionRequest& request) override;

    // Whether `rule` (see above) matches the page at `scheme` ("http" or "https"), `host`
    // (lower case) and `target`.
    static bool RuleMatches(std::string_view rule, std::string_view scheme, std::string_view host,
                            std::string_view target);

    enum class RunAt { DocumentStart, DocumentEnd, DocumentIdle };
    // The "@run-at" of a script's header (DocumentIdle when it has none or another value).
    static RunAt RunAtOf(std::string_view source);

private:
    // A rule made ready once: its text, and its expression when it is one.
    struct Rule {
        std::string Text;
        std::shared_ptr<const QRegularExpression> Expression;
    };
    static Rule Compile(std::string_view rule);
    static bool Matches(const Rule& rule, std::string_view scheme, std::string_view host, std::string_view target);

    struct Script {
        std::int32_t LocalId = 0;
        std::int64_t Order = 0;
        std::vector<Rule> Match;
        std::vector<Rule> Exclude;
        std::string Element; // the whole script element
    };
    struct State {
        std::vector<Script> Scripts;
        std::uint8_t ScopeMode = 0;
        std::uint32_t Presets = 0;
        std::vector<std::string> CustomRules;
        bool OnlySteamBrowser = false;
    };

    std::string cacheFolder_;
    std::mutex mutex_;
    std::shared_ptr<const State> state_;
};

} // namespace Veyra::Zentrix::Accelerator
