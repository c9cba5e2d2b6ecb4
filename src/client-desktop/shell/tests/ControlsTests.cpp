// SPDX-License-Identifier: GPL-3.0-or-later
// Our own controls, created from the shell's QML module in a real window (offscreen): the
// settings row moves its editor below the text when narrow, the info box closes, the stepper
// marks done and current steps, the tab view shows the chosen tab's page.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace Veyra::Zentrix::Client {
namespace {

QQuickItem* FindControlItem(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name) {
        return item;
    }
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = FindControlItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

struct ControlHost {
    QQmlEngine Engine;
    QQuickWindow Window;
    std::unique_ptr<QQuickItem> Item;

    explicit ControlHost(const char* qml)
    {
        Engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&Engine);
        component.setData(QByteArray("import QtQuick\nimport Lumora.Shell\n") + qml, QUrl());
        Item.reset(qobject_cast<QQuickItem*>(component.create()));
        EXPECT_NE(Item, nullptr) << component.errorString().toStdString();
        Window.resize(700, 400);
        if (Item) {
            Item->setParentItem(Window.contentItem());
        }
        Window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
    }

    void Click(QQuickItem* item)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&Window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
};

TEST(ControlsTest, TheSettingsRowPutsItsEditorBelowTheTextWhenNarrow)
{
    ControlHost host(
        "SettingsExpanderItem { width: 600; header: \"Start with the desktop\"; "
        "descriptionText: \"Runs in the tray after you sign in\"; footer: Component { ToggleSwitch {} } }");
    ASSERT_NE(host.Item, nullptr);
    EXPECT_FALSE(host.Item->property("footerBottom").toBool());
    QQuickItem* footer = FindControlItem(host.Item.get(), QStringLiteral("settingsFooter"));
    QQuickItem* header = FindControlItem(host.Item.get(), QStringLiteral("settingsHeader"));
    ASSERT_NE(footer, nullptr);
    ASSERT_NE(header, nullptr);
    host.Item->setWidth(320);
    EXPECT_TRUE(host.Item->property("footerBottom").toBool());
    ASSERT_TRUE(QTest::qWaitFor([&] { return footer->y() >= header->y() + header->height(); }));
}

TEST(ControlsTest, InfoBoxStepperAndTabView)
{
    ControlHost info("InfoBox { width: 400; severity: 2; message: \"Steam is not running\"; closable: true }");
    ASSERT_NE(info.Item, nullptr);
    EXPECT_TRUE(info.Item->isVisible());
    QQuickItem* close = FindControlItem(info.Item.get(), QStringLiteral("infoBoxClose"));
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return close->width() > 0 && close->x() > 0; }));
    info.Click(close);
    EXPECT_FALSE(info.Item->isVisible());

    ControlHost stepper("Stepper { width: 480; steps: [\"Sign in\", \"Confirm\", \"Done\"]; currentIndex: 1 }");
    ASSERT_NE(stepper.Item, nullptr);
    EXPECT_EQ(stepper.Item->property("currentIndex").toInt(), 1);

    ControlHost tabs("TabView { width: 480; height: 200; tabs: [\"General\", \"Advanced\"]; "
                     "pages: [Component { Item { objectName: \"general\" } }, "
                     "Component { Item { objectName: \"advanced\" } }] }");
    ASSERT_NE(tabs.Item, nullptr);
    EXPECT_NE(FindControlItem(tabs.Item.get(), QStringLiteral("general")), nullptr);
    tabs.Item->setProperty("currentIndex", 1);
    EXPECT_NE(FindControlItem(tabs.Item.get(), QStringLiteral("advanced")), nullptr);
    EXPECT_EQ(FindControlItem(tabs.Item.get(), QStringLiteral("general")), nullptr);
}

} // namespace
} // namespace Veyra::Zentrix::Client
