// SPDX-License-Identifier: GPL-3.0-or-later
// Our own controls, created from the shell's QML module in a real window (offscreen): the
// settings row moves its editor below the text when narrow, the info box closes, the stepper
// lays its steps out by its dock, the segmented tab strip picks and scrolls, the content loader
// shows one of its three states, the carousel slides between its pages, the check box marks its
// states, a long task dialog scrolls or cuts its text, the tab view shows the chosen
// tab's page, the page template
// shrinks and stacks its header at small widths (the actions sliding into their new place) and
// holds its action buttons to 200 pixels on a page with a subtitle, which is a flat button,
// shows a picture by its address in the icon's place, and shows no header when a page has
// nothing for one.
#include "QuickHost.h"
#include "QuickTestSupport.h"
#include "shell/shell/TaskDialog.h"
#include "ui-kit/controls/ControlTexts.h"
#include "ui-kit/texts/Strings.h"

#include <QFontMetricsF>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <QColor>
#include <QFont>
#include <QFontInfo>

#include <cmath>
#include <memory>
#include <optional>
#include <string_view>

namespace Veyra::Zentrix::Client {
namespace {

// Finds an item below a root by its objectName. Null means that no such item exists, and a few
// tests rely on that to show that a part has been removed rather than hidden.
const auto FindControlItem = Testing::FindNamedItem;

// A control of the shell's modules, written as a view of the shell writes it.
struct ControlHost : Testing::QuickHost {
    // Puts the imports in front, so a test writes only its root object. A document may start with
    // more import lines, since these come directly after the ones added here. The root is then in
    // Item, which the tests check before using it.
    explicit ControlHost(const char* qml)
        : QuickHost(QByteArray("import QtQuick\nimport Lumora.Controls\nimport Lumora.Shell\n") + qml)
    {
    }
};

// The shared buttons beside a plain one in a row read in its size, whether the surroundings set
// one or leave the application's.
TEST(ControlsTest, TheSharedButtonsReadInTheSizeOfThePlainButtonBesideThem)
{
    // The empty string leaves the application's font in force. The other one sets 17 pixels on the
    // Control around the row, and a Control hands its font down to the controls inside it.
    for (const char* surroundings : {"", "font.pixelSize: 17"}) {
        SCOPED_TRACE(surroundings);
        const QByteArray document = QByteArray("import QtQuick.Controls.Basic\nControl {\n") + surroundings + R"(
            width: 640; height: 60
            Row {
                Button { objectName: "plain"; text: "Refresh" }
                AccentButton { objectName: "accent"; text: "Save" }
                TransparentButton { objectName: "transparent"; text: "Undo" }
                HyperlinkButton { objectName: "link"; text: "More" }
                TransparentToggleButton { objectName: "toggle"; text: "Pin" }
            }
        })";
        ControlHost host(document.constData());
        ASSERT_NE(host.Item, nullptr);
        // QFontInfo tells the size in pixels of the font really used. QFont's own pixelSize is -1
        // for a font set in points, so comparing that could call two different sizes equal.
        const auto size = [&](const char* name) {
            QQuickItem* button = FindControlItem(host.Item.get(), QString::fromLatin1(name));
            EXPECT_NE(button, nullptr) << name;
            return button ? QFontInfo(button->property("font").value<QFont>()).pixelSize() : -1;
        };
        // The plain button is the measure. No fixed number is expected, so the test holds whatever
        // size the application uses.
        const int plain = size("plain");
        for (const char* name : {"accent", "transparent", "link", "toggle"}) {
            EXPECT_EQ(size(name), plain) << name;
        }
    }
}

// A button that cannot be pressed reads so: its caption in the theme's disabled colour, one given
// a colour of its own too (a critical action's) and one whose row is disabled; pressable ones keep
// theirs.
TEST(ControlsTest, AButtonThatCannotBePressedReadsSo)
{
    // The root carries the theme's disabled colour as a property of its own, which lets the C++
    // side read it without reaching into the Theme object.
    ControlHost host(R"(Column {
        width: 400; height: 200
        property color disabledText: Theme.textDisabled
        Button { objectName: "on"; text: "Save settings" }
        Button { objectName: "off"; text: "Save settings"; enabled: false }
        Button { objectName: "critical"; text: "Remove rule"; palette.buttonText: "#C42B1C" }
        Row {
            enabled: false
            Button { objectName: "criticalOff"; text: "Remove rule"; palette.buttonText: "#C42B1C" }
        }
    })");
    ASSERT_NE(host.Item, nullptr);
    const auto caption = [&](const char* name) {
        QQuickItem* button = FindControlItem(host.Item.get(), QString::fromLatin1(name));
        EXPECT_NE(button, nullptr) << name;
        // The colour is read from the button's content item, the text that is drawn, and not from
        // its palette, which would still name the colour the caption was given.
        auto* text = button ? button->property("contentItem").value<QQuickItem*>() : nullptr;
        return text ? text->property("color").value<QColor>() : QColor();
    };
    const QColor disabled = host.Item->property("disabledText").value<QColor>();
    EXPECT_EQ(caption("off"), disabled);
    // This button is not disabled itself. Its row is, and Qt Quick passes that down, so the
    // caption has to follow the effective state even against its own red.
    EXPECT_EQ(caption("criticalOff"), disabled);
    EXPECT_NE(caption("on"), disabled);
    EXPECT_EQ(caption("critical"), QColor(QStringLiteral("#C42B1C")));
}

// Word joiners go between neighbouring Han characters only: a wrapping text may still break at
// its spaces and after its punctuation.
TEST(ControlsTest, HanWordsAreJoinedUpToTheirPunctuation)
{
    struct Case {
        const char* text;
        const char* joined;
    };
    for (const Case& c :
         {Case{"请前往该页面，并保持", "请\u2060前\u2060往\u2060该\u2060页\u2060面，并\u2060保\u2060持"},
          Case{"Steam 令牌", "Steam 令\u2060牌"}, Case{"Log in", "Log in"}, Case{"", ""}}) {
        // The joiner U+2060 has no width and forbids a break where it stands. The first text gets
        // five of them among its six characters before the comma, none on either side of the comma
        // and two among the three after it. In the second, the space before the Han pair stays a
        // place to break.
        EXPECT_EQ(ControlTexts::joinHanWords(QString::fromUtf8(c.text)), QString::fromUtf8(c.joined)) << c.text;
    }
}

// A page's subtitle and description are italic where the UI language has italics, upright in
// Chinese, Japanese and Korean (a slanted ideograph is the regular one sheared).
TEST(ControlsTest, PageDetailsAreItalicOnlyWhereTheLanguageHasItalics)
{
    using Veyra::Zentrix::Client::Resources::Strings;
    // The culture is shared by the whole process, so the value found is kept to be set again after
    // the loop.
    const std::optional<QLocale> before = Strings::Culture();
    for (const auto& [culture, italic] : {std::pair{"en", true}, std::pair{"ru", true}, std::pair{"zh-Hans", false},
                                          std::pair{"zh-Hant", false}, std::pair{"ja", false}}) {
        SCOPED_TRACE(culture);
        Strings::SetCulture(QLocale(QString::fromLatin1(culture)));
        // The page is built anew for each culture and after it is set, so its fonts are chosen
        // under that language.
        ControlHost host("PageBase { width: 800; height: 400; title: \"Library\"; subtitle: \"Author: Zentra\"; "
                         "description: \"Manage games\" }");
        ASSERT_NE(host.Item, nullptr);
        for (const char* name : {"pageDescription", "pageSubtitle"}) {
            QQuickItem* item = FindControlItem(host.Item.get(), QString::fromLatin1(name));
            ASSERT_NE(item, nullptr) << name;
            // The subtitle is a button, so the font that counts is that of the text inside it. The
            // description is a text itself.
            if (QString::fromLatin1(name) == u"pageSubtitle")
                item = item->property("contentItem").value<QQuickItem*>();
            ASSERT_NE(item, nullptr) << name;
            EXPECT_EQ(item->property("font").value<QFont>().italic(), italic) << name;
        }
    }
    if (before)
        Strings::SetCulture(*before);
}

// The pop-up is opened with a real click and an entry highlighted with a real key, then the
// colours of the entry's label and of the fill behind it are compared in each variant of the
// theme.
TEST(ControlsTest, TheHoveredEntryOfADropDownListReadsInEveryVariant)
{
    for (const int variant : {0, 1, 2}) {
        SCOPED_TRACE(variant);
        // The theme's palette on the window, as the program's windows have it: the list's pop-up
        // takes the window's.
        const QByteArray qml = "import QtQuick.Controls.Basic\nItem { id: root; width: 300; height: 300\n"
                               "property var host: Window.window\n"
                               "onHostChanged: if (host) { Theme.variant = " +
                               QByteArray::number(variant) +
                               "; Theme.applyPalette(host) }\n"
                               "ComboBox { objectName: \"combo\"; width: 200; model: [\"First\", \"Second\", "
                               "\"Third\"] } }";
        ControlHost host(qml.constData());
        ASSERT_NE(host.Item, nullptr);
        QQuickItem* combo = FindControlItem(host.Item.get(), QStringLiteral("combo"));
        ASSERT_NE(combo, nullptr);
        // The list's entries are looked up only after the pop-up reports that it is open.
        host.Click(combo);
        auto* popup = combo->property("popup").value<QObject*>();
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return popup->property("opened").toBool(); }));
        auto* list = popup->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(list, nullptr);
        QQuickItem* entry = nullptr;
        // Called by name, as the list's C++ class is not public. Index 1 is the entry that one
        // press of Down reaches from the first, which is the current one in a new box.
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, 1));
        ASSERT_NE(entry, nullptr);
        // The entry under the pointer or the keyboard's: the same highlighted look.
        QTest::keyClick(&host.Window, Qt::Key_Down);
        ASSERT_TRUE(QTest::qWaitFor([&] { return entry->property("highlighted").toBool(); }));
        auto* label = entry->property("contentItem").value<QQuickItem*>();
        auto* background = entry->property("background").value<QQuickItem*>();
        ASSERT_NE(label, nullptr);
        ASSERT_NE(background, nullptr);
        const QColor text = label->property("color").value<QColor>();
        // The fill counts only if it is shown. A hidden background would leave another colour
        // behind the text, and the ratio below would say nothing.
        ASSERT_TRUE(background->isVisible());
        const QColor fill = background->property("color").value<QColor>();
        // 4.5 to 1 is the contrast that the WCAG accessibility guidelines ask of normal text.
        EXPECT_GE(LumoraTest::ContrastRatio(text, fill), 4.5)
            << text.name(QColor::HexArgb).toStdString() << " on " << fill.name(QColor::HexArgb).toStdString();
    }
}

// One row is made at 600 pixels with its editor beside the text and then narrowed to 320, so the
// switch happens in a living item and not only when it is built.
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
    // The flag changes with the width at once, while the positions follow when the row is laid out
    // again, so they are waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return footer->y() >= header->y() + header->height(); }));
}

// A wrapped Chinese text never ends with one character alone on its last line, a closing mark
// after it or not; its text stays as it is, and a text in Latin letters wraps as it comes.
TEST(ControlsTest, AWrappedChineseTextKeepsTwoCharactersOnItsLastLine)
{
    // Each wrapped text takes its width from an unwrapped twin, less 8 pixels, so that the last
    // character no longer fits. With nine characters of 20 pixels the whole is 180, the width 172,
    // eight characters fit, and the ninth would stand alone without the guard.
    ControlHost host(
        "Item { width: 400; height: 200\n"
        "Text { id: probe; font.pixelSize: 20; text: \"\u6253\u5F00\u8BC1\u4E66\u6240\u5728\u6587\u4EF6\u5939\" }\n"
        "Text { id: kept; objectName: \"kept\"; font.pixelSize: 20; wrapMode: Text.Wrap; text: probe.text;"
        " width: probe.implicitWidth - 8 }\n"
        "LoneCharacterGuard { id: guard; target: kept }\n"
        "Text { id: latinProbe; font.pixelSize: 20; text: \"Open the folder of the certificates\" }\n"
        "Text { id: latin; font.pixelSize: 20; wrapMode: Text.Wrap; text: latinProbe.text;"
        " width: latinProbe.implicitWidth - 8 }\n"
        "LoneCharacterGuard { id: latinGuard; target: latin }\n"
        "Text { id: closedProbe; font.pixelSize: 20; text: "
        "\"\u8BF7\u5148\u8F93\u5165\u540D\u79F0\u4FDD\u5B58\u5B83\u3002\" }\n"
        "Text { id: closed; font.pixelSize: 20; wrapMode: Text.Wrap; text: closedProbe.text;"
        " width: closedProbe.implicitWidth - 8 }\n"
        "LoneCharacterGuard { id: closedGuard; target: closed }\n"
        "property real closedLast: closedGuard.lastLineWidth\n"
        "Text { id: stopProbe; font.pixelSize: 20; text: probe.text + \"\u3002\" }\n"
        "Text { id: stopped; objectName: \"stopped\"; font.pixelSize: 20; wrapMode: Text.Wrap; text: stopProbe.text;"
        " width: stopProbe.implicitWidth - 8 }\n"
        "LoneCharacterGuard { id: stopGuard; target: stopped }\n"
        "property real stoppedLast: stopGuard.lastLineWidth\n"
        "property real stoppedInset: stopGuard.inset\n"
        "property real keptLast: guard.lastLineWidth\n"
        "property real keptInset: guard.inset\n"
        "property real latinInset: latinGuard.inset\n"
        "Text { id: filled; font.pixelSize: 20; wrapMode: Text.Wrap; width: probe.implicitWidth - 8 }\n"
        "LoneCharacterGuard { id: filledGuard; target: filled }\n"
        "function fillLater() { filled.text = probe.text }\n"
        "property real filledInset: filledGuard.inset }");
    ASSERT_NE(host.Item, nullptr);
    QQuickItem* kept = FindControlItem(host.Item.get(), QStringLiteral("kept"));
    ASSERT_NE(kept, nullptr);
    // A positive inset means that the guard has narrowed the text so that another character moves
    // down. It comes after the first layout, so it is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.Item->property("keptInset").toDouble() > 0; }))
        << "the last line held " << host.Item->property("keptLast").toDouble() << " pixels";
    // Narrowing must bring a character down to the second line, not open a third.
    EXPECT_EQ(kept->property("lineCount").toInt(), 2);
    // Two full-width characters of 20 pixels make 40, and one pixel is allowed for rounding.
    EXPECT_GE(host.Item->property("keptLast").toDouble(), 2 * 20 - 1) << "two characters on the last line";
    // The guard works through the width alone, so no line break or joiner may turn up in the text.
    EXPECT_EQ(kept->property("text").toString(), QString::fromUtf8("打开证书所在文件夹"));
    // In Latin letters the line breaks between words, so the last line holds a whole word and the
    // guard leaves the text alone.
    EXPECT_EQ(host.Item->property("latinInset").toDouble(), 0);
    // "它。": a closing mark goes down with the character before it and is no second character.
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.Item->property("closedLast").toDouble() >= 2.5 * 20; }))
        << "the last line held " << host.Item->property("closedLast").toDouble() << " pixels";
    // One character with its full stop is alone too: the last line takes one more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.Item->property("stoppedInset").toDouble() > 0; }))
        << "the last line held " << host.Item->property("stoppedLast").toDouble() << " pixels";
    // The full stop takes a character's width too, so two characters and the stop are three times
    // 20, less a pixel for rounding.
    EXPECT_GE(host.Item->property("stoppedLast").toDouble(), 3 * 20 - 1) << "two characters and the stop";
    // A text that comes in those scripts after the guard was made (a binding filled later).
    EXPECT_EQ(host.Item->property("filledInset").toDouble(), 0);
    // The text is empty until now, so the guard had nothing to do when it was made. It has to look
    // again whenever the text changes.
    QMetaObject::invokeMethod(host.Item.get(), "fillLater");
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.Item->property("filledInset").toDouble() > 0; }))
        << "the text that came later is guarded too";
    // Room for the whole text: one line, laid out as it comes.
    kept->setWidth(400);
    // The nine characters need about 180 pixels and now have 400.
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept->property("lineCount").toInt() == 1; }));
    // The guard takes back its narrowing as well. An inset that stayed would keep a text short of
    // room that it no longer lacks.
    EXPECT_EQ(host.Item->property("keptInset").toDouble(), 0);
}

// Two small controls in windows of their own: a message box that hides itself when closed, and a
// tab view that builds only the page of the chosen tab.
TEST(ControlsTest, InfoBoxAndTabView)
{
    ControlHost info("InfoBox { width: 400; severity: 2; message: \"Steam is not running\"; closable: true }");
    ASSERT_NE(info.Item, nullptr);
    EXPECT_TRUE(info.Item->isVisible());
    QQuickItem* close = FindControlItem(info.Item.get(), QStringLiteral("infoBoxClose"));
    ASSERT_NE(close, nullptr);
    // The click needs a place to land, so the button has to have a size and a position first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return close->width() > 0 && close->x() > 0; }));
    info.Click(close);
    EXPECT_FALSE(info.Item->isVisible());

    ControlHost tabs("TabView { width: 480; height: 200; tabs: [\"General\", \"Advanced\"]; "
                     "pages: [Component { Item { objectName: \"general\" } }, "
                     "Component { Item { objectName: \"advanced\" } }] }");
    ASSERT_NE(tabs.Item, nullptr);
    EXPECT_NE(FindControlItem(tabs.Item.get(), QStringLiteral("general")), nullptr);
    // The index is set from outside, as an owner would, and the page changes with it at once.
    tabs.Item->setProperty("currentIndex", 1);
    EXPECT_NE(FindControlItem(tabs.Item.get(), QStringLiteral("advanced")), nullptr);
    // The page left behind no longer exists, rather than being hidden. Whatever a page keeps in
    // its own items is gone when the user comes back to its tab.
    EXPECT_EQ(FindControlItem(tabs.Item.get(), QStringLiteral("general")), nullptr);
}

// The same three steps are laid out for each of the four docks. The positions are compared in
// scene coordinates, because the circles, the labels and the line do not share a parent.
TEST(ControlsTest, TheStepperPutsCirclesLabelsAndLineByItsDock)
{
    struct Case {
        const char* Dock;
        // Exactly one of these is true in each row: the side of the circle on which the label
        // stands, which is the side away from the dock. Docked at the top, the labels hang below.
        bool LabelBelow, LabelAbove, LabelRight, LabelLeft;
    };
    const Case cases[] = {{"Top", true, false, false, false},
                          {"Bottom", false, true, false, false},
                          {"Left", false, false, true, false},
                          {"Right", false, false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Dock);
        const QByteArray qml = QByteArray("Stepper { width: 480; height: 200; dock: \"") + c.Dock +
                               "\"; steps: [\"Sign in\", \"Confirm\", \"Done\"]; currentIndex: 1 }";
        ControlHost host(qml.constData());
        ASSERT_NE(host.Item, nullptr);
        QQuickItem* first = FindControlItem(host.Item.get(), QStringLiteral("step0"));
        QQuickItem* last = FindControlItem(host.Item.get(), QStringLiteral("step2"));
        QQuickItem* line = FindControlItem(host.Item.get(), QStringLiteral("stepperProgress"));
        ASSERT_TRUE(first && last && line);
        // Sizes are zero until the first layout, and the comparisons below would hold or fail by
        // chance.
        ASSERT_TRUE(QTest::qWaitFor([&] { return first->width() > 0 && first->height() > 0; }));
        QQuickItem* circle = FindControlItem(first, QStringLiteral("stepCircle"));
        QQuickItem* label = FindControlItem(first, QStringLiteral("stepLabel"));
        ASSERT_TRUE(circle && label);
        const QRectF box = LumoraTest::SceneRect(circle);
        const QRectF text = LumoraTest::SceneRect(label);
        // The height is fixed, while the width is only a least value, so a circle may grow wider
        // than it is high.
        EXPECT_EQ(box.height(), 24);
        EXPECT_GE(box.width(), 24);
        // Steps are shown counted from 1, while their object names count from 0.
        EXPECT_EQ(FindControlItem(circle, QStringLiteral("stepNumber"))->property("text").toString(),
                  QStringLiteral("1"));
        // Each flag is compared with what the geometry says, so a row checks the three sides where
        // the label must not be as well as the one where it must.
        EXPECT_EQ(c.LabelBelow, text.top() >= box.bottom()) << text.top() << " " << box.bottom();
        EXPECT_EQ(c.LabelAbove, text.bottom() <= box.top());
        EXPECT_EQ(c.LabelRight, text.left() >= box.right());
        EXPECT_EQ(c.LabelLeft, text.right() <= box.left());
        // Equal cells, and the line from the first circle's centre to the last one's, 10 from
        // the circles' edge of the stepper.
        const QRectF bar = LumoraTest::SceneRect(line);
        const QRectF lastBox = LumoraTest::SceneRect(FindControlItem(last, QStringLiteral("stepCircle")));
        // With the labels left or right of the circles the steps run downwards. Lengths along the
        // line are then heights, and offsets across it are measured from the left or right edge.
        const bool vertical = c.LabelRight || c.LabelLeft;
        EXPECT_EQ(vertical ? first->height() : first->width(), vertical ? last->height() : last->width());
        if (vertical) {
            EXPECT_NEAR(bar.top(), box.center().y(), 0.5);
            EXPECT_NEAR(bar.bottom(), lastBox.center().y(), 0.5);
            // The distance is taken from the edge the stepper is docked to. For a stepper on the
            // right that is 480, the width, less the line's right edge.
            EXPECT_EQ(c.LabelRight ? bar.left() : 480 - bar.right(), 10);
            EXPECT_EQ(c.LabelRight ? box.left() : 480 - box.right(), 0);
        } else {
            EXPECT_NEAR(bar.left(), box.center().x(), 0.5);
            EXPECT_NEAR(bar.right(), lastBox.center().x(), 0.5);
            // The same for the horizontal docks: at the bottom the distance is the height, 200,
            // less the line's lower edge.
            EXPECT_EQ(c.LabelBelow ? bar.top() : 200 - bar.bottom(), 10);
        }
    }
}

