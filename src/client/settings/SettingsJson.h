// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON form of settings records, driven by their field lists.
//
// Writing: indented with two spaces per level and "\n" line breaks; a property as `"Name": value`;
// empty containers as `{}` and `[]`; every field in field-list order, null and default values
// included; only the quotation mark, the reverse solidus and control characters escaped (all
// other text written as itself); doubles in the shortest form that reads back to the same value
// (the .NET "R" form: "0.8", "150", "1E+15", "1E-05"); enumerations as member names (a value
// without a member as its number); date-times with offset as ISO 8601 ("0001-01-01T00:00:00+00:00",
// with only the fraction digits the value needs).
//
// Reading: strict JSON (no comments, no trailing commas, nesting up to 64 levels); names
// matched case-sensitively; unknown names skipped; a missing name keeps the constructor's value;
// enumerations from a member name or an integer; JSON null for a flag, number, enumeration or
// date-time is a failure. Every failure is a SettingsJsonException.
#pragma once

#include "settings/SettingsCollections.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsFields.h"

#include "serialization/SerializationExceptions.h"
#include "serialization/ValueCodecs.h"
#include "system/DateTimeOffset.h"
#include "system/Exceptions.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <charconv>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Veyra::Zentrix::Client {

using SettingsJsonDocument = nlohmann::ordered_json;

// A settings text that is not valid JSON, or JSON that does not fit the record.
class SettingsJsonException : public Veyra::Common::Exception {
public:
    explicit SettingsJsonException(std::string message);
    std::string_view TypeFullName() const noexcept override;
};

// Protects the secret fields (the proxy password) in the settings files. Installed by the host
// at start-up; used from any thread.
class ISettingsSecretProtector {
public:
    virtual ~ISettingsSecretProtector() = default;
    // The protected form of the secret's UTF-8 bytes.
    virtual QByteArray Protect(const QByteArray& plain) = 0;
    // The secret's UTF-8 bytes, or nothing when the bytes are no protected form that this user
    // on this machine can open.
    virtual std::optional<QByteArray> Unprotect(const QByteArray& protectedBytes) = 0;
};

// Null uninstalls. Without a protector a secret is written as null (never in clear) and a stored
// value is read as the secret itself, so the host installs it before it loads a settings class
// with a secret: a protected value read without it would be taken for the secret and sealed
// again at the next save.
void SetSettingsSecretProtector(std::shared_ptr<ISettingsSecretProtector> protector);
std::shared_ptr<ISettingsSecretProtector> GetSettingsSecretProtector();

// File: the form stored on disk (secrets protected). Comparison: a deterministic form with the
// secrets in clear, used only in memory to tell whether two records hold the same settings.
enum class SettingsJsonMode { File, Comparison };

class SettingsJsonWriter {
public:
    explicit SettingsJsonWriter(SettingsJsonMode mode = SettingsJsonMode::File) : mode_(mode) {}

    SettingsJsonMode Mode() const noexcept { return mode_; }

    void StartObject();
    void EndObject();
    void StartArray();
    void EndArray();
    void PropertyName(std::string_view utf8);
    void String(std::string_view utf8);
    void String(const QString& text);
    void Null();
    void Bool(bool value);
    void Int(std::int64_t value);
    void UInt(std::uint64_t value);
    // Fails with SettingsJsonException for NaN and infinities, which JSON cannot hold.
    void Double(double value);

    const std::string& Output() const noexcept { return out_; }
    std::string TakeOutput() { return std::move(out_); }

private:
    struct Frame {
        bool Array;
        std::size_t Count;
    };
    void BeforeValue();
    void NewLine();
    void Escaped(std::string_view utf8);

    SettingsJsonMode mode_;
    std::vector<Frame> stack_;
    bool afterName_ = false;
    std::string out_;
};

