// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/proxy/ProxyConfig.h"
#include "plugins/accelerator/web-acceleration/proxy/ScriptInjection.h"

#include "common/base/system/Utf16.h"
#include "common/core/http/PacScript.h"

#include "GrowthCheck.h"

#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using namespace Veyra::Zentrix::Accelerator;

// MatchRule returns a pointer into config.Rules, or null when no rule fits, so the expectations
// compare addresses and not contents. store.example.com fits both rules; the expected answer is
// rule 0, which is both the earlier one and the exact one, so this case does not tell the order of
// rules from how exact they are.
TEST(ProxyConfigTest, RulesMatchTheirNamesAndSubdomainsOnly)
{
    ProxyConfig config;
    // Both rules are made before an address is taken. Growing the vector later could move its
    // elements and leave the pointers from MatchRule dangling.
    config.Rules.resize(2);
    config.Rules[0].Domains = {"store.example.com"};
    config.Rules[1].Domains = {"*.example.com", "example.org"};
    config.Rules[1].Intercept = true;
    EXPECT_EQ(MatchRule(config, "store.example.com"), &config.Rules[0]);
    EXPECT_EQ(MatchRule(config, "cdn.example.com"), &config.Rules[1]);
    EXPECT_EQ(MatchRule(config, "a.b.example.com"), &config.Rules[1]);
    EXPECT_EQ(MatchRule(config, "example.org"), &config.Rules[1]);
    for (const char* other : {"example.com", "badexample.com", "example.com.evil", "www.example.org", ""}) {
        EXPECT_EQ(MatchRule(config, other), nullptr) << other;
    }
    // Only the rule with Intercept set counts, so store.example.com of rule 0 is absent. The
    // leading "*." is taken off: "*.example.com" is listed as "example.com".
    EXPECT_EQ(InterceptedDomains(config), (std::vector<std::string>{"example.com", "example.org"}));
}

TEST(ProxyConfigTest, TheParentIsBypassedForTheListedHostsAndLoopback)
{
    // The fields are filled by position: host, port, user name, password, then the bypass list.
    // That list holds one entry of each form: an exact name, a "*." wildcard, a leading dot, an
    // address range and a single address.
    const ParentProxy parent{"192.0.2.1",
                             3128,
                             std::nullopt,
                             std::nullopt,
                             {"intranet.test", "*.corp.test", ".lan.test", "10.0.0.0/8", "198.51.100.7"}};
    struct Case {
        const char* Host;
        bool Direct;
    };
    const Case cases[] = {
        {"intranet.test", true}, {"www.intranet.test", false},  {"a.corp.test", true},   {"corp.test", false},
        {"lan.test", true},      {"x.lan.test", true},          {"evillan.test", false}, {"10.20.30.40", true},
        {"11.0.0.1", false},     {"198.51.100.7", true},        {"localhost", true},     {"127.0.0.53", true},
        {"::1", true},           {"steamcommunity.com", false},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(BypassesParent(parent, each.Host), each.Direct) << each.Host;
    }
    // A lone "*" is an entry of its own kind: it bypasses the parent for a name that nothing else
    // in the list covers.
    EXPECT_TRUE(BypassesParent(ParentProxy{"192.0.2.1", 3128, std::nullopt, std::nullopt, {"*"}}, "any.test"));
}

TEST(ProxyConfigTest, ThePacFileLeavesOutNamesThatCouldBreakItsStrings)
{
    ProxyConfig config;
    config.Rules.resize(1);
    // The second name holds a quote and a closing bracket. Pasted into a JavaScript string as it
    // stands, it would end the string and the call, and the rest would run as a statement.
    config.Rules[0].Domains = {"a.test", "b\"); alert(1); (\".test"};
    const std::string pac = MakePacFile(config, "127.0.0.1:8080");
    EXPECT_NE(pac.find("host == \"a.test\""), std::string::npos);
    // Searching for the bare word shows that the whole name was dropped. A name that was merely
    // escaped would still leave "alert" in the text.
    EXPECT_EQ(pac.find("alert"), std::string::npos);
}

// Runs a generated PAC file as a browser would, in the desktop's own script runner. Any name
// lookup counts as a failure: the file must answer from the name alone.
class PacRunner
{
public:
    // EXPECT_TRUE records a script that does not load but lets the test go on, so Answer must cope
    // with a null script_. The Resolve hook captures this; the atomic member keeps the class from
    // being copied or moved, so the captured pointer holds for the object's whole life.
    explicit PacRunner(const std::string& script)
    {
        Veyra::Common::PacScript::Environment world;
        // A lookup is counted and still given an address, so the script runs on to an answer and
        // the mistake shows up in Lookups() and not as a script error.
        world.Resolve = [this](const QString&) {
            ++lookups_;
            return QStringLiteral("203.0.113.1");
        };
        world.MyIpAddress = [] { return QStringLiteral("192.168.1.20"); };
        world.Limit = std::chrono::seconds(30);
        QString error;
        script_ = Veyra::Common::PacScript::Create(QByteArray::fromStdString(script), error, world);
        EXPECT_TRUE(script_) << error.toStdString() << "\n" << script;
    }

