// SPDX-License-Identifier: GPL-3.0-or-later
// Gzip through zlib and brotli through libbrotli, on memory only. What is decompressed may be a
// secret (a backup of keys): every buffer of the decompression that held some of it, the
// decoders' own windows included, is overwritten with zeros before it is given back.
#include "common/base/serialization/ByteCompression.h"

#include "common/base/system/Base64Extensions.h"
#include "common/base/system/Exceptions.h"
#include "common/base/system/SecretTraces.h"
#include "common/base/system/Utf16.h"

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Veyra::Common {

namespace {

// Turns byte arrays into blocks, four length bytes followed by a gzip or brotli stream, and back
// again. The two compressors pass a lambda to CompressByteArray, which puts the length in front.
// DecompressByteArray checks that length, hands the rest of the block to a decompressor and
// compares the size of the result with it. Both decompressors run the same loop: NextRoom sizes a
// piece, Grow makes space, the library fills it, and the vector is cut to what was written. Their
// decoder state lives in memory from WipedAllocate, and a WipedOnFailure guards the output until
// it is returned.
constexpr std::size_t OutputStep = 64 * 1024;

[[noreturn]] void ThrowLengthMismatch(bool shorter)
{
    throw InvalidDataException(shorter ? "The compressed stream ends before the stored length."
                                       : "The compressed stream is longer than the stored length.");
}

// Room for the next piece of output: never more than one step beyond what is expected, so
// that a stream longer than expected is noticed without growing further.
std::size_t NextRoom(std::size_t produced, std::size_t expected)
{
    // The one extra byte is what reveals an overlong stream. With 100000 expected, the rooms are
    // 65536, then 34465, which fills up to 100001; after that the room is 0.
    const std::size_t limit = expected + 1;
    return std::min(OutputStep, limit - std::min(produced, limit));
}

// Blocks for the decoders' state and window (zlib's keeps the last 32 KiB it wrote), each with
// its size in front, so that it is wiped whole when given back.
constexpr std::size_t BlockHeader = alignof(std::max_align_t);

void* WipedAllocate(std::size_t size) noexcept
{
    // Without this check the sum below could wrap around and yield a block far smaller than
    // requested.
    if (size > std::numeric_limits<std::size_t>::max() - BlockHeader)
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + BlockHeader));
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    // The header is as long as the strictest fundamental alignment, so the address handed out is
    // aligned as well as malloc's own. With a 16-byte header, a request for 100 bytes takes 116
    // and returns block + 16.
    return block + BlockHeader;
}

void WipedFree(void* address) noexcept
{
    if (address == nullptr)
        return;
    // Steps back to the start of the malloc block, so only addresses that came from WipedAllocate
    // may be passed here.
    auto* block = static_cast<unsigned char*>(address) - BlockHeader;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    WipeBytes(address, size);
    std::free(block);
}

voidpf ZlibAllocate(voidpf, uInt items, uInt size)
{
    // The test for zero guards the division. Where size_t has 32 bits, 65536 items of 65536 bytes
    // would otherwise multiply to 0.
    if (size != 0 && items > std::numeric_limits<std::size_t>::max() / size)
        return Z_NULL;
    return WipedAllocate(static_cast<std::size_t>(items) * size);
}

void ZlibFree(voidpf, voidpf address)
{
    WipedFree(address);
}

void* BrotliAllocate(void*, std::size_t size)
{
    return WipedAllocate(size);
}

void BrotliFree(void*, void* address)
{
    WipedFree(address);
}

// Zeros in all the bytes the vector owns (its spare capacity too), then empties it.
void WipeVector(std::vector<std::byte>& bytes) noexcept
{
    // Resizing up to the capacity never reallocates, so this cannot throw, and it brings bytes
    // left behind by an earlier shrink back within size().
    bytes.resize(bytes.capacity());
    WipeBytes(bytes.data(), bytes.size());
    bytes.clear();
}

// The output's room grown to `size`: a larger block takes the bytes over and the old one is wiped
// (a vector that grows itself frees the old block as it was).
void Grow(std::vector<std::byte>& out, std::size_t size)
{
    if (size > out.capacity()) {
        std::vector<std::byte> larger;
        // At least doubling keeps the number of copies low over many steps. The reserve comes
        // before the assign so that the copy lands in its final block.
        larger.reserve(std::max(size, out.capacity() * 2));
        larger.assign(out.begin(), out.end());
        WipeVector(out);
        // The wiped old block ends up in `larger` and is freed at the end of this scope.
        out.swap(larger);
    }
    out.resize(size);
}

