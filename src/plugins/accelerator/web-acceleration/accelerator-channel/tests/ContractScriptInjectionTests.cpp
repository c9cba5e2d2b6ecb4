// SPDX-License-Identifier: GPL-3.0-or-later
// The start settings' user scripts as the proxy's injection hook sees them: which pages get
// which scripts, in which order, for which browsers, and which built files are never read.
#include "plugins/accelerator/web-acceleration/accelerator-channel/ContractScriptInjection.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace Wire = Veyra::Zentrix::Plugins::Accelerator;
using Veyra::Zentrix::Accelerator::ContractScriptInjection;
using Veyra::Zentrix::Accelerator::InjectionRequest;
using Veyra::Zentrix::WebService::ScriptIPCDTO;

constexpr std::string_view Chrome =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36";

class ContractScriptInjectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "script-injection-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "cache" / "Build");
    }
    void TearDown() override { fs::remove_all(root_); }

    void Write(const fs::path& relative, const std::string& text)
    {
        std::ofstream(root_ / relative, std::ios::binary) << text;
    }

    static ScriptIPCDTO Script(std::int32_t id, std::string cachePath, std::vector<std::string> match,
                               std::string exclude = {}, std::int64_t order = 10)
    {
        ScriptIPCDTO dto;
        dto.LocalId = id;
        dto.CachePath = std::move(cachePath);
        dto.MatchDomainNamesArray.emplace();
        for (auto& rule : match) {
            dto.MatchDomainNamesArray->push_back(std::move(rule));
        }
        dto.ExcludeDomainNames = std::move(exclude);
        dto.Order = order;
        return dto;
    }

    ContractScriptInjection Injection() const { return ContractScriptInjection((root_ / "cache").string()); }

    fs::path root_;
};

TEST(ContractScriptRules, PatternsForHostsAndAddresses)
{
    // As the common script managers read @match and @include.
    struct Case {
        const char* rule;
        const char* scheme;
        const char* host;
        const char* target;
        bool match;
    } cases[] = {
        // Host rules (the catalogue's and the old list's form).
        {"*", "https", "any.example", "/", true},
        {"example.com", "https", "example.com", "/", true},
        {"Example.COM", "https", "example.com", "/", true},
        {"example.com", "https", "www.example.com", "/", false},
        {"*.example.com", "https", "store.example.com", "/", true},
        {"*.example.com", "https", "example.com", "/", false},
        {"*.example.com", "https", "badexample.com", "/", false},
        {"store.*.com", "https", "store.example.com", "/", true},
        {"exampl?.com", "https", "example.com", "/", true},
        {"  example.com  ", "https", "example.com", "/", true},
        {"", "https", "example.com", "/", false},
        // Every page.
        {"<all_urls>", "https", "any.example", "/x", true},
        {"<all_urls>", "http", "any.example", "/", true},
        // Address patterns: the scheme counts.
        {"https://store.example.com/app/*", "https", "store.example.com", "/app/10", true},
        {"https://store.example.com/app/*", "https", "store.example.com", "/news", false},
        {"https://store.example.com/app/*", "http", "store.example.com", "/app/10", false},
        {"http://store.example.com/*", "http", "store.example.com", "/", true},
        {"http://store.example.com/*", "https", "store.example.com", "/", false},
        {"*://store.example.com/*", "http", "store.example.com", "/", true},
        {"http*://store.example.com/*", "https", "store.example.com", "/", true},
        // "*." in an address pattern's host: the name itself and its subdomains.
        {"*://*.example.com/*", "https", "a.example.com", "/x?y=1", true},
        {"*://*.example.com/*", "https", "example.com", "/", true},
        {"*://*.example.com/*", "https", "deep.a.example.com", "/", true},
        {"*://*.example.com/*", "https", "badexample.com", "/", false},
        {"*://*/*", "https", "any.example", "/", true},
        {"https://store.example.com:443/*", "https", "store.example.com", "/", true},
        // Address globs without a scheme, and @include's whole-address globs.
        {"store.example.com/app/*", "https", "store.example.com", "/app/1", true},
        {"*store.example.com/app*", "http", "store.example.com", "/app", true},
        // Regular expressions, in any case; a broken one matches nothing.
        {"/^https://store\\.example\\.com/app/\\d+$/", "https", "store.example.com", "/app/10", true},
        {"/^https://store\\.example\\.com/app/\\d+$/", "https", "store.example.com", "/app/x", false},
        {"/STORE\\.EXAMPLE/", "https", "store.example.com", "/", true},
        {"/^http:/", "https", "store.example.com", "/", false},
        {"/(unclosed/", "https", "store.example.com", "/", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContractScriptInjection::RuleMatches(c.rule, c.scheme, c.host, c.target), c.match)
            << c.rule << " / " << c.scheme << "://" << c.host << c.target;
    }
    // A long run of stars against a long name stays quick and answers right.
    const std::string stars(2000, '*');
    EXPECT_FALSE(ContractScriptInjection::RuleMatches(stars + "x", "https", std::string(5000, 'a'), "/"));
}

