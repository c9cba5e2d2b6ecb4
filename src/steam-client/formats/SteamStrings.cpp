// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/formats/SteamStrings.h"

#include "common/base/system/Exceptions.h"

#include <vector>

namespace Veyra::SteamClient::SteamStrings {

namespace {

struct Row {
    std::string_view key;
    std::string_view english;
    std::string_view neutral;
};

constexpr Row kRows[] = {
#include "SteamStringsTable.inc"
};

bool IsEnglish(std::string_view culture) noexcept
{
    return culture.size() >= 2 && (culture[0] == 'e' || culture[0] == 'E') &&
           (culture[1] == 'n' || culture[1] == 'N') && (culture.size() == 2 || culture[2] == '-' || culture[2] == '_');
}

} // namespace

std::string Get(std::string_view key, std::string_view culture)
{
    for (const Row& row : kRows)
        if (row.key == key)
            return std::string(IsEnglish(culture) ? row.english : row.neutral);
    throw Common::InvalidOperationException("Missing Steam resource: " + std::string(key));
}

std::string Format(std::string_view key, std::string_view culture, std::initializer_list<std::string_view> arguments)
{
    const std::string text = Get(key, culture);
    const std::vector<std::string_view> args(arguments);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') {
            const std::size_t close = text.find('}', i);
            if (close != std::string::npos && close > i + 1) {
                std::size_t index = 0;
                bool digits = true;
                for (std::size_t j = i + 1; j < close; ++j) {
                    digits = digits && text[j] >= '0' && text[j] <= '9';
                    index = index * 10 + static_cast<std::size_t>(text[j] - '0');
                }
                if (digits && index < args.size()) {
                    out += args[index];
                    i = close;
                    continue;
                }
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

} // namespace Veyra::SteamClient::SteamStrings
