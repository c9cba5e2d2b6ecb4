// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-list/rules/RowFillingGrid.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>

namespace Veyra::Zentrix::UI::Controls {

// Turns an item's index into its left edge and width. Slot asks ColumnCount how many items fit,
// counts those in the item's row, divides the width among them and then rounds the edges if asked.
// Nothing is kept between calls.
int RowFillingGrid::ColumnCount(double width, double spacing, double minItemWidth) noexcept
{
    const double q = (width + spacing) / (minItemWidth + spacing);
    int columns = 0;
    // Casting a NaN or out-of-range double to int is undefined, so those cases are settled before
    // the cast.
    if (std::isnan(q))
        columns = 0;
    else if (q >= 2147483648.0)
        columns = std::numeric_limits<int>::max();
    else if (q <= -2147483648.0)
        columns = std::numeric_limits<int>::min();
    else
        columns = static_cast<int>(q);
    return std::max(columns, 1);
}

namespace {

double RoundToScale(double value, double scale)
{
    // nearbyint follows the rounding mode, which is to-nearest-even unless someone changed it.
    return std::nearbyint(value * scale) / scale;
}

} // namespace

std::optional<RowFillingGridSlot> RowFillingGrid::Slot(int index, int count, double width, double spacing,
                                                       double minItemWidth, double scale) noexcept
{
    if (count <= 0 || !(width > 0) || index < 0 || index >= count)
        return std::nullopt;
    const int columns = ColumnCount(width, spacing, minItemWidth);
    const int column = index % columns;
    // index - column is the row's first index: item 6 of 7 in three columns leaves 7 - 6 = 1 item.
    const int inRow = std::min(columns, count - (index - column));
    const double itemWidth = (width - (inRow - 1) * spacing) / inRow;
    double x = (itemWidth + spacing) * column;
    // Taking width itself avoids a sum that could miss it by a floating-point error.
    double right = column == inRow - 1 ? width : x + itemWidth;
    if (scale != 0) {
        x = RoundToScale(x, scale);
        right = RoundToScale(right, scale);
    }
    return RowFillingGridSlot{x, right - x};
}

} // namespace Veyra::Zentrix::UI::Controls
