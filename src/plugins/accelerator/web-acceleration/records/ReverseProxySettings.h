// SPDX-License-Identifier: GPL-3.0-or-later
// Everything the accelerator process needs to start the proxy, and its binary form: the
// version-tolerant compact layout of 26 slots, 27 or 28 when the later members are set (slot
// count, one variable-length byte length per slot, then the slots; slots 20 and 21 are reserved
// and always empty). Both ends decode the same
// bytes: a shorter record from an older writer decodes with defaults for the missing slots, a
// longer one from a newer writer with its extra slots skipped.
//
// The two secrets (TwoLevelAgentPassword, ServerSideProxyToken) never appear in ToString(); do not
// log them any other way either.
#pragma once

#include "plugins/accelerator/web-acceleration/records/AcceleratorEnums.h"

#include "web-service/models/CatalogueRecords.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

struct ReverseProxySettings {
    using Text = std::optional<std::string>;

    WebService::List<WebService::AccelerateProjectDTO> ProxyDomains;
    WebService::List<WebService::ScriptIPCDTO> Scripts;
    bool IsEnableScript = false;
    bool IsOnlyWorkSteamBrowser = false;
    std::uint16_t ProxyPort = 0;
    Text ProxyIp;
    Accelerator::ProxyMode ProxyMode = Accelerator::ProxyMode::DNSIntercept;
    bool IsProxyGOG = false;
    bool OnlyEnableProxyScript = false;
    bool EnableHttpProxyToHttps = false;
    bool Socks5ProxyEnable = false;
    std::uint16_t Socks5ProxyPortId = 0;
    bool TwoLevelAgentEnable = false;
    ExternalProxyType TwoLevelAgentProxyType = ExternalProxyType::Http;
    Text TwoLevelAgentIp;
    std::uint16_t TwoLevelAgentPortId = 0;
    Text TwoLevelAgentUserName;
    Text TwoLevelAgentPassword;
    Text ProxyDNS;
    bool IsSupportIpv6 = false;
    Text ServerSideProxyToken;
    Accelerator::ScriptInjectScopeMode ScriptInjectScopeMode = Accelerator::ScriptInjectScopeMode::All;
    ScriptUserAgentPreset ScriptUserAgentPresets = ScriptUserAgentPreset::None;
    Text ScriptCustomUserAgents;
    // Hosts that go direct instead of through the upstream proxy, ";"-separated. It takes one
    // slot after the others, written only when set: the form without it stays as it was, and
    // readers that know no such slot skip it.
    Text TwoLevelAgentBypass;
    // The upstream proxy is the one the person's desktop named before we took its place, not
    // one set in our settings (the PAC file then sends what we do not accelerate to it). The
    // slot after the bypass list, likewise written only when set.
    bool TwoLevelAgentFromDesktop = false;

    static constexpr std::uint8_t SlotCount = 26;
    // With the bypass list; with the desktop flag as well.
    static constexpr std::uint8_t ExtendedSlotCount = 27;
    static constexpr std::uint8_t DesktopSlotCount = 28;
    // What a set secret prints as in ToString().
    static constexpr std::string_view SecretMask = "***";

    // The binary form (texts in UTF-8). Fails with OverflowException for a slot beyond the signed
    // 32-bit range and with the compact writer's failures (nesting deeper than 1000 levels).
    std::vector<std::byte> Encode() const;
    // Decodes the binary form; 255 as slot count gives the default value. Fails with the compact
    // reader's failures on truncated or malformed bytes (a slot's member must fit in its slot).
    static ReverseProxySettings Decode(std::span<const std::byte> bytes);

    // "ReverseProxySettings { ProxyDomains = ..., ... }" with both secrets masked.
    std::string ToString() const;

    friend bool operator==(const ReverseProxySettings& a, const ReverseProxySettings& b);
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
