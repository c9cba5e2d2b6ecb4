// SPDX-License-Identifier: GPL-3.0-or-later
// The insertion point of script markup in arbitrary page bytes: no crash, no hang, a point inside
// the page, and one where an element stands as an element: with a script element inserted there,
// the head of the result ends just after it (an element swallowed by a comment, an attribute, a
// script's text or a template would move that end or leave it where it was).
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
    if (!InsertIntoHtml(html, Marker)) {
        return 0;
    }
    if (html.compare(at, Marker.size(), Marker) != 0 || html.size() != page.size() + Marker.size() ||
        FindHeadEnd(html) != at + Marker.size()) {
        std::abort();
    }
    return 0;
}
