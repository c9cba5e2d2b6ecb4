// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own text tables in one language while it stands, for the views and view models of
// the plugins as the program shows them; English again after. Its users link the text tables.
#pragma once

#include "plugin-api/PluginTexts.h"
#include "ui-kit/texts/Strings.h"

#include <QLocale>
#include <QString>

namespace LumoraTest {

struct ProgramTexts {
    explicit ProgramTexts(const char* language)
    {
        using Veyra::Zentrix::Client::Resources::Strings;
        Strings::SetCulture(QLocale(QString::fromLatin1(language)));
        Veyra::Zentrix::Plugins::PluginTexts::SetLookup([](QStringView key) { return Strings::GetString(key); });
    }
    ~ProgramTexts()
    {
        Veyra::Zentrix::Plugins::PluginTexts::SetLookup({});
        Veyra::Zentrix::Client::Resources::Strings::SetCulture(QLocale(QStringLiteral("en")));
    }
    ProgramTexts(const ProgramTexts&) = delete;
    ProgramTexts& operator=(const ProgramTexts&) = delete;
};

} // namespace LumoraTest
