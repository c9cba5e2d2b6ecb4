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
// no matching exclude rule, in ascending order, each run by its own script element that one
// loader element makes (its "data-lumora-script" lists their ids).
//
// When: each script runs as its header's "@run-at" asks: "document-start" at once where it is
// inserted (the end of the head), "document-end" once the document is parsed
// (DOMContentLoaded), "document-idle" (the default) just after that.
//
// What with: a script whose grants (@grant, carried in its record with its @connect targets)
// name an API runs inside a function that gets the APIs it asked for and no other: GM_info and
// GM.info always (its name, version, grants and connection targets), GM_addStyle and
// GM.addStyle, unsafeWindow (the page's own window: the script runs in the page anyway). The
// APIs that need a script manager's privileges (GM_xmlhttpRequest, GM_setValue and the like)
// cannot be given inside the page: each one asked for is a function that fails with a message
// naming it, and the start's log names them. A script with no grant, or "none", runs as it is.
//
// Safety: built files are named relative to the cache folder (no absolute path, no "..", no
// NUL), must be regular files opened without blocking, at most MaxScriptBytes each and
// MaxTotalBytes together; a script that breaks a rule is left out and reported, never read from
// elsewhere. A script's text never reaches the page's parser as it is: the loader element carries
// it as a string literal without "<", ">" or "&" and inserts it through the DOM, so no text in it
// can end its element early or swallow the page after it. The element starts "<script " so that
// the proxy can give it the page's nonce; where the page takes script text only through Trusted
// Types, the loader makes one policy (ScriptTrustedTypesPolicy) for the page's scripts.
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
        std::vector<std::string> Problems; // one line per script left out or given less than it asks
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
    // The values of one key of a script's header ("run-at" for "// @run-at ..."), in order.
    static std::vector<std::string> HeaderValues(std::string_view source, std::string_view key);

private:
    // A rule made ready once: its text, and its expression when it is one.
    struct Rule {
        std::string Text;
        std::shared_ptr<const QRegularExpression> Expression;
    };
    static Rule Compile(std::string_view rule);
    static bool Matches(const Rule& rule, std::string_view scheme, std::string_view host, std::string_view target);

    // What a script that asks for APIs (@grant) runs inside: the prelude before its text and the
    // call after it, and the names asked for that no page can give.
    struct Granted {
        std::string Prelude;
        std::string Call;
        std::vector<std::string> Unavailable;
    };
    static Granted GrantedApis(std::string_view source, const WebService::ScriptIPCDTO& dto);

    struct Script {
        std::int32_t LocalId = 0;
        std::int64_t Order = 0;
        std::vector<Rule> Match;
        std::vector<Rule> Exclude;
        std::string Literal; // the text it runs, as a string literal of the page's loader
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
