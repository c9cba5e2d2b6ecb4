// SPDX-License-Identifier: GPL-3.0-or-later
// Bounds-checked MessagePack decoding.
#include "common/base/serialization/MessagePackReader.h"

#include <bit>
#include <cmath>
#include <string>

namespace Veyra::Common {

// Decodes MessagePack tokens from a borrowed byte span by moving one shared position forward.
// Typed reads peek at the code byte and step over it only once it is accepted, so a token of the
// wrong kind stays in place for the caller. Each access to the bytes first passes Require, which
// throws before the position moves; a payload cut short after its code was accepted does leave the
// position past the code. Strings and binaries come back as views into the span and live only as
// long as its bytes.
void MessagePackReader::Require(std::size_t count) const
{
    // Comparing with what remains, rather than adding count to the position, cannot wrap around
    // for a huge count.
    if (count > Remaining())
        throw EndOfStreamException();
}

std::uint8_t MessagePackReader::Byte()
{
    Require(1);
    return std::to_integer<std::uint8_t>(data_[position_++]);
}

std::uint64_t MessagePackReader::BigEndian(int bytes)
{
    // The whole width is checked first, so a truncated number consumes none of its bytes. The
    // bytes 01 02 then give (1 << 8) | 2 = 258.
    Require(static_cast<std::size_t>(bytes));
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | std::to_integer<std::uint8_t>(data_[position_++]);
    return value;
}

std::uint8_t MessagePackReader::PeekCode() const
{
    Require(1);
    return std::to_integer<std::uint8_t>(data_[position_]);
}

MessagePackType MessagePackReader::NextType() const
{
    const std::uint8_t code = PeekCode();
    // The two ends of the code range are integers. The tests after this one go upwards, so each
    // needs only its upper bound: 0x93 fails the map test and is an array.
    if (code <= 0x7f || code >= 0xe0)
        return MessagePackType::Integer;
    if (code <= 0x8f)
        return MessagePackType::Map;
    if (code <= 0x9f)
        return MessagePackType::Array;
    if (code <= 0xbf)
        return MessagePackType::String;
    switch (code) {
    case 0xc0:
        return MessagePackType::Nil;
    case 0xc1:
        return MessagePackType::Unknown;
    case 0xc2:
    case 0xc3:
        return MessagePackType::Boolean;
    case 0xc4:
    case 0xc5:
    case 0xc6:
        return MessagePackType::Binary;
    case 0xc7:
    case 0xc8:
    case 0xc9:
    case 0xd4:
    case 0xd5:
    case 0xd6:
    case 0xd7:
    case 0xd8:
        return MessagePackType::Extension;
    case 0xca:
    case 0xcb:
        return MessagePackType::Float;
    case 0xd9:
    case 0xda:
    case 0xdb:
        return MessagePackType::String;
    case 0xdc:
    case 0xdd:
        return MessagePackType::Array;
    case 0xde:
    case 0xdf:
        return MessagePackType::Map;
    default: // 0xcc..0xd3
        return MessagePackType::Integer;
    }
}

bool MessagePackReader::TryReadNil()
{
    if (PeekCode() != 0xc0)
        return false;
    ++position_;
    return true;
}

bool MessagePackReader::ReadBoolean()
{
    const std::uint8_t code = PeekCode();
    if (code != 0xc2 && code != 0xc3)
        throw MessagePackSerializationException::UnexpectedCode(code);
    ++position_;
    return code == 0xc3;
}

std::int64_t MessagePackReader::ReadInt64()
{
    const std::uint8_t code = PeekCode();
    if (code <= 0x7f || code >= 0xe0) {
        ++position_;
        // The signed cast covers both one-byte forms: 0x05 stays 5 and 0xff becomes -1.
        return static_cast<std::int8_t>(code);
    }
    switch (code) {
    case 0xcc:
    case 0xcd:
    case 0xce: {
        ++position_;
        // The shift turns the three codes into widths 1, 2 and 4; 0xcd reads two bytes. Four
        // unsigned bytes still fit the signed result, so no range check is needed.
        return static_cast<std::int64_t>(BigEndian(1 << (code - 0xcc)));
    }
    case 0xcf: {
        ++position_;
        const auto value = BigEndian(8);
        // Of the unsigned forms only this one can exceed the signed range. The code and its eight
        // bytes are already consumed when it throws.
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw OverflowException();
        return static_cast<std::int64_t>(value);
    }
    case 0xd0:
        ++position_;
        // Narrowing to the encoded width before widening restores the sign: the byte 0x80 gives
        // -128, not 128.
        return static_cast<std::int8_t>(BigEndian(1));
    case 0xd1:
        ++position_;
        return static_cast<std::int16_t>(BigEndian(2));
    case 0xd2:
        ++position_;
        return static_cast<std::int32_t>(BigEndian(4));
    case 0xd3:
        ++position_;
        return static_cast<std::int64_t>(BigEndian(8));
    default:
        throw MessagePackSerializationException::UnexpectedCode(code);
    }
}

std::uint64_t MessagePackReader::ReadUInt64()
{
    const std::uint8_t code = PeekCode();
    if (code <= 0x7f) {
        ++position_;
        return code;
    }
    switch (code) {
    case 0xcc:
    case 0xcd:
    case 0xce:
    case 0xcf:
        ++position_;
        return BigEndian(1 << (code - 0xcc));
    default:
        break;
    }
    // What is left is a negative one-byte integer, a signed form or a token of another kind; the
    // last is refused here with the position unchanged.
    const auto type = NextType();
    if (type != MessagePackType::Integer)
        throw MessagePackSerializationException::UnexpectedCode(code);
    const auto value = ReadInt64(); // a signed form: negative values do not fit
    if (value < 0)
        throw OverflowException();
    return static_cast<std::uint64_t>(value);
}

double MessagePackReader::ReadDouble()
{
    const std::uint8_t code = PeekCode();
    if (code == 0xcb) {
        ++position_;
        return std::bit_cast<double>(BigEndian(8));
    }
    if (code == 0xca) {
        ++position_;
        return std::bit_cast<float>(static_cast<std::uint32_t>(BigEndian(4)));
    }
    if (NextType() != MessagePackType::Integer)
        throw MessagePackSerializationException::UnexpectedCode(code);
    // Values above the signed maximum exist only in this form, so it takes the unsigned read.
    // Integers beyond 2^53 may be rounded by the conversion.
    if (code == 0xcf)
        return static_cast<double>(ReadUInt64());
    return static_cast<double>(ReadInt64());
}

float MessagePackReader::ReadSingle()
{
    const std::uint8_t code = PeekCode();
    if (code == 0xca) {
        ++position_;
        return std::bit_cast<float>(static_cast<std::uint32_t>(BigEndian(4)));
    }
    const double value = ReadDouble();
    // Infinities and NaN pass through, and only a finite value beyond the float range is refused:
    // 1e39 throws, while 0.1 is merely rounded.
    if (std::isfinite(value) && std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
        throw OverflowException();
    return static_cast<float>(value);
}

// Expects the code to be consumed already, because the length bytes are read from the current
// position. Short strings carry the length in the low five bits of the code: 0xa5 means 5.
std::size_t MessagePackReader::StringLength(std::uint8_t code)
{
    if (code >= 0xa0 && code <= 0xbf)
        return code & 0x1fu;
    switch (code) {
    case 0xd9:
        return BigEndian(1);
    case 0xda:
        return BigEndian(2);
    case 0xdb:
        return BigEndian(4);
    default:
        throw MessagePackSerializationException::UnexpectedCode(code);
    }
}

std::string_view MessagePackReader::ReadStringBytes()
{
    const std::uint8_t code = PeekCode();
    // Tested before the code is stepped over; StringLength would refuse the same codes, but only
    // after the position had moved.
    if (!(code >= 0xa0 && code <= 0xbf) && code != 0xd9 && code != 0xda && code != 0xdb)
        throw MessagePackSerializationException::UnexpectedCode(code);
    ++position_;
    const auto length = StringLength(code);
    const auto bytes = ReadRaw(length);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const std::byte> MessagePackReader::ReadBinary()
{
    const std::uint8_t code = PeekCode();
    if (code < 0xc4 || code > 0xc6)
        throw MessagePackSerializationException::UnexpectedCode(code);
    ++position_;
    // The codes 0xc4 to 0xc6 stand for length fields of 1, 2 and 4 bytes.
    const auto length = BigEndian(1 << (code - 0xc4));
    return ReadRaw(length);
}

std::uint32_t MessagePackReader::ReadArrayHeader()
{
    const std::uint8_t code = PeekCode();
    std::uint64_t count;
    if (code >= 0x90 && code <= 0x9f) {
        ++position_;
        count = code & 0x0fu;
    } else if (code == 0xdc || code == 0xdd) {
        ++position_;
        count = BigEndian(code == 0xdc ? 2 : 4);
    } else {
        throw MessagePackSerializationException::UnexpectedCode(code);
    }
    Require(count); // each element takes at least one byte
    return static_cast<std::uint32_t>(count);
}

std::uint32_t MessagePackReader::ReadMapHeader()
{
    const std::uint8_t code = PeekCode();
    // Held in 64 bits so that doubling the largest 32-bit count further down does not wrap in the
    // multiplication.
    std::uint64_t count;
    if (code >= 0x80 && code <= 0x8f) {
        ++position_;
        count = code & 0x0fu;
    } else if (code == 0xde || code == 0xdf) {
        ++position_;
        count = BigEndian(code == 0xde ? 2 : 4);
    } else {
        throw MessagePackSerializationException::UnexpectedCode(code);
    }
    Require(count * 2); // a key and a value take at least one byte each
    return static_cast<std::uint32_t>(count);
}

MessagePackExtensionHeader MessagePackReader::ReadExtensionHeader()
{
    const std::uint8_t code = PeekCode();
    std::uint64_t length;
    switch (code) {
    case 0xd4:
    case 0xd5:
    case 0xd6:
    case 0xd7:
    case 0xd8:
        ++position_;
        // The fixed sizes are powers of two: 0xd4 gives 1, 0xd6 gives 4 and 0xd8 gives 16.
        length = 1u << (code - 0xd4);
        break;
    case 0xc7:
    case 0xc8:
    case 0xc9:
        ++position_;
        length = BigEndian(1 << (code - 0xc7));
        break;
    default:
        throw MessagePackSerializationException::UnexpectedCode(code);
    }
    const auto type = static_cast<std::int8_t>(Byte());
    // Confirms that the payload is there without consuming it; the reader is left at its first
    // byte, and the caller takes Length bytes from there.
    Require(length);
    return {type, static_cast<std::uint32_t>(length)};
}

std::span<const std::byte> MessagePackReader::ReadRaw(std::size_t count)
{
    Require(count);
    const auto bytes = data_.subspan(position_, count);
    position_ += count;
    return bytes;
}

void MessagePackReader::ReadTimestamp(std::int64_t& seconds, std::uint32_t& nanoseconds)
{
    const std::uint8_t code = PeekCode();
    // Remembered so that an extension of another type can be put back whole. A bad size or
    // nanosecond count throws later, with the header already consumed.
    const auto start = position_;
    const auto header = ReadExtensionHeader();
    if (header.Type != -1) {
        position_ = start;
        throw MessagePackSerializationException::UnexpectedCode(code);
    }
    switch (header.Length) {
    case 4:
        // Four bytes are unsigned seconds: ffffffff is 4294967295, not -1.
        seconds = static_cast<std::int64_t>(BigEndian(4));
        nanoseconds = 0;
        break;
    case 8: {
        const auto data64 = BigEndian(8);
        // The upper 30 bits are nanoseconds and the lower 34 are seconds, so (5 << 34) | 7 gives 5
        // nanoseconds and 7 seconds.
        nanoseconds = static_cast<std::uint32_t>(data64 >> 34);
        seconds = static_cast<std::int64_t>(data64 & 0x3'ffff'ffffull);
        break;
    }
    case 12:
        // The long form puts nanoseconds first. Its seconds are signed, which allows times before
        // 1970.
        nanoseconds = static_cast<std::uint32_t>(BigEndian(4));
        seconds = static_cast<std::int64_t>(BigEndian(8));
        break;
    default:
        throw InvalidDataException("Invalid timestamp size " + std::to_string(header.Length) + ".");
    }
    // Even the 30-bit field can hold up to 1073741823, so this applies to the 8-byte form too.
    // Both outputs are already assigned when it throws.
    if (nanoseconds > 999'999'999u)
        throw InvalidDataException("Invalid timestamp nanoseconds.");
}

void MessagePackReader::Skip()
{
    // Values still to be passed over. A container adds its children to this count instead of
    // recursing: for 92 01 91 02 it stands at 2, 1, 1 and 0 after each byte.
    std::uint64_t pending = 1;
    while (pending > 0) {
        --pending;
        const std::uint8_t code = Byte();
        if (code <= 0x7f || code >= 0xe0 || code == 0xc0 || code == 0xc2 || code == 0xc3)
            continue;
        if (code <= 0x8f) {
            // A map entry is two values. Small containers need no count check here, since a
            // missing child makes the next Byte() throw.
            pending += 2u * (code & 0x0fu);
            continue;
        }
        if (code <= 0x9f) {
            pending += code & 0x0fu;
            continue;
        }
        if (code <= 0xbf) {
            ReadRaw(code & 0x1fu);
            continue;
        }
        switch (code) {
        case 0xc4:
        case 0xc5:
        case 0xc6:
            ReadRaw(BigEndian(1 << (code - 0xc4)));
            break;
        case 0xd9:
        case 0xda:
        case 0xdb:
            ReadRaw(BigEndian(1 << (code - 0xd9)));
            break;
        case 0xc7:
        case 0xc8:
        case 0xc9:
            // The added byte is the extension type, which the length does not include.
            ReadRaw(BigEndian(1 << (code - 0xc7)) + 1);
            break;
        case 0xd4:
        case 0xd5:
        case 0xd6:
        case 0xd7:
        case 0xd8:
            ReadRaw((1u << (code - 0xd4)) + 1);
            break;
        case 0xca:
            ReadRaw(4);
            break;
        case 0xcb:
            ReadRaw(8);
            break;
        case 0xcc:
        case 0xcd:
        case 0xce:
        case 0xcf:
            ReadRaw(1u << (code - 0xcc));
            break;
        case 0xd0:
        case 0xd1:
        case 0xd2:
        case 0xd3:
            ReadRaw(1u << (code - 0xd0));
            break;
        case 0xdc:
        case 0xdd: {
            const auto count = BigEndian(code == 0xdc ? 2 : 4);
            // An announced count larger than the bytes left fails at once, which also keeps the
            // pending count from growing by more than the input could hold.
            Require(count);
            pending += count;
            break;
        }
        case 0xde:
        case 0xdf: {
            const auto count = BigEndian(code == 0xde ? 2 : 4);
            Require(count * 2);
            pending += 2 * count;
            break;
        }
        default: // 0xc1
            // Byte() has moved past the code, so the position steps back onto it; whatever was
            // skipped before it stays consumed.
            --position_;
            throw MessagePackSerializationException::UnexpectedCode(code);
        }
    }
}

} // namespace Veyra::Common
