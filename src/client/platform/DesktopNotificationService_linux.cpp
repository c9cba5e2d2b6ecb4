// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DesktopNotificationService.h"

#include "common/Log.h"
#include "common/TaskCompletionSource.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <algorithm>

namespace Veyra::Zentrix::Client {

using Veyra::Common::Log;

namespace {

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
    std::map<int, bool> closeWhenShown; // a download that ended before its first answer came

    explicit State(QDBusConnection connection) : bus(std::move(connection)) {}

    void Close(NotificationType type)
    {
        const auto found = shown.find(static_cast<int>(type));
        if (found == shown.end()) {
            closeWhenShown[static_cast<int>(type)] = true;
            return;
        }
        QDBusMessage close = QDBusMessage::createMethodCall(NotificationsService, NotificationsPath,
                                                            NotificationsService, QStringLiteral("CloseNotification"));
        close << found->second;
        bus.asyncCall(close, 10000);
        shown.erase(found);
    }

    void Shown(NotificationType type, quint32 id)
    {
        shown[static_cast<int>(type)] = id;
        if (closeWhenShown.erase(static_cast<int>(type)) > 0) {
            Close(type);
        }
    }

    QDBusPendingCall Send(NotificationType type, const QString& title, const QString& body, QVariantMap hints)
    {
        hints.insert(QStringLiteral("x-lumora-tag"), TagOf(type));
        QDBusMessage call = QDBusMessage::createMethodCall(NotificationsService, NotificationsPath,
                                                           NotificationsService, QStringLiteral("Notify"));
        const auto previous = shown.find(static_cast<int>(type));
        call << QStringLiteral("Lumora") << (previous == shown.end() ? 0U : previous->second) << QString() << title
             << EscapeBody(body) << QStringList() << hints << -1;
        return bus.asyncCall(call, 10000);
    }
};

DesktopNotificationService::DesktopNotificationService(QDBusConnection bus)
    : state_(std::make_shared<State>(std::move(bus)))
{
}

QString DesktopNotificationService::EscapeBody(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    escaped.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    escaped.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return escaped;
}

QCoro::Task<quint32> DesktopNotificationService::NotifyAsync(QString text, NotificationType type, bool autoRemove,
                                                             QString title)
{
    QVariantMap hints;
    hints.insert(QStringLiteral("resident"), !autoRemove);
    auto completion = std::make_shared<Veyra::Common::TaskCompletionSource<quint32>>();
    QCoro::Task<quint32> answered = completion->Task();
    auto* watcher = new QDBusPendingCallWatcher(state_->Send(type, title, text, hints));
    std::weak_ptr<State> state = state_;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [completion, state, type](QDBusPendingCallWatcher* w) {
                         const QDBusPendingReply<quint32> reply = *w;
                         w->deleteLater();
                         if (reply.isError()) {
                             Log::Error(ToastLogTag, QStringLiteral("Notify Error: ") + reply.error().message());
                             completion->TrySetResult(0U);
                             return;
                         }
                         if (auto alive = state.lock()) {
                             alive->Shown(type, reply.value());
                         }
                         completion->TrySetResult(reply.value());
                     });
    co_return co_await std::move(answered);
}

DesktopNotificationService::ProgressReporter
DesktopNotificationService::NotifyDownload(std::function<QString()> textProvider, NotificationType type, QString title)
{
    if (title.isEmpty()) {
        title = QStringLiteral("Zentra Dadodev");
    }
    std::weak_ptr<State> weak = state_;
    return [weak, textProvider = std::move(textProvider), type, title](float percentage) {
        const auto state = weak.lock();
        if (!state) {
            return;
        }
        const int value = static_cast<int>(std::clamp(percentage, 0.0F, 100.0F));
        if (value >= 100) {
            state->Close(type);
            return;
        }
        QVariantMap hints;
        hints.insert(QStringLiteral("value"), value);
        auto* watcher =
            new QDBusPendingCallWatcher(state->Send(type, title, textProvider ? textProvider() : QString(), hints));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [weak, type](QDBusPendingCallWatcher* w) {
                             const QDBusPendingReply<quint32> reply = *w;
                             w->deleteLater();
                             if (auto alive = weak.lock(); alive && !reply.isError()) {
                                 alive->Shown(type, reply.value());
                             }
                         });
    };
}

} // namespace Veyra::Zentrix::Client
