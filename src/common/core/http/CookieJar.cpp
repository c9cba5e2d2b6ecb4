// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/http/CookieJar.h"

#include <QDateTime>
#include <QHostAddress>
#include <QLocale>

namespace Veyra::Common {

namespace {

constexpr std::int64_t TicksPerSecond = 10'000'000;

std::optional<DateTime> ParseCookieDate(const QByteArray& text)
{
    const QString value = QString::fromLatin1(text.trimmed());
    // The forms servers send: RFC 1123 ("Sun, 06 Nov 1994 08:49:37 GMT") and the Netscape form
    // with dashes ("Sunday, 06-Nov-94 08:49:37 GMT").
    QDateTime parsed = QDateTime::fromString(value, Qt::RFC2822Date);
    if (!parsed.isValid()) {
        const QLocale c = QLocale::c();
        const QString cleaned = QString(value).replace(QLatin1Char('-'), QLatin1Char(' '));
        for (const char* format :
             {"ddd, dd MMM yyyy HH:mm:ss 'GMT'", "dddd, dd MMM yy HH:mm:ss 'GMT'", "ddd, dd MMM yy HH:mm:ss 'GMT'"}) {
            parsed = c.toDateTime(cleaned, QString::fromLatin1(format));
            if (parsed.isValid()) {
                parsed.setTimeSpec(Qt::UTC);
                if (parsed.date().year() < 70) {
                    parsed = parsed.addYears(100);
                }
                break;
            }
        }
    }
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    const std::int64_t ticks = DateTime::UnixEpochTicks + parsed.toMSecsSinceEpoch() * 10'000;
    if (!DateTime::IsValidTicks(ticks)) {
        return std::nullopt;
    }
    return DateTime(ticks, DateTimeKind::Utc);
}

QString DefaultCookiePath(const QUrl& uri)
{
    const QString path = uri.path(QUrl::FullyEncoded);
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/'))) {
        return QStringLiteral("/");
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0) {
        return QStringLiteral("/");
    }
    return path.left(slash);
}

bool DomainMatches(const QString& host, const Cookie& cookie)
{
    const QString domain = QString::fromStdString(cookie.Domain()).toLower();
    if (domain.startsWith(QLatin1Char('.'))) {
        const QString bare = domain.mid(1);
        return host == bare || host.endsWith(domain);
    }
    return host == domain;
}

bool PathMatches(const QString& requestPath, const QString& cookiePath)
{
    const QString path = requestPath.isEmpty() ? QStringLiteral("/") : requestPath;
    if (cookiePath.isEmpty() || path == cookiePath) {
        return true;
    }
    if (!path.startsWith(cookiePath)) {
        return false;
    }
    return cookiePath.endsWith(QLatin1Char('/')) || path.at(cookiePath.size()) == QLatin1Char('/');
}

bool IsExpired(const Cookie& cookie, DateTime now)
{
    return cookie.Expires().Ticks() != 0 && cookie.Expires().Ticks() <= now.Ticks();
}

} // namespace

