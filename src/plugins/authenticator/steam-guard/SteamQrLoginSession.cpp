// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/steam-guard/SteamQrLoginSession.h"

#include "plugins/authenticator/steam-guard/SteamGuardTokens.h"

#include "plugins/authenticator/core/ShownText.h"

#include "common/base/system/Exceptions.h"

#include <QDateTime>

#include <algorithm>
#include <string_view>
#include <utility>

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

namespace {

// A text of the request as the page shows it: on one line (every run of blanks and line breaks
// one space), at most MaxShownLength characters, what is cut away marked by an ellipsis. Only
// the part that can be shown is converted; the rest is looked at once, for whether it holds more.
QString Shown(std::string_view text)
{
    constexpr qsizetype limit = SteamQrLoginRequestDetails::MaxShownLength;
    constexpr std::string_view blanks = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    text.remove_prefix(first);
    // UTF-8 takes at most four bytes a character; a run of blanks in the window counts as one.
    const std::size_t bytes = std::min(text.size(), static_cast<std::size_t>(limit) * 8 + 8);
    QString out = QString::fromUtf8(text.data(), static_cast<qsizetype>(bytes)).simplified();
    const bool more = text.find_first_not_of(blanks, bytes) != std::string_view::npos;
    return CutWithEllipsis(std::move(out), limit, more);
}

bool QrBlank(const std::string& text)
{
    return Shown(text).isEmpty();
}

QString NotProvided()
{
    return GuardText(u"L10nAuthIdle_Text028", u"Not provided by Steam");
}

} // namespace

bool SteamQrLoginSession::IsTokenUsable(const std::optional<std::string>& token, std::uint64_t steamId,
                                        bool refreshToken, std::int64_t nowUnixSeconds)
{
    return token && CheckSteamToken(*token, steamId, refreshToken, SteamTokenAudience::Mobile, nowUnixSeconds).Usable;
}

