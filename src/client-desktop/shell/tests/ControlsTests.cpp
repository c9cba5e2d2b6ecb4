// SPDX-License-Identifier: GPL-3.0-or-later
// Our own controls, created from the shell's QML module in a real window (offscreen): the
// settings row moves its editor below the text when narrow, the info box closes, the stepper
// marks done and current steps, the tab view shows the chosen tab's page, the page template
// shrinks and stacks its header at small widths (the actions sliding into their new place) and
// holds its action buttons to 200 pixels on a page with a subtitle, which is a flat button.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <QColor>
#include <QFont>

#include <cmath>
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
        component.setData(QByteArray("import QtQuick\nimport Lumora.Controls\nimport Lumora.Shell\n") + qml, QUrl());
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

// A page of the template with tabs and two long-labelled actions, one in a layout and one in a
// column.
QByteArray ActionPage(const char* subtitle)
{
    return QByteArray("import QtQuick.Controls.Basic\nimport QtQuick.Layouts\n"
                      "PageBase { width: 1000; height: 500; title: \"Library\"; previewIcon: \"home\"; ") +
           subtitle +
           " tabContent: Component { Rectangle { implicitWidth: 120; implicitHeight: 24 } }"
           " actionContent: Component { Column { RowLayout { Button { objectName: \"inLayout\"; "
           "text: \"Check every installed game for updates now\" } } Button { objectName: \"plain\"; "
           "text: \"Open the folder of the selected games\" } } } }";
}

// The lines of the first text inside a button.
int LabelLines(QQuickItem* item)
{
    if (item->metaObject()->indexOfProperty("lineCount") >= 0) {
        return item->property("lineCount").toInt();
    }
    for (QQuickItem* child : item->childItems()) {
        if (const int lines = LabelLines(child)) {
            return lines;
        }
    }
    return 0;
}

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
    const Case cases[] = {{1000, false, false}, {800, false, false}, {799, true, false},
                          {640, true, false},   {639, true, true},   {400, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        host.Item->setWidth(c.width);
        EXPECT_EQ(host.Item->property("smallWidth").toBool(), c.smallWidth);
        EXPECT_EQ(host.Item->property("smallWidth2").toBool(), c.smallWidth2);
        const int titleSize = c.smallWidth ? 28 : 36;
        const double imageSize = c.smallWidth ? 100 : 120;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return title->property("font").value<QFont>().pixelSize() == titleSize && image->width() == imageSize &&
                   image->height() == imageSize;
        }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return options->width() > 0 && details->width() > 0; }));
        if (c.smallWidth2) {
            // The tabs on a row of their own above the details, the actions on one below them,
            // both centred.
            EXPECT_TRUE(QTest::qWaitFor([&] {
                return tabs->y() + tabs->height() <= details->mapToItem(host.Item.get(), QPointF()).y() &&
                       std::abs(tabs->x() + tabs->width() / 2 - c.width / 2) <= 1 &&
                       options->y() >= details->y() + details->height() &&
                       std::abs(options->x() + options->width() / 2 - c.width / 2) <= 1;
            })) << options->x()
                << "," << options->y() << " " << details->y() << "+" << details->height();
        } else {
            // The tabs over the header's top right corner; the actions beside the details, 20
            // pixels from the right edge.
            EXPECT_TRUE(QTest::qWaitFor([&] {
                return tabs->y() == 5 && tabs->x() + tabs->width() == c.width - 5 &&
                       options->y() < details->y() + details->height() &&
                       std::abs(options->x() + options->width() - (c.width - 20)) <= 1;
            })) << options->x()
                << "," << options->y() << " " << options->width();
        }
    }
}

