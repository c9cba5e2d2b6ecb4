// SPDX-License-Identifier: GPL-3.0-or-later
// The codecs of every value a record may hold, chosen at compile time by the member's type
// (ValueCodec<V>) or per field (As<Codec>). A codec is a struct of static functions:
//
//   FixedWidth, Alignment            fixed-width values only: compact size and nullable alignment
//   WriteCompact(w, v) / ReadCompact(r, v)
//   WriteCompactNull(w) / TryReadCompactNull(r)   types with a null form of their own (texts,
//                                                 collections, records): used by std::optional
//   WriteMessagePack(w, v) / ReadMessagePack(r, v)
//   WriteJson(j, v, options) / ReadJson(j, v, options)
//
// Readers fill the value they are given; for records that means the compact reader's fill mode
// (CompactReader::FillingExisting) decides whether members left out keep their values.
// The forms are those of the system's records: little-endian fixed widths, 16-byte GUIDs in .NET
// order, date-times as ticks with the kind in the top two bits, texts in either form, counts with
// -1 for null; MessagePack with GUIDs as text, decimals as invariant text, the timestamp
// extension; JSON with ISO 8601 dates and Base64 byte arrays.
#pragma once

#include "serialization/CompactReader.h"
#include "serialization/CompactWriter.h"
#include "serialization/Decimal.h"
#include "serialization/MessagePackReader.h"
#include "serialization/MessagePackWriter.h"
#include "serialization/Record.h"
#include "serialization/SerializationExceptions.h"
#include "system/Base64Extensions.h"
#include "system/DateTime.h"
#include "system/DateTimeOffset.h"
#include "system/Guid.h"
#include "system/TimeSpan.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Veyra::Common {

// JSON with member order kept as written.
using JsonValue = nlohmann::ordered_json;

struct JsonOptions {
    // Property names match regardless of ASCII letter case on reading.
    bool CaseInsensitive = false;
    // Key properties by member name, ignoring JsonName options.
    bool UseMemberNames = false;
    // Write enumeration members by name where EnumNames<E> lists them (numbers otherwise); on
    // reading, names are accepted whenever EnumNames<E> exists, numbers always.
    bool EnumsAsNames = false;
    // Indentation of Serialize: negative for one line, else spaces per level.
    int Indent = -1;
    // Nesting of arrays and objects beyond this fails on reading.
    int MaxDepth = 64;
};

// Member names of an enumeration for JSON, by specialisation:
//   template <> struct EnumNames<AppTheme> {
//       static constexpr std::array<std::pair<AppTheme, std::string_view>, 2> Values{{
//           {AppTheme::FollowSystem, "FollowSystem"}, {AppTheme::Light, "Light"}}};
//   };
template <class E> struct EnumNames;

