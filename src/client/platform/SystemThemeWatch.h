// SPDX-License-Identifier: GPL-3.0-or-later
// Following the desktop's light or dark preference while the program runs: the desktop portal's
// SettingChanged signal on the session bus, for "org.freedesktop.appearance" "color-scheme"
// (1 prefers dark, 2 prefers light, 0 no preference: light) and for GNOME's
// "org.gnome.desktop.interface" "color-scheme" ('prefer-dark' dark, 'prefer-light' and 'default'
// light). Signals are
// taken only from the portal's own bus name; other settings and other value types are ignored.
//
// Thread: the thread of the bus connection (the main thread); the handler runs there.
#pragma once

#include "client/platform/DesktopOperations.h"
#include "plugin-api/SessionBus.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

#include <functional>

namespace Veyra::Zentrix::Client {

class SystemThemeWatch final : public QObject
{
    Q_OBJECT

public:
    explicit SystemThemeWatch(QDBusConnection sessionBus = SessionBus());

    // On: `changed` runs with the new preference at each change (a later call replaces the
    // handler); off: the watch stops. False when the bus could not be subscribed to.
    bool SetLightOrDarkThemeFollowingSystem(bool on, std::function<void(LightOrDark)> changed = {});

    // The preference that a SettingChanged value gives; Unknown for other settings.
    static LightOrDark FromSetting(const QString& nameSpace, const QString& key, const QVariant& value);

public slots:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    QDBusConnection bus_;
    std::function<void(LightOrDark)> changed_;
    bool subscribed_ = false;
};

} // namespace Veyra::Zentrix::Client
