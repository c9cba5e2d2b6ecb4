// SPDX-License-Identifier: GPL-3.0-or-later
// Screen capture through the desktop portal (xdg-desktop-portal): Screenshot on
// org.freedesktop.portal.Screenshot answers with a request object, whose Response signal brings
// the outcome and the address of the picture file the portal wrote. The signal is subscribed at
// the request's expected path before the call, so an early answer is not missed.
//
// The capture runs on a worker thread: the calls are asynchronous and a local event loop on that
// thread waits for them, checking the cancellation token every tenth of a second.
#include "plugins/authenticator/steam-guard/SteamLoginQrScreenScanner.h"

#include "common/base/system/Exceptions.h"
#include "plugin-api/SessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <cstdlib>

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ScreenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");
constexpr int CallTimeoutMs = 30'000;
constexpr std::chrono::minutes ResponseWait{5};

QDBusConnection PortalBus(const QString& connectionName)
{
    return connectionName.isEmpty() ? Veyra::Zentrix::Client::SessionBus() : QDBusConnection(connectionName);
}

} // namespace

// The Response of one request; lives on the capturing thread.
class ScreenshotPortalResponse final : public QObject
{
    Q_OBJECT

public:
    bool Received = false;
    uint Code = 2;
    QVariantMap Results;

public slots:
    void Receive(uint code, const QVariantMap& results)
    {
        if (Received)
            return;
        Received = true;
        Code = code;
        Results = results;
        emit Arrived();
    }

signals:
    void Arrived();
};

bool SteamLoginQrScreenScanner::IsWaylandSession()
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland && *wayland;
}

bool SteamLoginQrScreenScanner::HasPortal(const QString& connectionName)
{
    QDBusConnection bus = PortalBus(connectionName);
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(PortalService).value())
        return true;
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(PortalService);
}

void SteamLoginQrScreenScanner::CapturePortal(const std::function<void(GreyImage&)>& sink,
                                              Veyra::Common::CancellationToken cancellation,
                                              const QString& connectionName)
{
    cancellation.ThrowIfCancellationRequested();
    QDBusConnection bus = PortalBus(connectionName);
    if (!bus.isConnected())
        throw ScreenCaptureNotSupportedException(
            "Screen QR scanning needs an X11 display or the desktop's screenshot portal.");

    // The portal names the request after our connection and the token we choose.
    const QString token = QStringLiteral("lumora_") + QString::number(QRandomGenerator::system()->generate64(), 16);
    QString sender = bus.baseService();
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    QString requestPath =
        QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') + token;

    ScreenshotPortalResponse response;
    const char* slot = SLOT(Receive(uint, QVariantMap));
    bus.connect(PortalService, requestPath, RequestInterface, QStringLiteral("Response"), &response, slot);
    struct Unsubscribe {
        QDBusConnection& Bus;
        QString& Path;
        ScreenshotPortalResponse& Receiver;
        const char* Slot;
        ~Unsubscribe()
        {
            Bus.disconnect(PortalService, Path, RequestInterface, QStringLiteral("Response"), &Receiver, Slot);
        }
    } unsubscribe{bus, requestPath, response, slot};

    QEventLoop loop;
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&response, &ScreenshotPortalResponse::Arrived, &loop, &QEventLoop::quit);
    poll.start();

    QDBusMessage call =
        QDBusMessage::createMethodCall(PortalService, PortalPath, ScreenshotInterface, QStringLiteral("Screenshot"));
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("interactive"), false);
    options.insert(QStringLiteral("modal"), true);
    call << QString() << options;
    QDBusPendingCall pending = bus.asyncCall(call, CallTimeoutMs);
    QDBusPendingCallWatcher watcher(pending);
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    while (!pending.isFinished() && !cancellation.IsCancellationRequested())
        loop.exec();
    if (pending.isFinished() && pending.isError()) {
        const QDBusError error = pending.error();
        if (error.type() == QDBusError::ServiceUnknown || error.type() == QDBusError::UnknownObject ||
            error.type() == QDBusError::UnknownInterface || error.type() == QDBusError::UnknownMethod)
            throw ScreenCaptureNotSupportedException(
                "Screen QR scanning needs an X11 display or the desktop's screenshot portal.");
        throw ScreenCaptureException("The desktop's screenshot portal failed: " + error.message().toStdString(), 0);
    }
    const QString handle =
        pending.isFinished() ? QDBusPendingReply<QDBusObjectPath>(pending).argumentAt<0>().path() : QString();
    if (!handle.isEmpty() && handle != requestPath && !response.Received) {
        // An older portal chose its own path.
        bus.disconnect(PortalService, requestPath, RequestInterface, QStringLiteral("Response"), &response, slot);
        requestPath = handle;
        bus.connect(PortalService, requestPath, RequestInterface, QStringLiteral("Response"), &response, slot);
    }

    const QDeadlineTimer deadline(ResponseWait);
    while (!response.Received && !cancellation.IsCancellationRequested() && !deadline.hasExpired())
        loop.exec();
    if (!response.Received) {
        // The desktop's dialog may still be open: close the request, without waiting.
        bus.call(QDBusMessage::createMethodCall(PortalService, requestPath, RequestInterface, QStringLiteral("Close")),
                 QDBus::NoBlock);
        cancellation.ThrowIfCancellationRequested();
        throw ScreenCaptureException("The desktop did not answer the screenshot request.", 0);
    }
    if (response.Code == 1)
        throw ScreenCaptureException("The screenshot was not allowed.", 1);
    if (response.Code != 0)
        throw ScreenCaptureException("The desktop could not take the screenshot.", static_cast<int>(response.Code));
    const QUrl uri(response.Results.value(QStringLiteral("uri")).toString());
    if (!uri.isValid() || !uri.isLocalFile())
        throw ScreenCaptureException("The screenshot portal returned no picture file.", 0);
    const QString path = uri.toLocalFile();
    GreyImage grey = ReadGreyImage(path);
    // The picture was made for this scan only: it does not stay behind in the user's folders.
    QFile::remove(path);
    sink(grey);
    grey.Wipe();
}

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard

#include "ScreenshotPortal_linux.moc"
