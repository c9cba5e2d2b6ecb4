// SPDX-License-Identifier: GPL-3.0-or-later
// The reading end of the accelerator's live log: a stream of UTF-8 bytes named by a stream id,
// read by offset. The reader starts at the empty id and offset 0, asks with its stream id and
// the End of the last update it applied, and applies each reply: Reset replaces what it holds
// (even with no bytes), otherwise the bytes continue it. Only the newest MaxTextBytes are kept,
// so a chatty or hostile accelerator cannot grow the view without bound. One thread.
#pragma once

#include "plugins/accelerator/web-acceleration/records/AcceleratorIpcRecords.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Veyra::Zentrix::Plugins::Accelerator {

class ProxyLogReader
{
public:
    static constexpr std::size_t MaxTextBytes = 1024 * 1024;

    const Common::Guid& StreamId() const noexcept { return streamId_; }
    std::int64_t Offset() const noexcept { return offset_; }
    const std::string& Text() const noexcept { return text_; }

    // None keeps the state (the next request asks again from the same place).
    void Apply(const std::optional<ProxyLogUpdate>& update);
    // Back to the empty id, offset 0 and no text (the proxy stopped).
    void Clear();

private:
    Common::Guid streamId_;
    std::int64_t offset_ = 0;
    std::string text_;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