std::optional<Cookie> CookieJar::ParseSetCookie(const QUrl& uri, const QByteArray& field, DateTime now)
{
    const QString host = uri.host().toLower();
    if (host.isEmpty()) {
        return std::nullopt;
    }
    const QList<QByteArray> parts = field.split(';');
    const QByteArray pair = parts.value(0);
    const qsizetype equals = pair.indexOf('=');
    if (equals <= 0) {
        return std::nullopt;
    }
    try {
        Cookie cookie(pair.left(equals).trimmed().toStdString(), pair.mid(equals + 1).trimmed().toStdString());
        cookie.SetDomain(host.toStdString());
        cookie.SetPath(DefaultCookiePath(uri).toStdString());
        std::optional<DateTime> expires;
        bool maxAgeSeen = false;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QByteArray attribute = parts[i].trimmed();
            const qsizetype eq = attribute.indexOf('=');
            const QByteArray name = (eq < 0 ? attribute : attribute.left(eq)).trimmed().toLower();
            const QByteArray value = eq < 0 ? QByteArray() : attribute.mid(eq + 1).trimmed();
            if (name == "domain" && !value.isEmpty()) {
                QString domain = QString::fromLatin1(value).toLower();
                while (domain.startsWith(QLatin1Char('.'))) {
                    domain.remove(0, 1);
                }
                const bool isAddress = !QHostAddress(host).isNull();
                const bool covers = host == domain || (!isAddress && host.endsWith(QLatin1Char('.') + domain));
                // A bare top-level name ("com") would reach every site under it.
                const bool topLevel = !domain.contains(QLatin1Char('.')) && domain != host;
                if (domain.isEmpty() || !covers || topLevel) {
                    return std::nullopt;
                }
                cookie.SetDomain(host == domain && isAddress ? domain.toStdString()
                                                             : QString(QLatin1Char('.') + domain).toStdString());
            } else if (name == "path" && value.startsWith('/')) {
                cookie.SetPath(value.toStdString());
            } else if (name == "secure") {
                cookie.SetSecure(true);
            } else if (name == "httponly") {
                cookie.SetHttpOnly(true);
            } else if (name == "max-age") {
                bool ok = false;
                const qlonglong seconds = value.toLongLong(&ok);
                if (ok) {
                    maxAgeSeen = true;
                    const std::int64_t limit = (DateTime::MaxTicks - now.Ticks()) / TicksPerSecond;
                    if (seconds <= 0) {
                        expires = DateTime(1, DateTimeKind::Utc);
                    } else if (seconds < limit) {
                        expires = DateTime(now.Ticks() + seconds * TicksPerSecond, DateTimeKind::Utc);
                    } else {
                        expires = DateTime::MaxValue();
                    }
                }
            } else if (name == "expires" && !maxAgeSeen) {
                if (auto date = ParseCookieDate(value)) {
                    expires = date->Ticks() == 0 ? DateTime(1, DateTimeKind::Utc) : *date;
                }
            }
        }
        if (expires) {
            cookie.SetExpires(*expires);
        }
        return cookie;
    } catch (const Exception&) {
        return std::nullopt;
    }
}

void CookieJar::SetCookies(const QUrl& uri, const QList<QByteArray>& setCookieFields, DateTime now)
{
    for (const QByteArray& field : setCookieFields) {
        if (std::optional<Cookie> cookie = ParseSetCookie(uri, field, now)) {
            Add(std::move(*cookie));
        }
    }
}

void CookieJar::Add(Cookie cookie)
{
    std::lock_guard lock(mutex_);
    container_.Add(std::move(cookie));
}

std::vector<Cookie> CookieJar::GetCookies(const QUrl& uri, DateTime now) const
{
    const QString host = uri.host().toLower();
    const QString path = uri.path(QUrl::FullyEncoded);
    const bool secure = uri.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ||
                        uri.scheme().compare(QLatin1String("wss"), Qt::CaseInsensitive) == 0;
    std::vector<Cookie> result;
    std::lock_guard lock(mutex_);
    for (const Cookie& cookie : container_.GetAllCookies()) {
        if (IsExpired(cookie, now) || (cookie.Secure() && !secure) || !DomainMatches(host, cookie) ||
            !PathMatches(path, QString::fromStdString(cookie.Path()))) {
            continue;
        }
        result.push_back(cookie);
    }
    return result;
}

QByteArray CookieJar::GetCookieHeader(const QUrl& uri, DateTime now) const
{
    QByteArray header;
    for (const Cookie& cookie : GetCookies(uri, now)) {
        if (!header.isEmpty()) {
            header += "; ";
        }
        header += QByteArray::fromStdString(cookie.Name()) + '=' + QByteArray::fromStdString(cookie.Value());
    }
    return header;
}

CookieContainer CookieJar::Snapshot() const
{
    std::lock_guard lock(mutex_);
    return container_;
}

} // namespace Veyra::Common
