// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/platform/SystemSessionEnding.h"

#include "common/core/common/TaskCompletionSource.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <memory>
#include <optional>

namespace Veyra::Zentrix::Client {

namespace {

// Keeps one flag, shuttingDown_, that says whether logind is ending the system's session. Two
// paths feed it: PrepareForShutdown sets it whenever the signal arrives, and RefreshAsync sets it
// from logind's property over an asynchronous D-Bus call. The signal arrives only after
// SetSystemSessionEnding has subscribed, while RefreshAsync works without a subscription and never
// runs the handler.
const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString LogindPath = QStringLiteral("/org/freedesktop/login1");
const QString LogindManager = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

SystemSessionEnding::SystemSessionEnding(QDBusConnection systemBus) : bus_(std::move(systemBus)) {}

bool SystemSessionEnding::SetSystemSessionEnding(std::function<void()> handler)
{
    handler_ = std::move(handler);
    // Subscribes once, since a second connect would run the slot twice for each signal. A failed
    // attempt leaves the flag false, so the next call tries again.
    if (!subscribed_) {
        subscribed_ = bus_.isConnected() &&
                      bus_.connect(LogindService, LogindPath, LogindManager, QStringLiteral("PrepareForShutdown"), this,
                                   SLOT(PrepareForShutdown(bool)));
    }
    return subscribed_;
}

void SystemSessionEnding::PrepareForShutdown(bool start)
{
    // false: a shutdown was cancelled (or the system came back from one).
    shuttingDown_ = start;
    // The flag is already set here, so a handler that asks IsSystemShuttingDown gets true.
    if (start && handler_) {
        handler_();
    }
}

QCoro::Task<bool> SystemSessionEnding::RefreshAsync()
{
    if (!bus_.isConnected()) {
        co_return shuttingDown_;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        LogindService, LogindPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << LogindManager << QStringLiteral("PreparingForShutdown");
    // An empty optional means "no usable answer", which is kept apart from an answer of false.
    auto completion = std::make_shared<Veyra::Common::TaskCompletionSource<std::optional<bool>>>();
    QCoro::Task<std::optional<bool>> answered = completion->Task();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get, 5000), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [completion](QDBusPendingCallWatcher* call) {
        // Deleted later because the watcher is still emitting this signal.
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        std::optional<bool> value;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            // Properties.Get wraps its value in a D-Bus variant, so it is unwrapped before the
            // type check.
            const QVariant variant = reply.arguments().constFirst().value<QDBusVariant>().variant();
            if (variant.typeId() == QMetaType::Bool) {
                value = variant.toBool();
            }
        }
        completion->TrySetResult(value);
    });
    const std::optional<bool> value = co_await std::move(answered);
    if (value) {
        shuttingDown_ = *value;
    }
    co_return shuttingDown_;
}

} // namespace Veyra::Zentrix::Client
