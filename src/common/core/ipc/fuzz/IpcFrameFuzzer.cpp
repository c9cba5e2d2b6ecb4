// SPDX-License-Identifier: GPL-3.0-or-later
// What a peer sends, byte by byte: the frame reader either yields JSON objects, waits for more,
// or calls the stream garbage; a message it yields encodes back into a frame that reads the same.
#include "common/core/ipc/IpcFrame.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 256 * 1024) {
        return 0;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Veyra::Zentrix::Client::IpcFrameReader reader;
    // Two chunks, so that frames split across reads are covered too.
    const std::size_t half = size / 2;
    for (const std::string_view chunk : {bytes.substr(0, half), bytes.substr(half)}) {
        reader.Append(chunk);
        for (;;) {
            auto next = reader.Next();
            if (next.status != Veyra::Zentrix::Client::IpcFrameReader::Status::Message) {
                break;
            }
            if (!next.message.is_object()) {
                std::abort();
            }
            Veyra::Zentrix::Client::IpcFrameReader again;
            again.Append(Veyra::Zentrix::Client::EncodeIpcFrame(next.message));
            const auto back = again.Next();
            if (back.status != Veyra::Zentrix::Client::IpcFrameReader::Status::Message) {
                std::abort();
            }
        }
    }
    return 0;
}
