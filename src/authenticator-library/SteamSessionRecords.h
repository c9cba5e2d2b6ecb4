// SPDX-License-Identifier: GPL-3.0-or-later
// The text form of a Steam mobile session and the expiry of its tokens. The session text holds
// the access and refresh tokens: it is kept sealed with the authenticator and never logged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Models {

struct SteamSession {
    std::uint64_t SteamID = 0; // a bare JSON number
    std::optional<std::string> AccessToken;
    std::optional<std::string> RefreshToken;
    std::optional<std::string> SessionID;
    std::string Language; // memory only: never written or read

    ~SteamSession();
    SteamSession() = default;
    SteamSession(const SteamSession&) = default;
    SteamSession& operator=(const SteamSession&) = default;

    // {"steamid":…,"access_token":…,"refresh_token":…,"sessionid":…}, compact, in that order.
    std::string ToJson() const;
    // ArgumentNullException("json") for an empty text, ("session") for JSON null; FormatException
    // for text of another shape (a quoted "steamid" included). Unknown members are skipped.
    static SteamSession FromJson(std::string_view json);
};

// What a confirmation poller does with confirmations that appear while it runs.
enum class PollerAction : std::int32_t {
    Notify = 0, // tells the person
    AutoConfirm = 1, // accepts them and tells the person
    SilentAutoConfirm = 2, // accepts them without a word
};

// The settings of a confirmation poller: the period in seconds (0: no polling), the action, and
// the ids of the confirmations already seen (none: not tracked).
struct ConfirmationPoller {
    std::int32_t Duration = 0;
    PollerAction Action = PollerAction::Notify;
    std::optional<std::vector<std::string>> Ids;

    // "null" when Duration is 0, else {"duration":…,"action":…[,"ids":[…]]} without spaces.
    std::string ToString() const;
    // The text form above; "null", an empty text or anything unreadable gives a poller that does
    // not poll, and an action outside the enumeration gives Notify.
    static ConfirmationPoller Parse(std::string_view text);
};

// The "exp" (Unix seconds) of a token's payload segment. FormatException for a token without a
// payload part, a payload that is not Base64url or not a JSON object with a numeric "exp".
std::int64_t TokenExpiry(std::string_view token);
// An empty token is expired; otherwise expired when "exp" lies before `nowUnixSeconds`.
bool IsTokenExpired(const std::optional<std::string>& token, std::int64_t nowUnixSeconds);

} // namespace Veyra::Zentrix::Models
