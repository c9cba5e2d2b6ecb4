// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's helpers as the views reach them, in a real window (offscreen): the converters
// singleton, the image provider behind Pictures.source, the adaptive behaviour's
// classes, the visibility subscription; and the view each host view model is shown with.
#include "shell/pages/AboutPageViewModel.h"
#include "shell/pages/DebugPageViewModel.h"
#include "shell/pages/SettingsPageViewModel.h"
#include "shell/shell/NavigationService.h"
#include "shell/shell/ShellController.h"
#include "shell/shell/ShellQmlTypes.h"
#include "shell/shell/ViewLocator.h"
#include "ui-kit/controls/BitmapAssetImageProvider.h"
#include "ui-kit/controls/VisualVisibilitySubscription.h"
#include "ui-kit/texts/Strings.h"

#include "QuickHost.h"

#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace Veyra::Zentrix::Client {
namespace {

// Loads QML snippets and whole pages against the shell's real types and compares what the engine
// makes of them with expected values. Most tests build a QmlHost from a snippet, set properties or
// click, and read the result back by property name; the page tests hand a real view model to
// ShowHostPage instead. The last two tests ask the view locator and the shell controller for view
// addresses and need no window. The UI culture and the view registrations are reached through
// static calls, so a test that sets a culture or registers a view of its own clears it again
// before it ends.
struct QmlHost {
    QQmlEngine Engine;
    QQuickWindow Window;
    // Declared last and so destroyed first: the created objects go before the window that shows
    // them and the engine that runs their bindings.
    std::unique_ptr<QObject> Root;

