// SPDX-License-Identifier: GPL-3.0-or-later
// Where and how large a saved window may reappear, across screens and scale factors: the
// saved position is kept while the window is on its screen (or spills onto another screen),
// otherwise the window is fitted into the work area; sizes respect the window's minimum and
// maximum. Pure computation; the window base calls it on its first show.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSizeF>

#include <optional>
#include <vector>

namespace Veyra::Zentrix::Client {

class WindowPlacement
{
public:
    struct Result {
        QPoint Position; // pixels
        QSizeF ClientSize; // device-independent units
        bool operator==(const Result&) const = default;
    };

    // None when the saved size or the scale is not a positive finite number, or the work area
    // has no area, or nothing positive fits.
    static std::optional<Result> Restore(QPoint position, QSizeF clientSize, QRect workArea, double scale,
                                         QSizeF decoration, QSizeF minimum, QSizeF maximum,
                                         const std::vector<QRect>& otherWorkAreas);

    static bool IsPositive(double value);
    // The dimension, nudged up to the next double when `value * scale` falls short of a whole
    // pixel by the last bit only (so the window does not lose a pixel to rounding); at most
    // `maximum`.
    static double PreservePixelDimension(double value, double scale, double maximum);
};

} // namespace Veyra::Zentrix::Client
