// SPDX-License-Identifier: GPL-3.0-or-later
// What every codec header shares: the JSON value and options (declared only, so that the binary
// forms never parse the JSON library), enumeration names, the shape of a codec and the helpers
// the inline codec functions call. A codec is a struct of static functions:
//
//   FixedWidth, Alignment            fixed-width values only: compact size and nullable alignment
//   WriteCompact(w, v) / ReadCompact(r, v)
//   WriteCompactNull(w) / TryReadCompactNull(r)   types with a null form of their own (texts,
//                                                 collections, records): used by std::optional
//   WriteMessagePack(w, v) / ReadMessagePack(r, v)
//   WriteJson(j, v, options) / ReadJson(j, v, options)
//
// The codec structs of the library's value types are defined in BinaryCodecs.h with their binary
// functions; their JSON functions are declared there and defined in JsonCodecs.h.
#pragma once

#include "common/base/serialization/CompactReader.h"
#include "common/base/serialization/CompactWriter.h"
#include "common/base/serialization/Decimal.h"
#include "common/base/serialization/MessagePackReader.h"
#include "common/base/serialization/MessagePackWriter.h"
#include "common/base/serialization/Record.h"
#include "common/base/serialization/SerializationExceptions.h"
#include "common/base/system/DateTime.h"
#include "common/base/system/DateTimeOffset.h"
#include "common/base/system/Guid.h"
#include "common/base/system/TimeSpan.h"

#include <nlohmann/json_fwd.hpp>

#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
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
template <class E>
struct EnumNames;

namespace Detail {

template <class T>
inline constexpr bool IsVector = false;
template <class T, class A>
inline constexpr bool IsVector<std::vector<T, A>> = true;

template <class T>
inline constexpr bool IsOptional = false;
template <class T>
inline constexpr bool IsOptional<std::optional<T>> = true;

template <class T>
inline constexpr bool IsByte = std::is_same_v<T, std::byte> || std::is_same_v<T, std::uint8_t>;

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
template <class K>
std::string JsonKeyText(const K& key, const JsonOptions& options);
template <class K>
K ParseJsonKey(const std::string& text, const JsonOptions& options);

// A double as float or double; a finite value beyond the float range fails with OverflowException.
template <class V>
V NarrowFloat(double value)
{
    if constexpr (sizeof(V) == 4) {
        if (std::isfinite(value) && std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
            throw OverflowException();
    }
    return static_cast<V>(value);
}

// The codec a field selected.
template <class F>
using FieldCodec = typename std::remove_cvref_t<F>::CodecType;

// Scratch buffers of the version-tolerant framing, pooled per thread.
std::vector<std::byte> RentScratch();
void ReturnScratch(std::vector<std::byte>&& buffer) noexcept;

// The null form of texts and collections in the compact encoding: the count -1.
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

} // namespace Veyra::Common
