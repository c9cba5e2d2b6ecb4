// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/client/AppSettingsKeys.h"

#include "web-service/client/ServiceRsaKey.h"

#include "common/base/system/Exceptions.h"

namespace Veyra::Zentrix::WebService {

namespace {

QByteArray AppSettingsBytes(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

[[noreturn]] void ThrowMissingSecret(const char* what, const char* member)
{
    std::exception_ptr inner;
    try {
        throw Common::ArgumentNullException(member);
    } catch (...) {
        inner = std::current_exception();
    }
    throw Common::ApplicationException(what, inner);
}

} // namespace

AppSettings AppSettingsKeys::GetAppSettings(const QString& apiBaseUrl, const QByteArray& rsaSecret)
{
    AppSettings settings;
    if (!apiBaseUrl.isEmpty()) {
        settings.ApiBaseUrl = apiBaseUrl.toStdString();
    }
    if (!rsaSecret.isEmpty()) {
        const auto* begin = reinterpret_cast<const std::uint8_t*>(rsaSecret.constData());
        settings.RSASecret = std::vector<std::uint8_t>(begin, begin + rsaSecret.size());
    }
    return settings;
}

const Common::AesCipher& AppSettingsKeys::Aes()
{
    std::lock_guard lock(mutex_);
    if (!aes_) {
        if (!settings_.AesSecret) {
            ThrowMissingSecret("Aes", "AesSecret");
        }
        aes_ = Common::AESUtils::Parameters::FromByteArray(AppSettingsBytes(*settings_.AesSecret)).CreateCipher();
    }
    return *aes_;
}

const RsaPublicKey& AppSettingsKeys::RSA()
{
    std::lock_guard lock(mutex_);
    if (!rsa_) {
        if (!settings_.RSASecret) {
            ThrowMissingSecret("RSA", "RSASecret");
        }
        rsa_ = ServiceRsaKey::FromCompact(AppSettingsBytes(*settings_.RSASecret));
    }
    return *rsa_;
}

} // namespace Veyra::Zentrix::WebService
