// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/controller/DesktopUpstream.h"

#include <QHostAddress>
#include <QStringList>
#include <QUrl>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

bool IsLoopback(const QString& host)
{
    const QHostAddress address(host);
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           (!address.isNull() && address.isLoopback());
}

} // namespace

std::optional<DesktopUpstream> UpstreamFromDesktop(const Common::ProxySettings& settings, const QString& ownAddress,
                                                   std::uint16_t ownPort)
{
    // A proxy for a few listed hosts only (KDE's reversed exceptions) is no way out for the rest.
    if (settings.AutoConfigUrl || settings.AutoDetect || settings.BypassReversed) {
        return std::nullopt;
    }
    QString chosen;
    QString secure;
    for (const QString& raw : settings.Proxy.value_or(QString()).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString entry = raw.trimmed();
        if (entry.startsWith(QLatin1String("http="), Qt::CaseInsensitive)) {
            chosen = entry.mid(5);
        } else if (entry.startsWith(QLatin1String("https="), Qt::CaseInsensitive)) {
            secure = entry.mid(6);
        } else if (!entry.contains(QLatin1Char('=')) && chosen.isEmpty()) {
            chosen = entry;
        }
    }
    if (chosen.isEmpty()) {
        chosen = secure;
    }
    DesktopUpstream upstream;
    if (chosen.isEmpty() && settings.SocksProxy && !settings.SocksProxy->trimmed().isEmpty()) {
        chosen = QStringLiteral("socks5://") + settings.SocksProxy->trimmed();
        upstream.Socks = true;
    }
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    if (!chosen.contains(QLatin1String("://"))) {
        chosen.prepend(QLatin1String("http://"));
    }
    const QUrl url(chosen, QUrl::StrictMode);
    // A plain HTTP proxy or a SOCKS one is spoken to; a TLS one is not.
    if (!url.isValid() || url.host().isEmpty() ||
        url.scheme().compare(upstream.Socks ? QLatin1String("socks5") : QLatin1String("http"), Qt::CaseInsensitive) !=
            0) {
        return std::nullopt;
    }
    upstream.Host = url.host();
    const int port = url.port(upstream.Socks ? 1080 : 80);
    if (port <= 0 || port > 65535) {
        return std::nullopt;
    }
    upstream.Port = static_cast<std::uint16_t>(port);
    if (upstream.Port == ownPort && (upstream.Host == ownAddress || IsLoopback(upstream.Host))) {
        return std::nullopt;
    }
    if (!url.userName().isEmpty()) {
        upstream.UserName = url.userName(QUrl::FullyDecoded);
        upstream.Password = url.password(QUrl::FullyDecoded);
    }
    QStringList bypass;
    for (const QString& raw : settings.ProxyBypass.value_or(QString()).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!raw.trimmed().isEmpty()) {
            bypass.append(raw.trimmed().toLower());
        }
    }
    upstream.Bypass = bypass.join(QLatin1Char(';'));
    return upstream;
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
