// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/proxy/ProxyConfig.h"

#include <algorithm>

namespace Veyra::Zentrix::Accelerator {

bool DomainMatches(std::string_view domain, std::string_view host)
{
    if (domain.starts_with("*.")) {
        const std::string_view parent = domain.substr(1); // ".example.com"
        return host.size() > parent.size() && host.ends_with(parent);
    }
    return !domain.empty() && host == domain;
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
