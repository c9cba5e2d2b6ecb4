// SPDX-License-Identifier: GPL-3.0-or-later
// The UI language chosen from the machine's locale when its formats are another language's: a
// Chinese desktop under LC_ALL=C.UTF-8 with LANGUAGE=zh_Hans, as scripts and some sessions start
// programs. Dates and numbers then follow the UI language, not C's forms.
#include "ui-kit/texts/ResourceService.h"
#include "ui-kit/texts/Strings.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using Veyra::Zentrix::Client::Resources::Strings;
using Veyra::Zentrix::Services::ResourceService;

// Before main, so before Qt reads the environment for the system locale.
const bool machineLocale = [] {
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("LANGUAGE", "zh_Hans", 1);
    return true;
}();

TEST(MachineLocale, DatesFollowTheUILanguageNotTheMachinesFormats)
{
    ASSERT_TRUE(machineLocale);
    ResourceService::ResetForTesting(QLocale::system());
    const QDateTime when(QDate(2026, 12, 31), QTime(10, 38, 16));
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    struct Case {
        const char* name;
        std::optional<QString> stored;
    };
    for (const Case& c :
         {Case{"no language chosen", std::nullopt}, Case{"Chinese chosen", QStringLiteral("zh-Hans")}}) {
        SCOPED_TRACE(c.name);
        ResourceService::InitializeLanguage(c.stored);
        EXPECT_EQ(Strings::GetString(u"Home_Articles"), QStringLiteral("文章"));
        EXPECT_EQ(QLocale().toString(when, QLocale::ShortFormat), chinese.toString(when, QLocale::ShortFormat));
        EXPECT_EQ(QLocale().toString(when.date(), QLocale::LongFormat),
                  chinese.toString(when.date(), QLocale::LongFormat));
    }
}

} // namespace
