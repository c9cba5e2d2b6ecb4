// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/client/WebServiceSettings.h"

#include "common/core/settings/SettingsPropertySet.h"
#include "common/core/settings/SettingsStoreDefinitions.h"

namespace Veyra::Zentrix::Client {

namespace {

// The members come from the same row list as the model and the accessors, so a new row in the
// header reaches those places without an edit here; ClientOptions below still has to be extended
// by hand.
struct WebServiceSettingsProperties {
    VEYRA_SETTINGS_PROPERTIES(WebServiceSettings_, VEYRA_WEB_SERVICE_SETTINGS)
};

WebServiceSettingsProperties& WebServiceProperties()
{
    return SettingsPropertySet<WebServiceSettingsProperties>::Get();
}

} // namespace

// `Name` serves as both the method and the member it returns, and the row's default value falls
// into the unused variadic part.
#define VEYRA_WEB_SERVICE_SETTINGS_ACCESSOR(Name, Type, ...)                                                           \
    WebServiceSettings::Property<Type>& WebServiceSettings::Name()                                                     \
    {                                                                                                                  \
        return WebServiceProperties().Name;                                                                            \
    }
VEYRA_WEB_SERVICE_SETTINGS(VEYRA_WEB_SERVICE_SETTINGS_ACCESSOR)
#undef VEYRA_WEB_SERVICE_SETTINGS_ACCESSOR

WebService::MicroServiceClientOptions WebServiceSettings::ClientOptions(const WebServiceSettings_& model)
{
    const WebServiceSettings_ defaults;
    WebService::MicroServiceClientOptions options;
    options.ApiBaseUrl = model.ApiBaseUrl.value_or(QString());
    if (const std::optional<QString>& key = model.RSAPublicKey) {
        // Surrounding blanks are trimmed first because this mode fails on a stray character
        // instead of skipping it. A failed decode leaves RSASecret at its own default.
        const auto decoded =
            QByteArray::fromBase64Encoding(key->trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded) {
            options.RSASecret = *decoded;
        }
    }
    // Only an absent value falls back to the default endpoint; a stored empty string is kept and
    // gives an empty QUrl.
    options.MyIPv4Url = QUrl(model.MyIPv4Url.value_or(defaults.MyIPv4Url.value_or(QString())));
    options.MyIPv6Url = QUrl(model.MyIPv6Url.value_or(defaults.MyIPv6Url.value_or(QString())));
    return options;
}

void WebServiceSettings::ResetForTesting()
{
    SettingsPropertySet<WebServiceSettingsProperties>::ResetForTesting();
}

VEYRA_INSTANTIATE_SETTINGS_STORE(WebServiceSettings_)

} // namespace Veyra::Zentrix::Client

LUMORA_INSTANTIATE_RECORD_BINARY_CODEC(Veyra::Zentrix::Client::WebServiceSettings_);
