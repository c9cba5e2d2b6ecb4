// SPDX-License-Identifier: GPL-3.0-or-later
// Receives the notification server's ActionInvoked and NotificationClosed signals and hands
// them on to plain callbacks (the bus delivers signals only to slots of a QObject).
//
// Thread: the thread of the bus connection.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace Veyra::Zentrix::Client {

class NotificationSignals final : public QObject
{
    Q_OBJECT

public:
    std::function<void(quint32 id, const QString& action)> OnActionInvoked;
    std::function<void(quint32 id, quint32 reason)> OnClosed;

public slots:
    void ActionInvoked(uint id, const QString& action)
    {
        if (OnActionInvoked) {
            OnActionInvoked(id, action);
        }
    }
    void NotificationClosed(uint id, uint reason)
    {
        if (OnClosed) {
            OnClosed(id, reason);
        }
    }
};

} // namespace Veyra::Zentrix::Client
