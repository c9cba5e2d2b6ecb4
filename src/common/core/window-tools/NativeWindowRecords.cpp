// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/window-tools/NativeWindowRecords.h"

namespace Veyra::Zentrix::Models {

// Builds the monitor's list text, such as "DP-1 (1920 × 1080)", and maps undefined priority values
// to a defined one.
QString NativeWindowMonitor::ToString() const
{
    return DeviceName + QStringLiteral(" (") + QString::number(Width) + QStringLiteral(" \u00D7 ") +
           QString::number(Height) + QStringLiteral(")");
}

NativeWindowBackgroundPriority NormalizedPriority(NativeWindowBackgroundPriority priority)
{
    // An enum can hold any cast integer, such as 7, which matches no case and falls through to
    // Unchanged.
    switch (priority) {
    case NativeWindowBackgroundPriority::Unchanged:
    case NativeWindowBackgroundPriority::BelowNormal:
    case NativeWindowBackgroundPriority::Idle:
        return priority;
    }
    return NativeWindowBackgroundPriority::Unchanged;
}

} // namespace Veyra::Zentrix::Models
