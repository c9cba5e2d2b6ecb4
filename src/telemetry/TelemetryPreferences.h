// SPDX-License-Identifier: GPL-3.0-or-later
// The telemetry library's preferences, kept as text in the host's secure storage: booleans as
// "True"/"False", GUIDs in their 36-character lower-case form. Text that does not convert reads
// as the default; storage failures reach the caller. "AppCenterEnabled" is the user's switch:
// off means nothing is recorded, stored or sent. Coroutines of one instance are expected on one
// thread (the first install-id read is then created once).
#pragma once

#include "common/base/system/Guid.h"
#include "common/core/repositories/ISecureStorage.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace Veyra::Telemetry {

class TelemetryPreferences
{
public:
    static constexpr const char* InstallIdKey = "AppCenterInstallId";
    static constexpr const char* EnabledKey = "AppCenterEnabled";
    static constexpr const char* AnalyticsEnabledKey = "AppCenterServiceEnabled_analytics";
    static constexpr const char* NetworkRequestsAllowedKey = "AppCenterAllowedNetworkRequests";

    explicit TelemetryPreferences(std::shared_ptr<Veyra::Common::ISecureStorage> storage);

    // The install id, created and stored on the first read; stable afterwards.
    QCoro::Task<Veyra::Common::Guid> GetInstallIdAsync();

    QCoro::Task<bool> GetBoolAsync(QString key, bool defaultValue);
    QCoro::Task<> SetBoolAsync(QString key, bool value);

    // The user's switch (default on).
    QCoro::Task<bool> IsEnabledAsync() { return GetBoolAsync(QString::fromLatin1(EnabledKey), true); }
    QCoro::Task<> SetEnabledAsync(bool enabled) { return SetBoolAsync(QString::fromLatin1(EnabledKey), enabled); }
    QCoro::Task<bool> IsAnalyticsEnabledAsync() { return GetBoolAsync(QString::fromLatin1(AnalyticsEnabledKey), true); }
    QCoro::Task<bool> IsNetworkRequestsAllowedAsync()
    {
        return GetBoolAsync(QString::fromLatin1(NetworkRequestsAllowedKey), true);
    }

    // "True"/"False" in any letter case, surrounding blanks allowed; nothing otherwise.
    static std::optional<bool> ParseBool(const QString& text);

private:
    std::shared_ptr<Veyra::Common::ISecureStorage> storage_;
    std::optional<Veyra::Common::Guid> installId_;
};

} // namespace Veyra::Telemetry