    // Failures come back as text ("no script", or "failed: " and the reason) that equals no answer
    // a test expects. The caller's own comparison therefore fails and prints the cause.
    std::string Answer(const std::string& host) const
    {
        if (!script_) {
            return "no script";
        }
        QString error;
        const QString authority = QString::fromStdString(host).contains(QLatin1Char(':'))
                                      ? QLatin1Char('[') + QString::fromStdString(host) + QLatin1Char(']')
                                      : QString::fromStdString(host);
        const auto answer =
            script_->FindProxyForUrl(QUrl(QStringLiteral("https://") + authority + QStringLiteral("/")), error);
        return answer ? answer->toStdString() : "failed: " + error.toStdString();
    }

    int Lookups() const { return lookups_.load(); }

private:
    // Declared ahead of script_ so that it is destroyed after it: the hook handed to the script
    // writes to this counter.
    std::atomic<int> lookups_{0};
    std::unique_ptr<Veyra::Common::PacScript> script_;
};

// The rule has one exact name and one wildcard, and no parent is set. Callers add a parent to the
// returned copy, so a file made from the plain result serves as the one to compare with.
ProxyConfig AcceleratedSites()
{
    ProxyConfig config;
    config.Rules.resize(1);
    config.Rules[0].Domains = {"store.example.com", "*.steamcommunity.com"};
    return config;
}

// Credentials are always filled in, so that a test can search the generated file for them.
// FromDesktop is set too, because a parent without it is not written into the file. Both SOCKS
// kinds get port 1080, so their expected answers differ only in the keywords.
ParentProxy DesktopParent(std::string host, ParentKind kind = ParentKind::Http)
{
    ParentProxy parent;
    parent.Host = std::move(host);
    parent.Port = kind == ParentKind::Http ? 3128 : 1080;
    parent.Kind = kind;
    parent.UserName = "corp-user";
    parent.Password = "hunter2";
    parent.FromDesktop = true;
    return parent;
}

// With the person's own proxy from the desktop, what we do not accelerate goes where their
// desktop sent it before: through their proxy, or direct for their exceptions and loopback.
TEST(ProxyConfigTest, ThePacFileSendsWhatWeDoNotAccelerateToTheDesktopsProxy)
{
    ProxyConfig config = AcceleratedSites();
    config.Parent = DesktopParent("192.0.2.1");
    config.Parent->Bypass = {"intranet.test", "*.corp.test", ".lan.test",  "10.0.0.0/8",
                             "198.51.100.7",  "fd00::1",     "bad\"entry", "a b.test",
                             "*.*.wild.test", "10.0.0.0/33", "fe80::/10",  "203.0.113.130/25"};
    const std::string pac = MakePacFile(config, "127.0.0.1:8080");
    EXPECT_TRUE(PacKeepsParent(config));
    // Besides the user name and password, the list holds fragments of the bypass entries that must
    // be dropped, so that not even part of one is left in the script.
    for (const char* secret : {"hunter2", "corp-user", "bad", "a b", "wild", "/33", "fe80"}) {
        EXPECT_EQ(pac.find(secret), std::string::npos) << secret << "\n" << pac;
    }

    const std::string ours = "PROXY 127.0.0.1:8080";
    const std::string theirs = "PROXY 192.0.2.1:3128";
    struct Case {
        const char* Host;
        std::string Answer;
    };
    const Case cases[] = {
        {"store.example.com", ours},   {"cdn.steamcommunity.com", ours},
        {"other.test", theirs},        {"intranet.test", "DIRECT"},
        {"www.intranet.test", theirs}, {"a.corp.test", "DIRECT"},
        {"corp.test", theirs},         {"lan.test", "DIRECT"},
        {"x.lan.test", "DIRECT"},      {"evillan.test", theirs},
        {"10.20.30.40", "DIRECT"},     {"11.0.0.1", theirs},
        {"10.20.30.400", theirs},      {"198.51.100.7", "DIRECT"},
        {"198.51.100.70", theirs},     {"fd00::1", "DIRECT"},
        {"fe80::1", theirs},           {"x.wild.test", theirs},
        {"localhost", "DIRECT"},       {"app.localhost", "DIRECT"},
        {"127.0.0.53", "DIRECT"},      {"::1", "DIRECT"},
        {"10.0.0.0", "DIRECT"},        {"10.255.255.255", "DIRECT"},
        {"9.255.255.255", theirs},     {"11.0.0.0", theirs},
        {"203.0.113.128", "DIRECT"},   {"203.0.113.255", "DIRECT"},
        {"203.0.113.127", theirs},
    };
    const PacRunner runner(pac);
    for (const Case& each : cases) {
        const std::string answer = runner.Answer(each.Host);
        EXPECT_EQ(answer, each.Answer) << each.Host << "\n" << pac;
        // The script and the proxy's own connections agree on what skips the parent.
        if (answer != ours) {
            // This also binds the dropped entries: fe80::1 is answered with the parent's line, so
            // BypassesParent must not honour fe80::/10 either. Accelerated names are skipped,
            // since their answer says nothing about the parent.
            EXPECT_EQ(answer == "DIRECT", BypassesParent(*config.Parent, each.Host)) << each.Host;
        }
    }
    EXPECT_EQ(runner.Lookups(), 0);
}

