// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/web/SteamTokens.h"

#include "common/base/serialization/JsonReader.h"
#include "common/base/system/Exceptions.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <charconv>
#include <string>
#include <vector>

namespace Veyra::SteamClient {

namespace {

using Json = nlohmann::json;

constexpr const char* MobileTokenRequired = "A valid, unexpired Steam MobileApp access token is required.";

std::vector<std::string_view> SplitDots(std::string_view token)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = token.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(token.substr(start));
            return parts;
        }
        parts.push_back(token.substr(start, dot - start));
        start = dot + 1;
    }
}

bool BlankText(std::string_view text)
{
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f') {
            return false;
        }
    }
    return true;
}

// Standard Base64 with padding already applied; FormatException for anything else.
std::string DecodeBase64(const std::string& text)
{
    if (text.size() % 4 != 0) {
        throw Common::FormatException("The token payload is not valid Base64.");
    }
    std::string out(text.size() / 4 * 3, '\0');
    const int written =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (written < 0) {
        throw Common::FormatException("The token payload is not valid Base64.");
    }
    std::size_t size = static_cast<std::size_t>(written);
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) {
        --size;
    }
    out.resize(size);
    return out;
}

std::string ToStandardAlphabet(std::string_view part)
{
    std::string text(part);
    for (char& c : text) {
        if (c == '-') {
            c = '+';
        } else if (c == '_') {
            c = '/';
        }
    }
    return text;
}

} // namespace

bool IsAccessTokenValid(std::string_view token, std::int64_t nowUnixSeconds)
{
    if (BlankText(token)) {
        return false;
    }
    const auto parts = SplitDots(token);
    if (parts.size() < 3) {
        return false;
    }
    std::string payload = ToStandardAlphabet(parts[1]);
    if (BlankText(payload)) {
        return false;
    }
    if (payload.size() % 4 == 2) {
        payload += "==";
    } else if (payload.size() % 4 == 3) {
        payload += "=";
    }
    const std::string bytes = DecodeBase64(payload);
    Json claims;
    try {
        claims = Common::ParseJsonWithin<Json>(bytes, Common::JsonReadDepth);
    } catch (const Common::JsonException& e) {
        throw Common::FormatException(std::string("The token payload is not JSON: ") + e.what());
    }
    if (!claims.is_object()) {
        throw Common::FormatException("The token payload is not a JSON object.");
    }
    const auto exp = claims.find("exp");
    if (exp == claims.end()) {
        return false;
    }
    if (!exp->is_number()) {
        throw Common::FormatException("The token's \"exp\" is not a number.");
    }
    if (exp->is_number_float() || (exp->is_number_unsigned() && exp->get<std::uint64_t>() > INT64_MAX)) {
        return false;
    }
    return nowUnixSeconds < exp->get<std::int64_t>();
}

void ValidateQrChallenge(const Models::SteamLoginQrChallenge& challenge)
{
    if (challenge.Version < 1 || challenge.Version > 65535 || challenge.ClientId == 0) {
        throw Common::ArgumentException("Invalid Steam login challenge.", "challenge");
    }
}

std::uint64_t ValidateQrAccessToken(std::string_view accessToken, std::int64_t nowUnixSeconds)
{
    const auto refuse = [] { return Common::ArgumentException(MobileTokenRequired, "accessToken"); };
    if (BlankText(accessToken)) {
        throw refuse();
    }
    try {
        const auto parts = SplitDots(accessToken);
        if (parts.size() != 3 || parts[0].empty() || parts[2].empty()) {
            throw refuse();
        }
        std::string payload = ToStandardAlphabet(parts[1]);
        while (payload.size() % 4 != 0) {
            payload += '=';
        }
        const Json claims = Common::ParseJsonWithin<Json>(DecodeBase64(payload), Common::JsonReadDepth);
        const auto aud = claims.find("aud");
        if (aud == claims.end() || !aud->is_array()) {
            throw refuse();
        }
        bool mobile = false;
        for (const Json& item : *aud) {
            if (item.is_string()) {
                const auto& value = item.get_ref<const std::string&>();
                if (value == "derive") {
                    throw refuse();
                }
                mobile = mobile || value == "mobile";
            }
        }
        const auto exp = claims.find("exp");
        if (!mobile || exp == claims.end() || !exp->is_number_integer() ||
            (exp->is_number_unsigned() && exp->get<std::uint64_t>() > INT64_MAX) ||
            nowUnixSeconds >= exp->get<std::int64_t>()) {
            throw refuse();
        }
        const auto sub = claims.find("sub");
        if (sub == claims.end() || !sub->is_string()) {
            throw refuse();
        }
        const auto& text = sub->get_ref<const std::string&>();
        std::uint64_t steamId = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), steamId);
        if (text.empty() || error != std::errc() || end != text.data() + text.size() || steamId == 0 ||
            text.find_first_not_of("0123456789") != std::string::npos) {
            throw refuse();
        }
        return steamId;
    } catch (const Common::ArgumentException&) {
        throw;
    } catch (...) {
        throw refuse();
    }
}

std::array<std::uint8_t, 18> QrAuthSignatureMessage(const Models::SteamLoginQrChallenge& challenge,
                                                    std::uint64_t steamId)
{
    if (challenge.Version < 0 || challenge.Version > 65535) {
        throw Common::OverflowException("Arithmetic operation resulted in an overflow.");
    }
    std::array<std::uint8_t, 18> message{};
    const auto version = static_cast<std::uint16_t>(challenge.Version);
    message[0] = static_cast<std::uint8_t>(version & 0xFF);
    message[1] = static_cast<std::uint8_t>(version >> 8);
    for (int i = 0; i < 8; ++i) {
        message[2 + i] = static_cast<std::uint8_t>(challenge.ClientId >> (8 * i));
        message[10 + i] = static_cast<std::uint8_t>(steamId >> (8 * i));
    }
    return message;
}

std::array<std::uint8_t, 32> CreateQrAuthSignature(const Models::SteamLoginQrChallenge& challenge,
                                                   std::uint64_t steamId, std::span<const std::uint8_t> sharedSecret)
{
    const auto message = QrAuthSignatureMessage(challenge, steamId);
    std::array<std::uint8_t, 32> mac{};
    unsigned int length = 0;
    static const unsigned char EmptyKey = 0;
    if (!HMAC(EVP_sha256(), sharedSecret.empty() ? &EmptyKey : sharedSecret.data(),
              static_cast<int>(sharedSecret.size()), message.data(), message.size(), mac.data(), &length) ||
        length != mac.size()) {
        throw Common::InvalidOperationException("HMAC-SHA256 failed.");
    }
    return mac;
}

} // namespace Veyra::SteamClient
