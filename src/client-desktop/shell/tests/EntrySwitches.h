// SPDX-License-Identifier: GPL-3.0-or-later
// Two boolean properties with change signals, for the tray tests' entries to bind their
// visibility and enabled state to.
#pragma once

#include <QObject>

namespace Veyra::Zentrix::Client {

class EntrySwitches : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible MEMBER visible_ NOTIFY VisibleChanged)
    Q_PROPERTY(bool usable MEMBER usable_ NOTIFY UsableChanged)

public:
    explicit EntrySwitches(bool visible = true) : visible_(visible) {}

signals:
    void VisibleChanged();
    void UsableChanged();

private:
    bool visible_;
    bool usable_ = true;
};

} // namespace Veyra::Zentrix::Client
