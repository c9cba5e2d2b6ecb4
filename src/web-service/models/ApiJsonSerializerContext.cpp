// SPDX-License-Identifier: GPL-3.0-or-later
// The web service's JSON options and its escaping writer.
#include "web-service/models/ApiJsonSerializerContext.h"

#include "common/base/serialization/SerializationExceptions.h"

#include <nlohmann/json.hpp>

namespace Veyra::Zentrix::WebService {

const Common::JsonOptions& ApiJsonSerializerContext::Default() noexcept
{
    static const Common::JsonOptions options;
    return options;
}

const Common::JsonOptions& ApiJsonSerializerContext::CaseInsensitive() noexcept
{
    static const Common::JsonOptions options = [] {
        Common::JsonOptions o;
        o.CaseInsensitive = true;
        return o;
    }();
    return options;
}

std::string ApiJsonSerializerContext::Escaped(const Common::JsonValue& json)
{
    std::string ascii;
    try {
        ascii = json.dump(-1, ' ', true);
    } catch (const nlohmann::json::exception& failure) {
        throw Common::JsonException(failure.what());
    }
    // The library escapes beyond ASCII in lower case; the HTML-sensitive characters it leaves.
    std::string text;
    text.reserve(ascii.size());
    bool inString = false;
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        const char c = ascii[i];
        if (!inString) {
            inString = c == '"';
            text += c;
            continue;
        }
        if (c == '\\') {
            text += c;
            const char next = ascii[++i];
            text += next;
            if (next == 'u') {
                for (int k = 0; k < 4; ++k) {
                    const char digit = ascii[++i];
                    text += digit >= 'a' && digit <= 'f' ? static_cast<char>(digit - 'a' + 'A') : digit;
                }
            }
        } else if (c == '"') {
            inString = false;
            text += c;
        } else if (c == '<' || c == '>' || c == '&' || c == '\'' || c == '+' || c == '`') {
            static constexpr char digits[] = "0123456789ABCDEF";
            text += "\\u00";
            text += digits[(c >> 4) & 0xf];
            text += digits[c & 0xf];
        } else {
            text += c;
        }
    }
    return text;
}

} // namespace Veyra::Zentrix::WebService
