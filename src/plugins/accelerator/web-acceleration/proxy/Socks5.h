// SPDX-License-Identifier: GPL-3.0-or-later
// SOCKS both ways. As the accelerator's SOCKS listener reads a client (RFC 1928): the greeting
// with its offered methods and the CONNECT request with its destination; only the "no
// authentication" method is served (the listener is on loopback by default). As the proxy speaks
// to a person's SOCKS proxy that its outgoing connections go through: the SOCKS5 greeting, the
// user name and password (RFC 1929) and CONNECT, or a SOCKS4a CONNECT, and the answers to them.
// Bytes in, values out; safe on any input. Any thread.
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

// --- Towards a SOCKS proxy -----------------------------------------------------------------

// The SOCKS5 greeting: "no authentication", and user name and password when we have them.
std::string Socks5Greeting(bool withPassword);
// The user name and password sub-negotiation; none when either is longer than 255 bytes.
std::optional<std::string> Socks5PasswordRequest(std::string_view user, std::string_view password);
// CONNECT to an IP literal ("[v6]" or bare) or a name, which the SOCKS proxy resolves; none for
// an empty name or one longer than 255 bytes.
std::optional<std::string> Socks5ConnectRequest(std::string_view host, std::uint16_t port);
// A SOCKS4a CONNECT: an IPv4 literal as it is, a name for the SOCKS proxy to resolve; none for
// an IPv6 literal (SOCKS4 has no form for it) and for a name or user id with a zero byte.
std::optional<std::string> Socks4ConnectRequest(std::string_view host, std::uint16_t port, std::string_view userId);

// One answer of a SOCKS proxy: `Code` is the chosen method (method choice), the status
// (password), the reply code (SOCKS5 CONNECT) or the result code (SOCKS4, 90 = granted).
struct SocksAnswer {
    SocksState State = SocksState::Incomplete;
    std::size_t Length = 0;
    std::uint8_t Code = 0;
};
SocksAnswer ParseSocks5MethodChoice(std::string_view bytes);
SocksAnswer ParseSocks5PasswordStatus(std::string_view bytes);
SocksAnswer ParseSocks5Reply(std::string_view bytes);
SocksAnswer ParseSocks4Reply(std::string_view bytes);

// What a SOCKS5 reply code or a SOCKS4 result code says, for a log line and an error page.
std::string Socks5ReplyText(std::uint8_t code);
std::string Socks4ReplyText(std::uint8_t code);

} // namespace Veyra::Zentrix::Accelerator
