// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/records/DohAnswer.h"

#include "common/base/system/Ascii.h"

#include <algorithm>
#include <charconv>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value, int base = 10)
{
    if (text.empty()) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

DohAnswer Failure(std::string error)
{
    DohAnswer answer;
    answer.Error = std::move(error);
    return answer;
}

DohAnswer Success(std::string_view body)
{
    DohAnswer answer;
    answer.Message.resize(body.size());
    std::transform(body.begin(), body.end(), answer.Message.begin(), [](char c) { return static_cast<std::byte>(c); });
    return answer;
}

// The body of a chunked answer, or nothing while incomplete; `error` set when malformed.
std::optional<std::string> Dechunk(std::string_view data, std::string& error)
{
    std::string body;
    for (;;) {
        const std::size_t line = data.find("\r\n");
        if (line == std::string_view::npos) {
            if (data.size() > 64) {
                error = "a chunk size line is too long";
            }
            return std::nullopt;
        }
        std::string_view size = data.substr(0, line);
        size = Trim(size.substr(0, size.find(';')));
        std::size_t length = 0;
        if (size.size() > 8 || !ParseNumber(size, length, 16)) {
            error = "a chunk size is not a number";
            return std::nullopt;
        }
        data.remove_prefix(line + 2);
        if (length == 0) {
            return body; // trailers are not needed
        }
        if (body.size() + length > MaxDohMessageBytes) {
            error = "the answer is larger than a DNS message can be";
            return std::nullopt;
        }
        if (data.size() < length + 2) {
            return std::nullopt;
        }
        if (data.substr(length, 2) != "\r\n") {
            error = "a chunk does not end where its size says";
            return std::nullopt;
        }
        body.append(data.substr(0, length));
        data.remove_prefix(length + 2);
    }
}

} // namespace

std::optional<DohEndpoint> ParseDohEndpoint(std::string_view text)
{
    constexpr std::string_view Scheme = "https://";
    if (text.size() <= Scheme.size() ||
        !Veyra::Common::Ascii::EqualsIgnoreCase(text.substr(0, Scheme.size()), Scheme)) {
        return std::nullopt;
    }
    if (std::any_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '#'; })) {
        return std::nullopt;
    }
    text.remove_prefix(Scheme.size());
    const std::size_t slash = text.find_first_of("/?");
    std::string_view authority = text.substr(0, slash);
    DohEndpoint endpoint;
    if (slash != std::string_view::npos) {
        endpoint.Path = std::string(text.substr(slash));
        if (endpoint.Path.front() == '?') {
            endpoint.Path.insert(0, "/");
        }
    }
    if (authority.empty() || authority.find('@') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view port;
    if (authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos || close == 1) {
            return std::nullopt;
        }
        endpoint.Host = std::string(authority.substr(1, close - 1));
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return std::nullopt;
            }
            port = rest.substr(1);
            if (port.empty()) {
                return std::nullopt;
            }
        }
    } else {
        const std::size_t colon = authority.find(':');
        endpoint.Host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) {
            port = authority.substr(colon + 1);
            if (port.empty()) {
                return std::nullopt;
            }
        }
        const bool valid =
            !endpoint.Host.empty() && std::all_of(endpoint.Host.begin(), endpoint.Host.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.';
            });
        if (!valid) {
            return std::nullopt;
        }
        endpoint.Host = Veyra::Common::Ascii::ToLower(endpoint.Host);
    }
    if (!port.empty()) {
        unsigned value = 0;
        if (!ParseNumber(port, value) || value == 0 || value > 65535) {
            return std::nullopt;
        }
        endpoint.Port = static_cast<std::uint16_t>(value);
    }
    return endpoint;
}

