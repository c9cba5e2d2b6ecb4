// SPDX-License-Identifier: GPL-3.0-or-later
// A click asked for the moment an item is made lands on that item, as the window will draw it:
// the buttons of a dialog that has just opened stand at their row's corner, one over the other,
// until the row is laid out before the next frame.
#include "shell/automation/AutomationChannel.h"

#include "QtTestSupport.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using Veyra::Zentrix::Client::Automation::AutomationChannel;

TEST(AutomationClick, LandsOnAButtonMadeAMomentAgoAsItWillBeLaidOut)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        Window {
            id: shown
            width: 320; height: 120; visible: true
            property var buttons: []
            property string hit: ""
            Row {
                y: 40; spacing: 8
                Repeater {
                    model: buttons
                    delegate: Rectangle {
                        required property string modelData
                        objectName: modelData
                        width: 100; height: 40
                        MouseArea { anchors.fill: parent; onClicked: shown.hit = parent.objectName }
                    }
                }
            }
        })",
                      QUrl());
    std::unique_ptr<QObject> made(component.create());
    ASSERT_TRUE(made) << component.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(made.get());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    AutomationChannel channel;
    // The dialog opens: its buttons are made, and the click is asked for before a frame is drawn.
    window->setProperty("buttons", QStringList{QStringLiteral("yes"), QStringLiteral("cancel")});
    const QJsonObject found = channel.Handle(
        {{QStringLiteral("cmd"), QStringLiteral("find")}, {QStringLiteral("objectName"), QStringLiteral("yes")}});
    const QJsonArray items = found.value(QStringLiteral("items")).toArray();
    ASSERT_EQ(items.size(), 1) << QJsonDocument(found).toJson().toStdString();
    const QJsonObject clicked =
        channel.Handle({{QStringLiteral("cmd"), QStringLiteral("click")},
                        {QStringLiteral("item"), items.at(0).toObject().value(QStringLiteral("id"))}});
    ASSERT_TRUE(clicked.value(QStringLiteral("ok")).toBool()) << QJsonDocument(clicked).toJson().toStdString();
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !window->property("hit").toString().isEmpty(); }));
    EXPECT_EQ(window->property("hit").toString().toStdString(), "yes");
}
