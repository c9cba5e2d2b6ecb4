// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/viewmodels/AuthenticatorPageServices.h"

#include "plugin-api/PluginTexts.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace Veyra::Zentrix::Plugins::Authenticator {

// Supplies the default clock and timer as replaceable callables, and looks up the plugin's texts
// by key.
UnixClock SystemUnixClock()
{
    return [] { return QDateTime::currentMSecsSinceEpoch(); };
}

SingleShotScheduler QtSingleShotScheduler()
{
    return [](std::chrono::milliseconds delay, QObject* context, std::function<void()> action) {
        // The action runs later from the event loop, never inside this call. Qt drops it when
        // context is destroyed, so it may use that object.
        QTimer::singleShot(delay, context, std::move(action));
    };
}

QString AuthText(const char16_t* key, const char16_t* english)
{
    return PluginTexts::Get(QStringView(key), QStringView(english));
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
