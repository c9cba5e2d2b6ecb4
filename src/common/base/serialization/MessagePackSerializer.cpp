// SPDX-License-Identifier: GPL-3.0-or-later
// The LZ4 framings of MessagePack values (extension 98 block array, extension 99 single block).
#include "common/base/serialization/MessagePackSerializer.h"

#include <lz4.h>

#include <algorithm>

namespace Veyra::Common {

namespace {

// Wraps encoded MessagePack values in LZ4 framings and unwraps them again. Writing chooses by
// option and size between the plain bytes, a single block with its length, and an array of
// separately compressed chunks. Reading recognises a framing by its leading tokens and works on a
// copy of the reader, which replaces the caller's only after everything has decoded, so a refusal
// or failure leaves the caller's reader where it was. Declared lengths are checked and added to
// the message's running total before any block is decoded.
constexpr std::int8_t Lz4BlockArrayType = 98;
constexpr std::int8_t Lz4BlockType = 99;
constexpr std::size_t ChunkSize = 1024 * 1024;
// LZ4 cannot expand one input byte to more than 255 output bytes.
constexpr std::int64_t MaxExpansion = 255;

// Uses the five-byte form even for small values: 5 becomes d2 00 00 00 05. Readers take it as
// signed, so the value must not exceed 0x7fffffff.
void AppendInt32Fixed(std::vector<std::byte>& out, std::uint32_t value)
{
    out.push_back(std::byte{0xd2});
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::byte>((value >> shift) & 0xff));
}

std::vector<std::byte> CompressBlock(std::span<const std::byte> plain)
{
    // This is the most LZ4 can produce for the input, so compression does not run out of room; the
    // resize afterwards drops the unused tail.
    const int bound = LZ4_compressBound(static_cast<int>(plain.size()));
    std::vector<std::byte> compressed(static_cast<std::size_t>(bound));
    const int size =
        LZ4_compress_default(reinterpret_cast<const char*>(plain.data()), reinterpret_cast<char*>(compressed.data()),
                             static_cast<int>(plain.size()), bound);
    if (size <= 0)
        throw MessagePackSerializationException::InternalError();
    compressed.resize(static_cast<std::size_t>(size));
    return compressed;
}

[[noreturn]] void ThrowCorrupt()
{
    throw MessagePackSerializationException("The LZ4 block is corrupt or does not match its declared length.");
}

void CheckDeclared(std::int64_t declared, std::size_t compressedSize, const MessagePackOptions& options)
{
    if (declared < 0 || declared > options.MaximumDecompressedLength)
        throw MessagePackSerializationException::Lz4LengthExceedsMaximum();
    // The 64 extra bytes are slack for very short blocks. Ten compressed bytes may declare up to
    // 255 * 10 + 64 = 2614 bytes; 2615 counts as corrupt.
    if (declared > MaxExpansion * static_cast<std::int64_t>(compressedSize) + 64)
        ThrowCorrupt();
}

// Adds what a framing declares to what the message has produced so far.
void CountDecompressed(std::int64_t& total, std::int64_t declared, const MessagePackOptions& options)
{
    // Subtracting from the maximum avoids a sum that could overflow. With a maximum of 100 and 80
    // already produced, 20 more pass and 21 fail.
    if (declared > options.MaximumDecompressedLength - total)
        throw MessagePackSerializationException::Lz4LengthExceedsMaximum();
    total += declared;
}

// Output room of the first decoding step; each further step doubles it.
constexpr std::size_t FirstStep = 64 * 1024;

// Decodes one block, appending exactly `declared` bytes to `plain`. The output grows in steps as
// LZ4 really produces it (each step decodes the block's prefix again into a room twice as large),
// so a block that declares far more than it yields, or is corrupt, costs memory in proportion to
// what it yields and not to what it declares.
void DecompressInto(std::vector<std::byte>& plain, std::span<const std::byte> block, std::int64_t declared)
{
    // Chunks decoded earlier stay in front of this offset; each step rewrites only what follows
    // it.
    const auto offset = plain.size();
    const auto* source = reinterpret_cast<const char*>(block.data());
    const int sourceSize = static_cast<int>(block.size());
    const auto target = static_cast<std::size_t>(declared);
    // A 10 KiB block declaring 200 KiB is tried with rooms of 64, 128 and finally 200 KiB.
    std::size_t room = std::min(target, std::max(FirstStep, block.size()));
    while (true) {
        plain.resize(offset + room);
        char dummy = 0;
        // With a declared length of 0 the vector's data() may be null, so the decoder gets a real
        // address instead.
        char* destination = room > 0 ? reinterpret_cast<char*>(plain.data() + offset) : &dummy;
        // Only the last step uses the full decoder, which must take the whole block and yield
        // exactly the target. The partial decoder in earlier steps stops once the room is full.
        if (room == target) {
            const int produced = LZ4_decompress_safe(source, destination, sourceSize, static_cast<int>(room));
            if (produced < 0 || static_cast<std::size_t>(produced) != target)
                ThrowCorrupt();
            return;
        }
        const int produced = LZ4_decompress_safe_partial(source, destination, sourceSize, static_cast<int>(room),
                                                         static_cast<int>(room));
        // A block that ends before filling the room yields less than it declares.
        if (produced < 0 || static_cast<std::size_t>(produced) < room)
            ThrowCorrupt();
        room = std::min(target, room * 2);
    }
}

} // namespace

