// SPDX-License-Identifier: GPL-3.0-or-later
// How far this machine's network reaches, told from the kernel's routing tables (IPv4 and IPv6)
// where no network manager says so.
#pragma once

#include <string>
#include <string_view>

namespace Veyra::Common {

enum class RouteReach {
    // No route leaves through an interface other than loopback (no network at all).
    None,
    // Routes to networks of its own, but no default route.
    Local,
    // A default route.
    Default,
};

// From the texts of /proc/net/route and /proc/net/ipv6_route (the kernel's layout; lines that do
// not fit it are skipped). Safe on any text.
RouteReach ReachFromRouteTables(std::string_view ipv4, std::string_view ipv6);

// The routing tables under `procNet` ("/proc/net" for this process's network namespace); Default
// when neither table can be read, so an unreadable table never cuts the program off.
RouteReach ReadRouteReach(const std::string& procNet = "/proc/net");

} // namespace Veyra::Common
