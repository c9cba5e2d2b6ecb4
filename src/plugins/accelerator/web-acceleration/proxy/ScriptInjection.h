// SPDX-License-Identifier: GPL-3.0-or-later
// The hook through which user scripts reach intercepted pages. The proxy asks the hook, once per
// HTML response of a rule that injects scripts, which markup to add; the user-scripts side
// implements it. The hook is called on the proxy's event thread and must answer at once
// (no I/O): it decides from what it already holds.
#pragma once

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

// Inserts `markup` into an HTML document just before its first "</head>", or when it has none
// before its last "</body>" (tags matched ASCII case-insensitively). False, with `html`
// untouched, when the document has neither.
bool InsertIntoHtml(std::string& html, std::string_view markup);

// True for a Content-Type of an HTML document ("text/html", any parameters).
bool IsHtmlContentType(std::string_view contentType);

} // namespace Veyra::Zentrix::Accelerator
