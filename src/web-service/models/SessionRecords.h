// SPDX-License-Identifier: GPL-3.0-or-later
// The client's own records of its link to the web service, kept by the settings and the user
// store in their MessagePack form: the application's fixed settings (the service's address and
// the key parameters) and the signed-in user with the token pairs. Key material and tokens stay
// out of the text form.
#pragma once

#include "web-service/models/WebServiceRecord.h"

#include "common/base/primitives/IExplicitHasValue.h"
#include "common/base/primitives/JWTEntity.h"

#include <optional>
#include <tuple>

namespace Veyra::Zentrix::WebService {

// Built once at start-up from the application's configuration. MessagePack array of 4.
struct AppSettings {
    // Never set: the empty GUID.
    Guid Id;
    // Base address of the web service.
    Text ApiBaseUrl;
    // The packed parameters of the local AES encryption.
    Bytes AesSecret;
    // The parameters of the web service's RSA public key.
    Bytes RSASecret;

    static constexpr auto Fields = std::make_tuple(
        Field("Id", &AppSettings::Id), Field("ApiBaseUrl", &AppSettings::ApiBaseUrl),
        Field("AesSecret", &AppSettings::AesSecret, NoText), Field("RSASecret", &AppSettings::RSASecret, NoText));
};

// The signed-in user of the web service. MessagePack array of 4.
struct CurrentUser : Common::IExplicitHasValue {
    Guid UserId;
    std::optional<Common::JWTEntity> AuthToken;
    // The phone number of the sign-in answer; "" when it had none.
    Text PhoneNumber;
    std::optional<Common::JWTEntity> ShopAuthToken;

    // Present only with a token pair that itself holds a value.
    bool ExplicitHasValue() const override { return AuthToken && AuthToken->ExplicitHasValue(); }
    // A copy of a present user, nothing for one that is not.
    std::optional<CurrentUser> Clone() const
    {
        if (!ExplicitHasValue())
            return std::nullopt;
        return *this;
    }

    static constexpr auto Fields = std::make_tuple(
        Field("UserId", &CurrentUser::UserId), Field("AuthToken", &CurrentUser::AuthToken, NoText),
        Field("PhoneNumber", &CurrentUser::PhoneNumber), Field("ShopAuthToken", &CurrentUser::ShopAuthToken, NoText));
};

} // namespace Veyra::Zentrix::WebService

#define LUMORA_SESSION_RECORDS(X)                                                                                      \
    X(AppSettings)                                                                                                     \
    X(CurrentUser)
LUMORA_SESSION_RECORDS(LUMORA_DECLARE_WEB_RECORD)