TEST_F(ContractScriptInjectionTest, EachScriptRunsWhenItsHeaderSays)
{
    const auto header = [](const char* runAt) {
        return std::string("// ==UserScript==\n// @name S\n") +
               (runAt ? std::string("// @run-at ") + runAt + "\n" : "") + "// ==/UserScript==\nwindow.ran = 1;\n";
    };
    Write("cache/Build/start.js", header("document-start"));
    Write("cache/Build/end.js", header("document-end"));
    Write("cache/Build/idle.js", header("document-idle"));
    Write("cache/Build/none.js", header(nullptr));
    struct Case {
        const char* file;
        bool deferred;
        bool idle;
    } cases[] = {
        {"Build/start.js", false, false},
        {"Build/end.js", true, false},
        {"Build/idle.js", true, true},
        {"Build/none.js", true, true},
    };
    for (const Case& c : cases) {
        Wire::ReverseProxySettings settings;
        settings.IsEnableScript = true;
        settings.Scripts = std::vector{Script(1, c.file, {"*"})};
        ContractScriptInjection injection = Injection();
        ASSERT_EQ(injection.Configure(settings).Loaded, 1);
        const std::string markup = injection.MarkupFor({"example.com", "/", Chrome, "https"});
        ASSERT_NE(markup.find("window.ran = 1;"), std::string::npos) << c.file;
        EXPECT_EQ(markup.find("DOMContentLoaded") != std::string::npos, c.deferred) << c.file << markup;
        EXPECT_EQ(markup.find("setTimeout") != std::string::npos, c.idle) << c.file << markup;
        if (c.deferred) {
            // The script's code sits inside the deferred function.
            EXPECT_LT(markup.find("lumoraRun=function"), markup.find("window.ran")) << markup;
        }
    }
    EXPECT_EQ(ContractScriptInjection::RunAtOf("no header"), ContractScriptInjection::RunAt::DocumentIdle);
    EXPECT_EQ(ContractScriptInjection::RunAtOf("// ==UserScript==\n//   @run-at   Document-Start  \r\n"),
              ContractScriptInjection::RunAt::DocumentStart);
    // A @run-at below the header is the script's text, not its header.
    EXPECT_EQ(ContractScriptInjection::RunAtOf("// ==UserScript==\n// ==/UserScript==\n// @run-at document-start\n"),
              ContractScriptInjection::RunAt::DocumentIdle);
}

TEST_F(ContractScriptInjectionTest, ThePageSchemeDecidesAddressRules)
{
    Write("cache/Build/a.js", "window.a = 1;");
    Wire::ReverseProxySettings settings;
    settings.IsEnableScript = true;
    settings.Scripts = std::vector{Script(1, "Build/a.js", {"https://*.example.com/*"})};
    ContractScriptInjection injection = Injection();
    ASSERT_EQ(injection.Configure(settings).Loaded, 1);
    EXPECT_NE(injection.MarkupFor({"example.com", "/", Chrome, "https"}), "");
    EXPECT_EQ(injection.MarkupFor({"example.com", "/", Chrome, "http"}), "");
}

