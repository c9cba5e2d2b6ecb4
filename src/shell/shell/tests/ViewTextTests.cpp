// SPDX-License-Identifier: GPL-3.0-or-later
// What others write is shown as its characters, and the views fetch nothing by themselves: the
// shared controls that stand in for the standard ones (and an item's attached tooltip) show
// planted markup as plain text, the program's own markup with an escaped value reads the value
// as it is, and an engine readied for the views asks nothing of the address that markup or an
// Image names, while a data: picture still shows.
#include "LocalHttpServer.h"
#include "QuickHost.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace Veyra::Zentrix::Client {
namespace {

// Markup that would draw a picture from `server`, bold text, a link and a line break.
QString Planted(const LumoraTest::LocalHttpServer& server, const char* path)
{
    return QStringLiteral("Name<img src=\"%1/%2.png\" width=\"40\" height=\"30\"><b>Bold</b><a href=\"%1\">Link</a><br>"
                          "Next")
        .arg(QString::fromLatin1(server.Base()), QString::fromLatin1(path));
}

QQuickItem* ItemOf(QObject* object, const char* name)
{
    return object != nullptr ? object->property(name).value<QQuickItem*>() : nullptr;
}

// The Text children (and the item itself) of a control's part that draw `text`.
std::vector<QQuickItem*> TextsShowing(QQuickItem* item, const QString& text)
{
    std::vector<QQuickItem*> found;
    if (item == nullptr) {
        return found;
    }
    if (item->property("text").toString() == text && item->property("textFormat").isValid()) {
        found.push_back(item);
    }
    for (QQuickItem* child : item->childItems()) {
        for (QQuickItem* inner : TextsShowing(child, text)) {
            found.push_back(inner);
        }
    }
    return found;
}

// An Image of the engine that asks `server` for a picture: once it has failed, the engine has
// had its chance to ask for everything the document names.
const char* Sentinel = "Image { objectName: \"sentinel\"; source: root.server + \"/sentinel.png\" }";

TEST(ViewTextTest, TheSharedControlsShowMarkupAsItsCharactersAndFetchNothing)
{
    LumoraTest::LocalHttpServer server;
    const QString text = Planted(server, "control");
    const QByteArray document = QByteArray(R"(
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Controls
Item {
    id: root
    width: 900; height: 700
    property string planted
    property string server
    property var attachedTip: button.ToolTip.toolTip
    property var okButton: buttons.standardButton(DialogButtonBox.Ok)
    property var menuAction: menu.itemAt(0)
    Column {
        width: 900
        Button { id: button; objectName: "button"; text: root.planted; ToolTip.text: root.planted }
        ToolButton { objectName: "toolButton"; text: root.planted }
        TabButton { objectName: "tabButton"; text: root.planted }
        ItemDelegate { objectName: "itemDelegate"; text: root.planted; width: 800 }
        MenuItem { objectName: "menuItem"; text: root.planted; width: 800 }
        CheckBox { objectName: "checkBox"; text: root.planted }
        RadioButton { objectName: "radioButton"; text: root.planted }
        TextField { objectName: "textField"; placeholderText: root.planted; width: 800 }
        TextArea { objectName: "textArea"; placeholderText: root.planted; width: 800 }
        TextArea { objectName: "textAreaText"; text: root.planted; width: 800 }
        StyledText { objectName: "styledText"; text: root.planted; width: 800 }
        ComboBox { id: combo; objectName: "comboBox"; model: [root.planted]; width: 800 }
        DialogButtonBox { id: buttons; objectName: "buttonBox"; standardButtons: DialogButtonBox.Ok }
    }
    ToolTip { id: tip; objectName: "toolTip"; text: root.planted; visible: true }
    Menu { id: menu; objectName: "menu"; Action { text: root.planted } }
    Dialog { id: dialog; objectName: "dialog"; title: root.planted; visible: true }
    )") + Sentinel + "\n}";
    Testing::QuickHost host(document, QSize(900, 700));
    ASSERT_NE(host.Item, nullptr);
    // The planted texts first, then the picture that tells when the engine has asked for all.
    host.Item->setProperty("planted", text);
    host.Item->setProperty("server", QString::fromLatin1(server.Base()));
    const auto named = [&](const char* name) {
        return Testing::FindNamedItem(host.Item.get(), QString::fromLatin1(name));
    };
    QQuickItem* combo = named("comboBox");
    ASSERT_NE(combo, nullptr);
    auto* choices = combo->property("popup").value<QObject*>();
    ASSERT_NE(choices, nullptr);
    QMetaObject::invokeMethod(choices, "open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return choices->property("opened").toBool(); }));

    struct Part {
        const char* Name;
        QQuickItem* Item;
        bool Alone; // its text item judged by itself: its text is not the planted one
    };
    QObject* tip = host.Item->findChild<QObject*>(QStringLiteral("toolTip"));
    QObject* dialog = host.Item->findChild<QObject*>(QStringLiteral("dialog"));
    const std::vector<Part> parts = {
        {"button", named("button"), false},
        {"tool button", named("toolButton"), false},
        {"tab button", named("tabButton"), false},
        {"list item", named("itemDelegate"), false},
        {"menu item", named("menuItem"), false},
        {"check box", named("checkBox"), false},
        {"radio button", named("radioButton"), false},
        {"text box placeholder", named("textField"), false},
        {"text area placeholder", named("textArea"), false},
        {"text area", named("textAreaText"), false},
        {"styled text", named("styledText"), false},
        {"combo box choice", ItemOf(choices, "contentItem"), false},
        {"tooltip", ItemOf(tip, "contentItem"), false},
        {"menu action", host.Item->property("menuAction").value<QQuickItem*>(), false},
        {"dialog title", ItemOf(dialog, "header"), false},
        // The attached tooltip takes its text only when it shows; the standard button reads "OK".
        {"attached tooltip", ItemOf(host.Item->property("attachedTip").value<QObject*>(), "contentItem"), true},
        {"standard button", ItemOf(host.Item->property("okButton").value<QObject*>(), "contentItem"), true},
    };
    for (const Part& part : parts) {
        SCOPED_TRACE(part.Name);
        ASSERT_NE(part.Item, nullptr);
        const std::vector<QQuickItem*> shown =
            part.Alone ? std::vector<QQuickItem*>{part.Item} : TextsShowing(part.Item, text);
        ASSERT_FALSE(shown.empty()) << "nothing shows the planted text";
        for (QQuickItem* item : shown) {
            EXPECT_EQ(item->property("textFormat").toInt(), 0) << "read as markup (Text.PlainText is 0)";
        }
    }
    QQuickItem* sentinel = named("sentinel");
    ASSERT_NE(sentinel, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sentinel->property("status").toInt() == 3; })); // Image.Error
    EXPECT_TRUE(server.Requests().empty()) << server.Requests().front().target.constData();
}

