// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for tests that drive Qt Quick views with the mouse under the offscreen platform.
#pragma once

#include <QPoint>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSize>
#include <QString>
#include <QTest>
#include <QUrl>
#include <QVariantMap>
#include <QWindow>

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

// Loads `source` (from the program's resources) into `view` at `size` with its root's initial
// properties, shows it and waits until it is on screen; false when the view does not load or
// does not appear.
inline bool ShowQuickView(QQuickView& view, QSize size, const QUrl& source, const QVariantMap& properties)
{
    view.resize(size);
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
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

} // namespace LumoraTest
