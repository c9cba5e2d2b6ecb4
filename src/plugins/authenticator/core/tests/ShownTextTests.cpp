// SPDX-License-Identifier: GPL-3.0-or-later
// A stranger's text cut for the pages: whole up to the limit, else cut with an ellipsis that
// counts in the limit, never between the two halves of a surrogate pair.
#include "plugins/authenticator/core/ShownText.h"

#include <gtest/gtest.h>

using namespace Veyra::Zentrix::Plugins::Authenticator;

TEST(CutWithEllipsis, KeepsWhatFitsAndCutsTheRestWhole)
{
    const QString ellipsis(QChar(0x2026));
    const QString face = QString::fromUtf8("\xf0\x9f\x98\x80"); // two UTF-16 units
    const struct {
        QString given;
        bool more;
        QString shown;
    } cases[] = {
        {QStringLiteral("abc"), false, QStringLiteral("abc")},
        {QStringLiteral("abcde"), false, QStringLiteral("abcde")}, // exactly the limit
        {QStringLiteral("abcdef"), false, QStringLiteral("abcd") + ellipsis},
        {QStringLiteral("abc"), true, QStringLiteral("abc") + ellipsis}, // its rest was left out
        {QStringLiteral("abc") + face + QStringLiteral("z"), false, QStringLiteral("abc") + ellipsis},
        {QStringLiteral("ab") + face + QStringLiteral("yz"), false, QStringLiteral("ab") + face + ellipsis},
        {QString(), false, QString()},
    };
    for (const auto& c : cases) {
        const QString shown = CutWithEllipsis(c.given, 5, c.more);
        EXPECT_EQ(shown, c.shown) << c.given.toStdString();
        EXPECT_LE(shown.size(), 5);
    }
}
