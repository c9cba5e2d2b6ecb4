// SPDX-License-Identifier: GPL-3.0-or-later
// Texts and type names of the codec failures.
#include "common/base/serialization/SerializationExceptions.h"

#include <fmt/format.h>

namespace Veyra::Common {

// Builds the codec failures: factories format a fixed text around their arguments and return the
// exception by value, so the caller writes the throw. The constructors hand the message and an
// optional inner exception to the Exception base. TypeFullName gives each class a fixed name as
// text, independent of the C++ type name.
CompactSerializationException::CompactSerializationException(std::string message, std::exception_ptr inner)
    : Exception(std::move(message), std::move(inner))
{
}

std::string_view CompactSerializationException::TypeFullName() const noexcept
{
    return "Veyra.Common.CompactSerializationException";
}

CompactSerializationException CompactSerializationException::InvalidPropertyCount(std::string_view typeName,
                                                                                  int expected, int actual)
{
    // The arguments are copied into the text, so typeName need only live for the call. The
    // expected count comes first and the count found in the data second.
    return CompactSerializationException(
        fmt::format("{} property count is {} but binary's header maked as {}, can't deserialize about versioning.",
                    typeName, expected, actual));
}

CompactSerializationException CompactSerializationException::InsufficientBuffer(std::int64_t length)
{
    // The length is a signed 64-bit value, so a negative or very large header is printed as it was
    // passed.
    return CompactSerializationException(
        fmt::format("Length header size is larger than buffer size, length: {}", length));
}

CompactSerializationException CompactSerializationException::SequenceReachedEnd()
{
    return CompactSerializationException("Sequence reached end, reader can not provide more buffer.");
}

CompactSerializationException CompactSerializationException::Utf8Failure(std::string_view status)
{
    return CompactSerializationException(fmt::format("Failed in Utf8 encoding/decoding process, status: {}", status));
}

CompactSerializationException CompactSerializationException::WriteDepthLimit(std::string_view typeName)
{
    return CompactSerializationException(
        fmt::format("Serializing Type '{}' reached depth limit, maybe detect circular reference.", typeName));
}

CompactSerializationException CompactSerializationException::ReadDepthLimit(std::string_view typeName)
{
    return CompactSerializationException(
        fmt::format("Deserializing Type '{}' reached depth limit, maybe detect circular reference.", typeName));
}

MessagePackSerializationException::MessagePackSerializationException(std::string message, std::exception_ptr inner)
    : Exception(std::move(message), std::move(inner))
{
}

std::string_view MessagePackSerializationException::TypeFullName() const noexcept
{
    return "Veyra.Common.MessagePackSerializationException";
}

// fmt prints the byte as a decimal number, so 0xc0 gives "Unexpected msgpack code 192 (nil)
// encountered."
MessagePackSerializationException MessagePackSerializationException::UnexpectedCode(std::uint8_t code)
{
    return MessagePackSerializationException(
        fmt::format("Unexpected msgpack code {} ({}) encountered.", code, FormatName(code)));
}

MessagePackSerializationException MessagePackSerializationException::DepthLimit(int limit)
{
    return MessagePackSerializationException(
        fmt::format("This msgpack sequence has an object graph that exceeds the maximum depth allowed of {}", limit));
}

MessagePackSerializationException MessagePackSerializationException::InternalError()
{
    return MessagePackSerializationException("Internal error.");
}

MessagePackSerializationException MessagePackSerializationException::InvalidDateTimeOffsetFormat()
{
    return MessagePackSerializationException("Invalid DateTimeOffset format.");
}

MessagePackSerializationException MessagePackSerializationException::Lz4LengthExceedsMaximum()
{
    return MessagePackSerializationException(
        "LZ4 block declares a decompressed length that exceeds the configured maximum.");
}

// Maps a leading byte to its format name. The ranges that carry a value or length inside the byte
// are tested first; what remains is 0xc0 to 0xdf, one table entry per code.
std::string_view MessagePackSerializationException::FormatName(std::uint8_t code) noexcept
{
    if (code <= 0x7f)
        return "positive fixint";
    if (code <= 0x8f)
        return "fixmap";
    if (code <= 0x9f)
        return "fixarray";
    if (code <= 0xbf)
        return "fixstr";
    // Tested before the table is read, because codes from 0xe0 up would index past its 32 entries.
    if (code >= 0xe0)
        return "negative fixint";
    static constexpr std::string_view names[] = {
        "nil",       "(never used)", "false",    "true",     "bin 8",    "bin 16",   "bin 32",   "ext 8",
        "ext 16",    "ext 32",       "float 32", "float 64", "uint 8",   "uint 16",  "uint 32",  "uint 64",
        "int 8",     "int 16",       "int 32",   "int 64",   "fixext 1", "fixext 2", "fixext 4", "fixext 8",
        "fixext 16", "str 8",        "str 16",   "str 32",   "array 16", "array 32", "map 16",   "map 32",
    };
    // The order of the names is the order of the codes, so an entry can't be moved or dropped. For
    // example, 0xd9 - 0xc0 = 25 selects "str 8", and 0xdf selects the last entry, "map 32".
    return names[code - 0xc0];
}

JsonException::JsonException(std::string message, std::exception_ptr inner)
    : Exception(std::move(message), std::move(inner))
{
}

std::string_view JsonException::TypeFullName() const noexcept
{
    // Unlike the two classes above, this reports a name outside Veyra.Common, so code that
    // compares type names must expect the System.Text.Json one.
    return "System.Text.Json.JsonException";
}

} // namespace Veyra::Common
