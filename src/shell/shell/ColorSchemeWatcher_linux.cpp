// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/ColorSchemeWatcher.h"

#include <QDBusArgument>

namespace Veyra::Zentrix::Client {

namespace {

const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PortalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString SettingChangedSignal = QStringLiteral("SettingChanged");

} // namespace

ColorSchemeWatcher::ColorSchemeWatcher(QObject* parent) : ColorSchemeWatcher(QDBusConnection::sessionBus(), parent) {}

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
    // The value may come wrapped once more (a variant in a variant).
    QVariant inner = value;
    if (inner.canConvert<QDBusVariant>() && inner.userType() == qMetaTypeId<QDBusVariant>()) {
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
    if (listening_ || !connection_.isConnected()) {
        return;
    }
    // From any sender on the bus: the portal's name is owned by whichever backend the desktop
    // runs, and a wrong theme is all a stray signal could cause.
    listening_ = connection_.connect(QString(), PortalPath, PortalInterface, SettingChangedSignal, this,
                                     SLOT(OnSettingChanged(QString, QString, QDBusVariant)));
}

void ColorSchemeWatcher::Stop()
{
    if (!listening_) {
        return;
    }
    connection_.disconnect(QString(), PortalPath, PortalInterface, SettingChangedSignal, this,
                           SLOT(OnSettingChanged(QString, QString, QDBusVariant)));
    listening_ = false;
}

void ColorSchemeWatcher::OnSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value)
{
    const LightOrDark scheme = ParseSetting(nameSpace, key, value.variant());
    if (scheme != LightOrDark::Unknown) {
        emit Changed(scheme == LightOrDark::Light);
    }
}

} // namespace Veyra::Zentrix::Client