std::optional<SteamQrLoginSession::Usable> SteamQrLoginSession::TryGetSession(const SteamAuthenticator& authenticator,
                                                                              std::int64_t nowUnixSeconds)
{
    const auto steamId = authenticator.SteamId64();
    // The saved session holds the account's tokens: looked at in place, never copied for the check.
    if (!steamId || *steamId == 0 || !authenticator.SessionData ||
        authenticator.SessionData->find_first_not_of(" \t\n\v\f\r") == std::string::npos)
        return std::nullopt;
    try {
        auto session = Veyra::Zentrix::Models::SteamSession::FromJson(*authenticator.SessionData);
        if (session.SteamID != *steamId)
            return std::nullopt;
        if (!IsTokenUsable(session.AccessToken, *steamId, false, nowUnixSeconds) &&
            !IsTokenUsable(session.RefreshToken, *steamId, true, nowUnixSeconds))
            return std::nullopt;
        return Usable{std::move(session), *steamId};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<std::string>>
SteamQrLoginSession::GetAccessTokenAsync(std::shared_ptr<SteamAuthenticator> authenticator,
                                         std::shared_ptr<SteamGuardServices> services,
                                         Veyra::Common::CancellationToken cancellation)
{
    cancellation.ThrowIfCancellationRequested();
    auto usable = TryGetSession(*authenticator, services->Now());
    if (!usable)
        co_return std::nullopt;
    if (IsTokenUsable(usable->Session.AccessToken, usable->SteamId, false, services->Now()))
        co_return usable->Session.AccessToken;
    const auto remembered = authenticator->SessionData;
    auto renewed = co_await services->Accounts->RefreshAccessToken(usable->SteamId, *usable->Session.RefreshToken);
    cancellation.ThrowIfCancellationRequested();
    if (authenticator->SessionData != remembered || !IsTokenUsable(renewed, usable->SteamId, false, services->Now()))
        co_return std::nullopt;
    usable->Session.AccessToken = renewed;
    authenticator->SessionData = usable->Session.ToJson();
    co_return renewed;
}

SteamQrLoginRequestDetails::SteamQrLoginRequestDetails(
    const lumora::steam::CAuthentication_GetAuthSessionInfo_Response& info,
    const Veyra::SteamClient::Models::SteamLoginQrChallenge& challenge, std::optional<QString> readAt, QObject* parent)
    : QObject(parent)
{
    HasDeviceName = !QrBlank(info.device_friendly_name());
    DeviceName = HasDeviceName ? Shown(info.device_friendly_name()) : NotProvided();
    switch (info.platform_type()) {
    case lumora::steam::k_EAuthTokenPlatformType_SteamClient:
        Platform = GuardText(u"L10nAuthIdle_Text010", u"Steam desktop client");
        break;
    case lumora::steam::k_EAuthTokenPlatformType_WebBrowser:
        Platform = GuardText(u"L10nAuthIdle_Text011", u"Web browser");
        break;
    case lumora::steam::k_EAuthTokenPlatformType_MobileApp:
        Platform = GuardText(u"L10nAuthIdle_Text012", u"Mobile app");
        break;
    default:
        Platform = GuardText(u"L10nAuthIdle_Text013", u"Steam did not provide a device type");
    }
    HasPlatform = info.platform_type() >= 1 && info.platform_type() <= 3;
    QStringList places;
    for (const std::string* part : {&info.country(), &info.state(), &info.city()})
        if (!QrBlank(*part))
            places.push_back(Shown(*part));
    HasLocation = !places.isEmpty();
    Location = HasLocation ? places.join(QStringLiteral(" / "))
                           : GuardText(u"L10nAuthIdle_Text014", u"Steam did not provide a location");
    const bool mismatch = info.requestor_location_mismatch();
    const bool highUsage = info.high_usage_login();
    Geolocation = QrBlank(info.geoloc()) ? NotProvided() : Shown(info.geoloc());
    HasGeolocation = mismatch && !QrBlank(info.geoloc());
    HasIpAddress = !QrBlank(info.ip());
    IpAddress = HasIpAddress ? Shown(info.ip()) : NotProvided();
    const int history = info.has_login_history() ? info.login_history() : 0;
    if (history == 1)
        LoginHistory =
            GuardText(u"L10nAuthIdle_Text015", u"This IP address has successfully signed in to this account before");
    else if (history == 2)
        LoginHistory = GuardText(u"L10nAuthIdle_Text016",
                                 u"This IP address has no history of successfully signing in to this account");
    if (mismatch)
        LocationAssessment = GuardText(u"L10nAuthIdle_Text017",
                                       u"The login request location differs from the current confirmation location");
    if (highUsage)
        UsageAssessment = GuardText(u"L10nAuthIdle_Text018", u"This login request has been used frequently recently");
    QStringList summary;
    if (history == 1)
        summary.push_back(GuardText(u"L10nAuthIdle_Text019", u"IP previously used to sign in"));
    else if (history == 2)
        summary.push_back(GuardText(u"L10nAuthIdle_Text020", u"No login history for this IP"));
    if (mismatch)
        summary.push_back(GuardText(u"L10nAuthIdle_Text021", u"Location mismatch"));
    if (highUsage)
        summary.push_back(GuardText(u"L10nAuthIdle_Text022", u"Frequent login requests"));
    SecuritySummary = summary.join(QString::fromUtf8(" · "));
    HasSecuritySummary = !SecuritySummary.isEmpty();
    const int persistence = info.has_requested_persistence() ? info.requested_persistence() : -1;
    if (persistence == 1)
        RequestedPersistence = GuardText(u"L10nAuthIdle_Text023", u"The target device requests to stay signed in");
    else if (persistence == 0)
        RequestedPersistence = GuardText(u"L10nAuthIdle_Text024", u"The target device requests a temporary login");
    else
        RequestedPersistence = GuardText(u"L10nAuthIdle_Text025", u"Steam did not provide a stay-signed-in preference");
    HasRequestedPersistence = persistence == 0 || persistence == 1;
    IsRiskReported = mismatch || highUsage || history == 2;
    RiskSummary = IsRiskReported ? GuardText(u"L10nAuthIdle_Text026", u"Review this login request with extra care")
                                 : GuardText(u"L10nAuthIdle_Text027", u"Confirm that you initiated this login");
    RequestId = QString::number(challenge.ClientId);
    ProtocolVersion = QString::number(challenge.Version);
    ReadAt =
        readAt ? *readAt : QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss t"));
}

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
