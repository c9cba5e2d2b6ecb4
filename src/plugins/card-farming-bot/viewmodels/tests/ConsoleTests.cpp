// SPDX-License-Identifier: GPL-3.0-or-later
// The console's line history and command suggestions.
#include "plugins/card-farming-bot/viewmodels/ArchiSteamFarmCommand.h"

#include <gtest/gtest.h>

namespace {

using namespace Veyra::Zentrix::UI::ViewModels;

QStringList Names(const QString& typed)
{
    QStringList names;
    for (const auto& command : ArchiSteamFarmCommand::Suggestions(typed)) {
        names << command.Command;
    }
    return names;
}

TEST(ConsoleHistory, WalksWrapAndEscapeGivesBackTheTypedText)
{
    ArchiSteamFarmCommandHistory history;
    EXPECT_EQ(history.Previous(u"typed"_qs), u"typed"_qs) << "an empty history leaves the box alone";
    for (const char* line : {"A", "B", "C"}) {
        history.Add(QString::fromUtf8(line));
    }
    QStringList up;
    for (int i = 0; i < 4; ++i) {
        up << history.Previous(u"typed"_qs);
    }
    EXPECT_EQ(up, (QStringList{u"C"_qs, u"B"_qs, u"A"_qs, u"C"_qs}));
    EXPECT_EQ(history.Escape(), u"typed"_qs);
    QStringList down;
    for (int i = 0; i < 4; ++i) {
        down << history.Next(QString());
    }
    EXPECT_EQ(down, (QStringList{u"A"_qs, u"B"_qs, u"C"_qs, u"A"_qs}));
    EXPECT_EQ(history.Escape(), QString());
    EXPECT_EQ(history.Position(), -1);
    history.Add(u"C"_qs);
    EXPECT_EQ(history.Previous(QString()), u"C"_qs) << "repeats are kept";
    EXPECT_EQ(history.Previous(QString()), u"C"_qs);
}

TEST(ConsoleCommands, SuggestionsByPrefixIgnoringCase)
{
    EXPECT_EQ(ArchiSteamFarmCommand::Commands().size(), 50u);
    EXPECT_EQ(Names(u"!fq"_qs), (QStringList{u"!fq"_qs, u"!fqadd"_qs, u"!fqrm"_qs}));
    EXPECT_EQ(Names(u"/TRANS"_qs),
              (QStringList{u"!transfer"_qs, u"!transfer@"_qs, u"!transfer%"_qs, u"!transfer^"_qs}));
    EXPECT_TRUE(Names(u"fq"_qs).isEmpty());
    EXPECT_EQ(ArchiSteamFarmCommand::Commands().front().CommandText, u"!2fa [Bots]"_qs);
}

} // namespace
