// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui-kit/texts/ResourceService.h"

#include "ui-kit/texts/Strings.h"

#include "common/core/common/CultureInfoExtensions.h"
#include "common/core/common/Log.h"

#include "common/base/texts/TextFamily.h"

#include <QRegularExpression>

#include <exception>
#include <mutex>

namespace Veyra::Zentrix::Services {

using Veyra::Common::CultureInfoExtensions;
using Veyra::Zentrix::Client::Resources::Strings;

std::vector<ResourceService::Entry> InstalledFontFamilies(const QLocale& uiCulture);

namespace {

struct State {
    QLocale defaultUICulture;
    std::optional<QString> acceptLanguage;
    QString steamLanguage;
    std::once_flag fontsOnce;
    std::vector<ResourceService::Entry> fonts;
};

std::mutex& StateMutex()
{
    static std::mutex mutex;
    return mutex;
}

State* CreateState(const QLocale& systemCulture);

// The system's UI culture. A process under the C/POSIX locale (no language chosen, as in scripts
// and services) speaks English rather than the neutral table's Simplified Chinese.
QLocale SystemUICulture()
{
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::C) {
        return QLocale(QLocale::English, QLocale::UnitedStates);
    }
    return system;
}

// The state, created on first use from the system UI culture.
State& GetState()
{
    static State* state = CreateState(SystemUICulture());
    return *state;
}

State*& StatePointer()
{
    static State* state = nullptr;
    return state;
}

// Steam's language name of a culture: the first entry of SteamLanguages that it or a parent
// names, else Steam's name for its language.
QString SteamNameOf(const QLocale& culture)
{
    for (const ResourceService::Entry& entry : ResourceService::SteamLanguages()) {
        if (CultureInfoExtensions::IsMatch(culture, entry.first)) {
            return entry.second;
        }
    }
    return ResourceService::ResolveSteamLanguage(culture);
}

State* CreateState(const QLocale& systemCulture)
{
    auto* state = new State;
    state->defaultUICulture = systemCulture;
    state->steamLanguage = SteamNameOf(systemCulture);
    StatePointer() = state;
    Strings::SetCulture(systemCulture);
    Veyra::Common::Texts::UICulture::SetChain(Strings::ChainOf(systemCulture));
    return state;
}

State& Current()
{
    GetState();
    return *StatePointer();
}

// The locale of the culture's language, script and territory from Qt's own data. The machine's
// locale (QLocale::system()) takes its language from LANGUAGE but its date, time and number forms
// from LC_TIME and LC_NUMERIC, so that a Chinese UI under LC_ALL=C.UTF-8 would read "31 Dec 2026":
// every view formats in the UI language instead.
QLocale LanguageLocale(const QLocale& culture)
{
    if (culture.language() == QLocale::C) {
        return culture;
    }
    return QLocale(culture.language(), culture.script(), culture.territory());
}

QLocale TextCulture()
{
    return Strings::Culture().value_or(Current().defaultUICulture);
}

} // namespace

const std::vector<ResourceService::Entry>& ResourceService::Languages()
{
    static const std::vector<Entry> languages{
        {QString(), QStringLiteral("Auto")},
        {QStringLiteral("zh-Hans"), QStringLiteral("Chinese (Simplified)")},
        {QStringLiteral("zh-Hant"), QStringLiteral("Chinese (Traditional)")},
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("ko"), QStringLiteral("Korean")},
        {QStringLiteral("ja"), QStringLiteral("Japanese")},
        {QStringLiteral("ru"), QStringLiteral("Russian")},
        {QStringLiteral("es"), QStringLiteral("Spanish")},
        {QStringLiteral("it"), QStringLiteral("Italian")},
    };
    return languages;
}

const std::vector<ResourceService::Entry>& ResourceService::SteamLanguages()
{
    static const std::vector<Entry> languages{
        {QStringLiteral("zh-CN"), QStringLiteral("schinese")},
        {QStringLiteral("zh-Hans"), QStringLiteral("schinese")},
        {QStringLiteral("zh-Hant"), QStringLiteral("tchinese")},
        {QStringLiteral("en"), QStringLiteral("english")},
        {QStringLiteral("ko"), QStringLiteral("koreana")},
        {QStringLiteral("ja"), QStringLiteral("japanese")},
        {QStringLiteral("ru"), QStringLiteral("russian")},
        {QStringLiteral("es"), QStringLiteral("spanish")},
        {QStringLiteral("it"), QStringLiteral("italian")},
    };
    return languages;
}

QLocale ResourceService::DefaultUICulture()
{
    return Current().defaultUICulture;
}

QLocale ResourceService::TryGetCultureInfo(const std::optional<QString>& name, const QLocale& fallback)
{
    if (!name || name->trimmed().isEmpty()) {
        return fallback;
    }
    // A culture name is letters and digits in subtags joined by '-' (or '_'); anything else, or a
    // name in which Qt finds no language, is no culture.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z]{2,8}([-_][A-Za-z0-9]{1,8})*$"));
    const QString trimmed = name->trimmed();
    if (!form.match(trimmed).hasMatch()) {
        return fallback;
    }
    const QLocale culture(trimmed);
    if (culture.language() == QLocale::C || culture.language() == QLocale::AnyLanguage) {
        return fallback;
    }
    // Qt maps an unknown language code to C; a known language with an unknown territory keeps
    // the language, which is the culture's parent and serves its texts.
    const QString code = trimmed.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0);
    if (QLocale::codeToLanguage(code) == QLocale::AnyLanguage) {
        return fallback;
    }
    return culture;
}

