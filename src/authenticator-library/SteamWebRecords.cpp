// SPDX-License-Identifier: GPL-3.0-or-later
#include "authenticator-library/SteamWebRecords.h"

#include "authenticator-library/Errors.h"

#include "system/Exceptions.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

#include <charconv>
#include <limits>

namespace Veyra::Zentrix::Models {

using Json = nlohmann::ordered_json;
using Veyra::Common::FormatException;

namespace {

Json WebParse(std::string_view text)
{
    auto json = Json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded())
        throw FormatException("The Steam reply is not valid JSON.");
    if (!json.is_null() && !json.is_object())
        throw FormatException("The Steam reply is not a JSON object.");
    return json;
}

[[noreturn]] void WebWrongKind(const std::string& name)
{
    throw FormatException("The Steam reply's \"" + name + "\" has the wrong JSON kind.");
}

std::optional<std::string> WebString(const Json& j, const std::string& name)
{
    if (j.is_null())
        return std::nullopt;
    if (!j.is_string())
        WebWrongKind(name);
    return j.get<std::string>();
}

bool WebBool(const Json& j, const std::string& name)
{
    if (!j.is_boolean())
        WebWrongKind(name);
    return j.get<bool>();
}

template <class T>
T WebNumber(const Json& j, const std::string& name)
{
    if (!j.is_number_integer())
        WebWrongKind(name);
    if (j.is_number_unsigned() && j.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        WebWrongKind(name);
    const auto value = j.get<std::int64_t>();
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
        WebWrongKind(name);
    return static_cast<T>(value);
}

template <class T>
bool WebIntegerText(const std::string& text, T& value)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return false;
    const auto end = text.find_last_not_of(" \t\r\n");
    std::string_view digits(text.data() + begin, end - begin + 1);
    if (digits.front() == '+')
        digits.remove_prefix(1);
    T parsed{};
    const auto [at, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (error != std::errc() || at != digits.data() + digits.size())
        return false;
    value = parsed;
    return true;
}

// The Steam data converters: never fail, unusable values read as 0.
std::int32_t WebIntFromText(const Json& j)
{
    std::int32_t value = 0;
    return j.is_string() && WebIntegerText(j.get<std::string>(), value) ? value : 0;
}

std::int64_t WebLongFromNumberOrText(const Json& j)
{
    if (j.is_number_integer()) {
        if (j.is_number_unsigned() && j.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            return 0;
        return j.get<std::int64_t>();
    }
    std::int64_t value = 0;
    return j.is_string() && WebIntegerText(j.get<std::string>(), value) ? value : 0;
}

std::optional<std::string> WebTextFromNumber(const Json& j)
{
    if (j.is_null())
        return std::nullopt;
    if (j.is_number_integer())
        return j.is_number_unsigned() ? std::to_string(j.get<std::uint64_t>()) : std::to_string(j.get<std::int64_t>());
    return std::string();
}

Json WebStringOrNull(const std::optional<std::string>& text)
{
    return text ? Json(*text) : Json(nullptr);
}

void WebWipe(std::optional<std::string>& text) noexcept
{
    if (text && !text->empty())
        OPENSSL_cleanse(text->data(), text->size());
}

const Json* WebResponse(const Json& outer)
{
    const auto it = outer.find("response");
    if (it == outer.end() || it->is_null())
        return nullptr;
    if (!it->is_object())
        WebWrongKind("response");
    return &*it;
}

std::optional<std::vector<std::string>> WebStringList(const Json& j, const std::string& name)
{
    if (j.is_null())
        return std::nullopt;
    if (!j.is_array())
        WebWrongKind(name);
    std::vector<std::string> list;
    for (const auto& item : j) {
        if (!item.is_string())
            WebWrongKind(name);
        list.push_back(item.get<std::string>());
    }
    return list;
}

SteamConvertSteamDataJsonStruct ReadSteamData(const Json& j)
{
    SteamConvertSteamDataJsonStruct data;
    for (const auto& [key, value] : j.items()) {
        if (key == "status")
            data.Status = WebIntFromText(value);
        else if (key == "shared_secret")
            data.SharedSecret = WebString(value, key);
        else if (key == "serial_number")
            data.SerialNumber = WebString(value, key);
        else if (key == "revocation_code")
            data.RevocationCode = WebString(value, key);
        else if (key == "steamid")
            data.SteamId = WebLongFromNumberOrText(value);
        else if (key == "steamguard_scheme")
            data.SteamGuardScheme = WebTextFromNumber(value);
        else if (key == "server_time")
            data.ServerTime = WebLongFromNumberOrText(value);
        else if (key == "uri")
            data.Uri = WebString(value, key);
        else if (key == "account_name")
            data.AccountName = WebString(value, key);
        else if (key == "token_gid")
            data.TokenGid = WebString(value, key);
        else if (key == "identity_secret")
            data.IdentitySecret = WebString(value, key);
        else if (key == "secret_1")
            data.Secret_1 = WebString(value, key);
        else if (key == "phone_number_hint")
            data.PhoneNumberHint = WebString(value, key);
    }
    return data;
}

SteamMobileTradeConf ReadConfirmation(const Json& j)
{
    if (!j.is_object())
        WebWrongKind("conf");
    SteamMobileTradeConf conf;
    for (const auto& [key, value] : j.items()) {
        if (key == "type")
            conf.Type = WebNumber<std::int32_t>(value, key);
        else if (key == "type_name")
            conf.TypeName = WebString(value, key);
        else if (key == "id")
            conf.Id = WebString(value, key);
        else if (key == "creator_id")
            conf.CreatorId = WebString(value, key);
        else if (key == "nonce")
            conf.Nonce = WebString(value, key);
        else if (key == "creation_time")
            conf.CreationTime = WebNumber<std::int64_t>(value, key);
        else if (key == "cancel")
            conf.Cancel = WebString(value, key);
        else if (key == "accept")
            conf.Accept = WebString(value, key);
        else if (key == "icon")
            conf.Icon = WebString(value, key);
        else if (key == "multi")
            conf.Multi = WebBool(value, key);
        else if (key == "headline")
            conf.Headline = WebString(value, key);
        else if (key == "summary")
            conf.Summary = WebStringList(value, key);
        else if (key == "warn")
            conf.Warn = WebStringList(value, key);
    }
    return conf;
}

} // namespace

SteamConvertSteamDataJsonStruct::~SteamConvertSteamDataJsonStruct()
{
    WebWipe(SharedSecret);
    WebWipe(IdentitySecret);
    WebWipe(Secret_1);
    WebWipe(RevocationCode);
}

std::optional<SteamConvertSteamDataJsonStruct> SteamConvertSteamDataJsonStruct::Parse(std::string_view text)
{
    const auto json = WebParse(text);
    if (json.is_null())
        return std::nullopt;
    return ReadSteamData(json);
}

std::string SteamConvertSteamDataJsonStruct::ToJson() const
{
    Json j;
    j["status"] = Status;
    j["shared_secret"] = WebStringOrNull(SharedSecret);
    j["serial_number"] = WebStringOrNull(SerialNumber);
    j["revocation_code"] = WebStringOrNull(RevocationCode);
    j["steamid"] = SteamId;
    j["steamguard_scheme"] = WebStringOrNull(SteamGuardScheme);
    j["server_time"] = ServerTime;
    j["uri"] = WebStringOrNull(Uri);
    j["account_name"] = WebStringOrNull(AccountName);
    j["token_gid"] = WebStringOrNull(TokenGid);
    j["identity_secret"] = WebStringOrNull(IdentitySecret);
    j["secret_1"] = WebStringOrNull(Secret_1);
    j["phone_number_hint"] = WebStringOrNull(PhoneNumberHint);
    return j.dump();
}

std::optional<SteamDoLoginTfaJsonStruct> SteamDoLoginTfaJsonStruct::Parse(std::string_view text)
{
    const auto json = WebParse(text);
    if (json.is_null())
        return std::nullopt;
    SteamDoLoginTfaJsonStruct reply;
    if (const auto* response = WebResponse(json))
        reply.Response = ReadSteamData(*response);
    return reply;
}

std::optional<SteamDoLoginFinalizeJsonStruct> SteamDoLoginFinalizeJsonStruct::Parse(std::string_view text)
{
    const auto json = WebParse(text);
    if (json.is_null())
        return std::nullopt;
    SteamDoLoginFinalizeJsonStruct reply;
    if (const auto* response = WebResponse(json)) {
        auto& r = reply.Response.emplace();
        for (const auto& [key, value] : response->items()) {
            if (key == "status")
                r.Status = WebNumber<std::int32_t>(value, key);
            else if (key == "server_time")
                r.ServerTime = WebString(value, key);
            else if (key == "success")
                r.Success = WebBool(value, key);
            else if (key == "want_more")
                r.WantMore = WebBool(value, key);
        }
    }
    return reply;
}

std::optional<RemoveAuthenticatorResponse> RemoveAuthenticatorResponse::Parse(std::string_view text)
{
    const auto json = WebParse(text);
    if (json.is_null())
        return std::nullopt;
    RemoveAuthenticatorResponse reply;
    if (const auto* response = WebResponse(json)) {
        auto& r = reply.Response.emplace();
        for (const auto& [key, value] : response->items()) {
            if (key == "success")
                r.Success = WebBool(value, key);
            else if (key == "revocation_attempts_remaining")
                r.RevocationAttemptsRemaining = WebNumber<std::int32_t>(value, key);
        }
    }
    return reply;
}

bool RemoveAuthenticatorResponse::Removed(std::string_view text)
{
    try {
        const auto reply = Parse(text);
        return reply && reply->Response && reply->Response->Success;
    } catch (const FormatException&) {
        return false;
    }
}

std::optional<SteamMobileConfGetListJsonStruct> SteamMobileConfGetListJsonStruct::Parse(std::string_view text)
{
    const auto json = WebParse(text);
    if (json.is_null())
        return std::nullopt;
    SteamMobileConfGetListJsonStruct list;
    for (const auto& [key, value] : json.items()) {
        if (key == "success") {
            list.Success = WebBool(value, key);
        } else if (key == "needauth") {
            list.NeedAuth = WebBool(value, key);
        } else if (key == "conf") {
            if (value.is_null())
                continue;
            if (!value.is_array())
                WebWrongKind(key);
            auto& conf = list.Conf.emplace();
            for (const auto& item : value)
                conf.push_back(ReadConfirmation(item));
        }
    }
    return list;
}

std::vector<SteamMobileTradeConf> SteamMobileConfGetListJsonStruct::Confirmations(std::string_view text)
{
    const auto list = Parse(text);
    if (!list)
        throw VovOzoz::VovOzozInvalidSteamRequestException("Steam returned no confirmation list.");
    if (list->NeedAuth)
        throw VovOzoz::VovOzozUnauthorisedSteamRequestException();
    if (!list->Success)
        throw VovOzoz::VovOzozInvalidSteamRequestException("Steam could not retrieve confirmations.");
    return list->Conf.value_or(std::vector<SteamMobileTradeConf>{});
}

std::optional<SteamGetConfirmationJsonStruct> SteamGetConfirmationJsonStruct::Parse(std::string_view text)
{
    const auto json = WebParse(text);
    if (json.is_null())
        return std::nullopt;
    SteamGetConfirmationJsonStruct reply;
    for (const auto& [key, value] : json.items()) {
        if (key == "success")
            reply.Success = WebBool(value, key);
        else if (key == "html")
            reply.Html = WebString(value, key);
    }
    return reply;
}

bool SteamGetConfirmationJsonStruct::Accepted(std::string_view text)
{
    try {
        const auto reply = Parse(text);
        return reply && reply->Success;
    } catch (const FormatException&) {
        return false;
    }
}

std::optional<SteamSyncStruct> SteamSyncStruct::Parse(std::string_view text)
{
    const auto json = WebParse(text);
    if (json.is_null())
        return std::nullopt;
    SteamSyncStruct reply;
    if (const auto* response = WebResponse(json)) {
        auto& r = reply.Response.emplace();
        for (const auto& [key, value] : response->items()) {
            if (key == "server_time")
                r.ServerTime = WebString(value, key);
            else if (key == "skew_tolerance_seconds")
                r.SkewToleranceSeconds = WebString(value, key);
            else if (key == "large_time_jink")
                r.LargeTimeJink = WebString(value, key);
            else if (key == "probe_frequency_seconds")
                r.ProbeFrequencySeconds = WebNumber<std::int32_t>(value, key);
            else if (key == "adjusted_time_probe_frequency_seconds")
                r.AdjustedTimeProbeFrequencySeconds = WebNumber<std::int32_t>(value, key);
            else if (key == "hint_probe_frequency_seconds")
                r.HintProbeFrequencySeconds = WebNumber<std::int32_t>(value, key);
            else if (key == "sync_timeout")
                r.SyncTimeOut = WebNumber<std::int32_t>(value, key);
            else if (key == "try_again_seconds")
                r.TryAgainSeconds = WebNumber<std::int32_t>(value, key);
            else if (key == "max_attempts")
                r.MaxAttempts = WebNumber<std::int32_t>(value, key);
        }
    }
    return reply;
}

std::int64_t SteamSyncStruct::ServerTimeMilliseconds(std::string_view text)
{
    const auto reply = Parse(text);
    if (!reply)
        throw Veyra::Common::ArgumentNullException("json");
    if (!reply->Response)
        throw Veyra::Common::ArgumentNullException("json.Response");
    std::int64_t seconds = 0;
    if (!reply->Response->ServerTime || !WebIntegerText(*reply->Response->ServerTime, seconds) ||
        seconds > std::numeric_limits<std::int64_t>::max() / 1000 || seconds < 0)
        throw FormatException("The Steam server time is not a number.");
    return seconds * 1000;
}

} // namespace Veyra::Zentrix::Models