    // The snippet is one root object without imports. The root may be a plain QtObject, which then
    // takes no place in the window.
    explicit QmlHost(const QByteArray& qml, ImageLoader::Options images = {})
    {
        // The engine takes ownership of the provider, hence the bare new.
        Engine.addImageProvider(QString::fromLatin1(BitmapAssetImageProvider::ProviderId),
                                new BitmapAssetImageProvider(ImageLoader(std::move(images))));
        InstallShellQml(Engine); // keeps the provider given above
        QQmlComponent component(&Engine);
        component.setData("import QtQuick\nimport Lumora.Controls\nimport Lumora.Shell\n" + qml, QUrl());
        Root.reset(component.create());
        // A fatal assertion cannot be used in a constructor. This one only records the failure
        // with the component's errors, and a test that must stop asserts on Root itself.
        EXPECT_NE(Root, nullptr) << component.errorString().toStdString();
        if (auto* item = qobject_cast<QQuickItem*>(Root.get())) {
            // Sets the visual parent only, which puts the item into the window; Root keeps the
            // ownership.
            item->setParentItem(Window.contentItem());
        }
        Window.resize(900, 400);
        Window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
    }
    // Searches the QObject tree by objectName and gives null when no item has that name. Root must
    // not be null here.
    QQuickItem* Item(const char* name) const { return Root->findChild<QQuickItem*>(QString::fromLatin1(name)); }
};

TEST(ShellQmlTest, TheConvertersAreASingletonOfTheModule)
{
    // The bindings run while the component is created, so the results can be read at once, without
    // waiting.
    QmlHost host("QtObject {"
                 " property bool empty: ValueConverters.isNull(\"\")\n"
                 " property bool shown: ValueConverters.isNull(\"\", \"INVERT\")\n"
                 " property string size: ValueConverters.stringFormat(1536, \"size\")\n"
                 " property real sweep: ValueConverters.rangeToSweep([50, 50, 150])\n"
                 " property string noImage: Pictures.source(\"\")\n"
                 " property string image: Pictures.source(\"/tmp/a.png\") }");
    ASSERT_NE(host.Root, nullptr);
    EXPECT_TRUE(host.Root->property("empty").toBool());
    EXPECT_FALSE(host.Root->property("shown").toBool());
    // Sizes count in steps of 1024: 1536 / 1024 = 1.5.
    EXPECT_EQ(host.Root->property("size").toString(), QStringLiteral("1.5 KB"));
    EXPECT_DOUBLE_EQ(host.Root->property("sweep").toDouble(), 180);
    EXPECT_EQ(host.Root->property("noImage").toString(), QString());
    const QString image = host.Root->property("image").toString();
    ASSERT_TRUE(image.startsWith(QStringLiteral("image://bitmapasset/")));
    EXPECT_EQ(BitmapAssetImageProvider::ValueOf(image.mid(20)), QVariant(QStringLiteral("/tmp/a.png")));
}

TEST(ShellQmlTest, APictureFromOutsideIsReadOnlyFromTheWebOrData)
{
    // A script's icon, a service's or a stranger's picture: a web address goes to the provider,
    // data: stays, and nothing local (a file, a bare path, a resource, the provider's own
    // address, another scheme) is ever handed to an Image.
    QmlHost host("QtObject {"
                 " property var web: Pictures.remote(\"HTTPS://icons.test/a.png\")\n"
                 " property var data: Pictures.remote(\"data:image/png;base64,iVBORw0KGgo=\")\n"
                 " property var local: [\"file:///tmp/fifo\", \"/tmp/fifo\", \"fifo\", \"qrc:/a.png\", \":/a.png\",\n"
                 "   \"image://bitmapasset/L3RtcC9maWZv\", \"ftp://icons.test/a.png\", \"\", \"FILE:/tmp/a\"]\n"
                 "   .map(v => Pictures.remote(v)) }");
    ASSERT_NE(host.Root, nullptr);
    const QString web = host.Root->property("web").toString();
    ASSERT_TRUE(web.startsWith(QStringLiteral("image://bitmapasset/"))) << web.toStdString();
    // The capitals survive: the scheme is recognised whatever its case, but the address is passed
    // on as it was given.
    EXPECT_EQ(BitmapAssetImageProvider::ValueOf(web.mid(20)), QVariant(QStringLiteral("HTTPS://icons.test/a.png")));
    EXPECT_EQ(host.Root->property("data").toString(), QStringLiteral("data:image/png;base64,iVBORw0KGgo="));
    const QVariantList local = host.Root->property("local").toList();
    // The count comes first, because the loop below would pass without a single check on an empty
    // list.
    ASSERT_EQ(local.size(), 9);
    for (const QVariant& source : local)
        EXPECT_EQ(source.toString(), QString()) << source.toString().toStdString();
}

TEST(ShellQmlTest, TheImageProviderLoadsWhatAViewModelHolds)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The width of 40 tells a picture in its natural size from one decoded to 16.
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const QString file = folder.filePath(QStringLiteral("card.png"));
    ASSERT_TRUE(picture.save(file));
    // The saved file's bytes also serve as the reply to a download, so every successful way of
    // loading ends in the same picture. The inner block closes the file again.
    QByteArray png;
    {
        QFile read(file);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        png = read.readAll();
    }
    const QUuid id = QUuid::fromString(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    QStringList downloads;
    ImageLoader::Options images;
    // The list is captured by reference and has to outlive the provider that holds this function;
    // it is declared before the host, so it does.
    images.Download = [&downloads, png](QString url) -> QCoro::Task<std::optional<QByteArray>> {
        downloads << url;
        // An empty optional stands for a failed download.
        co_return url.endsWith(QLatin1String("missing.png")) ? std::nullopt : std::optional<QByteArray>(png);
    };
    // Only this one id has an address. What is returned here is not the picture but the URL that
    // Download is then asked for.
    images.ImageApiUrl = [id](const QUuid& asked) -> std::optional<QUrl> {
        return asked == id ? std::optional<QUrl>(QUrl(QStringLiteral("https://api.test/api/image/1"))) : std::nullopt;
    };
    // With cache off, each case really loads instead of getting an earlier result from the pixmap
    // cache. Loading is asynchronous, so the test has to wait for the status. A decodeWidth of 0
    // leaves the picture in its natural size.
    QmlHost host("Item { property var value; property int decodeWidth: 0\n"
                 " Image { objectName: \"image\"; asynchronous: true; cache: false\n"
                 "   sourceSize.width: parent.decodeWidth; source: Pictures.source(parent.value) } }",
                 std::move(images));
    ASSERT_NE(host.Root, nullptr);
    QQuickItem* image = host.Item("image");
    ASSERT_NE(image, nullptr);

    struct Case {
        const char* Name;
        QVariant Value;
        int DecodeWidth;
        bool Shown;
        // The expected implicitWidth, compared only when the picture is shown.
        int Width;
    };
    // The order of the rows matters, since the downloads are compared as an ordered list at the
    // end.
    const Case cases[] = {
        {"a file", file, 0, true, 40},
        {"a file decoded narrower", file, 16, true, 16},
        {"a missing file", folder.filePath(QStringLiteral("none.png")), 0, false, 0},
        {"a web address in capitals", QStringLiteral("HTTPS://cdn.test/card.png"), 0, true, 40},
        {"a failed download", QStringLiteral("https://cdn.test/missing.png"), 0, false, 0},
        {"an image id of the web service", QVariant::fromValue(id), 0, true, 40},
        {"the all-zero id", QVariant::fromValue(QUuid()), 0, false, 0},
        {"a missing resource", QStringLiteral("qrc:/Lumora/Shell/none.png"), 0, false, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Name);
        // The value is emptied before the width changes, so that a new width does not load the
        // previous case's picture again. It also makes a repeated value, like the file in the
        // first two rows, count as a change.
        host.Root->setProperty("value", QVariant());
        host.Root->setProperty("decodeWidth", test.DecodeWidth);
        host.Root->setProperty("value", test.Value);
        // Null and Loading are passed over. An image whose source came out empty would stay at
        // Null and run into the timeout, so the failing cases too must get as far as an Error.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const int status = image->property("status").toInt();
            return status == 1 || status == 3; // Ready or Error
        }));
        EXPECT_EQ(image->property("status").toInt() == 1, test.Shown);
        if (test.Shown) {
            EXPECT_EQ(image->property("implicitWidth").toInt(), test.Width);
        }
    }
    // Files and resources never reach the download function, and each web picture is asked for
    // exactly once; a repeated request would show as an extra entry.
    EXPECT_EQ(downloads,
              QStringList({QStringLiteral("HTTPS://cdn.test/card.png"), QStringLiteral("https://cdn.test/missing.png"),
                           QStringLiteral("https://api.test/api/image/1")}));
}

