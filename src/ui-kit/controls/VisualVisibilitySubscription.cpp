// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui-kit/controls/VisualVisibilitySubscription.h"

#include <QQuickItem>

#include <memory>

namespace Veyra::Zentrix::Client {

VisualVisibilitySubscription::VisualVisibilitySubscription(QQuickItem* visual, std::function<void()> callback)
{
    const auto shared = std::make_shared<std::function<void()>>(std::move(callback));
    for (QQuickItem* item = visual; item != nullptr; item = item->parentItem()) {
        connections_.append(QObject::connect(item, &QQuickItem::visibleChanged, item, [shared] {
            if (*shared) {
                (*shared)();
            }
        }));
    }
}

VisualVisibilitySubscription::~VisualVisibilitySubscription()
{
    Dispose();
}

void VisualVisibilitySubscription::Dispose()
{
    for (const QMetaObject::Connection& connection : std::as_const(connections_)) {
        QObject::disconnect(connection);
    }
    connections_.clear();
}

} // namespace Veyra::Zentrix::Client