std::string DohPostRequest(const DohEndpoint& endpoint, std::span<const std::byte> query)
{
    std::string host = endpoint.Host.find(':') != std::string::npos ? "[" + endpoint.Host + "]" : endpoint.Host;
    if (endpoint.Port != 443) {
        host += ':' + std::to_string(endpoint.Port);
    }
    std::string request = "POST " + endpoint.Path + " HTTP/1.1\r\nHost: " + host +
                          "\r\nAccept: application/dns-message\r\nContent-Type: application/dns-message\r\n"
                          "Content-Length: " +
                          std::to_string(query.size()) + "\r\nConnection: close\r\n\r\n";
    request.reserve(request.size() + query.size());
    for (const std::byte b : query) {
        request += static_cast<char>(b);
    }
    return request;
}

std::optional<DohAnswer> ReadDohAnswer(std::string_view received, bool ended)
{
    const std::size_t headEnd = received.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) {
        if (received.size() > MaxDohHeadBytes) {
            return Failure("the server's answer head is too large");
        }
        if (ended) {
            return Failure(received.empty() ? "the server closed the connection without answering"
                                            : "the server's answer ended inside its head");
        }
        return std::nullopt;
    }
    if (headEnd > MaxDohHeadBytes) {
        return Failure("the server's answer head is too large");
    }
    std::string_view head = received.substr(0, headEnd);
    const std::string_view data = received.substr(headEnd + 4);

    const std::size_t statusEnd = std::min(head.find("\r\n"), head.size());
    const std::string_view status = head.substr(0, statusEnd);
    if (status.size() < 12 || !(status.substr(0, 9) == "HTTP/1.1 " || status.substr(0, 9) == "HTTP/1.0 ")) {
        return Failure("the server did not answer in HTTP/1.1");
    }
    int code = 0;
    if (!ParseNumber(status.substr(9, 3), code) || (status.size() > 12 && status[12] != ' ')) {
        return Failure("the server's status line is malformed");
    }
    if (code != 200) {
        return Failure("the server answered HTTP status " + std::to_string(code));
    }
    std::optional<std::size_t> length;
    bool chunked = false;
    head.remove_prefix(std::min(head.size(), statusEnd + 2));
    while (!head.empty()) {
        const std::size_t end = std::min(head.find("\r\n"), head.size());
        const std::string_view line = head.substr(0, end);
        head.remove_prefix(std::min(head.size(), end + 2));
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            return Failure("a header line of the server's answer is malformed");
        }
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = Trim(line.substr(colon + 1));
        if (Veyra::Common::Ascii::EqualsIgnoreCase(name, "Content-Length")) {
            std::size_t parsed = 0;
            if (!ParseNumber(value, parsed) || (length && *length != parsed)) {
                return Failure("the server's Content-Length is malformed");
            }
            length = parsed;
        } else if (Veyra::Common::Ascii::EqualsIgnoreCase(name, "Transfer-Encoding")) {
            if (!Veyra::Common::Ascii::EqualsIgnoreCase(value, "chunked")) {
                return Failure("the server's transfer coding is not supported");
            }
            chunked = true;
        } else if (Veyra::Common::Ascii::EqualsIgnoreCase(name, "Content-Type")) {
            if (!Veyra::Common::Ascii::EqualsIgnoreCase(Trim(value.substr(0, value.find(';'))),
                                                        "application/dns-message")) {
                return Failure("the server did not answer with a DNS message");
            }
        }
    }
    if (chunked) {
        std::string error;
        std::optional<std::string> body = Dechunk(data, error);
        if (!error.empty()) {
            return Failure(error);
        }
        if (!body) {
            return ended ? std::optional(Failure("the server's answer ended inside its body")) : std::nullopt;
        }
        return body->empty() ? Failure("the server's answer has no DNS message") : Success(*body);
    }
    if (length) {
        if (*length > MaxDohMessageBytes) {
            return Failure("the answer is larger than a DNS message can be");
        }
        if (data.size() < *length) {
            return ended ? std::optional(Failure("the server's answer ended inside its body")) : std::nullopt;
        }
        return *length == 0 ? Failure("the server's answer has no DNS message") : Success(data.substr(0, *length));
    }
    if (data.size() > MaxDohMessageBytes) {
        return Failure("the answer is larger than a DNS message can be");
    }
    if (!ended) {
        return std::nullopt;
    }
    return data.empty() ? Failure("the server's answer has no DNS message") : Success(data);
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
