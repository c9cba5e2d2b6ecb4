// SPDX-License-Identifier: GPL-3.0-or-later
// MessagePack (with the LZ4 framings) on arbitrary bytes: decoding fails cleanly or yields a value
// that encodes, decodes again and encodes to the same bytes.
#include "FuzzRecords.h"

#include <cstdlib>

namespace {

using namespace Veyra::Common;
using namespace Veyra::Common::Fuzzing;

// Uses the first input byte to pick the compression and the decoded type, and hands the remaining
// bytes to RoundTrip as the message.
template <class T> void RoundTrip(std::span<const std::byte> input, const MessagePackOptions& options)
{
    T value {};
    try {
        value = MessagePackSerializer::Deserialize<T>(input, options);
    } catch (const std::exception&) {
        return;
    }
    // Outside the try, so an exception while re-encoding or re-reading our own output ends the run
    // as a crash. The input itself is not compared, since MessagePack can encode one value in
    // several ways.
    const auto once = MessagePackSerializer::Serialize(value, options);
    const auto again = MessagePackSerializer::Serialize(MessagePackSerializer::Deserialize<T>(once, options), options);
    if (again != once)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > MaxInput)
        return 0;
    const auto input = std::as_bytes(std::span(data + 1, size - 1));
    MessagePackOptions options;
    // Bit 0x80 wins over 0x40: 0xC1 selects the block array options and, by its low bits, the
    // optional Token.
    if (data[0] & 0x80)
        options = MessagePackOptions::Lz4BlockArrayDefault();
    else if (data[0] & 0x40)
        options.Compression = MessagePackCompression::Lz4Block;
    // Set after the choice above, which may replace the whole options object.
    options.MaximumDecompressedLength = 4 * 1024 * 1024;
    switch (data[0] & 0x03) {
    case 0:
        RoundTrip<Everything>(input, options);
        break;
    case 1:
        RoundTrip<std::optional<Token>>(input, options);
        break;
    case 2:
        RoundTrip<Node>(input, options);
        break;
    default:
        RoundTrip<std::map<std::string, std::vector<Decimal>>>(input, options);
        break;
    }
    return 0;
}