TEST(ShellQmlTest, AdaptiveClassesFollowTheObservedSize)
{
    // A setter without targetControl acts on the item that holds the behaviour, here the root,
    // while "tall" goes to the other item. The last setter names no bound, and no row below
    // expects its class, although open bounds would hold at any size.
    QmlHost host(
        "Item { id: root; width: 800; height: 300\n"
        " readonly property var classes: AdaptiveBehavior.classes\n"
        " readonly property var pseudoClasses: AdaptiveBehavior.pseudoClasses\n"
        " property alias other: other\n"
        " Item { id: other; objectName: \"other\"; readonly property var classes: AdaptiveBehavior.classes }\n"
        " AdaptiveBehavior {\n"
        "  AdaptiveClassSetter { objectName: \"defaults\"; maxWidth: 700; className: \"small\" }\n"
        "  AdaptiveClassSetter { maxWidth: 600; maxWidthOperator: 3; className: \"tight\"; isPseudoClass: true }\n"
        "  AdaptiveClassSetter { minHeight: 200; maxWidth: 500; className: \"tall\"; targetControl: other }\n"
        "  AdaptiveClassSetter { className: \"never\" } } }");
    ASSERT_NE(host.Root, nullptr);
    auto* root = qobject_cast<QQuickItem*>(host.Root.get());
    QObject* other = host.Root->findChild<QObject*>(QStringLiteral("other"));
    ASSERT_NE(other, nullptr);

    // The setter's own defaults: every bound open, "at least" below and "less than" above.
    QObject* defaults = host.Root->findChild<QObject*>(QStringLiteral("defaults"));
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->property("minWidth").toDouble(), 0);
    // The operators are compared as plain numbers, the way the snippet writes them: 5 is "at
    // least" and 2 is "less than". The 3 given to "tight" includes the bound itself, as the row
    // with width 600 shows.
    EXPECT_EQ(defaults->property("minWidthOperator").toInt(), 5);
    EXPECT_EQ(defaults->property("maxWidthOperator").toInt(), 2);
    EXPECT_TRUE(std::isinf(defaults->property("maxHeight").toDouble()));
    EXPECT_EQ(defaults->property("isPseudoClass").toBool(), false);

    struct Case {
        double Width;
        double Height;
        QStringList Classes;
        QStringList PseudoClasses;
        QStringList OtherClasses;
    };
    // The rows sit on a bound or just beside it. 700 is not less than 700, but 699 is; 600 already
    // counts for "tight". At 499 x 300 both conditions of "tall" hold (499 < 500 and 300 >= 200),
    // and at 499 x 199 the height alone takes it away.
    const Case cases[] = {
        {800, 300, {}, {}, {}},
        {700, 300, {}, {}, {}},
        {699, 300, {QStringLiteral("small")}, {}, {}},
        {600, 300, {QStringLiteral("small")}, {QStringLiteral("tight")}, {}},
        {499, 300, {QStringLiteral("small")}, {QStringLiteral("tight")}, {QStringLiteral("tall")}},
        {499, 199, {QStringLiteral("small")}, {QStringLiteral("tight")}, {}},
        {900, 199, {}, {}, {}},
    };
    // The rows share one root item, so they also check that a class goes away again: the last one,
    // 900 wide, must clear what the narrow ones had set.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Width);
        // The classes are read right after the resize with no events processed in between, so they
        // have to follow the size synchronously.
        root->setSize(QSizeF(test.Width, test.Height));
        EXPECT_EQ(host.Root->property("classes").toStringList(), test.Classes);
        EXPECT_EQ(host.Root->property("pseudoClasses").toStringList(), test.PseudoClasses);
        EXPECT_EQ(other->property("classes").toStringList(), test.OtherClasses);
    }
}

