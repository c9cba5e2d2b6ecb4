// SPDX-License-Identifier: GPL-3.0-or-later
// For the window tests: a QML document made into an item of a real window (offscreen) in an
// engine readied as the program readies its own (PrepareViewEngine), clicks at an item's centre,
// and the lookup of an item by its name below another.
#pragma once

#include "ui-kit/controls/ViewEngine.h"

#include <QByteArray>
#include <QPointF>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace Veyra::Zentrix::Client::Testing {

inline QQuickItem* FindNamedItem(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name) {
        return item;
    }
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = FindNamedItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

struct QuickHost {
    QQmlEngine Engine;
    QQuickWindow Window;
    std::unique_ptr<QQuickItem> Item;

    explicit QuickHost(const QByteArray& document, QSize size = QSize(700, 400))
    {
        Veyra::Zentrix::Client::PrepareViewEngine(Engine);
        QQmlComponent component(&Engine);
        component.setData(document, QUrl());
        Item.reset(qobject_cast<QQuickItem*>(component.create()));
        EXPECT_NE(Item, nullptr) << component.errorString().toStdString();
        Window.resize(size);
        if (Item) {
            Item->setParentItem(Window.contentItem());
        }
        Window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
    }

    void Click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&Window, button, Qt::NoModifier, centre.toPoint());
    }
};

} // namespace Veyra::Zentrix::Client::Testing
