// SPDX-License-Identifier: GPL-3.0-or-later
// The enumerations that web acceleration shares with the accelerator process. Their numbers are
// fixed: they travel in the start settings, the channel's JSON and the settings file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Veyra::Zentrix::Plugins::Accelerator {

// How traffic is steered to the local proxy. VPN and ProxyOnly are never offered.
enum class ProxyMode : std::uint8_t {
    DNSIntercept = 0,
    Hosts = 1,
    System = 2,
    VPN = 3,
    ProxyOnly = 4,
    PAC = 5,
};

// The kind of the upstream proxy.
enum class ExternalProxyType : std::uint8_t {
    Http = 0,
    Socks4 = 1,
    Socks5 = 2,
};

// Which clients receive injected user scripts.
enum class ScriptInjectScopeMode : std::uint8_t {
    All = 0,
    SelectedUserAgents = 1,
};

// Flags: the client presets of the SelectedUserAgents scope; any combination.
enum class ScriptUserAgentPreset : std::uint32_t {
    None = 0,
    SteamBrowser = 1,
    Chrome = 2,
    Edge = 4,
};

constexpr ScriptUserAgentPreset operator|(ScriptUserAgentPreset a, ScriptUserAgentPreset b) noexcept
{
    return static_cast<ScriptUserAgentPreset>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr ScriptUserAgentPreset operator&(ScriptUserAgentPreset a, ScriptUserAgentPreset b) noexcept
{
    return static_cast<ScriptUserAgentPreset>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));
}

// The outcome of a proxy start; 6-120 and 126 are not defined. NoBrowserCertificateStore and
// TooManySites are this system's own: the root could not be trusted because the person has no
// browser certificate store (browsers here read their own NSS databases, not a system store); the
// sites to route are more than one root may permit, and nothing was started (the result's text is
// then the two counts, "<sites> <at once>" in decimal, which the main process words).
enum class StartProxyResultCode : std::uint8_t {
    IpcCallFailOrDefault = 0,
    GenerateCertificateFail = 1,
    GenerateCerFilePathFail = 2,
    GetCertificatePackableFail = 3,
    TrustRootCertificateFail = 4,
    GetX509Certificate2Fail = 5,
    Ok = 121,
    SetupRootCertificateFail = 122,
    DeserializeReverseProxySettingsFail = 123,
    Exception = 124,
    BindPortError = 125,
    IcuTestFail = 127,
    KeyIsolationServiceDisabled = 128,
    KeyIsolationServiceStopped = 129,
    CertificateOperationFailed = 130,
    ListenerBindFailed = 131,
    TrustRootCertificateCanceled = 132,
    NoBrowserCertificateStore = 133,
    TooManySites = 134,
};

// Codes that the start sequence reports as a certificate failure: 1-5, 128-130, 132 and 133.
bool IsCertificateFailure(StartProxyResultCode code) noexcept;

// Member names; a value that is no member gives its number in decimal. Flag sets give the names
// of their flags joined by ", " ("SteamBrowser, Chrome"), or the number when a bit has no name.
std::string ToString(ProxyMode value);
std::string ToString(ExternalProxyType value);
std::string ToString(ScriptInjectScopeMode value);
std::string ToString(ScriptUserAgentPreset value);
std::string ToString(StartProxyResultCode value);

// The reverse of ToString: member names (case-sensitive, flags joined by ",", blanks around
// names allowed) or a decimal number in the type's range; none for anything else.
std::optional<ProxyMode> ParseProxyMode(std::string_view text);
std::optional<ExternalProxyType> ParseExternalProxyType(std::string_view text);
std::optional<ScriptInjectScopeMode> ParseScriptInjectScopeMode(std::string_view text);
std::optional<ScriptUserAgentPreset> ParseScriptUserAgentPreset(std::string_view text);

} // namespace Veyra::Zentrix::Plugins::Accelerator
