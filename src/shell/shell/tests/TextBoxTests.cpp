// SPDX-License-Identifier: GPL-3.0-or-later
// The text boxes of every view, in a real window (offscreen), as a view that imports the
// standard controls and then Lumora.Controls writes them: the text menu cuts, copies, pastes,
// undoes and selects all only where it can, never copies a password, and its paste is an edit
// that a bound view hears; the reveal button shows a password while checked; the clear button
// is there only while the box has the focus and text, and empties it as an edit; a read-only
// styled box takes no focus. The search box clears itself as an edit and its mark takes no
// click; the numeric up-down steps, and holds a typed number to its range.
#include "QuickHost.h"
#include "ui-kit/controls/ControlTexts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>

namespace Veyra::Zentrix::Client {
namespace {

using Testing::FindNamedItem;

// A box as a view writes it: the standard controls imported, then the program's.
struct BoxHost : Testing::QuickHost {
    explicit BoxHost(const char* qml)
        : QuickHost(QByteArray("import QtQuick\nimport QtQuick.Controls.Basic\nimport Lumora.Controls\n") + qml,
                    QSize(600, 400))
    {
    }

    QQuickItem* Find(const char* name) const { return FindNamedItem(Window.contentItem(), QString::fromLatin1(name)); }

    // The menu entry once the menu that holds it has opened.
    QQuickItem* Entry(const char* name)
    {
        QQuickItem* found = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            found = Find(name);
            return found != nullptr && found->isVisible() && found->width() > 0;
        })) << name;
        return found;
    }
    bool Enabled(const char* name) { return Entry(name)->isEnabled(); }
    void CloseMenu() { QTest::keyClick(&Window, Qt::Key_Escape); }
    void Type(const char* text)
    {
        for (const char* c = text; *c != 0; ++c) {
            QTest::keyClick(&Window, *c);
        }
    }
};

