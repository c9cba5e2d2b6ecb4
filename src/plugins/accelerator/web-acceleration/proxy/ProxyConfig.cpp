// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/proxy/ProxyConfig.h"

#include <algorithm>
#include <charconv>

#include <arpa/inet.h>

namespace Veyra::Zentrix::Accelerator {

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

// Domains come from our own configuration, but a quote or backslash in one must not break out
// of the script's string literals.
bool IsPacSafe(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_' || c == '*' || c == ':' || c == '[' || c == ']';
    });
}

} // namespace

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
    out += "    return \"DIRECT\";\n}\n";
    return out;
}

} // namespace Veyra::Zentrix::Accelerator
