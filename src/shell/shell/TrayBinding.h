// SPDX-License-Identifier: GPL-3.0-or-later
// Following a tray entry's property binding (its menu item's visibility or enabled state): the
// property's value now and after every change notification of it.
//
// Threads: UI thread (the source object's).
#pragma once

#include "plugin-api/TrayMenuItem.h"

#include <QMetaProperty>
#include <QObject>

#include <functional>

namespace Veyra::Zentrix::Client {

// Calls `apply` with the bound property's value at once and after each of its change signals,
// until the returned subscription is released or the source object goes. Null, and no call, when
// the binding applies nothing (empty, source gone, no readable property of that name).
TraySubscription FollowTrayBinding(const TrayPropertyBinding& binding, std::function<void(bool)> apply);

// The follower behind a subscription: receives the property's change signal.
class TrayBindingFollower final : public QObject
{
    Q_OBJECT

public:
    TrayBindingFollower(QObject& source, QMetaProperty property, std::function<void(bool)> apply);

public slots:
    void Refresh();

private:
    QPointer<QObject> source_;
    QMetaProperty property_;
    std::function<void(bool)> apply_;
};

} // namespace Veyra::Zentrix::Client