// The strip is clicked in both of its ways of working, choosing by itself and only telling its
// owner, and is then narrowed until it has to scroll.
TEST(ControlsTest, TheTabStripPicksASegmentAndScrollsWhenNarrow)
{
    // The signal's index is stored in a property of the root, from which the test reads it. It
    // starts at -1, which no segment has.
    ControlHost host("TabStrip { property int pickedIndex: -1; labels: [\"Library\", \"Downloads\", \"Idle play\"]; "
                     "onPicked: (index) => pickedIndex = index }");
    ASSERT_NE(host.Item, nullptr);
    QQuickItem* second = FindControlItem(host.Item.get(), QStringLiteral("segment1"));
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->width() > 0; }));
    // Each segment has a pill of the same name, so the search starts inside the segment and not at
    // the strip.
    const auto pillOf = [&](int index) {
        return FindControlItem(FindControlItem(host.Item.get(), QStringLiteral("segment%1").arg(index)),
                               QStringLiteral("segmentPill"));
    };
    EXPECT_EQ(second->height(), 32);
    EXPECT_GE(host.Item->height(), 32);
    EXPECT_EQ(pillOf(0)->opacity(), 1); // the chosen segment's pill, 16 wide
    EXPECT_EQ(pillOf(0)->width(), 16);
    // The pills of the other segments exist too and are only transparent, so opacity is what tells
    // which one is chosen.
    EXPECT_EQ(pillOf(1)->opacity(), 0);
    host.Click(second);
    EXPECT_EQ(host.Item->property("pickedIndex").toInt(), 1);
    // By default the strip moves its own index and also reports the pick.
    EXPECT_EQ(host.Item->property("currentIndex").toInt(), 1);
    EXPECT_EQ(pillOf(1)->opacity(), 1);
    EXPECT_EQ(pillOf(0)->opacity(), 0);
    // The pointer still rests on this segment after the click, yet a chosen segment shows no hover
    // fill.
    EXPECT_FALSE(FindControlItem(second, QStringLiteral("segmentHover"))->isVisible());

    // An owner that keeps the index in its view model only hears the pick.
    host.Item->setProperty("selectsOnClick", false);
    host.Click(FindControlItem(host.Item.get(), QStringLiteral("segment2")));
    EXPECT_EQ(host.Item->property("pickedIndex").toInt(), 2);
    // The pick was reported as 2, but the index stays where it was until the owner sets it.
    EXPECT_EQ(host.Item->property("currentIndex").toInt(), 1);

    EXPECT_FALSE(host.Item->property("scrolls").toBool());
    // Half of the natural width cannot hold the three labels, whatever the font makes of their
    // length.
    host.Item->setWidth(host.Item->implicitWidth() / 2);
    EXPECT_TRUE(host.Item->property("scrolls").toBool());
    EXPECT_TRUE(FindControlItem(host.Item.get(), QStringLiteral("segmentScrollBar"))->isVisible());
}

// The two flags allow four combinations and there are only three parts to show, so the table also
// fixes which flag wins.
TEST(ControlsTest, TheContentLoaderShowsOneOfItsStates)
{
    struct Case {
        bool Loading, NoResult;
        const char* Shown; // the one of the three parts that shows
    };
    // Loading goes first: with both flags set the loading part shows and the "no result" text
    // waits. Only with loading over does the other flag choose between the content and that text.
    const Case cases[] = {{true, false, "contentLoading"},
                          {true, true, "contentLoading"},
                          {false, false, "contentPresenter"},
                          {false, true, "contentNoResult"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Shown);
        ControlHost host("ContentLoader { width: 400; height: 300; noResultMessage: \"No games\"; "
                         "Rectangle { objectName: \"cards\"; width: 10; height: 10 } }");
        ASSERT_NE(host.Item, nullptr);
        host.Item->setProperty("isLoading", c.Loading);
        host.Item->setProperty("isShowNoResultText", c.NoResult);
        // All three parts are looked at in each row, so a part that should have gone is noticed as
        // well as one that is missing.
        for (const char* part : {"contentLoading", "contentPresenter", "contentNoResult"}) {
            EXPECT_EQ(FindControlItem(host.Item.get(), QString::fromLatin1(part))->isVisible(),
                      std::string_view(part) == c.Shown)
                << part;
        }
    }
    // A second loader without any texts of its own: the standard loading text must be filled in,
    // and the line for a custom one must stay out of sight until it has something to say.
    ControlHost loading("ContentLoader { width: 400; height: 300 }");
    ASSERT_NE(loading.Item, nullptr);
    EXPECT_NE(FindControlItem(loading.Item.get(), QStringLiteral("progressRing")), nullptr); // the shared ring
    QQuickItem* custom = FindControlItem(loading.Item.get(), QStringLiteral("contentCustomLoadingText"));
    EXPECT_FALSE(custom->isVisible());
    EXPECT_FALSE(FindControlItem(loading.Item.get(), QStringLiteral("contentLoadingText"))
                     ->property("text")
                     .toString()
                     .isEmpty());
    loading.Item->setProperty("customLoadingText", QStringLiteral("12 of 40 games"));
    EXPECT_TRUE(custom->isVisible());
}

// The change of page is run with the slide and without it. Both have to end in the same state: the
// old page hidden and the new one at x 0.
TEST(ControlsTest, TheCarouselSlidesToTheChosenPageOrSwitchesAtOnce)
{
    for (const bool slides : {true, false}) {
        SCOPED_TRACE(slides);
        const QByteArray qml = QByteArray("Carousel { width: 300; height: 100; animeSlide: ") +
                               (slides ? "true" : "false") +
                               "; Rectangle { objectName: \"first\" } Rectangle { objectName: \"second\" } }";
        ControlHost host(qml.constData());
        ASSERT_NE(host.Item, nullptr);
        QQuickItem* first = FindControlItem(host.Item.get(), QStringLiteral("first"));
        QQuickItem* second = FindControlItem(host.Item.get(), QStringLiteral("second"));
        ASSERT_TRUE(first && second);
        EXPECT_TRUE(first->isVisible());
        EXPECT_FALSE(second->isVisible());
        // The hidden page has the carousel's full width already, so it can come in without being
        // laid out on the way.
        EXPECT_EQ(second->width(), 300);
        // Without the slide nothing is waited for after this, so the switch must be finished when
        // the property has been set.
        host.Item->setProperty("currentIndex", 1);
        if (slides) {
            // Both pages show while the new one comes in from the right and the old leaves left.
            EXPECT_TRUE(host.Item->property("sliding").toBool());
            // The old page has to stay visible during the slide. Hidden at once, it would leave an
            // empty area beside the one coming in.
            EXPECT_TRUE(first->isVisible());
            EXPECT_GT(second->x(), 0);
            // Somewhere on the way the old page is left of the edge and the new one no longer at
            // its start of 300. This tells a movement from a jump at the end.
            ASSERT_TRUE(QTest::qWaitFor([&] { return first->x() < 0 && second->x() < 300; }));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !host.Item->property("sliding").toBool(); }));
        }
        EXPECT_FALSE(first->isVisible());
        EXPECT_TRUE(second->isVisible());
        EXPECT_EQ(second->x(), 0);
    }
}

// The three states are set on one box in turn, and the disabled colours are read from two more
// boxes in the same column.
TEST(ControlsTest, TheCheckBoxMarksItsStateAndKeepsItsTextBesideTheBox)
{
    ControlHost host("import QtQuick.Controls.Basic\nimport Lumora.Controls\n"
                     "Column { CheckBox { objectName: \"box\"; text: \"Remember\"; tristate: true } "
                     "CheckBox { objectName: \"off\"; text: \"Off\"; enabled: false } "
                     "CheckBox { objectName: \"on\"; text: \"On\"; enabled: false; checked: true } }");
    ASSERT_NE(host.Item, nullptr);
    QQuickItem* box = FindControlItem(host.Item.get(), QStringLiteral("box"));
    ASSERT_NE(box, nullptr);
    QQuickItem* square = FindControlItem(box, QStringLiteral("checkBoxBox"));
    QQuickItem* check = FindControlItem(box, QStringLiteral("checkBoxGlyph"));
    QQuickItem* bar = FindControlItem(box, QStringLiteral("checkBoxIndeterminateGlyph"));
    QQuickItem* content = FindControlItem(box, QStringLiteral("checkBoxContent"));
    // These names exist only in the program's own style. Under the standard one the lookups give
    // null and the test stops here.
    ASSERT_TRUE(square && check && bar && content); // the program's own theme, not the standard one
    // The text starts 8 pixels past the square, expressed through its left padding, so the
    // distance holds if the square's size changes.
    EXPECT_EQ(content->property("leftPadding").toDouble(), square->width() + 8);
    // Taken while the box is still unchecked, as the colour the checks below compare with.
    const QColor restFill = square->property("color").value<QColor>();
    struct Case {
        Qt::CheckState State;
        bool Check, Bar;
    };
    // Unchecked comes last, so the box has to return to its resting look and not merely start with
    // it.
    for (const Case c :
         {Case{Qt::Checked, true, false}, Case{Qt::PartiallyChecked, false, true}, Case{Qt::Unchecked, false, false}}) {
        SCOPED_TRACE(static_cast<int>(c.State));
        box->setProperty("checkState", static_cast<int>(c.State));
        EXPECT_EQ(check->isVisible(), c.Check);
        EXPECT_EQ(bar->isVisible(), c.Bar);
        // The fill differs from the resting one in both marked states and only in those. A partly
        // checked box is filled like a checked one and differs by its mark.
        EXPECT_EQ(square->property("color").value<QColor>() != restFill, c.State != Qt::Unchecked);
    }
    // Disabled boxes take their own colours, checked or not.
    const auto textOf = [&](const char* name) {
        return FindControlItem(FindControlItem(host.Item.get(), QString::fromLatin1(name)),
                               QStringLiteral("checkBoxContent"))
            ->property("color")
            .value<QColor>();
    };
    // Read after the loop, so the enabled box is unchecked again and the comparison is between
    // enabled and disabled text alone.
    EXPECT_NE(textOf("off"), content->property("color").value<QColor>());
    // The text of a disabled box does not tell whether it is checked. Its square does, as the next
    // check shows.
    EXPECT_EQ(textOf("off"), textOf("on"));
    EXPECT_NE(FindControlItem(FindControlItem(host.Item.get(), QStringLiteral("on")), QStringLiteral("checkBoxBox"))
                  ->property("color")
                  .value<QColor>(),
              FindControlItem(FindControlItem(host.Item.get(), QStringLiteral("off")), QStringLiteral("checkBoxBox"))
                  ->property("color")
                  .value<QColor>());
}

