// SPDX-License-Identifier: GPL-3.0-or-later
// The client side of SOCKS version 5 (RFC 1928) as the accelerator's SOCKS listener reads it:
// the greeting with its offered methods and the CONNECT request with its destination. Only the
// "no authentication" method is served (the listener is on loopback by default). Bytes in,
// values out; safe on any input. Any thread.
#pragma once

#include "plugins/accelerator/web-acceleration/proxy/HttpHead.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Veyra::Zentrix::Accelerator {

enum class SocksState { Complete, Incomplete, Malformed };

struct SocksGreeting {
    SocksState State = SocksState::Incomplete;
    std::size_t Length = 0;
    bool OffersNoAuthentication = false;
};

// Replies of RFC 1928, section 6.
enum class SocksReply : std::uint8_t {
    Succeeded = 0,
    GeneralFailure = 1,
    NetworkUnreachable = 3,
    HostUnreachable = 4,
    ConnectionRefused = 5,
    TtlExpired = 6,
    CommandNotSupported = 7,
    AddressTypeNotSupported = 8,
};

struct SocksRequest {
    SocksState State = SocksState::Incomplete;
    std::size_t Length = 0;
    std::uint8_t Command = 0; // 1 = CONNECT
    HostPort Destination; // a lower-case name or a numeric address
    // Set when the request is well formed but cannot be served (Malformed stays for garbage).
    std::optional<SocksReply> Refusal;
};

SocksGreeting ParseSocksGreeting(std::string_view bytes);
SocksRequest ParseSocksRequest(std::string_view bytes);

// The reply to a request: version 5, the code, and an IPv4 bound address of zeros.
std::string SocksReplyBytes(SocksReply reply);

} // namespace Veyra::Zentrix::Accelerator
