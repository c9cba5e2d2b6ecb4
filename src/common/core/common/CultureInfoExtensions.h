// SPDX-License-Identifier: GPL-3.0-or-later
// Cultures as QLocale values, named and related the .NET way ("zh-CN" with the parents
// "zh-Hans" and "zh"), and the Accept-Language header of a culture.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace Veyra::Common {

class CultureInfoExtensions
{
public:
    CultureInfoExtensions() = delete;

    // The culture's name: language, the script only when it is not the usual one for the
    // language and territory (never for Chinese, whose script is implied by the territory), then
    // the territory: "zh-CN", "zh-TW", "en-GB", "sr-Latn-RS". Empty for the invariant culture
    // (QLocale::c()).
    static QString GetName(const QLocale& culture);

    // The culture and its parents up to, not including, the invariant culture:
    // "zh-CN", "zh-Hans", "zh"; "zh-HK", "zh-Hant", "zh"; "en-GB", "en"; empty for QLocale::c().
    static QStringList GetCultureChain(const QLocale& culture);

    // True when the culture or one of its parents is named `name` (ordinal, ignoring case).
    static bool IsMatch(const QLocale& culture, QStringView name);

    // The Accept-Language header value for the culture: Simplified and Traditional Chinese,
    // Korean, Japanese and Russian lists with English after them; otherwise
    // "en-US;q=0.9,en;q=0.8".
    static QString GetAcceptLanguage(const QLocale& culture);

    // The first specific culture, in the platform's order, whose territory pays in the currency
    // of the ISO 4217 letter code ("CNY", compared exactly); nothing when no territory does.
    static std::optional<QLocale> GetCultureOfCurrency(QStringView isoCode);
};

} // namespace Veyra::Common