TEST(ShellQmlTest, TheVisibilitySubscriptionWatchesTheItemAndItsAncestorsOfItsCreation)
{
    QQuickWindow window;
    // The items live on the stack and are declared from the outside in, so each child is destroyed
    // before its parent, which would otherwise try to delete it.
    QQuickItem grand(window.contentItem());
    QQuickItem parent(&grand);
    QQuickItem child(&parent);
    int calls = 0;
    // Subscribing must not call back by itself, or the first count below would be more than 3.
    auto subscription = std::make_unique<VisualVisibilitySubscription>(&child, [&calls] { ++calls; });
    EXPECT_EQ(subscription->WatchedCount(), 4); // with the window's content item

    // Hiding the grandparent changes what all three show: one call for each.
    grand.setVisible(false);
    EXPECT_EQ(calls, 3);
    grand.setVisible(true);
    EXPECT_EQ(calls, 6);
    // An item hidden itself: its ancestors no longer change what it shows.
    child.setVisible(false);
    EXPECT_EQ(calls, 7);
    parent.setVisible(false);
    // Only the parent's own state changes, 7 + 1 = 8, as the child was hidden already.
    EXPECT_EQ(calls, 8);
    parent.setVisible(true);
    child.setVisible(true);
    calls = 0;

    // An ancestor gained later is not watched: only the items of the creation call back.
    QQuickItem later(window.contentItem());
    // Only the visual parent changes. The count restarts after the move, so whatever the move
    // itself reports is left out.
    grand.setParentItem(&later);
    calls = 0;
    later.setVisible(false);
    // The grandparent, the parent and the child each report once; a watched newcomer would make it
    // 4.
    EXPECT_EQ(calls, 3);
    later.setVisible(true);

    subscription->Dispose();
    EXPECT_EQ(subscription->WatchedCount(), 0);
    calls = 0;
    grand.setVisible(false);
    EXPECT_EQ(calls, 0);
    // Shown again so that hiding the child at the end is a real change, one that a living
    // subscription would report.
    grand.setVisible(true);

    // The destructor ends it as well.
    subscription = std::make_unique<VisualVisibilitySubscription>(&child, [&calls] { ++calls; });
    subscription.reset();
    child.setVisible(false);
    EXPECT_EQ(calls, 0);
}

