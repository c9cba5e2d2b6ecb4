// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/platform/DesktopNotificationService.h"

#include "host/platform/NotificationSignals.h"

#include "common/core/common/Log.h"
#include "common/core/common/TaskCompletionSource.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <algorithm>
#include <optional>

namespace Veyra::Zentrix::Client {

using Veyra::Common::Log;

namespace {

// Turns notifications into Notify calls on the session bus and keeps the ids the server answers
// with, so that a later call for a type replaces the one still shown. The public methods and the
// download reporters share one State: NotifyAsync sends at once, while progress reports pass
// through SendProgress, which waits for the answer to one update before it sends the next. Shown
// records the id from an answer; the server's signals come back through Activated and Closed,
// which find the type by that id. Answers and reporters hold State weakly, so they leave it alone
// once the service is gone.
const QString NotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString ToastLogTag = QStringLiteral("Toast");

QString TagOf(NotificationType type)
{
    switch (type) {
    case NotificationType::NewVersion:
        return QStringLiteral("NewVersion");
    case NotificationType::Announcement:
        return QStringLiteral("Announcement");
    case NotificationType::Message:
        return QStringLiteral("Message");
    case NotificationType::ProxyForegroundService:
        return QStringLiteral("ProxyForegroundService");
    case NotificationType::ArchiSteamFarmForegroundService:
        return QStringLiteral("ArchiSteamFarmForegroundService");
    }
    return QStringLiteral("Message");
}

} // namespace

struct DesktopNotificationService::State {
    QDBusConnection bus;
    std::map<int, quint32> shown; // type -> id of the notification shown for it
    // Tested and consumed by erase in Shown, so one close request closes one notification.
    std::map<int, bool> closeWhenShown; // a download that ended before the answer naming it came
    std::map<quint32, bool> autoRemove; // id -> close it when it is clicked
    // Tested with count, so the presence of the key is what silences a type. Reading it with []
    // would add the key and mute a download nobody dismissed.
    std::map<int, bool> dismissed; // a download the user closed: its reporter stays quiet
    // A download's update waiting for the server's answer to the one before it, which carries the
    // id it must replace (without it the server would show a second notification).
    struct Progress {
        QString title, body;
        int value = 0;
    };
    // Read by value, unlike `dismissed`: Close and SendProgress look it up with [], which leaves
    // false entries behind, so a count here would not tell whether an answer is due.
    std::map<int, bool> answerPending;
    std::map<int, Progress> queued;
    std::function<void()> onActivated;
    NotificationSignals receiver;

    explicit State(QDBusConnection connection) : bus(std::move(connection))
    {
        // The SLOT text has to match the receiver's slot signatures, since this form of connect is
        // resolved at run time and a mismatch compiles. The two lambdas may capture a bare `this`
        // because the receiver is a member and ends with State.
        bus.connect(NotificationsService, NotificationsPath, NotificationsService, QStringLiteral("ActionInvoked"),
                    &receiver, SLOT(ActionInvoked(uint, QString)));
        bus.connect(NotificationsService, NotificationsPath, NotificationsService, QStringLiteral("NotificationClosed"),
                    &receiver, SLOT(NotificationClosed(uint, uint)));
        receiver.OnActionInvoked = [this](quint32 id, const QString& action) { Activated(id, action); };
        receiver.OnClosed = [this](quint32 id, quint32 reason) { Closed(id, reason); };
    }

    // Searches `shown` backwards, from id to type. No type means the id is not one currently
    // recorded, and both signal handlers then ignore the signal.
    std::optional<int> TypeOf(quint32 id) const
    {
        for (const auto& [type, shownId] : shown) {
            if (shownId == id) {
                return type;
            }
        }
        return std::nullopt;
    }

    void Activated(quint32 id, const QString& action)
    {
        const std::optional<int> type = TypeOf(id);
        if (!type || action != QLatin1String("default")) {
            return;
        }
        // A progress update stores no entry of its own here, so an id that never came from
        // NotifyAsync reads as false and stays open when clicked.
        if (autoRemove[id]) {
            Close(static_cast<NotificationType>(*type));
        }
        if (onActivated) {
            onActivated();
        }
    }

