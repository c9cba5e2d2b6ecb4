// SPDX-License-Identifier: GPL-3.0-or-later
// What the web-service client's requests take from this platform: a Linux desktop browser's
// User-Agent, the UI's Accept-Language, and whether the network is usable (QNetworkInformation's
// reachability where a backend exists; without one, whether any route leaves this machine through
// an interface other than loopback, so that a missing backend never cuts off a working network). Also the device
// identifiers of requests that carry them, kept in the preferences.
//
// Threads: IsConnected and the identifiers may be called from any thread.
#pragma once

#include "web-service/client/IApiConnectionPlatformHelper.h"

#include "common/core/essentials/IPreferencesPlatformService.h"
#include "common/core/http/HttpClientFactory.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Veyra::Zentrix::WebService {

class ClientHttpPlatformHelperService final : public Common::HttpPlatformHelperService
{
public:
    // "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko)
    // Chrome/110.0.0.0 Safari/537.36".
    static QString LinuxUserAgent();

    // acceptLanguage gives the UI's Accept-Language text (read on every request).
    explicit ClientHttpPlatformHelperService(std::function<QString()> acceptLanguage);

    QString UserAgent() const override { return LinuxUserAgent(); }
    QString AcceptLanguage() const override;
    bool IsConnected() const override;

private:
    std::function<QString()> acceptLanguage_;
};

// The three identifiers of this device: G a GUID and R a random 7-character text, both created
// on first use and kept in the preferences ("KEY_DEVICE_ID_G", "KEY_DEVICE_ID_R"); N derived from
// the machine's identity file (SHA-256 of its contents, as 32 hex digits; "" without one).
class WebServiceDeviceIds
{
public:
    WebServiceDeviceIds(std::shared_ptr<Common::IPreferencesPlatformService> preferences, QString machineIdPath);

    DeviceIdentifiers Get();

private:
    std::shared_ptr<Common::IPreferencesPlatformService> preferences_;
    QString machineIdPath_;
    std::mutex mutex_;
};

} // namespace Veyra::Zentrix::WebService
