// SPDX-License-Identifier: GPL-3.0-or-later
// The installed font families with a regular style that write the Latin letters, from
// fontconfig: each as (its name in the UI culture's language when the font has one, its English
// name), sorted by display name. Symbol fonts are left out.
#include "ui-kit/texts/ResourceService.h"

#include "common/core/common/CultureInfoExtensions.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <set>

namespace Veyra::Zentrix::Services {

std::vector<ResourceService::Entry> InstalledFontFamilies(const QLocale& uiCulture);

namespace {

// fontconfig names languages in lower case with '-' ("zh-cn", "zh-tw", "en", "ja").
bool LanguageMatches(const QString& fcLang, const QStringList& chain)
{
    for (const QString& name : chain) {
        if (fcLang.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool WritesLetters(const FcCharSet* charset)
{
    for (FcChar32 letter = 'A'; letter <= 'Z'; ++letter) {
        if (!FcCharSetHasChar(charset, letter) || !FcCharSetHasChar(charset, letter + ('a' - 'A'))) {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<ResourceService::Entry> InstalledFontFamilies(const QLocale& uiCulture)
{
    std::vector<ResourceService::Entry> result;
    // A configuration of its own, released at the end: the list is read once per process, and the
    // process-wide configuration would stay allocated until exit.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) {
        return result;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_WEIGHT, FC_CHARSET, nullptr);
    FcFontSet* set = FcFontList(config, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (!set) {
        FcConfigDestroy(config);
        return result;
    }
    QStringList chain = Veyra::Common::CultureInfoExtensions::GetCultureChain(uiCulture);
    // Chinese cultures: fontconfig tags names "zh-cn"/"zh-tw" rather than by script.
    if (uiCulture.language() == QLocale::Chinese) {
        chain.prepend(uiCulture.script() == QLocale::TraditionalHanScript ? QStringLiteral("zh-tw")
                                                                          : QStringLiteral("zh-cn"));
    }
    std::map<QString, QString> byEnglish; // English name -> display name
    std::set<QString> symbolic;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        int weight = 0;
        if (FcPatternGetInteger(font, FC_WEIGHT, 0, &weight) != FcResultMatch ||
            (weight != FC_WEIGHT_REGULAR && weight != FC_WEIGHT_BOOK)) {
            continue;
        }
        QString english;
        QString local;
        QString first;
        for (int n = 0;; ++n) {
            FcChar8* family = nullptr;
            if (FcPatternGetString(font, FC_FAMILY, n, &family) != FcResultMatch) {
                break;
            }
            FcChar8* lang = nullptr;
            const QString name = QString::fromUtf8(reinterpret_cast<const char*>(family));
            const QString langName = FcPatternGetString(font, FC_FAMILYLANG, n, &lang) == FcResultMatch
                                         ? QString::fromUtf8(reinterpret_cast<const char*>(lang))
                                         : QString();
            if (first.isEmpty()) {
                first = name;
            }
            if (english.isEmpty() && langName == QLatin1String("en")) {
                english = name;
            }
            if (local.isEmpty() && LanguageMatches(langName, chain)) {
                local = name;
            }
        }
        if (english.isEmpty()) {
            english = first;
        }
        if (english.isEmpty()) {
            continue;
        }
        // A symbol font (dingbats, symbols, emoji) draws no letters: chosen, every label would
        // turn into its pictures. Such a family is left out when any of its faces writes no
        // Latin letters (the Type 1 copy of a symbol font claims ASCII for its own glyphs).
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch || !WritesLetters(charset)) {
            symbolic.insert(english);
            continue;
        }
        byEnglish.emplace(english, local.isEmpty() ? english : local);
    }
    for (const QString& family : symbolic) {
        byEnglish.erase(family);
    }
    FcFontSetDestroy(set);
    FcConfigDestroy(config);
    for (const auto& [english, display] : byEnglish) {
        result.emplace_back(display, english);
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const ResourceService::Entry& a, const ResourceService::Entry& b) {
                         return QString::localeAwareCompare(a.first, b.first) < 0;
                     });
    return result;
}

} // namespace Veyra::Zentrix::Services
