// SPDX-License-Identifier: GPL-3.0-or-later
// .NET-style names, parents and Accept-Language values of cultures.
#include "common/core/common/CultureInfoExtensions.h"

namespace Veyra::Common {

namespace {

// Derives .NET-style names from a QLocale and answers questions with them. GetCultureChain starts
// from GetName and adds the parents, IsMatch searches that chain, and GetAcceptLanguage picks its
// header through IsMatch. The C locale stands for the invariant culture: its chain is empty, so it
// matches no name and gets the English header. GetCultureOfCurrency stands apart and scans the
// locales that Qt knows.
bool IsInvariant(const QLocale& culture)
{
    return culture.language() == QLocale::C;
}

// Whether the script is written out in the culture's shortest BCP 47 name, that is, it is not
// the one implied by language and territory (sr-Latn-RS, not en-Latn-GB).
bool HasExplicitScript(const QLocale& culture)
{
    const QString script = QLocale::scriptToCode(culture.script());
    if (script.isEmpty()) {
        return false;
    }
    // Whole subtags are compared: "sr-Latn-RS" splits into "sr", "Latn" and "RS", and "Latn" is
    // found.
    const QStringList parts = culture.bcp47Name().split(u'-');
    return parts.contains(script);
}

} // namespace

QString CultureInfoExtensions::GetName(const QLocale& culture)
{
    if (IsInvariant(culture)) {
        return QString();
    }
    QString name = QLocale::languageToCode(culture.language());
    // For Chinese the script is dropped here even when it is unusual: Simplified Chinese in Hong
    // Kong is named "zh-HK", and only the chain shows its "zh-Hans".
    if (culture.language() != QLocale::Chinese && HasExplicitScript(culture)) {
        name += u'-' + QLocale::scriptToCode(culture.script());
    }
    if (culture.territory() != QLocale::AnyTerritory) {
        name += u'-' + QLocale::territoryToCode(culture.territory());
    }
    return name;
}

QStringList CultureInfoExtensions::GetCultureChain(const QLocale& culture)
{
    QStringList chain;
    if (IsInvariant(culture)) {
        return chain;
    }
    // Keeps the chain free of duplicates. For a culture without a territory GetName can already be
    // the bare language, which is added again at the end.
    const auto add = [&chain](const QString& name) {
        if (!name.isEmpty() && !chain.contains(name)) {
            chain.push_back(name);
        }
    };
    add(GetName(culture));
    const QString language = QLocale::languageToCode(culture.language());
    const QString script = QLocale::scriptToCode(culture.script());
    // Chinese cultures always pass through their script (zh-TW -> zh-Hant -> zh), as .NET's do.
    if (!script.isEmpty() && (culture.language() == QLocale::Chinese || HasExplicitScript(culture))) {
        add(language + u'-' + script);
    }
    add(language);
    return chain;
}

// Compares whole names, not prefixes: the culture en-GB matches "en", but a culture whose chain is
// only "en" does not match "en-GB".
bool CultureInfoExtensions::IsMatch(const QLocale& culture, QStringView name)
{
    const QStringList chain = GetCultureChain(culture);
    for (const QString& item : chain) {
        if (QStringView(item).compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QString CultureInfoExtensions::GetAcceptLanguage(const QLocale& culture)
{
    // The Chinese tests go by script and not by territory, so zh-SG takes the Simplified list and
    // zh-MO the Traditional one.
    if (IsMatch(culture, u"zh-Hans")) {
        return QStringLiteral("zh-CN,zh;q=0.9,en-US;q=0.8,en;q=0.7");
    }
    if (IsMatch(culture, u"zh-Hant")) {
        return QStringLiteral("zh-HK,zh-TW,zh;q=0.9,en-US;q=0.8,en;q=0.7");
    }
    if (IsMatch(culture, u"ko")) {
        return QStringLiteral("ko;q=0.9,en-US;q=0.8,en;q=0.7");
    }
    if (IsMatch(culture, u"ja")) {
        return QStringLiteral("ja;q=0.9,en-US;q=0.8,en;q=0.7");
    }
    if (IsMatch(culture, u"ru")) {
        return QStringLiteral("ru;q=0.9,en-US;q=0.8,en;q=0.7");
    }
    return QStringLiteral("en-US;q=0.9,en;q=0.8");
}

std::optional<QLocale> CultureInfoExtensions::GetCultureOfCurrency(QStringView isoCode)
{
    if (isoCode.isEmpty()) {
        return std::nullopt;
    }
    for (const QLocale& locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        // Entries without a territory have no country whose currency could be meant.
        if (locale.territory() == QLocale::AnyTerritory || locale.language() == QLocale::C) {
            continue;
        }
        // For a currency shared by several territories, such as "EUR", the first locale in the
        // list wins, whatever its language.
        if (locale.currencySymbol(QLocale::CurrencyIsoCode) == isoCode) {
            return locale;
        }
    }
    return std::nullopt;
}

} // namespace Veyra::Common
