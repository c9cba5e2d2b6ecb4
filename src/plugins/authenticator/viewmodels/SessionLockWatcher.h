// SPDX-License-Identifier: GPL-3.0-or-later
// Tells when the desktop session of this process locks: logind's Lock signal of the session that
// holds this process (org.freedesktop.login1, found by process id). Only signals sent by the
// owner of the logind name count. Without logind nothing is ever reported. UI thread.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace Veyra::Zentrix::Plugins::Authenticator {

class SessionLockWatcher final : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* Service = "org.freedesktop.login1";

    // `bus`: the system bus in production.
    explicit SessionLockWatcher(QDBusConnection bus, QObject* parent = nullptr);

    // Looks the session of `pid` up (asynchronously) and then listens to its Lock signal.
    void Start(quint32 pid);
    // The session's object path once found; empty before.
    const QString& SessionPath() const noexcept { return path_; }

signals:
    void locked();
    // The session was found and is watched.
    void watching();

private slots:
    void OnLock();

private:
    QDBusConnection bus_;
    QString path_;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator
