// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/records/HttpUrl.h"

#include "common/base/system/Ascii.h"

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

bool IsControlOrSpace(char c) noexcept
{
    return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
}

std::string RemoveDotSegments(std::string_view path)
{
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    const bool absolute = !path.empty() && path[0] == '/';
    if (absolute)
        pos = 1;
    bool trailingSlash = false;
    while (pos <= path.size()) {
        const std::size_t next = path.find('/', pos);
        const std::string_view seg =
            path.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
        trailingSlash = false;
        if (seg == ".") {
            trailingSlash = true;
        } else if (seg == "..") {
            if (!out.empty())
                out.pop_back();
            trailingSlash = true;
        } else {
            out.push_back(seg);
        }
        if (next == std::string_view::npos)
            break;
        pos = next + 1;
    }
    std::string result = "/";
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i != 0)
            result.push_back('/');
        result.append(out[i]);
    }
    if (trailingSlash && result.back() != '/')
        result.push_back('/');
    return result;
}

} // namespace

std::optional<HttpUrl> HttpUrl::Parse(std::string_view text)
{
    for (const char c : text) {
        if (IsControlOrSpace(c))
            return std::nullopt;
    }
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    HttpUrl url;
    url.Scheme = Common::Ascii::ToLower(text.substr(0, colon));
    if (url.Scheme != "http" && url.Scheme != "https")
        return std::nullopt;
    std::string_view rest = text.substr(colon + 1);
    if (rest.size() < 2 || (rest[0] != '/' && rest[0] != '\\') || (rest[1] != '/' && rest[1] != '\\'))
        return std::nullopt;
    rest.remove_prefix(2);
    const std::size_t authorityEnd = rest.find_first_of("/\\?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    rest = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    if (authority.find('@') != std::string_view::npos)
        return std::nullopt;
    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':')
                return std::nullopt;
            port = after.substr(1);
        }
    } else if (const std::size_t c = authority.rfind(':'); c != std::string_view::npos) {
        host = authority.substr(0, c);
        port = authority.substr(c + 1);
    }
    if (host.empty() || host == "[]")
        return std::nullopt;
    for (const char c : host) {
        if (c == '%' || c == '<' || c == '>' || c == '"' || c == '^' || c == '`' || c == '{' || c == '}' || c == '|')
            return std::nullopt;
    }
    url.Host = Common::Ascii::ToLower(host);
    if (!port.empty()) {
        if (port.size() > 5)
            return std::nullopt;
        unsigned value = 0;
        for (const char c : port) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + unsigned(c - '0');
        }
        if (value > 65535)
            return std::nullopt;
        const unsigned standard = url.Scheme == "https" ? 443 : 80;
        if (value != standard)
            url.Port = static_cast<std::uint16_t>(value);
    }
    const std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        url.Fragment = std::string(rest.substr(hash));
        rest = rest.substr(0, hash);
    }
    const std::size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        url.Query = std::string(rest.substr(question));
        rest = rest.substr(0, question);
    }
    std::string path(rest);
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    url.Path = path.empty() ? std::string("/") : RemoveDotSegments(path);
    return url;
}

std::uint16_t HttpUrl::EffectivePort() const noexcept
{
    return Port ? *Port : (Scheme == "https" ? 443 : 80);
}

std::string HttpUrl::Origin() const
{
    std::string out = Scheme + "://" + Host;
    if (Port)
        out += ":" + std::to_string(*Port);
    return out;
}

std::string HttpUrl::ToString() const
{
    return Origin() + Path + Query + Fragment;
}

std::vector<std::string> HttpUrl::Segments() const
{
    std::vector<std::string> segments;
    std::size_t pos = 0;
    while (pos <= Path.size()) {
        const std::size_t next = Path.find('/', pos);
        const std::size_t end = next == std::string::npos ? Path.size() : next;
        if (end > pos)
            segments.emplace_back(Path.substr(pos, end - pos));
        if (next == std::string::npos)
            break;
        pos = next + 1;
    }
    return segments;
}

std::optional<HttpUrl> HttpUrl::Resolve(std::string_view reference) const
{
    if (reference.find("://") != std::string_view::npos || reference.starts_with("//")) {
        if (reference.starts_with("//"))
            return Parse(Scheme + ":" + std::string(reference));
        return Parse(reference);
    }
    if (const std::size_t colon = reference.find(':');
        colon != std::string_view::npos && reference.find_first_of("/?#") > colon) {
        return Parse(reference); // another scheme (javascript:, data:, ...): refused unless HTTP
    }
    std::string target = Origin();
    if (reference.empty())
        return Parse(target + Path + Query);
    if (reference[0] == '/') {
        target += reference;
    } else if (reference[0] == '?') {
        target += Path + std::string(reference);
    } else if (reference[0] == '#') {
        target += Path + Query + std::string(reference);
    } else {
        const std::size_t slash = Path.rfind('/');
        target += Path.substr(0, slash + 1) + std::string(reference);
    }
    return Parse(target);
}

bool HttpUrl::SameAddress(const HttpUrl& other) const noexcept
{
    return Scheme == other.Scheme && Host == other.Host && EffectivePort() == other.EffectivePort() &&
           Path == other.Path && Query == other.Query;
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
