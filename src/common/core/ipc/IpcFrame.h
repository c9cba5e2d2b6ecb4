// SPDX-License-Identifier: GPL-3.0-or-later
// Frames of the inter-process channel: a 32-bit little-endian length, then that many bytes of one
// UTF-8 JSON object. Both sides read what a peer sends through IpcFrameReader, which holds every
// frame to a length before the JSON reader sees it and to a nesting cap while reading it, so a
// peer that sends garbage costs a bounded amount of memory and stack and is then dropped.
//
// Standard C++ only; one reader per connection, not shared between threads.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace Veyra::Zentrix::Client {

// The largest JSON body one frame may carry (64 MiB): the start settings of a game service's
// list of 50,000 sites of long names, three names a site in Base64, take some 25 MiB.
inline constexpr std::size_t MaxIpcFrameBytes = 64U * 1024U * 1024U;
// The deepest nesting of arrays and objects one frame may carry.
inline constexpr int MaxIpcJsonDepth = 32;

// Length prefix and body of one message. Throws std::length_error when the encoded body is above
// MaxIpcFrameBytes (the caller's own message: a programming error, or a result too large to send).
std::string EncodeIpcFrame(const nlohmann::json& message);

class IpcFrameReader
{
public:
    enum class Status {
        NeedMore, // no complete frame buffered
        Message, // `message` holds the next frame's JSON object
        Garbage, // the stream is broken beyond repair; `error` says why; drop the peer
    };
    struct Result {
        Status status = Status::NeedMore;
        nlohmann::json message;
        std::string error;
    };

    void Append(std::string_view bytes);
    // The next frame. After Garbage every later call returns Garbage again.
    Result Next();
    std::size_t Buffered() const { return buffer_.size() - offset_; }

private:
    std::string buffer_;
    std::size_t offset_ = 0;
    std::string broken_;
};

} // namespace Veyra::Zentrix::Client
