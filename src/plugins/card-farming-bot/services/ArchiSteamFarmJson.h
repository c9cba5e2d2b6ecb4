// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON encoding of the bot program's records (BotRecords.h). Reading is lenient the way the
// bot program writes and users edit its files: member names match in any letter case, comments
// and a trailing comma are accepted, numbers may come as strings, enumerations as numbers or
// member names. It is strict where values would be wrong: a number out of its field's range, an
// unknown enumeration name, a missing required member or a null where none is allowed fail with
// BotJsonException. Writing gives every field in its record's order (secrets excepted, see
// BotRecords.h), then the unknown members a configuration record kept.
//
// Nesting deeper than MaxDepth and texts above MaxInputBytes are refused before parsing, so a
// hostile reply or file can neither exhaust the stack nor the memory. Thread-safe.
#pragma once

#include "plugins/card-farming-bot/services/BotRecords.h"

#include <charconv>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace ArchiSteamFarm {

class BotJsonException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class ArchiSteamFarmJson
{
public:
    static constexpr int MaxDepth = 128;
    static constexpr std::size_t MaxInputBytes = 32 * 1024 * 1024;

    // The first top-level JSON value of the text (further values are ignored), or nothing when
    // the text holds none. Comments and trailing commas are accepted. BotJsonException otherwise.
    static std::optional<Json> ParseFirstValue(std::string_view text);

    template <class T>
    static T Read(const Json& json);
    template <class T>
    static Json Write(const T& value);

    // A record from a whole text (a file): nothing for a text without a JSON value.
    template <class T>
    static std::optional<T> Deserialize(std::string_view text)
    {
        std::optional<Json> json = ParseFirstValue(text);
        if (!json || json->is_null()) {
            return std::nullopt;
        }
        return Read<T>(*json);
    }
    template <class T>
    static std::string Serialize(const T& value)
    {
        return Write(value).dump(-1, ' ', false, Json::error_handler_t::replace);
    }

    // Where the records log what reading tolerates (an unparsable identifier text). Without a
    // sink nothing is logged.
    static void SetErrorSink(std::function<void(const std::string&)> sink);
    static void LogError(const std::string& message);

    // Time spans in the constant form [-][d.]hh:mm:ss[.fffffff].
    static std::optional<BotTimeSpan> ParseTimeSpan(std::string_view text);
    static std::string FormatTimeSpan(BotTimeSpan span);
};

namespace JsonDetail {

template <class T>
concept Record = requires(T& r)
{
    T::Visit(r, [](const char*, auto&, unsigned = 0) {});
};

template <class T>
struct IsOptional : std::false_type {
};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
};

[[noreturn]] void Fail(const std::string& message);
bool EqualsIgnoringCase(std::string_view a, std::string_view b) noexcept;
std::uint64_t ParseSteamIdText(std::string_view text, bool& ok) noexcept;

template <class T>
void ReadValue(const Json& j, T& out, const char* name);
template <class T>
Json WriteValue(const T& value);

template <std::integral T>
T ReadInteger(const Json& j, const char* name)
{
    if (j.is_string()) {
        const std::string& text = j.get_ref<const std::string&>();
        T value{};
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
            Fail(std::string("The value of ") + name + " is not a number that fits.");
        }
        return value;
    }
    if (j.is_number_unsigned()) {
        const auto v = j.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            Fail(std::string("The value of ") + name + " is out of range.");
        }
        return static_cast<T>(v);
    }
    if (j.is_number_integer()) {
        const auto v = j.get<std::int64_t>();
        if constexpr (std::is_unsigned_v<T>) {
            if (v < 0 || static_cast<std::uint64_t>(v) > std::numeric_limits<T>::max()) {
                Fail(std::string("The value of ") + name + " is out of range.");
            }
        } else {
            if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) {
                Fail(std::string("The value of ") + name + " is out of range.");
            }
        }
        return static_cast<T>(v);
    }
    Fail(std::string("The value of ") + name + " is not an integer.");
}

