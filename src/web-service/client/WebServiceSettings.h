// SPDX-License-Identifier: GPL-3.0-or-later
// The web-service client's settings: the service's base address, its RSA public key (Base64 of
// the compact binary form of RSA parameters), the two address-echo endpoints, and the maker's
// main and shop sites (the signed-in links of the user service; none without them). Stored as
// "Settings/WebServiceSettings.json". No address or key is built into the program: a deployment
// supplies its own service, and without an address the client reports itself unavailable.
#pragma once

#include "web-service/client/MicroServiceClient.h"

#include "common/core/settings/SettingsDeclaration.h"

#include <QString>

#include <optional>
#include <string_view>
#include <tuple>

namespace Veyra::Zentrix::Client {

// clang-format off
#define VEYRA_WEB_SERVICE_SETTINGS(X)                                                                                 \
    X(ApiBaseUrl, std::optional<QString>, std::nullopt)                                                               \
    X(RSAPublicKey, std::optional<QString>, std::nullopt)                                                             \
    X(MyIPv4Url, std::optional<QString>, QStringLiteral("https://api.ipify.org"))                                                  \
    X(MyIPv6Url, std::optional<QString>, QStringLiteral("https://api6.ipify.org"))                                                \
    X(OfficialSiteUrl, std::optional<QString>, std::nullopt)                                                          \
    X(ShopSiteUrl, std::optional<QString>, std::nullopt)
// clang-format on

struct WebServiceSettings_ {
    static constexpr std::string_view Name = "WebServiceSettings";
    static constexpr std::string_view TypeName = "WebServiceSettings_";

    VEYRA_SETTINGS_MODEL(WebServiceSettings_, VEYRA_WEB_SERVICE_SETTINGS)
};

class WebServiceSettings
{
public:
    WebServiceSettings() = delete;

    template <typename T>
    using Property = SettingsPropertyOf<T, WebServiceSettings_>;

    VEYRA_SETTINGS_ACCESSORS(VEYRA_WEB_SERVICE_SETTINGS)

    // The client's options from the values of a settings file (the defaults when no file was
    // loaded); an RSA key that is not Base64 reads as none (encrypted calls then fail with 1018).
    static WebService::MicroServiceClientOptions ClientOptions(const WebServiceSettings_& model);

    // Tests only: drops the properties.
    static void ResetForTesting();
};

VEYRA_EXTERN_SETTINGS_STORE(WebServiceSettings_)

} // namespace Veyra::Zentrix::Client

LUMORA_DECLARE_RECORD_CODEC(Veyra::Zentrix::Client::WebServiceSettings_);
