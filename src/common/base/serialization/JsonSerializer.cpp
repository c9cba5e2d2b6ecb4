// SPDX-License-Identifier: GPL-3.0-or-later
// JSON text in and out, with the depth limit enforced while parsing (JsonReader.h).
#include "common/base/serialization/JsonSerializer.h"

#include "common/base/serialization/JsonReader.h"

#include <fmt/format.h>

namespace Veyra::Common {

// Turns JSON text into values and back: both parsing overloads hand the text and the configured
// depth limit to ParseJsonWithin, and library failures while dumping leave as JsonException.
std::string JsonDepthMessage(int limit)
{
    return fmt::format("The maximum configured depth of {} has been exceeded.", limit);
}

JsonDepthException::JsonDepthException(int limit) : JsonException(JsonDepthMessage(limit)) {}

JsonValue JsonSerializer::Parse(std::string_view text, const JsonOptions& options)
{
    return ParseJsonWithin<JsonValue>(text, options.MaxDepth);
}

JsonValue JsonSerializer::Parse(std::string_view text, const JsonOptions& options, const JsonReadFilter& filter)
{
    return ParseJsonWithin<JsonValue>(text, options.MaxDepth, JsonComments::Refused, filter);
}

std::string JsonSerializer::Dump(const JsonValue& json, int indent)
{
    try {
        // Any negative indent becomes -1, the library's one-line form, while 0 still breaks lines
        // without indenting; the strict handler throws on ill-formed UTF-8 instead of replacing
        // it.
        return json.dump(indent < 0 ? -1 : indent, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception& failure) {
        throw JsonException(failure.what());
    }
}

} // namespace Veyra::Common
