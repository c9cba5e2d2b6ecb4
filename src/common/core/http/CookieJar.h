// SPDX-License-Identifier: GPL-3.0-or-later
// The cookies of one HTTP client: a CookieContainer behind a lock, with the rules of which
// cookies a request carries and how a Set-Cookie field is taken in. Thread-safe.
//
// A cookie set without a Domain attribute belongs to its host only and is stored with that host
// as its domain; one set with a Domain attribute is stored with a leading dot and also matches
// the domain's subdomains. A Domain attribute that does not cover the answering host, or that is
// a bare top-level name, is refused, as is a cookie that cannot be stored (an invalid name or
// attribute).
#pragma once

#include "common/base/platform-values/Cookie.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <mutex>
#include <optional>
#include <vector>

namespace Veyra::Common {

class CookieJar
{
public:
    // Takes in the Set-Cookie fields of a response from the address. Fields that cannot be
    // stored are skipped. `now` is the moment of the response (UTC).
    void SetCookies(const QUrl& uri, const QList<QByteArray>& setCookieFields, DateTime now);
    void Add(Cookie cookie);
    // The cookies the address is sent, in the container's order: domain and path match,
    // secure ones only over https, expired ones never.
    std::vector<Cookie> GetCookies(const QUrl& uri, DateTime now) const;
    // The value of a Cookie field for the address ("a=1; b=2"), empty when none applies.
    QByteArray GetCookieHeader(const QUrl& uri, DateTime now) const;
    // A copy of every cookie held.
    CookieContainer Snapshot() const;

    // One Set-Cookie field parsed against the address it came from; nothing when refused.
    static std::optional<Cookie> ParseSetCookie(const QUrl& uri, const QByteArray& field, DateTime now);

private:
    mutable std::mutex mutex_;
    CookieContainer container_;
};

} // namespace Veyra::Common