namespace Detail {

template <class T> inline constexpr bool IsVector = false;
template <class T, class A> inline constexpr bool IsVector<std::vector<T, A>> = true;

template <class T> inline constexpr bool IsOptional = false;
template <class T> inline constexpr bool IsOptional<std::optional<T>> = true;

template <class T> inline constexpr bool IsByte = std::is_same_v<T, std::byte> || std::is_same_v<T, std::uint8_t>;

// clang-format off
template <class C>
concept FixedWidthCodec = requires {
    C::FixedWidth;
    C::Alignment;
} && (C::FixedWidth > 0);

template <class C>
concept NullableCodec = requires(CompactWriter& w, CompactReader& r) {
    C::WriteCompactNull(w);
    { C::TryReadCompactNull(r) } -> std::same_as<bool>;
};
// clang-format on

[[noreturn]] void ThrowJsonMismatch(std::string_view expected);
std::int64_t JsonToInt64(const JsonValue& j, std::int64_t min, std::int64_t max, std::string_view type);
std::uint64_t JsonToUInt64(const JsonValue& j, std::uint64_t max, std::string_view type);
double JsonToDouble(const JsonValue& j);
const std::string& JsonToString(const JsonValue& j);

std::string FormatJsonDateTime(DateTime value);
DateTime ParseJsonDateTime(std::string_view text);
std::string FormatJsonDateTimeOffset(DateTimeOffset value);
DateTimeOffset ParseJsonDateTimeOffset(std::string_view text);
TimeSpan ParseJsonTimeSpan(std::string_view text);
Guid ParseMessagePackGuid(std::string_view text);
Decimal ParseMessagePackDecimal(std::string_view text);

void WriteMessagePackDateTime(MessagePackWriter& w, DateTime value);
DateTime ReadMessagePackDateTime(MessagePackReader& r);

// The text of a JSON object key and back, for the key types maps may use.
template <class K> std::string JsonKeyText(const K& key, const JsonOptions& options);
template <class K> K ParseJsonKey(const std::string& text, const JsonOptions& options);

bool AsciiEqualsIgnoreCase(std::string_view a, std::string_view b) noexcept;

// A double as float or double; a finite value beyond the float range fails with OverflowException.
template <class V> V NarrowFloat(double value)
{
    if constexpr (sizeof(V) == 4) {
        if (std::isfinite(value) && std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
            throw OverflowException();
    }
    return static_cast<V>(value);
}

// The codec a field selected.
template <class F> using FieldCodec = typename std::remove_cvref_t<F>::CodecType;

// Scratch buffers of the version-tolerant framing, pooled per thread.
std::vector<std::byte> RentScratch();
void ReturnScratch(std::vector<std::byte>&& buffer) noexcept;

} // namespace Detail

// ---- fixed-width scalars ----

template <> struct ValueCodec<bool> {
    static constexpr std::size_t FixedWidth = 1;
    static constexpr std::size_t Alignment = 1;
    static void WriteCompact(CompactWriter& w, const bool& v) { w.WriteByte(v ? 1 : 0); }
    static void ReadCompact(CompactReader& r, bool& v) { v = r.ReadByte() != 0; }
    static void WriteMessagePack(MessagePackWriter& w, const bool& v) { w.WriteBoolean(v); }
    static void ReadMessagePack(MessagePackReader& r, bool& v) { v = r.ReadBoolean(); }
    static void WriteJson(JsonValue& j, const bool& v, const JsonOptions&) { j = v; }
    static void ReadJson(const JsonValue& j, bool& v, const JsonOptions&)
    {
        if (!j.is_boolean())
            Detail::ThrowJsonMismatch("Boolean");
        v = j.get<bool>();
    }
};

template <class V>
requires(std::is_integral_v<V> && !std::is_same_v<V, bool>) struct ValueCodec<V> {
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
    static void WriteJson(JsonValue& j, const V& v, const JsonOptions&)
    {
        if constexpr (std::is_signed_v<V>)
            j = static_cast<std::int64_t>(v);
        else
            j = static_cast<std::uint64_t>(v);
    }
    static void ReadJson(const JsonValue& j, V& v, const JsonOptions&)
    {
        if constexpr (std::is_signed_v<V>)
            v = static_cast<V>(
                Detail::JsonToInt64(j, std::numeric_limits<V>::min(), std::numeric_limits<V>::max(), "integer"));
        else
            v = static_cast<V>(Detail::JsonToUInt64(j, std::numeric_limits<V>::max(), "unsigned integer"));
    }
};

// Enumerations travel as their underlying number in every form; JSON may use EnumNames<E>.
template <class E>
requires std::is_enum_v<E>
struct ValueCodec<E> {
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
    static void WriteJson(JsonValue& j, const E& v, const JsonOptions& o)
    {
        if constexpr (requires { EnumNames<E>::Values; }) {
            if (o.EnumsAsNames) {
                for (const auto& [value, name] : EnumNames<E>::Values) {
                    if (value == v) {
                        j = std::string(name);
                        return;
                    }
                }
            }
        }
        ValueCodec<U>::WriteJson(j, static_cast<U>(v), o);
    }
    static void ReadJson(const JsonValue& j, E& v, const JsonOptions& o)
    {
        if constexpr (requires { EnumNames<E>::Values; }) {
            if (j.is_string()) {
                const auto& text = j.get_ref<const std::string&>();
                for (const auto& [value, name] : EnumNames<E>::Values) {
                    if (name == text) {
                        v = value;
                        return;
                    }
                }
                throw JsonException("The JSON value '" + text + "' is not a member of the enumeration.");
            }
        }
        U raw {};
        ValueCodec<U>::ReadJson(j, raw, o);
        v = static_cast<E>(raw);
    }
};

template <class V>
requires std::is_floating_point_v<V>
struct ValueCodec<V> {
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
    static void WriteJson(JsonValue& j, const V& v, const JsonOptions&)
    {
        if (!std::isfinite(v))
            throw JsonException("Non-finite floating point values are not supported in JSON.");
        j = static_cast<double>(v);
    }
    static void ReadJson(const JsonValue& j, V& v, const JsonOptions&)
    {
        v = Detail::NarrowFloat<V>(Detail::JsonToDouble(j));
    }
};

template <> struct ValueCodec<Decimal> {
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

template <> struct ValueCodec<Guid> {
    static constexpr std::size_t FixedWidth = 16;
    static constexpr std::size_t Alignment = 4;
    static void WriteCompact(CompactWriter& w, const Guid& v) { w.WriteBytes(std::as_bytes(std::span(v.Bytes()))); }
    static void ReadCompact(CompactReader& r, Guid& v) { v = Guid(r.ReadBytes(16)); }
    static void WriteMessagePack(MessagePackWriter& w, const Guid& v) { w.WriteString(v.ToString('D')); }
    static void ReadMessagePack(MessagePackReader& r, Guid& v)
    {
        v = Detail::ParseMessagePackGuid(r.ReadStringBytes());
    }
    static void WriteJson(JsonValue& j, const Guid& v, const JsonOptions&) { j = v.ToString('D'); }
    static void ReadJson(const JsonValue& j, Guid& v, const JsonOptions&);
};

// Date-time: compact 8 bytes, ticks in the low 62 bits and the kind in the top two (3 reads as
// local); MessagePack the timestamp of the instant (local values converted to UTC first), read
// back as UTC; JSON ISO 8601 with "Z" for UTC, the local offset for local, nothing for unspecified.
template <> struct ValueCodec<DateTime> {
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
        v = DateTime(static_cast<std::int64_t>(raw & ((1ull << 62) - 1)),
            kind == 0       ? DateTimeKind::Unspecified
                : kind == 1 ? DateTimeKind::Utc
                            : DateTimeKind::Local);
    }
    static void WriteMessagePack(MessagePackWriter& w, const DateTime& v) { Detail::WriteMessagePackDateTime(w, v); }
    static void ReadMessagePack(MessagePackReader& r, DateTime& v) { v = Detail::ReadMessagePackDateTime(r); }
    static void WriteJson(JsonValue& j, const DateTime& v, const JsonOptions&) { j = Detail::FormatJsonDateTime(v); }
    static void ReadJson(const JsonValue& j, DateTime& v, const JsonOptions&)
    {
        v = Detail::ParseJsonDateTime(Detail::JsonToString(j));
    }
};

// Date-time with offset: compact 16 bytes (offset minutes written as int32, 4 zero bytes, UTC ticks
// as int64); MessagePack [timestamp of the clock time taken as UTC, offset minutes]; JSON ISO 8601
// with its offset. Readers reject values outside the type's range (ArgumentOutOfRangeException).
template <> struct ValueCodec<DateTimeOffset> {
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
    static void WriteJson(JsonValue& j, const DateTimeOffset& v, const JsonOptions&)
    {
        j = Detail::FormatJsonDateTimeOffset(v);
    }
    static void ReadJson(const JsonValue& j, DateTimeOffset& v, const JsonOptions&)
    {
        v = Detail::ParseJsonDateTimeOffset(Detail::JsonToString(j));
    }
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
template <> struct ValueCodec<TimeSpan> {
    static constexpr std::size_t FixedWidth = 8;
    static constexpr std::size_t Alignment = 8;
    static void WriteCompact(CompactWriter& w, const TimeSpan& v) { w.WriteValue<std::int64_t>(v.Ticks()); }
    static void ReadCompact(CompactReader& r, TimeSpan& v) { v = TimeSpan(r.ReadValue<std::int64_t>()); }
    static void WriteMessagePack(MessagePackWriter& w, const TimeSpan& v) { w.WriteInt64(v.Ticks()); }
    static void ReadMessagePack(MessagePackReader& r, TimeSpan& v) { v = TimeSpan(r.ReadInt64()); }
    static void WriteJson(JsonValue& j, const TimeSpan& v, const JsonOptions&) { j = v.ToString(); }
    static void ReadJson(const JsonValue& j, TimeSpan& v, const JsonOptions&)
    {
        v = Detail::ParseJsonTimeSpan(Detail::JsonToString(j));
    }
};

// An ARGB colour held as std::uint32_t, selected with As<ArgbColorCodec>: compact the
// variable-length unsigned form (0x7F; 0x85 + 16 bits; 0x83 + 32 bits), MessagePack an unsigned
// integer, JSON a number.
struct ArgbColorCodec {
    static void WriteCompact(CompactWriter& w, const std::uint32_t& v) { w.WriteVarUInt32(v); }
    static void ReadCompact(CompactReader& r, std::uint32_t& v) { v = r.ReadVarUInt32(); }
    static void WriteMessagePack(MessagePackWriter& w, const std::uint32_t& v) { w.WriteUInt64(v); }
    static void ReadMessagePack(MessagePackReader& r, std::uint32_t& v) { v = r.ReadInteger<std::uint32_t>(); }
    static void WriteJson(JsonValue& j, const std::uint32_t& v, const JsonOptions&) { j = v; }
    static void ReadJson(const JsonValue& j, std::uint32_t& v, const JsonOptions& o)
    {
        ValueCodec<std::uint32_t>::ReadJson(j, v, o);
    }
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
    static void WriteJson(JsonValue& j, const std::optional<std::uint32_t>& v, const JsonOptions&)
    {
        j = v ? JsonValue(*v) : JsonValue(nullptr);
    }
    static void ReadJson(const JsonValue& j, std::optional<std::uint32_t>& v, const JsonOptions& o)
    {
        if (j.is_null()) {
            v.reset();
            return;
        }
        std::uint32_t value = 0;
        ValueCodec<std::uint32_t>::ReadJson(j, value, o);
        v = value;
    }
};

// ---- texts and byte arrays ----

namespace Detail {

struct CollectionNullForm {
    static void WriteCompactNull(CompactWriter& w) { w.WriteNullCollectionHeader(); }
    static bool TryReadCompactNull(CompactReader& r)
    {
        if (r.PeekValue<std::int32_t>() != -1)
            return false;
        r.Skip(4);
        return true;
    }
};

} // namespace Detail

// A text. std::string cannot be null: a null text reads as empty (use std::optional<std::string>
// where null and empty differ). MessagePack and compact texts that are not well-formed UTF-8 are
// read with U+FFFD in place of the bad bytes.
template <> struct ValueCodec<std::string> : Detail::CollectionNullForm {
    static void WriteCompact(CompactWriter& w, const std::string& v) { w.WriteString(v); }
    static void ReadCompact(CompactReader& r, std::string& v)
    {
        auto text = r.ReadString();
        v = text ? std::move(*text) : std::string();
    }
    static void WriteMessagePack(MessagePackWriter& w, const std::string& v) { w.WriteString(v); }
    static void ReadMessagePack(MessagePackReader& r, std::string& v);
    static void WriteJson(JsonValue& j, const std::string& v, const JsonOptions&) { j = v; }
    static void ReadJson(const JsonValue& j, std::string& v, const JsonOptions&)
    {
        v = j.is_null() ? std::string() : Detail::JsonToString(j);
    }
};

// A byte array (std::vector<std::byte> or std::vector<std::uint8_t>): compact count and bytes,
// MessagePack bin, JSON Base64.
template <class B, class A>
requires Detail::IsByte<B>
struct ValueCodec<std::vector<B, A>> : Detail::CollectionNullForm {
    using V = std::vector<B, A>;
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
    static void WriteJson(JsonValue& j, const V& v, const JsonOptions&)
    {
        j = Base64Extensions::Base64Encode(std::as_bytes(std::span(v)));
    }
    static void ReadJson(const JsonValue& j, V& v, const JsonOptions&)
    {
        if (j.is_null()) {
            v.clear();
            return;
        }
        const auto bytes = Base64Extensions::Base64DecodeToByteArray(Detail::JsonToString(j));
        Assign(v, bytes);
    }

private:
    static void Assign(V& v, std::span<const std::byte> bytes)
    {
        const auto* first = reinterpret_cast<const B*>(bytes.data());
        v.assign(first, first + bytes.size());
    }
};

// ---- nullable values ----

// std::optional<V>: for a fixed-width V the compact form is a presence byte, padding up to V's
// alignment and V's bytes (zero when absent); for texts, collections and records V's own null
// form. MessagePack nil, JSON null.
template <class V> struct ValueCodec<std::optional<V>> {
    using Inner = ValueCodec<V>;
    static constexpr std::size_t FixedWidth = [] {
        if constexpr (Detail::FixedWidthCodec<Inner>)
            return Inner::Alignment + Inner::FixedWidth;
        else
            return std::size_t { 0 };
    }();
    static constexpr std::size_t Alignment = [] {
        if constexpr (Detail::FixedWidthCodec<Inner>)
            return Inner::Alignment;
        else
            return std::size_t { 0 };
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
            V value {};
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
        V value {};
        Inner::ReadMessagePack(r, value);
        v = std::move(value);
    }
    static void WriteJson(JsonValue& j, const std::optional<V>& v, const JsonOptions& o)
    {
        if (v)
            Inner::WriteJson(j, *v, o);
        else
            j = nullptr;
    }
    static void ReadJson(const JsonValue& j, std::optional<V>& v, const JsonOptions& o)
    {
        if (j.is_null()) {
            v.reset();
            return;
        }
        V value {};
        Inner::ReadJson(j, value, o);
        v = std::move(value);
    }
};

// std::unique_ptr<V> and std::shared_ptr<V> of a record or collection: null is the null form.
template <class P, class V> struct PointerCodec {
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
    static void WriteJson(JsonValue& j, const P& v, const JsonOptions& o)
    {
        if (v)
            Inner::WriteJson(j, *v, o);
        else
            j = nullptr;
    }
    static void ReadJson(const JsonValue& j, P& v, const JsonOptions& o)
    {
        if (j.is_null()) {
            v.reset();
            return;
        }
        auto value = Make();
        Inner::ReadJson(j, *value, o);
        v = std::move(value);
    }

private:
    static P Make()
    {
        if constexpr (std::is_same_v<P, std::shared_ptr<V>>)
            return std::make_shared<V>();
        else
            return std::make_unique<V>();
    }
};

template <class V> struct ValueCodec<std::unique_ptr<V>> : PointerCodec<std::unique_ptr<V>, V> {
};
template <class V> struct ValueCodec<std::shared_ptr<V>> : PointerCodec<std::shared_ptr<V>, V> {
};

// ---- collections ----

// Lists (std::vector<E>) and sets (std::set, std::unordered_set, or any container with size(),
// clear(), insert() and iteration): compact count (-1 null) and the
// elements; MessagePack array (one depth level); JSON array. A list read in place whose length
// matches reuses its elements; sets are refilled, duplicates collapsing as in any set.
template <class C, class E> struct SequenceCodec : Detail::CollectionNullForm {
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
                E element {};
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
            E element {};
            Element::ReadMessagePack(r, element);
            if constexpr (IsList)
                result.push_back(std::move(element));
            else
                result.insert(std::move(element));
        }
        v = std::move(result);
    }
    static void WriteJson(JsonValue& j, const C& v, const JsonOptions& o)
    {
        j = JsonValue::array();
        for (const auto& element : v) {
            JsonValue item;
            Element::WriteJson(item, element, o);
            j.push_back(std::move(item));
        }
    }
    static void ReadJson(const JsonValue& j, C& v, const JsonOptions& o)
    {
        if (j.is_null()) {
            v.clear();
            return;
        }
        if (!j.is_array())
            Detail::ThrowJsonMismatch("array");
        C result;
        for (const auto& item : j) {
            E element {};
            Element::ReadJson(item, element, o);
            if constexpr (IsList)
                result.push_back(std::move(element));
            else
                result.insert(std::move(element));
        }
        v = std::move(result);
    }
};

