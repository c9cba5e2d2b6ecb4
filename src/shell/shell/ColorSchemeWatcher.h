// SPDX-License-Identifier: GPL-3.0-or-later
// Follows the desktop's light or dark preference while the program follows the system theme:
// the desktop portal's setting on the session bus (org.freedesktop.portal.Settings, namespace
// "org.freedesktop.appearance", key "color-scheme"), read once at Start and followed through its
// `SettingChanged` signal. Where no portal answers the read, GNOME's own key
// (org.gnome.desktop.interface color-scheme through gsettings) is read once, off the UI thread.
// Without a session bus only GNOME's key is read.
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

    // Listens for the portal's changes (a failure is logged) and reads the current preference,
    // reported with Changed when it comes.
    void Start();
    void Stop();
    bool IsRunning() const noexcept { return listening_; }
    // The desktop's last known preference; Unknown until an answer came.
    LightOrDark Current() const noexcept { return current_; }

    // The portal's value of a setting: Dark for "color-scheme" 1 (prefer dark), Light for 0 (no
    // preference) and 2 (prefer light); Unknown for another namespace, key or value.
    static LightOrDark ParseSetting(const QString& nameSpace, const QString& key, const QVariant& value);

signals:
    void Changed(bool light);

private slots:
    void OnSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    void Report(LightOrDark scheme);
    void ReadPortal();
    void ReadGnomeKey();

    QDBusConnection connection_;
    bool listening_ = false;
    LightOrDark current_ = LightOrDark::Unknown;
    // Bumped by Stop: an answer to an earlier Start is dropped.
    int generation_ = 0;
};

} // namespace Veyra::Zentrix::Client
