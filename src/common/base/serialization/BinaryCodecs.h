// SPDX-License-Identifier: GPL-3.0-or-later
// The codecs of every value a record may hold, chosen at compile time by the member's type
// (ValueCodec<V>) or per field (As<Codec>), with their compact and MessagePack functions; the JSON
// functions are declared here and defined in JsonCodecs.h, which only code that reads or writes
// JSON includes. Records get their codec from RecordCodec.h.
//
// Readers fill the value they are given; for records that means the compact reader's fill mode
// (CompactReader::FillingExisting) decides whether members left out keep their values.
// The forms are those of the system's records: little-endian fixed widths, 16-byte GUIDs in .NET
// order, date-times as ticks with the kind in the top two bits, texts in either form, counts with
// -1 for null; MessagePack with GUIDs as text, decimals as invariant text, the timestamp
// extension; JSON with ISO 8601 dates and Base64 byte arrays.
#pragma once

#include "common/base/serialization/CodecTraits.h"
#include "common/base/serialization/FieldText.h"

#include <array>
#include <span>

namespace Veyra::Common {

// ---- fixed-width scalars ----

template <>
struct ValueCodec<bool> {
    static constexpr std::size_t FixedWidth = 1;
    static constexpr std::size_t Alignment = 1;
    static void WriteCompact(CompactWriter& w, const bool& v) { w.WriteByte(v ? 1 : 0); }
    static void ReadCompact(CompactReader& r, bool& v) { v = r.ReadByte() != 0; }
    static void WriteMessagePack(MessagePackWriter& w, const bool& v) { w.WriteBoolean(v); }
    static void ReadMessagePack(MessagePackReader& r, bool& v) { v = r.ReadBoolean(); }
    static void WriteJson(JsonValue& j, const bool& v, const JsonOptions&);
    static void ReadJson(const JsonValue& j, bool& v, const JsonOptions&);
};

// The codecs of the constrained specialisations below are named class templates of their own, so
// that JsonCodecs.h can define their JSON functions out of line.
template <class V>
struct IntegerCodec {
    static constexpr std::size_t FixedWidth = sizeof(V);
    static constexpr std::size_t Alignment = sizeof(V);
    static void WriteCompact(CompactWriter& w, const V& v) { w.WriteValue(v); }
    static void ReadCompact(CompactReader& r, V& v) { v = r.ReadValue<V>(); }
    static void WriteMessagePack(MessagePackWriter& w, const V& v)
    {
        if constexpr (std::is_signed_v<V>)
            w.WriteInt64(v);
        else
            w.WriteUInt64(v);
    }
    static void ReadMessagePack(MessagePackReader& r, V& v) { v = r.ReadInteger<V>(); }
    static void WriteJson(JsonValue& j, const V& v, const JsonOptions&);
    static void ReadJson(const JsonValue& j, V& v, const JsonOptions&);
};

// Enumerations travel as their underlying number in every form; JSON may use EnumNames<E>.
template <class E>
struct EnumCodec {
    using U = std::underlying_type_t<E>;
    static constexpr std::size_t FixedWidth = sizeof(U);
    static constexpr std::size_t Alignment = sizeof(U);
    static void WriteCompact(CompactWriter& w, const E& v) { w.WriteValue(static_cast<U>(v)); }
    static void ReadCompact(CompactReader& r, E& v) { v = static_cast<E>(r.ReadValue<U>()); }
    static void WriteMessagePack(MessagePackWriter& w, const E& v)
    {
        ValueCodec<U>::WriteMessagePack(w, static_cast<U>(v));
    }
    static void ReadMessagePack(MessagePackReader& r, E& v) { v = static_cast<E>(r.ReadInteger<U>()); }
    static void WriteJson(JsonValue& j, const E& v, const JsonOptions& o);
    static void ReadJson(const JsonValue& j, E& v, const JsonOptions& o);
};

template <class V>
struct FloatingPointCodec {
    static_assert(sizeof(V) == 4 || sizeof(V) == 8, "float and double only");
    static constexpr std::size_t FixedWidth = sizeof(V);
    static constexpr std::size_t Alignment = sizeof(V);
    static void WriteCompact(CompactWriter& w, const V& v) { w.WriteValue(v); }
    static void ReadCompact(CompactReader& r, V& v) { v = r.ReadValue<V>(); }
    static void WriteMessagePack(MessagePackWriter& w, const V& v)
    {
        if constexpr (sizeof(V) == 4)
            w.WriteSingle(v);
        else
            w.WriteDouble(v);
    }
    static void ReadMessagePack(MessagePackReader& r, V& v)
    {
        if constexpr (sizeof(V) == 4)
            v = r.ReadSingle();
        else
            v = r.ReadDouble();
    }
    // NaN and infinities have no JSON number form and fail.
    static void WriteJson(JsonValue& j, const V& v, const JsonOptions&);
    static void ReadJson(const JsonValue& j, V& v, const JsonOptions&);
};

template <class V>
requires(std::is_integral_v<V> && !std::is_same_v<V, bool>) struct ValueCodec<V> : IntegerCodec<V> {
};
template <class E>
requires std::is_enum_v<E>
struct ValueCodec<E> : EnumCodec<E> {
};
template <class V>
requires std::is_floating_point_v<V>
struct ValueCodec<V> : FloatingPointCodec<V> {
};

template <>
struct ValueCodec<Decimal> {
    static constexpr std::size_t FixedWidth = 16;
    static constexpr std::size_t Alignment = 8;
    static void WriteCompact(CompactWriter& w, const Decimal& v)
    {
        w.WriteValue(v.Flags());
        w.WriteValue(v.High());
        w.WriteValue(v.Low());
    }
    static void ReadCompact(CompactReader& r, Decimal& v)
    {
        const auto flags = r.ReadValue<std::uint32_t>();
        const auto high = r.ReadValue<std::uint32_t>();
        const auto low = r.ReadValue<std::uint64_t>();
        v = Decimal::FromBits(flags, high, low);
    }
    static void WriteMessagePack(MessagePackWriter& w, const Decimal& v) { w.WriteString(v.ToString()); }
    static void ReadMessagePack(MessagePackReader& r, Decimal& v)
    {
        v = Detail::ParseMessagePackDecimal(r.ReadStringBytes());
    }
    // A JSON number: an integer when the scale is 0 and it fits 64 bits, else the nearest double.
    static void WriteJson(JsonValue& j, const Decimal& v, const JsonOptions&);
    static void ReadJson(const JsonValue& j, Decimal& v, const JsonOptions&);
};

template <>
struct ValueCodec<Guid> {
    static constexpr std::size_t FixedWidth = 16;
    static constexpr std::size_t Alignment = 4;
    static void WriteCompact(CompactWriter& w, const Guid& v) { w.WriteBytes(std::as_bytes(std::span(v.Bytes()))); }
    static void ReadCompact(CompactReader& r, Guid& v) { v = Guid(r.ReadBytes(16)); }
    static void WriteMessagePack(MessagePackWriter& w, const Guid& v) { w.WriteString(v.ToString('D')); }
    static void ReadMessagePack(MessagePackReader& r, Guid& v)
    {
        v = Detail::ParseMessagePackGuid(r.ReadStringBytes());
    }
    static void WriteJson(JsonValue& j, const Guid& v, const JsonOptions&);
    static void ReadJson(const JsonValue& j, Guid& v, const JsonOptions&);
};

// Date-time: compact 8 bytes, ticks in the low 62 bits and the kind in the top two (3 reads as
// local); MessagePack the timestamp of the instant (local values converted to UTC first), read
// back as UTC; JSON ISO 8601 with "Z" for UTC, the local offset for local, nothing for unspecified.
template <>
struct ValueCodec<DateTime> {
    static constexpr std::size_t FixedWidth = 8;
    static constexpr std::size_t Alignment = 8;
    static void WriteCompact(CompactWriter& w, const DateTime& v)
    {
        w.WriteValue(static_cast<std::uint64_t>(v.Ticks()) | (static_cast<std::uint64_t>(v.Kind()) << 62));
    }
    static void ReadCompact(CompactReader& r, DateTime& v)
    {
        const auto raw = r.ReadValue<std::uint64_t>();
        const auto kind = static_cast<unsigned>(raw >> 62);
        v = DateTime(static_cast<std::int64_t>(raw & ((1ull << 62) - 1)), kind == 0   ? DateTimeKind::Unspecified
                                                                          : kind == 1 ? DateTimeKind::Utc
                                                                                      : DateTimeKind::Local);
    }
    static void WriteMessagePack(MessagePackWriter& w, const DateTime& v) { Detail::WriteMessagePackDateTime(w, v); }
    static void ReadMessagePack(MessagePackReader& r, DateTime& v) { v = Detail::ReadMessagePackDateTime(r); }
    static void WriteJson(JsonValue& j, const DateTime& v, const JsonOptions&);
    static void ReadJson(const JsonValue& j, DateTime& v, const JsonOptions&);
};

// Date-time with offset: compact 16 bytes (offset minutes written as int32, 4 zero bytes, UTC ticks
// as int64); MessagePack [timestamp of the clock time taken as UTC, offset minutes]; JSON ISO 8601
// with its offset. Readers reject values outside the type's range (ArgumentOutOfRangeException).
template <>
struct ValueCodec<DateTimeOffset> {
    static constexpr std::size_t FixedWidth = 16;
    static constexpr std::size_t Alignment = 8;
    static void WriteCompact(CompactWriter& w, const DateTimeOffset& v)
    {
        w.WriteValue<std::int32_t>(v.OffsetMinutes());
        w.WriteZeros(4);
        w.WriteValue<std::int64_t>(v.UtcTicks());
    }
    // Reads the offset's low 16 bits and ignores bytes 2..7, so that this form and the portable one
    // read alike (every valid offset fits 16 bits).
    static void ReadCompact(CompactReader& r, DateTimeOffset& v)
    {
        const auto offset = r.ReadValue<std::int16_t>();
        r.Skip(6);
        const auto ticks = r.ReadValue<std::int64_t>();
        v = DateTimeOffset::FromUtcTicks(ticks, offset);
    }
    static void WriteMessagePack(MessagePackWriter& w, const DateTimeOffset& v)
    {
        w.WriteArrayHeader(2);
        Detail::WriteMessagePackDateTime(w, DateTime(v.Ticks(), DateTimeKind::Utc));
        w.WriteInt64(v.OffsetMinutes());
    }
    static void ReadMessagePack(MessagePackReader& r, DateTimeOffset& v)
    {
        if (r.ReadArrayHeader() != 2)
            throw MessagePackSerializationException::InvalidDateTimeOffsetFormat();
        const DateTime clock = Detail::ReadMessagePackDateTime(r);
        const auto offset = r.ReadInteger<std::int16_t>();
        v = DateTimeOffset(clock.Ticks(), TimeSpan(offset * TimeSpan::TicksPerMinute));
    }
    static void WriteJson(JsonValue& j, const DateTimeOffset& v, const JsonOptions&);
    static void ReadJson(const JsonValue& j, DateTimeOffset& v, const JsonOptions&);
};

// The portable 16-byte form of a date-time with offset, selected per field with
// As<PortableDateTimeOffsetCodec>: offset minutes as int16, six zero bytes, UTC ticks. The reader is
// the ordinary form's, which takes the int16 and ignores bytes 2..7; MessagePack and JSON as the
// ordinary form.
struct PortableDateTimeOffsetCodec : ValueCodec<DateTimeOffset> {
    static void WriteCompact(CompactWriter& w, const DateTimeOffset& v)
    {
        w.WriteValue<std::int16_t>(v.OffsetMinutes());
        w.WriteZeros(6);
        w.WriteValue<std::int64_t>(v.UtcTicks());
    }
};

// TimeSpan: ticks as int64 in both binary forms; JSON the constant text [-][d.]hh:mm:ss[.fffffff].
template <>
struct ValueCodec<TimeSpan> {
    static constexpr std::size_t FixedWidth = 8;
    static constexpr std::size_t Alignment = 8;
    static void WriteCompact(CompactWriter& w, const TimeSpan& v) { w.WriteValue<std::int64_t>(v.Ticks()); }
    static void ReadCompact(CompactReader& r, TimeSpan& v) { v = TimeSpan(r.ReadValue<std::int64_t>()); }
    static void WriteMessagePack(MessagePackWriter& w, const TimeSpan& v) { w.WriteInt64(v.Ticks()); }
    static void ReadMessagePack(MessagePackReader& r, TimeSpan& v) { v = TimeSpan(r.ReadInt64()); }
    static void WriteJson(JsonValue& j, const TimeSpan& v, const JsonOptions&);
    static void ReadJson(const JsonValue& j, TimeSpan& v, const JsonOptions&);
};

// An ARGB colour held as std::uint32_t, selected with As<ArgbColorCodec>: compact the
// variable-length unsigned form (0x7F; 0x85 + 16 bits; 0x83 + 32 bits), MessagePack an unsigned
// integer, JSON a number.
struct ArgbColorCodec {
    static void WriteCompact(CompactWriter& w, const std::uint32_t& v) { w.WriteVarUInt32(v); }
    static void ReadCompact(CompactReader& r, std::uint32_t& v) { v = r.ReadVarUInt32(); }
    static void WriteMessagePack(MessagePackWriter& w, const std::uint32_t& v) { w.WriteUInt64(v); }
    static void ReadMessagePack(MessagePackReader& r, std::uint32_t& v) { v = r.ReadInteger<std::uint32_t>(); }
    static void WriteJson(JsonValue& j, const std::uint32_t& v, const JsonOptions&);
    static void ReadJson(const JsonValue& j, std::uint32_t& v, const JsonOptions& o);
};

// An optional ARGB colour (std::optional<std::uint32_t>) with As<NullableArgbColorCodec>: the
// single byte 255 or nil when absent, else as ArgbColorCodec.
struct NullableArgbColorCodec {
    static void WriteCompact(CompactWriter& w, const std::optional<std::uint32_t>& v)
    {
        if (v)
            w.WriteVarUInt32(*v);
        else
            w.WriteByte(255);
    }
    static void ReadCompact(CompactReader& r, std::optional<std::uint32_t>& v)
    {
        if (r.PeekByte() == 255) {
            r.ReadByte();
            v.reset();
        } else {
            v = r.ReadVarUInt32();
        }
    }
    static void WriteMessagePack(MessagePackWriter& w, const std::optional<std::uint32_t>& v)
    {
        if (v)
            w.WriteUInt64(*v);
        else
            w.WriteNil();
    }
    static void ReadMessagePack(MessagePackReader& r, std::optional<std::uint32_t>& v)
    {
        if (r.TryReadNil())
            v.reset();
        else
            v = r.ReadInteger<std::uint32_t>();
    }
    static void WriteJson(JsonValue& j, const std::optional<std::uint32_t>& v, const JsonOptions&);
    static void ReadJson(const JsonValue& j, std::optional<std::uint32_t>& v, const JsonOptions& o);
};

// ---- texts and byte arrays ----

// A text. std::string cannot be null: a null text reads as empty (use std::optional<std::string>
// where null and empty differ). MessagePack and compact texts that are not well-formed UTF-8 are
// read with U+FFFD in place of the bad bytes.
template <>
struct ValueCodec<std::string> : Detail::CollectionNullForm {
    static void WriteCompact(CompactWriter& w, const std::string& v) { w.WriteString(v); }
    static void ReadCompact(CompactReader& r, std::string& v)
    {
        auto text = r.ReadString();
        v = text ? std::move(*text) : std::string();
    }
    static void WriteMessagePack(MessagePackWriter& w, const std::string& v) { w.WriteString(v); }
    static void ReadMessagePack(MessagePackReader& r, std::string& v);
    static void WriteJson(JsonValue& j, const std::string& v, const JsonOptions&);
    static void ReadJson(const JsonValue& j, std::string& v, const JsonOptions&);
};

// A byte array (std::vector<std::byte> or std::vector<std::uint8_t>): compact count and bytes,
// MessagePack bin, JSON Base64.
template <class V, class B = typename V::value_type>
struct ByteArrayCodec : Detail::CollectionNullForm {
    static void WriteCompact(CompactWriter& w, const V& v) { w.WriteByteArray(std::as_bytes(std::span(v))); }
    static void ReadCompact(CompactReader& r, V& v)
    {
        const auto bytes = r.ReadByteArray();
        Assign(v, bytes ? *bytes : std::span<const std::byte>());
    }
    static void WriteMessagePack(MessagePackWriter& w, const V& v) { w.WriteBinary(std::as_bytes(std::span(v))); }
    static void ReadMessagePack(MessagePackReader& r, V& v)
    {
        if (r.TryReadNil())
            v.clear();
        else
            Assign(v, r.ReadBinary());
    }
    static void WriteJson(JsonValue& j, const V& v, const JsonOptions&);
    static void ReadJson(const JsonValue& j, V& v, const JsonOptions&);

private:
    static void Assign(V& v, std::span<const std::byte> bytes)
    {
        const auto* first = reinterpret_cast<const B*>(bytes.data());
        v.assign(first, first + bytes.size());
    }
};
template <class B, class A>
requires Detail::IsByte<B>
struct ValueCodec<std::vector<B, A>> : ByteArrayCodec<std::vector<B, A>> {
};

// ---- nullable values ----

// std::optional<V>: for a fixed-width V the compact form is a presence byte, padding up to V's
// alignment and V's bytes (zero when absent); for texts, collections and records V's own null
// form. MessagePack nil, JSON null.
template <class V>
struct ValueCodec<std::optional<V>> {
    using Inner = ValueCodec<V>;
    static constexpr std::size_t FixedWidth = [] {
        if constexpr (Detail::FixedWidthCodec<Inner>)
            return Inner::Alignment + Inner::FixedWidth;
        else
            return std::size_t{0};
    }();
    static constexpr std::size_t Alignment = [] {
        if constexpr (Detail::FixedWidthCodec<Inner>)
            return Inner::Alignment;
        else
            return std::size_t{0};
    }();

    static void WriteCompact(CompactWriter& w, const std::optional<V>& v)
    {
        if constexpr (Detail::FixedWidthCodec<Inner>) {
            w.WriteByte(v ? 1 : 0);
            w.WriteZeros(Inner::Alignment - 1);
            if (v)
                Inner::WriteCompact(w, *v);
            else
                w.WriteZeros(Inner::FixedWidth);
        } else {
            static_assert(Detail::NullableCodec<Inner>, "this type has no null form in the compact encoding");
            if (v)
                Inner::WriteCompact(w, *v);
            else
                Inner::WriteCompactNull(w);
        }
    }
    static void ReadCompact(CompactReader& r, std::optional<V>& v)
    {
        if constexpr (Detail::FixedWidthCodec<Inner>) {
            const bool present = r.ReadByte() != 0;
            r.Skip(Inner::Alignment - 1);
            if (!present) {
                r.Skip(Inner::FixedWidth);
                v.reset();
                return;
            }
            V value{};
            Inner::ReadCompact(r, value);
            v = std::move(value);
        } else {
            if (Inner::TryReadCompactNull(r)) {
                v.reset();
            } else if (v && r.FillingExisting()) {
                Inner::ReadCompact(r, *v);
            } else {
                CompactReader::FillModeScope fresh(r, false);
                v.emplace();
                Inner::ReadCompact(r, *v);
            }
        }
    }
    static void WriteMessagePack(MessagePackWriter& w, const std::optional<V>& v)
    {
        if (v)
            Inner::WriteMessagePack(w, *v);
        else
            w.WriteNil();
    }
    static void ReadMessagePack(MessagePackReader& r, std::optional<V>& v)
    {
        if (r.TryReadNil()) {
            v.reset();
            return;
        }
        V value{};
        Inner::ReadMessagePack(r, value);
        v = std::move(value);
    }
    static void WriteJson(JsonValue& j, const std::optional<V>& v, const JsonOptions& o);
    static void ReadJson(const JsonValue& j, std::optional<V>& v, const JsonOptions& o);
};

// std::unique_ptr<V> and std::shared_ptr<V> of a record or collection: null is the null form.
template <class P, class V>
struct PointerCodec {
    using Inner = ValueCodec<V>;
    static_assert(!Detail::FixedWidthCodec<Inner>, "use std::optional for nullable fixed-width values");
    static void WriteCompact(CompactWriter& w, const P& v)
    {
        if (v)
            Inner::WriteCompact(w, *v);
        else
            Inner::WriteCompactNull(w);
    }
    static void ReadCompact(CompactReader& r, P& v)
    {
        if (Inner::TryReadCompactNull(r)) {
            v.reset();
        } else if (v && r.FillingExisting()) {
            Inner::ReadCompact(r, *v);
        } else {
            CompactReader::FillModeScope fresh(r, false);
            auto value = Make();
            Inner::ReadCompact(r, *value);
            v = std::move(value);
        }
    }
    static void WriteMessagePack(MessagePackWriter& w, const P& v)
    {
        if (v)
            Inner::WriteMessagePack(w, *v);
        else
            w.WriteNil();
    }
    static void ReadMessagePack(MessagePackReader& r, P& v)
    {
        if (r.TryReadNil()) {
            v.reset();
            return;
        }
        auto value = Make();
        Inner::ReadMessagePack(r, *value);
        v = std::move(value);
    }
    static void WriteJson(JsonValue& j, const P& v, const JsonOptions& o);
    static void ReadJson(const JsonValue& j, P& v, const JsonOptions& o);

private:
    static P Make()
    {
        if constexpr (std::is_same_v<P, std::shared_ptr<V>>)
            return std::make_shared<V>();
        else
            return std::make_unique<V>();
    }
};

template <class V>
struct ValueCodec<std::unique_ptr<V>> : PointerCodec<std::unique_ptr<V>, V> {
};
template <class V>
struct ValueCodec<std::shared_ptr<V>> : PointerCodec<std::shared_ptr<V>, V> {
};

// ---- collections ----

// Lists (std::vector<E>) and sets (std::set, std::unordered_set, or any container with size(),
// clear(), insert() and iteration): compact count (-1 null) and the
// elements; MessagePack array (one depth level); JSON array. A list read in place whose length
// matches reuses its elements; sets are refilled, duplicates collapsing as in any set.
template <class C, class E>
struct SequenceCodec : Detail::CollectionNullForm {
    using Element = ValueCodec<E>;
    static constexpr bool IsList = Detail::IsVector<C>;

