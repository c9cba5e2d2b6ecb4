// SPDX-License-Identifier: GPL-3.0-or-later
// What the narrow-layout tests and the picture tool check of a shown view: items that run past
// the edges of the box they must fit in.
#pragma once

#include <QPointF>
#include <QQuickItem>
#include <QVariant>

namespace LumoraTest {

// Whether `item` is a flickable whose content is wider than itself and scrolls sideways (the
// tab strip on a narrow frame): what it holds may lie past its edges, cut off and reached by
// scrolling. Anything else that clips (the dialog's body) hides what runs past its edges.
inline bool ScrollsSideways(const QQuickItem* item)
{
    const QVariant direction = item->property("flickableDirection");
    if (!direction.isValid())
        return false;
    const int flick = direction.toInt(); // auto 0, horizontal 1, vertical 2, both 3, auto if needed 12
    const double contentWidth = item->property("contentWidth").toDouble();
    return flick != 2 && contentWidth > item->width() + 1;
}

// The first shown item below `item` that reaches past the left or right edge of `box`, or null.
inline const QQuickItem* PastTheEdges(const QQuickItem* item, const QQuickItem* box)
{
    for (const QQuickItem* child : item->childItems()) {
        if (!child->isVisible() || child->width() <= 0)
            continue;
        const QPointF left = child->mapToItem(box, QPointF(0, 0));
        if (left.x() < -1 || left.x() + child->width() > box->width() + 1)
            return child;
        if (ScrollsSideways(child))
            continue;
        if (const QQuickItem* inner = PastTheEdges(child, box))
            return inner;
    }
    return nullptr;
}

} // namespace LumoraTest
