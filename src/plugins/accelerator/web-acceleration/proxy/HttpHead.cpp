// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/proxy/HttpHead.h"

#include "common/base/system/Ascii.h"

#include <algorithm>
#include <charconv>

namespace Veyra::Zentrix::Accelerator {
namespace {

using Veyra::Common::Ascii::EqualsIgnoreCase;

bool IsTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
        return true;
    default:
        return false;
    }
}

bool IsToken(std::string_view text)
{
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!IsTokenChar(c)) {
            return false;
        }
    }
    return true;
}

// Field values: visible characters, blanks and tabs, and bytes above 0x7f (obs-text).
bool IsFieldValue(std::string_view text)
{
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f) {
            return false;
        }
    }
    return true;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool ParseDecimal(std::string_view text, std::uint64_t& value)
{
    if (text.empty() || text.size() > 19) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

HeadParseResult Fail(HeadState state, std::string error)
{
    HeadParseResult result;
    result.State = state;
    result.Error = std::move(error);
    return result;
}

// The common part of both heads: finds the end, splits the lines, parses the fields. The first
// line is returned through `startLine`.
HeadParseResult ParseFields(std::string_view bytes, std::size_t maxBytes, std::string_view& startLine)
{
    const std::size_t end = bytes.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        if (bytes.size() >= maxBytes) {
            return Fail(HeadState::TooLarge, "message head too large");
        }
        return Fail(HeadState::Incomplete, {});
    }
    if (end + 4 > maxBytes) {
        return Fail(HeadState::TooLarge, "message head too large");
    }
    HeadParseResult result;
    result.Length = end + 4;
    std::string_view rest = bytes.substr(0, end + 2);
    bool first = true;
    std::optional<std::uint64_t> contentLength;
    bool transferEncoding = false;
    while (!rest.empty()) {
        const std::size_t eol = rest.find("\r\n");
        const std::string_view line = rest.substr(0, eol);
        rest.remove_prefix(eol + 2);
        if (line.find('\r') != std::string_view::npos || line.find('\n') != std::string_view::npos) {
            return Fail(HeadState::Malformed, "bare line break in message head");
        }
        if (first) {
            startLine = line;
            first = false;
            continue;
        }
        if (result.Head.Headers.size() >= MaxHeaderFields) {
            return Fail(HeadState::TooLarge, "too many header fields");
        }
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            return Fail(HeadState::Malformed, "folded header line");
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) {
            return Fail(HeadState::Malformed, "invalid header field");
        }
        const std::string_view value = TrimBlanks(line.substr(colon + 1));
        if (!IsFieldValue(value)) {
            return Fail(HeadState::Malformed, "invalid header value");
        }
        const std::string_view name = line.substr(0, colon);
        if (EqualsIgnoreCase(name, "Content-Length")) {
            std::uint64_t length = 0;
            if (!ParseDecimal(value, length) || (contentLength && *contentLength != length)) {
                return Fail(HeadState::Malformed, "invalid Content-Length");
            }
            contentLength = length;
        } else if (EqualsIgnoreCase(name, "Transfer-Encoding")) {
            transferEncoding = true;
        }
        result.Head.Headers.push_back({std::string(name), std::string(value)});
    }
    if (contentLength && transferEncoding) {
        return Fail(HeadState::Malformed, "both Content-Length and Transfer-Encoding");
    }
    result.State = HeadState::Complete;
    return result;
}

bool IsHttpVersion(std::string_view version)
{
    return version == "HTTP/1.1" || version == "HTTP/1.0";
}

bool IsTarget(std::string_view target)
{
    if (target.empty()) {
        return false;
    }
    for (char c : target) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f) {
            return false;
        }
    }
    return true;
}

bool IsChunked(const HttpHead& head)
{
    const std::string* value = head.Find("Transfer-Encoding");
    if (!value) {
        return false;
    }
    // The last coding decides; "chunked" must be last when present at all.
    std::string_view text = *value;
    const std::size_t comma = text.rfind(',');
    if (comma != std::string_view::npos) {
        text.remove_prefix(comma + 1);
    }
    return EqualsIgnoreCase(TrimBlanks(text), "chunked");
}

bool IsHostChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

} // namespace

const std::string* HttpHead::Find(std::string_view name) const
{
    for (const HttpHeader& header : Headers) {
        if (EqualsIgnoreCase(header.Name, name)) {
            return &header.Value;
        }
    }
    return nullptr;
}

void HttpHead::Remove(std::string_view name)
{
    std::erase_if(Headers, [name](const HttpHeader& header) { return EqualsIgnoreCase(header.Name, name); });
}

void HttpHead::Set(std::string_view name, std::string_view value)
{
    Remove(name);
    Headers.push_back({std::string(name), std::string(value)});
}

std::string HttpHead::SerializeRequest() const
{
    std::string out = Method + ' ' + Target + ' ' + Version + "\r\n";
    for (const HttpHeader& header : Headers) {
        out += header.Name + ": " + header.Value + "\r\n";
    }
    out += "\r\n";
    return out;
}

std::string HttpHead::SerializeResponse() const
{
    std::string out = Version + ' ' + std::to_string(Status) + ' ' + Reason + "\r\n";
    for (const HttpHeader& header : Headers) {
        out += header.Name + ": " + header.Value + "\r\n";
    }
    out += "\r\n";
    return out;
}

