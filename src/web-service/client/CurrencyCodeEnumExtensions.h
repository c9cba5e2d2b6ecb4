// SPDX-License-Identifier: GPL-3.0-or-later
// The web service's currency codes as ISO 4217 letter codes, and the culture that writes amounts
// of a currency (prices and sponsor amounts shown to the user).
#pragma once

#include "web-service/models/WebServiceEnums.h"

#include <QLocale>
#include <QString>

#include <optional>

namespace Veyra::Zentrix::WebService {

class CurrencyCodeEnumExtensions
{
public:
    CurrencyCodeEnumExtensions() = delete;

    // The member's name ("CNY"); empty for a value without a member.
    static QString GetName(CurrencyCode code);
    // The first specific culture, in the platform's order, whose territory pays in the
    // currency; nothing for a value without a member or a currency no territory uses.
    static std::optional<QLocale> GetCultureInfo(CurrencyCode code);
};

} // namespace Veyra::Zentrix::WebService