TEST(PageBaseTest, ASubtitleAtBuildTimeHoldsTheActionButtonsTo200PixelsAtEveryWidth)
{
    ControlHost plain(ActionPage("").constData());
    ControlHost titled(
        ActionPage("subtitle: \"Author: Lumora\"; description: \"Games on this computer\";").constData());
    ASSERT_TRUE(plain.Item && titled.Item);
    for (const char* name : {"inLayout", "plain"}) {
        SCOPED_TRACE(name);
        QQuickItem* wide = FindControlItem(plain.Item.get(), QString::fromLatin1(name));
        QQuickItem* held = FindControlItem(titled.Item.get(), QString::fromLatin1(name));
        ASSERT_TRUE(wide && held);
        for (const double width : {1000.0, 799.0, 639.0}) {
            SCOPED_TRACE(width);
            plain.Item->setWidth(width);
            titled.Item->setWidth(width);
            ASSERT_TRUE(QTest::qWaitFor([&] { return held->width() > 0 && held->width() <= 200; }));
            EXPECT_GT(wide->width(), 200); // without a subtitle a button keeps its natural width
            // The label wraps onto more lines instead.
            EXPECT_EQ(LabelLines(wide), 1);
            ASSERT_TRUE(QTest::qWaitFor([&] { return LabelLines(held) > 1; }));
        }
    }
    EXPECT_FALSE(FindControlItem(plain.Item.get(), QStringLiteral("pageSubtitle"))->isVisible());
    EXPECT_FALSE(FindControlItem(plain.Item.get(), QStringLiteral("pageDescription"))->isVisible());
    EXPECT_TRUE(FindControlItem(titled.Item.get(), QStringLiteral("pageSubtitle"))->isVisible());
    EXPECT_TRUE(FindControlItem(titled.Item.get(), QStringLiteral("pageDescription"))->isVisible());
}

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
    EXPECT_EQ(subtitle->property("text").toString(), QStringLiteral("Author: Lumora"));
    EXPECT_EQ(description->property("text").toString(), QStringLiteral("Games on this computer"));
    EXPECT_FALSE(subtitle->isVisible());
    EXPECT_FALSE(description->isVisible());
    QCoreApplication::processEvents();
    EXPECT_GT(button->width(), 200);
}

TEST(PageBaseTest, TheSubtitleIsAFlatButton)
{
    ControlHost host(ActionPage("subtitle: \"Author: Lumora\";").constData());
    ASSERT_NE(host.Item, nullptr);
    QQuickItem* subtitle = FindControlItem(host.Item.get(), QStringLiteral("pageSubtitle"));
    ASSERT_NE(subtitle, nullptr);
    EXPECT_TRUE(subtitle->inherits("QQuickAbstractButton"));
    EXPECT_EQ(subtitle->property("padding").toDouble(), 0);
    const auto* background = subtitle->property("background").value<QQuickItem*>();
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->property("color").value<QColor>().alpha(), 0); // no fill until hovered
}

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
    for (const Case c : {Case{639, true}, Case{1000, false}}) {
        SCOPED_TRACE(c.width);
        host.Item->setWidth(c.width);
        const auto offset = [&] { return host.Item->property("optionsOffset").toPointF(); };
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return c.fromRight ? offset().x() > 0 && offset().y() < 0 : offset().x() < 0 && offset().y() > 0; }));
        EXPECT_LT(options->opacity(), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return offset().isNull() && options->opacity() == 1; }));
    }
    // A width change within one layout moves nothing in.
    host.Item->setWidth(900);
    EXPECT_TRUE(host.Item->property("optionsOffset").toPointF().isNull());
    EXPECT_EQ(options->opacity(), 1);
}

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
    unknown.setData("import QtQuick\nimport Lumora.Controls\nItem { readonly property bool same: Theme.icon(\"x\") === "
                    "Theme.icon(\"Unknown\") }",
                    QUrl());
    std::unique_ptr<QObject> check(unknown.create());
    ASSERT_NE(check, nullptr) << unknown.errorString().toStdString();
    EXPECT_TRUE(check->property("same").toBool());
    EXPECT_EQ(host.Item->property("logo").toString(), QStringLiteral("qrc:/Lumora/Controls/images/AppLogo_24.png"));
}

} // namespace
} // namespace Veyra::Zentrix::Client
