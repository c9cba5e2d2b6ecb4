// SPDX-License-Identifier: GPL-3.0-or-later
// Where Steam's sites are. Every address is a setting of the host, so that tests point the
// clients at local servers; the defaults are Steam's public sites over https.
#pragma once

#include <QString>
#include <QUrl>

#include <string>

namespace Veyra::SteamClient {

struct SteamWebHosts {
    // The host of /IAuthenticationService/… and /IPhoneService/….
    QUrl WebApi = QUrl(QStringLiteral("https://api.steampowered.com"));
    QUrl Store = QUrl(QStringLiteral("https://store.steampowered.com"));
    // The host of /jwt/….
    QUrl Login = QUrl(QStringLiteral("https://login.steampowered.com"));
    QUrl Community = QUrl(QStringLiteral("https://steamcommunity.com"));
    // Cookie transfers to these two hosts are never posted.
    QString HelpHost = QStringLiteral("help.steampowered.com");
    QString BroadcastHost = QStringLiteral("steam.tv");
    // The host of the sign-in QR codes' short links.
    std::string QrShortLinkHost = "s.team";
    // The domains the sign-in cookies of a restored session are set for.
    std::string CommunityCookieDomain = "steamcommunity.com";
    std::string StoreCookieDomain = "store.steampowered.com";

    // The site's address with the path appended to its own path.
    static QUrl Join(const QUrl& site, const QString& path)
    {
        QUrl url = site;
        QString base = url.path();
        while (base.endsWith(QLatin1Char('/'))) {
            base.chop(1);
        }
        url.setPath(base + path);
        return url;
    }
};

} // namespace Veyra::SteamClient