    static void WriteCompact(CompactWriter& w, const C& v)
    {
        w.WriteCollectionHeader(v.size());
        for (const auto& element : v)
            Element::WriteCompact(w, element);
    }
    static void ReadCompact(CompactReader& r, C& v)
    {
        const auto count = r.ReadCollectionHeader();
        if (!count) {
            v.clear();
            return;
        }
        if constexpr (Detail::FixedWidthCodec<Element>) {
            if (*count * Element::FixedWidth > r.Remaining())
                throw CompactSerializationException::SequenceReachedEnd();
        }
        if constexpr (IsList) {
            if (r.FillingExisting() && v.size() == *count) {
                for (auto& element : v)
                    Element::ReadCompact(r, element);
                return;
            }
            CompactReader::FillModeScope fresh(r, false);
            C result;
            if constexpr (Detail::FixedWidthCodec<Element>)
                result.reserve(*count);
            for (std::size_t i = 0; i < *count; ++i) {
                Element::ReadCompact(r, result.emplace_back());
            }
            v = std::move(result);
        } else {
            CompactReader::FillModeScope fresh(r, false);
            C result;
            for (std::size_t i = 0; i < *count; ++i) {
                E element{};
                Element::ReadCompact(r, element);
                result.insert(std::move(element));
            }
            v = std::move(result);
        }
    }
    static void WriteMessagePack(MessagePackWriter& w, const C& v)
    {
        w.WriteArrayHeader(v.size());
        for (const auto& element : v)
            Element::WriteMessagePack(w, element);
    }
    static void ReadMessagePack(MessagePackReader& r, C& v)
    {
        if (r.TryReadNil()) {
            v.clear();
            return;
        }
        MessagePackReader::DepthScope depth(r);
        const auto count = r.ReadArrayHeader();
        C result;
        for (std::uint32_t i = 0; i < count; ++i) {
            E element{};
            Element::ReadMessagePack(r, element);
            if constexpr (IsList)
                result.push_back(std::move(element));
            else
                result.insert(std::move(element));
        }
        v = std::move(result);
    }
    static void WriteJson(JsonValue& j, const C& v, const JsonOptions& o);
    static void ReadJson(const JsonValue& j, C& v, const JsonOptions& o);
};

template <class E, class A>
requires(!Detail::IsByte<E>) struct ValueCodec<std::vector<E, A>> : SequenceCodec<std::vector<E, A>, E> {
};
template <class E, class Cmp, class A>
struct ValueCodec<std::set<E, Cmp, A>> : SequenceCodec<std::set<E, Cmp, A>, E> {
};
template <class E, class H, class Eq, class A>
struct ValueCodec<std::unordered_set<E, H, Eq, A>> : SequenceCodec<std::unordered_set<E, H, Eq, A>, E> {
};

// Maps (std::map, std::unordered_map): compact count (-1 null) then key and value per entry;
// MessagePack map (one depth level); JSON object keyed by the key's text. A key that occurs twice
// fails with ArgumentException ("An item with the same key has already been added. Key: <key>").
template <class M, class K, class V>
struct MapCodec : Detail::CollectionNullForm {
    using KeyCodec = ValueCodec<K>;
    using MappedCodec = ValueCodec<V>;

