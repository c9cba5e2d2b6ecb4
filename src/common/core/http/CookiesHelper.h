// SPDX-License-Identifier: GPL-3.0-or-later
// One cookie of a client's jar, as the web session services read their session cookies.
#pragma once

#include "common/core/http/CookieJar.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace Veyra::Common {

class CookiesHelper
{
public:
    CookiesHelper() = delete;
    // The value of the first cookie the jar sends to the address whose name is exactly `name`;
    // nothing when there is none. ArgumentNullException naming "cookieContainer", "uri" or
    // "name" for a missing argument.
    static std::optional<QString> GetCookieValue(const std::shared_ptr<CookieJar>& cookieContainer, const QUrl& uri,
                                                 const QString& name);
};

} // namespace Veyra::Common