TEST(ProxyConfigTest, ThePacFileNamesTheDesktopsProxyAsBrowsersReachIt)
{
    struct Case {
        const char* Label;
        ParentProxy Parent;
        std::string Answer; // for a name we do not accelerate
        bool Keeps; // the file names the parent at all
    };
    ParentProxy everything = DesktopParent("192.0.2.1");
    // The "*" sends other.test direct even though the parent could be named. Keeps is still true
    // for this case: it tells whether the parent is taken into the file, not whether a host ends
    // up using it.
    everything.Bypass = {"intranet.test", "*"};
    ParentProxy own = DesktopParent("192.0.2.1");
    own.FromDesktop = false;
    // A PAC answer is a list tried from left to right, so the SOCKS5 line is followed by the plain
    // SOCKS keyword for readers that know only that one. An IPv6 host is put in brackets to part
    // it from the port, and one already in brackets does not get a second pair. "proxy:corp" has a
    // colon but is no IPv6 literal, so it cannot be written at all.
    const Case cases[] = {
        {"HTTP by name", DesktopParent("proxy.corp.test"), "PROXY proxy.corp.test:3128", true},
        {"SOCKS5", DesktopParent("192.0.2.9", ParentKind::Socks5), "SOCKS5 192.0.2.9:1080; SOCKS 192.0.2.9:1080", true},
        {"SOCKS4", DesktopParent("192.0.2.9", ParentKind::Socks4), "SOCKS 192.0.2.9:1080", true},
        {"IPv6 literal", DesktopParent("2001:db8::5"), "PROXY [2001:db8::5]:3128", true},
        {"IPv6 literal in brackets", DesktopParent("[2001:db8::5]"), "PROXY [2001:db8::5]:3128", true},
        {"bypass of everything", everything, "DIRECT", true},
        // Today's file: our own upstream setting stays out of it, as does a host it cannot hold.
        {"own upstream setting", own, "DIRECT", false},
        {"host with a quote", DesktopParent("proxy\".test"), "DIRECT", false},
        {"host with a blank", DesktopParent("proxy .test"), "DIRECT", false},
        {"host with a wildcard", DesktopParent("*.corp.test"), "DIRECT", false},
        {"not an IPv6 literal", DesktopParent("proxy:corp"), "DIRECT", false},
        {"empty host", DesktopParent(""), "DIRECT", false},
    };
    ProxyConfig plain = AcceleratedSites();
    // The file as it is made without any parent, kept so that the cases with Keeps false can be
    // compared with it.
    const std::string today = MakePacFile(plain, "127.0.0.1:8080");
    EXPECT_EQ(PacRunner(today).Answer("other.test"), "DIRECT");
    for (const Case& each : cases) {
        SCOPED_TRACE(each.Label);
        ProxyConfig config = AcceleratedSites();
        config.Parent = each.Parent;
        const std::string pac = MakePacFile(config, "127.0.0.1:8080");
        const PacRunner runner(pac);
        EXPECT_EQ(runner.Answer("other.test"), each.Answer) << pac;
        EXPECT_EQ(runner.Answer("store.example.com"), "PROXY 127.0.0.1:8080");
        EXPECT_EQ(runner.Answer("127.0.0.1"), "DIRECT");
        EXPECT_EQ(pac.find("hunter2"), std::string::npos);
        EXPECT_EQ(PacKeepsParent(config), each.Keeps);
        if (!each.Keeps) {
            // A parent that cannot be named must leave the file equal to the one without a parent,
            // byte for byte. Checking only the answer DIRECT would miss bypass lines or other
            // remains of it.
            EXPECT_EQ(pac, today);
        }
    }
}

