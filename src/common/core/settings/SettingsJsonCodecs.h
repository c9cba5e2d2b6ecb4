// SPDX-License-Identifier: GPL-3.0-or-later
// The definitions behind SettingsJson.h: the value codecs of the settings files' JSON form, the
// record functions they are driven by, and the JSON functions of the settings types' codecs of
// the serialization library (SettingsCodecs.h). Included by the code that instantiates them: the
// settings classes' .cpp files (through SettingsStoreDefinitions.h), SettingsJson.cpp and tests.
//
// A value that does not fit fails with a SettingsJsonException that names the member (and, inside
// a collection, the element) and what it must hold; the value itself is never part of a failure,
// since it may be a secret.
#pragma once

#include "common/core/settings/SettingsCodecs.h"
#include "common/core/settings/SettingsCollections.h"
#include "common/core/settings/SettingsEnumTraits.h"
#include "common/core/settings/SettingsJson.h"

#include "common/base/serialization/JsonCodecs.h"
#include "common/base/serialization/SerializationExceptions.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <concepts>
#include <cstddef>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace Veyra::Common {

inline void ValueCodec<QString>::WriteJson(JsonValue& j, const QString& v, const JsonOptions&)
{
    j = Utf8(v);
}

inline void ValueCodec<QString>::ReadJson(const JsonValue& j, QString& v, const JsonOptions&)
{
    v = j.is_null() ? QString() : FromUtf8(Detail::JsonToString(j));
}

template <class K, class V>
void ValueCodec<Veyra::Zentrix::Client::OrderedMap<K, V>>::WriteJson(JsonValue& j, const M& v, const JsonOptions& o)
{
    j = JsonValue::object();
    for (const auto& [key, value] : v) {
        JsonValue item;
        MappedCodec::WriteJson(item, value, o);
        j[KeyText(key, o)] = std::move(item);
    }
}

template <class K, class V>
void ValueCodec<Veyra::Zentrix::Client::OrderedMap<K, V>>::ReadJson(const JsonValue& j, M& v, const JsonOptions& o)
{
    M result;
    if (!j.is_null()) {
        if (!j.is_object()) {
            Detail::ThrowJsonMismatch("object");
        }
        for (const auto& [text, item] : j.items()) {
            V value{};
            MappedCodec::ReadJson(item, value, o);
            result.Set(ParseKey(text, o), std::move(value));
        }
    }
    v = std::move(result);
}

template <class K, class V>
std::string ValueCodec<Veyra::Zentrix::Client::OrderedMap<K, V>>::KeyText(const K& key, const JsonOptions& o)
{
    if constexpr (std::is_same_v<K, QString>) {
        return key.toStdString();
    } else {
        return Detail::JsonKeyText(key, o);
    }
}

template <class K, class V>
K ValueCodec<Veyra::Zentrix::Client::OrderedMap<K, V>>::ParseKey(const std::string& text, const JsonOptions& o)
{
    if constexpr (std::is_same_v<K, QString>) {
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    } else {
        return Detail::ParseJsonKey<K>(text, o);
    }
}

} // namespace Veyra::Common

