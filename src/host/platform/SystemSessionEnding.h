// SPDX-License-Identifier: GPL-3.0-or-later
// The end of the system's session as systemd-logind announces it on the system bus: the
// PrepareForShutdown(true) signal before a power-off or reboot (a user's log-off does not send
// it), and the manager's PreparingForShutdown property while one is under way. Signals are taken
// only from logind's own bus name.
//
// The host installs its handler at start (the application saves and ends in order); the channel
// asks IsSystemShuttingDown before it starts or restarts a sub-process.
//
// Thread: the thread of the bus connection (the main thread).
#pragma once

#include <QDBusConnection>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>

namespace Veyra::Zentrix::Client {

class SystemSessionEnding final : public QObject
{
    Q_OBJECT

public:
    explicit SystemSessionEnding(QDBusConnection systemBus = QDBusConnection::systemBus());

    // Runs `handler` when the system is about to shut down; replaces an earlier handler. False
    // when the bus could not be subscribed to (no system bus).
    bool SetSystemSessionEnding(std::function<void()> handler);

    // True once logind announced a shutdown (and did not call it off), or when its
    // PreparingForShutdown property said so at the last refresh.
    bool IsSystemShuttingDown() const { return shuttingDown_; }
    // Reads the PreparingForShutdown property (for a process that started after the signal);
    // the state stays as it was when logind cannot be asked. Its result is the state.
    QCoro::Task<bool> RefreshAsync();

public slots:
    void PrepareForShutdown(bool start);

private:
    QDBusConnection bus_;
    std::function<void()> handler_;
    bool subscribed_ = false;
    bool shuttingDown_ = false;
};

} // namespace Veyra::Zentrix::Client