TEST(ShellQmlTest, TheQmlSubscriptionStartsWhenItsControlIsInAWindow)
{
    // The subscription is declared in QML and counts into the root. Its visual is the innermost
    // item, so the box is watched as an ancestor.
    QmlHost host("Item { id: root; property int changes: 0\n"
                 " Item { id: box; objectName: \"box\"; Item { id: inner; objectName: \"inner\" } }\n"
                 " VisualVisibilitySubscription { visual: inner; onVisibilityChanged: root.changes++ } }");
    ASSERT_NE(host.Root, nullptr);
    QQuickItem* box = host.Item("box");
    ASSERT_NE(box, nullptr);
    box->setVisible(false);
    EXPECT_EQ(host.Root->property("changes").toInt(), 2); // the box and the inner item
    box->setVisible(true);
    EXPECT_EQ(host.Root->property("changes").toInt(), 4);
    // Out of the window, nothing is watched.
    QQuickItem* inner = host.Item("inner");
    // This takes the item out of the window but not out of the box's ownership, since the QObject
    // parent stays.
    inner->setParentItem(nullptr);
    // Reset after the move, so that only the two changes below could count.
    host.Root->setProperty("changes", 0);
    box->setVisible(false);
    inner->setVisible(false);
    EXPECT_EQ(host.Root->property("changes").toInt(), 0);
}

// An account menu longer than the window below its button ends the flyouts' gap above the
// window's bottom edge, its entries scrolling inside it.
TEST(ShellQmlTest, ALongAccountMenuKeepsAGapToTheWindowsBottomEdge)
{
    // The shell and the account are plain objects with just the members given here. One header and
    // twelve items make 13 entries, meant to need more height than the 400 pixel window leaves
    // below the button.
    QmlHost host(R"(
        Item {
            width: 900; height: 400
            TitleBar {
                width: 900; height: 48
                shell: QtObject { property bool canGoBack: false; function goBack() {} }
                hostWindow: null
                account: QtObject {
                    property string avatarPath: ""
                    property bool hasUnreadNotices: false
                    property var notices: null
                    property var entries: {
                        const list = [{ kind: "header", text: "Player", action: "center", sponsor: "", critical: false }]
                        for (let i = 0; i < 12; ++i)
                            list.push({ kind: "item", text: "Entry " + i, action: "a" + i, sponsor: "", critical: false })
                        return list
                    }
                    function activate(action) {}
                    function markNoticesRead() {}
                }
            }
        })");
    QQuickItem* button = host.Item("accountButton");
    ASSERT_NE(button, nullptr);
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    // The click goes to the window at the button's centre in scene coordinates, so it takes the
    // normal route of a mouse event.
    QTest::mouseClick(&host.Window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    // A popup is not an item, so it is looked up as a QObject instead of through Item.
    QObject* menu = host.Root->findChild<QObject*>(QStringLiteral("accountMenu"));
    ASSERT_NE(menu, nullptr);
    // "opened" turns true only once the enter transition is over, so the geometry read below is
    // final.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }));
    // The menu's y counts from its parent, taken here to be the button, so the button's place in
    // the scene is added to get the bottom edge in the window.
    const qreal bottom =
        button->mapToScene(QPointF(0, 0)).y() + menu->property("y").toReal() + menu->property("height").toReal();
    // In a window 400 high the bottom edge must lie above 360 and no lower than 392: the gap is
    // kept, and the menu still uses the room it has.
    EXPECT_LE(bottom, host.Window.height() - 8);
    EXPECT_GT(bottom, host.Window.height() - 40) << "the menu is cut short of the room it has";
}

// A host page with its view model in a window of the page frame's size at the smallest main
// window (456 x 460), shown; false when the page does not load or does not appear.
bool ShowHostPage(QQuickView& view, const char* page, QObject* model)
{
    // The QML types have to be in the engine before setSource, which loads the page.
    InstallShellQml(*view.engine());
    // The page takes the window's size; otherwise the window would follow the size of the page.
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(456, 460);
    // Initial properties take effect when the root object is created, so they must be set before
    // the source.
    view.setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(model)}});
    view.setSource(QUrl(QStringLiteral("qrc:/Lumora/Pages/") + QString::fromLatin1(page) + QStringLiteral(".qml")));
    if (view.status() != QQuickView::Ready) {
        return false;
    }
    view.show();
    return QTest::qWaitForWindowExposed(&view);
}

