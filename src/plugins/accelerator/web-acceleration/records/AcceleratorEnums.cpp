// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/records/AcceleratorEnums.h"

#include <array>
#include <charconv>
#include <limits>
#include <utility>

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {

template <class E, std::size_t N>
std::string NameOrNumber(E value, const std::array<std::pair<E, std::string_view>, N>& names)
{
    for (const auto& [member, name] : names) {
        if (member == value)
            return std::string(name);
    }
    return std::to_string(static_cast<std::uint64_t>(value));
}

std::string_view TrimBlanks(std::string_view text) noexcept
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

template <class Integer>
std::optional<Integer> ParseNumber(std::string_view text) noexcept
{
    text = TrimBlanks(text);
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (value < 0 || static_cast<std::uint64_t>(value) > std::numeric_limits<Integer>::max())
        return std::nullopt;
    return static_cast<Integer>(value);
}

template <class E, std::size_t N>
std::optional<E> ParseSingle(std::string_view text, const std::array<std::pair<E, std::string_view>, N>& names)
{
    const std::string_view trimmed = TrimBlanks(text);
    for (const auto& [member, name] : names) {
        if (name == trimmed)
            return member;
    }
    if (const auto number = ParseNumber<std::underlying_type_t<E>>(trimmed))
        return static_cast<E>(*number);
    return std::nullopt;
}

constexpr std::array<std::pair<ProxyMode, std::string_view>, 6> ProxyModeNames{{
    {ProxyMode::DNSIntercept, "DNSIntercept"},
    {ProxyMode::Hosts, "Hosts"},
    {ProxyMode::System, "System"},
    {ProxyMode::VPN, "VPN"},
    {ProxyMode::ProxyOnly, "ProxyOnly"},
    {ProxyMode::PAC, "PAC"},
}};
constexpr std::array<std::pair<ExternalProxyType, std::string_view>, 3> ExternalProxyTypeNames{{
    {ExternalProxyType::Http, "Http"},
    {ExternalProxyType::Socks4, "Socks4"},
    {ExternalProxyType::Socks5, "Socks5"},
}};
constexpr std::array<std::pair<ScriptInjectScopeMode, std::string_view>, 2> ScopeNames{{
    {ScriptInjectScopeMode::All, "All"},
    {ScriptInjectScopeMode::SelectedUserAgents, "SelectedUserAgents"},
}};
constexpr std::array<std::pair<ScriptUserAgentPreset, std::string_view>, 3> PresetFlagNames{{
    {ScriptUserAgentPreset::SteamBrowser, "SteamBrowser"},
    {ScriptUserAgentPreset::Chrome, "Chrome"},
    {ScriptUserAgentPreset::Edge, "Edge"},
}};
constexpr std::array<std::pair<StartProxyResultCode, std::string_view>, 19> ResultCodeNames{{
    {StartProxyResultCode::IpcCallFailOrDefault, "IpcCallFailOrDefault"},
    {StartProxyResultCode::GenerateCertificateFail, "GenerateCertificateFail"},
    {StartProxyResultCode::GenerateCerFilePathFail, "GenerateCerFilePathFail"},
    {StartProxyResultCode::GetCertificatePackableFail, "GetCertificatePackableFail"},
    {StartProxyResultCode::TrustRootCertificateFail, "TrustRootCertificateFail"},
    {StartProxyResultCode::GetX509Certificate2Fail, "GetX509Certificate2Fail"},
    {StartProxyResultCode::Ok, "Ok"},
    {StartProxyResultCode::SetupRootCertificateFail, "SetupRootCertificateFail"},
    {StartProxyResultCode::DeserializeReverseProxySettingsFail, "DeserializeReverseProxySettingsFail"},
    {StartProxyResultCode::Exception, "Exception"},
    {StartProxyResultCode::BindPortError, "BindPortError"},
    {StartProxyResultCode::IcuTestFail, "IcuTestFail"},
    {StartProxyResultCode::KeyIsolationServiceDisabled, "KeyIsolationServiceDisabled"},
    {StartProxyResultCode::KeyIsolationServiceStopped, "KeyIsolationServiceStopped"},
    {StartProxyResultCode::CertificateOperationFailed, "CertificateOperationFailed"},
    {StartProxyResultCode::ListenerBindFailed, "ListenerBindFailed"},
    {StartProxyResultCode::TrustRootCertificateCanceled, "TrustRootCertificateCanceled"},
    {StartProxyResultCode::NoBrowserCertificateStore, "NoBrowserCertificateStore"},
    {StartProxyResultCode::TooManySites, "TooManySites"},
}};

} // namespace

bool IsCertificateFailure(StartProxyResultCode code) noexcept
{
    const auto value = static_cast<std::uint8_t>(code);
    return (value >= 1 && value <= 5) || (value >= 128 && value <= 130) || value == 132 || value == 133;
}

std::string ToString(ProxyMode value)
{
    return NameOrNumber(value, ProxyModeNames);
}
std::string ToString(ExternalProxyType value)
{
    return NameOrNumber(value, ExternalProxyTypeNames);
}
std::string ToString(ScriptInjectScopeMode value)
{
    return NameOrNumber(value, ScopeNames);
}
std::string ToString(StartProxyResultCode value)
{
    return NameOrNumber(value, ResultCodeNames);
}

std::string ToString(ScriptUserAgentPreset value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    if (bits == 0)
        return "None";
    if ((bits & ~7u) != 0)
        return std::to_string(bits);
    std::string text;
    for (const auto& [flag, name] : PresetFlagNames) {
        if ((bits & static_cast<std::uint32_t>(flag)) == 0)
            continue;
        if (!text.empty())
            text += ", ";
        text += name;
    }
    return text;
}

std::optional<ProxyMode> ParseProxyMode(std::string_view text)
{
    return ParseSingle(text, ProxyModeNames);
}
std::optional<ExternalProxyType> ParseExternalProxyType(std::string_view text)
{
    return ParseSingle(text, ExternalProxyTypeNames);
}
std::optional<ScriptInjectScopeMode> ParseScriptInjectScopeMode(std::string_view text)
{
    return ParseSingle(text, ScopeNames);
}

std::optional<ScriptUserAgentPreset> ParseScriptUserAgentPreset(std::string_view text)
{
    if (const auto number = ParseNumber<std::uint32_t>(text))
        return static_cast<ScriptUserAgentPreset>(*number);
    std::uint32_t bits = 0;
    while (true) {
        const auto comma = text.find(',');
        const std::string_view piece = TrimBlanks(text.substr(0, comma));
        bool known = piece == "None";
        for (const auto& [flag, name] : PresetFlagNames) {
            if (piece == name) {
                bits |= static_cast<std::uint32_t>(flag);
                known = true;
            }
        }
        if (!known)
            return std::nullopt;
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return static_cast<ScriptUserAgentPreset>(bits);
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
