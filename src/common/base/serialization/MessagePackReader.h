// SPDX-License-Identifier: GPL-3.0-or-later
// The MessagePack reader over a borrowed span, safe on any input: input that ends inside a value
// fails with EndOfStreamException; a token of the wrong kind with "Unexpected msgpack code <code>
// (<name>) encountered."; an integer that does not fit with OverflowException; array and map
// headers that announce more elements than bytes remain fail before anything is allocated;
// records and collections count against the options' depth limit; Skip() needs no recursion.
#pragma once

#include "common/base/serialization/MessagePackWriter.h"
#include "common/base/serialization/SerializationExceptions.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

namespace Veyra::Common {

enum class MessagePackType : std::uint8_t {
    Integer,
    Nil,
    Boolean,
    Float,
    String,
    Binary,
    Array,
    Map,
    Extension,
    Unknown, // 0xC1, never used
};

struct MessagePackExtensionHeader {
    std::int8_t Type;
    std::uint32_t Length;
};

class MessagePackReader
{
public:
    explicit MessagePackReader(std::span<const std::byte> data, const MessagePackOptions& options = {}) noexcept
        : data_(data), options_(options)
    {
    }

    const MessagePackOptions& Options() const noexcept { return options_; }
    std::size_t Position() const noexcept { return position_; }
    std::size_t Remaining() const noexcept { return data_.size() - position_; }
    bool End() const noexcept { return position_ >= data_.size(); }

    std::uint8_t PeekCode() const;
    MessagePackType NextType() const;

    // Consumes a nil and answers true; answers false and consumes nothing for any other token.
    bool TryReadNil();
    bool ReadBoolean();
    // Any integer form; OverflowException when the value does not fit.
    std::int64_t ReadInt64();
    std::uint64_t ReadUInt64();
    template <std::integral T>
    T ReadInteger()
    {
        if constexpr (std::is_signed_v<T>) {
            const auto value = ReadInt64();
            if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
                throw OverflowException();
            return static_cast<T>(value);
        } else {
            const auto value = ReadUInt64();
            if (value > std::numeric_limits<T>::max())
                throw OverflowException();
            return static_cast<T>(value);
        }
    }
    // Any number: float 32, float 64 or an integer.
    double ReadDouble();
    float ReadSingle();
    // The raw bytes of a str (not nil).
    std::string_view ReadStringBytes();
    // The bytes of a bin (not nil).
    std::span<const std::byte> ReadBinary();
    // Counts of an array or map; fail with EndOfStreamException when they exceed what remains.
    std::uint32_t ReadArrayHeader();
    std::uint32_t ReadMapHeader();
    MessagePackExtensionHeader ReadExtensionHeader();
    std::span<const std::byte> ReadRaw(std::size_t count);
    // A timestamp extension (type -1, 4, 8 or 12 data bytes) as seconds since 1970 and nanoseconds.
    // Another extension type or length fails; nanoseconds above 999999999 fail with
    // InvalidDataException.
    void ReadTimestamp(std::int64_t& seconds, std::uint32_t& nanoseconds);
    // Skips one whole value, whatever it holds, without recursion.
    void Skip();

    // One nesting level of a record or collection; beyond the options' depth limit fails with
    // "This msgpack sequence has an object graph that exceeds the maximum depth allowed of <n>".
    class DepthScope
    {
    public:
        explicit DepthScope(MessagePackReader& reader) : reader_(reader)
        {
            if (++reader_.depth_ > reader_.options_.MaximumObjectGraphDepth) {
                --reader_.depth_;
                throw MessagePackSerializationException::DepthLimit(reader_.options_.MaximumObjectGraphDepth);
            }
        }
        ~DepthScope() { --reader_.depth_; }
        DepthScope(const DepthScope&) = delete;
        DepthScope& operator=(const DepthScope&) = delete;

    private:
        MessagePackReader& reader_;
    };

    // For codecs that decode a nested value from separate bytes (a decompressed block) and must
    // keep counting depth: the current depth, and a reader over other bytes that starts there.
    int Depth() const noexcept { return depth_; }
    MessagePackReader Nested(std::span<const std::byte> data) const noexcept
    {
        MessagePackReader nested(data, options_);
        nested.depth_ = depth_;
        nested.decompressed_ = decompressed_;
        return nested;
    }

private:
    // The LZ4 framings count what they produce here, nested readers included, so that frames
    // inside frames cannot multiply the input beyond MaximumDecompressedLength per message.
    friend class MessagePackSerializer;

    void Require(std::size_t count) const;
    std::uint8_t Byte();
    std::uint64_t BigEndian(int bytes);
    std::size_t StringLength(std::uint8_t code);

    std::span<const std::byte> data_;
    MessagePackOptions options_;
    std::size_t position_ = 0;
    int depth_ = 0;
    std::int64_t decompressed_ = 0;
};

} // namespace Veyra::Common
