// SPDX-License-Identifier: GPL-3.0-or-later
// The small JSON answer of the local sign-in callback: whether the step succeeded and a message.
// Written as {"State":<bool>,"Msg":<string or null>} in that order, compact.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Veyra::Zentrix::WebService {

struct WebResponseDTO {
    bool State = false;
    std::optional<std::string> Msg = std::string();

    // {"State":false,"Msg":"x"}; a missing Msg is written as null.
    std::string ToJson() const;
    // Reads an object with either member (a missing one keeps its default, a null Msg is none);
    // text that is not a JSON object, or members of the wrong type, raise FormatException.
    static WebResponseDTO FromJson(std::string_view json);
};

} // namespace Veyra::Zentrix::WebService
