// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/proxy/ProxyConfig.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include <arpa/inet.h>

namespace Veyra::Zentrix::Accelerator {

bool IsDomainPattern(std::string_view name)
{
    if (name.starts_with("*.")) {
        name.remove_prefix(2);
    }
    return !name.empty() && name.front() != '.' && name.back() != '.' && name.find("..") == std::string_view::npos &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
           });
}

bool DomainMatches(std::string_view domain, std::string_view host)
{
    if (domain.starts_with("*.")) {
        const std::string_view parent = domain.substr(1); // ".example.com"
        return host.size() > parent.size() && host.ends_with(parent);
    }
    return !domain.empty() && host == domain;
}

namespace {

bool IsLoopbackHost(const std::string& host)
{
    if (host == "localhost" || host.ends_with(".localhost") || host == "::1" || host == "[::1]") {
        return true;
    }
    in_addr v4{};
    return inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

// "a.b.c.d/n" holding `host` (an IPv4 literal).
bool InIpv4Range(std::string_view range, const std::string& host)
{
    const std::size_t slash = range.find('/');
    if (slash == std::string_view::npos) {
        return false;
    }
    in_addr network{};
    in_addr address{};
    unsigned bits = 0;
    const std::string_view bitsText = range.substr(slash + 1);
    const auto [end, error] = std::from_chars(bitsText.data(), bitsText.data() + bitsText.size(), bits);
    if (error != std::errc{} || end != bitsText.data() + bitsText.size() || bits > 32 ||
        inet_pton(AF_INET, std::string(range.substr(0, slash)).c_str(), &network) != 1 ||
        inet_pton(AF_INET, host.c_str(), &address) != 1) {
        return false;
    }
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (ntohl(network.s_addr) & mask) == (ntohl(address.s_addr) & mask);
}

} // namespace

bool BypassesParent(const ParentProxy& parent, std::string_view host)
{
    const std::string name(host);
    if (IsLoopbackHost(name)) {
        return true;
    }
    for (const std::string& entry : parent.Bypass) {
        if (entry == "*" || entry == name || (entry.starts_with("*.") && DomainMatches(entry, name)) ||
            (entry.starts_with('.') && (name == entry.substr(1) || name.ends_with(entry))) ||
            InIpv4Range(entry, name)) {
            return true;
        }
    }
    return false;
}

const ProxyRule* MatchRule(const ProxyConfig& config, std::string_view host)
{
    for (const ProxyRule& rule : config.Rules) {
        for (const std::string& domain : rule.Domains) {
            if (DomainMatches(domain, host)) {
                return &rule;
            }
        }
    }
    return nullptr;
}

std::vector<std::string> InterceptedDomains(const ProxyConfig& config)
{
    std::vector<std::string> domains;
    for (const ProxyRule& rule : config.Rules) {
        if (!rule.Intercept) {
            continue;
        }
        for (const std::string& domain : rule.Domains) {
            std::string_view name = domain;
            if (name.starts_with("*.")) {
                name.remove_prefix(2);
            }
            if (!name.empty()) {
                domains.emplace_back(name);
            }
        }
    }
    std::sort(domains.begin(), domains.end());
    domains.erase(std::unique(domains.begin(), domains.end()), domains.end());
    return domains;
}

namespace {

// Names come from our own configuration and from the desktop's proxy settings; a quote or
// backslash in one must not break out of the script's string literals.
bool IsPacSafe(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_' || c == '*' || c == ':' || c == '[' || c == ']';
    });
}

// The parent as a PAC answer names it, "host:port" with an IPv6 literal in brackets; none when
// its host is not one the script can hold.
std::optional<std::string> PacParentAuthority(const ParentProxy& parent)
{
    std::string host = parent.Host;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    if (host.empty() || !IsPacSafe(host) || host.find_first_of("*[]") != std::string::npos) {
        return std::nullopt;
    }
    if (host.find(':') != std::string::npos) {
        in6_addr v6{};
        if (inet_pton(AF_INET6, host.c_str(), &v6) != 1) {
            return std::nullopt;
        }
        host = '[' + host + ']';
    }
    return host + ':' + std::to_string(parent.Port);
}

std::string PacParentAnswer(const ParentProxy& parent, const std::string& authority)
{
    switch (parent.Kind) {
    case ParentKind::Http:
        return "PROXY " + authority;
    case ParentKind::Socks4:
        return "SOCKS " + authority;
    case ParentKind::Socks5:
        break;
    }
    return "SOCKS5 " + authority + "; SOCKS " + authority;
}