// The About page in the smallest main window's page frame: the library names keep to the room
// their longest one needs, and the project links read whole.
TEST(AboutPageViewTest, TheLibraryLinksReadWholeInTheSmallestWindow)
{
    // Declared before the view, so the model outlives the page bound to it.
    Pages::AboutPageViewModel model{Pages::AboutPageViewModel::Options()};
    QQuickView view;
    ASSERT_TRUE(ShowHostPage(view, "AboutPage", &model));
    QStringList cut;
    int links = 0;
    // A std::function rather than auto, so that the lambda can call itself by name.
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        const QString text = item->property("text").toString();
        // An item without a "truncated" property gives an invalid variant, so only items that can
        // report being cut count as links.
        if (text.startsWith(u"https://") && item->property("truncated").isValid()) {
            ++links;
            if (item->property("truncated").toBool()) {
                // The text property keeps the whole address even when it is drawn shortened, so
                // the list holds full links.
                cut.append(text);
            }
        }
        for (QQuickItem* child : item->childItems()) {
            walk(child);
        }
    };
    // The condition may run many times, so both results start afresh on each attempt. Waiting for
    // at least one link keeps the check below from running on a page that has not filled yet.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        cut.clear();
        links = 0;
        walk(view.rootObject());
        return links > 0;
    }));
    // The longest ones may need more than the page has; these do not.
    for (const char* link : {"https://github.com/qcoro/qcoro", "https://github.com/facebook/zstd",
                             "https://github.com/google/brotli", "https://curl.se/libcurl/"}) {
        EXPECT_FALSE(cut.contains(QString::fromLatin1(link))) << cut.join(u' ').toStdString();
    }
}

// The debug page's command line hints its form in the UI language.
TEST(DebugPageViewTest, TheCommandHintReadsInTheUILanguage)
{
    struct Case {
        const char* culture;
        const char* hint;
    };
    for (const Case& c : {Case{"en", "/command"}, Case{"zh-Hans", "/命令"}}) {
        SCOPED_TRACE(c.culture);
        // Set before the model and the page are made, so that whatever they read on creation is
        // already in this language.
        Resources::Strings::SetCulture(QLocale(QString::fromLatin1(c.culture)));
        Pages::DebugPageViewModel model{Pages::DebugPageViewModel::Options()};
        QQuickView view;
        ASSERT_TRUE(ShowHostPage(view, "DebugPage", &model));
        QQuickItem* line = Testing::FindNamedItem(view.rootObject(), QStringLiteral("commandLine"));
        ASSERT_NE(line, nullptr);
        // The hint is decoded as UTF-8 because the second one has characters outside Latin-1.
        EXPECT_EQ(line->property("placeholderText").toString(), QString::fromUtf8(c.hint));
    }
    // Takes the chosen culture away again, so that it does not carry over into later tests.
    Resources::Strings::SetCulture(std::nullopt);
}

