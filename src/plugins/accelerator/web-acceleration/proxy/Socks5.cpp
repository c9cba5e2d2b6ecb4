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

namespace {

std::string PortBytes(std::uint16_t port)
{
    return std::string{static_cast<char>(port >> 8), static_cast<char>(port & 0xff)};
}

std::string Unbracketed(std::string_view host)
{
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    return std::string(host);
}

} // namespace

std::string Socks5Greeting(bool withPassword)
{
    return withPassword ? std::string{'\x05', '\x02', '\x00', '\x02'} : std::string{'\x05', '\x01', '\x00'};
}

std::optional<std::string> Socks5PasswordRequest(std::string_view user, std::string_view password)
{
    if (user.size() > 255 || password.size() > 255) {
        return std::nullopt;
    }
    std::string bytes{'\x01', static_cast<char>(user.size())};
    bytes += user;
    bytes += static_cast<char>(password.size());
    bytes += password;
    return bytes;
}

std::optional<std::string> Socks5ConnectRequest(std::string_view host, std::uint16_t port)
{
    std::string bytes{'\x05', '\x01', '\x00'};
    const std::string bare = Unbracketed(host);
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, bare.c_str(), &v4) == 1) {
        bytes += '\x01';
        bytes.append(reinterpret_cast<const char*>(&v4), 4);
    } else if (inet_pton(AF_INET6, bare.c_str(), &v6) == 1) {
        bytes += '\x04';
        bytes.append(reinterpret_cast<const char*>(&v6), 16);
    } else if (!bare.empty() && bare.size() <= 255) {
        bytes += '\x03';
        bytes += static_cast<char>(bare.size());
        bytes += bare;
    } else {
        return std::nullopt;
    }
    return bytes + PortBytes(port);
}

std::optional<std::string> Socks4ConnectRequest(std::string_view host, std::uint16_t port, std::string_view userId)
{
    const std::string bare = Unbracketed(host);
    in_addr v4{};
    in6_addr v6{};
    if (bare.empty() || inet_pton(AF_INET6, bare.c_str(), &v6) == 1 || bare.find('\0') != std::string::npos ||
        userId.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string bytes{'\x04', '\x01'};
    bytes += PortBytes(port);
    const bool literal = inet_pton(AF_INET, bare.c_str(), &v4) == 1;
    if (literal) {
        bytes.append(reinterpret_cast<const char*>(&v4), 4);
    } else {
        bytes += std::string{'\x00', '\x00', '\x00', '\x01'}; // 0.0.0.1: the name follows
    }
    bytes += userId;
    bytes += '\0';
    if (!literal) {
        bytes += bare;
        bytes += '\0';
    }
    return bytes;
}

namespace {

SocksAnswer FixedAnswer(std::string_view bytes, unsigned char version, std::size_t length)
{
    SocksAnswer answer;
    if (bytes.empty()) {
        return answer;
    }
    if (static_cast<unsigned char>(bytes[0]) != version) {
        answer.State = SocksState::Malformed;
        return answer;
    }
    if (bytes.size() < length) {
        return answer;
    }
    answer.State = SocksState::Complete;
    answer.Length = length;
    answer.Code = static_cast<unsigned char>(bytes[1]);
    return answer;
}

} // namespace

SocksAnswer ParseSocks5MethodChoice(std::string_view bytes)
{
    return FixedAnswer(bytes, 5, 2);
}

SocksAnswer ParseSocks5PasswordStatus(std::string_view bytes)
{
    return FixedAnswer(bytes, 1, 2);
}

SocksAnswer ParseSocks5Reply(std::string_view bytes)
{
    SocksAnswer answer;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.empty()) {
        return answer;
    }
    if (byte(0) != 5 || (bytes.size() > 2 && byte(2) != 0)) {
        answer.State = SocksState::Malformed;
        return answer;
    }
    if (bytes.size() < 5) {
        return answer;
    }
    std::size_t end = 0;
    switch (byte(3)) {
    case 1:
        end = 4 + 4 + 2;
        break;
    case 4:
        end = 4 + 16 + 2;
        break;
    case 3:
        end = 5 + byte(4) + 2;
        break;
    default:
        answer.State = SocksState::Malformed;
        return answer;
    }
    if (bytes.size() < end) {
        return answer;
    }
    answer.State = SocksState::Complete;
    answer.Length = end;
    answer.Code = byte(1);
    return answer;
}

SocksAnswer ParseSocks4Reply(std::string_view bytes)
{
    // The reply's version byte is 0 (some servers send 4).
    SocksAnswer answer = FixedAnswer(bytes, 0, 8);
    if (answer.State == SocksState::Malformed) {
        answer = FixedAnswer(bytes, 4, 8);
    }
    return answer;
}

std::string Socks5ReplyText(std::uint8_t code)
{
    switch (code) {
    case 0:
        return "succeeded";
    case 1:
        return "general failure";
    case 2:
        return "connection not allowed by its rules";
    case 3:
        return "network unreachable";
    case 4:
        return "host unreachable";
    case 5:
        return "connection refused";
    case 6:
        return "TTL expired";
    case 7:
        return "command not supported";
    case 8:
        return "address type not supported";
    default:
        return "reply " + std::to_string(code);
    }
}

std::string Socks4ReplyText(std::uint8_t code)
{
    switch (code) {
    case 90:
        return "granted";
    case 91:
        return "rejected or failed";
    case 92:
        return "no identd reachable";
    case 93:
        return "identd refused the user";
    default:
        return "reply " + std::to_string(code);
    }
}

} // namespace Veyra::Zentrix::Accelerator
