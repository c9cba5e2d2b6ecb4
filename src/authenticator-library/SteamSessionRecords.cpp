// SPDX-License-Identifier: GPL-3.0-or-later
#include "authenticator-library/SteamSessionRecords.h"

#include "authenticator-library/JsonText.h"

#include "common/base/system/Base64Extensions.h"
#include "common/base/system/Exceptions.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

#include <algorithm>
#include <climits>

namespace Veyra::Zentrix::Models {

using Json = nlohmann::ordered_json;
using Veyra::Common::FormatException;

namespace {

std::optional<std::string> SessionString(const Json& j, const char* name)
{
    if (j.is_null())
        return std::nullopt;
    if (!j.is_string())
        throw FormatException(std::string("The session's \"") + name + "\" is not a string.");
    return j.get<std::string>();
}

} // namespace

SteamSession::~SteamSession()
{
    VovOzoz::JsonText::Wipe(AccessToken);
    VovOzoz::JsonText::Wipe(RefreshToken);
}

std::string SteamSession::ToJson() const
{
    Json j;
    j["steamid"] = SteamID;
    j["access_token"] = VovOzoz::JsonText::StringOrNull(AccessToken);
    j["refresh_token"] = VovOzoz::JsonText::StringOrNull(RefreshToken);
    j["sessionid"] = VovOzoz::JsonText::StringOrNull(SessionID);
    return j.dump();
}

SteamSession SteamSession::FromJson(std::string_view text)
{
    if (text.empty())
        throw Veyra::Common::ArgumentNullException("json");
    const auto json = VovOzoz::JsonText::ParseOrThrow(text, "The session text is not valid JSON.",
                                                      "The session text is nested too deeply.");
    if (json.is_null())
        throw Veyra::Common::ArgumentNullException("session");
    if (!json.is_object())
        throw FormatException("The session text is not a JSON object.");
    SteamSession session;
    for (const auto& [key, value] : json.items()) {
        if (key == "steamid") {
            if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<std::int64_t>() >= 0))
                throw FormatException("The session's \"steamid\" is not a number.");
            session.SteamID = value.get<std::uint64_t>();
        } else if (key == "access_token") {
            session.AccessToken = SessionString(value, "access_token");
        } else if (key == "refresh_token") {
            session.RefreshToken = SessionString(value, "refresh_token");
        } else if (key == "sessionid") {
            session.SessionID = SessionString(value, "sessionid");
        }
    }
    return session;
}

std::int64_t TokenExpiry(std::string_view token)
{
    const auto first = token.find('.');
    if (first == std::string_view::npos)
        throw FormatException("The token has no payload part.");
    auto payload = token.substr(first + 1);
    if (const auto second = payload.find('.'); second != std::string_view::npos)
        payload = payload.substr(0, second);
    std::string base64(payload);
    for (auto& c : base64) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
    }
    while (base64.size() % 4 != 0)
        base64.push_back('=');
    std::vector<std::byte> bytes;
    try {
        bytes = Veyra::Common::Base64Extensions::Base64DecodeToByteArray(base64);
    } catch (const std::exception&) {
        throw FormatException("The token's payload is not Base64url text.");
    }
    const auto* begin = reinterpret_cast<const char*>(bytes.data());
    const auto json = VovOzoz::JsonText::ParseOrDiscarded(std::string_view(begin, bytes.size()));
    if (json.is_discarded() || !json.is_object())
        throw FormatException("The token's payload is not a JSON object.");
    const auto it = json.find("exp");
    if (it == json.end())
        return 0;
    if (!it->is_number_integer())
        throw FormatException("The token's \"exp\" is not a number.");
    return it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)
               ? INT64_MAX
               : it->get<std::int64_t>();
}

bool IsTokenExpired(const std::optional<std::string>& token, std::int64_t nowUnixSeconds)
{
    if (!token || token->empty())
        return true;
    return TokenExpiry(*token) < nowUnixSeconds;
}

std::string ConfirmationPoller::ToString() const
{
    if (Duration == 0)
        return "null";
    Json json = Json::object();
    json["duration"] = Duration;
    json["action"] = static_cast<std::int32_t>(Action);
    if (Ids)
        json["ids"] = *Ids;
    return json.dump();
}

ConfirmationPoller ConfirmationPoller::Parse(std::string_view text)
{
    ConfirmationPoller poller;
    const auto json = VovOzoz::JsonText::ParseOrDiscarded(text);
    if (json.is_discarded() || !json.is_object())
        return poller;
    const auto integer = [&json](const char* name) -> std::optional<std::int32_t> {
        const auto member = json.find(name);
        if (member == json.end() || !member->is_number_integer())
            return std::nullopt;
        const auto value = member->get<std::int64_t>();
        if (value < INT32_MIN || value > INT32_MAX)
            return std::nullopt;
        return static_cast<std::int32_t>(value);
    };
    poller.Duration = std::max<std::int32_t>(0, integer("duration").value_or(0));
    const auto action = integer("action").value_or(0);
    if (action >= 0 && action <= static_cast<std::int32_t>(PollerAction::SilentAutoConfirm))
        poller.Action = static_cast<PollerAction>(action);
    if (const auto ids = json.find("ids"); ids != json.end() && ids->is_array()) {
        poller.Ids.emplace();
        for (const auto& id : *ids)
            if (id.is_string())
                poller.Ids->push_back(id.get<std::string>());
    }
    return poller;
}

} // namespace Veyra::Zentrix::Models