    static void WriteCompact(CompactWriter& w, const M& v)
    {
        w.WriteCollectionHeader(v.size());
        for (const auto& [key, value] : v) {
            KeyCodec::WriteCompact(w, key);
            MappedCodec::WriteCompact(w, value);
        }
    }
    static void ReadCompact(CompactReader& r, M& v)
    {
        const auto count = r.ReadCollectionHeader();
        v.clear();
        if (!count)
            return;
        CompactReader::FillModeScope fresh(r, false);
        for (std::size_t i = 0; i < *count; ++i) {
            K key{};
            KeyCodec::ReadCompact(r, key);
            V value{};
            MappedCodec::ReadCompact(r, value);
            Add(v, std::move(key), std::move(value));
        }
    }
    static void WriteMessagePack(MessagePackWriter& w, const M& v)
    {
        w.WriteMapHeader(v.size());
        for (const auto& [key, value] : v) {
            KeyCodec::WriteMessagePack(w, key);
            MappedCodec::WriteMessagePack(w, value);
        }
    }
    static void ReadMessagePack(MessagePackReader& r, M& v)
    {
        v.clear();
        if (r.TryReadNil())
            return;
        MessagePackReader::DepthScope depth(r);
        const auto count = r.ReadMapHeader();
        for (std::uint32_t i = 0; i < count; ++i) {
            K key{};
            KeyCodec::ReadMessagePack(r, key);
            V value{};
            MappedCodec::ReadMessagePack(r, value);
            Add(v, std::move(key), std::move(value));
        }
    }
    static void WriteJson(JsonValue& j, const M& v, const JsonOptions& o);
    static void ReadJson(const JsonValue& j, M& v, const JsonOptions& o);

private:
    static void Add(M& map, K&& key, V&& value);
};

template <class K, class V, class Cmp, class A>
struct ValueCodec<std::map<K, V, Cmp, A>> : MapCodec<std::map<K, V, Cmp, A>, K, V> {
};
template <class K, class V, class H, class Eq, class A>
struct ValueCodec<std::unordered_map<K, V, H, Eq, A>> : MapCodec<std::unordered_map<K, V, H, Eq, A>, K, V> {
};

template <class M, class K, class V>
void MapCodec<M, K, V>::Add(M& map, K&& key, V&& value)
{
    const auto [it, inserted] = map.try_emplace(std::move(key), std::move(value));
    if (!inserted) {
        std::string text;
        AppendValueText(text, it->first);
        throw ArgumentException("An item with the same key has already been added. Key: " + text);
    }
}

} // namespace Veyra::Common

#include "common/base/serialization/RecordCodec.h"