namespace Veyra::Zentrix::Client {

namespace SettingsJsonDetail {

QString TextFromJson(const SettingsJsonDocument& json);
std::string ToUtf8(const QString& text);
void WriteSecret(SettingsJsonWriter& writer, const std::optional<QString>& value);
std::optional<QString> ReadSecret(const SettingsJsonDocument& json);

// The integer range checks of the library's JSON codec, failing with SettingsJsonException.
template <std::integral T>
T IntegerFromJson(const SettingsJsonDocument& json)
{
    T value{};
    try {
        Veyra::Common::ValueCodec<T>::ReadJson(json, value, {});
    } catch (const Veyra::Common::JsonException& failure) {
        ThrowSettingsJson(failure.Message());
    }
    return value;
}

} // namespace SettingsJsonDetail

// Value codecs, one per stored value type.
template <typename T>
struct SettingsJsonCodec;

template <>
struct SettingsJsonCodec<bool> {
    static std::string Expected() { return "true or false"; }
    static void Write(SettingsJsonWriter& writer, bool value) { writer.Bool(value); }
    static bool Read(const SettingsJsonDocument& json)
    {
        if (!json.is_boolean()) {
            ThrowSettingsJson("The JSON value could not be converted to System.Boolean.");
        }
        return json.get<bool>();
    }
};

template <std::integral T>
requires(!std::is_same_v<T, bool>) struct SettingsJsonCodec<T> {
    static std::string Expected()
    {
        return "an integer from " + std::to_string(std::numeric_limits<T>::min()) + " to " +
               std::to_string(std::numeric_limits<T>::max());
    }
    static void Write(SettingsJsonWriter& writer, T value)
    {
        if constexpr (std::is_signed_v<T>) {
            writer.Int(value);
        } else {
            writer.UInt(value);
        }
    }
    static T Read(const SettingsJsonDocument& json) { return SettingsJsonDetail::IntegerFromJson<T>(json); }
};

template <>
struct SettingsJsonCodec<double> {
    static std::string Expected() { return "a finite number"; }
    static void Write(SettingsJsonWriter& writer, double value) { writer.Double(value); }
    static double Read(const SettingsJsonDocument& json);
};

template <>
struct SettingsJsonCodec<std::optional<QString>> {
    static std::string Expected() { return "a string or null"; }
    static void Write(SettingsJsonWriter& writer, const std::optional<QString>& value)
    {
        if (value) {
            writer.String(*value);
        } else {
            writer.Null();
        }
    }
    static std::optional<QString> Read(const SettingsJsonDocument& json)
    {
        if (json.is_null()) {
            return std::nullopt;
        }
        return SettingsJsonDetail::TextFromJson(json);
    }
};

template <>
struct SettingsJsonCodec<QString> {
    static std::string Expected() { return "a string"; }
    static void Write(SettingsJsonWriter& writer, const QString& value) { writer.String(value); }
    static QString Read(const SettingsJsonDocument& json) { return SettingsJsonDetail::TextFromJson(json); }
};

template <>
struct SettingsJsonCodec<Veyra::Common::DateTimeOffset> {
    static std::string Expected() { return "an ISO 8601 date-time string"; }
    static void Write(SettingsJsonWriter& writer, const Veyra::Common::DateTimeOffset& value)
    {
        writer.String(FormatSettingsDateTimeOffset(value));
    }
    static Veyra::Common::DateTimeOffset Read(const SettingsJsonDocument& json)
    {
        if (!json.is_string()) {
            ThrowSettingsJson("The JSON value could not be converted to System.DateTimeOffset.");
        }
        return ParseSettingsDateTimeOffset(json.get_ref<const std::string&>());
    }
};

// The invariant time-span text ("00:06:00", "1.02:03:04.5000000").
template <>
struct SettingsJsonCodec<Veyra::Common::TimeSpan> {
    static std::string Expected() { return "a time-span string"; }
    static void Write(SettingsJsonWriter& writer, const Veyra::Common::TimeSpan& value)
    {
        writer.String(value.ToString());
    }
    static Veyra::Common::TimeSpan Read(const SettingsJsonDocument& json)
    {
        if (!json.is_string()) {
            ThrowSettingsJson("The JSON value could not be converted to System.TimeSpan.");
        }
        try {
            return Veyra::Common::Detail::ParseJsonTimeSpan(json.get_ref<const std::string&>());
        } catch (const std::exception&) {
            ThrowSettingsJson("The JSON value could not be converted to System.TimeSpan.");
        }
    }
};

template <SettingsEnum E>
struct SettingsJsonCodec<E> {
    using U = std::underlying_type_t<E>;

    static std::string Expected()
    {
        return std::string("a member name of ") + std::string(SettingsEnumTraits<E>::TypeName) + " or an integer";
    }

    static void Write(SettingsJsonWriter& writer, E value)
    {
        if (const auto name = EnumMemberName(value)) {
            writer.String(*name);
        } else if constexpr (std::is_signed_v<U>) {
            writer.Int(static_cast<U>(value));
        } else {
            writer.UInt(static_cast<U>(value));
        }
    }

    static E Read(const SettingsJsonDocument& json)
    {
        if (json.is_string()) {
            if (const auto value = EnumFromName<E>(json.get_ref<const std::string&>())) {
                return *value;
            }
            ThrowSettingsJson(std::string("The JSON value is no member name of ") +
                              std::string(SettingsEnumTraits<E>::TypeName) + ".");
        }
        if (json.is_number_integer()) {
            const E value = static_cast<E>(SettingsJsonDetail::IntegerFromJson<U>(json));
            if (!EnumIsKept(value)) {
                throw SettingsOutOfRangeException(std::string("The JSON value is no value of ") +
                                                  std::string(SettingsEnumTraits<E>::TypeName) + ".");
            }
            return value;
        }
        ThrowSettingsJson(std::string("The JSON value could not be converted to ") +
                          std::string(SettingsEnumTraits<E>::TypeName) + ".");
    }

    // As a property name of a map.
    static std::string Key(E value)
    {
        if (const auto name = EnumMemberName(value)) {
            return std::string(*name);
        }
        return std::to_string(static_cast<U>(value));
    }
    static E FromKey(const std::string& key)
    {
        if (const auto value = EnumFromName<E>(key)) {
            return *value;
        }
        U number{};
        const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), number);
        if (error == std::errc() && end == key.data() + key.size() && !key.empty()) {
            if (!EnumIsKept(static_cast<E>(number))) {
                throw SettingsOutOfRangeException(std::string("The JSON property name is no value of ") +
                                                  std::string(SettingsEnumTraits<E>::TypeName) + ".");
            }
            return static_cast<E>(number);
        }
        ThrowSettingsJson(std::string("The JSON property name is no member name of ") +
                          std::string(SettingsEnumTraits<E>::TypeName) + ".");
    }
};

