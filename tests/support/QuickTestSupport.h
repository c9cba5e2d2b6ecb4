// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for tests that drive Qt Quick views with the mouse under the offscreen platform.
#pragma once

#include "ui-kit/controls/ViewEngine.h"

#include <QColor>
#include <QPoint>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTest>
#include <QUrl>
#include <QVariantMap>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace LumoraTest {

// The visual items named `name` under `root`, in tree order (a view's delegates have no object
// parent, so the visual children are walked, not the object children).
inline void CollectItemsNamed(QQuickItem* root, const QString& name, std::vector<QQuickItem*>& found)
{
    if (root == nullptr) {
        return;
    }
    if (root->objectName() == name) {
        found.push_back(root);
    }
    for (auto* child : root->childItems()) {
        CollectItemsNamed(child, name, found);
    }
}

inline std::vector<QQuickItem*> ItemsNamed(QQuickItem* root, const QString& name)
{
    std::vector<QQuickItem*> found;
    CollectItemsNamed(root, name, found);
    return found;
}

// The first visual item named `name` under `root`, in tree order, or null.
inline QQuickItem* ItemNamed(QQuickItem* root, const QString& name)
{
    if (root == nullptr || root->objectName() == name) {
        return root;
    }
    for (auto* child : root->childItems()) {
        if (QQuickItem* found = ItemNamed(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// The item's own rectangle in scene coordinates.
inline QRectF SceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Loads `source` (from the program's resources) into `view`, its engine readied as the program
// readies its own, at `size` with its root's initial properties, shows it and waits until it is
// on screen; false when the view does not load or does not appear.
inline bool ShowQuickView(QQuickView& view, QSize size, const QUrl& source, const QVariantMap& properties)
{
    view.resize(size);
    Veyra::Zentrix::Client::PrepareViewEngine(*view.engine());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setInitialProperties(properties);
    view.setSource(source);
    if (view.status() != QQuickView::Ready) {
        return false;
    }
    view.show();
    return QTest::qWaitForWindowExposed(&view);
}

// Presses at `start`, moves to `end` in even steps (a drag handler needs movement past its
// threshold) and lets go there.
inline void MouseDrag(QWindow& window, QPoint start, QPoint end, int steps = 12)
{
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= steps; ++step) {
        QTest::mouseMove(&window, start + (end - start) * step / steps);
    }
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, end);
}

// The contrast ratio of two colours (WCAG), from 1 (the same) to 21 (black on white).
inline double ContrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    const double x = luminance(a);
    const double y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

} // namespace LumoraTest
