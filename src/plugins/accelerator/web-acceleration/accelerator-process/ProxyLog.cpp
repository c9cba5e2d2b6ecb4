// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/accelerator-process/ProxyLog.h"

#include <algorithm>

namespace Veyra::Zentrix::Accelerator {

ProxyLog::ProxyLog(std::size_t capacity, std::size_t maxPiece)
    : capacity_(std::max<std::size_t>(capacity, 1)), maxPiece_(std::max<std::size_t>(maxPiece, 1)),
      streamId_(Veyra::Common::Guid::NewGuid())
{
}

void ProxyLog::Append(std::string_view line)
{
    std::lock_guard lock(mutex_);
    text_.append(line);
    text_ += '\n';
    if (text_.size() > capacity_) {
        // Drop whole lines where possible, so that a reset starts at a line.
        std::size_t drop = text_.size() - capacity_;
        const std::size_t lineEnd = text_.find('\n', drop - 1);
        if (lineEnd != std::string::npos && lineEnd + 1 < text_.size()) {
            drop = lineEnd + 1;
        }
        text_.erase(0, drop);
        base_ += static_cast<std::int64_t>(drop);
    }
}

void ProxyLog::Restart()
{
    std::lock_guard lock(mutex_);
    streamId_ = Veyra::Common::Guid::NewGuid();
    base_ = 0;
    text_.clear();
}

ProxyLogPiece ProxyLog::Read(const Veyra::Common::Guid& streamId, std::int64_t offset) const
{
    std::lock_guard lock(mutex_);
    ProxyLogPiece piece;
    piece.StreamId = streamId_;
    const std::int64_t end = base_ + static_cast<std::int64_t>(text_.size());
    std::int64_t from = offset;
    if (streamId != streamId_ || offset < base_ || offset > end) {
        piece.Reset = true;
        from = base_;
    }
    const auto start = static_cast<std::size_t>(from - base_);
    piece.Utf8 = text_.substr(start, maxPiece_);
    piece.End = from + static_cast<std::int64_t>(piece.Utf8.size());
    return piece;
}

} // namespace Veyra::Zentrix::Accelerator
