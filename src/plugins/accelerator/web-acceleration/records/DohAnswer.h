// SPDX-License-Identifier: GPL-3.0-or-later
// The HTTP half of a DNS-over-HTTPS exchange (RFC 8484, POST form): the request that carries one
// DNS query, and the reading of the server's HTTP/1.1 answer into the DNS message it carries.
// The TLS connection is the caller's. Pure functions; any thread.
//
// The answer is read from what has been received so far: it is complete once its head and body
// are in (the body delimited by Content-Length, chunked transfer coding, or the end of the
// connection). Anything but status 200 with a body of at most MaxDohMessageBytes fails, as do a
// head over MaxDohHeadBytes, a Content-Type other than "application/dns-message" and malformed
// framing; a failure never gives a partial body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

inline constexpr std::size_t MaxDohMessageBytes = 65535;
inline constexpr std::size_t MaxDohHeadBytes = 16 * 1024;

// An "https://host[:port]/path" address of a DNS-over-HTTPS server; the path defaults to
// "/dns-query" when the address has none. Host names are kept in lower case; an IPv6 host is
// written in brackets and kept without them.
struct DohEndpoint {
    std::string Host;
    std::uint16_t Port = 443;
    std::string Path = "/dns-query";
    friend bool operator==(const DohEndpoint&, const DohEndpoint&) = default;
};

// Nothing when `text` is not such an address (another scheme, a user part, a fragment, an empty
// or malformed host or port, blanks or control characters).
std::optional<DohEndpoint> ParseDohEndpoint(std::string_view text);

// The POST request carrying `query`, asking the server to close after answering.
std::string DohPostRequest(const DohEndpoint& endpoint, std::span<const std::byte> query);

struct DohAnswer {
    std::vector<std::byte> Message; // the DNS message, when Error is empty
    std::string Error;
};

// Nothing while more bytes are needed and the connection has not `ended`; otherwise the answer
// or its failure.
std::optional<DohAnswer> ReadDohAnswer(std::string_view received, bool ended);

} // namespace Veyra::Zentrix::Plugins::Accelerator