template <class E, class A>
requires(!Detail::IsByte<E>) struct ValueCodec<std::vector<E, A>> : SequenceCodec<std::vector<E, A>, E> {
};
template <class E, class Cmp, class A> struct ValueCodec<std::set<E, Cmp, A>> : SequenceCodec<std::set<E, Cmp, A>, E> {
};
template <class E, class H, class Eq, class A>
struct ValueCodec<std::unordered_set<E, H, Eq, A>> : SequenceCodec<std::unordered_set<E, H, Eq, A>, E> {
};

// Maps (std::map, std::unordered_map): compact count (-1 null) then key and value per entry;
// MessagePack map (one depth level); JSON object keyed by the key's text. A key that occurs twice
// fails with ArgumentException ("An item with the same key has already been added. Key: <key>").
template <class M, class K, class V> struct MapCodec : Detail::CollectionNullForm {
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
            K key {};
            KeyCodec::ReadCompact(r, key);
            V value {};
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
            K key {};
            KeyCodec::ReadMessagePack(r, key);
            V value {};
            MappedCodec::ReadMessagePack(r, value);
            Add(v, std::move(key), std::move(value));
        }
    }
    static void WriteJson(JsonValue& j, const M& v, const JsonOptions& o)
    {
        j = JsonValue::object();
        for (const auto& [key, value] : v) {
            JsonValue item;
            MappedCodec::WriteJson(item, value, o);
            j[Detail::JsonKeyText(key, o)] = std::move(item);
        }
    }
    static void ReadJson(const JsonValue& j, M& v, const JsonOptions& o)
    {
        v.clear();
        if (j.is_null())
            return;
        if (!j.is_object())
            Detail::ThrowJsonMismatch("object");
        for (const auto& [text, item] : j.items()) {
            V value {};
            MappedCodec::ReadJson(item, value, o);
            Add(v, Detail::ParseJsonKey<K>(text, o), std::move(value));
        }
    }

