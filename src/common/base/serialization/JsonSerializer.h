// SPDX-License-Identifier: GPL-3.0-or-later
// Entry points of the JSON form (nlohmann ordered_json, member order as declared). Malformed text,
// nesting beyond JsonOptions::MaxDepth and values of the wrong kind fail with JsonException; texts
// are UTF-8 and written unescaped except where JSON requires it.
#pragma once

#include "common/base/serialization/JsonCodecs.h"

#include <string>
#include <string_view>

namespace Veyra::Common {

class JsonSerializer
{
public:
    template <class T>
    static JsonValue ToJson(const T& value, const JsonOptions& options = {})
    {
        JsonValue json;
        ValueCodec<T>::WriteJson(json, value, options);
        return json;
    }

    template <class T>
    static std::string Serialize(const T& value, const JsonOptions& options = {})
    {
        return Dump(ToJson(value, options), options.Indent);
    }

    // A new value (records from their constructor defaults; properties missing from the text
    // keep them, unknown properties are skipped).
    template <class T>
    static T FromJson(const JsonValue& json, const JsonOptions& options = {})
    {
        T value{};
        Guard([&] { ValueCodec<T>::ReadJson(json, value, options); });
        return value;
    }

    // Members that T does not read are skipped while the text is read, never built.
    template <class T>
    static T Deserialize(std::string_view text, const JsonOptions& options = {})
    {
        return FromJson<T>(Parse(text, options, JsonReadFilterOf<T>(options)), options);
    }

    // Parses JSON text (no comments, no trailing commas) within the depth limit, all of it or
    // what the filter takes.
    static JsonValue Parse(std::string_view text, const JsonOptions& options = {});
    static JsonValue Parse(std::string_view text, const JsonOptions& options, const JsonReadFilter& filter);
    // Writes JSON text: one line for a negative indent, else indented by that many spaces; text
    // that is not well-formed UTF-8 fails.
    static std::string Dump(const JsonValue& json, int indent = -1);

private:
    // Runs a read, turning the System failures of value parsing into JsonException.
    template <class F>
    static void Guard(F&& read)
    {
        try {
            read();
        } catch (const JsonException&) {
            throw;
        } catch (const Exception& failure) {
            throw JsonException(failure.Message(), std::current_exception());
        }
    }
};

} // namespace Veyra::Common
