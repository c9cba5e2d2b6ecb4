// SPDX-License-Identifier: GPL-3.0-or-later
// The proxy's live log as the controller reads it: a stream of UTF-8 text under a stream id,
// read in pieces by byte offset. A reader passes the stream id and the end of what it holds; it
// gets the bytes after that, or (Reset) the stream anew when its id is not the current one or
// its offset is no longer held. The newest Capacity bytes are kept; older ones are dropped from
// the front, which readers that fell behind see as a reset. Thread-safe.
#pragma once

#include "common/base/system/Guid.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace Veyra::Zentrix::Accelerator {

struct ProxyLogPiece {
    Veyra::Common::Guid StreamId;
    std::int64_t End = 0; // the offset after Utf8
    bool Reset = false;
    std::string Utf8;
};

class ProxyLog
{
public:
    explicit ProxyLog(std::size_t capacity = 256 * 1024, std::size_t maxPiece = 64 * 1024);

    // Appends one line (a line feed is added).
    void Append(std::string_view line);
    // Starts a new stream (a new id, nothing held), as at each start of the proxy.
    void Restart();
    // The bytes after `offset` of stream `streamId`, at most maxPiece of them.
    ProxyLogPiece Read(const Veyra::Common::Guid& streamId, std::int64_t offset) const;

private:
    mutable std::mutex mutex_;
    std::size_t capacity_;
    std::size_t maxPiece_;
    Veyra::Common::Guid streamId_;
    std::int64_t base_ = 0; // the offset of text_'s first byte
    std::string text_;
};

} // namespace Veyra::Zentrix::Accelerator