QString ResourceService::InitializeLanguage(const std::optional<QString>& cultureName)
{
    State& state = Current();
    const QLocale culture = TryGetCultureInfo(cultureName, state.defaultUICulture);
    Strings::SetCulture(culture);
    QLocale::setDefault(LanguageLocale(culture));
    Veyra::Common::Texts::UICulture::SetChain(Strings::ChainOf(culture));
    const QString accept = CultureInfoExtensions::GetAcceptLanguage(culture);
    const QString steam = GetCurrentCultureSteamLanguageName();
    std::lock_guard lock(StateMutex());
    state.acceptLanguage = accept;
    state.steamLanguage = steam;
    return steam;
}

ResourceService::Entry ResourceService::SelectLanguage(const std::optional<QString>& stored)
{
    const QString value = stored.value_or(QString());
    for (const Entry& entry : Languages()) {
        if (entry.first.compare(value, Qt::CaseInsensitive) == 0) {
            return entry;
        }
    }
    return Languages().front();
}

std::vector<ResourceService::Entry> ResourceService::GetFonts()
{
    std::vector<Entry> fonts{{Strings::Default(), QStringLiteral("Default")}};
    const QLocale culture = TextCulture();
    std::vector<Entry> installed = InstalledFonts ? InstalledFonts(culture) : InstalledFontFamilies(culture);
    fonts.insert(fonts.end(), installed.begin(), installed.end());
    return fonts;
}

const std::vector<ResourceService::Entry>& ResourceService::Fonts()
{
    State& state = Current();
    std::call_once(state.fontsOnce, [&state] { state.fonts = GetFonts(); });
    return state.fonts;
}

ResourceService::Entry ResourceService::SelectFont(const std::vector<Entry>& fonts,
                                                   const std::optional<QString>& stored)
{
    if (stored) {
        for (const Entry& entry : fonts) {
            if (entry.second == *stored) {
                return entry;
            }
        }
    }
    return fonts.empty() ? Entry{} : fonts.front();
}

QString ResourceService::AcceptLanguage()
{
    State& state = Current();
    {
        std::lock_guard lock(StateMutex());
        if (state.acceptLanguage) {
            return *state.acceptLanguage;
        }
    }
    const QString value = CultureInfoExtensions::GetAcceptLanguage(TextCulture());
    std::lock_guard lock(StateMutex());
    state.acceptLanguage = value;
    return value;
}

QString ResourceService::GetCurrentCultureSteamLanguageName()
{
    try {
        return SteamNameOf(TextCulture());
    } catch (...) {
        Veyra::Common::Log::Error(QStringLiteral("ResourceService"), std::current_exception(),
                                  QStringLiteral("GetCurrentCultureSteamLanguageName"));
        return ResolveSteamLanguage(Current().defaultUICulture);
    }
}

QString ResourceService::CurrentSteamLanguage()
{
    State& state = Current();
    std::lock_guard lock(StateMutex());
    return state.steamLanguage;
}

QString ResourceService::ResolveSteamLanguage(const QLocale& culture)
{
    switch (culture.language()) {
    case QLocale::Chinese:
        return culture.script() == QLocale::TraditionalHanScript ? QStringLiteral("tchinese")
                                                                 : QStringLiteral("schinese");
    case QLocale::Arabic:
        return QStringLiteral("arabic");
    case QLocale::Bulgarian:
        return QStringLiteral("bulgarian");
    case QLocale::Czech:
        return QStringLiteral("czech");
    case QLocale::Danish:
        return QStringLiteral("danish");
    case QLocale::Dutch:
        return QStringLiteral("dutch");
    case QLocale::Finnish:
        return QStringLiteral("finnish");
    case QLocale::French:
        return QStringLiteral("french");
    case QLocale::German:
        return QStringLiteral("german");
    case QLocale::Greek:
        return QStringLiteral("greek");
    case QLocale::Hungarian:
        return QStringLiteral("hungarian");
    case QLocale::Indonesian:
        return QStringLiteral("indonesian");
    case QLocale::Italian:
        return QStringLiteral("italian");
    case QLocale::Japanese:
        return QStringLiteral("japanese");
    case QLocale::Korean:
        return QStringLiteral("koreana");
    case QLocale::NorwegianBokmal:
    case QLocale::NorwegianNynorsk:
        return QStringLiteral("norwegian");
    case QLocale::Polish:
        return QStringLiteral("polish");
    case QLocale::Portuguese:
        return culture.territory() == QLocale::Brazil ? QStringLiteral("brazilian") : QStringLiteral("portuguese");
    case QLocale::Romanian:
        return QStringLiteral("romanian");
    case QLocale::Russian:
        return QStringLiteral("russian");
    case QLocale::Spanish:
        return culture.territory() == QLocale::Spain || culture.territory() == QLocale::AnyTerritory
                   ? QStringLiteral("spanish")
                   : QStringLiteral("latam");
    case QLocale::Swedish:
        return QStringLiteral("swedish");
    case QLocale::Thai:
        return QStringLiteral("thai");
    case QLocale::Turkish:
        return QStringLiteral("turkish");
    case QLocale::Ukrainian:
        return QStringLiteral("ukrainian");
    case QLocale::Vietnamese:
        return QStringLiteral("vietnamese");
    default:
        return QStringLiteral("english");
    }
}

void ResourceService::ResetForTesting(const QLocale& systemCulture)
{
    GetState();
    delete StatePointer();
    CreateState(systemCulture);
    QLocale::setDefault(systemCulture);
}

} // namespace Veyra::Zentrix::Services