TEST_F(ContractScriptInjectionTest, PagesGetTheirScriptsInOrderAndExcludedPagesNone)
{
    Write("cache/Build/a.js", "window.a = 1;");
    Write("cache/Build/b.js", "window.b = 2;");
    Wire::ReverseProxySettings settings;
    settings.IsEnableScript = true;
    settings.Scripts = std::vector{Script(1, "Build\\a.js", {"*.example.com;example.com"}, "*.example.com/login*", 20),
                                   Script(2, "Build/b.js", {"store.example.com"}, "", 5)};
    ContractScriptInjection injection = Injection();
    const auto report = injection.Configure(settings);
    EXPECT_EQ(report.Loaded, 2);
    EXPECT_TRUE(report.Problems.empty());

    const std::string store = injection.MarkupFor({"store.example.com", "/app/1", Chrome});
    const std::size_t b = store.find("window.b = 2;");
    const std::size_t a = store.find("window.a = 1;");
    ASSERT_NE(a, std::string::npos) << store;
    ASSERT_NE(b, std::string::npos) << store;
    EXPECT_LT(b, a); // order 5 before order 20
    EXPECT_EQ(store.find("<script"), 0u);
    // One loader element runs them, naming them in that order.
    EXPECT_EQ(store.find("<script", 1), std::string::npos) << store;
    EXPECT_NE(store.find("data-lumora-script=\"2 1\""), std::string::npos) << store;

    EXPECT_EQ(injection.MarkupFor({"example.com", "/", Chrome}).find("window.b"), std::string::npos);
    EXPECT_NE(injection.MarkupFor({"example.com", "/", Chrome}).find("window.a"), std::string::npos);
    // Exclude rules win over match rules.
    EXPECT_EQ(injection.MarkupFor({"www.example.com", "/login?next=/", Chrome}), "");
    EXPECT_EQ(injection.MarkupFor({"other.test", "/", Chrome}), "");

    // Switched off in the next start: nothing is injected any more.
    settings.IsEnableScript = false;
    EXPECT_EQ(injection.Configure(settings).Loaded, 0);
    EXPECT_EQ(injection.MarkupFor({"store.example.com", "/", Chrome}), "");
}

TEST_F(ContractScriptInjectionTest, TheUserAgentScopeChoosesTheBrowsers)
{
    Write("cache/Build/a.js", "window.a = 1;");
    Wire::ReverseProxySettings settings;
    settings.IsEnableScript = true;
    settings.Scripts = std::vector{Script(1, "Build/a.js", {"*"})};
    settings.ScriptInjectScopeMode = Wire::ScriptInjectScopeMode::SelectedUserAgents;
    settings.ScriptCustomUserAgents = "Valve Steam";
    ContractScriptInjection injection = Injection();
    injection.Configure(settings);
    EXPECT_EQ(injection.MarkupFor({"example.com", "/", Chrome}), "");
    EXPECT_EQ(injection.MarkupFor({"example.com", "/", ""}), "");
    EXPECT_NE(injection.MarkupFor({"example.com", "/", "Mozilla/5.0 Valve Steam Client"}), "");
}

