// SPDX-License-Identifier: GPL-3.0-or-later
// The hook through which user scripts reach intercepted pages. The proxy asks the hook, once per
// HTML response of a rule that injects scripts, which markup to add; the user-scripts side
// implements it. The hook is called on the proxy's event thread and must answer at once
// (no I/O): it decides from what it already holds.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace Veyra::Zentrix::Accelerator {

struct InjectionRequest {
    std::string_view Host; // the requested name, lower case
    std::string_view Target; // the request target (path and query)
    std::string_view UserAgent; // the client's user agent, empty when it sent none
    std::string_view Scheme; // "https" for an intercepted page, "http" for a plain one
};

class IScriptInjection
{
public:
    virtual ~IScriptInjection() = default;
    // The markup to insert (for example one or more script elements), or empty for none.
    virtual std::string MarkupFor(const InjectionRequest& request) = 0;
};

// A hook that gives the same markup for every request.
class FixedScriptInjection final : public IScriptInjection
{
public:
    explicit FixedScriptInjection(std::string markup) : markup_(std::move(markup)) {}
    std::string MarkupFor(const InjectionRequest&) override { return markup_; }

private:
    std::string markup_;
};

// Where the head of an HTML document ends, found as a browser's tokenizer reads the bytes: at
// its "</head>" end tag, or where the head ends without one (the first text that is not blank,
// a start tag that has no place in a head such as <body> or <h1>, "</body>", "</html>"). Nothing
// inside a comment, a doctype, an attribute value, the text of a script, style, title or
// noscript element, or a template counts: a page whose own script or comment names "</head>"
// keeps it. A document that ends inside a head gives its end, or the start of the unterminated
// comment, tag or element it ends in. Only ASCII bytes are looked at, so any charset that keeps
// ASCII as it is (UTF-8, GBK, Shift_JIS, the ISO-8859 family) reads the same.
std::size_t FindHeadEnd(std::string_view html);

// The name of the Trusted Types policy through which our script elements hand the scripts'
// text to the page (a page that requires Trusted Types for scripts takes no plain text there).
inline constexpr std::string_view ScriptTrustedTypesPolicy = "lumora-script";

// The longest <meta> policy read (longer ones count as unreadable).
inline constexpr std::size_t MaxMetaPolicyBytes = 64 * 1024;

// What was done to a page's content security policies so that our script elements run there.
struct PolicyNotes {
    int Amended = 0; // policies that now let elements with the nonce run
    bool NoneReplaced = false; // one of them let no script run at all ('none')
    int Unreadable = 0; // <meta> policies left as they were: their text could not be read (or was too long)
    int TrustedTypes = 0; // policies whose list of Trusted Types policy names now holds ours
};

// A fresh nonce for the script elements of one page: 128 random bits, in hex.
std::string NewScriptNonce();

// `policy` (a serialized content security policy; `list`: a header's value, policies separated
// by ",") with `nonce` allowed where the policy keeps inline scripts from running: the source
// list that rules script elements (script-src-elem and script-src, else default-src) gets
// 'nonce-<nonce>', and one of 'none' alone becomes the nonce alone. A list that already lets
// inline scripts run ('unsafe-inline' without a nonce, a hash or 'strict-dynamic', which would
// turn it off) is left as it is. Nonces work beside hashes and 'strict-dynamic'. A
// "trusted-types" directive that names the Trusted Types policies a page may make gets ours
// (ScriptTrustedTypesPolicy) beside them; one that allows none ('none', or no name) allows ours
// alone, 'allow-duplicates' kept; one with "*" allows it already. Every other directive is left
// as it is.
std::string AllowNonceInPolicy(std::string_view policy, std::string_view nonce, bool list, PolicyNotes& notes);

// How a page's bytes encode its text, as a browser decides it: by its byte-order mark, else by
// the charset of its Content-Type ("utf-16" without a mark is UTF-16LE). Every other charset a
// browser reads keeps ASCII as it is.
enum class PageEncoding { AsciiCompatible, Utf16LE, Utf16BE };
PageEncoding PageEncodingOf(std::string_view html, std::string_view contentType);

// Inserts `markup` (ASCII) at FindHeadEnd of an HTML document, where an element runs in every
// page shape, in the page's own encoding (PageEncodingOf `html` and its `contentType`). With a
// `nonce`, every <meta http-equiv="Content-Security-Policy"> of the head allows it
// (AllowNonceInPolicy), and where a policy was amended (there, or in `notes` already: the
// response's headers) every script element of `markup` carries it; what was done is added to
// `notes`. The page is read and written once. A page left untouched (and `notes` with it) says
// why: it is in UTF-16 that is no whole UTF-16 text (an odd length, a lone surrogate), which could
// not be written back as it came; or, given a nonce, its head holds more <meta> policies than
// MaxMetaPolicies (a page has one or two; each would need amending).
enum class Insertion { Done, NotWholeUtf16, TooManyPolicies };
inline constexpr std::size_t MaxMetaPolicies = 32;
Insertion InsertIntoHtml(std::string& html, std::string_view markup, std::string_view nonce = {},
                         PolicyNotes* notes = nullptr, std::string_view contentType = {});

// True for a Content-Type of an HTML document ("text/html", any parameters).
bool IsHtmlContentType(std::string_view contentType);

} // namespace Veyra::Zentrix::Accelerator
