// SPDX-License-Identifier: GPL-3.0-or-later
// Entry points of MessagePack for any value with a codec, with the LZ4 framing of the options:
// a value whose plain form reaches CompressionMinLength is written as LZ4 block array (extension 98
// with the chunk lengths, then one bin per chunk) or single block (extension 99); readers accept
// the plain form and both framings whatever the options say. Declared lengths are checked against
// MaximumDecompressedLength (for all framings of one message together, nested ones included) and
// against what the compressed bytes can expand to before anything is allocated, and each chunk must
// decompress to exactly its declared length.
#pragma once

#include "common/base/serialization/RecordCodecBinary.h"

#include <span>
#include <vector>

namespace Veyra::Common {

class MessagePackSerializer
{
public:
    template <class T>
    static std::vector<std::byte> Serialize(const T& value, const MessagePackOptions& options = {})
    {
        std::vector<std::byte> buffer;
        MessagePackWriter writer(buffer, options);
        WriteFramed(writer, value);
        return buffer;
    }

    // A new value (records from their constructor defaults; nil gives a default value, read
    // std::optional<Record> to tell it apart). Trailing bytes after the value are ignored.
    template <class T>
    static T Deserialize(std::span<const std::byte> bytes, const MessagePackOptions& options = {})
    {
        MessagePackReader reader(bytes, options);
        T value{};
        ReadFramed(reader, value);
        return value;
    }

    // One value framed by itself with the writer's compression (what the top level does; codecs
    // that compress nested objects one by one call it too).
    template <class T>
    static void WriteFramed(MessagePackWriter& writer, const T& value)
    {
        if (writer.Options().Compression == MessagePackCompression::None) {
            ValueCodec<T>::WriteMessagePack(writer, value);
            return;
        }
        std::vector<std::byte> plain;
        MessagePackWriter plainWriter(plain, writer.Options());
        ValueCodec<T>::WriteMessagePack(plainWriter, value);
        WriteCompressed(writer, plain);
    }

    template <class T>
    static void ReadFramed(MessagePackReader& reader, T& value)
    {
        std::vector<std::byte> plain;
        if (!TryDecompress(reader, plain)) {
            ValueCodec<T>::ReadMessagePack(reader, value);
            return;
        }
        MessagePackReader nested = reader.Nested(plain);
        ValueCodec<T>::ReadMessagePack(nested, value);
        reader.decompressed_ = nested.decompressed_;
    }

    // Writes `plain` (one encoded value) in the writer's framing, or as it is when shorter than
    // the options' minimum length.
    static void WriteCompressed(MessagePackWriter& writer, std::span<const std::byte> plain);
    // When the reader stands at an LZ4 framing, consumes it, puts the decompressed bytes in
    // `plain` and answers true; otherwise consumes nothing and answers false.
    static bool TryDecompress(MessagePackReader& reader, std::vector<std::byte>& plain);
};

} // namespace Veyra::Common