TEST_F(ContractScriptInjectionTest, FilesOutsideTheCacheOrNotRegularAreNeverRead)
{
    Write("secret.js", "window.secret = 1;");
    Write("cache/Build/big.js", std::string(ContractScriptInjection::MaxScriptBytes + 1, 'x'));
    ASSERT_EQ(::mkfifo((root_ / "cache/Build/fifo.js").c_str(), 0600), 0);
    fs::create_directory(root_ / "cache/Build/folder.js");
    Wire::ReverseProxySettings settings;
    settings.IsEnableScript = true;
    settings.Scripts =
        std::vector{Script(1, "..\\secret.js", {"*"}),         Script(2, (root_ / "secret.js").string(), {"*"}),
                    Script(3, "Build/../../secret.js", {"*"}), Script(4, "Build/fifo.js", {"*"}),
                    Script(5, "Build/folder.js", {"*"}),       Script(6, "Build/big.js", {"*"}),
                    Script(7, "Build/missing.js", {"*"}),      Script(8, "", {"*"})};
    ContractScriptInjection injection = Injection();
    const auto report = injection.Configure(settings);
    EXPECT_EQ(report.Loaded, 0);
    ASSERT_EQ(report.Problems.size(), 8u);
    // Named as the file system names it, whatever separator the record holds.
    EXPECT_NE(report.Problems[0].find("Script 1 ('../secret.js') is left out"), std::string::npos)
        << report.Problems[0];
    EXPECT_EQ(injection.MarkupFor({"example.com", "/", Chrome}), "");
}

// Runs the page's script elements in Node.js over a small document and prints what they left in
// `window.seen`.
std::string RunInNode(const fs::path& folder, const std::string& markup, std::string_view setup = {})
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
        return {};
    }
    std::ofstream(folder / "page.html", std::ios::binary) << markup;
    std::ofstream(folder / "run.js", std::ios::binary) << R"(
const html = require("fs").readFileSync(process.argv[2], "utf8");
globalThis.window = globalThis;
// As a browser does: an inline script element runs at once when it is inserted.
const head = { children: [], appendChild(e) {
  this.children.push(e);
  if (e.tag === "script") (0, eval)(e.textContent);
} };
globalThis.document = { readyState: "complete", head, documentElement: head,
  createElement(tag) { return { tag, remove() { head.children.splice(head.children.indexOf(this), 1); } }; },
  addEventListener() {} };
window.seen = {};
)" << setup << R"(
for (const m of html.matchAll(/<script\b[^>]*>([\s\S]*?)<\/script>/gi)) (0, eval)(m[1]);
window.seen.styles = head.children.map(e => e.textContent);
window.seen.leaked = typeof lumoraInfo;
console.log(JSON.stringify(window.seen));
)";
    QProcess run;
    run.start(node, {QString::fromStdString((folder / "run.js").string()),
                     QString::fromStdString((folder / "page.html").string())});
    if (!run.waitForFinished(30000) || run.exitCode() != 0) {
        return "failed: " + run.readAllStandardError().toStdString();
    }
    return run.readAllStandardOutput().trimmed().toStdString();
}

TEST_F(ContractScriptInjectionTest, AScriptGetsTheApisItsGrantsNameAndNoOthers)
{
    Write("cache/Build/granted.js",
          "// ==UserScript==\n// @name Styler\n// @version 2.1\n// @run-at document-start\n"
          "// ==/UserScript==\n"
          "GM_addStyle('b{}');\n"
          "var failed = ''; try { GM_xmlhttpRequest({}); } catch (e) { failed = e.message; }\n"
          "window.seen.granted = {info: GM_info.script, page: unsafeWindow === window,\n"
          "  other: typeof GM_setValue, failed: failed};\n");
    Write("cache/Build/plain.js", "// ==UserScript==\n// @run-at document-start\n// ==/UserScript==\n"
                                  "window.seen.plain = typeof GM_info;\n");
    Wire::ReverseProxySettings settings;
    settings.IsEnableScript = true;
    ScriptIPCDTO granted = Script(1, "Build/granted.js", {"*"});
    granted.Grants = std::vector<Veyra::Zentrix::WebService::Text>{
        std::string("GM_addStyle"), std::string("unsafeWindow"), std::string("GM_xmlhttpRequest")};
    granted.Connects = std::vector<Veyra::Zentrix::WebService::Text>{std::string("api.example")};
    ScriptIPCDTO plain = Script(2, "Build/plain.js", {"*"});
    plain.Grants = std::vector<Veyra::Zentrix::WebService::Text>{std::string("none")};
    settings.Scripts = std::vector{granted, plain};
    ContractScriptInjection injection = Injection();
    const auto report = injection.Configure(settings);
    EXPECT_EQ(report.Loaded, 2);
    ASSERT_EQ(report.Problems.size(), 1u);
    EXPECT_NE(report.Problems[0].find("Script 1 ('Build/granted.js') asks for GM_xmlhttpRequest"), std::string::npos)
        << report.Problems[0];
    const std::string markup = injection.MarkupFor({"example.com", "/", Chrome, "https"});
    const std::string seen = RunInNode(root_, markup);
    if (seen.empty()) {
        GTEST_SKIP() << "Node.js is not installed";
    }
    EXPECT_EQ(seen, R"({"granted":{"info":{"name":"Styler","version":"2.1","grant":["GM_addStyle","unsafeWindow",)"
                    R"("GM_xmlhttpRequest"],"connects":["api.example"]},"page":true,"other":"undefined","failed":)"
                    R"("GM_xmlhttpRequest is not available to scripts the accelerator injects"},"plain":"undefined",)"
                    R"("styles":["b{}"],"leaked":"undefined"})");
}

