// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/proxy/Socks5.h"

#include <arpa/inet.h>

namespace Veyra::Zentrix::Accelerator {

SocksGreeting ParseSocksGreeting(std::string_view bytes)
{
    SocksGreeting greeting;
    if (bytes.empty()) {
        return greeting;
    }
    if (static_cast<unsigned char>(bytes[0]) != 5) {
        greeting.State = SocksState::Malformed;
        return greeting;
    }
    if (bytes.size() < 2) {
        return greeting;
    }
    const std::size_t count = static_cast<unsigned char>(bytes[1]);
    if (count == 0) {
        greeting.State = SocksState::Malformed;
        return greeting;
    }
    if (bytes.size() < 2 + count) {
        return greeting;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[2 + i] == 0) {
            greeting.OffersNoAuthentication = true;
        }
    }
    greeting.State = SocksState::Complete;
    greeting.Length = 2 + count;
    return greeting;
}

SocksRequest ParseSocksRequest(std::string_view bytes)
{
    SocksRequest request;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.empty()) {
        return request;
    }
    if (byte(0) != 5 || (bytes.size() > 2 && byte(2) != 0)) {
        request.State = SocksState::Malformed;
        return request;
    }
    if (bytes.size() < 5) {
        return request;
    }
    request.Command = byte(1);
    const unsigned char type = byte(3);
    std::size_t addressLength = 0;
    std::size_t addressStart = 4;
    switch (type) {
    case 1:
        addressLength = 4;
        break;
    case 4:
        addressLength = 16;
        break;
    case 3:
        addressLength = byte(4);
        addressStart = 5;
        if (addressLength == 0) {
            request.State = SocksState::Malformed;
            return request;
        }
        break;
    default:
        request.State = SocksState::Malformed;
        return request;
    }
    const std::size_t end = addressStart + addressLength + 2;
    if (bytes.size() < end) {
        return request;
    }
    request.Length = end;
    const std::uint16_t port = static_cast<std::uint16_t>((byte(end - 2) << 8) | byte(end - 1));
    std::string host;
    if (type == 3) {
        host.assign(bytes.substr(addressStart, addressLength));
    } else {
        char text[INET6_ADDRSTRLEN] = {};
        inet_ntop(type == 1 ? AF_INET : AF_INET6, bytes.data() + addressStart, text, sizeof text);
        host = type == 1 ? std::string(text) : '[' + std::string(text) + ']';
    }
    request.State = SocksState::Complete;
    const std::optional<HostPort> destination = ParseAuthority(host, 1);
    if (!destination || port == 0) {
        request.Refusal = SocksReply::AddressTypeNotSupported;
        return request;
    }
    request.Destination = {destination->Host, port};
    if (request.Command != 1) {
        request.Refusal = SocksReply::CommandNotSupported;
    }
    return request;
}

std::string SocksReplyBytes(SocksReply reply)
{
    return std::string{'\x05', static_cast<char>(reply), '\x00', '\x01', '\x00', '\x00', '\x00', '\x00', '\x00',
                       '\x00'};
}

} // namespace Veyra::Zentrix::Accelerator
