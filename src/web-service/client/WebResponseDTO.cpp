// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/client/WebResponseDTO.h"

#include "common/base/serialization/JsonReader.h"
#include "common/base/system/Exceptions.h"

#include <nlohmann/json.hpp>

namespace Veyra::Zentrix::WebService {

std::string WebResponseDTO::ToJson() const
{
    nlohmann::ordered_json json;
    json["State"] = State;
    json["Msg"] = Msg ? nlohmann::ordered_json(*Msg) : nlohmann::ordered_json(nullptr);
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

WebResponseDTO WebResponseDTO::FromJson(std::string_view text)
{
    const nlohmann::json json = Common::ParseJsonWithinOrDiscarded<nlohmann::json>(text, Common::JsonReadDepth);
    if (!json.is_object()) {
        throw Common::FormatException("The web response is not a JSON object.");
    }
    WebResponseDTO value;
    if (const auto state = json.find("State"); state != json.end()) {
        if (!state->is_boolean()) {
            throw Common::FormatException("The web response's State is not a boolean.");
        }
        value.State = state->get<bool>();
    }
    if (const auto msg = json.find("Msg"); msg != json.end()) {
        if (msg->is_null()) {
            value.Msg.reset();
        } else if (msg->is_string()) {
            value.Msg = msg->get<std::string>();
        } else {
            throw Common::FormatException("The web response's Msg is not a string.");
        }
    }
    return value;
}

} // namespace Veyra::Zentrix::WebService