// A page that takes script text only through Trusted Types, whose policy names are each made
// once: every script runs, through one policy of ours.
TEST_F(ContractScriptInjectionTest, APageThatRequiresTrustedTypesRunsEveryScriptThroughOnePolicy)
{
    Write("cache/Build/a.js", "// ==UserScript==\n// @run-at document-start\n// ==/UserScript==\nwindow.seen.a = 1;");
    Write("cache/Build/b.js", "// ==UserScript==\n// @run-at document-start\n// ==/UserScript==\nwindow.seen.b = 2;");
    Wire::ReverseProxySettings settings;
    settings.IsEnableScript = true;
    settings.Scripts = std::vector{Script(1, "Build/a.js", {"*"}), Script(2, "Build/b.js", {"*"})};
    ContractScriptInjection injection = Injection();
    ASSERT_EQ(injection.Configure(settings).Loaded, 2);
    const std::string markup = injection.MarkupFor({"example.com", "/", Chrome, "https"});
    const std::string seen = RunInNode(root_, markup, R"(
const made = [];
window.trustedTypes = { createPolicy(name, rules) {
  if (made.includes(name)) throw new TypeError("Policy " + name + " already exists");
  made.push(name);
  return { createScript: s => ({ trusted: rules.createScript(s) }) };
} };
const plainElement = document.createElement;
document.createElement = tag => {
  const e = plainElement(tag);
  let text = "";
  Object.defineProperty(e, "textContent", { get: () => text, set(v) {
    if (tag === "script" && !(v && typeof v.trusted === "string")) throw new TypeError("plain text for a script");
    text = typeof v.trusted === "string" ? v.trusted : v;
  } });
  return e;
};
window.seen.policies = made;
)");
    if (seen.empty()) {
        GTEST_SKIP() << "Node.js is not installed";
    }
    EXPECT_EQ(seen, R"({"policies":["lumora-script"],"a":1,"b":2,"styles":[],"leaked":"undefined"})");
}

// The body of each script element of `markup`, as the HTML parser reads it: from the end of the
// start tag to the first "</script".
std::vector<std::string> ElementBodies(const std::string& markup)
{
    std::vector<std::string> bodies;
    for (std::size_t at = markup.find("<script"); at != std::string::npos; at = markup.find("<script", at)) {
        const std::size_t begin = markup.find('>', at) + 1;
        const std::size_t end = markup.find("</script", begin);
        bodies.push_back(markup.substr(begin, end - begin));
        at = end;
    }
    return bodies;
}

