// SPDX-License-Identifier: GPL-3.0-or-later
// Text forms of raw IP addresses read from the wire: dotted IPv4, and IPv6 as RFC 5952 writes it
// (lower-case groups without leading zeros, the first longest run of two or more zero groups as
// "::").
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace Veyra::Zentrix::Plugins::Accelerator {

// `address` holds exactly 4 bytes.
std::string FormatIpv4(std::span<const std::byte> address);
// `address` holds exactly 16 bytes.
std::string FormatIpv6(std::span<const std::byte> address);

} // namespace Veyra::Zentrix::Plugins::Accelerator
