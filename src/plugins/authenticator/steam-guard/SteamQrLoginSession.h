// SPDX-License-Identifier: GPL-3.0-or-later
// The saved app session a Steam authenticator needs to approve QR sign-ins (its stored session
// text with tokens of the "mobile" audience), a valid access token from it, and the texts and
// flags of a pending sign-in request that the approval page shows before the user confirms.
#pragma once

#include "plugins/authenticator/steam-guard/SteamGuardServices.h"

#include "authenticator-library/SteamSessionRecords.h"
#include "steam-client/web/SteamWebModels.h"
#include "web/SteamAuthentication.pb.h"

#include <QObject>
#include <QString>

#include <optional>
#include <string>

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

class SteamQrLoginSession
{
public:
    SteamQrLoginSession() = delete;

    struct Usable {
        Veyra::Zentrix::Models::SteamSession Session;
        std::uint64_t SteamId = 0;
    };
    // The stored session when it belongs to the authenticator's account and its access token, or
    // else its refresh token, serves the mobile app. Never throws.
    static std::optional<Usable> TryGetSession(const SteamAuthenticator& authenticator, std::int64_t nowUnixSeconds);
    static bool IsTokenUsable(const std::optional<std::string>& token, std::uint64_t steamId, bool refreshToken,
                              std::int64_t nowUnixSeconds);
    // A usable access token, refreshing it when needed (the refreshed session goes into the
    // authenticator's stored text in memory, unless that text changed meanwhile); none when there
    // is none. Cancellation and refresh failures reach the caller.
    static QCoro::Task<std::optional<std::string>>
    GetAccessTokenAsync(std::shared_ptr<SteamAuthenticator> authenticator, std::shared_ptr<SteamGuardServices> services,
                        Veyra::Common::CancellationToken cancellation);
};

class SteamQrLoginRequestDetails : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString deviceName MEMBER DeviceName CONSTANT)
    Q_PROPERTY(bool hasDeviceName MEMBER HasDeviceName CONSTANT)
    Q_PROPERTY(QString platform MEMBER Platform CONSTANT)
    Q_PROPERTY(bool hasPlatform MEMBER HasPlatform CONSTANT)
    Q_PROPERTY(QString location MEMBER Location CONSTANT)
    Q_PROPERTY(bool hasLocation MEMBER HasLocation CONSTANT)
    Q_PROPERTY(QString geolocation MEMBER Geolocation CONSTANT)
    Q_PROPERTY(bool hasGeolocation MEMBER HasGeolocation CONSTANT)
    Q_PROPERTY(QString ipAddress MEMBER IpAddress CONSTANT)
    Q_PROPERTY(bool hasIpAddress MEMBER HasIpAddress CONSTANT)
    Q_PROPERTY(QString loginHistory READ LoginHistoryText CONSTANT)
    Q_PROPERTY(bool hasLoginHistory READ HasLoginHistory CONSTANT)
    Q_PROPERTY(QString locationAssessment READ LocationAssessmentText CONSTANT)
    Q_PROPERTY(QString usageAssessment READ UsageAssessmentText CONSTANT)
    Q_PROPERTY(QString securitySummary MEMBER SecuritySummary CONSTANT)
    Q_PROPERTY(QString requestedPersistence MEMBER RequestedPersistence CONSTANT)
    Q_PROPERTY(bool isRiskReported MEMBER IsRiskReported CONSTANT)
    Q_PROPERTY(QString riskSummary MEMBER RiskSummary CONSTANT)
    Q_PROPERTY(QString requestId MEMBER RequestId CONSTANT)
    Q_PROPERTY(QString protocolVersion MEMBER ProtocolVersion CONSTANT)
    Q_PROPERTY(QString readAt MEMBER ReadAt CONSTANT)

public:
    SteamQrLoginRequestDetails(const lumora::steam::CAuthentication_GetAuthSessionInfo_Response& info,
                               const Veyra::SteamClient::Models::SteamLoginQrChallenge& challenge,
                               std::optional<QString> readAt = std::nullopt, QObject* parent = nullptr);

    // The requester's own texts (device name, location, geolocation, IP address) are shown on one
    // line of at most this many characters.
    static constexpr qsizetype MaxShownLength = 160;

    QString DeviceName;
    bool HasDeviceName = false;
    QString Platform;
    bool HasPlatform = false;
    QString Location;
    bool HasLocation = false;
    QString Geolocation;
    bool HasGeolocation = false;
    QString IpAddress;
    bool HasIpAddress = false;
    std::optional<QString> LoginHistory;
    std::optional<QString> LocationAssessment;
    std::optional<QString> UsageAssessment;
    QString SecuritySummary;
    bool HasSecuritySummary = false;
    QString RequestedPersistence;
    bool HasRequestedPersistence = false;
    bool IsRiskReported = false;
    QString RiskSummary;
    QString RequestId;
    QString ProtocolVersion;
    QString ReadAt;

    QString LoginHistoryText() const { return LoginHistory.value_or(QString()); }
    bool HasLoginHistory() const { return LoginHistory.has_value(); }
    QString LocationAssessmentText() const { return LocationAssessment.value_or(QString()); }
    QString UsageAssessmentText() const { return UsageAssessment.value_or(QString()); }
};

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
