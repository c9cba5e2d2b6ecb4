// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/records/ProxyLogReader.h"

namespace Veyra::Zentrix::Plugins::Accelerator {

void ProxyLogReader::Apply(const std::optional<ProxyLogUpdate>& update)
{
    if (!update)
        return;
    if (update->Reset || update->StreamId != streamId_)
        text_.clear();
    text_.append(reinterpret_cast<const char*>(update->Utf8.data()), update->Utf8.size());
    if (text_.size() > MaxTextBytes) {
        // Cut at a line start (or at a character start) so that no UTF-8 sequence is split.
        std::size_t cut = text_.size() - MaxTextBytes;
        const std::size_t line = text_.find('\n', cut);
        if (line != std::string::npos && line + 1 < text_.size()) {
            cut = line + 1;
        } else {
            while (cut < text_.size() && (static_cast<unsigned char>(text_[cut]) & 0xC0) == 0x80)
                ++cut;
        }
        text_.erase(0, cut);
    }
    streamId_ = update->StreamId;
    offset_ = update->End;
}

void ProxyLogReader::Clear()
{
    streamId_ = Common::Guid();
    offset_ = 0;
    text_.clear();
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
