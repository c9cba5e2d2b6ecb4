// SPDX-License-Identifier: GPL-3.0-or-later
// The artwork grid's row-filling placement.
#include "plugins/game-list/rules/RowFillingGrid.h"

#include <gtest/gtest.h>

#include <cmath>

using Veyra::Zentrix::UI::Controls::RowFillingGrid;

TEST(RowFillingGrid, SevenItemsFillRowsOfThreeThreeAndOne)
{
    struct Case {
        int index;
        double x;
        double right;
    };
    const Case cases[] = {
        {0, 0, 103.333333},          {1, 113.333333, 216.666667}, {2, 226.666667, 330}, {3, 0, 103.333333},
        {4, 113.333333, 216.666667}, {5, 226.666667, 330},        {6, 0, 330},
    };
    EXPECT_EQ(RowFillingGrid::ColumnCount(330, 10, 100), 3);
    for (const Case& c : cases) {
        const auto slot = RowFillingGrid::Slot(c.index, 7, 330, 10, 100);
        ASSERT_TRUE(slot) << c.index;
        EXPECT_NEAR(slot->X, c.x, 1e-4) << c.index;
        EXPECT_NEAR(slot->X + slot->Width, c.right, 1e-4) << c.index;
    }
    // The last item of a full row ends exactly at the width, not at a sum of rounded widths.
    EXPECT_EQ(RowFillingGrid::Slot(2, 7, 330, 10, 100)->X + RowFillingGrid::Slot(2, 7, 330, 10, 100)->Width, 330);
}

TEST(RowFillingGrid, NarrowWidthsRoundingAndNothingToPlace)
{
    // Narrower than one item: one column, every item spans the width.
    EXPECT_EQ(RowFillingGrid::ColumnCount(50, 10, 100), 1);
    EXPECT_EQ(*RowFillingGrid::Slot(4, 5, 50, 10, 100), (Veyra::Zentrix::UI::Controls::RowFillingGridSlot{0, 50}));
    EXPECT_EQ(RowFillingGrid::ColumnCount(std::nan(""), 10, 100), 1);
    EXPECT_EQ(RowFillingGrid::ColumnCount(1e12, 0, 1e-3), 2147483647);

    // Rounding at scale 1.5: every edge is a multiple of 1/1.5 and the row still ends at the width.
    for (int i = 0; i < 7; ++i) {
        const auto slot = RowFillingGrid::Slot(i, 7, 331, 10, 100, 1.5);
        ASSERT_TRUE(slot);
        const double left = slot->X * 1.5;
        const double right = (slot->X + slot->Width) * 1.5;
        EXPECT_NEAR(left, std::round(left), 1e-9) << i;
        EXPECT_NEAR(right, std::round(right), 1e-9) << i;
    }
    EXPECT_NEAR(RowFillingGrid::Slot(2, 7, 331, 10, 100, 1.5)->X + RowFillingGrid::Slot(2, 7, 331, 10, 100, 1.5)->Width,
                std::nearbyint(331 * 1.5) / 1.5, 1e-9);

    EXPECT_FALSE(RowFillingGrid::Slot(0, 0, 330, 10, 100)); // no items
    EXPECT_FALSE(RowFillingGrid::Slot(0, 7, 0, 10, 100)); // no width
    EXPECT_FALSE(RowFillingGrid::Slot(-1, 7, 330, 10, 100)); // being recycled
    EXPECT_FALSE(RowFillingGrid::Slot(7, 7, 330, 10, 100)); // beyond the items
}