// Wipes the output it watches when a failure leaves before the output is handed on.
struct WipedOnFailure {
    // A reference, so the guard must be declared after its vector: it is then destroyed first,
    // while the bytes still exist.
    std::vector<std::byte>& bytes;
    bool kept = false;
    ~WipedOnFailure()
    {
        if (!kept)
            WipeVector(bytes);
    }
};

} // namespace

std::vector<std::byte> ByteArrayExtensions::CompressByteArray(std::span<const std::byte> input,
                                                              const Compressor& compress)
{
    // The length is stored in 32 bits and read back as signed, so a larger input would come back
    // as a negative length.
    if (input.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw OverflowException();
    const auto stream = compress(input);
    std::vector<std::byte> block(4 + stream.size());
    const auto length = static_cast<std::uint32_t>(input.size());
    // Lowest byte first: a length of 300 (0x12C) is stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        block[static_cast<std::size_t>(i)] = static_cast<std::byte>((length >> (8 * i)) & 0xff);
    std::copy(stream.begin(), stream.end(), block.begin() + 4);
    return block;
}

std::vector<std::byte> ByteArrayExtensions::CompressByteArrayByBrotli(std::span<const std::byte> input)
{
    return CompressByteArray(input, [](std::span<const std::byte> data) {
        std::vector<std::byte> out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
        // Goes in as the capacity of `out` and comes back as the number of bytes written.
        std::size_t size = out.size();
        if (BrotliEncoderCompress(4, 22, BROTLI_MODE_GENERIC, data.size(),
                                  reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                                  reinterpret_cast<std::uint8_t*>(out.data())) != BROTLI_TRUE)
            throw InvalidOperationException("Brotli compression failed.");
        out.resize(size);
        return out;
    });
}

std::vector<std::byte> ByteArrayExtensions::CompressByteArrayByGzip(std::span<const std::byte> input)
{
    return CompressByteArray(input, [](std::span<const std::byte> data) {
        z_stream zs{};
        // Window bits of 15 plus 16 make zlib write a gzip header and trailer instead of its own.
        if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw InvalidOperationException("Gzip compression failed.");
        // deflateBound reads the settings of the stream, so it has to follow the initialisation.
        // Its bound lets a single deflate call with Z_FINISH take the whole input.
        std::vector<std::byte> out(deflateBound(&zs, static_cast<uLong>(data.size())) + 32);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(data.data()));
        zs.avail_in = static_cast<uInt>(data.size());
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        const int result = deflate(&zs, Z_FINISH);
        const auto written = zs.total_out;
        // Comes before the result is checked, so that the state is released when compression
        // failed too.
        deflateEnd(&zs);
        if (result != Z_STREAM_END)
            throw InvalidOperationException("Gzip compression failed.");
        out.resize(written);
        return out;
    });
}

std::vector<std::byte> ByteArrayExtensions::DecompressByteArray(std::span<const std::byte> block,
                                                                const Decompressor& decompress, std::size_t maxLength)
{
    if (block.size() < 4)
        throw ArgumentException("The compressed block is shorter than its four-byte length.", "bytes");
    std::uint32_t raw = 0;
    for (int i = 0; i < 4; ++i)
        raw |= std::to_integer<std::uint32_t>(block[static_cast<std::size_t>(i)]) << (8 * i);
    // Reading the bits as signed makes FF FF FF FF a length of -1, which the next check refuses
    // before any conversion to an unsigned size.
    const auto length = static_cast<std::int32_t>(raw);
    if (length < 0)
        throw OverflowException();
    // Checked before the decompressor runs, because the length sets how far its output may grow.
    if (static_cast<std::size_t>(length) > maxLength)
        throw InvalidDataException("The stored length of the compressed block exceeds the maximum.");
    auto bytes = decompress(block.subspan(4), static_cast<std::size_t>(length));
    // The built-in decompressors refuse output that is too long, but return a stream that ends
    // properly after fewer bytes. With 10 stored and 8 produced, the failure is raised here.
    if (bytes.size() != static_cast<std::size_t>(length)) {
        const bool shorter = bytes.size() < static_cast<std::size_t>(length);
        // The decompressor's own guard has already let go of these bytes, so they are wiped here
        // before the throw.
        WipeVector(bytes);
        ThrowLengthMismatch(shorter);
    }
    return bytes;
}

