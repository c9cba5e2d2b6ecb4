// SPDX-License-Identifier: GPL-3.0-or-later
// JSON text in and out, with the depth limit enforced while parsing.
#include "common/base/serialization/JsonSerializer.h"

#include <fmt/format.h>

namespace Veyra::Common {

JsonValue JsonSerializer::Parse(std::string_view text, const JsonOptions& options)
{
    const int maxDepth = options.MaxDepth;
    const JsonValue::parser_callback_t limit = [maxDepth](int depth, JsonValue::parse_event_t event, JsonValue&) {
        if ((event == JsonValue::parse_event_t::object_start || event == JsonValue::parse_event_t::array_start) &&
            depth >= maxDepth)
            throw JsonException(fmt::format("The maximum configured depth of {} has been exceeded.", maxDepth));
        return true;
    };
    try {
        return JsonValue::parse(text.begin(), text.end(), limit, true, false);
    } catch (const nlohmann::json::exception& failure) {
        throw JsonException(failure.what());
    }
}

std::string JsonSerializer::Dump(const JsonValue& json, int indent)
{
    try {
        return json.dump(indent < 0 ? -1 : indent, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception& failure) {
        throw JsonException(failure.what());
    }
}

} // namespace Veyra::Common