// A console line longer than the smallest window's page wraps inside the console rather than
// running out of sight to the right.
TEST(DebugPageViewTest, ALongConsoleLineWrapsInTheSmallestWindow)
{
    Resources::Strings::SetCulture(QLocale(QStringLiteral("en")));
    Pages::DebugPageViewModel::Options options;
    options.DeveloperBuild = false;
    Pages::DebugPageViewModel model{std::move(options)};
    QQuickView view;
    ASSERT_TRUE(ShowHostPage(view, "DebugPage", &model));
    // What this command prints is the long line under test.
    model.run(QStringLiteral("/refreshnews"));
    QQuickItem* console = Testing::FindNamedItem(view.rootObject(), QStringLiteral("console"));
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !console->property("text").toString().isEmpty(); }));
    // The line count follows the layout, which may come later than the text, hence a second wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return console->property("lineCount").toInt() > 1; }));
    // Mapped into the page's coordinates, as the console's own x says nothing about its place in
    // the window.
    const QRectF inView = console->mapRectToItem(view.rootObject(), QRectF(0, 0, console->width(), console->height()));
    EXPECT_LE(inView.right(), view.width());
    // More than one line alone does not prove a wrap, since the text may hold line breaks; a
    // content no wider than the console does.
    EXPECT_LE(console->property("contentWidth").toReal(), console->width());
    Resources::Strings::SetCulture(std::nullopt);
}

// A drop-down list of the settings page too narrow for its name ends it in "…" at the smallest
// window, where a text field would cut it off mid-letter with no sign.
TEST(SettingsPageViewTest, ANameTooLongForItsListEndsInAnEllipsis)
{
    Pages::SettingsPageViewModel::Options options;
    // Picks the entry with the long name. The name is still expected in English, so this setting
    // alone does not switch the page's language.
    options.GetLanguage = [] { return std::optional<QString>(QStringLiteral("zh-Hans")); };
    Pages::SettingsPageViewModel model(options);
    QQuickView view;
    ASSERT_TRUE(ShowHostPage(view, "SettingsPage", &model));
    QQuickItem* language = Testing::FindNamedItem(view.rootObject(), QStringLiteral("language"));
    ASSERT_NE(language, nullptr);
    auto* shown = language->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->property("text").toString(), QStringLiteral("Chinese (Simplified)"));
    // Before the layout the width is 0, and any name would seem too long for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->width() > 0; }));
    EXPECT_EQ(shown->property("elide").toInt(), static_cast<int>(Qt::ElideRight));
    // Whether the name fits depends on the font, so the test does not insist on a cut. It asks
    // that the two agree: a name that needs 150 in a width of 120 must be reported as truncated,
    // one that needs 100 must not.
    EXPECT_EQ(shown->property("truncated").toBool(), shown->property("implicitWidth").toReal() > shown->width());
}

