// SPDX-License-Identifier: GPL-3.0-or-later
// The horizontal placement of the artwork grid: every row, the last one too, spans the full width,
// the items of a row sharing it equally and the last one ending flush with the right edge. The
// rows keep the vertical positions of a uniform grid of the same minimum item width and spacing.
#pragma once

#include <optional>

namespace Veyra::Zentrix::UI::Controls {

struct RowFillingGridSlot {
    double X = 0;
    double Width = 0;
    friend bool operator==(const RowFillingGridSlot&, const RowFillingGridSlot&) = default;
};

class RowFillingGrid
{
public:
    RowFillingGrid() = delete;
    // The number of columns for the width: floor((W + S) / (M + S)), at least 1.
    static int ColumnCount(double width, double spacing, double minItemWidth) noexcept;
    // The slot of item `index` of `count`; none when nothing is placed (index outside the items,
    // no items, width 0). `scale` 0 leaves the edges unrounded, otherwise they are rounded to
    // multiples of 1/scale (half to even).
    static std::optional<RowFillingGridSlot> Slot(int index, int count, double width, double spacing,
                                                  double minItemWidth, double scale = 0) noexcept;
};

} // namespace Veyra::Zentrix::UI::Controls
