// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/accelerator-process/CommandLine.h"

#include <algorithm>
#include <cstdlib>

namespace Veyra::Zentrix::Accelerator {

bool ParsePortOption(const std::string& text, std::uint16_t& port)
{
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const unsigned long value = std::stoul(text);
    if (value > 65535) {
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

std::optional<std::pair<ListenerKind, int>> ParseListenFdOption(const std::string& text)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) {
        return std::nullopt;
    }
    const std::string kind = text.substr(0, equals);
    char* end = nullptr;
    const long fd = std::strtol(text.c_str() + equals + 1, &end, 10);
    if (fd < 3 || fd > 1 << 20 || end == text.c_str() + equals + 1 || *end != '\0') {
        return std::nullopt;
    }
    ListenerKind parsed;
    if (kind == "proxy") {
        parsed = ListenerKind::HttpProxy;
    } else if (kind == "http") {
        parsed = ListenerKind::Http;
    } else if (kind == "https") {
        parsed = ListenerKind::Https;
    } else if (kind == "socks5") {
        parsed = ListenerKind::Socks5;
    } else {
        return std::nullopt;
    }
    return std::pair(parsed, static_cast<int>(fd));
}

} // namespace Veyra::Zentrix::Accelerator
