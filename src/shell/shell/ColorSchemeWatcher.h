// SPDX-License-Identifier: GPL-3.0-or-later
// Follows the desktop's light or dark preference while the program follows the system theme:
// the desktop portal's `SettingChanged` signal on the session bus
// (org.freedesktop.portal.Settings, namespace "org.freedesktop.appearance", key
// "color-scheme"), with no process of its own. Without a session bus, or on a desktop without the
// portal, nothing is reported.
//
// Threads: UI thread.
#pragma once

#include "host/platform/DesktopOperations.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>

namespace Veyra::Zentrix::Client {

class ColorSchemeWatcher : public QObject
{
    Q_OBJECT

public:
    // Listens on the session bus, or on the given connection (tests give a private bus).
    explicit ColorSchemeWatcher(QObject* parent = nullptr);
    ColorSchemeWatcher(QDBusConnection connection, QObject* parent = nullptr);
    ~ColorSchemeWatcher() override;

    void Start();
    void Stop();
    bool IsRunning() const noexcept { return listening_; }

    // The portal's value of a setting: Dark for "color-scheme" 1 (prefer dark), Light for 0 (no
    // preference) and 2 (prefer light); Unknown for another namespace, key or value.
    static LightOrDark ParseSetting(const QString& nameSpace, const QString& key, const QVariant& value);

signals:
    void Changed(bool light);

private slots:
    void OnSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    QDBusConnection connection_;
    bool listening_ = false;
};

} // namespace Veyra::Zentrix::Client