TEST_F(ContractScriptInjectionTest, AScriptsTextNeverChangesHowThePageAroundItParses)
{
    // "<!--" then "<script" would put the parser into the double-escaped state, where the
    // element's own "</script>" no longer ends it and the page after it is swallowed; "</script"
    // ends it early. Each in any letter case, in the header (name, connections) and the code.
    Write("cache/Build/tags.js",
          "// ==UserScript==\n// @name Tags </script> <!--\n// @run-at document-start\n// ==/UserScript==\n"
          "var opener = \"<!--\", tag = \"<SCRIPT>\", close = \"</Script >\", ends = \"-->\";\n"
          "window.seen.text = opener + tag + close + ends + \"&amp;\";\n"
          "window.seen.name = GM_info.script.name;\nwindow.seen.connects = GM_info.script.connects;\n");
    Wire::ReverseProxySettings settings;
    settings.IsEnableScript = true;
    ScriptIPCDTO tags = Script(1, "Build/tags.js", {"*"});
    tags.Grants = std::vector<Veyra::Zentrix::WebService::Text>{std::string("GM_info")};
    tags.Connects = std::vector<Veyra::Zentrix::WebService::Text>{std::string("a.example</script>")};
    settings.Scripts = std::vector{tags};
    ContractScriptInjection injection = Injection();
    ASSERT_EQ(injection.Configure(settings).Loaded, 1);
    const std::string markup = injection.MarkupFor({"example.com", "/", Chrome, "https"});
    // Nothing in the element's body that the parser reacts to: no "<" at all.
    const std::vector<std::string> bodies = ElementBodies(markup);
    ASSERT_EQ(bodies.size(), 1u) << markup;
    EXPECT_EQ(bodies[0].find('<'), std::string::npos) << bodies[0];
    EXPECT_TRUE(markup.ends_with("</script>")) << markup;

    const std::string seen = RunInNode(root_, markup);
    if (seen.empty()) {
        GTEST_SKIP() << "Node.js is not installed";
    }
    // The values as written.
    EXPECT_EQ(seen, R"({"text":"<!--<SCRIPT></Script >-->&amp;","name":"Tags </script> <!--",)"
                    R"("connects":["a.example</script>"],"styles":[],"leaked":"undefined"})");
}

TEST_F(ContractScriptInjectionTest, AScriptsTextReadsTheSameInAPageOfAnyCharset)
{
    // CJK, a Latin letter with an accent, a character beyond U+FFFF, the line separators that
    // end a JavaScript line, and a byte that is no UTF-8, in the header's name and in the code.
    Write("cache/Build/words.js", "// ==UserScript==\n// @name \xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x8E\xAE\n"
                                  "// @run-at document-start\n// ==/UserScript==\n"
                                  "window.seen.text = \"\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95"
                                  "\x8C \xC3\xA9 \xF0\x9F\x8E\xAE\xE2\x80\xA8\xE2\x80\xA9\xFF\";\n"
                                  "window.seen.name = GM_info.script.name;\n");
    Wire::ReverseProxySettings settings;
    settings.IsEnableScript = true;
    ScriptIPCDTO words = Script(1, "Build/words.js", {"*"});
    words.Grants = std::vector<Veyra::Zentrix::WebService::Text>{std::string("GM_info")};
    settings.Scripts = std::vector{words};
    ContractScriptInjection injection = Injection();
    ASSERT_EQ(injection.Configure(settings).Loaded, 1);
    const std::string markup = injection.MarkupFor({"example.com", "/", Chrome, "https"});
    // ASCII only: a page in GBK or Shift_JIS reads the element as a UTF-8 page does.
    EXPECT_TRUE(std::all_of(markup.begin(), markup.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        << markup;
    EXPECT_NE(markup.find("\\u4f60\\u597d"), std::string::npos) << markup;
    EXPECT_NE(markup.find("\\ud83c\\udfae"), std::string::npos) << markup;

    const std::string seen = RunInNode(root_, markup);
    if (seen.empty()) {
        GTEST_SKIP() << "Node.js is not installed";
    }
    EXPECT_EQ(seen, "{\"text\":\"\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C \xC3\xA9 "
                    "\xF0\x9F\x8E\xAE\xE2\x80\xA8\xE2\x80\xA9\xEF\xBF\xBD\",\"name\":\"\xE4\xBD\xA0\xE5\xA5\xBD "
                    "\xF0\x9F\x8E\xAE\",\"styles\":[],\"leaked\":\"undefined\"}");
}

} // namespace
