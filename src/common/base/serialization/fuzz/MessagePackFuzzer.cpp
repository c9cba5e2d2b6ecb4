// SPDX-License-Identifier: GPL-3.0-or-later
// MessagePack (with the LZ4 framings) on arbitrary bytes: decoding fails cleanly or yields a value
// that encodes, decodes again and encodes to the same bytes.
#include "FuzzRecords.h"
#include "RoundTrip.h"

using namespace Veyra::Common;
using namespace Veyra::Common::Fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > MaxInput)
        return 0;
    const auto input = std::as_bytes(std::span(data + 1, size - 1));
    MessagePackOptions options;
    if (data[0] & 0x80)
        options = MessagePackOptions::Lz4BlockArrayDefault();
    else if (data[0] & 0x40)
        options.Compression = MessagePackCompression::Lz4Block;
    options.MaximumDecompressedLength = 4 * 1024 * 1024;
    switch (data[0] & 0x03) {
    case 0:
        MessagePackRoundTrip<Everything>(input, options);
        break;
    case 1:
        MessagePackRoundTrip<std::optional<Token>>(input, options);
        break;
    case 2:
        MessagePackRoundTrip<Node>(input, options);
        break;
    default:
        MessagePackRoundTrip<std::map<std::string, std::vector<Decimal>>>(input, options);
        break;
    }
    return 0;
}
