// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/proxy/ScriptInjection.h"

#include "common/base/system/Ascii.h"

#include <algorithm>

namespace Veyra::Zentrix::Accelerator {
namespace {

std::size_t FindIgnoreCase(std::string_view text, std::string_view needle, bool last)
{
    const auto equal = [](char a, char b) {
        return Veyra::Common::Ascii::ToLower(a) == Veyra::Common::Ascii::ToLower(b);
    };
    if (last) {
        const auto found = std::find_end(text.begin(), text.end(), needle.begin(), needle.end(), equal);
        return found == text.end() ? std::string_view::npos : static_cast<std::size_t>(found - text.begin());
    }
    const auto found = std::search(text.begin(), text.end(), needle.begin(), needle.end(), equal);
    return found == text.end() ? std::string_view::npos : static_cast<std::size_t>(found - text.begin());
}

} // namespace

bool InsertIntoHtml(std::string& html, std::string_view markup)
{
    std::size_t at = FindIgnoreCase(html, "</head>", false);
    if (at == std::string_view::npos) {
        at = FindIgnoreCase(html, "</body>", true);
    }
    if (at == std::string_view::npos) {
        return false;
    }
    html.insert(at, markup);
    return true;
}

bool IsHtmlContentType(std::string_view contentType)
{
    const std::size_t semicolon = contentType.find(';');
    std::string_view type = contentType.substr(0, semicolon);
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) {
        type.remove_suffix(1);
    }
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) {
        type.remove_prefix(1);
    }
    return Veyra::Common::Ascii::EqualsIgnoreCase(type, "text/html");
}

} // namespace Veyra::Zentrix::Accelerator