// Page shapes, with "|" where the markup must go: where the head ends as a browser reads it.
TEST(ScriptInjectionTest, MarkupGoesWhereTheHeadEndsAsTheTokenizerReadsIt)
{
    struct Case {
        const char* Label;
        const char* Html;
    };
    // Three ideas run through the table. A head end inside a script, title, style, noscript,
    // template, comment or attribute value does not count. Something left unterminated puts the
    // mark in front of it, since markup placed after its start would be swallowed. Blanks still
    // belong to the head, so in "\n  |Hello" the mark follows them, and a byte-order mark stays
    // first in the page.
    const Case cases[] = {
        {"head end tag", "<html><HEAD><title>t</title>|</Head><body></body></html>"},
        {"head end tag with a blank", "<head><meta charset=gbk>|</head ><body>"},
        {"page script holding a head end", "<head><script>var t = \"<p></head>\";</script>|</head><body>"},
        {"page script holding its own end tag in a string",
         "<head><script>document.write('<scr' + 'ipt></scr' + 'ipt>')</script>|</head>"},
        {"comment naming the head end", "<head><!-- </head> -->|</head>"},
        {"comment ended by --!>", "<head><!-- </head> --!>|</head>"},
        {"empty comments", "<head><!--><!--->|</head>"},
        {"attribute values", "<head><meta content=\"</head>\"><link title='</head>' href=x>|</head>"},
        {"title, style and noscript text", "<head><title></head></title><style>/*</head>*/</style>"
                                           "<noscript><p></head></noscript>|</head>"},
        {"escaped script with a script inside", "<head><script><!--<script>x</script>--></script>|</head>"},
        {"escaped script", "<head><script><!--x</script>|</head>"},
        {"template", "<head><template></head><p></template>|</head>"},
        {"doctype only, head implied", "<!DOCTYPE html><title>t</title>|<h1>x</h1>"},
        {"body start tag", "<html><head><meta charset=utf-8>|<body><p></body>"},
        {"body end tag, no head", "|</body></html>"},
        {"body only", "|<body><p>hi</body></body>"},
        {"text starts the body", "<title>t</title>\n  |Hello"},
        {"a textarea is no head content", "<head>|<textarea></head></textarea>"},
        {"a bare < is text", "<head>|< b</head>"},
        {"fragment", "|<p>fragment</p>"},
        {"text only", "|hello"},
        {"empty", "|"},
        {"blanks only", " \n|"},
        {"head content to the end", "<head><title>t</title>|"},
        {"byte-order mark", "\xEF\xBB\xBF|hello"},
        {"unterminated comment", "<head><title>t</title>|<!-- never closed </head>"},
        {"unterminated script", "<head>|<script>var a = '</head>';"},
        {"unterminated tag", "<head>|<meta content=\"</head>"},
        {"unterminated template", "<head>|<template><p></template"},
        {"processing instruction and bogus comment", "<?xml version=\"1.0\"?><!x></y><html>|x"},
        {"GBK bytes", "<head><title>\xC4\xE3\xBA\xC3</title>|</head><body>\xCA\xC0\xBD\xE7</body>"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.Label);
        std::string expected = each.Html;
        // The offset of the mark is the expected result: once the mark is erased, the same offset
        // names the gap where it stood. For "<head>|< b</head>" that is 6, the length of "<head>".
        const std::size_t at = expected.find('|');
        std::string html = expected;
        html.erase(at, 1);
        EXPECT_EQ(FindHeadEnd(html), at) << html;
        expected.replace(at, 1, "[s]");
        EXPECT_EQ(InsertIntoHtml(html, "[s]"), Insertion::Done);
        EXPECT_EQ(html, expected);
    }
    // The type is compared without regard to case, and a blank before the semicolon and the
    // parameters after it are ignored. text/htmlx shows that the whole type must match and not
    // just its beginning.
    EXPECT_TRUE(IsHtmlContentType("Text/HTML ; charset=utf-8"));
    EXPECT_FALSE(IsHtmlContentType("text/htmlx"));
    EXPECT_FALSE(IsHtmlContentType("application/json"));
}

