// SPDX-License-Identifier: GPL-3.0-or-later
// The byte-level reader of the compact binary object form over a borrowed span. Every read checks
// the bytes that remain: running out fails with "Sequence reached end, reader can not provide more
// buffer."; a count larger than the remaining bytes fails with "Length header size is larger than
// buffer size, length: <count>" before anything is allocated. A reader belongs to one call.
#pragma once

#include "common/base/serialization/SerializationExceptions.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Veyra::Common {

class CompactReader
{
public:
    // Nesting of objects at which a read fails (the input cannot drive the stack deeper).
    static constexpr int MaxDepth = 1000;

    explicit CompactReader(std::span<const std::byte> data) noexcept : data_(data) {}

    std::size_t Position() const noexcept { return position_; }
    std::size_t Remaining() const noexcept { return data_.size() - position_; }

    std::uint8_t PeekByte() const
    {
        Require(1);
        return std::to_integer<std::uint8_t>(data_[position_]);
    }
    std::uint8_t ReadByte()
    {
        Require(1);
        return std::to_integer<std::uint8_t>(data_[position_++]);
    }

    template <class T>
    requires(std::is_arithmetic_v<T> || std::is_enum_v<T>) T ReadValue()
    {
        Require(sizeof(T));
        unsigned char raw[sizeof(T)];
        std::memcpy(raw, data_.data() + position_, sizeof(T));
        if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
            for (std::size_t i = 0; i < sizeof(T) / 2; ++i)
                std::swap(raw[i], raw[sizeof(T) - 1 - i]);
        }
        position_ += sizeof(T);
        T value;
        std::memcpy(&value, raw, sizeof(T));
        return value;
    }

    // The next fixed-width value without consuming it.
    template <class T>
    requires(std::is_arithmetic_v<T> || std::is_enum_v<T>) T PeekValue()
    const
    {
        CompactReader copy(*this);
        return copy.ReadValue<T>();
    }

    std::span<const std::byte> ReadBytes(std::size_t count)
    {
        Require(count);
        auto bytes = data_.subspan(position_, count);
        position_ += count;
        return bytes;
    }
    void Skip(std::size_t count) { ReadBytes(count); }

    // Signed 32-bit count of an array, list or map: nothing for -1 (null). Another negative count
    // fails with OverflowException, a count above Remaining() with the insufficient-buffer failure.
    std::optional<std::size_t> ReadCollectionHeader();

    // A text in either form: nothing for the null header. See the rules in the .cpp.
    std::optional<std::string> ReadString();

    // A byte array: nothing for -1.
    std::optional<std::span<const std::byte>> ReadByteArray();

    // Member length of the version-tolerant framing (any of the nine shapes); OverflowException
    // outside the signed 32-bit range.
    std::int32_t ReadLengthVarInt();
    // Unsigned 32-bit value of the colour forms; OverflowException for a negative or too large one.
    std::uint32_t ReadVarUInt32();

    // Whether records are filled in place (members a short header leaves out keep their values)
    // or built anew (they take zero values). Nested records follow the mode of their parent.
    bool FillingExisting() const noexcept { return fillExisting_; }
    class FillModeScope
    {
    public:
        FillModeScope(CompactReader& reader, bool fillExisting) noexcept
            : reader_(reader), saved_(std::exchange(reader.fillExisting_, fillExisting))
        {
        }
        ~FillModeScope() { reader_.fillExisting_ = saved_; }
        FillModeScope(const FillModeScope&) = delete;
        FillModeScope& operator=(const FillModeScope&) = delete;

    private:
        CompactReader& reader_;
        bool saved_;
    };

    // One nesting level of a nested object; reaching MaxDepth fails with
    // "Deserializing Type '<typeName>' reached depth limit, maybe detect circular reference.".
    class DepthScope
    {
    public:
        DepthScope(CompactReader& reader, std::string_view typeName) : reader_(reader)
        {
            if (reader_.depth_ + 1 >= MaxDepth)
                throw CompactSerializationException::ReadDepthLimit(typeName);
            ++reader_.depth_;
        }
        ~DepthScope() { --reader_.depth_; }
        DepthScope(const DepthScope&) = delete;
        DepthScope& operator=(const DepthScope&) = delete;

    private:
        CompactReader& reader_;
    };

private:
    void Require(std::size_t count) const
    {
        if (count > Remaining())
            throw CompactSerializationException::SequenceReachedEnd();
    }

    std::span<const std::byte> data_;
    std::size_t position_ = 0;
    int depth_ = 0;
    bool fillExisting_ = false;
};

} // namespace Veyra::Common