bool IsPlainPacName(std::string_view name)
{
    return !name.empty() && IsPacSafe(name) && name.find('*') == std::string_view::npos;
}

// The condition under which `entry` of the parent's bypass list sends `host` direct, as
// BypassesParent reads it; none for an entry the script cannot hold. `ip` is the host's IPv4
// address as a number, -1 when the host is no IPv4 literal: ranges never resolve a name.
std::optional<std::string> PacBypassCondition(const std::string& entry)
{
    if (entry.starts_with("*.")) {
        const std::string suffix = entry.substr(1);
        if (!IsPlainPacName(suffix.substr(1))) {
            return std::nullopt;
        }
        return "dnsDomainIs(host, \"" + suffix + "\")";
    }
    if (entry.starts_with('.')) {
        const std::string name = entry.substr(1);
        if (!IsPlainPacName(name)) {
            return std::nullopt;
        }
        return "host == \"" + name + "\" || dnsDomainIs(host, \"" + entry + "\")";
    }
    if (const std::size_t slash = entry.find('/'); slash != std::string::npos) {
        in_addr network{};
        unsigned bits = 0;
        const std::string_view bitsText = std::string_view(entry).substr(slash + 1);
        const auto [end, error] = std::from_chars(bitsText.data(), bitsText.data() + bitsText.size(), bits);
        if (error != std::errc{} || end != bitsText.data() + bitsText.size() || bits > 32 ||
            inet_pton(AF_INET, entry.substr(0, slash).c_str(), &network) != 1) {
            return std::nullopt;
        }
        const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
        const std::uint32_t low = ntohl(network.s_addr) & mask;
        const std::uint32_t high = low | ~mask;
        return "ip >= " + std::to_string(low) + " && ip <= " + std::to_string(high);
    }
    std::string name = entry;
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
    }
    if (!IsPlainPacName(name) || name.find_first_of("[]") != std::string::npos) {
        return std::nullopt;
    }
    if (name.find(':') != std::string::npos) {
        // An IPv6 literal: browsers hand it over with or without its brackets.
        return "host == \"" + name + "\" || host == \"[" + name + "]\"";
    }
    return "host == \"" + name + '"';
}

} // namespace

bool PacKeepsParent(const ProxyConfig& config)
{
    return config.Parent && config.Parent->FromDesktop && PacParentAuthority(*config.Parent).has_value();
}

std::string MakePacFile(const ProxyConfig& config, std::string_view proxyAddress)
{
    std::string out = "function FindProxyForURL(url, host) {\n    host = host.toLowerCase();\n";
    for (const ProxyRule& rule : config.Rules) {
        for (const std::string& domain : rule.Domains) {
            if (!IsPacSafe(domain)) {
                continue;
            }
            if (domain.starts_with("*.")) {
                out += "    if (dnsDomainIs(host, \"" + domain.substr(1) + "\")) return \"PROXY " +
                       std::string(proxyAddress) + "\";\n";
            } else {
                out += "    if (host == \"" + domain + "\") return \"PROXY " + std::string(proxyAddress) + "\";\n";
            }
        }
    }
    if (!PacKeepsParent(config)) {
        out += "    return \"DIRECT\";\n}\n";
        return out;
    }
    // The rest goes where the person's desktop sent it before we took its place.
    const ParentProxy& parent = *config.Parent;
    out += R"(    var quad = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(host);
    var ip = -1;
    if (quad && Number(quad[1]) < 256 && Number(quad[2]) < 256 && Number(quad[3]) < 256 && Number(quad[4]) < 256)
        ip = ((Number(quad[1]) * 256 + Number(quad[2])) * 256 + Number(quad[3])) * 256 + Number(quad[4]);
    if (host == "localhost" || dnsDomainIs(host, ".localhost") || host == "::1" || host == "[::1]" ||
        (ip >= 2130706432 && ip <= 2147483647)) return "DIRECT";
)";
    for (const std::string& entry : parent.Bypass) {
        if (entry == "*") {
            out += "    return \"DIRECT\";\n}\n";
            return out;
        }
        if (const std::optional<std::string> condition = PacBypassCondition(entry)) {
            out += "    if (" + *condition + ") return \"DIRECT\";\n";
        }
    }
    out += "    return \"" + PacParentAnswer(parent, *PacParentAuthority(parent)) + "\";\n}\n";
    return out;
}

} // namespace Veyra::Zentrix::Accelerator
