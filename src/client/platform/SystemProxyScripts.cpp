// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/platform/SystemProxyScripts.h"

namespace Veyra::Zentrix::Client::SystemProxyScripts {

namespace {

constexpr std::string_view Header = "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n";
constexpr std::string_view Origin =
    "; Zentra Dadodev Veyra.Zentrix.Services.Implementation.WindowsPlatformServiceImpl.";

} // namespace

std::vector<std::string> NoProxyHostNames(const std::string& apiHost, const std::string& shopApiHost)
{
    std::vector<std::string> hosts{"10.*"};
    for (int octet = 16; octet <= 31; ++octet) {
        hosts.push_back("172." + std::to_string(octet) + ".*");
    }
    hosts.emplace_back("192.168.*");
    for (const std::string* host : {&apiHost, &shopApiHost}) {
        if (!host->empty()) {
            hosts.push_back(*host);
        }
    }
    return hosts;
}

std::optional<std::string> QuoteRegValue(std::string_view value)
{
    std::string quoted = "\"";
    for (const char c : value) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return std::nullopt;
        }
        if (c == '\\' || c == '"') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::optional<std::string> BuildSystemProxyScript(bool on, const std::string& address, int port,
                                                  const std::vector<std::string>& noProxy)
{
    std::string script(Header);
    script += std::string(Origin) + "SetAsSystemProxy\r\n";
    script += "[" + std::string(InternetSettingsKey) + "]\r\n";
    script += std::string("\"ProxyEnable\"=dword:") + (on ? "00000001" : "00000000") + "\r\n";
    if (on) {
        std::string joined;
        for (std::size_t i = 0; i < noProxy.size(); ++i) {
            joined += (i > 0 ? ";" : "") + noProxy[i];
        }
        const auto value = QuoteRegValue(joined);
        if (!value) {
            return std::nullopt;
        }
        script += "\"ProxyOverride\"=" + *value + "\r\n";
    }
    if (!address.empty() && port >= 0) {
        const auto value = QuoteRegValue(address + ":" + std::to_string(port));
        if (!value) {
            return std::nullopt;
        }
        script += "\"proxyServer\"=" + *value;
    }
    return script;
}

std::optional<std::string> BuildPacScript(bool on, const std::string& pacAddress)
{
    const auto value = QuoteRegValue(on ? pacAddress : std::string());
    if (!value) {
        return std::nullopt;
    }
    std::string script(Header);
    script += std::string(Origin) + "SetAsSystemPACProxy\r\n";
    script += "[" + std::string(InternetSettingsKey) + "]\r\n";
    script += "\"AutoConfigURL\"=" + *value;
    return script;
}

} // namespace Veyra::Zentrix::Client::SystemProxyScripts
