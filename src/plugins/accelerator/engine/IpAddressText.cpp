// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/IpAddressText.h"

#include <array>
#include <cstdio>

namespace Veyra::Zentrix::Plugins::Accelerator {

std::string FormatIpv4(std::span<const std::byte> data)
{
    std::string text;
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0)
            text += '.';
        text += std::to_string(std::to_integer<unsigned>(data[i]));
    }
    return text;
}

std::string FormatIpv6(std::span<const std::byte> data)
{
    std::array<unsigned, 8> groups{};
    for (std::size_t i = 0; i < 8; ++i)
        groups[i] = (std::to_integer<unsigned>(data[2 * i]) << 8) | std::to_integer<unsigned>(data[2 * i + 1]);
    int bestStart = -1;
    int bestLength = 0;
    for (int i = 0; i < 8;) {
        if (groups[static_cast<std::size_t>(i)] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && groups[static_cast<std::size_t>(j)] == 0)
            ++j;
        if (j - i > bestLength && j - i >= 2) {
            bestStart = i;
            bestLength = j - i;
        }
        i = j;
    }
    std::string text;
    char buffer[8];
    for (int i = 0; i < 8; ++i) {
        if (i == bestStart) {
            text += "::";
            i += bestLength - 1;
            continue;
        }
        if (!text.empty() && text.back() != ':')
            text += ':';
        std::snprintf(buffer, sizeof buffer, "%x", groups[static_cast<std::size_t>(i)]);
        text += buffer;
    }
    return text;
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
