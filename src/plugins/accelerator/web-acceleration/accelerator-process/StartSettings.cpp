// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/accelerator-process/StartSettings.h"

#include "common/base/system/Ascii.h"

#include <algorithm>
#include <cstdio>

#include <arpa/inet.h>

namespace Veyra::Zentrix::Accelerator {
namespace {

std::vector<std::string> SplitNames(const std::string& text)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string name = Veyra::Common::Ascii::ToLower(text.substr(start, end - start));
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) {
            name.pop_back();
        }
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) {
            name.erase(0, 1);
        }
        if (!name.empty()) {
            names.push_back(std::move(name));
        }
        start = end + 1;
    }
    return names;
}

void AddRules(const AcceleratorProject& project, bool scripts, ProxyConfig& config)
{
    const bool forwarded =
        project.ProxyType == ProjectProxyType::Local || project.ProxyType == ProjectProxyType::Redirect;
    std::vector<std::string> domains;
    for (std::string& name : SplitNames(project.MatchDomainNames)) {
        if (IsDomainPattern(name)) {
            domains.push_back(std::move(name));
        } else if (forwarded) {
            config.SkippedNames.push_back(std::move(name));
        }
    }
    if (forwarded && !domains.empty()) {
        ProxyRule rule;
        rule.Domains = std::move(domains);
        const std::vector<std::string> forward = SplitNames(project.ForwardDomainNames);
        if (!forward.empty()) {
            rule.UpstreamHost = forward.front();
        }
        rule.UpstreamPort = project.Port;
        rule.Intercept = true;
        rule.ServerName = project.FakeServerName;
        rule.VerifyUpstream = !project.IgnoreSSLCertVerification;
        rule.UserAgent = project.FakeUserAgent;
        rule.InjectScripts = scripts;
        config.Rules.push_back(std::move(rule));
    }
    for (const AcceleratorProject& item : project.Items) {
        AddRules(item, scripts, config);
    }
}

} // namespace

std::string EscapedForLog(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            escaped += "\\\\";
        } else if (byte < 0x20 || byte == 0x7f) {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            escaped += code;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

bool IsLoopbackAddress(const std::string& address)
{
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    return address == "::1";
}

ProxyConfig StartSettingsToConfig(const AcceleratorStartSettings& settings)
{
    ProxyConfig config;
    config.Limits.Workers = 0; // a loop per core (up to sixteen)
    if (settings.ProxyIp && !settings.ProxyIp->empty()) {
        config.ListenAddress = *settings.ProxyIp;
    }
    switch (settings.ProxyMode) {
    case StartProxyMode::Hosts:
        config.HttpPort = settings.HostsHttpPort;
        config.HttpsPort = settings.HostsHttpsPort;
        break;
    default:
        config.HttpProxyPort = settings.ProxyPort;
        break;
    }
    config.HttpToHttps = settings.EnableHttpProxyToHttps;
    if (settings.Socks5ProxyEnable) {
        config.Socks5Port = settings.Socks5ProxyPortId;
    }
    for (const AcceleratorProject& project : settings.ProxyDomains) {
        AddRules(project, settings.IsEnableScript, config);
    }
    if (settings.TwoLevelAgentEnable) {
        ParentProxy parent;
        parent.Kind = settings.TwoLevelAgentProxyType == 0   ? ParentKind::Http
                      : settings.TwoLevelAgentProxyType == 1 ? ParentKind::Socks4
                                                             : ParentKind::Socks5;
        parent.Host = settings.TwoLevelAgentIp.value_or(std::string());
        if (parent.Host.empty()) {
            parent.Host = "127.0.0.1";
        }
        parent.Port = settings.TwoLevelAgentPortId == 0 ? 7890 : settings.TwoLevelAgentPortId;
        if (settings.TwoLevelAgentUserName && !settings.TwoLevelAgentUserName->empty()) {
            parent.UserName = settings.TwoLevelAgentUserName;
            parent.Password = settings.TwoLevelAgentPassword;
        }
        for (std::string& name : SplitNames(settings.TwoLevelAgentBypass.value_or(std::string()))) {
            parent.Bypass.push_back(std::move(name));
        }
        parent.FromDesktop = settings.TwoLevelAgentFromDesktop;
        config.Parent = std::move(parent);
    }
    return config;
}

} // namespace Veyra::Zentrix::Accelerator