TEST(ViewTextTest, AnEscapedValueReadsAsItsCharactersInTheProgramsOwnMarkup)
{
    LumoraTest::LocalHttpServer server;
    Testing::QuickHost host(QByteArray(R"(
import QtQuick
import Lumora.Controls
Column {
    id: root
    property string planted
    property string server
    Text { objectName: "styled"; textFormat: Text.StyledText; text: "<b>" + Texts.escape(root.planted) + "</b>" }
    Text { objectName: "plain"; textFormat: Text.PlainText; font.bold: true; text: root.planted }
    )") + Sentinel + "\n}");
    ASSERT_NE(host.Item, nullptr);
    host.Item->setProperty("planted", QString(Planted(server, "escaped") + QStringLiteral("\n& \"quoted\" >")));
    host.Item->setProperty("server", QString::fromLatin1(server.Base()));
    QQuickItem* styled = Testing::FindNamedItem(host.Item.get(), QStringLiteral("styled"));
    QQuickItem* plain = Testing::FindNamedItem(host.Item.get(), QStringLiteral("plain"));
    ASSERT_NE(styled, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(styled->property("lineCount").toInt(), 2);
    EXPECT_EQ(styled->property("lineCount"), plain->property("lineCount"));
    EXPECT_NEAR(styled->implicitWidth(), plain->implicitWidth(), 1.0);
    QQuickItem* sentinel = Testing::FindNamedItem(host.Item.get(), QStringLiteral("sentinel"));
    ASSERT_NE(sentinel, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sentinel->property("status").toInt() == 3; }));
    EXPECT_TRUE(server.Requests().empty());
}

TEST(ViewTextTest, AnEngineForTheViewsAsksNothingOfWhatMarkupOrAnImageNames)
{
    LumoraTest::LocalHttpServer server;
    Testing::QuickHost host(QByteArray(R"(
import QtQuick
Column {
    id: root
    property string server
    Text { textFormat: Text.RichText; text: "<img src=\"" + root.server + "/rich.png\" width=\"40\" height=\"30\">" }
    Text { textFormat: Text.StyledText; text: "<img src=\"" + root.server + "/styled.png\" width=\"40\" height=\"30\">" }
    Image { objectName: "inline"; source: "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==" }
    )") + Sentinel + "\n}");
    ASSERT_NE(host.Item, nullptr);
    host.Item->setProperty("server", QString::fromLatin1(server.Base()));
    QQuickItem* sentinel = Testing::FindNamedItem(host.Item.get(), QStringLiteral("sentinel"));
    QQuickItem* inlinePicture = Testing::FindNamedItem(host.Item.get(), QStringLiteral("inline"));
    ASSERT_NE(sentinel, nullptr);
    ASSERT_NE(inlinePicture, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sentinel->property("status").toInt() == 3; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inlinePicture->property("status").toInt() == 1; })); // Image.Ready
    EXPECT_TRUE(server.Requests().empty()) << server.Requests().front().target.constData();
}

} // namespace
} // namespace Veyra::Zentrix::Client
