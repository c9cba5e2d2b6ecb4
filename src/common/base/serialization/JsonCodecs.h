// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON functions of the codecs (BinaryCodecs.h, RecordCodec.h), on nlohmann ordered_json. Only
// code that reads or writes JSON includes this header (directly or through JsonSerializer.h), so
// that the JSON library is parsed where it is used and nowhere else.
#pragma once

#include "common/base/serialization/BinaryCodecs.h"
#include "common/base/serialization/JsonReader.h"
#include "common/base/system/Ascii.h"
#include "common/base/system/Base64Extensions.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <string>
#include <string_view>

namespace Veyra::Common {

namespace Detail {

template <class K>
std::string JsonKeyText(const K& key, const JsonOptions& options)
{
    if constexpr (std::is_same_v<K, std::string>) {
        return key;
    } else if constexpr (std::is_enum_v<K>) {
        if (options.EnumsAsNames) {
            if (const auto name = EnumNameOf(key); !name.empty())
                return std::string(name);
        }
        return std::to_string(static_cast<std::underlying_type_t<K>>(key));
    } else if constexpr (std::is_integral_v<K> && !std::is_same_v<K, bool>) {
        return std::to_string(key);
    } else if constexpr (std::is_same_v<K, Guid>) {
        return key.ToString('D');
    } else {
        static_assert(sizeof(K) == 0, "this key type has no JSON object key form");
    }
}

template <class K>
K ParseJsonKey(const std::string& text, const JsonOptions& options)
{
    if constexpr (std::is_same_v<K, std::string>) {
        return text;
    } else if constexpr (std::is_enum_v<K>) {
        if constexpr (requires { EnumNames<K>::Values; }) {
            for (const auto& [member, name] : EnumNames<K>::Values) {
                if (name == text)
                    return member;
            }
        }
        return static_cast<K>(ParseJsonKey<std::underlying_type_t<K>>(text, options));
    } else if constexpr (std::is_integral_v<K> && !std::is_same_v<K, bool>) {
        K value{};
        const auto* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, value);
        if (ec != std::errc() || ptr != end || text.empty())
            throw JsonException("The JSON property name '" + text + "' could not be converted to a number.");
        return value;
    } else if constexpr (std::is_same_v<K, Guid>) {
        Guid value;
        if (!Guid::TryParseExact(text, 'D', value))
            throw JsonException("The JSON property name '" + text + "' is not in a supported Guid format.");
        return value;
    } else {
        static_assert(sizeof(K) == 0, "this key type has no JSON object key form");
    }
}

} // namespace Detail

inline void ValueCodec<bool>::WriteJson(JsonValue& j, const bool& v, const JsonOptions&)
{
    j = v;
}

inline void ValueCodec<bool>::ReadJson(const JsonValue& j, bool& v, const JsonOptions&)
{
    if (!j.is_boolean())
        Detail::ThrowJsonMismatch("Boolean");
    v = j.get<bool>();
}

template <class V>
void IntegerCodec<V>::WriteJson(JsonValue& j, const V& v, const JsonOptions&)
{
    if constexpr (std::is_signed_v<V>)
        j = static_cast<std::int64_t>(v);
    else
        j = static_cast<std::uint64_t>(v);
}

template <class V>
void IntegerCodec<V>::ReadJson(const JsonValue& j, V& v, const JsonOptions&)
{
    if constexpr (std::is_signed_v<V>)
        v = static_cast<V>(
            Detail::JsonToInt64(j, std::numeric_limits<V>::min(), std::numeric_limits<V>::max(), "integer"));
    else
        v = static_cast<V>(Detail::JsonToUInt64(j, std::numeric_limits<V>::max(), "unsigned integer"));
}

template <class E>
void EnumCodec<E>::WriteJson(JsonValue& j, const E& v, const JsonOptions& o)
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

template <class E>
void EnumCodec<E>::ReadJson(const JsonValue& j, E& v, const JsonOptions& o)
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
    U raw{};
    ValueCodec<U>::ReadJson(j, raw, o);
    v = static_cast<E>(raw);
}

template <class V>
void FloatingPointCodec<V>::WriteJson(JsonValue& j, const V& v, const JsonOptions&)
{
    if (!std::isfinite(v))
        throw JsonException("Non-finite floating point values are not supported in JSON.");
    j = static_cast<double>(v);
}

template <class V>
void FloatingPointCodec<V>::ReadJson(const JsonValue& j, V& v, const JsonOptions&)
{
    v = Detail::NarrowFloat<V>(Detail::JsonToDouble(j));
}

inline void ValueCodec<Guid>::WriteJson(JsonValue& j, const Guid& v, const JsonOptions&)
{
    j = v.ToString('D');
}

inline void ValueCodec<DateTime>::WriteJson(JsonValue& j, const DateTime& v, const JsonOptions&)
{
    j = Detail::FormatJsonDateTime(v);
}

inline void ValueCodec<DateTime>::ReadJson(const JsonValue& j, DateTime& v, const JsonOptions&)
{
    v = Detail::ParseJsonDateTime(Detail::JsonToString(j));
}

