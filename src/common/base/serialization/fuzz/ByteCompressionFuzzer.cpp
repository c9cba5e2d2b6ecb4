// SPDX-License-Identifier: GPL-3.0-or-later
// Compressed blocks and stream readers on arbitrary bytes: a block either fails or yields exactly
// its stored length, which compresses and decompresses back unchanged; stream readers end.
#include "FuzzRecords.h"

#include <cstdlib>

namespace {

using namespace Veyra::Common;

// DecompressByteArray judges the block, and a refusal ends the run quietly; what it accepts must
// then pass two checks: the length agrees with the prefix, and the bytes survive a fresh
// compression.
void Blocks(std::span<const std::byte> input, bool brotli)
{
    const ByteArrayExtensions::Decompressor decompress =
        brotli ? ByteArrayExtensions::BrotliDecompressor : ByteArrayExtensions::GzipDecompressor;
    std::vector<std::byte> bytes;
    try {
        // The third argument caps the stored length at 1 MiB, so a few input bytes cannot demand a
        // huge output.
        bytes = ByteArrayExtensions::DecompressByteArray(input, decompress, 1024 * 1024);
    } catch (const std::exception&) {
        return;
    }
    // An accepted block has its four-byte prefix, so these indexes are in range. The prefix is
    // little-endian: A0 86 01 00 gives 100000.
    std::uint32_t stored = 0;
    for (int i = 0; i < 4; ++i)
        stored |= std::to_integer<std::uint32_t>(input[static_cast<std::size_t>(i)]) << (8 * i);
    if (bytes.size() != stored)
        std::abort();
    const auto block = brotli ? ByteArrayExtensions::CompressByteArrayByBrotli(bytes)
                              : ByteArrayExtensions::CompressByteArrayByGzip(bytes);
    // Contents are compared and not blocks, since another compressor may pack the same bytes
    // differently.
    if (ByteArrayExtensions::DecompressByteArray(block, decompress, 1024 * 1024) != bytes)
        std::abort();
}

void Streams(std::span<const std::byte> input)
{
    MemoryByteStream stream(input);
    // Each round has to consume something, or this loop would run forever on the same position.
    while (stream.Position() < stream.Length()) {
        const auto before = stream.Position();
        (void)StreamExtensions::ReadValueU32(stream);
        (void)StreamExtensions::ReadStringInternalDynamic(stream, StreamTextEncoding::Utf16, U'\0');
        (void)StreamExtensions::ReadStringInternalDynamic(stream, StreamTextEncoding::Utf8, U'x');
        if (stream.Position() == before)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > Veyra::Common::Fuzzing::MaxInput)
        return 0;
    const auto input = std::as_bytes(std::span(data + 1, size - 1));
    // The low two bits of the first byte pick the target, and the remaining bytes are its payload.
    switch (data[0] & 0x03) {
    case 0:
        Blocks(input, false);
        break;
    case 1:
        Blocks(input, true);
        break;
    case 2: {
        try {
            (void)ByteArrayExtensions::DecompressString(
                std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
        } catch (const std::exception&) {
        }
        break;
    }
    default:
        Streams(input);
        break;
    }
    return 0;
}
