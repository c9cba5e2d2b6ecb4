// SPDX-License-Identifier: GPL-3.0-or-later
// The failures of the record codecs. Each factory builds the exception with the exact text that
// peers and logs know; decoders throw these (or the System failures named in their comments) and
// never return a partial value.
#pragma once

#include "common/base/system/Exceptions.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Veyra::Common {

// Failures of the compact binary object form.
class CompactSerializationException : public Exception
{
public:
    explicit CompactSerializationException(std::string message, std::exception_ptr inner = nullptr);
    std::string_view TypeFullName() const noexcept override;

    // "<type> property count is <expected> but binary's header maked as <actual>, can't
    // deserialize about versioning."
    static CompactSerializationException InvalidPropertyCount(std::string_view typeName, int expected, int actual);
    // "Length header size is larger than buffer size, length: <length>"
    static CompactSerializationException InsufficientBuffer(std::int64_t length);
    // "Sequence reached end, reader can not provide more buffer."
    static CompactSerializationException SequenceReachedEnd();
    // "Failed in Utf8 encoding/decoding process, status: <status>" (InvalidData, DestinationTooSmall).
    static CompactSerializationException Utf8Failure(std::string_view status);
    // "Serializing Type '<type>' reached depth limit, maybe detect circular reference."
    static CompactSerializationException WriteDepthLimit(std::string_view typeName);
    // "Deserializing Type '<type>' reached depth limit, maybe detect circular reference."
    static CompactSerializationException ReadDepthLimit(std::string_view typeName);
};

// Failures of the MessagePack codec. Input that ends inside a value raises EndOfStreamException,
// an integer that does not fit its member OverflowException.
class MessagePackSerializationException : public Exception
{
public:
    explicit MessagePackSerializationException(std::string message, std::exception_ptr inner = nullptr);
    std::string_view TypeFullName() const noexcept override;

    // "Unexpected msgpack code <code> (<format name>) encountered."
    static MessagePackSerializationException UnexpectedCode(std::uint8_t code);
    // "This msgpack sequence has an object graph that exceeds the maximum depth allowed of <limit>"
    static MessagePackSerializationException DepthLimit(int limit);
    // "Internal error."
    static MessagePackSerializationException InternalError();
    // "Invalid DateTimeOffset format."
    static MessagePackSerializationException InvalidDateTimeOffsetFormat();
    // "LZ4 block declares a decompressed length that exceeds the configured maximum."
    static MessagePackSerializationException Lz4LengthExceedsMaximum();

    // The MessagePack format name of a leading byte ("nil", "fixarray", "str 8", ...).
    static std::string_view FormatName(std::uint8_t code) noexcept;
};

// Failures of the JSON reader and writer: malformed text, a value of the wrong JSON kind, a
// number out of range for its member.
class JsonException : public Exception
{
public:
    explicit JsonException(std::string message, std::exception_ptr inner = nullptr);
    std::string_view TypeFullName() const noexcept override;
};

} // namespace Veyra::Common