HeadParseResult ParseRequestHead(std::string_view bytes, std::size_t maxBytes)
{
    std::string_view line;
    HeadParseResult result = ParseFields(bytes, maxBytes, line);
    if (result.State != HeadState::Complete) {
        return result;
    }
    const std::size_t first = line.find(' ');
    const std::size_t last = line.rfind(' ');
    if (first == std::string_view::npos || first == last) {
        return Fail(HeadState::Malformed, "invalid request line");
    }
    const std::string_view method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, last - first - 1);
    const std::string_view version = line.substr(last + 1);
    if (!IsToken(method) || !IsTarget(target) || !IsHttpVersion(version)) {
        return Fail(HeadState::Malformed, "invalid request line");
    }
    result.Head.Method = method;
    result.Head.Target = target;
    result.Head.Version = version;
    return result;
}

HeadParseResult ParseResponseHead(std::string_view bytes, std::size_t maxBytes)
{
    std::string_view line;
    HeadParseResult result = ParseFields(bytes, maxBytes, line);
    if (result.State != HeadState::Complete) {
        return result;
    }
    // "HTTP/1.1 200 OK"; the reason may be empty or hold blanks.
    if (line.size() < 12 || line[8] != ' ' || !IsHttpVersion(line.substr(0, 8)) ||
        (line.size() > 12 && line[12] != ' ')) {
        return Fail(HeadState::Malformed, "invalid status line");
    }
    std::uint64_t status = 0;
    if (!ParseDecimal(line.substr(9, 3), status) || status < 100) {
        return Fail(HeadState::Malformed, "invalid status code");
    }
    const std::string_view reason = line.size() > 13 ? line.substr(13) : std::string_view();
    if (!IsFieldValue(reason)) {
        return Fail(HeadState::Malformed, "invalid reason phrase");
    }
    result.Head.Version = line.substr(0, 8);
    result.Head.Status = static_cast<int>(status);
    result.Head.Reason = reason;
    return result;
}

BodyFraming RequestBodyFraming(const HttpHead& request)
{
    if (IsChunked(request)) {
        return {BodyKind::Chunked, 0};
    }
    if (const std::string* length = request.Find("Content-Length")) {
        std::uint64_t value = 0;
        ParseDecimal(*length, value);
        return {value == 0 ? BodyKind::None : BodyKind::Length, value};
    }
    return {BodyKind::None, 0};
}

BodyFraming ResponseBodyFraming(const HttpHead& response, std::string_view requestMethod)
{
    if (requestMethod == "HEAD" || response.Status < 200 || response.Status == 204 || response.Status == 304) {
        return {BodyKind::None, 0};
    }
    if (IsChunked(response)) {
        return {BodyKind::Chunked, 0};
    }
    if (const std::string* length = response.Find("Content-Length")) {
        std::uint64_t value = 0;
        ParseDecimal(*length, value);
        return {value == 0 ? BodyKind::None : BodyKind::Length, value};
    }
    return {BodyKind::UntilClose, 0};
}

std::optional<HostPort> ParseAuthority(std::string_view authority, std::uint16_t defaultPort)
{
    HostPort result;
    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                return std::nullopt;
            }
            port = after.substr(1);
        }
        if (host.empty() || host.size() > 45) {
            return std::nullopt;
        }
        for (char c : host) {
            const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            if (!hex && c != ':' && c != '.') {
                return std::nullopt;
            }
        }
    } else {
        const std::size_t colon = authority.rfind(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        if (host.empty() || host.size() > 253) {
            return std::nullopt;
        }
        for (char c : host) {
            if (!IsHostChar(c)) {
                return std::nullopt;
            }
        }
    }
    result.Host = Veyra::Common::Ascii::ToLower(host);
    if (port.empty()) {
        if (authority.ends_with(':')) {
            return std::nullopt;
        }
        result.Port = defaultPort;
    } else {
        std::uint64_t value = 0;
        if (!ParseDecimal(port, value) || value == 0 || value > 65535) {
            return std::nullopt;
        }
        result.Port = static_cast<std::uint16_t>(value);
    }
    return result;
}

std::size_t ChunkedDecoder::Feed(std::string_view bytes, std::string& out)
{
    std::size_t used = 0;
    while (used < bytes.size() && state_ == State::NeedMore) {
        switch (step_) {
        case Step::Size:
        case Step::SizeLine:
        case Step::DataEnd:
        case Step::Trailer: {
            const char c = bytes[used++];
            if (step_ == Step::DataEnd && c != '\n' && (c != '\r' || !line_.empty())) {
                state_ = State::Error; // the data must end exactly at its size
                break;
            }
            if (c != '\n') {
                if (line_.size() >= 4096) {
                    state_ = State::Error;
                    break;
                }
                line_ += c;
                break;
            }
            if (line_.empty() || line_.back() != '\r') {
                state_ = State::Error;
                break;
            }
            line_.pop_back();
            if (step_ == Step::DataEnd) {
                state_ = line_.empty() ? State::NeedMore : State::Error;
                step_ = Step::Size;
            } else if (step_ == Step::Trailer) {
                if (line_.empty()) {
                    state_ = State::Done;
                }
            } else {
                std::string_view size = line_;
                size = size.substr(0, size.find(';'));
                size = TrimBlanks(size);
                std::uint64_t value = 0;
                const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), value, 16);
                if (size.empty() || size.size() > 15 || error != std::errc() || end != size.data() + size.size()) {
                    state_ = State::Error;
                    break;
                }
                remaining_ = value;
                step_ = value == 0 ? Step::Trailer : Step::Data;
            }
            line_.clear();
            break;
        }
        case Step::Data: {
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, bytes.size() - used));
            out.append(bytes.substr(used, take));
            used += take;
            remaining_ -= take;
            if (remaining_ == 0) {
                step_ = Step::DataEnd;
            }
            break;
        }
        }
    }
    return used;
}

} // namespace Veyra::Zentrix::Accelerator
