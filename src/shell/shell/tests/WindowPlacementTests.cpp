// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/WindowPlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Veyra::Zentrix::Client {
namespace {

using Result = WindowPlacement::Result;

// Checks the arithmetic that puts a saved window back on a screen, as pure geometry without
// opening a window. A table runs Restore through kept, moved, shrunk, grown and rejected
// placements, and separate tests cover the decoration, the maximum size and the rounding of a
// single dimension.
TEST(WindowPlacementTest, SavedPlacementsReappearOnScreen)
{
    const QRect work(0, 0, 1920, 1040);
    // Starts exactly where the first area ends, so a window across the edge at 1920 is covered by
    // the two together.
    const QRect right(1920, 0, 1920, 1040);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        QPoint position;
        QSizeF size;
        QRect workArea;
        double scale;
        std::vector<QRect> others;
        // Empty when the input cannot give a placement, as with a zero or infinite size or a scale
        // that is not a number.
        std::optional<Result> expected;
    };
    // A window at 1500 that is 960 wide ends at 2460, past 1920. With the right-hand screen it may
    // stay; without one it moves to 1920 - 960 = 960. At scale 2 the area of 1920 by 1040 pixels
    // holds 960 by 520 units, which cuts 1200 by 800 down to that.
    const Case cases[] = {
        {"inside: kept", {100, 100}, {960, 680}, work, 1.0, {}, Result{{100, 100}, {960, 680}}},
        {"spilling onto another screen: kept",
         {1500, 100},
         {960, 680},
         work,
         1.0,
         {right},
         Result{{1500, 100}, {960, 680}}},
        {"spilling off every screen: moved back",
         {1500, 100},
         {960, 680},
         work,
         1.0,
         {},
         Result{{1920 - 960, 100}, {960, 680}}},
        {"off the screen: clamped into it",
         {-4000, 5000},
         {960, 680},
         work,
         1.0,
         {},
         Result{{0, 1040 - 680}, {960, 680}}},
        {"larger than the work area: shrunk to it", {0, 0}, {4000, 3000}, work, 1.0, {}, Result{{0, 0}, {1920, 1040}}},
        {"scale 2: the work area holds half the units", {0, 0}, {1200, 800}, work, 2.0, {}, Result{{0, 0}, {960, 520}}},
        {"below the minimum: grown", {10, 10}, {100, 100}, work, 1.0, {}, Result{{10, 10}, {528, 508}}},
        {"zero size: none", {0, 0}, {0, 680}, work, 1.0, {}, std::nullopt},
        {"infinite size: none", {0, 0}, {inf, 680}, work, 1.0, {}, std::nullopt},
        {"no scale: none", {0, 0}, {960, 680}, work, nan, {}, std::nullopt},
        {"a work area without area: none", {0, 0}, {960, 680}, QRect(0, 0, 0, 1040), 1.0, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The decoration is zero and the maximum infinite, so only the work area and the minimum
        // of 528 by 508 limit the size here.
        const auto result = WindowPlacement::Restore(c.position, c.size, c.workArea, c.scale, QSizeF(0, 0),
                                                     QSizeF(528, 508), QSizeF(inf, inf), c.others);
        EXPECT_EQ(result.has_value(), c.expected.has_value());
        // The results are compared only when both exist; the line above has already reported a
        // mismatch.
        if (result && c.expected) {
            EXPECT_EQ(result->Position, c.expected->Position);
            EXPECT_DOUBLE_EQ(result->ClientSize.width(), c.expected->ClientSize.width());
            EXPECT_DOUBLE_EQ(result->ClientSize.height(), c.expected->ClientSize.height());
        }
    }
}

TEST(WindowPlacementTest, DecorationCountsAndTheMaximumHolds)
{
    const QRect work(0, 0, 1000, 800);
    // Each dimension meets a different limit. The width could be 1000 - 10 = 990 but the maximum
    // stops it at 700; the height may go up to 5000 but only 800 - 30 = 770 fits.
    const auto result = WindowPlacement::Restore({0, 0}, QSizeF(2000, 2000), work, 1.0, QSizeF(10, 30),
                                                 QSizeF(100, 100), QSizeF(700, 5000), {});
    ASSERT_TRUE(result);
    EXPECT_DOUBLE_EQ(result->ClientSize.width(), 700); // the maximum
    EXPECT_DOUBLE_EQ(result->ClientSize.height(), 800 - 30.0); // the work area less the decoration
}

TEST(WindowPlacementTest, APixelIsNotLostToRounding)
{
    // A dimension one bit below 3 pixels (a size read back through a scale) is nudged up to 3.
    const double value = std::nextafter(3.0, 0.0);
    const double scale = 1;
    // Makes sure that the case is real: cut to whole pixels, this product would give 2 and not 3.
    ASSERT_LT(value * scale, 3.0);
    const double nudged = WindowPlacement::PreservePixelDimension(value, scale, 10.0);
    EXPECT_GT(nudged, value);
    EXPECT_EQ(nudged * scale, 3.0);
    EXPECT_EQ(WindowPlacement::PreservePixelDimension(value, scale, value), value); // the maximum holds
    // 960 * 1.25 is exactly 1200, so there is nothing to nudge and the value comes back unchanged.
    EXPECT_EQ(WindowPlacement::PreservePixelDimension(960, 1.25, 5000), 960);
}

} // namespace
} // namespace Veyra::Zentrix::Client
