// SPDX-License-Identifier: GPL-3.0-or-later
// Input anywhere in the application as activity for the vault's idle lock: an event filter on the
// application object that reports mouse presses, wheel turns, touches and key presses (whatever
// control takes them: a button's click counts as much as a tap on the page). Reports come at most
// once per `interval`, so that typing does not restart the countdown for every key. UI thread.
#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <chrono>
#include <functional>

namespace Veyra::Zentrix::Plugins::Authenticator {

class InputActivityFilter final : public QObject
{
public:
    InputActivityFilter(std::function<void()> onActivity, std::chrono::milliseconds interval,
                        QObject* parent = nullptr);
    // Filters the events of `target` (the application object in the program).
    void Watch(QObject* target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> onActivity_;
    std::chrono::milliseconds interval_;
    QElapsedTimer sinceReport_;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator
