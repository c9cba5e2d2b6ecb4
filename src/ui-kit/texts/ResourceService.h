// SPDX-License-Identifier: GPL-3.0-or-later
// The UI language of the process: chosen once at start from the stored UISettings.Language
// (InitializeLanguage, before the first window), and what follows from it - the culture of the
// localised texts, the process's default QLocale (number and date formats), the HTTP
// Accept-Language value and Steam's language name. Also the language and font lists that the
// settings page offers. A new choice is stored by the settings page and applies at the next
// start; the running process keeps its culture.
//
// Threads: the first use (from any thread) captures the system UI culture once; reads may run on
// any thread; InitializeLanguage runs once, on the main thread, before the UI starts.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace Veyra::Zentrix::Services {

class ResourceService
{
public:
    ResourceService() = delete;

    using Entry = std::pair<QString, QString>;

    // (culture name, display name) of the offered UI languages: "" "Auto" first.
    static const std::vector<Entry>& Languages();
    // (culture name, Steam language name), matched in this order.
    static const std::vector<Entry>& SteamLanguages();
    // The system UI culture when the service was first used (English for the C/POSIX locale).
    static QLocale DefaultUICulture();

    // Applies the stored language (none or blank: the system UI culture) and returns the Steam
    // language name of the culture applied.
    static QString InitializeLanguage(const std::optional<QString>& cultureName);

    // The culture of the name; the fallback for none, blank or a name that is no culture.
    static QLocale TryGetCultureInfo(const std::optional<QString>& name, const QLocale& fallback);

    // The entry of Languages matching the stored language (UISettings.Language) ignoring case,
    // else "Auto".
    static Entry SelectLanguage(const std::optional<QString>& stored);

    // (display name, family name) of the fonts: the default entry, then the installed families
    // with a regular style. Built on first read, once.
    static const std::vector<Entry>& Fonts();
    static std::vector<Entry> GetFonts();
    // The entry of `fonts` whose family is the stored font (UISettings.FontName) exactly, else the
    // first.
    static Entry SelectFont(const std::vector<Entry>& fonts, const std::optional<QString>& stored);

    // The Accept-Language value of the texts' culture (computed once, again after
    // InitializeLanguage).
    static QString AcceptLanguage();

    // Steam's language name for the texts' culture: the first entry of SteamLanguages that the
    // culture or a parent names, else Steam's name for the culture's language ("english" for a
    // language Steam lacks).
    static QString GetCurrentCultureSteamLanguageName();
    // The last name published by InitializeLanguage or the first use.
    static QString CurrentSteamLanguage();
    // Steam's language name of a culture outside SteamLanguages.
    static QString ResolveSteamLanguage(const QLocale& culture);

    // Tests only: forgets the state, taking `systemCulture` as the system UI culture.
    static void ResetForTesting(const QLocale& systemCulture);

    // Where the installed font families come from; fontconfig unless a test replaces it.
    static inline std::function<std::vector<Entry>(const QLocale& uiCulture)> InstalledFonts;
};

} // namespace Veyra::Zentrix::Services
