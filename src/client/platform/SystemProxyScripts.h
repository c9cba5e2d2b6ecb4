// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows registry scripts (".reg") that switch the per-user proxy and PAC settings, kept as
// pure functions so that the values the program writes to the registry stand-in and the scripts
// for a Windows registry stay one definition. Standard C++ only.
//
// Values are written in .reg string syntax: '\' and '"' escaped with '\'; a value holding a
// control character cannot be written safely and makes the builder return none.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Client::SystemProxyScripts {

inline constexpr std::string_view InternetSettingsKey =
    "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// "10.*", "172.16.*" ... "172.31.*", "192.168.*", then the web service's API host and its shop
// API host (each left out while empty).
std::vector<std::string> NoProxyHostNames(const std::string& apiHost, const std::string& shopApiHost);

// UTF-8 with a byte-order mark, lines ended by CR LF; the "proxyServer" line (an address given
// and a port not negative) has no line break.
std::optional<std::string> BuildSystemProxyScript(bool on, const std::string& address, int port,
                                                  const std::vector<std::string>& noProxy);
// "AutoConfigURL" set to the PAC address, or to an empty value when switching off.
std::optional<std::string> BuildPacScript(bool on, const std::string& pacAddress);

// `value` quoted for a .reg file; none when it holds a control character.
std::optional<std::string> QuoteRegValue(std::string_view value);

} // namespace Veyra::Zentrix::Client::SystemProxyScripts
