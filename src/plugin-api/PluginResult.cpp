// SPDX-License-Identifier: GPL-3.0-or-later
// Change notification of plugin results.
#include "plugin-api/PluginResult.h"

namespace Veyra::Zentrix::Plugins {

void PluginResultNotifier::SetIsDisable(bool value)
{
    isDisable_ = value;
    emit PropertyChanged(QStringLiteral("IsDisable"));
    emit IsDisableChanged();
}

} // namespace Veyra::Zentrix::Plugins
