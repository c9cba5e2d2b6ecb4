// SPDX-License-Identifier: GPL-3.0-or-later
// The program's notifications as desktop notifications (org.freedesktop.Notifications over the
// session bus). A new notification of a type replaces the one of the same type still shown; a
// download notification shows its progress in the "value" hint and goes away at 100 %; its
// updates go one at a time, each once the server has answered the one before (reports that come
// faster are folded into the latest).
//
// A click on one of the program's notifications (its default action) runs OnActivated, and
// closes the notification when it was shown with autoRemove. A notification the user dismissed
// is forgotten: the next one of its type is new, and a download's reporter goes quiet. Signals
// are taken only from the notification server's own bus name and only for ids it gave us.
//
// Texts are sent as plain text: '&', '<' and '>' are escaped, since servers may read the body as
// markup. Failures are logged ("Notify Error", category "Toast") and never raised.
//
// Thread: the thread of the bus connection (the main thread).
#pragma once

#include "plugin-api/INotificationService.h"
#include "plugin-api/SessionBus.h"

#include <QDBusConnection>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>

namespace Veyra::Zentrix::Client {

class DesktopNotificationService final : public INotificationService
{
public:
    explicit DesktopNotificationService(QDBusConnection bus = SessionBus());

    // Shows (or replaces) the notification of `type`; the id the server gave, 0 on failure.
    QCoro::Task<quint32> NotifyAsync(QString text, NotificationType type, bool autoRemove, QString title);

    bool IsSupportNotifyDownload() const override { return true; }
    ProgressReporter NotifyDownload(std::function<QString()> textProvider, NotificationType type,
                                    QString title = {}) override;

    static QString EscapeBody(const QString& text);

    // Run when the user activates one of the program's notifications (brings the main window back).
    void SetOnActivated(std::function<void()> onActivated);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace Veyra::Zentrix::Client
