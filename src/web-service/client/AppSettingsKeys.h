// SPDX-License-Identifier: GPL-3.0-or-later
// The key objects of the application's fixed settings record (AppSettings): the local AES cipher
// from AesSecret (2 flag bytes, the 16-byte IV, the key in reversed byte order) and the web
// service's RSA public key from RSASecret (compact RSA parameters). Each is built on first use
// and then kept. The record itself is built from configuration, never from values in the code.
//
// Threads: any; the first readers may each build an object, one of them is kept.
#pragma once

#include "web-service/client/IApiConnectionPlatformHelper.h"

#include "common/core/security/AESUtils.h"
#include "web-service/models/SessionRecords.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace Veyra::Zentrix::WebService {

class AppSettingsKeys
{
public:
    // The record of this process: the service's address and its RSA key from configuration; no
    // local AES key (the data protection keeps its own key file).
    static AppSettings GetAppSettings(const QString& apiBaseUrl, const QByteArray& rsaSecret);

    explicit AppSettingsKeys(AppSettings settings) : settings_(std::move(settings)) {}

    const AppSettings& Settings() const noexcept { return settings_; }
    // ApplicationException "Aes" (inner ArgumentNullException "AesSecret") without a secret;
    // the cipher's own failure for a blob that holds no usable key.
    const Common::AesCipher& Aes();
    // ApplicationException "RSA" (inner ArgumentNullException "RSASecret") without a secret;
    // ApiRspCodeException 1018 for one that holds no usable key.
    const RsaPublicKey& RSA();

private:
    AppSettings settings_;
    std::mutex mutex_;
    std::optional<Common::AesCipher> aes_;
    std::optional<RsaPublicKey> rsa_;
};

} // namespace Veyra::Zentrix::WebService