template <typename K>
struct SettingsJsonKey;

template <>
struct SettingsJsonKey<QString> {
    static std::string Expected() { return "a string"; }
    static std::string Key(const QString& key) { return SettingsJsonDetail::ToUtf8(key); }
    static QString FromKey(const std::string& key)
    {
        return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
    }
};

// Integer keys as their decimal text ("440").
template <std::integral T>
requires(!std::is_same_v<T, bool>) struct SettingsJsonKey<T> {
    static std::string Expected() { return "an integer"; }
    static std::string Key(T key) { return std::to_string(key); }
    static T FromKey(const std::string& key)
    {
        T value{};
        const char* end = key.data() + key.size();
        const auto [at, failure] = std::from_chars(key.data(), end, value);
        if (key.empty() || failure != std::errc() || at != end) {
            ThrowSettingsJson("The JSON property name '" + key + "' could not be converted to a number.");
        }
        return value;
    }
};

template <SettingsEnum E>
struct SettingsJsonKey<E> {
    static std::string Expected() { return SettingsJsonCodec<E>::Expected(); }
    static std::string Key(E key) { return SettingsJsonCodec<E>::Key(key); }
    static E FromKey(const std::string& key) { return SettingsJsonCodec<E>::FromKey(key); }
};

namespace SettingsJsonDetail {

// Reads one value with its codec; a failure is given the value's place and what it must hold.
template <typename Codec, typename F>
auto ReadInContext(std::string_view segment, F&& read) -> decltype(read())
{
    try {
        return read();
    } catch (SettingsJsonException& failure) {
        failure.AddMemberContext(segment, Codec::Expected());
        throw;
    }
}

inline std::string ElementSegment(std::size_t index)
{
    return "[" + std::to_string(index) + "]";
}

inline std::string KeySegment(const std::string& key)
{
    return "[\"" + key + "\"]";
}

} // namespace SettingsJsonDetail

template <typename T>
struct SettingsJsonCodec<std::shared_ptr<OrderedSet<T>>> {
    static std::string Expected() { return "an array or null"; }
    static void Write(SettingsJsonWriter& writer, const std::shared_ptr<OrderedSet<T>>& value)
    {
        if (!value) {
            writer.Null();
            return;
        }
        writer.StartArray();
        for (const T& item : *value) {
            SettingsJsonCodec<T>::Write(writer, item);
        }
        writer.EndArray();
    }
    static std::shared_ptr<OrderedSet<T>> Read(const SettingsJsonDocument& json)
    {
        if (json.is_null()) {
            return nullptr;
        }
        if (!json.is_array()) {
            ThrowSettingsJson("The JSON value could not be converted to a set.");
        }
        auto set = std::make_shared<OrderedSet<T>>();
        std::size_t index = 0;
        for (const auto& item : json) {
            const std::size_t at = index++;
            if constexpr (std::is_same_v<T, QString>) {
                // A set of names holds no null; a null element is left out.
                if (item.is_null()) {
                    continue;
                }
            }
            set->Add(SettingsJsonDetail::ReadInContext<SettingsJsonCodec<T>>(
                SettingsJsonDetail::ElementSegment(at), [&] { return SettingsJsonCodec<T>::Read(item); }));
        }
        return set;
    }
};

template <typename K, typename V>
struct SettingsJsonCodec<std::shared_ptr<OrderedMap<K, V>>> {
    static std::string Expected() { return "an object or null"; }
    static void Write(SettingsJsonWriter& writer, const std::shared_ptr<OrderedMap<K, V>>& value)
    {
        if (!value) {
            writer.Null();
            return;
        }
        writer.StartObject();
        for (const auto& [key, item] : *value) {
            writer.PropertyName(SettingsJsonKey<K>::Key(key));
            SettingsJsonCodec<V>::Write(writer, item);
        }
        writer.EndObject();
    }
    static std::shared_ptr<OrderedMap<K, V>> Read(const SettingsJsonDocument& json)
    {
        if (json.is_null()) {
            return nullptr;
        }
        if (!json.is_object()) {
            ThrowSettingsJson("The JSON value could not be converted to a dictionary.");
        }
        auto map = std::make_shared<OrderedMap<K, V>>();
        for (auto it = json.begin(); it != json.end(); ++it) {
            const std::string& key = it.key();
            const SettingsJsonDocument& item = it.value();
            const std::string segment = SettingsJsonDetail::KeySegment(key);
            auto mapKey = SettingsJsonDetail::ReadInContext<SettingsJsonKey<K>>(
                segment, [&] { return SettingsJsonKey<K>::FromKey(key); });
            map->Set(std::move(mapKey), SettingsJsonDetail::ReadInContext<SettingsJsonCodec<V>>(
                                            segment, [&] { return SettingsJsonCodec<V>::Read(item); }));
        }
        return map;
    }
};