    // Reason 2 is "dismissed by the user"; any close ends the notification on the server.
    void Closed(quint32 id, quint32 reason)
    {
        const std::optional<int> type = TypeOf(id);
        // Close has already dropped the id when the program itself closes a notification, so the
        // signal that follows ends here and is not taken for a dismissal.
        if (!type) {
            return;
        }
        shown.erase(*type);
        autoRemove.erase(id);
        if (reason == 2) {
            dismissed[*type] = true;
        }
    }

    void Close(NotificationType type)
    {
        if (answerPending[static_cast<int>(type)]) {
            // The answer on its way names the notification (again): it is closed then.
            closeWhenShown[static_cast<int>(type)] = true;
            return;
        }
        const auto found = shown.find(static_cast<int>(type));
        // Nothing is recorded yet, as when NotifyAsync still waits for its answer. The request is
        // kept, and Shown carries it out when an id arrives.
        if (found == shown.end()) {
            closeWhenShown[static_cast<int>(type)] = true;
            return;
        }
        QDBusMessage close = QDBusMessage::createMethodCall(NotificationsService, NotificationsPath,
                                                            NotificationsService, QStringLiteral("CloseNotification"));
        close << found->second;
        // The reply is not watched. The records are dropped at once, so the next notification of
        // this type is sent as a new one.
        bus.asyncCall(close, 10000);
        // Erased before `shown`, because `found` supplies the id and is invalid after the erase
        // below.
        autoRemove.erase(found->second);
        shown.erase(found);
    }

    void Shown(NotificationType type, quint32 id)
    {
        shown[static_cast<int>(type)] = id;
        if (closeWhenShown.erase(static_cast<int>(type)) > 0) {
            Close(type);
        }
    }

    // Builds the Notify call shared by plain notifications and progress updates. It reads the id
    // to replace at the moment of sending, so an answer that has not arrived yet cannot be taken
    // into account.
    QDBusPendingCall Send(NotificationType type, const QString& title, const QString& body, QVariantMap hints)
    {
        hints.insert(QStringLiteral("x-lumora-tag"), TagOf(type));
        QDBusMessage call = QDBusMessage::createMethodCall(NotificationsService, NotificationsPath,
                                                           NotificationsService, QStringLiteral("Notify"));
        const auto previous = shown.find(static_cast<int>(type));
        // An id of 0 asks the server for a new notification, any other replaces that one. The
        // action list is a pair of key and label, and "default" is the key Activated checks for.
        // The final -1 leaves the display time to the server.
        call << QStringLiteral("Lumora") << (previous == shown.end() ? 0U : previous->second) << QString() << title
             << EscapeBody(body) << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << hints << -1;
        return bus.asyncCall(call, 10000);
    }

    // Sends one progress update of a download, or keeps it as the next one while the server has not
    // answered the update before it; only the latest kept update goes.
    static void SendProgress(const std::weak_ptr<State>& weak, NotificationType type, Progress progress)
    {
        // Static with a weak reference, so that the answer's callback can call it again without
        // keeping State alive. For example, reports of 10, 20 and 30 come before the first answer:
        // 10 is sent, 20 is queued, 30 overwrites it, and the answer to 10 then sends 30 with the
        // id just learned.
        const auto state = weak.lock();
        const int key = static_cast<int>(type);
        if (!state || state->dismissed.count(key) > 0) {
            return;
        }
        if (state->answerPending[key]) {
            state->queued[key] = std::move(progress);
            return;
        }
        state->answerPending[key] = true;
        QVariantMap hints;
        hints.insert(QStringLiteral("value"), progress.value);
        // The watcher has no parent and deletes itself in its callback, which runs on an error or
        // a timeout too, so the pending mark is cleared in either case.
        auto* watcher = new QDBusPendingCallWatcher(state->Send(type, progress.title, progress.body, hints));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [weak, type, key](QDBusPendingCallWatcher* w) {
                             const QDBusPendingReply<quint32> reply = *w;
                             w->deleteLater();
                             const auto alive = weak.lock();
                             if (!alive) {
                                 return;
                             }
                             // Cleared before Shown and Close are called: while it is set, Close
                             // merely postpones itself, and a requested close would not be sent.
                             alive->answerPending.erase(key);
                             if (!reply.isError()) {
                                 alive->Shown(type, reply.value());
                             } else if (alive->closeWhenShown.erase(key) > 0 && alive->shown.count(key) > 0) {
                                 // The last update failed, but an earlier one is still on screen
                                 // and its close was asked for meanwhile, so it is closed by the
                                 // id already known.
                                 alive->Close(type);
                             }
                             const auto next = alive->queued.find(key);
                             if (next != alive->queued.end()) {
                                 // Taken out of the queue before it is sent, so it cannot go
                                 // twice. If the user closed the notification in the meantime,
                                 // SendProgress drops it.
                                 Progress later = std::move(next->second);
                                 alive->queued.erase(next);
                                 SendProgress(weak, type, std::move(later));
                             }
                         });
    }
};