// The check box in the same column is the measure for the radio buttons, so the sizes and fonts
// are compared with its parts and not with fixed numbers.
TEST(ControlsTest, TheRadioButtonIsTheCheckBoxsSizeAndFontAndDotsTheChosenOne)
{
    ControlHost host("import QtQuick.Controls.Basic\nimport Lumora.Controls\n"
                     "Column { CheckBox { objectName: \"box\"; text: \"Remember\" } "
                     "RadioButton { objectName: \"web\"; text: \"Web\"; checked: true } "
                     "RadioButton { objectName: \"app\"; text: \"App\" } "
                     "RadioButton { objectName: \"off\"; text: \"Off\"; enabled: false } }");
    ASSERT_NE(host.Item, nullptr);
    // Gives null when either the control or the part in it is missing, so that one ASSERT can
    // cover all lookups.
    const auto part = [&](const char* control, const char* name) {
        QQuickItem* item = FindControlItem(host.Item.get(), QString::fromLatin1(control));
        return item ? FindControlItem(item, QString::fromLatin1(name)) : nullptr;
    };
    QQuickItem* square = part("box", "checkBoxBox");
    QQuickItem* boxText = part("box", "checkBoxContent");
    QQuickItem* web = FindControlItem(host.Item.get(), QStringLiteral("web"));
    QQuickItem* app = FindControlItem(host.Item.get(), QStringLiteral("app"));
    QQuickItem* webCircle = part("web", "radioButtonCircle");
    QQuickItem* appCircle = part("app", "radioButtonCircle");
    QQuickItem* webDot = part("web", "radioButtonDot");
    QQuickItem* appDot = part("app", "radioButtonDot");
    QQuickItem* webText = part("web", "radioButtonContent");
    ASSERT_TRUE(square && boxText && web && app && webCircle && appCircle && webDot && appDot && webText);
    // As large as the check box's square, a circle, starting where the control does.
    EXPECT_EQ(webCircle->width(), square->width());
    EXPECT_EQ(webCircle->height(), square->height());
    // A radius of half the width is what makes a rectangle a circle.
    EXPECT_EQ(webCircle->property("radius").toDouble(), webCircle->width() / 2);
    EXPECT_EQ(webCircle->x(), 0);
    EXPECT_EQ(web->height(), FindControlItem(host.Item.get(), QStringLiteral("box"))->height());
    // The text in the check box's font and place.
    EXPECT_EQ(webText->property("font").value<QFont>(), boxText->property("font").value<QFont>());
    EXPECT_EQ(webText->property("leftPadding").toDouble(), boxText->property("leftPadding").toDouble());
    // The chosen one: an accent disc with a dot of the text-on-accent colour inside it.
    EXPECT_TRUE(webDot->isVisible());
    EXPECT_FALSE(appDot->isVisible());
    EXPECT_LT(webDot->width(), webCircle->width() / 2);
    EXPECT_NE(webCircle->property("color").value<QColor>(), appCircle->property("color").value<QColor>());
    // 3 to 1 is the contrast the WCAG guidelines ask of graphic parts, lower than the 4.5 for
    // text.
    EXPECT_GE(LumoraTest::ContrastRatio(webDot->property("color").value<QColor>(),
                                        webCircle->property("color").value<QColor>()),
              3.0);
    // Choosing the other one moves the dot.
    app->setProperty("checked", true);
    // Nothing unchecks this button directly. Radio buttons with the same parent exclude each other
    // in Qt Quick Controls, so checking one clears the other.
    EXPECT_FALSE(webDot->isVisible());
    EXPECT_TRUE(appDot->isVisible());
    EXPECT_NE(part("off", "radioButtonContent")->property("color").value<QColor>(),
              webText->property("color").value<QColor>());
}

// The same long text goes through both ways of a dialog, one that scrolls and one that cuts the
// text off.
TEST(ControlsTest, ALongTaskDialogScrollsItsTextUnlessItAsksNotTo)
{
    for (const bool disableScroll : {false, true}) {
        SCOPED_TRACE(disableScroll);
        TaskDialogOptions options;
        options.Title = QStringLiteral("Licence");
        // 32 characters repeated 200 times make 6400, far more than a card in a window of 400
        // pixels can show.
        options.Content = QStringLiteral("Every line of the licence text. ").repeated(200);
        options.DisableScroll = disableScroll;
        // Declared before the host, so it is destroyed after it. The view holds a plain pointer to
        // the dialog, which must not go first.
        TaskDialog dialog(options, nullptr);
        ControlHost host("TaskDialogView { width: 700; height: 400 }");
        ASSERT_NE(host.Item, nullptr);
        host.Item->setProperty("dialog", QVariant::fromValue<QObject*>(&dialog));
        QQuickItem* card = FindControlItem(host.Item.get(), QStringLiteral("taskDialog"));
        QQuickItem* body = FindControlItem(host.Item.get(), QStringLiteral("dialogBody"));
        QQuickItem* text = FindControlItem(host.Item.get(), QStringLiteral("dialogContent"));
        ASSERT_TRUE(card && body && text);
        ASSERT_TRUE(QTest::qWaitFor([&] { return body->height() > 0; }));
        EXPECT_LE(card->height(), 400); // the card keeps within the window
        // Scrolling: the text is its whole height inside a body that scrolls; not scrolling: the
        // text takes the body's height and is cut there.
        EXPECT_EQ(body->property("interactive").toBool(), !disableScroll);
        // Cut off, the text may not be taller than its body. Scrolling, the content has to be
        // taller than the body, or there would be nothing to scroll to.
        if (disableScroll) {
            EXPECT_LE(text->height(), body->height());
        } else {
            EXPECT_GT(body->property("contentHeight").toDouble(), body->height());
        }
    }
}

// The view only reports what the user asks for. Each request is added to one list in order, which
// shows both that it came and that nothing else came with it.
TEST(ControlsTest, TheDocumentTabViewAsksToChooseCloseAndAddTabsAndScrollsWhenNarrow)
{
    ControlHost host(
        "DocumentTabView { width: 600; property var asked: []\n"
        "tabs: [{text: \"Steam\", icon: \"steam\", closable: false}, {text: \"Epic Games\", closable: true},"
        " {text: \"Battle.net\", closable: true}]; currentIndex: 0\n"
        "onTabClicked: index => asked = asked.concat([\"choose \" + index])\n"
        "onCloseRequested: index => asked = asked.concat([\"close \" + index])\n"
        "onAddRequested: asked = asked.concat([\"add\"]) }");
    ASSERT_NE(host.Item, nullptr);
    QQuickItem* second = FindControlItem(host.Item.get(), QStringLiteral("documentTab1"));
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->width() > 0; }));
    EXPECT_FALSE(FindControlItem(host.Item.get(), QStringLiteral("closeTab0"))->isVisible()); // Steam's stays
    // Three clicks, one for each kind of request. The second goes to the close button of another
    // tab, so it must not count as choosing that tab too.
    host.Click(second);
    host.Click(FindControlItem(host.Item.get(), QStringLiteral("closeTab2")));
    host.Click(FindControlItem(host.Item.get(), QStringLiteral("addTab")));
    EXPECT_EQ(host.Item->property("asked").toStringList(),
              QStringList({QStringLiteral("choose 1"), QStringLiteral("close 2"), QStringLiteral("add")}));
    EXPECT_EQ(host.Item->property("currentIndex").toInt(), 0); // the owner chooses

    // Narrow: the scroll buttons bring the later tabs in, the add button stays in sight.
    QQuickItem* back = FindControlItem(host.Item.get(), QStringLiteral("ScrollDecreaseButton"));
    QQuickItem* forward = FindControlItem(host.Item.get(), QStringLiteral("ScrollIncreaseButton"));
    QQuickItem* strip = FindControlItem(host.Item.get(), QStringLiteral("documentTabs"));
    // At 600 pixels the three tabs fit, so neither scrolling nor its buttons are on.
    EXPECT_FALSE(host.Item->property("scrolls").toBool());
    EXPECT_FALSE(forward->isVisible());
    host.Item->setWidth(200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return forward->isVisible() && forward->width() > 0; }));
    EXPECT_FALSE(back->isEnabled()); // at the start already
    host.Click(forward);
    // The strip moves some time after the click, so the movement is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->property("contentX").toDouble() > 0; }));
    EXPECT_TRUE(back->isEnabled());
    QQuickItem* add = FindControlItem(host.Item.get(), QStringLiteral("addTab"));
    // The add button has to end within the 200 pixels of the view, not move out of sight behind
    // the last tab.
    EXPECT_LE(LumoraTest::SceneRect(add).right(), 200);

    // The buttons reach the real ends: forward until it switches off shows the whole last tab,
    // back until it switches off the whole first one.
    host.Item->setWidth(240);
    // Presses until the button switches itself off, at most 20 times. Each press allows 400
    // milliseconds for the scroll to reach the end, so a button that never switches off fails
    // after about 8 seconds instead of hanging.
    const auto pressUntilOff = [&](QQuickItem* button) {
        for (int press = 0; press < 20 && button->isEnabled(); ++press) {
            host.Click(button);
            QTest::qWaitFor([&] { return !button->isEnabled(); }, 400);
        }
        return !button->isEnabled();
    };
    ASSERT_TRUE(pressUntilOff(forward));
    const QRectF shown = LumoraTest::SceneRect(strip);
    QQuickItem* last = FindControlItem(host.Item.get(), QStringLiteral("documentTab2"));
    // Half a pixel is allowed for fractional positions. Together with the next check this means
    // that the whole tab is in sight, not only one of its edges.
    EXPECT_LE(LumoraTest::SceneRect(last).right(), shown.right() + 0.5);
    EXPECT_GE(LumoraTest::SceneRect(last).left(), shown.left() - 0.5);
    EXPECT_TRUE(back->isEnabled());
    ASSERT_TRUE(pressUntilOff(back));
    EXPECT_TRUE(QTest::qWaitFor([&] { return strip->property("contentX").toDouble() == 0; }));
    EXPECT_GE(LumoraTest::SceneRect(FindControlItem(host.Item.get(), QStringLiteral("documentTab0"))).left(),
              shown.left() - 0.5);
    // At the very start only the way forward is open again, the mirror of the state at the end.
    EXPECT_TRUE(forward->isEnabled());
}

