// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/web/SteamWebModels.h"

#include "common/base/serialization/JsonReader.h"
#include "common/base/serialization/RecordCodecDefinitions.h"
#include "common/base/system/Exceptions.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <charconv>

LUMORA_INSTANTIATE_RECORD_BINARY_CODEC(Veyra::SteamClient::Models::SteamLoginState);

namespace Veyra::SteamClient::Models {

namespace {

using Json = nlohmann::json;

void ReadText(const Json& object, const char* name, Text& out)
{
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) {
        return;
    }
    if (!it->is_string()) {
        throw Common::FormatException(std::string("The JSON member \"") + name + "\" is not a string.");
    }
    out = it->get<std::string>();
}

Json ParseJson(std::string_view json)
{
    try {
        return Common::ParseJsonWithin<Json>(json, Common::JsonReadDepth);
    } catch (const Common::JsonException& e) {
        throw Common::FormatException(std::string("The text is not JSON: ") + e.what());
    }
}

Common::Cookie SignInCookie(const char* name, const std::string& value, const std::string& domain)
{
    Common::Cookie cookie(name, value);
    cookie.SetDomain(domain);
    cookie.SetPath("/");
    cookie.SetSecure(true);
    return cookie;
}

bool AllDigits(std::string_view text)
{
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

} // namespace

void SteamLoginState::ResetStatus()
{
    PendingFlag = false;
    Requires2FA = false;
    RequiresEmailAuth = false;
    Success = false;
    ClientId.reset();
    SessionId.reset();
    RequestId.reset();
}

void SteamLoginState::ClearPassword()
{
    if (Password) {
        OPENSSL_cleanse(Password->data(), Password->size());
        Password.reset();
    }
}

std::string GetRandomHexNumber(int digits)
{
    if (digits <= 0) {
        return {};
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(digits + 1) / 2);
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw Common::InvalidOperationException("The system's random source failed.");
    }
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(static_cast<std::size_t>(digits));
    for (const unsigned char b : bytes) {
        text.push_back(Hex[b >> 4]);
        text.push_back(Hex[b & 0x0F]);
    }
    text.resize(static_cast<std::size_t>(digits));
    return text;
}

bool SteamSession::GenerateSetCookie(const std::string& communityCookieDomain, const std::string& storeCookieDomain)
{
    if (AccessToken.empty()) {
        return false;
    }
    if (!CookieContainer) {
        CookieContainer = std::make_shared<Common::CookieJar>();
    }
    const std::string signIn = SteamId + "%7C%7C" + AccessToken;
    const std::string sessionId = GetRandomHexNumber(32);
    CookieContainer->Add(SignInCookie("steamLoginSecure", signIn, communityCookieDomain));
    CookieContainer->Add(SignInCookie("sessionid", sessionId, communityCookieDomain));
    CookieContainer->Add(SignInCookie("steamLoginSecure", signIn, storeCookieDomain));
    CookieContainer->Add(SignInCookie("sessionid", sessionId, storeCookieDomain));
    return true;
}

std::string SteamSession::ToJson() const
{
    nlohmann::ordered_json json;
    json["steamid"] = SteamId;
    json["access_token"] = AccessToken;
    json["refresh_token"] = RefreshToken;
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

std::optional<SteamSession> SteamSession::FromJson(std::string_view json)
{
    const Json root = ParseJson(json);
    if (root.is_null()) {
        return std::nullopt;
    }
    if (!root.is_object()) {
        throw Common::FormatException("A Steam session is a JSON object.");
    }
    SteamSession session;
    Text value;
    ReadText(root, "steamid", value);
    session.SteamId = value.value_or(std::string());
    value.reset();
    ReadText(root, "access_token", value);
    session.AccessToken = value.value_or(std::string());
    value.reset();
    ReadText(root, "refresh_token", value);
    session.RefreshToken = value.value_or(std::string());
    return session;
}

std::optional<SteamLoginQrChallenge> SteamLoginQrChallenge::TryParse(std::string_view text,
                                                                     std::string_view shortLinkHost)
{
    const std::string prefix = "https://" + std::string(shortLinkHost);
    if (text.size() < prefix.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i];
        char b = prefix[i];
        if (a >= 'A' && a <= 'Z') {
            a = static_cast<char>(a - 'A' + 'a');
        }
        if (b >= 'A' && b <= 'Z') {
            b = static_cast<char>(b - 'A' + 'a');
        }
        if (a != b) {
            return std::nullopt;
        }
    }
    std::string_view rest = text.substr(prefix.size());
    if (rest.starts_with(":443/q/")) {
        rest.remove_prefix(7);
    } else if (rest.starts_with("/q/")) {
        rest.remove_prefix(3);
    } else {
        return std::nullopt;
    }
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == rest.size()) {
        return std::nullopt;
    }
    const std::string_view versionText = rest.substr(0, slash);
    const std::string_view clientText = rest.substr(slash + 1);
    if (!AllDigits(versionText) || !AllDigits(clientText)) {
        return std::nullopt;
    }
    SteamLoginQrChallenge challenge;
    auto [vEnd, vError] = std::from_chars(versionText.begin(), versionText.end(), challenge.Version);
    auto [cEnd, cError] = std::from_chars(clientText.begin(), clientText.end(), challenge.ClientId);
    if (vError != std::errc() || vEnd != versionText.end() || cError != std::errc() || cEnd != clientText.end() ||
        challenge.Version == 0 || challenge.ClientId == 0) {
        return std::nullopt;
    }
    return challenge;
}

std::string SteamLoginQrChallenge::ToString() const
{
    return "SteamLoginQrChallenge { Version = " + std::to_string(Version) + ", ClientId = " + std::to_string(ClientId) +
           " }";
}

std::optional<FinalizeLoginStatus> FinalizeLoginStatus::FromJson(std::string_view json)
{
    const Json root = ParseJson(json);
    if (root.is_null()) {
        return std::nullopt;
    }
    if (!root.is_object()) {
        throw Common::FormatException("The finalize-login reply is not a JSON object.");
    }
    FinalizeLoginStatus status;
    ReadText(root, "steamID", status.SteamId);
    ReadText(root, "redir", status.Redir);
    ReadText(root, "primary_domain", status.PrimaryDomain);
    const auto list = root.find("transfer_info");
    if (list != root.end() && !list->is_null()) {
        if (!list->is_array()) {
            throw Common::FormatException("\"transfer_info\" is not a JSON array.");
        }
        std::vector<Models::TransferInfo> entries;
        for (const Json& item : *list) {
            if (item.is_null()) {
                continue;
            }
            if (!item.is_object()) {
                throw Common::FormatException("A transfer entry is not a JSON object.");
            }
            Models::TransferInfo entry;
            ReadText(item, "url", entry.Url);
            const auto params = item.find("params");
            if (params != item.end() && !params->is_null()) {
                if (!params->is_object()) {
                    throw Common::FormatException("\"params\" is not a JSON object.");
                }
                TransferInfoParams p;
                ReadText(*params, "nonce", p.Nonce);
                ReadText(*params, "auth", p.Auth);
                entry.Params = std::move(p);
            }
            entries.push_back(std::move(entry));
        }
        status.TransferInfo = std::move(entries);
    }
    return status;
}

} // namespace Veyra::SteamClient::Models
