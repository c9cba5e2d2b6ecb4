// SPDX-License-Identifier: GPL-3.0-or-later
#include "authenticator-library/SteamWebRecords.h"

#include "authenticator-library/Errors.h"
#include "authenticator-library/FreedMemory.h"
#include "authenticator-library/JsonText.h"

#include "common/base/system/Exceptions.h"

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
    auto json = VovOzoz::JsonText::ParseOrThrow(text, "The Steam reply is not valid JSON.",
                                                "The Steam reply is nested too deeply.");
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

// The converter of "steamguard_scheme": a number becomes its text, null stays null, anything else "".
std::optional<std::string> WebTextFromNumber(const Json& j)
{
    if (j.is_null())
        return std::nullopt;
    if (j.is_number_integer())
        return j.is_number_unsigned() ? std::to_string(j.get<std::uint64_t>()) : std::to_string(j.get<std::int64_t>());
    return std::string();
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
            data.Status = VovOzoz::JsonText::IntFromText(value);
        else if (key == "shared_secret")
            data.SharedSecret = WebString(value, key);
        else if (key == "serial_number")
            data.SerialNumber = WebString(value, key);
        else if (key == "revocation_code")
            data.RevocationCode = WebString(value, key);
        else if (key == "steamid")
            data.SteamId = VovOzoz::JsonText::LongFromNumberOrText(value);
        else if (key == "steamguard_scheme")
            data.SteamGuardScheme = WebTextFromNumber(value);
        else if (key == "server_time")
            data.ServerTime = VovOzoz::JsonText::LongFromNumberOrText(value);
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

// One side of a trade on a details page: from its items header to the end of its item list.
struct TradeSide {
    std::string_view whole;
    std::string_view items;
};

// The sides of a details page, scanned left to right without overlap; a side is a header, the
// first item list after it, and the first "clear: " block after that list.
std::vector<TradeSide> TradeSides(std::string_view html)
{
    static constexpr std::string_view header = R"(<div class="tradeoffer_items_header">)";
    static constexpr std::string_view list = R"(<div class="tradeoffer_item_list">)";
    static constexpr std::string_view clear = R"(<div style="clear: )";
    std::vector<TradeSide> sides;
    std::size_t from = 0;
    while (true) {
        const std::size_t start = html.find(header, from);
        if (start == std::string_view::npos) {
            break;
        }
        const std::size_t listAt = html.find(list, start + header.size());
        if (listAt == std::string_view::npos) {
            break;
        }
        const std::size_t itemsAt = listAt + list.size();
        const std::size_t end = html.find(clear, itemsAt);
        if (end == std::string_view::npos) {
            break;
        }
        sides.push_back({html.substr(start, end + clear.size() - start), html.substr(itemsAt, end - itemsAt)});
        from = end + clear.size();
    }
    return sides;
}

// The addresses of <img src="..."> within one item list, in order; an address never spans a
// line break.
void AppendPictures(std::string_view items, std::vector<std::string>& out)
{
    static constexpr std::string_view image = R"(<img src=")";
    std::size_t from = 0;
    while (true) {
        const std::size_t start = items.find(image, from);
        if (start == std::string_view::npos) {
            return;
        }
        const std::size_t valueAt = start + image.size();
        const std::size_t quote = items.find('"', valueAt);
        if (quote == std::string_view::npos) {
            return;
        }
        const std::string_view value = items.substr(valueAt, quote - valueAt);
        if (value.find('\n') != std::string_view::npos) {
            from = start + 1;
            continue;
        }
        out.emplace_back(value);
        from = quote + 1;
    }
}

} // namespace

SteamConvertSteamDataJsonStruct::~SteamConvertSteamDataJsonStruct()
{
    VovOzoz::JsonText::Wipe(SharedSecret);
    VovOzoz::JsonText::Wipe(IdentitySecret);
    VovOzoz::JsonText::Wipe(Secret_1);
    VovOzoz::JsonText::Wipe(RevocationCode);
}

std::optional<SteamConvertSteamDataJsonStruct> SteamConvertSteamDataJsonStruct::Parse(std::string_view text)
{
    // The data holds the secrets: the parser's copies of them and the document's go while freed
    // memory is wiped.
    [[maybe_unused]] const VovOzoz::FreedMemoryWiped wiping;
    const auto json = WebParse(text);
    if (json.is_null())
        return std::nullopt;
    return ReadSteamData(json);
}

std::string SteamConvertSteamDataJsonStruct::ToJson() const
{
    // The data holds the secrets: made and written in wiping memory.
    const auto text = [](const std::optional<std::string>& value) {
        return value ? VovOzoz::OrderedSecretJson(VovOzoz::WipingText(value->data(), value->size()))
                     : VovOzoz::OrderedSecretJson();
    };
    VovOzoz::OrderedSecretJson json;
    json["status"] = Status;
    json["shared_secret"] = text(SharedSecret);
    json["serial_number"] = text(SerialNumber);
    json["revocation_code"] = text(RevocationCode);
    json["steamid"] = SteamId;
    json["steamguard_scheme"] = text(SteamGuardScheme);
    json["server_time"] = ServerTime;
    json["uri"] = text(Uri);
    json["account_name"] = text(AccountName);
    json["token_gid"] = text(TokenGid);
    json["identity_secret"] = text(IdentitySecret);
    json["secret_1"] = text(Secret_1);
    json["phone_number_hint"] = text(PhoneNumberHint);
    const auto written = VovOzoz::JsonText::Write(json);
    return std::string(written.data(), written.size());
}

std::optional<SteamDoLoginTfaJsonStruct> SteamDoLoginTfaJsonStruct::Parse(std::string_view text)
{
    // Steam's answer to an added authenticator holds its secrets.
    [[maybe_unused]] const VovOzoz::FreedMemoryWiped wiping;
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

std::pair<std::vector<std::string>, std::vector<std::string>>
SteamGetConfirmationJsonStruct::ItemPictures(std::string_view html)
{
    std::pair<std::vector<std::string>, std::vector<std::string>> pictures;
    for (const TradeSide& side : TradeSides(html)) {
        const bool givenUp = side.whole.find("You will give up") != std::string_view::npos ||
                             side.whole.find("您需要放弃") != std::string_view::npos;
        AppendPictures(side.items, givenUp ? pictures.second : pictures.first);
    }
    return pictures;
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
    if (!reply->Response->ServerTime || !VovOzoz::JsonText::ParseInteger(*reply->Response->ServerTime, seconds) ||
        seconds > std::numeric_limits<std::int64_t>::max() / 1000 || seconds < 0)
        throw FormatException("The Steam server time is not a number.");
    return seconds * 1000;
}

} // namespace Veyra::Zentrix::Models