std::vector<std::byte> ByteArrayExtensions::GzipDecompressor(std::span<const std::byte> stream,
                                                             std::size_t expectedLength)
{
    z_stream zs{};
    // Both functions must be set before inflateInit2, which already allocates through them.
    zs.zalloc = &ZlibAllocate;
    zs.zfree = &ZlibFree;
    if (inflateInit2(&zs, 15 + 16) != Z_OK)
        throw InvalidOperationException("Gzip decompression failed to start.");
    // Releases the decoder on every way out, exceptions included, which sends its state and window
    // through ZlibFree.
    struct End {
        z_stream& zs;
        ~End() { inflateEnd(&zs); }
    } end{zs};
    std::vector<std::byte> out;
    WipedOnFailure wiped{out};
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(stream.data()));
    zs.avail_in = static_cast<uInt>(stream.size());
    for (;;) {
        const std::size_t room = NextRoom(out.size(), expectedLength);
        if (room == 0)
            ThrowLengthMismatch(false);
        const auto at = out.size();
        Grow(out, at + room);
        // Set anew in each round, since Grow may have moved the output to another block.
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + at);
        zs.avail_out = static_cast<uInt>(room);
        const int result = inflate(&zs, Z_NO_FLUSH);
        // Keeps only what inflate wrote: with a room of 11 and 1 byte left over, 10 bytes are
        // added.
        out.resize(at + (room - zs.avail_out));
        if (result == Z_STREAM_END) {
            // Input left after the end of a member is read as the next one, whose output is
            // appended and counts towards the same expected length. Bytes that are no gzip header
            // fail in the next inflate call.
            if (zs.avail_in == 0)
                break;
            // Another gzip member follows, as a multi-member stream allows.
            if (inflateReset(&zs) != Z_OK)
                throw InvalidDataException("The gzip stream is corrupt.");
            continue;
        }
        // A cut-off stream may first return Z_OK with its last output; the following call can make
        // no progress and ends up here.
        if (result == Z_BUF_ERROR && zs.avail_in == 0)
            ThrowLengthMismatch(true); // the input ended inside the stream
        if (result != Z_OK)
            throw InvalidDataException("The gzip stream is corrupt.");
    }
    // The surplus byte can arrive together with Z_STREAM_END, which leaves the loop before the
    // room is found to be 0.
    if (out.size() > expectedLength)
        ThrowLengthMismatch(false);
    // Must be set before the return: `out` may be the caller's object itself, and the guard would
    // then empty the result.
    wiped.kept = true;
    return out;
}

std::vector<std::byte> ByteArrayExtensions::BrotliDecompressor(std::span<const std::byte> stream,
                                                               std::size_t expectedLength)
{
    BrotliDecoderState* state = BrotliDecoderCreateInstance(&BrotliAllocate, &BrotliFree, nullptr);
    if (!state)
        throw InvalidOperationException("Brotli decompression failed to start.");
    struct End {
        BrotliDecoderState* state;
        ~End() { BrotliDecoderDestroyInstance(state); }
    } end{state};
    std::vector<std::byte> out;
    WipedOnFailure wiped{out};
    std::size_t availableIn = stream.size();
    const auto* nextIn = reinterpret_cast<const std::uint8_t*>(stream.data());
    for (;;) {
        const std::size_t room = NextRoom(out.size(), expectedLength);
        const auto at = out.size();
        Grow(out, at + room);
        std::size_t availableOut = room;
        auto* nextOut = reinterpret_cast<std::uint8_t*>(out.data() + at);
        const auto result =
            BrotliDecoderDecompressStream(state, &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
        out.resize(at + (room - availableOut));
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            // Unlike the gzip loop, which goes on to a further member, this one accepts a single
            // stream that uses up the input.
            if (availableIn != 0)
                throw InvalidDataException("The brotli stream is followed by unexpected data.");
            break;
        }
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            // The decoder asks for more output once the room is full. With 10 expected, 11 bytes
            // are already out by then, so the stream is too long; for larger lengths a full first
            // step just leads to another round.
            if (room == 0 || out.size() > expectedLength)
                ThrowLengthMismatch(false);
            continue;
        }
        // The whole stream was offered from the first call on, so a request for more input means
        // that it was cut off.
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
            ThrowLengthMismatch(true);
        throw InvalidDataException("The brotli stream is corrupt.");
    }
    if (out.size() > expectedLength)
        ThrowLengthMismatch(false);
    wiped.kept = true;
    return out;
}

std::optional<std::string> ByteArrayExtensions::DecompressString(std::string_view base64)
{
    // Only empty Base64 text gives no value; a block with a stored length of 0 gives an empty
    // string.
    if (base64.empty())
        return std::nullopt;
    const auto block = Base64Extensions::Base64DecodeToByteArray(base64, Base64FormattingOptions::InsertLineBreaks);
    // Uses the defaults, so the block must hold gzip and its stored length may not exceed
    // DefaultMaxLength.
    auto bytes = DecompressByteArray(block);
    WipedOnFailure wiped{bytes}; // never kept: the text is a copy of its own

    std::optional<std::string> text =
        Utf16::ReplaceInvalidUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return text;
}

} // namespace Veyra::Common