// The rows report a move and do not carry it out: the list only records "from>to", and its model
// stays as it was, so the rows are back in their old order for the click at the end.
TEST(ControlsTest, AnEntryDraggedPastItsNeighboursAsksToMoveThereAndTheyMakeRoom)
{
    ControlHost host(
        "Column { id: list; width: 300; spacing: 6; property var moves: []; property int clicks: 0\n"
        "DraggableOrder { id: reorder; onMoveRequested: (from, to) => list.moves = list.moves.concat([from "
        "+ \">\" + to]) }\n"
        "Repeater { model: 4; delegate: Rectangle { id: row; required property int index\n"
        "objectName: \"row\" + index; width: 300; height: 40\n"
        "DragToReorder { order: reorder; index: row.index; count: 4; spacing: 6 }\n"
        "MouseArea { objectName: \"button\" + row.index; x: 250; width: 50; height: 40; "
        "onClicked: list.clicks++ } } } }");
    ASSERT_NE(host.Item, nullptr);
    QQuickItem* first = FindControlItem(host.Item.get(), QStringLiteral("row0"));
    QQuickItem* second = FindControlItem(host.Item.get(), QStringLiteral("row1"));
    ASSERT_TRUE(first && second);
    // The press lands in the middle of the row's height and left of x 250, where the row's button
    // begins. A press on the button would be a click on it instead.
    const QPoint start = first->mapToScene(QPointF(100, 20)).toPoint();
    const auto drag = [&](int down, bool checkMidway) {
        QTest::mousePress(&host.Window, Qt::LeftButton, Qt::NoModifier, start);
        for (int step = 1; step <= 10; ++step) {
            // The pointer moves in ten steps, as a hand would. A single jump would not show that
            // the row follows along the way.
            QTest::mouseMove(&host.Window, start + QPoint(0, down * step / 10));
        }
        if (checkMidway) {
            // The row follows the pointer; the one it passed has slid up by a place.
            EXPECT_TRUE(QTest::qWaitFor([&] { return second->mapToScene(QPointF()).y() < second->y(); }));
            // The row's own y stays what the column gave it. The shift shows only in scene
            // coordinates, which is why the two are compared, here and for the neighbour above.
            EXPECT_GT(first->mapToScene(QPointF()).y(), first->y() + down / 2);
        }
        QTest::mouseRelease(&host.Window, Qt::LeftButton, Qt::NoModifier, start + QPoint(0, down));
    };
    drag(2, false); // within the threshold: no drag
    EXPECT_EQ(host.Item->property("moves").toStringList(), QStringList());
    // Rows are 40 high with 6 between them, so a place is 46. Two places and 10 pixels, 102 in
    // all, carry row 0 past rows 1 and 2 to index 2.
    drag(2 * 46 + 10, true);
    EXPECT_EQ(host.Item->property("moves").toStringList(), QStringList({QStringLiteral("0>2")}));
    host.Click(FindControlItem(host.Item.get(), QStringLiteral("button3")));
    EXPECT_EQ(host.Item->property("clicks").toInt(), 1); // a click inside an entry is a click
}

// The ring is checked by its angles and the bar by its segments' positions and widths. Values in
// motion are read only where the check allows for the movement.
TEST(ControlsTest, TheProgressRingSweepsByTheShareDoneAndTheBarsSweepTheirSegments)
{
    // The ring: a quarter from twelve o'clock, growing to a half, or jumping there with
    // "no-transitions".
    for (const bool transitions : {true, false}) {
        SCOPED_TRACE(transitions);
        const QByteArray qml = QByteArray("ProgressBar { styleClass: \"Circle") +
                               (transitions ? "" : " no-transitions") + "\"; from: 0; to: 100; value: 25 }";
        ControlHost host(qml.constData());
        ASSERT_NE(host.Item, nullptr);
        QQuickItem* ring = FindControlItem(host.Item.get(), QStringLiteral("progressRing"));
        ASSERT_NE(ring, nullptr);
        EXPECT_EQ(host.Item->width(), 35);
        // Angles start at three o'clock and run clockwise, so -90 is the top.
        EXPECT_EQ(ring->property("startAngle").toDouble(), -90);
        // 25 of 100 is a quarter of the circle: 0.25 times 360 gives 90.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ring->property("sweepAngle").toDouble() == 90; }));
        host.Item->setProperty("value", 50);
        if (transitions) {
            // Read right after the change, when an animated sweep cannot have arrived yet. Without
            // transitions there is no such moment to look at, and only the end value is checked.
            EXPECT_LT(ring->property("sweepAngle").toDouble(), 180);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return ring->property("sweepAngle").toDouble() == 180; }));
    }
    // Held at a moment of the cycle (hidden, so that nothing turns): the indeterminate ring
    // halfway, and the material bar's two segments at 70 %, in hundredths of the track.
    ControlHost ring("ProgressBar { styleClass: \"Circle\"; indeterminate: true; visible: false; cycle: 0.5 }");
    // A fixed place in the cycle makes the angles below exact numbers instead of values that
    // depend on when they are read.
    ASSERT_NE(ring.Item, nullptr);
    QQuickItem* arc = FindControlItem(ring.Item.get(), QStringLiteral("progressRing"));
    EXPECT_NEAR(arc->property("startAngle").toDouble(), 0, 1e-9);
    EXPECT_NEAR(arc->property("sweepAngle").toDouble(), 5, 1e-9);
    ControlHost material("ProgressBar { styleClass: \"Material\"; width: 300; indeterminate: true; visible: false; "
                         "cycle: 0.7 }");
    ASSERT_NE(material.Item, nullptr);
    QQuickItem* first = FindControlItem(material.Item.get(), QStringLiteral("progressSegment0"));
    QQuickItem* second = FindControlItem(material.Item.get(), QStringLiteral("progressSegment1"));
    ASSERT_TRUE(first && second);
    // An x of 300 is the track's full width, so the first segment has just run out at the right,
    // while the second has grown from the left edge to 0.7 of the track, which is 210 pixels.
    EXPECT_NEAR(first->x(), 300, 0.01);
    EXPECT_NEAR(first->width(), 300 * 0.6667, 0.1);
    EXPECT_NEAR(second->x(), 0, 0.01);
    EXPECT_NEAR(second->width(), 300 * 0.7, 0.01);
    material.Item->setProperty("indeterminate", false);
    // The segments belong to the indeterminate look. With a known value they no longer exist.
    EXPECT_EQ(FindControlItem(material.Item.get(), QStringLiteral("progressSegment0")), nullptr);
    EXPECT_EQ(material.Item->height(), 4);
}

// The view has to outlive its dialog: the dialog is destroyed while the view is still fading out,
// and the text must stay readable until the end.
TEST(ControlsTest, ATaskDialogFadesInAndOutShowingItsTextUntilItIsGone)
{
    TaskDialogOptions options;
    options.Title = QStringLiteral("Reset the hosts file?");
    options.Content = QStringLiteral("The program's lines are taken out of it.");
    // Held by a pointer so that the test can destroy it in the middle, before the view.
    auto dialog = std::make_unique<TaskDialog>(options, nullptr);
    ControlHost host("TaskDialogView { width: 700; height: 400 }");
    ASSERT_NE(host.Item, nullptr);
    QQuickItem* layer = FindControlItem(host.Item.get(), QStringLiteral("taskDialogLayer"));
    QQuickItem* card = FindControlItem(host.Item.get(), QStringLiteral("taskDialog"));
    QQuickItem* header = FindControlItem(host.Item.get(), QStringLiteral("dialogHeader"));
    ASSERT_TRUE(layer && card && header);
    EXPECT_FALSE(host.Item->isVisible());

    // In: the smoke fades in while the card settles from 105 % to its size.
    host.Item->setProperty("dialog", QVariant::fromValue<QObject*>(dialog.get()));
    EXPECT_TRUE(host.Item->isVisible());
    // Read at once after the dialog is set, so these are the first values of the way in. A view
    // that simply appeared would have reached 1 for both.
    EXPECT_LT(layer->opacity(), 1);
    EXPECT_GT(card->scale(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return layer->opacity() == 1 && card->scale() == 1; }));

    // Out: the host lets the dialog go at once; the view fades out with its text, then hides.
    host.Item->setProperty("dialog", QVariant::fromValue<QObject*>(nullptr));
    // The view was told of the end one line earlier, so it no longer points to the dialog when
    // this destroys it.
    dialog.reset();
    EXPECT_TRUE(host.Item->isVisible());
    // The dialog no longer exists, so this text is the view's own copy. It is checked now and
    // again in the middle of the fade, so that the card does not empty itself while still in
    // sight.
    EXPECT_EQ(header->property("text").toString(), QStringLiteral("Reset the hosts file?"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return layer->opacity() < 1 && card->scale() > 1; }));
    EXPECT_EQ(header->property("text").toString(), QStringLiteral("Reset the hosts file?"));
    // The layer still covers the window during the fade, and an enabled one would take the clicks
    // meant for what lies below.
    EXPECT_FALSE(layer->isEnabled()); // clicks go through to the window
    // The view as a whole is hidden at the end, as it was before the first dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.Item->isVisible(); }));
}

// A page of the template with tabs and two long-labelled actions, one in a layout and one in a
// column.
QByteArray ActionPage(const char* subtitle)
{
    // The argument is placed among the page's properties as it is, so it may hold several of them,
    // and each must end with a semicolon because more follows. An empty one gives a page without a
    // subtitle. The last button brings a text of its own that is held to one line.
    return QByteArray("import QtQuick.Controls.Basic\nimport QtQuick.Layouts\n"
                      "PageBase { width: 1000; height: 500; title: \"Library\"; previewIcon: \"home\"; ") +
           subtitle +
           " tabContent: Component { Rectangle { implicitWidth: 120; implicitHeight: 24 } }"
           " actionContent: Component { Column { RowLayout { Button { objectName: \"inLayout\"; "
           "text: \"Check every installed game for updates now\" } } Button { objectName: \"plain\"; "
           "text: \"Open the folder of the selected games\" } "
           "Button { id: oneLine; objectName: \"oneLine\"; text: \"Network routing settings for this page\"; "
           "contentItem: Text { text: oneLine.text; maximumLineCount: 1; elide: Text.ElideRight } } } } }";
}

// The lines of the first text inside a button.
int LabelLines(QQuickItem* item)
{
    // A search downwards, item by item: the first one that has a lineCount is taken as the label,
    // wherever the button's style has put it.
    if (item->metaObject()->indexOfProperty("lineCount") >= 0) {
        return item->property("lineCount").toInt();
    }
    for (QQuickItem* child : item->childItems()) {
        // A 0 from a branch means that it holds no text, so the search goes on with the next
        // child. 0 at the end means that no label was found at all.
        if (const int lines = LabelLines(child)) {
            return lines;
        }
    }
    return 0;
}

