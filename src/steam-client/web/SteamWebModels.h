// SPDX-License-Identifier: GPL-3.0-or-later
// The records of a Steam web sign-in: the state one sign-in carries across its rounds, the web
// session it leaves behind, a parsed QR sign-in challenge and the finalize-login reply.
//
// SteamLoginState holds the password only until the round that encrypts it; the sign-in service
// clears it then, so a state written out later carries no password.
#pragma once

#include "common/base/platform-values/CookieForms.h"
#include "common/base/serialization/BinaryCodecs.h"
#include "common/core/http/CookieJar.h"
#include "common/core/http/HttpClient.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::SteamClient::Models {

using Text = std::optional<std::string>;

// Compact form: count 29, the members in the order of Fields (texts -1 when absent, SteamId
// 8 bytes, the four status flags one byte each, ClientId 16 bytes: presence, padding, value);
// 255 for an absent state. The Extra members are carried but never set by this program.
struct SteamLoginState {
    Text Language;
    Text Username;
    Text Password;
    Text ExtraText1;
    Text ExtraText2;
    Text ExtraText3;
    Text ExtraText4;
    Text ExtraText5;
    Text EmailCode;
    Text TwofactorCode;
    std::optional<Common::CookieCollection> Cookies;
    Text SteamIdText;
    std::uint64_t SteamId = 0;
    Text ExtraText6;
    bool PendingFlag = false;
    bool Requires2FA = false;
    bool RequiresEmailAuth = false;
    bool Success = false;
    Text Message;
    Text ExtraText7;
    bool ExtraFlag = false;
    Text ExtraText8;
    Text ExtraText9;
    std::int32_t ExtraNumber = 0;
    Text SessionId;
    std::optional<std::uint64_t> ClientId;
    std::optional<std::vector<std::uint8_t>> RequestId;
    Text AccessToken;
    Text RefreshToken;

    // Clears the four status flags, ClientId, SessionId and RequestId; nothing else.
    void ResetStatus();
    // Overwrites the password's bytes and drops it.
    void ClearPassword();

    static constexpr std::string_view TypeName = "SteamLoginState";
    static constexpr auto Fields = std::make_tuple(
        Common::Field("Language", &SteamLoginState::Language), Common::Field("Username", &SteamLoginState::Username),
        Common::Field("Password", &SteamLoginState::Password, Common::NoText),
        Common::Field("ExtraText1", &SteamLoginState::ExtraText1),
        Common::Field("ExtraText2", &SteamLoginState::ExtraText2),
        Common::Field("ExtraText3", &SteamLoginState::ExtraText3),
        Common::Field("ExtraText4", &SteamLoginState::ExtraText4),
        Common::Field("ExtraText5", &SteamLoginState::ExtraText5),
        Common::Field("EmailCode", &SteamLoginState::EmailCode, Common::NoText),
        Common::Field("TwofactorCode", &SteamLoginState::TwofactorCode, Common::NoText),
        Common::Field("Cookies", &SteamLoginState::Cookies, Common::NoText),
        Common::Field("SteamIdText", &SteamLoginState::SteamIdText),
        Common::Field("SteamId", &SteamLoginState::SteamId), Common::Field("ExtraText6", &SteamLoginState::ExtraText6),
        Common::Field("PendingFlag", &SteamLoginState::PendingFlag),
        Common::Field("Requires2FA", &SteamLoginState::Requires2FA),
        Common::Field("RequiresEmailAuth", &SteamLoginState::RequiresEmailAuth),
        Common::Field("Success", &SteamLoginState::Success), Common::Field("Message", &SteamLoginState::Message),
        Common::Field("ExtraText7", &SteamLoginState::ExtraText7),
        Common::Field("ExtraFlag", &SteamLoginState::ExtraFlag),
        Common::Field("ExtraText8", &SteamLoginState::ExtraText8),
        Common::Field("ExtraText9", &SteamLoginState::ExtraText9),
        Common::Field("ExtraNumber", &SteamLoginState::ExtraNumber),
        Common::Field("SessionId", &SteamLoginState::SessionId, Common::NoText),
        Common::Field("ClientId", &SteamLoginState::ClientId),
        Common::Field("RequestId", &SteamLoginState::RequestId, Common::NoText),
        Common::Field("AccessToken", &SteamLoginState::AccessToken, Common::NoText),
        Common::Field("RefreshToken", &SteamLoginState::RefreshToken, Common::NoText));
};

// One Steam web session: the account, its tokens and its own cookie jar. The HTTP client over
// that jar is given by the session store when the session is put into it.
struct SteamSession {
    std::string SteamId;
    std::string AccessToken;
    std::string RefreshToken;
    std::shared_ptr<Common::CookieJar> CookieContainer = std::make_shared<Common::CookieJar>();
    std::string UmqId;
    std::string MessageId;
    std::string APIKey;
    std::string IdentitySecret;
    std::int64_t ServerTimeDiff = 0;
    std::shared_ptr<Common::HttpClient> HttpClient;

    // Puts "steamLoginSecure" (SteamId "%7C%7C" AccessToken) and one fresh "sessionid" into the
    // jar for each of the two cookie domains, path "/", Secure. False, and nothing changed,
    // without an access token.
    bool GenerateSetCookie(const std::string& communityCookieDomain, const std::string& storeCookieDomain);

    // {"steamid":…,"access_token":…,"refresh_token":…}: exactly these, in this order, compact.
    std::string ToJson() const;
    // Nothing for the JSON literal null. Members missing or null keep the empty text; unknown
    // members are skipped. FormatException for text that is not a JSON object of that shape.
    static std::optional<SteamSession> FromJson(std::string_view json);
};

// Random upper-case hexadecimal digits from the system's cryptographic source (session ids
// stand in for anti-forgery tokens, so they must not be guessable).
std::string GetRandomHexNumber(int digits);

// The content of a Steam sign-in QR code: "https://<short-link host>[:443]/q/<version>/<client id>".
struct SteamLoginQrChallenge {
    std::int32_t Version = 0;
    std::uint64_t ClientId = 0;

    // Nothing for any other text (the scheme and host compare ignoring ASCII case).
    static std::optional<SteamLoginQrChallenge> TryParse(std::string_view text, std::string_view shortLinkHost);
    std::string ToString() const;
    friend bool operator==(const SteamLoginQrChallenge&, const SteamLoginQrChallenge&) = default;
};

struct TransferInfoParams {
    Text Nonce;
    Text Auth;
};

struct TransferInfo {
    Text Url;
    std::optional<TransferInfoParams> Params;
};

// The finalize-login reply: "steamID", "redir", "transfer_info", "primary_domain".
struct FinalizeLoginStatus {
    Text SteamId;
    Text Redir;
    std::optional<std::vector<::Veyra::SteamClient::Models::TransferInfo>> TransferInfo;
    Text PrimaryDomain;

    // Names match exactly, unknown members are skipped, null is absent. FormatException for
    // text that is not JSON, not an object, or a member of the wrong kind.
    static std::optional<FinalizeLoginStatus> FromJson(std::string_view json);
};

} // namespace Veyra::SteamClient::Models

LUMORA_DECLARE_RECORD_CODEC(Veyra::SteamClient::Models::SteamLoginState);
