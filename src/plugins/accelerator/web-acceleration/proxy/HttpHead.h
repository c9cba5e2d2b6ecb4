// SPDX-License-Identifier: GPL-3.0-or-later
// HTTP/1.x message heads as the accelerator's proxy reads them from clients and upstreams: the
// request or status line and the header fields, bounded in size and count, with the framing of
// the body that follows. Bytes in, values out; safe on any input. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Accelerator {

struct HttpHeader {
    std::string Name;
    std::string Value;
};

// A parsed head. For a request Method, Target and Version are set; for a response Version,
// Status and Reason.
struct HttpHead {
    std::string Method;
    std::string Target;
    std::string Version;
    int Status = 0;
    std::string Reason;
    std::vector<HttpHeader> Headers;

    // The first field of that name (ASCII case-insensitive), or null.
    const std::string* Find(std::string_view name) const;
    // Removes every field of that name.
    void Remove(std::string_view name);
    // Replaces every field of that name by one with this value (appended at the end).
    void Set(std::string_view name, std::string_view value);

    // The head in wire form, ending with the blank line.
    std::string SerializeRequest() const;
    std::string SerializeResponse() const;
};

enum class HeadState {
    Complete, // Head and Length are set
    Incomplete, // more bytes are needed (and may still fit the size limit)
    Malformed, // not a valid head; Error says why
    TooLarge, // the head does not end within the limit
};

struct HeadParseResult {
    HeadState State = HeadState::Incomplete;
    std::size_t Length = 0; // bytes of the head, blank line included
    HttpHead Head;
    std::string Error;
};

inline constexpr std::size_t MaxHeadBytes = 32 * 1024;
inline constexpr std::size_t MaxHeaderFields = 128;

// Parses the head at the start of `bytes`. Lines end with CRLF; folded lines, control bytes,
// invalid tokens, a version other than HTTP/1.0 or HTTP/1.1, a bad or conflicting
// Content-Length and a Content-Length together with Transfer-Encoding are malformed (the last
// two would let a client smuggle a second request past the proxy).
HeadParseResult ParseRequestHead(std::string_view bytes, std::size_t maxBytes = MaxHeadBytes);
HeadParseResult ParseResponseHead(std::string_view bytes, std::size_t maxBytes = MaxHeadBytes);

enum class BodyKind { None, Length, Chunked, UntilClose };

struct BodyFraming {
    BodyKind Kind = BodyKind::None;
    std::uint64_t Length = 0;
};

// How the body after a parsed head is delimited. `requestMethod` is the method of the request a
// response answers (HEAD has no body).
BodyFraming RequestBodyFraming(const HttpHead& request);
BodyFraming ResponseBodyFraming(const HttpHead& response, std::string_view requestMethod);

struct HostPort {
    std::string Host; // lower case; an IPv6 literal without its brackets
    std::uint16_t Port = 0;
};

// Splits "host", "host:port" or "[v6]:port". The host must be a plausible DNS name or an IP
// literal; none when the text is not one.
std::optional<HostPort> ParseAuthority(std::string_view authority, std::uint16_t defaultPort);

// Decodes a chunked body incrementally. Feed bytes as they arrive; the decoded data is
// appended to the output. Chunk extensions and trailers are skipped. Sizes are bounded by the
// caller through the output it accepts.
class ChunkedDecoder
{
public:
    enum class State { NeedMore, Done, Error };
    // Consumes bytes; returns how many were used (the rest follows the body when Done).
    std::size_t Feed(std::string_view bytes, std::string& out);
    State Current() const { return state_; }

private:
    enum class Step { Size, SizeLine, Data, DataEnd, Trailer };
    State state_ = State::NeedMore;
    Step step_ = Step::Size;
    std::uint64_t remaining_ = 0;
    std::string line_;
};

} // namespace Veyra::Zentrix::Accelerator
