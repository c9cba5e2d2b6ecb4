// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/ColorSchemeWatcher.h"

#include "common/core/common/Log.h"
#include "plugin-api/SessionBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QThreadPool>

namespace Veyra::Zentrix::Client {

namespace {

const QString LogTag = QStringLiteral("ColorScheme");
const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PortalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString SettingChangedSignal = QStringLiteral("SettingChanged");

} // namespace

namespace {

// A connection of the watcher's own to the session's bus, made once the application exists: the
// shared session connection may have been made before it (by the first service that needed the
// bus), and such a connection delivers no signals to the UI thread's objects.
QDBusConnection OwnSessionConnection()
{
    QDBusConnection shared = SessionBus();
    if (!shared.isConnected()) {
        return shared; // no session bus: the connection that is never made
    }
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("lumora-color-scheme"));
}

} // namespace

ColorSchemeWatcher::ColorSchemeWatcher(QObject* parent) : ColorSchemeWatcher(OwnSessionConnection(), parent) {}

ColorSchemeWatcher::ColorSchemeWatcher(QDBusConnection connection, QObject* parent)
    : QObject(parent), connection_(std::move(connection))
{
}

ColorSchemeWatcher::~ColorSchemeWatcher()
{
    Stop();
}

LightOrDark ColorSchemeWatcher::ParseSetting(const QString& nameSpace, const QString& key, const QVariant& value)
{
    if (nameSpace != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) {
        return LightOrDark::Unknown;
    }
    // The value may come wrapped once or twice more (Read answers a variant in a variant).
    QVariant inner = value;
    for (int depth = 0; depth < 2 && inner.userType() == qMetaTypeId<QDBusVariant>(); ++depth) {
        inner = inner.value<QDBusVariant>().variant();
    }
    if (inner.userType() != QMetaType::UInt && inner.userType() != QMetaType::Int) {
        return LightOrDark::Unknown;
    }
    switch (inner.toUInt()) {
    case 0:
    case 2:
        return LightOrDark::Light;
    case 1:
        return LightOrDark::Dark;
    default:
        return LightOrDark::Unknown;
    }
}

void ColorSchemeWatcher::Start()
{
    if (listening_) {
        return;
    }
    listening_ = true;
    if (!connection_.isConnected()) {
        ReadGnomeKey();
        return;
    }
    // The bus finds the slot by its parameters' types: QDBusVariant's must be known before the
    // first variant passes through the program, or the connection is refused.
    qRegisterMetaType<QDBusVariant>();
    // From any sender on the bus: the portal's name is owned by whichever backend the desktop
    // runs, and a wrong theme is all a stray signal could cause.
    if (!connection_.connect(QString(), PortalPath, PortalInterface, SettingChangedSignal, this,
                             SLOT(OnSettingChanged(QString, QString, QDBusVariant)))) {
        Veyra::Common::Log::Warn(LogTag, QStringLiteral("Cannot listen for the desktop's colour scheme: ") +
                                             connection_.lastError().message());
    }
    ReadPortal();
}

void ColorSchemeWatcher::Stop()
{
    if (!listening_) {
        return;
    }
    ++generation_;
    connection_.disconnect(QString(), PortalPath, PortalInterface, SettingChangedSignal, this,
                           SLOT(OnSettingChanged(QString, QString, QDBusVariant)));
    listening_ = false;
}

void ColorSchemeWatcher::ReadPortal()
{
    QDBusMessage read =
        QDBusMessage::createMethodCall(PortalService, PortalPath, PortalInterface, QStringLiteral("Read"));
    read << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    auto* pending = new QDBusPendingCallWatcher(connection_.asyncCall(read), this);
    const int generation = generation_;
    QObject::connect(
        pending, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            if (generation != generation_) {
                return;
            }
            const QDBusPendingReply<QDBusVariant> reply = *call;
            if (reply.isError()) {
                // No portal, or one without the appearance settings: GNOME's own key may know.
                Veyra::Common::Log::Info(LogTag, QStringLiteral("The desktop portal gives no colour scheme (") +
                                                     reply.error().message() + QStringLiteral("); reading GNOME's."));
                ReadGnomeKey();
                return;
            }
            Report(ParseSetting(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                                QVariant::fromValue(reply.value())));
        });
}

void ColorSchemeWatcher::ReadGnomeKey()
{
    // gsettings is a child process that may take seconds: run where it holds nothing up.
    QPointer<ColorSchemeWatcher> self(this);
    const int generation = generation_;
    QThreadPool::globalInstance()->start([self, generation] {
        const LightOrDark scheme = DesktopOperations::IsLightOrDarkTheme();
        // Back on the UI thread, where the watcher may have gone meanwhile.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, scheme] {
                if (self && self->generation_ == generation && self->current_ == LightOrDark::Unknown) {
                    self->Report(scheme);
                }
            },
            Qt::QueuedConnection);
    });
}

void ColorSchemeWatcher::Report(LightOrDark scheme)
{
    if (scheme == LightOrDark::Unknown) {
        return;
    }
    current_ = scheme;
    emit Changed(scheme == LightOrDark::Light);
}

void ColorSchemeWatcher::OnSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value)
{
    Report(ParseSetting(nameSpace, key, value.variant()));
}

} // namespace Veyra::Zentrix::Client
