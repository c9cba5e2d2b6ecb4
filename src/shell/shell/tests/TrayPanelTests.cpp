// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/TrayPanel.h"

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Client {
namespace {

// Checks the two calculations behind the tray panel that need no window: where it goes and how its
// figures read. Position takes the panel's size unscaled and answers in pixels, going above the
// anchor if there is room, else below, and staying within the work area. Duration and Traffic turn
// plain numbers into text, Traffic by the rules of the locale it is given.
TEST(TrayPanelLayoutTest, ThePanelSitsBesideTheAnchorWithinTheWorkArea)
{
    const QRect work(0, 0, 1920, 1040); // a bottom taskbar of 40 pixels
    struct Case {
        const char* name;
        QPoint anchor;
        double scaling;
        QRect workArea;
        QPoint expected;
    };
    // The first row centres 296 across x = 1000, giving 852, and puts the top at 900 - 6 - 384 =
    // 510. At 1.5 the panel is 444 by 576 and the gap 9, giving 778 and 315. When the panel is
    // larger than the work area, the left and top edges win.
    const Case cases[] = {
        {"6 pixels above an anchor in the work area, centred", {1000, 900}, 1.0, work, {1000 - 148, 900 - 6 - 384}},
        {"an anchor in the taskbar: on the work area's bottom", {1000, 1060}, 1.0, work, {852, 1040 - 384}},
        {"clamped to the right edge", {1910, 1060}, 1.0, work, {1920 - 296, 656}},
        {"clamped to the left edge", {10, 1060}, 1.0, work, {0, 656}},
        {"below an anchor near the top", {1000, 100}, 1.0, QRect(0, 30, 1920, 1050), {852, 100 + 6}},
        {"a top tray: no room above, on the work area's top", {1000, 10}, 1.0, QRect(0, 30, 1920, 1050), {852, 30}},
        {"scaled 1.5: size and gap in pixels", {1000, 900}, 1.5, work, {1000 - 222, 900 - 9 - 576}},
        {"a work area smaller than the panel", {100, 100}, 1.0, QRect(50, 50, 200, 200), {50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrayPanelLayout::Position(c.anchor, QSizeF(296, 384), c.scaling, c.workArea), c.expected);
    }
}

TEST(TrayPanelTextsTest, ElapsedTimeAndTraffic)
{
    EXPECT_EQ(TrayPanelTexts::Duration(0), QStringLiteral("00:00:00"));
    EXPECT_EQ(TrayPanelTexts::Duration(309), QStringLiteral("00:05:09"));
    // Hours run on past 24 instead of turning into days.
    EXPECT_EQ(TrayPanelTexts::Duration(27 * 3600 + 1), QStringLiteral("27:00:01"));
    EXPECT_EQ(TrayPanelTexts::Duration(120 * 3600), QStringLiteral("120:00:00"));

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The first number is the rate per second, the second the total. 1536 / 1024 gives 1.5, while
    // a whole 10 is written without a decimal.
    EXPECT_EQ(TrayPanelTexts::Traffic(1536, 10 * 1024 * 1024, english), QStringLiteral("1.5 KB/s \u00B7 10 MB"));
    EXPECT_EQ(TrayPanelTexts::Traffic(0, 1023, english), QStringLiteral("0 B/s \u00B7 1023 B"));
    // A negative rate is shown as zero.
    EXPECT_EQ(TrayPanelTexts::Traffic(-5, 1024.0 * 1024 * 1024 * 3.25, english),
              QStringLiteral("0 B/s \u00B7 3.3 GB")); // 3.25 rounds to one decimal
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(TrayPanelTexts::Traffic(1536, 2048, german), QStringLiteral("1,5 KB/s \u00B7 2 KB"));
}

} // namespace
} // namespace Veyra::Zentrix::Client