DesktopNotificationService::DesktopNotificationService(QDBusConnection bus)
    : state_(std::make_shared<State>(std::move(bus)))
{
}

QString DesktopNotificationService::EscapeBody(const QString& text)
{
    QString escaped = text;
    // '&' goes first. In another order the ampersand of a fresh "&lt;" would be escaped again and
    // the reader would see the entity instead of '<'.
    escaped.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    escaped.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    escaped.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return escaped;
}

QCoro::Task<quint32> DesktopNotificationService::NotifyAsync(QString text, NotificationType type, bool autoRemove,
                                                             QString title)
{
    QVariantMap hints;
    // The "resident" hint asks the server to keep the notification after a click, hence the
    // inverse of autoRemove.
    hints.insert(QStringLiteral("resident"), !autoRemove);
    state_->dismissed.erase(static_cast<int>(type));
    // Turns the bus callback into something the coroutine can await. Both the error and the
    // success path set a result, so the caller is resumed either way, with 0 for a failure.
    auto completion = std::make_shared<Veyra::Common::TaskCompletionSource<quint32>>();
    QCoro::Task<quint32> answered = completion->Task();
    auto* watcher = new QDBusPendingCallWatcher(state_->Send(type, title, text, hints));
    std::weak_ptr<State> state = state_;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [completion, state, type, autoRemove](QDBusPendingCallWatcher* w) {
                         const QDBusPendingReply<quint32> reply = *w;
                         w->deleteLater();
                         if (reply.isError()) {
                             Log::Error(ToastLogTag, QStringLiteral("Notify Error: ") + reply.error().message());
                             completion->TrySetResult(0U);
                             return;
                         }
                         // The service may be gone by the time the server answers. Nothing is
                         // recorded then, but the caller still gets the id.
                         if (auto alive = state.lock()) {
                             alive->Shown(type, reply.value());
                             alive->autoRemove[reply.value()] = autoRemove;
                         }
                         completion->TrySetResult(reply.value());
                     });
    co_return co_await std::move(answered);
}

void DesktopNotificationService::SetOnActivated(std::function<void()> onActivated)
{
    state_->onActivated = std::move(onActivated);
}

// Sends nothing itself: the first report shows the notification. Starting a new download lifts an
// earlier dismissal of the type.
DesktopNotificationService::ProgressReporter
DesktopNotificationService::NotifyDownload(std::function<QString()> textProvider, NotificationType type, QString title)
{
    state_->dismissed.erase(static_cast<int>(type));
    if (title.isEmpty()) {
        title = QStringLiteral("Zentra Dadodev");
    }
    std::weak_ptr<State> weak = state_;
    return [weak, textProvider = std::move(textProvider), type, title](float percentage) {
        const auto state = weak.lock();
        if (!state || state->dismissed.count(static_cast<int>(type)) > 0) {
            return;
        }
        // Cut down to a whole number, so 99.9 is sent as 99 and the notification closes at a full
        // 100.
        const int value = static_cast<int>(std::clamp(percentage, 0.0F, 100.0F));
        if (value >= 100) {
            // The waiting update is dropped before the close, otherwise the next answer would send
            // it and bring the finished download back.
            state->queued.erase(static_cast<int>(type));
            state->Close(type);
            return;
        }
        State::SendProgress(weak, type, {title, textProvider ? textProvider() : QString(), value});
    };
}

} // namespace Veyra::Zentrix::Client
