// SPDX-License-Identifier: GPL-3.0-or-later
// Little-endian numbers and terminated texts read from a byte stream (the base of the binary
// key-value reader). A stream is anything with `std::size_t Read(std::span<std::byte>)` that
// delivers up to the requested bytes and 0 at its end; MemoryByteStream and IStreamByteStream adapt
// a span and a std::istream. Bytes a read does not deliver count as zero.
#pragma once

#include "common/base/system/Utf16.h"

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <span>
#include <string>
#include <vector>

namespace Veyra::Common {

// clang-format off
template <class S>
concept ByteStream = requires(S& stream, std::span<std::byte> buffer) {
    { stream.Read(buffer) } -> std::convertible_to<std::size_t>;
};
// clang-format on

class MemoryByteStream
{
public:
    explicit MemoryByteStream(std::span<const std::byte> data) noexcept : data_(data) {}
    std::size_t Read(std::span<std::byte> buffer) noexcept
    {
        const std::size_t count = std::min(buffer.size(), data_.size() - position_);
        if (count > 0)
            std::memcpy(buffer.data(), data_.data() + position_, count);
        position_ += count;
        return count;
    }
    std::size_t Position() const noexcept { return position_; }
    void Seek(std::size_t position) noexcept { position_ = std::min(position, data_.size()); }
    std::size_t Length() const noexcept { return data_.size(); }

private:
    std::span<const std::byte> data_;
    std::size_t position_ = 0;
};

class IStreamByteStream
{
public:
    explicit IStreamByteStream(std::istream& stream) noexcept : stream_(stream) {}
    std::size_t Read(std::span<std::byte> buffer)
    {
        stream_.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
        return static_cast<std::size_t>(stream_.gcount());
    }

private:
    std::istream& stream_;
};

// The text encodings of terminated texts: one byte per character (UTF-8) or two (UTF-16LE).
enum class StreamTextEncoding : std::uint8_t {
    Utf8,
    Utf16,
};

class StreamExtensions
{
public:
    template <ByteStream S>
    static std::int32_t ReadValueS32(S& stream)
    {
        return static_cast<std::int32_t>(ReadLittleEndian<std::uint32_t>(stream));
    }
    template <ByteStream S>
    static std::uint32_t ReadValueU32(S& stream)
    {
        return ReadLittleEndian<std::uint32_t>(stream);
    }
    template <ByteStream S>
    static std::uint64_t ReadValueU64(S& stream)
    {
        return ReadLittleEndian<std::uint64_t>(stream);
    }
    template <ByteStream S>
    static float ReadValueF32(S& stream)
    {
        return std::bit_cast<float>(ReadLittleEndian<std::uint32_t>(stream));
    }

    // The text before `terminator`, leaving the stream after it. One character's width is read at a
    // time; the end of the stream also ends the text (a short read counts as U+0000), so a stream
    // without the terminator ends the text at its end rather than reading on. Ill-formed text
    // becomes U+FFFD.
    template <ByteStream S>
    static std::string ReadStringInternalDynamic(S& stream, StreamTextEncoding encoding, char32_t terminator)
    {
        const std::size_t width = encoding == StreamTextEncoding::Utf16 ? 2 : 1;
        std::vector<std::byte> bytes;
        bytes.reserve(128 * width);
        for (;;) {
            std::byte unit[2] = {};
            const std::size_t got = stream.Read(std::span(unit, width));
            const char32_t character = Decode(unit, width);
            if (character == terminator || got < width)
                break;
            bytes.insert(bytes.end(), unit, unit + width);
        }
        if (encoding == StreamTextEncoding::Utf16) {
            std::u16string text(bytes.size() / 2, u'\0');
            for (std::size_t i = 0; i < text.size(); ++i)
                text[i] = static_cast<char16_t>(std::to_integer<unsigned>(bytes[2 * i]) |
                                                (std::to_integer<unsigned>(bytes[2 * i + 1]) << 8));
            return Utf16::ToUtf8(text);
        }
        return Utf16::ReplaceInvalidUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

private:
    template <class T, ByteStream S>
    static T ReadLittleEndian(S& stream)
    {
        std::byte buffer[sizeof(T)] = {};
        stream.Read(std::span(buffer, sizeof(T)));
        T value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<T>(std::to_integer<T>(buffer[i]) << (8 * i));
        return value;
    }

    // One character's width decoded by itself: a lone byte above 0x7F or a lone surrogate is
    // U+FFFD, as decoding just those bytes gives.
    static char32_t Decode(const std::byte* unit, std::size_t width) noexcept
    {
        if (width == 1) {
            const auto b = std::to_integer<unsigned>(unit[0]);
            return b < 0x80 ? char32_t(b) : char32_t(0xfffd);
        }
        const auto u = std::to_integer<unsigned>(unit[0]) | (std::to_integer<unsigned>(unit[1]) << 8);
        return (u >= 0xd800 && u <= 0xdfff) ? char32_t(0xfffd) : char32_t(u);
    }
};

} // namespace Veyra::Common