// One page is narrowed step by step through both limits, so each width starts from the layout the
// one before has left.
TEST(PageBaseTest, TheHeaderShrinksBelow800AndStacksBelow640)
{
    ControlHost host(ActionPage("").constData());
    ASSERT_NE(host.Item, nullptr);
    QQuickItem* title = FindControlItem(host.Item.get(), QStringLiteral("pageTitle"));
    QQuickItem* image = FindControlItem(host.Item.get(), QStringLiteral("imageHost"));
    QQuickItem* details = FindControlItem(host.Item.get(), QStringLiteral("pageDetails"));
    QQuickItem* options = FindControlItem(host.Item.get(), QStringLiteral("optionsRegion"));
    QQuickItem* tabs = FindControlItem(host.Item.get(), QStringLiteral("tabRegion"));
    ASSERT_TRUE(title && image && details && options && tabs);
    struct Case {
        double width;
        bool smallWidth;
        bool smallWidth2;
    };
    // The widths stand on either side of the limits: 800 is still the wide layout and 799 the
    // small one, 640 keeps the actions beside the details and 639 stacks them. The second flag
    // comes in addition to the first, which stays on.
    const Case cases[] = {{1000, false, false}, {800, false, false}, {799, true, false},
                          {640, true, false},   {639, true, true},   {400, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        host.Item->setWidth(c.width);
        EXPECT_EQ(host.Item->property("smallWidth").toBool(), c.smallWidth);
        EXPECT_EQ(host.Item->property("smallWidth2").toBool(), c.smallWidth2);
        // The title and the picture depend on the first limit only. Stacking the header does not
        // make them smaller again.
        const int titleSize = c.smallWidth ? 28 : 36;
        const double imageSize = c.smallWidth ? 100 : 120;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return title->property("font").value<QFont>().pixelSize() == titleSize && image->width() == imageSize &&
                   image->height() == imageSize;
        }));
        // An item that has not been laid out has no width and could meet some of the comparisons
        // below by accident.
        ASSERT_TRUE(QTest::qWaitFor([&] { return options->width() > 0 && details->width() > 0; }));
        if (c.smallWidth2) {
            // The tabs on a row of their own above the details, the actions on one below them,
            // both centred; the details and the actions 20 pixels clear of either edge.
            EXPECT_TRUE(QTest::qWaitFor([&] {
                // All conditions stand in one wait, since the parts can reach their places at
                // different times. At a width of 400, for example, the middle is 200 and the
                // details lie between 20 and 380.
                return tabs->y() + tabs->height() <= details->mapToItem(host.Item.get(), QPointF()).y() &&
                       std::abs(tabs->x() + tabs->width() / 2 - c.width / 2) <= 1 &&
                       options->y() >= details->y() + details->height() &&
                       std::abs(options->x() + options->width() / 2 - c.width / 2) <= 1 && details->x() >= 20 &&
                       details->x() + details->width() <= c.width - 20 && options->x() >= 20 - 1 &&
                       options->x() + options->width() <= c.width - 20 + 1;
            })) << options->x()
                << "+" << options->width() << "," << options->y() << " " << details->x() << "+" << details->width()
                << "," << details->y() << "+" << details->height();
        } else {
            // The tabs over the header's top right corner; the actions beside the details, 20
            // pixels from the right edge.
            EXPECT_TRUE(QTest::qWaitFor([&] {
                // At 1000 pixels the tabs end at 995, 5 below the top, and the actions end at 980.
                // The tabs lie over the corner and so do not push the actions aside.
                return tabs->y() == 5 && tabs->x() + tabs->width() == c.width - 5 &&
                       options->y() < details->y() + details->height() &&
                       std::abs(options->x() + options->width() - (c.width - 20)) <= 1;
            })) << options->x()
                << "," << options->y() << " " << options->width();
        }
    }
}

// The button may shrink down to its minimum of 160 and the title may not, so the room that is
// missing has to come out of the button.
TEST(PageBaseTest, WideActionsGiveWayBeforeTheTitleDoes)
{
    // No subtitle, so the actions keep their natural width where they can; a wrapping button in
    // them shrinks so that the title stays on one line beside them, up to half the header.
    ControlHost host("import QtQuick.Controls.Basic\nimport QtQuick.Layouts\n"
                     "PageBase { width: 760; height: 500; title: \"Downloads\"; "
                     "actionContent: Component { RowLayout { Button { objectName: \"wide\"; "
                     "Layout.fillWidth: true; Layout.minimumWidth: 160; "
                     "Layout.maximumWidth: Math.ceil(implicitWidth); "
                     "text: \"Execute after the selected game download and installation is complete\" } "
                     "CheckBox { text: \"Select all\" } } } }");
    ASSERT_NE(host.Item, nullptr);
    QQuickItem* title = FindControlItem(host.Item.get(), QStringLiteral("pageTitle"));
    QQuickItem* options = FindControlItem(host.Item.get(), QStringLiteral("optionsRegion"));
    QQuickItem* wide = FindControlItem(host.Item.get(), QStringLiteral("wide"));
    ASSERT_TRUE(title && options && wide);
    // All three widths lie above 640, where the actions still stand beside the title, and 641 is
    // the tightest of them.
    for (const double width : {760.0, 700.0, 641.0}) {
        SCOPED_TRACE(width);
        host.Item->setWidth(width);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const double titleRight = title->mapToItem(host.Item.get(), QPointF(title->width(), 0)).x();
            // The title is on one line and not cut, ends before the actions begin, the actions end
            // by the margin of 20, give or take 2, and the button is narrower than its text would
            // like. The last part proves that it was the button that gave way.
            return title->property("lineCount").toInt() == 1 && !title->property("truncated").toBool() &&
                   titleRight <= options->x() && options->x() + options->width() <= width - 20 + 2 &&
                   wide->width() < wide->implicitWidth();
        })) << title->width()
            << " " << options->x() << "+" << options->width();
    }
    // A title longer than half the header wraps rather than pushing the actions off the page.
    host.Item->setProperty("title", QStringLiteral("A title far too long to keep on one line beside the actions"));
    // Two lines and not more: the title wraps within its share, and at 641 pixels the actions
    // still end by 623.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return title->property("lineCount").toInt() == 2 && options->x() + options->width() <= 641 - 20 + 2;
    })) << title->property("lineCount").toInt()
        << " " << options->x() << "+" << options->width();
}

// The buttons stand in a flow that is told the room the page has for them. The test asks whether
// they end up in one row or several, and in either case whether they stay on the page.
TEST(PageBaseTest, ActionsThatCannotShrinkTakeMoreRowsRatherThanRunOffThePage)
{
    // Four fixed buttons wider together than the room the header leaves them: beside the title,
    // and on a row of their own below 640 (456: the page of the smallest main window).
    ControlHost host("import QtQuick.Controls.Basic\nimport QtQuick.Layouts\n"
                     "PageBase { id: page; width: 960; height: 500; title: \"Steam card idling\"; "
                     "actionContent: Component { HeaderActionFlow { room: page.actionRoom; "
                     "Button { objectName: \"a0\"; text: \"Sign in to Steam\" } "
                     "Button { objectName: \"a1\"; text: \"Reload the badges\" } "
                     "Button { objectName: \"a2\"; text: \"Start idling now\" } "
                     "Button { objectName: \"a3\"; text: \"Next game please\" } } } }");
    ASSERT_NE(host.Item, nullptr);
    QQuickItem* page = host.Item.get();
    // Kept in the order they are written, so the first one's top edge is the measure for the row.
    std::vector<QQuickItem*> buttons;
    for (const char* name : {"a0", "a1", "a2", "a3"}) {
        buttons.push_back(FindControlItem(page, QString::fromLatin1(name)));
        ASSERT_NE(buttons.back(), nullptr) << name;
    }
    struct Case {
        double width;
        bool oneRow;
    };
    // The answer does not simply follow the width. At 641 the actions share the header with the
    // title and need more rows, while at 600 they have a row to themselves and fit again. 456 is
    // too narrow even for that.
    for (const Case& c : {Case{1400, true}, Case{760, false}, Case{641, false}, Case{600, true}, Case{456, false}}) {
        SCOPED_TRACE(c.width);
        page->setWidth(c.width);
        // The window is resized with the page, so that no part of the page lies outside it.
        host.Window.resize(int(c.width), 500);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            double top = buttons.front()->mapToItem(page, QPointF()).y();
            bool sameRow = true;
            for (QQuickItem* button : buttons) {
                const QRectF area = button->mapRectToItem(page, QRectF(0, 0, button->width(), button->height()));
                // A button outside the 20 pixel margins or without a width means that the layout
                // has not settled yet, so the wait goes on instead of judging the rows too early.
                if (area.left() < 20 - 0.5 || area.right() > c.width - 20 + 0.5 || button->width() <= 0) {
                    return false;
                }
                sameRow = sameRow && area.top() == top;
            }
            return sameRow == c.oneRow;
        }));
        // The same limits once more, one button at a time, so that a failure names the button that
        // runs out and the number it has.
        for (QQuickItem* button : buttons) {
            const QRectF area = button->mapRectToItem(page, QRectF(0, 0, button->width(), button->height()));
            EXPECT_GE(area.left(), 20 - 0.5) << qPrintable(button->objectName());
            EXPECT_LE(area.right(), c.width - 20 + 0.5) << qPrintable(button->objectName());
            // A cell of a stacked row is at least as wide as the button's caption.
            EXPECT_GE(button->width(), button->implicitWidth() - 0.5) << qPrintable(button->objectName());
        }
    }
}

// The page has a subtitle, so its long labels wrap and the column of actions becomes tall. The
// inset of 90 pixels at the top has to hold even then.
TEST(PageBaseTest, TallActionsStartBelowTheRoomAFrameKeepsFreeAtTheTop)
{
    // Wrapped to 200 pixels the actions grow taller than the details: they still start below
    // what a frame lays over the page's top right corner, the header growing to hold them.
    ControlHost host(
        ActionPage("subtitle: \"Author: Lumora\"; description: \"Games on this computer\"; optionsTopInset: 90;")
            .constData());
    ASSERT_NE(host.Item, nullptr);
    QQuickItem* options = FindControlItem(host.Item.get(), QStringLiteral("optionsRegion"));
    QQuickItem* header = FindControlItem(host.Item.get(), QStringLiteral("pageHeader"));
    ASSERT_TRUE(options && header);
    // Only actions that have really wrapped and grown tall put the rule to the test, so their
    // height is waited for first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return options->height() > 60; }));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // Both ends count: the actions start at 90 or lower, and the header reaches at least as
        // far down as they do. Keeping the first alone could let them hang over the page's
        // content.
        return options->y() >= 90 && options->y() + options->height() <= header->height();
    })) << options->y()
        << "+" << options->height() << " in " << header->height();
}