inline void ValueCodec<DateTimeOffset>::WriteJson(JsonValue& j, const DateTimeOffset& v, const JsonOptions&)
{
    j = Detail::FormatJsonDateTimeOffset(v);
}

inline void ValueCodec<DateTimeOffset>::ReadJson(const JsonValue& j, DateTimeOffset& v, const JsonOptions&)
{
    v = Detail::ParseJsonDateTimeOffset(Detail::JsonToString(j));
}

inline void ValueCodec<TimeSpan>::WriteJson(JsonValue& j, const TimeSpan& v, const JsonOptions&)
{
    j = v.ToString();
}

inline void ValueCodec<TimeSpan>::ReadJson(const JsonValue& j, TimeSpan& v, const JsonOptions&)
{
    v = Detail::ParseJsonTimeSpan(Detail::JsonToString(j));
}

inline void ArgbColorCodec::WriteJson(JsonValue& j, const std::uint32_t& v, const JsonOptions&)
{
    j = v;
}

inline void ArgbColorCodec::ReadJson(const JsonValue& j, std::uint32_t& v, const JsonOptions& o)
{
    ValueCodec<std::uint32_t>::ReadJson(j, v, o);
}

inline void NullableArgbColorCodec::WriteJson(JsonValue& j, const std::optional<std::uint32_t>& v, const JsonOptions&)
{
    j = v ? JsonValue(*v) : JsonValue(nullptr);
}

inline void NullableArgbColorCodec::ReadJson(const JsonValue& j, std::optional<std::uint32_t>& v, const JsonOptions& o)
{
    if (j.is_null()) {
        v.reset();
        return;
    }
    std::uint32_t value = 0;
    ValueCodec<std::uint32_t>::ReadJson(j, value, o);
    v = value;
}

inline void ValueCodec<std::string>::WriteJson(JsonValue& j, const std::string& v, const JsonOptions&)
{
    j = v;
}

inline void ValueCodec<std::string>::ReadJson(const JsonValue& j, std::string& v, const JsonOptions&)
{
    v = j.is_null() ? std::string() : Detail::JsonToString(j);
}

template <class V, class B>
void ByteArrayCodec<V, B>::WriteJson(JsonValue& j, const V& v, const JsonOptions&)
{
    j = Base64Extensions::Base64Encode(std::as_bytes(std::span(v)));
}

template <class V, class B>
void ByteArrayCodec<V, B>::ReadJson(const JsonValue& j, V& v, const JsonOptions&)
{
    if (j.is_null()) {
        v.clear();
        return;
    }
    const auto bytes = Base64Extensions::Base64DecodeToByteArray(Detail::JsonToString(j));
    Assign(v, bytes);
}

template <class V>
void ValueCodec<std::optional<V>>::WriteJson(JsonValue& j, const std::optional<V>& v, const JsonOptions& o)
{
    if (v)
        Inner::WriteJson(j, *v, o);
    else
        j = nullptr;
}

template <class V>
void ValueCodec<std::optional<V>>::ReadJson(const JsonValue& j, std::optional<V>& v, const JsonOptions& o)
{
    if (j.is_null()) {
        v.reset();
        return;
    }
    V value{};
    Inner::ReadJson(j, value, o);
    v = std::move(value);
}

template <class P, class V>
void PointerCodec<P, V>::WriteJson(JsonValue& j, const P& v, const JsonOptions& o)
{
    if (v)
        Inner::WriteJson(j, *v, o);
    else
        j = nullptr;
}

template <class P, class V>
void PointerCodec<P, V>::ReadJson(const JsonValue& j, P& v, const JsonOptions& o)
{
    if (j.is_null()) {
        v.reset();
        return;
    }
    auto value = Make();
    Inner::ReadJson(j, *value, o);
    v = std::move(value);
}

template <class C, class E>
void SequenceCodec<C, E>::WriteJson(JsonValue& j, const C& v, const JsonOptions& o)
{
    j = JsonValue::array();
    for (const auto& element : v) {
        JsonValue item;
        Element::WriteJson(item, element, o);
        j.push_back(std::move(item));
    }
}

template <class C, class E>
void SequenceCodec<C, E>::ReadJson(const JsonValue& j, C& v, const JsonOptions& o)
{
    if (j.is_null()) {
        v.clear();
        return;
    }
    if (!j.is_array())
        Detail::ThrowJsonMismatch("array");
    C result;
    for (const auto& item : j) {
        E element{};
        Element::ReadJson(item, element, o);
        if constexpr (IsList)
            result.push_back(std::move(element));
        else
            result.insert(std::move(element));
    }
    v = std::move(result);
}

template <class M, class K, class V>
void MapCodec<M, K, V>::WriteJson(JsonValue& j, const M& v, const JsonOptions& o)
{
    j = JsonValue::object();
    for (const auto& [key, value] : v) {
        JsonValue item;
        MappedCodec::WriteJson(item, value, o);
        j[Detail::JsonKeyText(key, o)] = std::move(item);
    }
}

