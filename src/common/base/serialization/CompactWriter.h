// SPDX-License-Identifier: GPL-3.0-or-later
// The byte-level writer of the compact binary object form: little-endian fixed-width values,
// object and collection headers, the two text forms, and the two variable-length integers (member
// lengths of the version-tolerant framing, colours). Record framing is in Compact.h.
// A writer appends to a caller-owned buffer and belongs to one call on one thread.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Veyra::Common {

// How texts are written. Readers accept both forms whatever this says.
enum class CompactTextForm : std::uint8_t {
    Utf8, // header ~bytes, UTF-16 length, UTF-8 bytes (the default)
    Utf16, // header = UTF-16 code units, then the units little-endian
};

struct CompactOptions {
    CompactTextForm Text = CompactTextForm::Utf8;
};

class CompactWriter
{
public:
    // Nesting at which a write fails ("... reached depth limit ...").
    static constexpr int MaxDepth = 1000;
    static constexpr std::uint8_t NullObject = 255;

    explicit CompactWriter(std::vector<std::byte>& buffer, CompactOptions options = {}) noexcept
        : buffer_(buffer), options_(options)
    {
    }

    // A writer into another buffer that continues the options and the nesting depth of `parent`
    // (scratch buffers of the version-tolerant framing).
    CompactWriter(std::vector<std::byte>& buffer, const CompactWriter& parent) noexcept
        : buffer_(buffer), options_(parent.options_), depth_(parent.depth_)
    {
    }

    const CompactOptions& Options() const noexcept { return options_; }
    std::vector<std::byte>& Buffer() noexcept { return buffer_; }
    std::size_t Written() const noexcept { return buffer_.size(); }

    void WriteByte(std::uint8_t value) { buffer_.push_back(static_cast<std::byte>(value)); }

    // A fixed-width value (integer, enumeration, floating point) in little-endian order.
    template <class T>
    requires(std::is_arithmetic_v<T> || std::is_enum_v<T>) void WriteValue(T value)
    {
        unsigned char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
            for (std::size_t i = 0; i < sizeof(T) / 2; ++i)
                std::swap(raw[i], raw[sizeof(T) - 1 - i]);
        }
        const auto at = buffer_.size();
        buffer_.resize(at + sizeof(T));
        std::memcpy(buffer_.data() + at, raw, sizeof(T));
    }

    void WriteBytes(std::span<const std::byte> bytes) { buffer_.insert(buffer_.end(), bytes.begin(), bytes.end()); }
    void WriteZeros(std::size_t count) { buffer_.resize(buffer_.size() + count); }

    void WriteObjectHeader(std::uint8_t memberCount) { WriteByte(memberCount); }
    void WriteNullObjectHeader() { WriteByte(NullObject); }

    // Element or pair count of an array, list or map; fails with OverflowException beyond
    // the signed 32-bit range.
    void WriteCollectionHeader(std::size_t count);
    void WriteNullCollectionHeader() { WriteValue<std::int32_t>(-1); }

    // A present text in the form the options choose. Text that is not well-formed UTF-8 fails
    // with "Failed in Utf8 encoding/decoding process, status: InvalidData".
    void WriteString(std::string_view utf8);
    void WriteUtf8String(std::string_view utf8);
    void WriteUtf16String(std::string_view utf8);
    void WriteNullString() { WriteValue<std::int32_t>(-1); }

    // A byte array: signed 32-bit length, then the bytes.
    void WriteByteArray(std::span<const std::byte> bytes);

    // Member length of the version-tolerant framing: one byte for -120..127, 0x86 + int8 for
    // -128..-121, 0x84 + int16 up to 16 bits, else 0x82 + int32.
    void WriteLengthVarInt(std::int32_t value);
    // Unsigned 32-bit value of the colour forms: one byte below 128, 0x85 + uint16 up to 65535,
    // else 0x83 + uint32.
    void WriteVarUInt32(std::uint32_t value);

    // One nesting level of a nested object for the duration of its write. Reaching MaxDepth fails
    // with "Serializing Type '<typeName>' reached depth limit, maybe detect circular reference.".
    class DepthScope
    {
    public:
        DepthScope(CompactWriter& writer, std::string_view typeName);
        ~DepthScope() { --writer_.depth_; }
        DepthScope(const DepthScope&) = delete;
        DepthScope& operator=(const DepthScope&) = delete;

    private:
        CompactWriter& writer_;
    };

private:
    std::vector<std::byte>& buffer_;
    CompactOptions options_;
    int depth_ = 0;
};

} // namespace Veyra::Common
