// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/accelerator-process/StartSettings.h"

#include "common/base/system/Ascii.h"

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
    std::vector<std::string> domains = SplitNames(project.MatchDomainNames);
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
    if (settings.Socks5ProxyEnable) {
        config.Socks5Port = settings.Socks5ProxyPortId;
    }
    for (const AcceleratorProject& project : settings.ProxyDomains) {
        AddRules(project, settings.IsEnableScript, config);
    }
    return config;
}

} // namespace Veyra::Zentrix::Accelerator
