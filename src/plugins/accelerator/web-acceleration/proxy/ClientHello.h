// SPDX-License-Identifier: GPL-3.0-or-later
// The server name a TLS client asks for, read from the first bytes of its connection (the
// ClientHello's server_name extension) before the proxy decides whether to tunnel the connection
// or to answer it itself. Bytes in, values out; safe on any input. Any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Veyra::Zentrix::Accelerator {

enum class HelloState {
    Complete, // the whole ClientHello was read; ServerName is set when it names a host
    Incomplete, // more bytes are needed
    NotTls, // the bytes are not a TLS handshake or the hello is malformed
};

struct ClientHelloInfo {
    HelloState State = HelloState::Incomplete;
    std::optional<std::string> ServerName; // lower case host name
};

// The hello may span several handshake records; it is read up to this many bytes.
inline constexpr std::size_t MaxClientHelloBytes = 64 * 1024;

ClientHelloInfo ParseClientHello(std::string_view bytes);

} // namespace Veyra::Zentrix::Accelerator
