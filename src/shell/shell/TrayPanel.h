// SPDX-License-Identifier: GPL-3.0-or-later
// The tray panel's placement beside the tray icon and the texts of its acceleration section
// (elapsed time and traffic). Pure functions: the panel window and its view model call them.
#pragma once

#include <QLocale>
#include <QPoint>
#include <QRect>
#include <QSizeF>
#include <QString>

#include <cstdint>

namespace Veyra::Zentrix::Client {

class TrayPanelLayout
{
public:
    // Where the panel goes (physical pixels): centred on the anchor horizontally, 6 scaled
    // pixels above it - below it when it does not fit above but fits below - and kept within
    // the screen's work area. `size` is in device-independent pixels.
    static QPoint Position(QPoint anchor, QSizeF size, double scaling, QRect workArea);
};

class TrayPanelTexts
{
public:
    // "hh:mm:ss", the hours at least two digits (27:00:01).
    static QString Duration(std::int64_t wholeSeconds);
    // "1.5 KB/s · 10 MB": the rate and the total in 1024-steps, one decimal at most, in the
    // locale's decimal separator.
    static QString Traffic(double bytesPerSecond, double totalBytes, const QLocale& locale = QLocale());
    // The text of a figure that is not known.
    static QString Unknown() { return QStringLiteral("\u2014"); }
};

} // namespace Veyra::Zentrix::Client
