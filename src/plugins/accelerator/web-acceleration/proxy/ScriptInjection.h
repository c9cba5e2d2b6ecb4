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

// Inserts `markup` at FindHeadEnd of an HTML document, where an element runs in every page
// shape. False, with `html` untouched, for a document in UTF-16 (by its byte-order mark).
bool InsertIntoHtml(std::string& html, std::string_view markup);

// True for a Content-Type of an HTML document ("text/html", any parameters).
bool IsHtmlContentType(std::string_view contentType);

} // namespace Veyra::Zentrix::Accelerator
