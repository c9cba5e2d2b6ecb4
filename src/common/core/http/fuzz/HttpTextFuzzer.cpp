// SPDX-License-Identifier: GPL-3.0-or-later
// Texts that come from outside the program into the HTTP stack: Set-Cookie fields from any
// server, proxy lists and bypass lists from the user's settings and environment, and the answers of
// proxy configuration scripts, KDE's kioslaverc. Parsing
// never fails with anything but a refusal, a cookie is never stored for a host it does not
// cover, and a proxy part always yields an http or https address within the text.
#include "common/core/http/CookieJar.h"
#include "common/core/http/KdeProxySettings.h"
#include "common/core/http/PacScript.h"
#include "common/core/http/SystemProxy.h"

#include <QHostAddress>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Veyra::Common;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 16 * 1024) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const DateTime now(DateTime::UnixEpochTicks + 1'700'000'000LL * 10'000'000, DateTimeKind::Utc);
    if (data[0] % 2 == 0) {
        const QUrl origin(QStringLiteral("https://shop.example.com/a/b"));
        if (std::optional<Cookie> cookie = CookieJar::ParseSetCookie(origin, bytes, now)) {
            QString domain = QString::fromStdString(cookie->Domain()).toLower();
            const bool hostOnly = !domain.startsWith(QLatin1Char('.'));
            if (!hostOnly) {
                domain.remove(0, 1);
            }
            const QString host = origin.host();
            if (hostOnly ? domain != host : !(host == domain || host.endsWith(QLatin1Char('.') + domain))) {
                std::abort();
            }
            CookieJar jar;
            jar.Add(*cookie);
            (void)jar.GetCookieHeader(origin, now);
        }
        return 0;
    }
    const QString text = QString::fromUtf8(bytes);
    for (bool secure : {false, true}) {
        QUrl uri;
        qsizetype consumed = 0;
        if (MultiProxy::TryParseProxyConfigPart(text, secure, uri, consumed)) {
            if (consumed > text.size() || !uri.isValid() ||
                (uri.scheme() != QLatin1String("http") && uri.scheme() != QLatin1String("https"))) {
                std::abort();
            }
        } else if (consumed != text.size()) {
            std::abort();
        }
    }
    ProxySettings settings;
    settings.Proxy = text;
    settings.ProxyBypass = text;
    settings.UseProxy = true;
    if (auto proxy = SystemProxySnapshot::TryCreate(settings)) {
        proxy->SetLocalAddressesForTesting({});
        (void)proxy->GetProxy(QUrl(QStringLiteral("https://a.example/")));
        (void)proxy->GetProxy(QUrl(QStringLiteral("http://intranet/")));
        (void)proxy->GetProxy(QUrl(QStringLiteral("http://127.0.0.1:8080/")));
        (void)proxy->GetProxy(QUrl(QStringLiteral("http://[fd00::1]/")));
    }
    // A script's answer yields only http or https proxies with a host and nothing after it.
    for (const QUrl& proxy : PacScript::ToProxies(text)) {
        if (!proxy.isValid() || proxy.host().isEmpty() || !proxy.path().isEmpty() || !proxy.userInfo().isEmpty() ||
            (proxy.scheme() != QLatin1String("http") && proxy.scheme() != QLatin1String("https"))) {
            std::abort();
        }
    }
    // One bypass entry against addresses of every kind: an answer, never a failure; an address
    // block never lets a name through.
    for (const char* address : {"http://10.1.2.3/", "https://[::1]:8443/", "http://git.corp:8080/"}) {
        const QUrl uri(QString::fromLatin1(address));
        const bool matched = ProxyBypassEntry::Matches(uri, text);
        const qsizetype slash = text.indexOf(QLatin1Char('/'));
        if (matched && slash > 0 && uri.host().contains(QLatin1String("corp")) && !text.contains(QLatin1Char('*'))) {
            QHostAddress block;
            if (block.setAddress(text.first(slash).trimmed())) {
                std::abort();
            }
        }
    }
    // kioslaverc: what is written back reads back as written, and its other lines stay.
    {
        const std::map<QString, QString> group = KdeProxy::ParseGroup(text);
        (void)KdeProxy::ToProxySettings(group, [&](const char*) { return text; });
        const QString value = text.left(64);
        const QString edited = KdeProxy::WithValues(text, {{QStringLiteral("httpProxy"), value}});
        if (!KdeProxy::IsLocked(text) && KdeProxy::ParseGroup(edited)[QStringLiteral("httpProxy")] != value) {
            std::abort();
        }
    }
    return 0;
}
