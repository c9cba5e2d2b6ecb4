// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON records of a Steam authenticator's own data and of the Steam web replies made for it:
// the Steam data (written with the authenticator), adding, finalizing and removing an
// authenticator, the mobile confirmations and the time query. Member names are matched exactly,
// unknown members skipped; strings default to "" (not null) unless the table says otherwise; a
// member of the wrong JSON kind fails the parse with FormatException, except the converted Steam
// data members, which read unusable values as 0 or "". The replies are read here; sending them is
// the Steam mobile web client's. Records holding secrets are never logged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Veyra::Zentrix::Models {

struct SteamConvertSteamDataJsonStruct {
    std::int32_t Status = 0; // read only from a numeric string
    std::optional<std::string> SharedSecret = std::string();
    std::optional<std::string> SerialNumber = std::string();
    std::optional<std::string> RevocationCode = std::string();
    std::int64_t SteamId = 0; // a number or a numeric string
    std::optional<std::string> SteamGuardScheme = std::string(); // read only from a number
    std::int64_t ServerTime = 0; // a number or a numeric string
    std::optional<std::string> Uri = std::string();
    std::optional<std::string> AccountName = std::string();
    std::optional<std::string> TokenGid = std::string();
    std::optional<std::string> IdentitySecret = std::string();
    std::optional<std::string> Secret_1 = std::string();
    std::optional<std::string> PhoneNumberHint = std::string();

    ~SteamConvertSteamDataJsonStruct();
    SteamConvertSteamDataJsonStruct() = default;
    SteamConvertSteamDataJsonStruct(const SteamConvertSteamDataJsonStruct&) = default;
    SteamConvertSteamDataJsonStruct& operator=(const SteamConvertSteamDataJsonStruct&) = default;

    // Nothing for JSON null.
    static std::optional<SteamConvertSteamDataJsonStruct> Parse(std::string_view json);
    std::string ToJson() const;
};

// The add-authenticator reply: {"response": Steam data}.
struct SteamDoLoginTfaJsonStruct {
    std::optional<SteamConvertSteamDataJsonStruct> Response;
    static std::optional<SteamDoLoginTfaJsonStruct> Parse(std::string_view json);
};

struct SteamDoLoginFinalizeResponseJsonStruct {
    std::int32_t Status = 0; // a plain JSON number; 89: wrong activation code
    std::optional<std::string> ServerTime = std::string();
    bool Success = false;
    bool WantMore = false;
};
struct SteamDoLoginFinalizeJsonStruct {
    std::optional<SteamDoLoginFinalizeResponseJsonStruct> Response;
    static std::optional<SteamDoLoginFinalizeJsonStruct> Parse(std::string_view json);
};

struct RemoveAuthenticatorResponseResponse {
    bool Success = false;
    std::int32_t RevocationAttemptsRemaining = 0;
};
struct RemoveAuthenticatorResponse {
    std::optional<RemoveAuthenticatorResponseResponse> Response;
    static std::optional<RemoveAuthenticatorResponse> Parse(std::string_view json);
    // Removed only with a response whose success is true; anything else is not removed.
    static bool Removed(std::string_view json);
};

struct SteamMobileTradeConf {
    std::int32_t Type = 0;
    std::optional<std::string> TypeName = std::string();
    std::optional<std::string> Id = std::string();
    std::optional<std::string> CreatorId = std::string();
    std::optional<std::string> Nonce = std::string();
    std::int64_t CreationTime = 0;
    std::optional<std::string> Cancel = std::string();
    std::optional<std::string> Accept = std::string();
    std::optional<std::string> Icon = std::string();
    bool Multi = false;
    std::optional<std::string> Headline = std::string();
    std::optional<std::vector<std::string>> Summary;
    std::optional<std::vector<std::string>> Warn;
};
struct SteamMobileConfGetListJsonStruct {
    bool Success = false;
    bool NeedAuth = false;
    std::optional<std::vector<SteamMobileTradeConf>> Conf;
    static std::optional<SteamMobileConfGetListJsonStruct> Parse(std::string_view json);
    // The list of a reply: a null reply fails with VovOzozInvalidSteamRequestException, "needauth"
    // with VovOzozUnauthorisedSteamRequestException, "success" false with
    // VovOzozInvalidSteamRequestException "Steam could not retrieve confirmations."; no "conf"
    // gives an empty list.
    static std::vector<SteamMobileTradeConf> Confirmations(std::string_view json);
};

struct SteamGetConfirmationJsonStruct {
    bool Success = false;
    std::optional<std::string> Html = std::string();
    static std::optional<SteamGetConfirmationJsonStruct> Parse(std::string_view json);
    // The allow/cancel reply: true only for a reply whose "success" is true; an unknown shape,
    // an empty reply or null is a failure, never a success.
    static bool Accepted(std::string_view json);
    // The item pictures of a details page's "html": the <img src="..."> addresses of every
    // trade side (a tradeoffer_items_header, its tradeoffer_item_list, up to the next
    // "clear: " block), those of a side saying the user gives them up second, all others first.
    static std::pair<std::vector<std::string>, std::vector<std::string>> ItemPictures(std::string_view html);
};

struct SteamSyncResponseStruct {
    std::optional<std::string> ServerTime = std::string();
    std::optional<std::string> SkewToleranceSeconds = std::string();
    std::optional<std::string> LargeTimeJink = std::string();
    std::int32_t ProbeFrequencySeconds = 0;
    std::int32_t AdjustedTimeProbeFrequencySeconds = 0;
    std::int32_t HintProbeFrequencySeconds = 0;
    std::int32_t SyncTimeOut = 0;
    std::int32_t TryAgainSeconds = 0;
    std::int32_t MaxAttempts = 0;
};
struct SteamSyncStruct {
    std::optional<SteamSyncResponseStruct> Response;
    static std::optional<SteamSyncStruct> Parse(std::string_view json);
    // The server clock in Unix milliseconds; ArgumentNullException "json" or "json.Response" for a
    // missing record or response, FormatException for a server time that is not a number.
    static std::int64_t ServerTimeMilliseconds(std::string_view json);
};

} // namespace Veyra::Zentrix::Models