// The content of the pane is 900 pixels high on a page of 500, so the pane's height has to come
// from the page and not from what it holds.
TEST(PageBaseTest, TheSidePaneOpensBelowTheHeaderAndLeavesItsActionsInReach)
{
    // Actions reaching the page's right edge, as a page's pane toggle does: the open pane lies
    // below them, from the header's bottom to the page's.
    ControlHost host("import QtQuick.Controls.Basic\nimport QtQuick.Layouts\n"
                     "PageBase { width: 900; height: 500; title: \"Userscripts\"; isPaneOpen: true; "
                     "openPaneLength: 380; paneContent: Component { Rectangle { implicitHeight: 900 } } "
                     "actionContent: Component { RowLayout { Button { objectName: \"add\"; text: \"Add Script\" } "
                     "Button { objectName: \"toggle\"; text: \"Settings\" } } } }");
    ASSERT_NE(host.Item, nullptr);
    QQuickItem* page = host.Item.get();
    QQuickItem* pane = FindControlItem(page, QStringLiteral("pagePane"));
    QQuickItem* header = FindControlItem(page, QStringLiteral("pageHeader"));
    ASSERT_TRUE(pane && header);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->isVisible() && header->height() > 0; }));
    // The pane, the header and the buttons lie at different depths of the page, so each is mapped
    // to the page before it is compared.
    const QRectF paneArea = pane->mapRectToItem(page, QRectF(0, 0, pane->width(), pane->height()));
    EXPECT_EQ(paneArea.width(), 380);
    EXPECT_GE(paneArea.top(), header->mapToItem(page, QPointF(0, header->height())).y() - 0.5);
    EXPECT_NEAR(paneArea.bottom(), 500, 0.5);
    for (const char* name : {"add", "toggle"}) {
        QQuickItem* button = FindControlItem(page, QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        // The button that closes the pane is among the actions. If the pane covered them, it could
        // not be closed there.
        EXPECT_FALSE(paneArea.intersects(button->mapRectToItem(page, QRectF(0, 0, button->width(), button->height()))))
            << name;
    }
}

// Four wide actions press on the title from the right. The title may wrap, but its width may not
// drop below that of "Network", its widest word.
TEST(PageBaseTest, BesideButtonsHeldTo200PixelsTheTitleKeepsItsWidestWord)
{
    // A subtitle holds the buttons to 200 pixels; wide actions leave the title its widest word,
    // so that it wraps between words and never inside one.
    ControlHost host(
        "import QtQuick.Controls.Basic\nimport QtQuick.Layouts\n"
        "PageBase { id: page; width: 820; height: 500; title: \"Network routing\"; "
        "subtitle: \"Author: Lumora\"; "
        "actionContent: Component { HeaderActionFlow { room: page.actionRoom; "
        "Button { text: \"Stop routing   00:00:00\" } Button { text: \"Refresh the list\" } "
        "Button { text: \"Network routing settings\" } Button { text: \"Open the folder of the log\" } } } }");
    ASSERT_NE(host.Item, nullptr);
    QQuickItem* title = FindControlItem(host.Item.get(), QStringLiteral("pageTitle"));
    ASSERT_NE(title, nullptr);
    // The header's parts come after the page itself, so the title's font is not measured before
    // they are loaded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.Item->property("headerLoaded").toBool(); }));
    // Measured in the title's own font, which is smaller below 800 pixels than above, so no fixed
    // number would do.
    const QFontMetricsF metrics(title->property("font").value<QFont>());
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return title->width() + 0.5 >= metrics.horizontalAdvance(QStringLiteral("Network"));
    })) << title->width();
}

// At 700 pixels the actions press on the title, at 1000 there is more room. The same least gap
// holds at both widths.
TEST(PageBaseTest, ATitleBesideTheActionsKeepsAGapToThem)
{
    // Actions that give way down to their minimum widths: the title and the first of them never
    // touch, whether they fit beside it or press on it.
    for (const double width : {700.0, 1000.0}) {
        SCOPED_TRACE(width);
        const QByteArray qml =
            QByteArray("import QtQuick.Controls.Basic\nimport QtQuick.Layouts\n"
                       "PageBase { height: 500; title: \"Game Acceleration\"; width: ") +
            QByteArray::number(width) +
            "; actionContent: Component { RowLayout { Button { objectName: \"first\"; "
            "Layout.fillWidth: true; Layout.minimumWidth: 90; Layout.maximumWidth: Math.ceil(implicitWidth); "
            "text: \"Show Zentra Accelerator\" } Button { Layout.fillWidth: true; Layout.minimumWidth: 90; "
            "Layout.maximumWidth: Math.ceil(implicitWidth); text: \"Install the Zentra Accelerator plugin\" } } } }";
        ControlHost host(qml.constData());
        ASSERT_NE(host.Item, nullptr);
        QQuickItem* title = FindControlItem(host.Item.get(), QStringLiteral("pageTitle"));
        QQuickItem* first = FindControlItem(host.Item.get(), QStringLiteral("first"));
        ASSERT_TRUE(title && first);
        const auto gap = [&] {
            // The text may be narrower than the item that holds it. The gap is measured from where
            // the letters end, since the item's own edge would make it look smaller than it is.
            const double ink = std::min(title->width(), title->property("contentWidth").toReal());
            return first->mapToItem(host.Item.get(), QPointF()).x() -
                   title->mapToItem(host.Item.get(), QPointF(ink, 0)).x();
        };
        // A button that has not been laid out has no place yet to measure from, so its width is
        // part of the condition.
        EXPECT_TRUE(QTest::qWaitFor([&] { return first->width() > 0 && gap() >= 8; })) << gap();
    }
}

// The two kinds of page are built with content far taller than the window: a plain block that the
// page scrolls, and a list of 200 rows that scrolls itself.
TEST(PageBaseTest, ANonScrollingPageHoldsItsContentToTheSpaceBelowTheHeader)
{
    // A tall content makes the page scroll; a non-scrolling page gives its list the height left
    // below the header and lets the list scroll itself.
    for (const bool scrollDisabled : {false, true}) {
        SCOPED_TRACE(scrollDisabled);
        const QByteArray qml = QByteArray("PageBase { width: 900; height: 500; title: \"Log\"; ") +
                               (scrollDisabled ? "scrollDisabled: true; ListView { objectName: \"list\"; "
                                                 "anchors.fill: parent; model: 200; delegate: Text { text: index } } }"
                                               : "Rectangle { objectName: \"list\"; width: 10; height: 2000 } }");
        ControlHost host(qml.constData());
        ASSERT_NE(host.Item, nullptr);
        QQuickItem* scroller = FindControlItem(host.Item.get(), QStringLiteral("pageScroller"));
        QQuickItem* list = FindControlItem(host.Item.get(), QStringLiteral("list"));
        ASSERT_TRUE(scroller && list);
        ASSERT_TRUE(QTest::qWaitFor([&] { return scroller->height() > 0; }));
        // Exactly one of the two may scroll. If the page also took the movement, the list inside
        // it would fight with it over every drag.
        EXPECT_EQ(scroller->property("interactive").toBool(), !scrollDisabled);
        if (scrollDisabled) {
            const double bottom = list->mapToItem(host.Item.get(), QPointF(0, list->height())).y();
            EXPECT_GT(list->height(), 100);
            EXPECT_LE(bottom, 500);
            // The list has to use the space down to the page's end, with no more than 30 pixels
            // left below it. A list that merely ended somewhere above would pass the check before
            // this one.
            EXPECT_GE(bottom, 500 - 30);
        } else {
            EXPECT_GT(scroller->property("contentHeight").toDouble(), 2000);
        }
    }
}

// The header appears for a title or for actions. The place where the content starts shows whether
// the header's room has gone with it.
TEST(PageBaseTest, APageWithNothingForItsHeaderStartsItsContentAtTheTop)
{
    // A page shown inside another page's content leaves its header empty; tabs alone sit at the
    // top right, over no header. Given a title later, the page shows its header again.
    struct Case {
        const char* header;
        bool shown;
    };
    // Tabs are the exception among the parts of the header: they lie over the top right corner, so
    // alone they do not call for a header, while actions alone do.
    const Case cases[] = {{"", false},
                          {"title: \"Library\";", true},
                          {"actionContent: Component { Rectangle { implicitWidth: 40; implicitHeight: 40 } }", true},
                          {"tabContent: Component { Rectangle { implicitWidth: 40; implicitHeight: 40 } }", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const QByteArray qml = QByteArray("PageBase { width: 900; height: 500; ") + c.header +
                               " Rectangle { objectName: \"body\"; width: 10; height: 10 } }";
        ControlHost host(qml.constData());
        ASSERT_NE(host.Item, nullptr);
        QQuickItem* header = FindControlItem(host.Item.get(), QStringLiteral("pageHeader"));
        QQuickItem* body = FindControlItem(host.Item.get(), QStringLiteral("body"));
        ASSERT_TRUE(header && body);
        EXPECT_EQ(header->isVisible(), c.shown);
        // The content stands 20 pixels in from the left once it has been laid out, which serves as
        // the sign that its top can be read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return body->mapToItem(host.Item.get(), QPointF()).x() == 20; }));
        const double top = body->mapToItem(host.Item.get(), QPointF()).y();
        if (c.shown) {
            EXPECT_GT(top, 40);
        } else {
            // Without a header only the page's margin of 10 is left above the content.
            EXPECT_EQ(top, 10);
            host.Item->setProperty("title", QStringLiteral("Export"));
            // The header comes back as soon as there is a title, so an empty one is not decided
            // once and for all when the page is built. The content moves down with the next
            // layout.
            EXPECT_TRUE(header->isVisible());
            EXPECT_TRUE(QTest::qWaitFor([&] { return body->mapToItem(host.Item.get(), QPointF()).y() > 40; }));
        }
    }
}

// Two pages with the same actions are compared side by side, one without a subtitle and one with
// it. Only the second holds its buttons.
TEST(PageBaseTest, ASubtitleAtBuildTimeHoldsTheActionButtonsTo200PixelsAtEveryWidth)
{
    ControlHost plain(ActionPage("").constData());
    ControlHost titled(
        ActionPage("subtitle: \"Author: Lumora\"; description: \"Games on this computer\";").constData());
    ASSERT_TRUE(plain.Item && titled.Item);
    // A caption held to one line wraps as well, rather than ending in an ellipsis.
    for (const char* name : {"inLayout", "plain", "oneLine"}) {
        SCOPED_TRACE(name);
        QQuickItem* wide = FindControlItem(plain.Item.get(), QString::fromLatin1(name));
        QQuickItem* held = FindControlItem(titled.Item.get(), QString::fromLatin1(name));
        ASSERT_TRUE(wide && held);
        // One width for each layout: 1000 is the wide one, 799 the small one and 639 the one with
        // the actions on a row of their own.
        for (const double width : {1000.0, 799.0, 639.0}) {
            SCOPED_TRACE(width);
            plain.Item->setWidth(width);
            titled.Item->setWidth(width);
            ASSERT_TRUE(QTest::qWaitFor([&] { return held->width() > 0 && held->width() <= 200; }));
            EXPECT_GT(wide->width(), 200); // without a subtitle a button keeps its natural width
            // The label wraps onto more lines instead.
            EXPECT_EQ(LabelLines(wide), 1);
            // The label needs a second line once the button is held, and the line count follows
            // after the width, so it is waited for.
            ASSERT_TRUE(QTest::qWaitFor([&] { return LabelLines(held) > 1; }));
        }
    }
    // Without a text the two lines are hidden and not only empty, so they take no room in the
    // header.
    EXPECT_FALSE(FindControlItem(plain.Item.get(), QStringLiteral("pageSubtitle"))->isVisible());
    EXPECT_FALSE(FindControlItem(plain.Item.get(), QStringLiteral("pageDescription"))->isVisible());
    EXPECT_TRUE(FindControlItem(titled.Item.get(), QStringLiteral("pageSubtitle"))->isVisible());
    EXPECT_TRUE(FindControlItem(titled.Item.get(), QStringLiteral("pageDescription"))->isVisible());
}

// The texts arrive after the page has been created without them. What the page decided while it
// was built, hidden lines and buttons of natural width, has to stay.
TEST(PageBaseTest, ASubtitleOrDescriptionSetLaterChangesTheTextsButNotWhatShows)
{
    ControlHost host(ActionPage("").constData());
    ASSERT_NE(host.Item, nullptr);
    host.Item->setProperty("subtitle", QStringLiteral("Author: Lumora"));
    host.Item->setProperty("description", QStringLiteral("Games on this computer"));
    QQuickItem* subtitle = FindControlItem(host.Item.get(), QStringLiteral("pageSubtitle"));
    QQuickItem* description = FindControlItem(host.Item.get(), QStringLiteral("pageDescription"));
    QQuickItem* button = FindControlItem(host.Item.get(), QStringLiteral("inLayout"));
    ASSERT_TRUE(subtitle && description && button);
    // The texts themselves do follow the properties. Only their visibility and the width of the
    // buttons were settled earlier.
    EXPECT_EQ(subtitle->property("text").toString(), QStringLiteral("Author: Lumora"));
    EXPECT_EQ(description->property("text").toString(), QStringLiteral("Games on this computer"));
    EXPECT_FALSE(subtitle->isVisible());
    EXPECT_FALSE(description->isVisible());
    // Lets pending events run first, so that a change that came late would show in the width read
    // next.
    QCoreApplication::processEvents();
    EXPECT_GT(button->width(), 200);
}

// The counterpart of the texts set later: here they are given in the loader's onLoaded handler,
// while the page is still being brought in, and they count as if the page had been written with
// them.
TEST(PageBaseTest, TextsGivenAsThePageIsLoadedCountAsItsOwn)
{
    // The shell sets a page's view model right after the loader built it; texts bound to the
    // view model arrive then and still show their lines.
    ControlHost host("Item { width: 900; height: 500; Loader { objectName: \"loader\"; anchors.fill: parent; "
                     "sourceComponent: Component { PageBase { title: \"Cards\" } } "
                     "onLoaded: { item.subtitle = \"Author: Lumora\"; item.description = \"Idles games\" } } }");
    ASSERT_NE(host.Item, nullptr);
    QQuickItem* subtitle = FindControlItem(host.Item.get(), QStringLiteral("pageSubtitle"));
    QQuickItem* description = FindControlItem(host.Item.get(), QStringLiteral("pageDescription"));
    ASSERT_TRUE(subtitle && description);
    EXPECT_TRUE(QTest::qWaitFor([&] { return subtitle->isVisible() && description->isVisible(); }));
}

// The subtitle looks like a line of text but is a button, so its type, its padding and its
// background are each checked.
TEST(PageBaseTest, TheSubtitleIsAFlatButton)
{
    ControlHost host(ActionPage("subtitle: \"Author: Lumora\";").constData());
    ASSERT_NE(host.Item, nullptr);
    QQuickItem* subtitle = FindControlItem(host.Item.get(), QStringLiteral("pageSubtitle"));
    ASSERT_NE(subtitle, nullptr);
    // The class is asked for by name, as its C++ header is not a public one.
    EXPECT_TRUE(subtitle->inherits("QQuickAbstractButton"));
    EXPECT_EQ(subtitle->property("padding").toDouble(), 0);
    const auto* background = subtitle->property("background").value<QQuickItem*>();
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->property("color").value<QColor>().alpha(), 0); // no fill until hovered
}

