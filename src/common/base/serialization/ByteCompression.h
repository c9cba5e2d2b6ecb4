// SPDX-License-Identifier: GPL-3.0-or-later
// Self-describing compressed blocks: the uncompressed length as a little-endian int32, then the
// compressed stream (brotli for the authenticator export's QR codes, gzip for the older export
// text). The stored length is trusted by nothing: it is capped, the output grows only with what
// the stream really yields, and the stream must yield exactly that many bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Common {

class ByteArrayExtensions
{
public:
    // The whole input to its compressed stream.
    using Compressor = std::function<std::vector<std::byte>(std::span<const std::byte> input)>;
    // A compressed stream to exactly `expectedLength` bytes; a stream that ends early or yields
    // more fails with InvalidDataException, as does corrupt data.
    using Decompressor =
        std::function<std::vector<std::byte>(std::span<const std::byte> stream, std::size_t expectedLength)>;

    // Stored lengths above this fail unless a caller allows more.
    static constexpr std::size_t DefaultMaxLength = 16 * 1024 * 1024;

    // The block: input length (int32 little-endian), then `compress(input)`. Inputs beyond the
    // int32 range fail with OverflowException.
    static std::vector<std::byte> CompressByteArray(std::span<const std::byte> input, const Compressor& compress);
    // Brotli at quality 4, window 22.
    static std::vector<std::byte> CompressByteArrayByBrotli(std::span<const std::byte> input);
    // Gzip (RFC 1952) at the default level: the pair of the default decompressor.
    static std::vector<std::byte> CompressByteArrayByGzip(std::span<const std::byte> input);

    // The uncompressed bytes of a block, read with `decompress` (gzip by default). A block shorter
    // than four bytes fails with ArgumentException, a negative stored length with
    // OverflowException, a stored length above `maxLength` with InvalidDataException.
    static std::vector<std::byte> DecompressByteArray(std::span<const std::byte> block,
                                                      const Decompressor& decompress = GzipDecompressor,
                                                      std::size_t maxLength = DefaultMaxLength);

    static std::vector<std::byte> GzipDecompressor(std::span<const std::byte> stream, std::size_t expectedLength);
    static std::vector<std::byte> BrotliDecompressor(std::span<const std::byte> stream, std::size_t expectedLength);

    // Base64 text (standard alphabet) of a gzip block, as UTF-8 text: nothing for empty text;
    // FormatException for text that is not Base64. Ill-formed UTF-8 becomes U+FFFD.
    static std::optional<std::string> DecompressString(std::string_view base64);
};

} // namespace Veyra::Common
