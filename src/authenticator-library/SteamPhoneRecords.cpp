// SPDX-License-Identifier: GPL-3.0-or-later
#include "authenticator-library/SteamPhoneRecords.h"

#include "authenticator-library/JsonText.h"

#include "common/base/system/Exceptions.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace Veyra::Zentrix::Models {

using Json = nlohmann::ordered_json;
using Veyra::Common::FormatException;

namespace {

Json ParsePhoneAnswer(std::string_view text)
{
    auto json = VovOzoz::JsonText::ParseOrThrow(text, "The Steam answer is not valid JSON.",
                                                "The Steam answer is nested too deeply.");
    if (!json.is_null() && !json.is_object())
        throw FormatException("The Steam answer is not a JSON object.");
    return json;
}

std::optional<std::string> PhoneString(const Json& j, const char* name)
{
    if (j.is_null())
        return std::nullopt;
    if (!j.is_string())
        throw FormatException(std::string("The Steam answer's \"") + name + "\" is not a string.");
    return j.get<std::string>();
}

// The "response" member: nothing when absent or null; an object otherwise.
const Json* PhoneResponseOf(const Json& outer)
{
    const auto it = outer.find("response");
    if (it == outer.end() || it->is_null())
        return nullptr;
    if (!it->is_object())
        throw FormatException("The Steam answer's \"response\" is not an object.");
    return &*it;
}

} // namespace

std::optional<GetUserCountryResponse> ReadGetUserCountryResponse(std::string_view text)
{
    const auto json = ParsePhoneAnswer(text);
    if (json.is_null())
        return std::nullopt;
    GetUserCountryResponse record;
    if (const auto* response = PhoneResponseOf(json)) {
        record.Response.emplace();
        if (const auto it = response->find("country"); it != response->end())
            record.Response->Country = PhoneString(*it, "country");
    }
    return record;
}

std::optional<SteamAddPhoneNumberResponse> ReadSteamAddPhoneNumberResponse(std::string_view text)
{
    const auto json = ParsePhoneAnswer(text);
    if (json.is_null())
        return std::nullopt;
    SteamAddPhoneNumberResponse record;
    if (const auto* response = PhoneResponseOf(json)) {
        record.Response.emplace();
        if (const auto it = response->find("confirmation_email_address"); it != response->end())
            record.Response->ConfirmationEmailAddress = PhoneString(*it, "confirmation_email_address");
        if (const auto it = response->find("phone_number_formatted"); it != response->end())
            record.Response->PhoneNumberFormatted = PhoneString(*it, "phone_number_formatted");
    }
    return record;
}

std::optional<IsAccountWaitingForEmailConfirmationResponse>
ReadIsAccountWaitingForEmailConfirmationResponse(std::string_view text)
{
    const auto json = ParsePhoneAnswer(text);
    if (json.is_null())
        return std::nullopt;
    IsAccountWaitingForEmailConfirmationResponse record;
    if (const auto* response = PhoneResponseOf(json)) {
        record.Response.emplace();
        if (const auto it = response->find("awaiting_email_confirmation"); it != response->end()) {
            if (!it->is_boolean())
                throw FormatException("The Steam answer's \"awaiting_email_confirmation\" is not true or false.");
            record.Response->AwaitingEmailConfirmation = it->get<bool>();
        }
        if (const auto it = response->find("seconds_to_wait"); it != response->end()) {
            if (!it->is_number_integer() || it->get<std::int64_t>() < std::numeric_limits<std::int32_t>::min() ||
                it->get<std::int64_t>() > std::numeric_limits<std::int32_t>::max())
                throw FormatException("The Steam answer's \"seconds_to_wait\" is not a 32-bit number.");
            record.Response->SecondsToWait = static_cast<std::int32_t>(it->get<std::int64_t>());
        }
    }
    return record;
}

std::string ToJson(const GetUserCountryResponse& record)
{
    Json j;
    if (record.Response)
        j["response"] = Json{{"country", VovOzoz::JsonText::StringOrNull(record.Response->Country)}};
    else
        j["response"] = nullptr;
    return j.dump();
}

std::string ToJson(const SteamAddPhoneNumberResponse& record)
{
    Json j;
    if (record.Response) {
        Json inner;
        inner["confirmation_email_address"] =
            VovOzoz::JsonText::StringOrNull(record.Response->ConfirmationEmailAddress);
        inner["phone_number_formatted"] = VovOzoz::JsonText::StringOrNull(record.Response->PhoneNumberFormatted);
        j["response"] = std::move(inner);
    } else {
        j["response"] = nullptr;
    }
    return j.dump();
}

std::string ToJson(const IsAccountWaitingForEmailConfirmationResponse& record)
{
    Json j;
    if (record.Response) {
        Json inner;
        inner["awaiting_email_confirmation"] = record.Response->AwaitingEmailConfirmation;
        inner["seconds_to_wait"] = record.Response->SecondsToWait;
        j["response"] = std::move(inner);
    } else {
        j["response"] = nullptr;
    }
    return j.dump();
}

} // namespace Veyra::Zentrix::Models
