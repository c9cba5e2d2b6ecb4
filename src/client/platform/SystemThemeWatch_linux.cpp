// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/platform/SystemThemeWatch.h"

namespace Veyra::Zentrix::Client {

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PortalSettings = QStringLiteral("org.freedesktop.portal.Settings");

} // namespace

SystemThemeWatch::SystemThemeWatch(QDBusConnection sessionBus) : bus_(std::move(sessionBus))
{
    // The slot's argument type must be known by name before the bus can match the signal to it.
    qRegisterMetaType<QDBusVariant>();
}

bool SystemThemeWatch::SetLightOrDarkThemeFollowingSystem(bool on, std::function<void(LightOrDark)> changed)
{
    if (!on) {
        if (subscribed_) {
            bus_.disconnect(PortalService, PortalPath, PortalSettings, QStringLiteral("SettingChanged"), this,
                            SLOT(SettingChanged(QString, QString, QDBusVariant)));
            subscribed_ = false;
        }
        changed_ = nullptr;
        return true;
    }
    changed_ = std::move(changed);
    if (!subscribed_) {
        subscribed_ = bus_.isConnected() &&
                      bus_.connect(PortalService, PortalPath, PortalSettings, QStringLiteral("SettingChanged"), this,
                                   SLOT(SettingChanged(QString, QString, QDBusVariant)));
    }
    return subscribed_;
}

LightOrDark SystemThemeWatch::FromSetting(const QString& nameSpace, const QString& key, const QVariant& value)
{
    if (key != QLatin1String("color-scheme")) {
        return LightOrDark::Unknown;
    }
    if (nameSpace == QLatin1String("org.freedesktop.appearance") && value.typeId() == QMetaType::UInt) {
        switch (value.toUInt()) {
        case 1:
            return LightOrDark::Dark;
        case 0:
        case 2:
            return LightOrDark::Light;
        default:
            return LightOrDark::Unknown;
        }
    }
    if (nameSpace == QLatin1String("org.gnome.desktop.interface") && value.typeId() == QMetaType::QString) {
        return DesktopOperations::ParseColorScheme(QLatin1Char('\'') + value.toString() + QLatin1Char('\''));
    }
    return LightOrDark::Unknown;
}

void SystemThemeWatch::SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value)
{
    const LightOrDark theme = FromSetting(nameSpace, key, value.variant());
    if (theme != LightOrDark::Unknown && changed_) {
        changed_(theme);
    }
}

} // namespace Veyra::Zentrix::Client