private:
    static void Add(M& map, K&& key, V&& value);
};

template <class K, class V, class Cmp, class A>
struct ValueCodec<std::map<K, V, Cmp, A>> : MapCodec<std::map<K, V, Cmp, A>, K, V> {
};
template <class K, class V, class H, class Eq, class A>
struct ValueCodec<std::unordered_map<K, V, H, Eq, A>> : MapCodec<std::unordered_map<K, V, H, Eq, A>, K, V> {
};

// ---- records ----

// A record (a class with a static Fields list).
//  compact plain: member count, members; 255 = null; a count above the record's fails with the
//    invalid-property-count failure; members beyond a smaller count keep their values when filling
//    in place and take zero values (V{}) otherwise.
//  compact version-tolerant: count, one variable-length byte length per member, members; a member
//    of length 0 is left as absent; members the record does not know are skipped by their length.
//  MessagePack: array of the highest key + 1 (nil in unused positions); read into a record built
//    by its constructor, surplus elements skipped, missing ones keeping the defaults.
//  JSON: object with the JSON names in field order; unknown properties skipped.
template <Record T> struct ValueCodec<T> {
    using Traits = RecordTraits<T>;

    static void WriteCompactNull(CompactWriter& w) { w.WriteNullObjectHeader(); }
    static bool TryReadCompactNull(CompactReader& r)
    {
        if (r.PeekByte() != CompactWriter::NullObject)
            return false;
        r.ReadByte();
        return true;
    }

    static void WriteCompact(CompactWriter& w, const T& v)
    {
        CompactWriter::DepthScope depth(w, Traits::Name);
        if constexpr (Traits::Layout == CompactLayout::Plain) {
            w.WriteObjectHeader(static_cast<std::uint8_t>(Traits::BinaryCount));
            ForEachBinary(
                [&](const auto& field) { Detail::FieldCodec<decltype(field)>::WriteCompact(w, field.Get(v)); });
        } else {
            WriteVersionTolerant(w, v);
        }
    }

    static void ReadCompact(CompactReader& r, T& v)
    {
        const std::uint8_t header = r.ReadByte();
        if (header == CompactWriter::NullObject) {
            v = T {};
            return;
        }
        CompactReader::DepthScope depth(r, Traits::Name);
        if constexpr (Traits::Layout == CompactLayout::Plain) {
            if (header > Traits::BinaryCount)
                throw CompactSerializationException::InvalidPropertyCount(
                    Traits::Name, static_cast<int>(Traits::BinaryCount), header);
            std::size_t index = 0;
            ForEachBinary([&](const auto& field) {
                if (index++ < header)
                    Detail::FieldCodec<decltype(field)>::ReadCompact(r, field.Get(v));
                else if (!r.FillingExisting())
                    field.Get(v) = {};
            });
        } else {
            std::array<std::int32_t, 255> lengths {};
            for (std::size_t i = 0; i < header; ++i)
                lengths[i] = r.ReadLengthVarInt();
            std::size_t index = 0;
            ForEachBinary([&](const auto& field) {
                const std::size_t i = index++;
                if (i < header && lengths[i] != 0)
                    Detail::FieldCodec<decltype(field)>::ReadCompact(r, field.Get(v));
                else if (!r.FillingExisting())
                    field.Get(v) = {};
            });
            for (std::size_t i = Traits::BinaryCount; i < header; ++i) {
                if (lengths[i] < 0)
                    throw OverflowException();
                r.Skip(static_cast<std::size_t>(lengths[i]));
            }
        }
    }

    static void WriteMessagePack(MessagePackWriter& w, const T& v)
    {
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

    static void ReadMessagePack(MessagePackReader& r, T& v)
    {
        if (r.TryReadNil()) {
            v = T {};
            return;
        }
        MessagePackReader::DepthScope depth(r);
        const std::uint32_t count = r.ReadArrayHeader();
        T result {};
        for (std::uint32_t i = 0; i < count; ++i) {
            if (i < Traits::ArrayLength && MessagePackReaders[i] != nullptr)
                MessagePackReaders[i](r, result);
            else
                r.Skip();
        }
        v = std::move(result);
    }

    static void WriteJson(JsonValue& j, const T& v, const JsonOptions& o)
    {
        j = JsonValue::object();
        ForEachFieldIndexed<T>([&](const auto& field, auto index) {
            if constexpr (std::get<decltype(index)::value>(T::Fields).InJson) {
                JsonValue item;
                Detail::FieldCodec<decltype(field)>::WriteJson(item, field.Get(v), o);
                j[std::string(o.UseMemberNames ? field.Name : field.Json)] = std::move(item);
            }
        });
    }

    static void ReadJson(const JsonValue& j, T& v, const JsonOptions& o)
    {
        if (j.is_null()) {
            v = T {};
            return;
        }
        if (!j.is_object())
            Detail::ThrowJsonMismatch("object");
        T result {};
        ForEachFieldIndexed<T>([&](const auto& field, auto index) {
            if constexpr (std::get<decltype(index)::value>(T::Fields).InJson) {
                const std::string_view name = o.UseMemberNames ? field.Name : field.Json;
                if (const JsonValue* item = Find(j, name, o.CaseInsensitive))
                    Detail::FieldCodec<decltype(field)>::ReadJson(*item, field.Get(result), o);
            }
        });
        v = std::move(result);
    }

private:
    template <class F> static void ForEachBinary(F&& f)
    {
        ForEachFieldIndexed<T>([&](const auto& field, auto index) {
            if constexpr (std::get<decltype(index)::value>(T::Fields).InBinary)
                f(field);
        });
    }

    template <std::size_t I> static void ReadMessagePackField(MessagePackReader& r, T& v)
    {
        constexpr auto& field = std::get<I>(T::Fields);
        std::remove_cvref_t<decltype(field)>::CodecType::ReadMessagePack(r, field.Get(v));
    }

    using FieldReader = void (*)(MessagePackReader&, T&);
    static constexpr auto MessagePackReaders = [] {
        std::array<FieldReader, Traits::ArrayLength> table {};
        [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            (
                [&] {
                    if constexpr (Traits::Keys[I] >= 0)
                        table[static_cast<std::size_t>(Traits::Keys[I])] = &ReadMessagePackField<I>;
                }(),
                ...);
        }
        (std::make_index_sequence<Traits::FieldCount> {});
        return table;
    }();

    static void WriteVersionTolerant(CompactWriter& w, const T& v)
    {
        struct Lease {
            std::vector<std::byte> buffer = Detail::RentScratch();
            ~Lease() { Detail::ReturnScratch(std::move(buffer)); }
        } lease;
        CompactWriter scratch(lease.buffer, w);
        std::array<std::int32_t, Traits::BinaryCount> lengths {};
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

    static const JsonValue* Find(const JsonValue& j, std::string_view name, bool caseInsensitive)
    {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (caseInsensitive ? Detail::AsciiEqualsIgnoreCase(it.key(), name) : it.key() == name)
                return &it.value();
        }
        return nullptr;
    }
};

// ---- equality and text form driven by the field list ----

template <class V> bool ValueEquals(const V& a, const V& b);
template <class V> void AppendValueText(std::string& out, const V& v);

// True when every listed field of a and b holds an equal value (records compared field by field,
// pointers by what they point to, date-times with offset by instant).
template <Record T> bool FieldsEqual(const T& a, const T& b)
{
    bool equal = true;
    ForEachField<T>([&](const auto& field) { equal = equal && ValueEquals(field.Get(a), field.Get(b)); });
    return equal;
}

// "<TypeName> { A = 1, B = text }", fields marked NoText left out ("<TypeName> { }" when none).
template <Record T> std::string FieldsToString(const T& v)
{
    std::string out;
    AppendValueText(out, v);
    return out;
}

} // namespace Veyra::Common

#include "serialization/ValueCodecs.inl"