template <class E>
E ReadEnum(const Json& j, const char* name)
{
    using U = std::underlying_type_t<E>;
    if (j.is_string()) {
        const std::string& text = j.get_ref<const std::string&>();
        for (const auto& member : EnumTraits<E>::Members()) {
            if (EqualsIgnoringCase(member.Name, text)) {
                return member.Value;
            }
        }
        U value{};
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
            Fail(std::string("The value of ") + name + " is not a member of its enumeration.");
        }
        return static_cast<E>(value);
    }
    return static_cast<E>(ReadInteger<U>(j, name));
}

template <class R>
void ReadRecord(const Json& j, R& record, const char* name)
{
    if (!j.is_object()) {
        Fail(std::string("The value of ") + name + " is not an object.");
    }
    constexpr std::size_t MaxFields = 64;
    bool seen[MaxFields] = {};
    for (const auto& item : j.items()) {
        // Named copies, not structured bindings: lambdas may not capture those before C++20's
        // later revisions (clang 14).
        const std::string& key = item.key();
        const Json& value = item.value();
        bool known = false;
        std::size_t index = 0;
        R::Visit(record, [&](const char* field, auto& target, unsigned flags = 0) {
            const std::size_t i = index++;
            if (known || !EqualsIgnoringCase(field, key)) {
                return;
            }
            known = true;
            seen[i] = true;
            if (value.is_null() && (flags & NullRejected)) {
                Fail(std::string(field) + " must not be null.");
            }
            ReadValue(value, target, field);
        });
        if (!known) {
            if constexpr (requires { R::KeepsUnknownMembers; }) {
                if (!record.AdditionalProperties) {
                    record.AdditionalProperties = Json::object();
                }
                (*record.AdditionalProperties)[key] = value;
            }
        }
    }
    std::size_t index = 0;
    R::Visit(record, [&](const char* field, auto&, unsigned flags = 0) {
        if ((flags & Required) && !seen[index]) {
            Fail(std::string("The required member ") + field + " is missing.");
        }
        ++index;
    });
}

template <class R>
Json WriteRecord(const R& record)
{
    Json j = Json::object();
    R::Visit(record, [&](const char* field, const auto& value, unsigned flags = 0) {
        if (!(flags & NeverWritten)) {
            j[field] = WriteValue(value);
        }
    });
    if constexpr (requires { R::KeepsUnknownMembers; }) {
        if (record.AdditionalProperties) {
            for (const auto& [key, value] : record.AdditionalProperties->items()) {
                if (!j.contains(key)) {
                    j[key] = value;
                }
            }
        }
    }
    return j;
}

