// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/TrayPanel.h"

#include "common/core/common/IOPath.h"

#include <algorithm>
#include <cmath>

namespace Veyra::Zentrix::Client {

QPoint TrayPanelLayout::Position(QPoint anchor, QSizeF size, double scaling, QRect workArea)
{
    const int width = static_cast<int>(std::ceil(size.width() * scaling));
    const int height = static_cast<int>(std::ceil(size.height() * scaling));
    const int gap = static_cast<int>(std::ceil(6 * scaling));
    const int workX = workArea.x();
    const int workY = workArea.y();
    const int x = std::clamp(anchor.x() - width / 2, workX, std::max(workX, workX + workArea.width() - width));
    int y = anchor.y() - gap - height;
    if (y < workY && anchor.y() + gap + height <= workY + workArea.height()) {
        y = anchor.y() + gap;
    }
    y = std::clamp(y, workY, std::max(workY, workY + workArea.height() - height));
    return {x, y};
}

QString TrayPanelTexts::Duration(std::int64_t wholeSeconds)
{
    const std::int64_t seconds = std::max<std::int64_t>(wholeSeconds, 0);
    const auto two = [](std::int64_t value) -> QString {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    return two(seconds / 3600) + QLatin1Char(':') + two(seconds / 60 % 60) + QLatin1Char(':') + two(seconds % 60);
}

QString TrayPanelTexts::Traffic(double bytesPerSecond, double totalBytes, const QLocale& locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    const auto part = [&plain](double value) -> QString {
        const auto [number, unit] = Veyra::Common::IOPath::GetDisplayFileSize(value);
        QString text = plain.toString(number, 'f', 1);
        const QString decimalZero = plain.decimalPoint() + plain.zeroDigit();
        if (text.endsWith(decimalZero)) { // "0.#": no trailing zero decimal
            text.chop(decimalZero.size());
        }
        return text + QLatin1Char(' ') + unit;
    };
    return part(bytesPerSecond) + QStringLiteral("/s \u00B7 ") + part(totalBytes);
}

} // namespace Veyra::Zentrix::Client
