// SPDX-License-Identifier: GPL-3.0-or-later
// The Steam Web API answers read by the phone binding of a Steam authenticator: the account's
// country, the answer to setting a phone number, and whether Steam waits for an e-mail
// confirmation. Each is {"response": {...}}; member names are matched exactly, unknown members
// skipped, missing ones stay null, false or 0. A member of the wrong JSON type fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Veyra::Zentrix::Models {

struct GetUserCountryResponseResponse {
    std::optional<std::string> Country;
};
struct GetUserCountryResponse {
    std::optional<GetUserCountryResponseResponse> Response;
    // The country, or nothing when either level is missing.
    std::optional<std::string> CountryOrNothing() const { return Response ? Response->Country : std::nullopt; }
};

struct SteamAddPhoneNumberResponseResponse {
    std::optional<std::string> ConfirmationEmailAddress;
    std::optional<std::string> PhoneNumberFormatted;
};
struct SteamAddPhoneNumberResponse {
    std::optional<SteamAddPhoneNumberResponseResponse> Response;
};

struct IsAccountWaitingForEmailConfirmationResponseResponse {
    bool AwaitingEmailConfirmation = false;
    std::int32_t SecondsToWait = 0;
};
struct IsAccountWaitingForEmailConfirmationResponse {
    std::optional<IsAccountWaitingForEmailConfirmationResponseResponse> Response;
};

// Nothing for a JSON null; FormatException for text that is not JSON or of another shape.
std::optional<GetUserCountryResponse> ReadGetUserCountryResponse(std::string_view json);
std::optional<SteamAddPhoneNumberResponse> ReadSteamAddPhoneNumberResponse(std::string_view json);
std::optional<IsAccountWaitingForEmailConfirmationResponse>
ReadIsAccountWaitingForEmailConfirmationResponse(std::string_view json);

std::string ToJson(const GetUserCountryResponse& record);
std::string ToJson(const SteamAddPhoneNumberResponse& record);
std::string ToJson(const IsAccountWaitingForEmailConfirmationResponse& record);

} // namespace Veyra::Zentrix::Models