void MessagePackSerializer::WriteCompressed(MessagePackWriter& writer, std::span<const std::byte> plain)
{
    const auto& options = writer.Options();
    // The size limit here keeps each length within the signed 32-bit form that the framings write.
    if (options.Compression == MessagePackCompression::None || plain.size() < options.CompressionMinLength ||
        plain.size() > 0x7fff'ffffu) {
        writer.WriteRaw(plain);
        return;
    }
    // LZ4's own input limit lies below the size let through above, so a value between the two
    // takes the block array even when a single block is configured.
    if (options.Compression == MessagePackCompression::Lz4Block && plain.size() <= LZ4_MAX_INPUT_SIZE) {
        const auto compressed = CompressBlock(plain);
        std::vector<std::byte> length;
        AppendInt32Fixed(length, static_cast<std::uint32_t>(plain.size()));
        writer.WriteExtensionHeader(Lz4BlockType, length.size() + compressed.size());
        writer.WriteRaw(length);
        writer.WriteRaw(compressed);
        return;
    }
    // Rounds up: 2.5 MiB gives three chunks of 1, 1 and 0.5 MiB.
    const std::size_t chunks = (plain.size() + ChunkSize - 1) / ChunkSize;
    std::vector<std::byte> lengths;
    lengths.reserve(chunks * 5);
    for (std::size_t i = 0; i < chunks; ++i)
        AppendInt32Fixed(lengths, static_cast<std::uint32_t>(std::min(ChunkSize, plain.size() - i * ChunkSize)));
    // One element more than there are chunks, because the extension with the lengths comes first.
    writer.WriteArrayHeader(chunks + 1);
    writer.WriteExtensionHeader(Lz4BlockArrayType, lengths.size());
    writer.WriteRaw(lengths);
    for (std::size_t i = 0; i < chunks; ++i) {
        const auto piece = plain.subspan(i * ChunkSize, std::min(ChunkSize, plain.size() - i * ChunkSize));
        writer.WriteBinary(CompressBlock(piece));
    }
}

bool MessagePackSerializer::TryDecompress(MessagePackReader& reader, std::vector<std::byte>& plain)
{
    if (reader.End())
        return false;
    const auto& options = reader.Options();
    const auto type = reader.NextType();
    if (type == MessagePackType::Extension) {
        MessagePackReader probe = reader;
        const auto header = probe.ReadExtensionHeader();
        // Another extension, such as a timestamp, is an ordinary value and is left for the codec
        // to read.
        if (header.Type != Lz4BlockType)
            return false;
        // A reader over the payload alone, so the length and the block cannot run into the bytes
        // that follow the extension.
        MessagePackReader data(probe.ReadRaw(header.Length), options);
        const std::int64_t declared = data.ReadInt64();
        const auto block = data.ReadRaw(data.Remaining());
        CheckDeclared(declared, block.size(), options);
        // Counted on the copy; the total reaches the caller's reader with the assignment at the
        // end.
        CountDecompressed(probe.decompressed_, declared, options);
        plain.clear();
        DecompressInto(plain, block, declared);
        reader = probe;
        return true;
    }
    if (type != MessagePackType::Array)
        return false;
    MessagePackReader probe = reader;
    const auto count = probe.ReadArrayHeader();
    // An empty array is an ordinary value. For others the header read has ensured that a byte is
    // left to peek at.
    if (count == 0 || probe.NextType() != MessagePackType::Extension)
        return false;
    const auto header = probe.ReadExtensionHeader();
    if (header.Type != Lz4BlockArrayType)
        return false;
    MessagePackReader lengthReader(probe.ReadRaw(header.Length), options);
    std::vector<std::int64_t> lengths;
    // Stops at the number of blocks, so surplus lengths are not collected. An array of 3 elements
    // needs exactly two lengths; fewer or more are corrupt.
    while (!lengthReader.End() && lengths.size() < count - 1)
        lengths.push_back(lengthReader.ReadInt64());
    if (lengths.size() != count - 1 || !lengthReader.End())
        ThrowCorrupt();
    std::vector<std::span<const std::byte>> blocks;
    blocks.reserve(lengths.size());
    std::int64_t total = 0;
    // All blocks are taken as views and checked before the first is decompressed, so one bad
    // length late in the list costs no decoding work.
    for (const auto declared : lengths) {
        const auto block = probe.ReadBinary();
        CheckDeclared(declared, block.size(), options);
        total += declared;
        if (total > options.MaximumDecompressedLength)
            throw MessagePackSerializationException::Lz4LengthExceedsMaximum();
        blocks.push_back(block);
    }
    CountDecompressed(probe.decompressed_, total, options);
    plain.clear();
    for (std::size_t i = 0; i < blocks.size(); ++i)
        DecompressInto(plain, blocks[i], lengths[i]);
    reader = probe;
    return true;
}

} // namespace Veyra::Common