// Policies as sites send them, with "N" for our nonce: the list that rules script elements lets
// elements with the nonce run, and nothing else of the policy changes.
TEST(ScriptInjectionTest, APolicyLetsElementsWithTheNonceRunAndKeepsTheRest)
{
    struct Case {
        const char* Policy;
        const char* Expected;
        // Expected value of NoneReplaced: true where an empty source list or a 'none' gave way to
        // the nonce.
        bool None = false;
    };
    // script-src is amended in preference to default-src, which is touched only when no script
    // directive stands beside it. Text that is kept stays as the site wrote it, upper case
    // included. 'none' is removed and not joined by the nonce, because it has a meaning only when
    // it is the sole source.
    const Case cases[] = {
        {"script-src 'self'", "script-src 'self' 'nonce-N'"},
        {"default-src 'self'; img-src *", "default-src 'self' 'nonce-N'; img-src *"},
        {"default-src 'self'; script-src https://cdn.test",
         "default-src 'self'; script-src https://cdn.test 'nonce-N'"},
        {"SCRIPT-SRC 'SELF'", "SCRIPT-SRC 'SELF' 'nonce-N'"},
        {"script-src 'nonce-page' 'strict-dynamic'; object-src 'none'; base-uri 'none'",
         "script-src 'nonce-page' 'strict-dynamic' 'nonce-N'; object-src 'none'; base-uri 'none'"},
        {"script-src 'sha256-abc='", "script-src 'sha256-abc=' 'nonce-N'"},
        {"script-src-elem 'self'; script-src 'self'", "script-src-elem 'self' 'nonce-N'; script-src 'self' 'nonce-N'"},
        // Only the first of two directives of one name counts.
        {"script-src 'self'; script-src 'none'", "script-src 'self' 'nonce-N'; script-src 'none'"},
        // No script may run: the nonce alone may (the person asked for the script on that site).
        {"script-src 'none'", "script-src 'nonce-N'", true},
        {"default-src 'NONE'", "default-src 'nonce-N'", true},
        {"img-src *; script-src", "img-src *; script-src 'nonce-N'", true},
        // Inline scripts run already: a nonce would turn 'unsafe-inline' off for the page's own.
        {"script-src 'self' 'unsafe-inline'", "script-src 'self' 'unsafe-inline'"},
        {"default-src * 'unsafe-inline'", "default-src * 'unsafe-inline'"},
        // ... unless a nonce or hash turned it off already.
        {"script-src 'unsafe-inline' 'nonce-page'", "script-src 'unsafe-inline' 'nonce-page' 'nonce-N'"},
        // Nothing that rules scripts.
        {"img-src 'self'; frame-ancestors 'none'", "img-src 'self'; frame-ancestors 'none'"},
        {"", ""},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.Policy);
        PolicyNotes notes;
        EXPECT_EQ(AllowNonceInPolicy(each.Policy, "N", false, notes), each.Expected);
        EXPECT_EQ(notes.NoneReplaced, each.None);
        // Amended counts policies, not directives: the case with both script-src-elem and
        // script-src gains two nonces and still expects 1.
        EXPECT_EQ(notes.Amended, std::string_view(each.Policy) != each.Expected ? 1 : 0);
    }
    // A header's value may hold several policies, each enforced: each lets the nonce through.
    PolicyNotes notes;
    // The third argument, true here and false above, makes a comma separate policies. The first
    // policy takes the nonce in script-src; the second has only default-src 'none', which is
    // replaced, so both count.
    EXPECT_EQ(AllowNonceInPolicy("script-src 'self', default-src 'none'; img-src *", "N", true, notes),
              "script-src 'self' 'nonce-N', default-src 'nonce-N'; img-src *");
    EXPECT_EQ(notes.Amended, 2);
    EXPECT_TRUE(notes.NoneReplaced);
    // Fresh for every page.
    const std::string nonce = NewScriptNonce();
    // 32 lowercase hexadecimal digits stand for 128 bits. With no quotes, blanks or semicolons
    // among them, the value can go into a header and into an attribute without escaping.
    EXPECT_EQ(nonce.size(), 32u);
    EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(nonce, NewScriptNonce());
}