// A list of records: an array of the records' objects, or null for an absent list.
template <SettingsRecord R>
struct SettingsJsonCodec<std::shared_ptr<std::vector<R>>> {
    static std::string Expected() { return std::string("an array of ") + std::string(R::TypeName) + " or null"; }
    static void Write(SettingsJsonWriter& writer, const std::shared_ptr<std::vector<R>>& value)
    {
        if (!value) {
            writer.Null();
            return;
        }
        writer.StartArray();
        for (const R& record : *value) {
            WriteSettingsRecord(writer, record);
        }
        writer.EndArray();
    }
    static std::shared_ptr<std::vector<R>> Read(const SettingsJsonDocument& json)
    {
        if (json.is_null()) {
            return nullptr;
        }
        if (!json.is_array()) {
            ThrowSettingsJson("The JSON value could not be converted to a list.");
        }
        auto list = std::make_shared<std::vector<R>>();
        list->reserve(json.size());
        std::size_t index = 0;
        for (const auto& item : json) {
            SettingsJsonDetail::ReadInContext<Element>(SettingsJsonDetail::ElementSegment(index++), [&] {
                // Every property the object lacks keeps the record's default.
                R record{};
                ReadSettingsRecord(item, record);
                list->push_back(std::move(record));
                return 0;
            });
        }
        return list;
    }

private:
    struct Element {
        static std::string Expected() { return std::string("an object (") + std::string(R::TypeName) + ")"; }
    };
};

template <SettingsRecord R>
struct SettingsJsonCodec<std::shared_ptr<R>> {
    static std::string Expected() { return std::string("an object (") + std::string(R::TypeName) + ") or null"; }
    static void Write(SettingsJsonWriter& writer, const std::shared_ptr<R>& value)
    {
        if (!value) {
            writer.Null();
        } else {
            WriteSettingsRecord(writer, *value);
        }
    }
    static std::shared_ptr<R> Read(const SettingsJsonDocument& json)
    {
        if (json.is_null()) {
            return nullptr;
        }
        auto record = std::make_shared<R>();
        ReadSettingsRecord(json, *record);
        return record;
    }
};

// The record as a JSON object of its fields, in order.
template <SettingsRecord R>
void WriteSettingsRecord(SettingsJsonWriter& writer, const R& record)
{
    writer.StartObject();
    Veyra::Common::ForEachField<R>([&](const auto& field) {
        if (!field.InJson) {
            return;
        }
        writer.PropertyName(field.Json);
        if constexpr (std::is_same_v<FieldMember<decltype(field)>, std::optional<QString>>) {
            if (IsSecretField(field)) {
                SettingsJsonDetail::WriteSecret(writer, field.Get(record));
                return;
            }
        }
        SettingsJsonCodec<FieldMember<decltype(field)>>::Write(writer, field.Get(record));
    });
    writer.EndObject();
}

template <SettingsRecord R>
void ReadSettingsRecord(const SettingsJsonDocument& json, R& record)
{
    if (!json.is_object()) {
        ThrowSettingsJson(std::string("The JSON value could not be converted to ") + std::string(R::TypeName) + ".");
    }
    for (auto it = json.begin(); it != json.end(); ++it) {
        const std::string& name = it.key();
        const SettingsJsonDocument& value = it.value();
        bool done = false;
        Veyra::Common::ForEachField<R>([&](const auto& field) {
            if (done || !field.InJson || field.Json != name) {
                return;
            }
            done = true;
            using Member = FieldMember<decltype(field)>;
            using Codec = SettingsJsonCodec<Member>;
            if constexpr (std::is_same_v<Member, std::optional<QString>>) {
                if (IsSecretField(field)) {
                    field.Get(record) = SettingsJsonDetail::ReadInContext<Codec>(
                        field.Json, [&] { return SettingsJsonDetail::ReadSecret(value); });
                    return;
                }
            }
            try {
                field.Get(record) =
                    SettingsJsonDetail::ReadInContext<Codec>(field.Json, [&] { return Codec::Read(value); });
            } catch (const SettingsOutOfRangeException&) {
                // A value of the right kind that the member may not hold: the member keeps its
                // default, and the reset is noted for the person.
                R fresh;
                field.Get(record) = std::move(field.Get(fresh));
                SettingsValueResets::Note(std::string(field.Json));
            }
        });
    }
}

} // namespace Veyra::Zentrix::Client