TEST(ViewDispatchTest, HostViewModelsGetTheirViewsAndNothingElseDoes)
{
    GeneratedBindings::RegisterViewDispatch();
    struct Case {
        const char* Type;
        const char* Contract;
        const char* View; // empty: none
    };
    // The first nine rows have a view, which is the count checked below. The last three have none:
    // a host type under another contract, a type that is not the host's, and a type name without
    // its namespace.
    const Case cases[] = {
        {"Veyra::Zentrix::Client::Pages::AboutPageViewModel", "", "qrc:/Lumora/Pages/AboutPage.qml"},
        {"Veyra::Zentrix::Client::Pages::DebugPageViewModel", "", "qrc:/Lumora/Pages/DebugPage.qml"},
        {"Veyra::Zentrix::Client::Pages::HomePageViewModel", "", "qrc:/Lumora/Pages/HomePage.qml"},
        {"Veyra::Zentrix::Client::Pages::SettingsPageViewModel", "", "qrc:/Lumora/Pages/SettingsPage.qml"},
        {"Veyra::Zentrix::Client::MessageBoxWindowViewModel", "", "qrc:/Lumora/Shell/TaskDialogView.qml"},
        {"Veyra::Zentrix::Client::TextBoxWindowViewModel", "", "qrc:/Lumora/Shell/TaskDialogView.qml"},
        {"Veyra::Zentrix::Client::Account::LoginOrRegisterWindowViewModel", "",
         "qrc:/Lumora/Account/LoginOrRegisterPage.qml"},
        {"Veyra::Zentrix::Client::MainWindowViewModel", "", "qrc:/Lumora/Shell/MainView.qml"},
        {"Veyra::Zentrix::Client::ContentWindowViewModel", "", "qrc:/Lumora/Shell/ContentWindow.qml"},
        {"Veyra::Zentrix::Client::Pages::HomePageViewModel", "Compact", ""},
        {"Veyra::Zentrix::Plugins::GameList::GameListPageViewModel", "", ""},
        {"HomePageViewModel", "", ""},
    };
    for (const Case& test : cases) {
        // The contract belongs in the trace, because one type appears under two of them.
        SCOPED_TRACE(std::string(test.Type) + " / " + test.Contract);
        const auto view = ViewLocator::ResolveView(QString::fromLatin1(test.Type), QString::fromLatin1(test.Contract));
        if (*test.View == '\0') {
            EXPECT_FALSE(view.has_value());
        } else {
            // Fatal, because the next line dereferences the optional.
            ASSERT_TRUE(view.has_value());
            EXPECT_EQ(*view, QUrl(QString::fromLatin1(test.View)));
        }
    }
    EXPECT_EQ(GeneratedBindings::HostViews().size(), 9U);

    // A view registered for a host type wins over its default view, under the default contract.
    const QString home = QStringLiteral("Veyra::Zentrix::Client::Pages::HomePageViewModel");
    const QUrl own(QStringLiteral("qrc:/own/HomePage.qml"));
    ViewLocator::Register(home, own);
    EXPECT_EQ(ViewLocator::ResolveView(home), own);
    EXPECT_FALSE(ViewLocator::ResolveView(home, QStringLiteral("Compact")).has_value());
    // Registering an empty URL removes the entry, and the default view answers again.
    ViewLocator::Register(home, QUrl());
    EXPECT_EQ(ViewLocator::ResolveView(home), QUrl(QStringLiteral("qrc:/Lumora/Pages/HomePage.qml")));
}

TEST(ViewDispatchTest, APageWithoutAViewShowsTheViewOfItsViewModel)
{
    NavigationService navigation;
    ShellController controller(navigation);
    QObject viewModel;
    const QUrl view(QStringLiteral("qrc:/test/PlainPage.qml"));
    // The view model is a plain QObject, so its class name is the key under which its view is
    // found.
    ViewLocator::Register(QStringLiteral("QObject"), view);
    Veyra::Zentrix::Plugins::Abstractions::PluginPage withViewModel;
    withViewModel.PageType = QStringLiteral("PlainPage");
    withViewModel.ViewModel = [&viewModel] { return &viewModel; };
    Veyra::Zentrix::Plugins::Abstractions::PluginPage withView;
    withView.PageType = QStringLiteral("OwnPage");
    withView.View = QUrl(QStringLiteral("qrc:/test/OwnPage.qml"));
    withView.ViewModel = [&viewModel] { return &viewModel; };
    controller.AddPages({withViewModel, withView});
    EXPECT_EQ(controller.viewOf(QStringLiteral("PlainPage")), view);
    // A page's own view wins, even though its view model's type has one registered as well.
    EXPECT_EQ(controller.viewOf(QStringLiteral("OwnPage")), withView.View);
    ViewLocator::Register(QStringLiteral("QObject"), QUrl());
    // With the registration gone the page has no view: the lookup happens on each call and is not
    // kept from AddPages or from an earlier answer.
    EXPECT_EQ(controller.viewOf(QStringLiteral("PlainPage")), QUrl());
}

} // namespace
} // namespace Veyra::Zentrix::Client
