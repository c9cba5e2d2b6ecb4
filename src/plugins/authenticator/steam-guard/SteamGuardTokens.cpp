// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/steam-guard/SteamGuardTokens.h"

#include <QByteArray>

#include "authenticator-library/JsonText.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <limits>

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

namespace {

bool IsBlankToken(std::string_view text)
{
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f')
            return false;
    return true;
}

std::optional<nlohmann::json> TokenPayload(std::string_view token)
{
    std::string_view parts[3];
    std::size_t count = 0, start = 0;
    for (std::size_t i = 0; i <= token.size(); ++i) {
        if (i == token.size() || token[i] == '.') {
            if (count == 3)
                return std::nullopt;
            parts[count++] = token.substr(start, i - start);
            start = i + 1;
        }
    }
    if (count != 3 || parts[0].empty() || parts[2].empty())
        return std::nullopt;
    std::string middle(parts[1]);
    for (char& c : middle) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
    }
    while (middle.size() % 4 != 0)
        middle.push_back('=');
    const auto decoded =
        QByteArray::fromBase64Encoding(QByteArray::fromStdString(middle), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    auto json = VovOzoz::JsonText::ParseOrDiscarded<nlohmann::json>(
        std::string_view(decoded.decoded.constData(), static_cast<std::size_t>(decoded.decoded.size())));
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    return json;
}

} // namespace

SteamTokenVerdict CheckSteamToken(std::string_view token, std::uint64_t steamId64, bool refreshToken,
                                  SteamTokenAudience audience, std::int64_t nowUnixSeconds)
{
    if (token.empty() || IsBlankToken(token))
        return {};
    const auto payload = TokenPayload(token);
    if (!payload)
        return {};
    const auto sub = payload->find("sub");
    if (sub == payload->end() || !sub->is_string() || sub->get<std::string>() != std::to_string(steamId64))
        return {};
    const auto exp = payload->find("exp");
    if (exp == payload->end() || !exp->is_number_integer())
        return {};
    if (exp->is_number_unsigned() &&
        exp->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return {};
    if (exp->get<std::int64_t>() <= nowUnixSeconds)
        return {};
    const auto aud = payload->find("aud");
    if (aud == payload->end() || !aud->is_array())
        return {};
    bool web = false, mobile = false, derive = false;
    for (const auto& element : *aud) {
        if (!element.is_string())
            return {};
        const auto& text = element.get_ref<const std::string&>();
        web = web || text == "web";
        mobile = mobile || text == "mobile";
        derive = derive || text == "derive";
    }
    if (derive != refreshToken)
        return {};
    const bool serves = audience == SteamTokenAudience::Mobile ? mobile : (web || (refreshToken && mobile));
    if (!serves)
        return {};
    return {true, mobile ? SteamTokenPlatform::Mobile : SteamTokenPlatform::Browser};
}

std::int64_t SystemUnixSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
