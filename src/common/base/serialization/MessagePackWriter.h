// SPDX-License-Identifier: GPL-3.0-or-later
// The MessagePack writer: the shortest form of every integer, string, binary, array, map and
// extension header, and the timestamp extension (type -1) in its 32-, 64- and 96-bit forms.
// It appends to a caller-owned buffer and belongs to one call on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace Veyra::Common {

// How a whole value is framed at the top level (and by codecs that frame a nested value alone).
enum class MessagePackCompression : std::uint8_t {
    None,
    Lz4Block, // extension 99: the plain length, then one LZ4 block
    Lz4BlockArray, // array: extension 98 with the chunk lengths, then one binary per LZ4 chunk
};

struct MessagePackOptions {
    MessagePackCompression Compression = MessagePackCompression::None;
    // Values whose plain form is shorter are written plain even when compression is on.
    std::size_t CompressionMinLength = 64;
    // Records and collections nested deeper fail on reading.
    int MaximumObjectGraphDepth = 500;
    // Largest decompressed length a reader accepts from an LZ4 length field (also bounded by
    // what the compressed bytes could possibly expand to).
    std::int64_t MaximumDecompressedLength = 256 * 1024 * 1024;

    // The options of the system's shared shortcuts: LZ4 block-array compression on.
    static MessagePackOptions Lz4BlockArrayDefault() noexcept
    {
        MessagePackOptions options;
        options.Compression = MessagePackCompression::Lz4BlockArray;
        return options;
    }
};

class MessagePackWriter
{
public:
    explicit MessagePackWriter(std::vector<std::byte>& buffer, const MessagePackOptions& options = {}) noexcept
        : buffer_(buffer), options_(options)
    {
    }

    const MessagePackOptions& Options() const noexcept { return options_; }
    std::vector<std::byte>& Buffer() noexcept { return buffer_; }

    void WriteNil() { Byte(0xc0); }
    void WriteBoolean(bool value) { Byte(value ? 0xc3 : 0xc2); }
    // The shortest form holding the value: fixints, then uint 8/16/32/64 for values >= 0 and
    // int 8/16/32/64 for negative ones.
    void WriteInt64(std::int64_t value);
    void WriteUInt64(std::uint64_t value);
    void WriteSingle(float value);
    void WriteDouble(double value);
    // str in its shortest header (fixstr, str 8, 16, 32) followed by the UTF-8 bytes as given.
    void WriteString(std::string_view utf8);
    void WriteBinary(std::span<const std::byte> bytes);
    void WriteArrayHeader(std::size_t count);
    void WriteMapHeader(std::size_t count);
    // fixext 1/2/4/8/16 when the length matches, else ext 8/16/32.
    void WriteExtensionHeader(std::int8_t type, std::size_t length);
    // Timestamp extension: 32-bit when the seconds fit 32 unsigned bits and there is no fraction,
    // 64-bit when the seconds are below 2^34, else 96-bit.
    void WriteTimestamp(std::int64_t seconds, std::uint32_t nanoseconds);
    void WriteRaw(std::span<const std::byte> bytes) { buffer_.insert(buffer_.end(), bytes.begin(), bytes.end()); }

private:
    void Byte(std::uint8_t b) { buffer_.push_back(static_cast<std::byte>(b)); }
    void BigEndian(std::uint64_t value, int bytes);
    void Length(std::size_t length, std::uint8_t code8, std::uint8_t code16, std::uint8_t code32);

    std::vector<std::byte>& buffer_;
    MessagePackOptions options_;
};

} // namespace Veyra::Common
