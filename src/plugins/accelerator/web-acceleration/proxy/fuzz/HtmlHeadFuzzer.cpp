// SPDX-License-Identifier: GPL-3.0-or-later
// The insertion point of script markup in arbitrary page bytes: no crash, no hang, a point inside
// the page, and one where an element stands as an element: with a script element inserted there,
// the head of the result ends just after it (an element swallowed by a comment, an attribute, a
// script's text or a template would move that end or leave it where it was). The same holds once
// the head's <meta> policies were amended for a nonce; and the bytes read as a policy change
// exactly when they are said to have changed. A page in UTF-16 gets the markup in UTF-16.
#include "plugins/accelerator/web-acceleration/proxy/ScriptInjection.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Veyra::Zentrix::Accelerator;
    const std::string page(reinterpret_cast<const char*>(data), size);
    const std::size_t at = FindHeadEnd(page);
    if (at > page.size()) {
        std::abort();
    }
    constexpr std::string_view Marker = "<script>0</script>";
    std::string html = page;
    if (PageEncodingOf(page, {}) != PageEncoding::AsciiCompatible) {
        // UTF-16 by its mark: the markup goes in as UTF-16, or the page stays as it came.
        const bool inserted = InsertIntoHtml(html, Marker) == Insertion::Done;
        if (inserted ? html.size() != page.size() + 2 * Marker.size() : html != page) {
            std::abort();
        }
        return 0;
    }
    if (InsertIntoHtml(html, Marker) != Insertion::Done) {
        std::abort();
    }
    if (html.compare(at, Marker.size(), Marker) != 0 || html.size() != page.size() + Marker.size() ||
        FindHeadEnd(html) != at + Marker.size()) {
        std::abort();
    }

    PolicyNotes notes;
    std::string amended = page;
    if (InsertIntoHtml(amended, Marker, "N", &notes) != Insertion::Done) {
        if (amended != page) {
            std::abort();
        }
        return 0; // more <meta> policies than are amended
    }
    const std::string_view withNonce = "<script nonce=\"N\">0</script>";
    const std::string_view placed = notes.Amended > 0 ? withNonce : Marker;
    const std::size_t end = FindHeadEnd(amended);
    if (end < placed.size() || amended.compare(end - placed.size(), placed.size(), placed) != 0) {
        std::abort();
    }
    for (const bool list : {false, true}) {
        PolicyNotes policy;
        const std::string text = AllowNonceInPolicy(page, "N", list, policy);
        if ((policy.Amended > 0 || policy.TrustedTypes > 0) != (text != page) ||
            (policy.Amended > 0 && text.find("'nonce-N'") == std::string::npos)) {
            std::abort();
        }
    }
    return 0;
}
