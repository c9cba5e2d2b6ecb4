// SPDX-License-Identifier: GPL-3.0-or-later
// Tells a control when it or any of its ancestors is shown or hidden: the callback runs once for
// each watched item whose own visibility changes (the callee reads the effective visibility).
// The watched items are the control and its ancestors at construction; ancestors gained later
// are not watched. Dispose (or the destructor) ends every subscription.
//
// Threads: UI thread.
#pragma once

#include <QList>
#include <QMetaObject>

#include <functional>

class QQuickItem;

namespace Veyra::Zentrix::Client {

class VisualVisibilitySubscription
{
public:
    VisualVisibilitySubscription(QQuickItem* visual, std::function<void()> callback);
    ~VisualVisibilitySubscription();
    VisualVisibilitySubscription(const VisualVisibilitySubscription&) = delete;
    VisualVisibilitySubscription& operator=(const VisualVisibilitySubscription&) = delete;

    void Dispose();
    int WatchedCount() const noexcept { return static_cast<int>(connections_.size()); }

private:
    QList<QMetaObject::Connection> connections_;
};

} // namespace Veyra::Zentrix::Client
