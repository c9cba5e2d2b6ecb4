// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/accelerator-process/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using namespace Veyra::Zentrix::Accelerator;

TEST(CommandLine, PortsAndHandedOverListeners)
{
    std::uint16_t port = 7;
    EXPECT_TRUE(ParsePortOption("0", port));
    EXPECT_EQ(port, 0);
    EXPECT_TRUE(ParsePortOption("65535", port));
    EXPECT_EQ(port, 65535);
    for (const char* bad : {"", "65536", "-1", "80x", " 80"}) {
        EXPECT_FALSE(ParsePortOption(bad, port)) << bad;
    }

    const struct {
        const char* Text;
        std::optional<std::pair<ListenerKind, int>> Expected;
    } cases[] = {
        {"proxy=3", std::pair(ListenerKind::HttpProxy, 3)},
        {"http=10", std::pair(ListenerKind::Http, 10)},
        {"https=11", std::pair(ListenerKind::Https, 11)},
        {"socks5=12", std::pair(ListenerKind::Socks5, 12)},
        {"https=2", std::nullopt}, // the standard streams are never a listener
        {"https=", std::nullopt},
        {"https=4x", std::nullopt},
        {"dns=5", std::nullopt},
        {"https", std::nullopt},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(ParseListenFdOption(each.Text), each.Expected) << each.Text;
    }
}

} // namespace
