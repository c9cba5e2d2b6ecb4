// SPDX-License-Identifier: GPL-3.0-or-later
// The messages of classic STUN (RFC 3489) that NAT discovery needs: the Binding Request with an
// optional CHANGE-REQUEST, and the addresses of a Binding Response (MAPPED-ADDRESS,
// SOURCE-ADDRESS, CHANGED-ADDRESS). Plus the NAT type codes the network check reports.
// Stateless; safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

enum class NatType : std::uint8_t {
    Unknown = 0,
    UnsupportedServer = 1,
    UdpBlocked = 2,
    OpenInternet = 3,
    SymmetricUdpFirewall = 4,
    FullCone = 5,
    RestrictedCone = 6,
    PortRestrictedCone = 7,
    Symmetric = 8,
};

struct StunEndPoint {
    // The text form of Common::IPAddress.
    std::string Address;
    std::uint16_t Port = 0;

    friend bool operator==(const StunEndPoint&, const StunEndPoint&) = default;
};

using StunTransactionId = std::array<std::byte, 16>;

struct StunBindingResponse {
    std::optional<StunEndPoint> MappedAddress;
    std::optional<StunEndPoint> SourceAddress;
    std::optional<StunEndPoint> ChangedAddress;
};

struct StunMessage {
    static constexpr std::size_t HeaderLength = 20;
    static constexpr std::uint16_t BindingRequest = 0x0001;
    static constexpr std::uint16_t BindingResponse = 0x0101;

    // A Binding Request; with either flag set it carries CHANGE-REQUEST (change IP 0x04, change
    // port 0x02).
    static std::vector<std::byte> CreateBindingRequest(const StunTransactionId& id, bool changeIp, bool changePort);

    // The addresses of a Binding Response that carries `id`; none for any other message (another
    // type or transaction, a truncated or malformed message, an attribute running past the end).
    // Unknown attributes are skipped; an address of an unknown family is left out.
    static std::optional<StunBindingResponse> ParseBindingResponse(std::span<const std::byte> message,
                                                                   const StunTransactionId& id);
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
