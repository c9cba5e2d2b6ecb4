// SPDX-License-Identifier: GPL-3.0-or-later
// Texts, headers and variable-length integers of the compact form.
#include "common/base/serialization/CompactWriter.h"

#include "common/base/serialization/SerializationExceptions.h"
#include "common/base/system/Utf16.h"

#include <limits>

namespace Veyra::Common {

namespace {

std::int32_t CheckedCount(std::size_t count)
{
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw OverflowException();
    return static_cast<std::int32_t>(count);
}

} // namespace

void CompactWriter::WriteCollectionHeader(std::size_t count)
{
    WriteValue<std::int32_t>(CheckedCount(count));
}

void CompactWriter::WriteString(std::string_view utf8)
{
    if (options_.Text == CompactTextForm::Utf16)
        WriteUtf16String(utf8);
    else
        WriteUtf8String(utf8);
}

void CompactWriter::WriteUtf8String(std::string_view utf8)
{
    if (utf8.empty()) {
        WriteValue<std::int32_t>(0);
        return;
    }
    if (!Utf16::IsValidUtf8(utf8))
        throw CompactSerializationException::Utf8Failure("InvalidData");
    const std::int32_t byteCount = CheckedCount(utf8.size());
    WriteValue<std::int32_t>(~byteCount);
    WriteValue<std::int32_t>(CheckedCount(Utf16::LengthOfUtf8(utf8)));
    WriteBytes(std::as_bytes(std::span(utf8.data(), utf8.size())));
}

void CompactWriter::WriteUtf16String(std::string_view utf8)
{
    if (utf8.empty()) {
        WriteValue<std::int32_t>(0);
        return;
    }
    if (!Utf16::IsValidUtf8(utf8))
        throw CompactSerializationException::Utf8Failure("InvalidData");
    const std::u16string units = Utf16::FromUtf8(utf8);
    WriteValue<std::int32_t>(CheckedCount(units.size()));
    buffer_.reserve(buffer_.size() + 2 * units.size());
    for (const char16_t unit : units)
        WriteValue<std::uint16_t>(static_cast<std::uint16_t>(unit));
}

void CompactWriter::WriteByteArray(std::span<const std::byte> bytes)
{
    WriteCollectionHeader(bytes.size());
    WriteBytes(bytes);
}

void CompactWriter::WriteLengthVarInt(std::int32_t value)
{
    if (value >= -120 && value <= 127) {
        WriteValue<std::int8_t>(static_cast<std::int8_t>(value));
    } else if (value >= -128 && value < -120) {
        WriteByte(0x86);
        WriteValue<std::int8_t>(static_cast<std::int8_t>(value));
    } else if (value >= std::numeric_limits<std::int16_t>::min() && value <= std::numeric_limits<std::int16_t>::max()) {
        WriteByte(0x84);
        WriteValue<std::int16_t>(static_cast<std::int16_t>(value));
    } else {
        WriteByte(0x82);
        WriteValue<std::int32_t>(value);
    }
}

void CompactWriter::WriteVarUInt32(std::uint32_t value)
{
    if (value < 128) {
        WriteByte(static_cast<std::uint8_t>(value));
    } else if (value <= 0xffff) {
        WriteByte(0x85);
        WriteValue<std::uint16_t>(static_cast<std::uint16_t>(value));
    } else {
        WriteByte(0x83);
        WriteValue<std::uint32_t>(value);
    }
}

CompactWriter::DepthScope::DepthScope(CompactWriter& writer, std::string_view typeName) : writer_(writer)
{
    if (writer_.depth_ + 1 >= MaxDepth)
        throw CompactSerializationException::WriteDepthLimit(typeName);
    ++writer_.depth_;
}

} // namespace Veyra::Common
