// SPDX-License-Identifier: GPL-3.0-or-later
// What the controller hands the accelerator process to start the proxy, and its mapping onto
// the proxy core's configuration. The members mirror the controller's start settings and
// catalogue projects one for one, so that the records decoded from the controller's channel map
// here in one step; StartSettingsToConfig is the only place where their meaning becomes
// routing rules.
#pragma once

#include "plugins/accelerator/web-acceleration/proxy/ProxyConfig.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Accelerator {

// The kinds of proxying of a catalogue project (values as on the wire).
enum class ProjectProxyType : std::uint8_t {
    Local = 0,
    Redirect = 1,
    DirectSuccess = 2,
    DirectFailure = 3,
    ServerAccelerate = 4
};

// The proxy modes (values as on the wire).
enum class StartProxyMode : std::uint8_t { DNSIntercept = 0, Hosts = 1, System = 2, VPN = 3, ProxyOnly = 4, PAC = 5 };

struct AcceleratorProject {
    std::string MatchDomainNames; // ";"-separated names, "*." for subdomains
    std::string ForwardDomainNames; // where to connect instead; empty keeps the name
    std::uint16_t Port = 0; // upstream port; 0 keeps the requested one
    bool IgnoreSSLCertVerification = false;
    std::optional<std::string> FakeServerName;
    ProjectProxyType ProxyType = ProjectProxyType::Local;
    std::optional<std::string> FakeUserAgent;
    std::vector<AcceleratorProject> Items; // sub-projects, steered like their parent's siblings
};

struct AcceleratorStartSettings {
    std::vector<AcceleratorProject> ProxyDomains;
    bool IsEnableScript = false;
    std::uint16_t ProxyPort = 0;
    std::optional<std::string> ProxyIp;
    StartProxyMode ProxyMode = StartProxyMode::Hosts;
    bool Socks5ProxyEnable = false;
    // Plain HTTP to an accelerated name is served over its HTTPS upstream instead of being sent
    // to its https address.
    bool EnableHttpProxyToHttps = false;
    std::uint16_t Socks5ProxyPortId = 0;
    // The ports that stand for 80 and 443 in hosts mode (settings; tests use 0).
    std::uint16_t HostsHttpPort = 80;
    std::uint16_t HostsHttpsPort = 443;
    // The upstream proxy that outgoing connections go through (kinds as on the wire: 0 HTTP, 1
    // SOCKS4, 2 SOCKS5), the hosts that go direct (";"-separated), and whether it is the proxy
    // the person's desktop named before we took its place.
    bool TwoLevelAgentEnable = false;
    std::uint8_t TwoLevelAgentProxyType = 0;
    std::optional<std::string> TwoLevelAgentIp;
    std::uint16_t TwoLevelAgentPortId = 0;
    std::optional<std::string> TwoLevelAgentUserName;
    std::optional<std::string> TwoLevelAgentPassword;
    std::optional<std::string> TwoLevelAgentBypass;
    bool TwoLevelAgentFromDesktop = false;
};

// The proxy configuration of a start. Projects whose kind is not forwarded locally (the
// server-side and direct kinds) give no rule: their names pass untouched. The upstream proxy
// (HTTP, SOCKS4a or SOCKS5; a kind beyond these counts as SOCKS5) becomes the parent of every
// outgoing connection.
ProxyConfig StartSettingsToConfig(const AcceleratorStartSettings& settings);

// True for an address that only this machine reaches (127.0.0.0/8, ::1).
bool IsLoopbackAddress(const std::string& address);

// Outside text made fit for one log line: control characters as "\xNN", a backslash doubled.
std::string EscapedForLog(std::string_view text);

} // namespace Veyra::Zentrix::Accelerator
