// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin-api/SessionBus.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>

namespace Veyra::Zentrix::Client {

QDBusConnection SessionBus()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const bool named =
        !address.isEmpty() ||
        (!runtime.isEmpty() && QFileInfo(QString::fromLocal8Bit(runtime) + QStringLiteral("/bus")).exists());
    if (named) {
        return QDBusConnection::sessionBus();
    }
    return QDBusConnection(QStringLiteral("lumora-no-session-bus"));
}

} // namespace Veyra::Zentrix::Client