// A page that requires Trusted Types for scripts and names the policies it may make: ours goes
// beside them, as the nonce goes into its script sources.
TEST(ScriptInjectionTest, APolicyThatNamesItsTrustedTypesPoliciesNamesOursToo)
{
    struct Case {
        const char* Policy;
        const char* Expected;
        // Counts the policies whose script sources took the nonce. A change to trusted-types is
        // counted apart, in TrustedTypes, so a case that gains only the policy name expects 0
        // here.
        int Amended;
    };
    // The name and the nonce are added independently: with 'unsafe-inline' the script sources stay
    // as they are, yet trusted-types still gains the name. 'none' is taken out in either case of
    // letters, while 'allow-duplicates' stays, since it is a setting and not a name.
    const Case cases[] = {
        {"script-src 'self'; require-trusted-types-for 'script'; trusted-types app-policy",
         "script-src 'self' 'nonce-N'; require-trusted-types-for 'script'; trusted-types app-policy lumora-script", 1},
        // A list of none allows ours alone; 'none' beside a name counts for nothing.
        {"require-trusted-types-for 'script'; trusted-types",
         "require-trusted-types-for 'script'; trusted-types "
         "lumora-script",
         0},
        {"trusted-types 'none'", "trusted-types lumora-script", 0},
        {"trusted-types 'NONE' 'allow-duplicates'", "trusted-types 'allow-duplicates' lumora-script", 0},
        {"trusted-types app 'allow-duplicates'", "trusted-types app 'allow-duplicates' lumora-script", 0},
        {"script-src 'unsafe-inline'; trusted-types app", "script-src 'unsafe-inline'; trusted-types app lumora-script",
         0},
        // Only the first directive of the name counts.
        {"trusted-types a; trusted-types b", "trusted-types a lumora-script; trusted-types b", 0},
        // Ours may be made already: any name, or ours by name, or no list at all.
        {"trusted-types *", "trusted-types *", 0},
        {"trusted-types lumora-script app", "trusted-types lumora-script app", 0},
        {"require-trusted-types-for 'script'", "require-trusted-types-for 'script'", 0},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.Policy);
        PolicyNotes notes;
        EXPECT_EQ(AllowNonceInPolicy(each.Policy, "N", false, notes), each.Expected);
        EXPECT_EQ(notes.Amended, each.Amended);
        EXPECT_EQ(notes.TrustedTypes, std::string_view(each.Policy) != each.Expected ? 1 : 0);
    }
    // In a <meta> of the head too; the markup needs no nonce for it alone.
    std::string html = "<head><meta http-equiv=\"Content-Security-Policy\" content=\"trusted-types app\"></head>";
    PolicyNotes notes;
    EXPECT_EQ(InsertIntoHtml(html, "<script>a()</script>", "N", &notes), Insertion::Done);
    EXPECT_EQ(html, "<head><meta http-equiv=\"Content-Security-Policy\" content=\"trusted-types app lumora-script\">"
                    "<script>a()</script></head>");
    EXPECT_EQ(notes.TrustedTypes, 1);
}

