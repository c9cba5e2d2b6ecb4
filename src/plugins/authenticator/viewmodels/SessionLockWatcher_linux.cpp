// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/viewmodels/SessionLockWatcher.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace Veyra::Zentrix::Plugins::Authenticator {

// Finds the logind session of a process and passes its Lock signal on as locked(). Start sends the
// lookup without waiting; the reply sets path_, connects OnLock and emits watching(). Without a
// bus connection or a session it ends quietly and neither signal follows.
SessionLockWatcher::SessionLockWatcher(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

void SessionLockWatcher::Start(quint32 pid)
{
    if (!bus_.isConnected())
        return;
    auto call = QDBusMessage::createMethodCall(QString::fromLatin1(Service), QStringLiteral("/org/freedesktop/login1"),
                                               QStringLiteral("org.freedesktop.login1.Manager"),
                                               QStringLiteral("GetSessionByPID"));
    call << pid;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* watcher) {
        // The watcher is still emitting its signal here, so it may only be deleted later.
        watcher->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError())
            return; // no logind, or a process outside any session: nothing to watch
        path_ = reply.value().path();
        // Giving the path limits the match to this session, so locks of other sessions are not
        // reported. If connecting fails, path_ stays set but watching() is not emitted.
        if (bus_.connect(QString::fromLatin1(Service), path_, QStringLiteral("org.freedesktop.login1.Session"),
                         QStringLiteral("Lock"), this, SLOT(OnLock())))
            emit watching();
    });
}

void SessionLockWatcher::OnLock()
{
    emit locked();
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