// The .NET shortest round-trip text of a finite double.
std::string FormatSettingsDouble(double value);
// "yyyy-MM-ddTHH:mm:ss[.fffffff]±HH:mm", fraction digits trimmed.
std::string FormatSettingsDateTimeOffset(const Veyra::Common::DateTimeOffset& value);
// ISO 8601: a date, optionally "T" with hours and minutes, seconds and a fraction, and "Z" or an
// offset "±HH" / "±HH:mm"; without an offset the local zone's. SettingsJsonException otherwise.
Veyra::Common::DateTimeOffset ParseSettingsDateTimeOffset(std::string_view text);

// Strict parse of a whole text (a leading UTF-8 byte-order mark is skipped).
SettingsJsonDocument ParseSettingsJson(std::string_view utf8);

[[noreturn]] void ThrowSettingsJson(std::string message);

namespace SettingsJsonDetail {

QString TextFromJson(const SettingsJsonDocument& json);
std::string ToUtf8(const QString& text);
void WriteSecret(SettingsJsonWriter& writer, const std::optional<QString>& value);
std::optional<QString> ReadSecret(const SettingsJsonDocument& json);

// The integer range checks of the library's JSON codec, failing with SettingsJsonException.
template <std::integral T>
T IntegerFromJson(const SettingsJsonDocument& json)
{
    T value {};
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
    requires(!std::is_same_v<T, bool>)
struct SettingsJsonCodec<T> {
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
    static void Write(SettingsJsonWriter& writer, double value) { writer.Double(value); }
    static double Read(const SettingsJsonDocument& json);
};

template <>
struct SettingsJsonCodec<std::optional<QString>> {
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
    static void Write(SettingsJsonWriter& writer, const QString& value) { writer.String(value); }
    static QString Read(const SettingsJsonDocument& json) { return SettingsJsonDetail::TextFromJson(json); }
};

template <>
struct SettingsJsonCodec<Veyra::Common::DateTimeOffset> {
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

template <SettingsEnum E>
struct SettingsJsonCodec<E> {
    using U = std::underlying_type_t<E>;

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
            return static_cast<E>(SettingsJsonDetail::IntegerFromJson<U>(json));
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
    static std::string Key(const QString& key) { return SettingsJsonDetail::ToUtf8(key); }
    static QString FromKey(const std::string& key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }
};

template <SettingsEnum E>
struct SettingsJsonKey<E> {
    static std::string Key(E key) { return SettingsJsonCodec<E>::Key(key); }
    static E FromKey(const std::string& key) { return SettingsJsonCodec<E>::FromKey(key); }
};

template <SettingsRecord R>
void WriteSettingsRecord(SettingsJsonWriter& writer, const R& record);
template <SettingsRecord R>
void ReadSettingsRecord(const SettingsJsonDocument& json, R& record);

template <typename T>
struct SettingsJsonCodec<std::shared_ptr<OrderedSet<T>>> {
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
        for (const auto& item : json) {
            if constexpr (std::is_same_v<T, QString>) {
                // A set of names holds no null; a null element is left out.
                if (item.is_null()) {
                    continue;
                }
            }
            set->Add(SettingsJsonCodec<T>::Read(item));
        }
        return set;
    }
};

template <typename K, typename V>
struct SettingsJsonCodec<std::shared_ptr<OrderedMap<K, V>>> {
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
        for (const auto& [key, item] : json.items()) {
            map->Set(SettingsJsonKey<K>::FromKey(key), SettingsJsonCodec<V>::Read(item));
        }
        return map;
    }
};

template <SettingsRecord R>
struct SettingsJsonCodec<std::shared_ptr<R>> {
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

// Assigns every field named in the JSON object; the others keep their values.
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
            if constexpr (std::is_same_v<Member, std::optional<QString>>) {
                if (IsSecretField(field)) {
                    field.Get(record) = SettingsJsonDetail::ReadSecret(value);
                    return;
                }
            }
            field.Get(record) = SettingsJsonCodec<Member>::Read(value);
        });
    }
}

} // namespace Veyra::Zentrix::Client
