// SPDX-License-Identifier: GPL-3.0-or-later
// Shortest-form MessagePack encoding.
#include "common/base/serialization/MessagePackWriter.h"

#include "common/base/serialization/SerializationExceptions.h"
#include "common/base/system/Utf16.h"

#include <bit>
#include <cstring>
#include <limits>

namespace Veyra::Common {

// Appends MessagePack tokens, choosing the shortest form for integers, lengths and counts and
// keeping floats at the width of their type. Multi-byte numbers go out highest byte first. Array,
// map and extension headers announce only a count or length, and the caller must follow them with
// exactly that much content. Sizes beyond 32 bits throw before any byte of the token is written.
void MessagePackWriter::BigEndian(std::uint64_t value, int bytes)
{
    // Bits above the requested width are dropped, which lets negative numbers pass through as
    // 64-bit patterns. 0x0102 in two bytes goes out as 01 02.
    for (int i = bytes - 1; i >= 0; --i)
        Byte(static_cast<std::uint8_t>(value >> (8 * i)));
}

void MessagePackWriter::Length(std::size_t length, std::uint8_t code8, std::uint8_t code16, std::uint8_t code32)
{
    if (length <= 0xff) {
        Byte(code8);
        Byte(static_cast<std::uint8_t>(length));
    } else if (length <= 0xffff) {
        Byte(code16);
        BigEndian(length, 2);
    } else if (length <= 0xffff'ffffu) {
        Byte(code32);
        BigEndian(length, 4);
    } else {
        throw MessagePackSerializationException::InternalError();
    }
}

void MessagePackWriter::WriteInt64(std::int64_t value)
{
    if (value >= 0) {
        // Non-negative values share the unsigned forms, which are shorter for some: 200 takes cc
        // c8, where a signed form would need three bytes.
        WriteUInt64(static_cast<std::uint64_t>(value));
    } else if (value >= -32) {
        // From -32 to -1 the low byte is itself the code: -1 gives 0xff and -32 gives 0xe0.
        Byte(static_cast<std::uint8_t>(value));
    } else if (value >= std::numeric_limits<std::int8_t>::min()) {
        Byte(0xd0);
        Byte(static_cast<std::uint8_t>(value));
    } else if (value >= std::numeric_limits<std::int16_t>::min()) {
        Byte(0xd1);
        // The low two bytes keep the sign for the reader: -200 is written as ff 38.
        BigEndian(static_cast<std::uint64_t>(value), 2);
    } else if (value >= std::numeric_limits<std::int32_t>::min()) {
        Byte(0xd2);
        BigEndian(static_cast<std::uint64_t>(value), 4);
    } else {
        Byte(0xd3);
        BigEndian(static_cast<std::uint64_t>(value), 8);
    }
}

void MessagePackWriter::WriteUInt64(std::uint64_t value)
{
    if (value <= 0x7f) {
        Byte(static_cast<std::uint8_t>(value));
    } else if (value <= 0xff) {
        Byte(0xcc);
        Byte(static_cast<std::uint8_t>(value));
    } else if (value <= 0xffff) {
        Byte(0xcd);
        BigEndian(value, 2);
    } else if (value <= 0xffff'ffffu) {
        Byte(0xce);
        BigEndian(value, 4);
    } else {
        Byte(0xcf);
        BigEndian(value, 8);
    }
}

void MessagePackWriter::WriteSingle(float value)
{
    Byte(0xca);
    // The bit pattern is written unchanged, so negative zero and NaN keep their bits.
    BigEndian(std::bit_cast<std::uint32_t>(value), 4);
}

void MessagePackWriter::WriteDouble(double value)
{
    Byte(0xcb);
    BigEndian(std::bit_cast<std::uint64_t>(value), 8);
}

void MessagePackWriter::WriteString(std::string_view utf8)
{
    // Other decoders reject ill-formed UTF-8 and ours would read U+FFFD in its place, so such
    // text is refused here, as the compact writer refuses it.
    if (!Utf16::IsValidUtf8(utf8))
        throw MessagePackSerializationException("Failed in Utf8 encoding/decoding process, status: InvalidData");
    const auto length = utf8.size();
    // The length counts bytes, not characters. Up to 31 it fits into the code, so 5 bytes give
    // 0xa5, while 32 bytes start with d9 20.
    if (length <= 31)
        Byte(static_cast<std::uint8_t>(0xa0 | length));
    else
        Length(length, 0xd9, 0xda, 0xdb);
    WriteRaw(std::as_bytes(std::span(utf8.data(), utf8.size())));
}

void MessagePackWriter::WriteBinary(std::span<const std::byte> bytes)
{
    Length(bytes.size(), 0xc4, 0xc5, 0xc6);
    WriteRaw(bytes);
}

void MessagePackWriter::WriteArrayHeader(std::size_t count)
{
    // Three elements give the single byte 0x93; sixteen need dc 00 10.
    if (count <= 15) {
        Byte(static_cast<std::uint8_t>(0x90 | count));
    } else if (count <= 0xffff) {
        Byte(0xdc);
        BigEndian(count, 2);
    } else if (count <= 0xffff'ffffu) {
        Byte(0xdd);
        BigEndian(count, 4);
    } else {
        throw MessagePackSerializationException::InternalError();
    }
}

void MessagePackWriter::WriteMapHeader(std::size_t count)
{
    // The count is of pairs: 0x82 is followed by two keys and two values.
    if (count <= 15) {
        Byte(static_cast<std::uint8_t>(0x80 | count));
    } else if (count <= 0xffff) {
        Byte(0xde);
        BigEndian(count, 2);
    } else if (count <= 0xffff'ffffu) {
        Byte(0xdf);
        BigEndian(count, 4);
    } else {
        throw MessagePackSerializationException::InternalError();
    }
}

void MessagePackWriter::WriteExtensionHeader(std::int8_t type, std::size_t length)
{
    // These five sizes have codes that imply the length. Others, 0 included, carry it explicitly
    // before the type: 12 bytes give c7 0c and then the type.
    switch (length) {
    case 1:
        Byte(0xd4);
        break;
    case 2:
        Byte(0xd5);
        break;
    case 4:
        Byte(0xd6);
        break;
    case 8:
        Byte(0xd7);
        break;
    case 16:
        Byte(0xd8);
        break;
    default:
        Length(length, 0xc7, 0xc8, 0xc9);
        break;
    }
    Byte(static_cast<std::uint8_t>(type));
}

void MessagePackWriter::WriteTimestamp(std::int64_t seconds, std::uint32_t nanoseconds)
{
    // Seconds that fit in 34 bits leave the upper 30 bits of one word for the nanoseconds.
    if (seconds >= 0 && (static_cast<std::uint64_t>(seconds) >> 34) == 0) {
        const auto data64 = (static_cast<std::uint64_t>(nanoseconds) << 34) | static_cast<std::uint64_t>(seconds);
        // The upper half is zero only without nanoseconds and with seconds below 2^32. One second
        // takes 4 bytes; one second and one nanosecond take 8.
        if ((data64 & 0xffff'ffff'0000'0000ull) == 0) {
            WriteExtensionHeader(-1, 4);
            BigEndian(data64, 4);
        } else {
            WriteExtensionHeader(-1, 8);
            BigEndian(data64, 8);
        }
        return;
    }
    // Times before 1970 or beyond 34 bits of seconds need the long form, with nanoseconds first,
    // as ReadTimestamp expects them.
    WriteExtensionHeader(-1, 12);
    BigEndian(nanoseconds, 4);
    BigEndian(static_cast<std::uint64_t>(seconds), 8);
}

} // namespace Veyra::Common