// Splits each UTF-16 unit into two bytes by hand, so the expected bytes do not come from the code
// under test. '<' is 0x003C and gives 00 3C in big-endian order and 3C 00 in little-endian order.
// A character beyond U+FFFF arrives as two units and so takes four bytes.
std::string Utf16Bytes(std::string_view utf8, bool bigEndian, bool mark)
{
    std::string out = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (const char16_t unit : Veyra::Common::Utf16::FromUtf8(utf8)) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

// A page in UTF-16, by its byte-order mark or only by its Content-Type, gets the markup (and its
// policies their nonce) in its own encoding; one that is no whole UTF-16 text is left as it came.
TEST(ScriptInjectionTest, AUtf16PageGetsTheMarkupInItsOwnEncoding)
{
    // The page holds a policy to amend and characters of one and of two UTF-16 units, so an edit
    // that counted characters where it should count bytes would land in the wrong place.
    const std::string page = "<html><head><meta http-equiv=\"Content-Security-Policy\" content=\"script-src "
                             "'self'\"><title>页面 é</title></head><body>🎮</body></html>";
    const std::string markup = "<script>a()</script>";
    std::string expected = page;
    PolicyNotes expectedNotes;
    // The expected page is first made in UTF-8 and then encoded for each case: a UTF-16 page must
    // come out as the encoding of what the UTF-8 page becomes. ASSERT stops the test here, because
    // every later comparison rests on this result.
    ASSERT_EQ(InsertIntoHtml(expected, markup, "N", &expectedNotes), Insertion::Done);
    ASSERT_EQ(expectedNotes.Amended, 1);
    struct Case {
        const char* ContentType;
        bool BigEndian;
        bool Mark;
    };
    // Without a byte-order mark, "utf-16" is read as little-endian and "unicodeFFFE" as
    // big-endian, and quotes and letter case in the parameter do not matter. A mark in the page
    // wins over a charset that says otherwise, as in the utf-8 row, and is enough with no charset
    // at all.
    const Case cases[] = {
        {"text/html; charset=utf-16", false, false},  {"text/html;charset=\"UTF-16LE\"", false, false},
        {"text/html; charset=utf-16be", true, false}, {"text/html; Charset=unicodeFFFE", true, false},
        {"text/html; charset=utf-8", false, true},    {"text/html", true, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.ContentType);
        std::string html = Utf16Bytes(page, each.BigEndian, each.Mark);
        EXPECT_EQ(PageEncodingOf(html, each.ContentType),
                  each.BigEndian ? PageEncoding::Utf16BE : PageEncoding::Utf16LE);
        PolicyNotes notes;
        EXPECT_EQ(InsertIntoHtml(html, markup, "N", &notes, each.ContentType), Insertion::Done);
        EXPECT_EQ(html, Utf16Bytes(expected, each.BigEndian, each.Mark));
        EXPECT_EQ(notes.Amended, 1);
    }
    // A byte-order mark of UTF-8, or a charset that keeps ASCII, reads as bytes.
    EXPECT_EQ(PageEncodingOf("\xEF\xBB\xBF<html>", "text/html; charset=utf-16"), PageEncoding::AsciiCompatible);
    EXPECT_EQ(PageEncodingOf("<html>", "text/html; charset=gbk"), PageEncoding::AsciiCompatible);
    // The parameter must itself be named charset; here the word is only a value, and utf-16
    // belongs to another parameter.
    EXPECT_EQ(PageEncodingOf("<html>", "text/html; name=charset; x=utf-16"), PageEncoding::AsciiCompatible);
    // No whole text: an odd length, a lone surrogate.
    for (const std::string& broken :
         {Utf16Bytes("<head></head>", false, false) + "x",
          Utf16Bytes("<head>", false, false) + std::string("\x00\xD8", 2) + Utf16Bytes("</head>", false, false)}) {
        std::string html = broken;
        PolicyNotes notes;
        EXPECT_EQ(InsertIntoHtml(html, markup, "N", &notes, "text/html; charset=utf-16le"), Insertion::NotWholeUtf16);
        EXPECT_EQ(html, broken);
        EXPECT_EQ(notes.Amended, 0);
    }
}

// <meta> policies of the head, with "|" where the markup goes: amended where they count,
// written back quoted; our script elements carry the nonce where a policy asks for it.
TEST(ScriptInjectionTest, TheHeadsMetaPoliciesLetTheMarkupRun)
{
    struct Case {
        const char* Label;
        const char* Html;
        const char* Expected;
        int Amended;
        int Unreadable;
    };
    // An amended value is written back in double quotes whatever it had before, so &#39; can
    // become a plain quote while & must stay &amp;. The unquoted default-src has no sources, which
    // counts as none, so the nonce stands alone. A reference that is not decoded, such as
    // &eacute;, makes the whole value unreadable, and it is left as sent.
    const Case cases[] = {
        {"double quotes", "<head><meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'self'\">|</head>",
         "<head><meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'self' 'nonce-N'\">|</head>", 1, 0},
        {"single quotes and references",
         "<head><META HTTP-EQUIV='content-security-policy' CONTENT='script-src &#39;self&#39; &amp;x'>|<body>",
         "<head><META HTTP-EQUIV='content-security-policy' CONTENT=\"script-src 'self' &amp;x 'nonce-N'\">|<body>", 1,
         0},
        {"unquoted", "<meta content=default-src http-equiv=Content-Security-Policy>|<p>",
         "<meta content=\"default-src 'nonce-N'\" http-equiv=Content-Security-Policy>|<p>", 1, 0},
        {"a reference that needs the charset",
         "<head><meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'self' &eacute;\">|</head>",
         "<head><meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'self' &eacute;\">|</head>", 0, 1},
        {"inline scripts allowed",
         "<head><meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'unsafe-inline'\">|</head>",
         "<head><meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'unsafe-inline'\">|</head>", 0, 0},
        {"report only, noscript, template and body: no policy",
         "<head><meta http-equiv=\"Content-Security-Policy-Report-Only\" content=\"script-src 'none'\">"
         "<noscript><meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'\"></noscript>"
         "<template><meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'\"></template>|</head>"
         "<body><meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'\">",
         "<head><meta http-equiv=\"Content-Security-Policy-Report-Only\" content=\"script-src 'none'\">"
         "<noscript><meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'\"></noscript>"
         "<template><meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'\"></template>|</head>"
         "<body><meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'\">",
         0, 0},
        {"two policies",
         "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'self'\">"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'\">|<h1>",
         "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'self' 'nonce-N'\">"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'nonce-N'\">|<h1>",
         2, 0},
    };
    // Two elements, one with an attribute and one in upper case: the nonce goes right after the
    // tag name in each, and the spelling of the tag is kept.
    const std::string markup = "<script data-x=\"1\">a()</script><SCRIPT>b()</SCRIPT>";
    const std::string withNonce = "<script nonce=\"N\" data-x=\"1\">a()</script><SCRIPT nonce=\"N\">b()</SCRIPT>";
    for (const Case& each : cases) {
        SCOPED_TRACE(each.Label);
        std::string html = each.Html;
        html.erase(html.find('|'), 1);
        std::string expected = each.Expected;
        // The elements carry the nonce only when a policy was amended; otherwise the markup is
        // inserted exactly as given.
        expected.replace(expected.find('|'), 1, each.Amended > 0 ? withNonce : markup);
        PolicyNotes notes;
        EXPECT_EQ(InsertIntoHtml(html, markup, "N", &notes), Insertion::Done);
        EXPECT_EQ(html, expected);
        EXPECT_EQ(notes.Amended, each.Amended);
        EXPECT_EQ(notes.Unreadable, each.Unreadable);
    }
}

std::string Repeat(std::string_view piece, std::size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// A page's head is read once, however it is made: its comments and policies are each looked at
// where they stand, and the page is written out once.
TEST(ScriptInjectionTest, TheHeadIsReadInTimeInStepWithIt)
{
    // A reader that went back to the start of the head for each comment would need the square of
    // their number: a thousand comments would cost about half a million comment reads. The pages
    // have no head end, so the expected result, the page's size, is reached only by reading
    // everything.
    EXPECT_GROWS_IN_STEP(
        "empty comments in a head", 1'000, [](std::size_t units) { return "<head>" + Repeat("<!---->", units); },
        [](const std::string& page) { EXPECT_EQ(FindHeadEnd(page), page.size()); });
    EXPECT_GROWS_IN_STEP(
        "comments ended by --!> in a head", 1'000,
        [](std::size_t units) { return "<head>" + Repeat("<!----!>", units); },
        [](const std::string& page) { EXPECT_EQ(FindHeadEnd(page), page.size()); });
    // Policies with room between them for the rest of the page to move: more than are amended,
    // told at once.
    constexpr std::string_view Policy = "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'self'\">";
    // Each unit is a 71-byte policy and 4000 blanks, so 500 units make about 2 MB. Amending them
    // in place one by one would move the rest of the page each time; the expected answer is to
    // refuse by their number.
    EXPECT_GROWS_IN_STEP(
        "policies in a head", 500,
        [&](std::size_t units) { return "<head>" + Repeat(std::string(Policy) + std::string(4000, ' '), units); },
        [](const std::string& page) {
            std::string html = page;
            PolicyNotes notes;
            EXPECT_EQ(InsertIntoHtml(html, "<script></script>", "N", &notes), Insertion::TooManyPolicies);
        });
}

// Up to MaxMetaPolicies <meta> policies are each amended; a page of more is left as it came.
TEST(ScriptInjectionTest, APageOfMorePoliciesThanAreAmendedIsLeftAsItCame)
{
    constexpr std::string_view Policy = "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'self'\">";
    // Exactly the limit here and one more below, so that a comparison that is off by one fails on
    // one of the two sides.
    std::string most = "<head>" + Repeat(Policy, MaxMetaPolicies) + "</head>";
    PolicyNotes notes;
    EXPECT_EQ(InsertIntoHtml(most, "<script></script>", "N", &notes), Insertion::Done);
    EXPECT_EQ(notes.Amended, static_cast<int>(MaxMetaPolicies));
    EXPECT_TRUE(most.ends_with("<script nonce=\"N\"></script></head>")) << most;

    const std::string page = "<head>" + Repeat(Policy, MaxMetaPolicies + 1) + "</head>";
    std::string html = page;
    PolicyNotes none;
    EXPECT_EQ(InsertIntoHtml(html, "<script></script>", "N", &none), Insertion::TooManyPolicies);
    EXPECT_EQ(html, page);
    EXPECT_EQ(none.Amended, 0);
    // Without a nonce no policy is amended, so none counts.
    EXPECT_EQ(InsertIntoHtml(html, "<script></script>"), Insertion::Done);

    // One longer than any site sends is not read: left as it is, and said to be.
    const std::string longest = "<head><meta http-equiv=\"Content-Security-Policy\" content=\"script-src " +
                                Repeat("a ", MaxMetaPolicyBytes / 2) + "\"></head>";
    std::string page2 = longest;
    PolicyNotes unread;
    EXPECT_EQ(InsertIntoHtml(page2, "<script></script>", "N", &unread), Insertion::Done);
    EXPECT_EQ(unread.Unreadable, 1);
    EXPECT_EQ(unread.Amended, 0);
    // 7 is the length of "</head>". The markup goes in front of it and has no nonce, since no
    // policy was amended.
    EXPECT_EQ(page2, longest.substr(0, longest.size() - 7) + "<script></script></head>");
}

} // namespace
