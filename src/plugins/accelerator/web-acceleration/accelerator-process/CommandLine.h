// SPDX-License-Identifier: GPL-3.0-or-later
// The option values that both ways of running Lumora.Accelerator read from its command line.
#pragma once

#include "plugins/accelerator/web-acceleration/proxy/ProxyServer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace Veyra::Zentrix::Accelerator {

// A decimal port 0-65535; false for anything else.
bool ParsePortOption(const std::string& text, std::uint16_t& port);

// "KIND=FD" of --listen-fd (KIND: proxy, http, https, socks5; FD 3 or above), or none.
std::optional<std::pair<ListenerKind, int>> ParseListenFdOption(const std::string& text);

} // namespace Veyra::Zentrix::Accelerator
