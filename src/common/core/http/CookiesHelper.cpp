// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/http/CookiesHelper.h"

#include "common/base/system/Exceptions.h"

namespace Veyra::Common {

// Looks up one cookie by asking the jar for those it would send to the address right now and
// comparing names case-sensitively, so a cookie that is expired, or bound to another host or path,
// yields nothing, just like a missing one.
std::optional<QString> CookiesHelper::GetCookieValue(const std::shared_ptr<CookieJar>& cookieContainer, const QUrl& uri,
                                                     const QString& name)
{
    if (!cookieContainer) {
        throw ArgumentNullException("cookieContainer");
    }
    if (uri.isEmpty()) {
        throw ArgumentNullException("uri");
    }
    if (name.isEmpty()) {
        throw ArgumentNullException("name");
    }
    const std::string wanted = name.toStdString();
    for (const Cookie& cookie : cookieContainer->GetCookies(uri, DateTime::UtcNow())) {
        if (cookie.Name() == wanted) {
            return QString::fromStdString(cookie.Value());
        }
    }
    return std::nullopt;
}

} // namespace Veyra::Common