template <class M, class K, class V>
void MapCodec<M, K, V>::ReadJson(const JsonValue& j, M& v, const JsonOptions& o)
{
    v.clear();
    if (j.is_null())
        return;
    if (!j.is_object())
        Detail::ThrowJsonMismatch("object");
    for (const auto& [text, item] : j.items()) {
        V value{};
        MappedCodec::ReadJson(item, value, o);
        Add(v, Detail::ParseJsonKey<K>(text, o), std::move(value));
    }
}

template <class T>
void RecordCodec<T>::WriteJson(JsonValue& j, const T& v, const JsonOptions& o)
{
    static_assert(FieldsChecked);
    j = JsonValue::object();
    ForEachFieldIndexed<T>([&](const auto& field, auto index) {
        if constexpr (std::get<decltype(index)::value>(T::Fields).InJson) {
            JsonValue item;
            Detail::FieldCodec<decltype(field)>::WriteJson(item, field.Get(v), o);
            j[std::string(o.UseMemberNames ? field.Name : field.Json)] = std::move(item);
        }
    });
}

template <class T>
void RecordCodec<T>::ReadJson(const JsonValue& j, T& v, const JsonOptions& o)
{
    static_assert(FieldsChecked);
    if (j.is_null()) {
        v = T{};
        return;
    }
    if (!j.is_object())
        Detail::ThrowJsonMismatch("object");
    T result{};
    ForEachFieldIndexed<T>([&](const auto& field, auto index) {
        if constexpr (std::get<decltype(index)::value>(T::Fields).InJson) {
            const std::string_view name = o.UseMemberNames ? field.Name : field.Json;
            if (const JsonValue* item = Find(j, name, o.CaseInsensitive))
                Detail::FieldCodec<decltype(field)>::ReadJson(*item, field.Get(result), o);
        }
    });
    v = std::move(result);
}

template <class T>
const JsonValue* RecordCodec<T>::Find(const JsonValue& j, std::string_view name, bool caseInsensitive)
{
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (caseInsensitive ? Ascii::EqualsIgnoreCase(it.key(), name) : it.key() == name)
            return &it.value();
    }
    return nullptr;
}

// ---- what a typed read takes of a text (JsonReadPlan) ----

namespace Detail {

template <class Codec>
constexpr const JsonReadPlan* JsonPlanOf();

template <class T>
const JsonReadPlan* RecordMemberPlan(std::string_view name, bool caseInsensitive, bool memberNames)
{
    const JsonReadPlan* found = nullptr;
    ForEachFieldIndexed<T>([&](const auto& field, auto index) {
        if constexpr (std::get<decltype(index)::value>(T::Fields).InJson) {
            const std::string_view own = memberNames ? field.Name : field.Json;
            if (found == nullptr && (caseInsensitive ? Ascii::EqualsIgnoreCase(own, name) : own == name))
                found = JsonPlanOf<FieldCodec<decltype(field)>>();
        }
    });
    return found;
}

template <class T>
inline constexpr JsonReadPlan RecordReadPlan{JsonReadPlan::Shape::Record, &RecordMemberPlan<T>, nullptr};
template <class ItemCodec>
inline constexpr JsonReadPlan ListReadPlan{JsonReadPlan::Shape::List, nullptr, JsonPlanOf<ItemCodec>()};
template <class ItemCodec>
inline constexpr JsonReadPlan MapReadPlan{JsonReadPlan::Shape::Map, nullptr, JsonPlanOf<ItemCodec>()};

// The codec families whose reads are known, chosen by overload from the codec's own type (the
// value codecs derive from them); any other codec reads its value whole.
template <class T>
constexpr const JsonReadPlan* PlanOfCodec(const RecordCodec<T>*)
{
    return &RecordReadPlan<T>;
}
template <class C, class E>
constexpr const JsonReadPlan* PlanOfCodec(const SequenceCodec<C, E>*)
{
    return &ListReadPlan<typename SequenceCodec<C, E>::Element>;
}
template <class M, class K, class V>
constexpr const JsonReadPlan* PlanOfCodec(const MapCodec<M, K, V>*)
{
    return &MapReadPlan<typename MapCodec<M, K, V>::MappedCodec>;
}
template <class V>
constexpr const JsonReadPlan* PlanOfCodec(const ValueCodec<std::optional<V>>*)
{
    return JsonPlanOf<typename ValueCodec<std::optional<V>>::Inner>();
}
template <class P, class V>
constexpr const JsonReadPlan* PlanOfCodec(const PointerCodec<P, V>*)
{
    return JsonPlanOf<typename PointerCodec<P, V>::Inner>();
}
constexpr const JsonReadPlan* PlanOfCodec(const void*)
{
    return &JsonReadWhole;
}

template <class Codec>
constexpr const JsonReadPlan* JsonPlanOf()
{
    return PlanOfCodec(static_cast<const Codec*>(nullptr));
}

} // namespace Detail

// The members a read of T takes, with the options' way of matching their names.
template <class T>
JsonReadFilter JsonReadFilterOf(const JsonOptions& options)
{
    return {Detail::JsonPlanOf<ValueCodec<T>>(), options.CaseInsensitive, options.UseMemberNames};
}

} // namespace Veyra::Common