// The offset is the distance of the actions from their final place. It starts away from zero and
// runs to it, once when the narrow layout is entered and once when it is left.
TEST(PageBaseTest, CrossingTheNarrowLayoutSlidesTheActionsInFromTheSideTheyLeft)
{
    ControlHost host(ActionPage("").constData());
    ASSERT_NE(host.Item, nullptr);
    QQuickItem* options = FindControlItem(host.Item.get(), QStringLiteral("optionsRegion"));
    ASSERT_NE(options, nullptr);
    struct Case {
        double width;
        bool fromRight; // entering the narrow layout: from the upper right; leaving: the lower left
    };
    // The order matters: the page starts at 1000, so 639 crosses into the narrow layout and the
    // next 1000 crosses back out of it.
    for (const Case c : {Case{639, true}, Case{1000, false}}) {
        SCOPED_TRACE(c.width);
        host.Item->setWidth(c.width);
        const auto offset = [&] { return host.Item->property("optionsOffset").toPointF(); };
        // Positive x and negative y lie right of and above the new place, which is where the
        // actions stood beside the title. On the way back the signs are the other way round.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return c.fromRight ? offset().x() > 0 && offset().y() < 0 : offset().x() < 0 && offset().y() > 0; }));
        EXPECT_LT(options->opacity(), 1);
        // The slide is over when the offset is exactly zero and the actions are opaque again. An
        // offset that stayed would leave them beside their place.
        ASSERT_TRUE(QTest::qWaitFor([&] { return offset().isNull() && options->opacity() == 1; }));
    }
    // A width change within one layout moves nothing in.
    host.Item->setWidth(900);
    // 1000 and 900 both lie in the wide layout. The values are read at once, since a slide would
    // show its first offset right after the change.
    EXPECT_TRUE(host.Item->property("optionsOffset").toPointF().isNull());
    EXPECT_EQ(options->opacity(), 1);
}

// The rows cross two questions, whether the page also has an icon and whether the picture can be
// loaded. The place shows for either of the two, the picture only when it has been loaded.
TEST(PageBaseTest, APictureAddressTakesTheIconsPlaceUnlessItCannotBeLoaded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("plugin.png"));
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    const QByteArray shown = QUrl::fromLocalFile(picture).toEncoded();
    // This file is not created, so the address is well formed but loading it fails.
    const QByteArray missing = QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.png"))).toEncoded();
    struct Case {
        const char* what;
        QByteArray properties;
        bool hostShown;
        bool pictureShown;
    };
    // In the third row the place stays because of the icon, although the picture failed. In the
    // last there is neither, and the place goes with them.
    const Case cases[] = {
        {"a picture over an icon", "previewIcon: \"home\"; previewImage: \"" + shown + "\"", true, true},
        {"a picture alone", "previewImage: \"" + shown + "\"", true, true},
        {"a missing picture leaves the icon", "previewIcon: \"home\"; previewImage: \"" + missing + "\"", true, false},
        {"a missing picture and no icon", "previewImage: \"" + missing + "\"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray qml =
            QByteArray("PageBase { width: 900; height: 500; title: \"Cards\"; ") + c.properties + " }";
        ControlHost host(qml.constData());
        ASSERT_NE(host.Item, nullptr);
        QQuickItem* place = FindControlItem(host.Item.get(), QStringLiteral("imageHost"));
        QQuickItem* shownPicture = FindControlItem(host.Item.get(), QStringLiteral("previewImage"));
        ASSERT_TRUE(place && shownPicture);
        // Loading ends in one of the two states the case expects.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            // Both ends of loading are waited for. Waiting for success alone would let the rows
            // with a missing file run into the timeout.
            const int status = shownPicture->property("status").toInt();
            return status == 1 || status == 3; // ready or failed
        }));
        // The place and the picture are checked apart, because a failed picture hides only itself
        // as long as an icon is there to fill the place.
        EXPECT_EQ(place->isVisible(), c.hostShown);
        EXPECT_EQ(shownPicture->isVisible(), c.pictureShown);
        if (c.pictureShown) {
            // The place it takes is laid out once the picture shows.
            EXPECT_TRUE(QTest::qWaitFor([&] { return shownPicture->width() > 0; })) << shownPicture->width();
        }
    }
}

// The comparison is made in QML by filtering the keys, so a failure lists every key that fell back
// to the "Unknown" symbol and not just the first.
TEST(ControlsTest, EveryKeyOfTheIconTableHasItsOwnIcon)
{
    // The keys views, the platform table and the authenticator kinds name; a key with a typo in
    // the table would draw the "Unknown" page instead.
    ControlHost host(
        "Item { readonly property var keys: [\"Home\", \"SpeedHigh\", \"SwitchUser\", \"Game\", \"DefenderApp\", "
        "\"GameConsole\", \"Settings\", \"DateTime\", \"More\", \"Bug\", \"DeveloperTools\", \"Cloud\", \"Lock\", "
        "\"Shield\", \"Dictionary\", \"FavoriteStar\", \"QrCode\", \"Reply\", \"Globe\", \"CheckMark\", "
        "\"HeartBroken\", \"Attach\", \"Contact\", \"OpenFile\", \"RedEye\", \"Hide\", \"Back\", \"Sort\", \"Move\", "
        "\"Device\", \"SwapThemeIcon\", \"Steam\", \"CloseIconGeometry\", \"Ubisoft\", \"EpicGames\", \"RiotGames\", "
        "\"Origin\", \"EADesktop\", \"Rockstar\", \"BattleNet\", \"QQ\", \"Apple\", \"Microsoft\", \"Google\", "
        "\"AuthenticatorHOTP\", \"AuthenticatorTOTP\", \"AuthenticatorUnknown\", \"Xbox\", \"Phone\", \"GOGGalaxy\", "
        "\"Discord\"]\n"
        "readonly property var missing: keys.filter(k => Theme.icon(k) === Theme.icon(\"Unknown\"))\n"
        "readonly property string logo: Theme.picture(\"AppIcon\", 20) }");
    ASSERT_NE(host.Item, nullptr);
    EXPECT_EQ(host.Item->property("missing").toStringList(), QStringList());
    // An unknown key draws the "Unknown" symbol, and the logo is the program's own picture.
    QQmlComponent unknown(&host.Engine);
    // Made with the host's engine, so that it asks the same Theme. The address is empty, as the
    // document comes from memory.
    unknown.setData("import QtQuick\nimport Lumora.Controls\nItem { readonly property bool same: Theme.icon(\"x\") === "
                    "Theme.icon(\"Unknown\") }",
                    QUrl());
    // The component hands the object over to its caller, so it is owned here. Null means that the
    // document has errors, which are then printed.
    std::unique_ptr<QObject> check(unknown.create());
    ASSERT_NE(check, nullptr) << unknown.errorString().toStdString();
    EXPECT_TRUE(check->property("same").toBool());
    // Asked for at 20 pixels, the logo comes as the 24 pixel picture, so it is scaled down and not
    // up.
    EXPECT_EQ(host.Item->property("logo").toString(), QStringLiteral("qrc:/Lumora/Controls/images/AppLogo_24.png"));
}

} // namespace
} // namespace Veyra::Zentrix::Client
