// SPDX-License-Identifier: GPL-3.0-or-later
// Texts, counts and variable-length integers of the compact form.
#include "common/base/serialization/CompactReader.h"

#include "common/base/system/Utf16.h"

#include <limits>

namespace Veyra::Common {

std::optional<std::size_t> CompactReader::ReadCollectionHeader()
{
    const auto count = ReadValue<std::int32_t>();
    if (count == -1)
        return std::nullopt;
    if (count < 0)
        throw OverflowException();
    if (static_cast<std::size_t>(count) > Remaining())
        throw CompactSerializationException::InsufficientBuffer(count);
    return static_cast<std::size_t>(count);
}

// Header h: -1 null, 0 empty; h > 0 is h UTF-16 code units; any other negative value is the UTF-8
// form: ~h bytes, preceded by the stated UTF-16 length L. With L <= 0 the bytes are decoded
// leniently (ill-formed sequences become U+FFFD); with L > 0 strictly: ill-formed bytes fail with
// status InvalidData, bytes that need more than L code units with DestinationTooSmall, and code
// units left over are U+0000. A stated L beyond the byte count (no writer produces one) fails as an
// oversized length, so the text never grows beyond the input.
std::optional<std::string> CompactReader::ReadString()
{
    const auto header = ReadValue<std::int32_t>();
    if (header == -1)
        return std::nullopt;
    if (header == 0)
        return std::string();
    if (header > 0) {
        const auto units = static_cast<std::size_t>(header);
        if (units > Remaining())
            throw CompactSerializationException::InsufficientBuffer(header);
        const auto bytes = ReadBytes(2 * units);
        std::u16string text(units, u'\0');
        for (std::size_t i = 0; i < units; ++i)
            text[i] = static_cast<char16_t>(std::to_integer<unsigned>(bytes[2 * i]) |
                                            (std::to_integer<unsigned>(bytes[2 * i + 1]) << 8));
        return Utf16::ToUtf8(text);
    }
    const auto byteCount = static_cast<std::size_t>(~header);
    if (byteCount > Remaining())
        throw CompactSerializationException::InsufficientBuffer(~header);
    const auto statedUnits = ReadValue<std::int32_t>();
    const auto bytes = ReadBytes(byteCount);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (statedUnits <= 0)
        return Utf16::ReplaceInvalidUtf8(text);
    if (static_cast<std::size_t>(statedUnits) > byteCount)
        throw CompactSerializationException::InsufficientBuffer(statedUnits);
    if (!Utf16::IsValidUtf8(text))
        throw CompactSerializationException::Utf8Failure("InvalidData");
    const std::size_t units = Utf16::LengthOfUtf8(text);
    if (units > static_cast<std::size_t>(statedUnits))
        throw CompactSerializationException::Utf8Failure("DestinationTooSmall");
    std::string result(text);
    result.append(static_cast<std::size_t>(statedUnits) - units, '\0');
    return result;
}

std::optional<std::span<const std::byte>> CompactReader::ReadByteArray()
{
    const auto count = ReadCollectionHeader();
    if (!count)
        return std::nullopt;
    return ReadBytes(*count);
}

std::int32_t CompactReader::ReadLengthVarInt()
{
    const auto first = static_cast<std::int8_t>(ReadByte());
    if (first >= -120)
        return first;
    const auto narrow = [](auto value) -> std::int32_t {
        using V = decltype(value);
        if constexpr (std::is_signed_v<V>) {
            if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
                throw OverflowException();
        } else {
            if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
                throw OverflowException();
        }
        return static_cast<std::int32_t>(value);
    };
    switch (static_cast<std::uint8_t>(first)) {
    case 0x87:
        return ReadValue<std::uint8_t>();
    case 0x86:
        return ReadValue<std::int8_t>();
    case 0x85:
        return ReadValue<std::uint16_t>();
    case 0x84:
        return ReadValue<std::int16_t>();
    case 0x83:
        return narrow(ReadValue<std::uint32_t>());
    case 0x82:
        return ReadValue<std::int32_t>();
    case 0x81:
        return narrow(ReadValue<std::uint64_t>());
    default: // 0x80
        return narrow(ReadValue<std::int64_t>());
    }
}

std::uint32_t CompactReader::ReadVarUInt32()
{
    const std::uint8_t first = ReadByte();
    if (first < 0x80)
        return first;
    const auto unsignedOf = [](auto value) -> std::uint32_t {
        using V = decltype(value);
        if constexpr (std::is_signed_v<V>) {
            if (value < 0 || static_cast<std::int64_t>(value) > std::numeric_limits<std::uint32_t>::max())
                throw OverflowException();
        } else {
            if (value > std::numeric_limits<std::uint32_t>::max())
                throw OverflowException();
        }
        return static_cast<std::uint32_t>(value);
    };
    switch (first) {
    case 0x87:
        return ReadValue<std::uint8_t>();
    case 0x86:
        return unsignedOf(ReadValue<std::int8_t>());
    case 0x85:
        return ReadValue<std::uint16_t>();
    case 0x84:
        return unsignedOf(ReadValue<std::int16_t>());
    case 0x83:
        return ReadValue<std::uint32_t>();
    case 0x82:
        return unsignedOf(ReadValue<std::int32_t>());
    case 0x81:
        return unsignedOf(ReadValue<std::uint64_t>());
    case 0x80:
        return unsignedOf(ReadValue<std::int64_t>());
    default: // 0x88..0xFF: a negative one-byte value
        throw OverflowException();
    }
}

} // namespace Veyra::Common
