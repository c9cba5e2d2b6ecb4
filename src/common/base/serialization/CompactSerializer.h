// SPDX-License-Identifier: GPL-3.0-or-later
// Entry points of the compact binary object form for any value with a codec: records,
// std::optional<Record> (255 is null), lists, texts, scalars. Decoding fails with the failures
// of CompactReader and the codecs; trailing bytes after the value are ignored.
#pragma once

#include "common/base/serialization/RecordCodecBinary.h"

#include <span>
#include <vector>

namespace Veyra::Common {

class CompactSerializer
{
public:
    // Appends the form of `value` to `buffer`.
    template <class T>
    static void Serialize(std::vector<std::byte>& buffer, const T& value, CompactOptions options = {})
    {
        CompactWriter writer(buffer, options);
        ValueCodec<T>::WriteCompact(writer, value);
    }

    template <class T>
    static std::vector<std::byte> Serialize(const T& value, CompactOptions options = {})
    {
        std::vector<std::byte> buffer;
        if constexpr (FixedSize<T>() > 0)
            buffer.reserve(FixedSize<T>());
        Serialize(buffer, value, options);
        return buffer;
    }

    // A new value. Members a short header leaves out take zero values, not the record's defaults;
    // the header 255 gives a default record (read std::optional<Record> to tell null apart).
    template <class T>
    static T Deserialize(std::span<const std::byte> bytes)
    {
        CompactReader reader(bytes);
        T value{};
        ValueCodec<T>::ReadCompact(reader, value);
        return value;
    }

    // Fills `existing` in place: members a short header leaves out keep their current values, and
    // nested records and lists of the same length are filled in place too.
    template <class T>
    static void DeserializeInto(std::span<const std::byte> bytes, T& existing)
    {
        CompactReader reader(bytes);
        CompactReader::FillModeScope mode(reader, true);
        ValueCodec<T>::ReadCompact(reader, existing);
    }

    // The compact size of a fixed-size record (one whose binary members are all fixed-width
    // values): the header byte plus the members' widths; 0 for any other type.
    template <class T>
    static constexpr std::size_t FixedSize()
    {
        if constexpr (Record<T>) {
            std::size_t size = 1;
            bool fixed = RecordTraits<T>::Layout == CompactLayout::Plain;
            ForEachFieldIndexed<T>([&](const auto& field, auto index) {
                if constexpr (std::get<decltype(index)::value>(T::Fields).InBinary) {
                    using Codec = Detail::FieldCodec<decltype(field)>;
                    if constexpr (Detail::FixedWidthCodec<Codec>)
                        size += Codec::FixedWidth;
                    else
                        fixed = false;
                }
            });
            return fixed ? size : 0;
        } else {
            return 0;
        }
    }
};

} // namespace Veyra::Common
