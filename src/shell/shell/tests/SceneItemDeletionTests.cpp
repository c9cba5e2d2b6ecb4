// SPDX-License-Identifier: GPL-3.0-or-later
// The deletion of released view items waits for the window's next frame: a layout resized
// between a repeater's refill and that frame must not read the items the repeater let go of.
#include "QuickHost.h"
#include "shell/shell/SceneItemDeletion.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace Veyra::Zentrix::Client {
namespace {

using Testing::QuickHost;

// A row that fills its parent's width, and a repeater inside it whose count changes.
constexpr char RefilledRow[] = R"(
import QtQuick
import QtQuick.Layouts
Item {
    id: root
    width: 400; height: 200
    property int count: 3
    property int deleted: 0
    ColumnLayout {
        width: root.width
        RowLayout {
            Layout.fillWidth: true
            Repeater {
                model: root.count
                Rectangle { Layout.fillWidth: true; implicitHeight: 10; Component.onDestruction: root.deleted++ }
            }
        }
    }
}
)";

// Refills the repeater, delivers the posted deletions, and resizes the layouts before any frame
// could lay them out: without the held deletions the layouts read freed items (a crash, or an
// AddressSanitizer report, within a few rounds).
void RefillAndResize(QQuickItem& root, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        root.setProperty("count", round % 4 + 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        root.setWidth(300 + round % 7 * 10);
    }
}

TEST(SceneItemDeletionTest, ARowResizedBeforeTheFrameAfterARefillReadsNoDeletedItem)
{
    QuickHost host(RefilledRow);
    ASSERT_NE(host.Item, nullptr);
    std::optional<SceneItemDeletion> deletion(std::in_place);
    RefillAndResize(*host.Item, 200);
    EXPECT_GT(deletion->HeldCount(), 0u);
    // Others learn how many wait (the authenticator waits for none before it stops wiping).
    EXPECT_EQ(qApp->property("lumoraSceneItemsHeld").toUInt(), deletion->HeldCount());
    // The next frames lay the row out; then what the repeater let go of is deleted.
    QTRY_COMPARE_WITH_TIMEOUT(deletion->HeldCount(), 0u, 5000);
    EXPECT_EQ(qApp->property("lumoraSceneItemsHeld").toInt(), 0);
    const int deleted = host.Item->property("deleted").toInt();
    EXPECT_GT(deleted, 0);

    // What is still held when the program ends is deleted with it.
    RefillAndResize(*host.Item, 8);
    ASSERT_GT(deletion->HeldCount(), 0u);
    deletion.reset();
    EXPECT_GT(host.Item->property("deleted").toInt(), deleted);
}

TEST(SceneItemDeletionTest, TheItemsOfAHiddenWindowAreDeletedAtOnce)
{
    QuickHost host(RefilledRow);
    ASSERT_NE(host.Item, nullptr);
    host.Window.hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.Window.isExposed(); }));
    const SceneItemDeletion deletion;
    host.Item->setProperty("count", 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(deletion.HeldCount(), 0u);
    EXPECT_EQ(host.Item->property("deleted").toInt(), 3);
}

} // namespace
} // namespace Veyra::Zentrix::Client