template <class T>
void ReadValue(const Json& j, T& out, const char* name)
{
    if constexpr (IsOptional<T>::value) {
        if (j.is_null()) {
            out.reset();
        } else {
            typename T::value_type value{};
            ReadValue(j, value, name);
            out = std::move(value);
        }
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean()) {
            Fail(std::string("The value of ") + name + " is not a boolean.");
        }
        out = j.get<bool>();
    } else if constexpr (std::is_enum_v<T>) {
        out = ReadEnum<T>(j, name);
    } else if constexpr (std::is_integral_v<T>) {
        out = ReadInteger<T>(j, name);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (j.is_string()) {
            const std::string& text = j.get_ref<const std::string&>();
            T value{};
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
                Fail(std::string("The value of ") + name + " is not a number.");
            }
            out = value;
        } else if (j.is_number()) {
            out = j.get<T>();
        } else {
            Fail(std::string("The value of ") + name + " is not a number.");
        }
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!j.is_string()) {
            Fail(std::string("The value of ") + name + " is not a string.");
        }
        out = j.get<std::string>();
    } else if constexpr (std::is_same_v<T, Json>) {
        out = j;
    } else if constexpr (std::is_same_v<T, BotTimeSpan>) {
        if (!j.is_string()) {
            Fail(std::string("The value of ") + name + " is not a time span.");
        }
        const auto span = ArchiSteamFarmJson::ParseTimeSpan(j.get_ref<const std::string&>());
        if (!span) {
            Fail(std::string("The value of ") + name + " is not a time span.");
        }
        out = *span;
    } else if constexpr (std::is_same_v<T, SteamIdText>) {
        if (!j.is_string()) {
            Fail(std::string("The value of ") + name + " is not a string.");
        }
        bool ok = false;
        const std::uint64_t value = ParseSteamIdText(j.get_ref<const std::string&>(), ok);
        if (ok) {
            *out.Target = value;
        } else {
            ArchiSteamFarmJson::LogError(std::string(out.PropertyName) + "() " + out.PropertyName + " is invalid!");
        }
    } else if constexpr (requires {
                             typename T::key_type;
                             typename T::mapped_type;
                         }) {
        if (!j.is_object()) {
            Fail(std::string("The value of ") + name + " is not an object.");
        }
        out.clear();
        for (const auto& [key, value] : j.items()) {
            typename T::key_type k{};
            if constexpr (std::is_same_v<typename T::key_type, std::string>) {
                k = key;
            } else {
                k = ReadInteger<typename T::key_type>(Json(key), name);
            }
            typename T::mapped_type v{};
            ReadValue(value, v, name);
            out[k] = std::move(v);
        }
    } else if constexpr (requires { typename T::key_type; }) {
        if (!j.is_array()) {
            Fail(std::string("The value of ") + name + " is not an array.");
        }
        out.clear();
        for (const auto& item : j) {
            typename T::key_type v{};
            ReadValue(item, v, name);
            out.insert(std::move(v));
        }
    } else if constexpr (requires { typename T::value_type; }) {
        if (!j.is_array()) {
            Fail(std::string("The value of ") + name + " is not an array.");
        }
        out.clear();
        for (const auto& item : j) {
            typename T::value_type v{};
            ReadValue(item, v, name);
            out.push_back(std::move(v));
        }
    } else {
        static_assert(Record<T>, "no JSON form for this type");
        out = T{};
        ReadRecord(j, out, name);
    }
}

template <class T>
Json WriteValue(const T& value)
{
    if constexpr (IsOptional<T>::value) {
        return value ? WriteValue(*value) : Json(nullptr);
    } else if constexpr (std::is_enum_v<T>) {
        return Json(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        return Json(static_cast<unsigned>(value));
    } else if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string> || std::is_same_v<T, Json>) {
        return Json(value);
    } else if constexpr (std::is_same_v<T, BotTimeSpan>) {
        return Json(ArchiSteamFarmJson::FormatTimeSpan(value));
    } else if constexpr (std::is_same_v<T, SteamIdText>) {
        return Json(std::to_string(*value.Target));
    } else if constexpr (requires {
                             typename T::key_type;
                             typename T::mapped_type;
                         }) {
        Json j = Json::object();
        for (const auto& [k, v] : value) {
            if constexpr (std::is_same_v<typename T::key_type, std::string>) {
                j[k] = WriteValue(v);
            } else {
                j[std::to_string(k)] = WriteValue(v);
            }
        }
        return j;
    } else if constexpr (requires { typename T::value_type; }) {
        Json j = Json::array();
        for (const auto& v : value) {
            j.push_back(WriteValue(v));
        }
        return j;
    } else {
        static_assert(Record<T>, "no JSON form for this type");
        return WriteRecord(value);
    }
}

} // namespace JsonDetail

template <class T>
T ArchiSteamFarmJson::Read(const Json& json)
{
    T value{};
    JsonDetail::ReadValue(json, value, "value");
    return value;
}

template <class T>
Json ArchiSteamFarmJson::Write(const T& value)
{
    return JsonDetail::WriteValue(value);
}

// The "IPC.config" form: {"Kestrel":{"Endpoints":{"Http":{"Url":"<address>"}}}}.
Json IPCConfigJson(const std::string& url);

} // namespace ArchiSteamFarm