TEST(TextBoxTest, TheMenuCutsCopiesAndPastesOnlyWhereItCan)
{
    BoxHost host("Column { property string bound\n"
                 "TextField { objectName: \"source\"; width: 300; text: \"hello world\" }\n"
                 "TextField { objectName: \"target\"; width: 300; onTextEdited: parent.bound = text } }");
    ASSERT_NE(host.Item, nullptr);
    QQuickItem* source = host.Find("source");
    QQuickItem* target = host.Find("target");
    ASSERT_TRUE(source && target);
    QGuiApplication::clipboard()->clear();

    // Nothing selected: nothing to cut or copy, nothing to undo, all of it to select.
    host.Click(source, Qt::RightButton);
    EXPECT_FALSE(host.Enabled("textMenuCut"));
    EXPECT_FALSE(host.Enabled("textMenuCopy"));
    EXPECT_FALSE(host.Enabled("textMenuUndo"));
    EXPECT_FALSE(host.Enabled("textMenuPaste"));
    EXPECT_TRUE(host.Enabled("textMenuSelectAll"));
    // Each entry names the platform's key for it.
    EXPECT_EQ(host.Entry("textMenuCopy")->property("keys").toString(),
              QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText));
    host.Click(host.Entry("textMenuSelectAll"));
    EXPECT_EQ(source->property("selectedText").toString(), QStringLiteral("hello world"));

    // The selection survives the menu taking the focus, and is what is copied.
    QMetaObject::invokeMethod(source, "select", Q_ARG(int, 0), Q_ARG(int, 5));
    host.Click(source, Qt::RightButton);
    EXPECT_TRUE(host.Enabled("textMenuCut"));
    host.Click(host.Entry("textMenuCopy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("hello"));
    EXPECT_EQ(source->property("text").toString(), QStringLiteral("hello world"));

    // An empty box: select all waits for a character; the paste is the person's edit.
    host.Click(target, Qt::RightButton);
    EXPECT_FALSE(host.Enabled("textMenuSelectAll"));
    host.Click(host.Entry("textMenuPaste"));
    EXPECT_EQ(target->property("text").toString(), QStringLiteral("hello"));
    EXPECT_EQ(host.Item->property("bound").toString(), QStringLiteral("hello"));
    EXPECT_TRUE(target->hasActiveFocus());
    host.Click(target, Qt::RightButton);
    EXPECT_TRUE(host.Enabled("textMenuSelectAll"));
    host.Click(host.Entry("textMenuUndo"));
    EXPECT_EQ(target->property("text").toString(), QString());
    EXPECT_EQ(host.Item->property("bound").toString(), QString());

    // Cut takes the selection out, onto the clipboard.
    QMetaObject::invokeMethod(source, "select", Q_ARG(int, 5), Q_ARG(int, 11));
    host.Click(source, Qt::RightButton);
    host.Click(host.Entry("textMenuCut"));
    EXPECT_EQ(source->property("text").toString(), QStringLiteral("hello"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral(" world"));

    // The menu key opens it too; a read-only box offers no cut, paste or undo.
    source->setProperty("readOnly", true);
    source->forceActiveFocus();
    QTest::keyClick(&host.Window, Qt::Key_Menu);
    EXPECT_FALSE(host.Enabled("textMenuPaste"));
    EXPECT_TRUE(host.Enabled("textMenuSelectAll"));
    host.CloseMenu();
}

TEST(TextBoxTest, APasswordIsRevealedWhileCheckedAndNeverCopied)
{
    BoxHost host("TextField { property bool secret: true; width: 300; revealPasswordButton: true\n"
                 "echoMode: secret ? TextInput.Password : TextInput.Normal }");
    ASSERT_NE(host.Item, nullptr);
    QQuickItem* box = host.Item.get();
    QQuickItem* reveal = host.Find("revealPasswordButton");
    ASSERT_NE(reveal, nullptr);
    EXPECT_FALSE(reveal->isVisible()); // nothing to show yet
    host.Click(box);
    host.Type("secret");
    ASSERT_TRUE(reveal->isVisible());
    host.Click(reveal);
    EXPECT_EQ(box->property("echoMode").toInt(), 0); // Normal
    EXPECT_TRUE(box->hasActiveFocus());

    // Shown or not, a password goes to no clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QMetaObject::invokeMethod(box, "selectAll");
    QTest::keyClick(&host.Window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    host.Click(box, Qt::RightButton);
    EXPECT_FALSE(host.Enabled("textMenuCopy"));
    EXPECT_FALSE(host.Enabled("textMenuCut"));
    host.CloseMenu();

    host.Click(reveal);
    EXPECT_EQ(box->property("echoMode").toInt(), 2); // Password again
    host.Click(reveal);
    box->setProperty("text", QString());
    EXPECT_FALSE(reveal->isVisible());
    EXPECT_EQ(box->property("echoMode").toInt(), 2); // emptied: hidden again
    // The view's own echo mode still holds.
    box->setProperty("secret", false);
    EXPECT_EQ(box->property("echoMode").toInt(), 0);
}

TEST(TextBoxTest, TheClearButtonEmptiesAFocusedBoxAsAnEdit)
{
    BoxHost host(
        "Column { property string bound: \"abc\"\n"
        "TextField { objectName: \"box\"; width: 300; clearButton: true; text: parent.bound; "
        "onTextEdited: parent.bound = text }\n"
        "TextField { objectName: \"other\"; width: 300 }\n"
        "TextField { objectName: \"plain\"; width: 300; readOnlyStyle: true; readOnly: true; text: \"as text\" } }");
    ASSERT_NE(host.Item, nullptr);
    QQuickItem* box = host.Find("box");
    QQuickItem* clear = FindNamedItem(box, QStringLiteral("clearButton"));
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->isVisible()); // not focused
    host.Click(box);
    ASSERT_TRUE(clear->isVisible());
    host.Click(clear);
    EXPECT_EQ(box->property("text").toString(), QString());
    EXPECT_EQ(host.Item->property("bound").toString(), QString());
    EXPECT_TRUE(box->hasActiveFocus());
    EXPECT_FALSE(clear->isVisible());
    host.Type("x");
    EXPECT_TRUE(clear->isVisible());
    host.Click(host.Find("other"));
    EXPECT_FALSE(clear->isVisible());

    // A box styled as text: no frame, and a click leaves the focus where it was.
    QQuickItem* plain = host.Find("plain");
    EXPECT_FALSE(plain->property("background").value<QQuickItem*>()->isVisible());
    host.Click(plain);
    EXPECT_FALSE(plain->hasActiveFocus());
    EXPECT_TRUE(host.Find("other")->hasActiveFocus());
}

TEST(TextBoxTest, TheMultiLineBoxHasTheMenuInsideAScrollView)
{
    BoxHost host("ScrollView { width: 300; height: 120\n"
                 "TextArea { objectName: \"area\"; readOnly: true; text: \"first line\\nsecond line\" } }");
    ASSERT_NE(host.Item, nullptr);
    QQuickItem* area = host.Find("area");
    ASSERT_NE(area, nullptr);
    QGuiApplication::clipboard()->clear();
    host.Click(area, Qt::RightButton);
    EXPECT_FALSE(host.Enabled("textMenuPaste"));
    host.Click(host.Entry("textMenuSelectAll"));
    host.Click(area, Qt::RightButton);
    host.Click(host.Entry("textMenuCopy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("first line\nsecond line"));
}

TEST(TextBoxTest, TheSearchBoxClearsAsAnEditAndItsMarkTakesNoClick)
{
    BoxHost host("Column { property string bound\n"
                 "SearchBox { objectName: \"search\"; width: 300; onTextEdited: parent.bound = text } }");
    ASSERT_NE(host.Item, nullptr);
    QQuickItem* search = host.Find("search");
    QQuickItem* clear = host.Find("searchClear");
    ASSERT_TRUE(search && clear);
    EXPECT_EQ(search->property("placeholderText").toString(), ControlTexts::text(QStringLiteral("Search")));
    EXPECT_FALSE(clear->isVisible());
    host.Click(host.Find("searchMark"));
    EXPECT_TRUE(search->hasActiveFocus()); // the click went to the box
    host.Type("fort");
    EXPECT_EQ(host.Item->property("bound").toString(), QStringLiteral("fort"));
    ASSERT_TRUE(clear->isVisible());
    host.Click(clear);
    EXPECT_EQ(host.Item->property("bound").toString(), QString());
    EXPECT_FALSE(clear->isVisible());
    EXPECT_TRUE(search->hasActiveFocus());
}

TEST(TextBoxTest, TheSearchBoxPlaceholderEndsWellBeforeTheMarkAndReadsWholeAtItsOwnWidth)
{
    BoxHost host("SearchBox { placeholderText: \"Search by name, app ID or pinyin\" }");
    ASSERT_NE(host.Item, nullptr);
    QQuickItem* box = host.Item.get();
    QQuickItem* mark = host.Find("searchMark");
    ASSERT_NE(mark, nullptr);
    QQuickItem* placeholder = nullptr;
    for (QQuickItem* child : box->childItems()) {
        if (child->property("text").toString() == box->property("placeholderText").toString()) {
            placeholder = child;
        }
    }
    ASSERT_NE(placeholder, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->width() > 0 && placeholder->width() > 0; }));
    EXPECT_FALSE(placeholder->property("truncated").toBool());
    const qreal textEnd = placeholder->mapToItem(box, QPointF(placeholder->property("contentWidth").toReal(), 0)).x();
    // The glyph is 14 wide, centred in the mark.
    const qreal glyphStart = mark->mapToItem(box, QPointF((mark->width() - 14) / 2, 0)).x();
    EXPECT_GE(glyphStart - textEnd, 12) << textEnd << " " << glyphStart;
}

TEST(TextBoxTest, TheNumericUpDownStepsAndHoldsATypedNumberToItsRange)
{
    BoxHost host(
        "NumericUpDown { property int modified: 0; from: 1; to: 10; value: 9; onValueModified: modified = value }");
    ASSERT_NE(host.Item, nullptr);
    QQuickItem* box = host.Item.get();
    QQuickItem* up = host.Find("numberUp");
    QQuickItem* text = host.Find("numberText");
    ASSERT_TRUE(up && text);
    host.Click(up);
    EXPECT_EQ(box->property("value").toInt(), 10);
    EXPECT_EQ(box->property("modified").toInt(), 10);
    host.Click(up); // at the top already
    EXPECT_EQ(box->property("value").toInt(), 10);

    // Typed: taken on Enter, and one out of range is held to it. The arrow keys step.
    host.Click(text);
    QTest::keyClick(&host.Window, Qt::Key_Down);
    EXPECT_EQ(box->property("value").toInt(), 9);
    QMetaObject::invokeMethod(text, "selectAll");
    host.Type("4");
    QTest::keyClick(&host.Window, Qt::Key_Return);
    EXPECT_EQ(box->property("value").toInt(), 4);
    QMetaObject::invokeMethod(text, "selectAll");
    host.Type("42");
    QTest::keyClick(&host.Window, Qt::Key_Return);
    EXPECT_EQ(box->property("value").toInt(), 10);
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("10"));
}

TEST(TextBoxTest, TheToggleButtonAsksAndTheLinkButtonClicks)
{
    BoxHost host(
        "Row { property int asked: 0; property int followed: 0\n"
        "TransparentToggleButton { objectName: \"toggle\"; text: \"Installed\"; onToggleRequested: parent.asked++ }\n"
        "HyperlinkButton { objectName: \"link\"; text: \"Website\"; onClicked: parent.followed++ } }");
    ASSERT_NE(host.Item, nullptr);
    QQuickItem* toggle = host.Find("toggle");
    host.Click(toggle);
    EXPECT_EQ(host.Item->property("asked").toInt(), 1);
    EXPECT_FALSE(toggle->property("checked").toBool()); // its owner decides
    host.Click(host.Find("link"));
    EXPECT_EQ(host.Item->property("followed").toInt(), 1);
}

} // namespace
} // namespace Veyra::Zentrix::Client
