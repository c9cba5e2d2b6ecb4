// SPDX-License-Identifier: GPL-3.0-or-later
// The compact and MessagePack functions of RecordCodec<T> (RecordCodec.h). Included by the .cpp
// that instantiates a record's codec (through RecordCodecDefinitions.h), by record templates'
// headers and by the binary serializers.
#pragma once

#include "common/base/serialization/BinaryCodecs.h"

#include <array>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace Veyra::Common {

template <class T>
template <std::size_t I>
void RecordCodec<T>::ReadMessagePackField(MessagePackReader& r, T& v)
{
    constexpr auto& field = std::get<I>(T::Fields);
    std::remove_cvref_t<decltype(field)>::CodecType::ReadMessagePack(r, field.Get(v));
}

template <class T>
void RecordCodec<T>::WriteCompact(CompactWriter& w, const T& v)
{
    static_assert(FieldsChecked);
    CompactWriter::DepthScope depth(w, Traits::Name);
    if constexpr (Traits::Layout == CompactLayout::Plain) {
        w.WriteObjectHeader(static_cast<std::uint8_t>(Traits::BinaryCount));
        ForEachBinary([&](const auto& field) { Detail::FieldCodec<decltype(field)>::WriteCompact(w, field.Get(v)); });
    } else {
        WriteVersionTolerant(w, v);
    }
}

template <class T>
void RecordCodec<T>::ReadCompact(CompactReader& r, T& v)
{
    static_assert(FieldsChecked);
    const std::uint8_t header = r.ReadByte();
    if (header == CompactWriter::NullObject) {
        v = T{};
        return;
    }
    CompactReader::DepthScope depth(r, Traits::Name);
    if constexpr (Traits::Layout == CompactLayout::Plain) {
        if (header > Traits::BinaryCount)
            throw CompactSerializationException::InvalidPropertyCount(Traits::Name,
                                                                      static_cast<int>(Traits::BinaryCount), header);
        std::size_t index = 0;
        ForEachBinary([&](const auto& field) {
            if (index++ < header)
                Detail::FieldCodec<decltype(field)>::ReadCompact(r, field.Get(v));
            else if (!r.FillingExisting())
                field.Get(v) = std::remove_cvref_t<decltype(field.Get(v))>();
        });
    } else {
        std::array<std::int32_t, 255> lengths{};
        for (std::size_t i = 0; i < header; ++i)
            lengths[i] = r.ReadLengthVarInt();
        std::size_t index = 0;
        ForEachBinary([&](const auto& field) {
            const std::size_t i = index++;
            if (i < header && lengths[i] != 0)
                Detail::FieldCodec<decltype(field)>::ReadCompact(r, field.Get(v));
            else if (!r.FillingExisting())
                field.Get(v) = std::remove_cvref_t<decltype(field.Get(v))>();
        });
        for (std::size_t i = Traits::BinaryCount; i < header; ++i) {
            if (lengths[i] < 0)
                throw OverflowException();
            r.Skip(static_cast<std::size_t>(lengths[i]));
        }
    }
}

template <class T>
void RecordCodec<T>::WriteMessagePack(MessagePackWriter& w, const T& v)
{
    static_assert(FieldsChecked);
    w.WriteArrayHeader(Traits::ArrayLength);
    int next = 0;
    ForEachFieldIndexed<T>([&](const auto& field, auto index) {
        constexpr int key = Traits::Keys[decltype(index)::value];
        if constexpr (key >= 0) {
            for (; next < key; ++next)
                w.WriteNil();
            Detail::FieldCodec<decltype(field)>::WriteMessagePack(w, field.Get(v));
            ++next;
        }
    });
}

template <class T>
void RecordCodec<T>::WriteVersionTolerant(CompactWriter& w, const T& v)
{
    struct Lease {
        std::vector<std::byte> buffer = Detail::RentScratch();
        ~Lease() { Detail::ReturnScratch(std::move(buffer)); }
    } lease;
    CompactWriter scratch(lease.buffer, w);
    std::array<std::int32_t, Traits::BinaryCount> lengths{};
    std::size_t index = 0;
    std::size_t previous = 0;
    ForEachBinary([&](const auto& field) {
        Detail::FieldCodec<decltype(field)>::WriteCompact(scratch, field.Get(v));
        const std::size_t length = lease.buffer.size() - previous;
        if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            throw OverflowException();
        lengths[index++] = static_cast<std::int32_t>(length);
        previous = lease.buffer.size();
    });
    w.WriteObjectHeader(static_cast<std::uint8_t>(Traits::BinaryCount));
    for (const auto length : lengths)
        w.WriteLengthVarInt(length);
    w.WriteBytes(lease.buffer);
}

template <class T>
void RecordCodec<T>::ReadMessagePack(MessagePackReader& r, T& v)
{
    static_assert(FieldsChecked);
    using FieldReader = void (*)(MessagePackReader&, T&);
    static constexpr auto readers = [] {
        std::array<FieldReader, Traits::ArrayLength> table{};
        [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            (
                [&] {
                    if constexpr (Traits::Keys[I] >= 0)
                        table[static_cast<std::size_t>(Traits::Keys[I])] = &ReadMessagePackField<I>;
                }(),
                ...);
        }
        (std::make_index_sequence<Traits::FieldCount>{});
        return table;
    }();
    if (r.TryReadNil()) {
        v = T{};
        return;
    }
    MessagePackReader::DepthScope depth(r);
    const std::uint32_t count = r.ReadArrayHeader();
    T result{};
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i < Traits::ArrayLength && readers[i] != nullptr)
            readers[i](r, result);
        else
            r.Skip();
    }
    v = std::move(result);
}

} // namespace Veyra::Common
