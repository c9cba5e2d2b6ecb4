// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/WindowPlacement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Veyra::Zentrix::Client {

namespace {
// Works out where a saved window reappears, with positions and work areas in pixels, sizes in
// device-independent units and the scale converting between them. Restore clamps the size to its
// limits, adds the decoration and rounds the outer size up to pixels. It keeps the position when
// that point lies in the work area and the window either fits there or overlaps another one;
// otherwise it shrinks and moves the window.
constexpr double maxInt = 2147483647.0;

// The ceiling of the largest double below v: a product above an integer by the last bit of
// rounding only still counts as that integer.
double UpToPixel(double value)
{
    // With 150.00000000000003, the double just above 150, the step down gives 150 and the ceiling
    // stays 150, where a plain ceiling gives 151; 150.2 still becomes 151.
    return std::ceil(std::nextafter(value, -std::numeric_limits<double>::infinity()));
}

int TruncateToInt(double value)
{
    // Converting NaN or an out-of-range double to int is undefined, so these cases are settled
    // before the cast, which drops the fraction: -7.9 gives -7.
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483648.0) {
        return std::numeric_limits<int>::max();
    }
    if (value < -2147483648.0) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

bool Contains(const QRect& area, double x, double y)
{
    // The far edges count as inside, so a window ending exactly at 1920 fits an area 1920 wide.
    // The sums are made in double, where int could overflow.
    return x >= area.x() && y >= area.y() && x <= double(area.x()) + area.width() &&
           y <= double(area.y()) + area.height();
}

bool OverlapsWithArea(const QRect& area, double x, double y, double width, double height)
{
    const double left = std::max<double>(area.x(), x);
    const double top = std::max<double>(area.y(), y);
    const double right = std::min(double(area.x()) + area.width(), x + width);
    const double bottom = std::min(double(area.y()) + area.height(), y + height);
    // Strict comparisons: a window that merely touches another area does not overlap it.
    return right > left && bottom > top;
}
} // namespace

bool WindowPlacement::IsPositive(double value)
{
    return std::isfinite(value) && value > 0;
}

double WindowPlacement::PreservePixelDimension(double value, double scale, double maximum)
{
    const double pixels = value * scale;
    const double ceiling = std::ceil(pixels);
    if (pixels < ceiling && std::nextafter(pixels, std::numeric_limits<double>::infinity()) == ceiling) {
        return std::min(std::nextafter(value, std::numeric_limits<double>::infinity()), maximum);
    }
    return value;
}

std::optional<WindowPlacement::Result> WindowPlacement::Restore(QPoint position, QSizeF clientSize, QRect workArea,
                                                                double scale, QSizeF decoration, QSizeF minimum,
                                                                QSizeF maximum,
                                                                const std::vector<QRect>& otherWorkAreas)
{
    if (!IsPositive(clientSize.width()) || !IsPositive(clientSize.height()) || !IsPositive(scale) ||
        workArea.width() <= 0 || workArea.height() <= 0) {
        return std::nullopt;
    }
    // std::clamp needs its low bound not above its high one; a maximum of 600 under a minimum of
    // 800 is raised to 800.
    const double maxW = std::max(minimum.width(), maximum.width());
    const double maxH = std::max(minimum.height(), maximum.height());
    const double w = std::clamp(clientSize.width(), minimum.width(), maxW);
    const double h = std::clamp(clientSize.height(), minimum.height(), maxH);
    const double dw = std::max(decoration.width(), 0.0);
    const double dh = std::max(decoration.height(), 0.0);
    const double pw = UpToPixel((w + dw) * scale);
    const double ph = UpToPixel((h + dh) * scale);
    const auto kept = [&](QPoint at, double width, double height) {
        return Result{at,
                      QSizeF(PreservePixelDimension(width, scale, maxW), PreservePixelDimension(height, scale, maxH))};
    };

    if (Contains(workArea, position.x(), position.y()) && pw <= maxInt && ph <= maxInt) {
        const bool inside = Contains(workArea, double(position.x()) + pw, double(position.y()) + ph);
        const bool onAnother = std::any_of(otherWorkAreas.begin(), otherWorkAreas.end(), [&](const QRect& other) {
            return OverlapsWithArea(other, position.x(), position.y(), pw, ph);
        });
        if (inside || onAnother) {
            return kept(position, w, h);
        }
    }

    // The minimum wins over the work area. For an area 1000 pixels wide, scale 1.25 and decoration
    // 16, the client width is at most 800 - 16 = 784.
    const double w2 = std::max(minimum.width(), std::min(w, workArea.width() / scale - dw));
    const double h2 = std::max(minimum.height(), std::min(h, workArea.height() / scale - dh));
    if (!IsPositive(w2) || !IsPositive(h2)) {
        return std::nullopt;
    }
    // A window larger than the area gets the area's own edge as its limit, which keeps the clamp
    // bounds in order and its top left corner visible. A window 1020 pixels wide saved at 1500 in
    // an area from 0 to 1920 moves to 900.
    const double largestX =
        std::max<double>(workArea.x(), double(workArea.x()) + workArea.width() - UpToPixel((w2 + dw) * scale));
    const double largestY =
        std::max<double>(workArea.y(), double(workArea.y()) + workArea.height() - UpToPixel((h2 + dh) * scale));
    const double x = std::clamp<double>(position.x(), workArea.x(), largestX);
    const double y = std::clamp<double>(position.y(), workArea.y(), largestY);
    return kept(QPoint(TruncateToInt(x), TruncateToInt(y)), w2, h2);
}

} // namespace Veyra::Zentrix::Client
